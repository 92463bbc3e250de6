#!/usr/bin/env python3
"""Writes the program's seven alarm sounds into resources/sounds/ as WAVE files.

16-bit PCM, mono, 22050 Hz, each 0.5 to 0.8 s and easy to tell apart by ear:
SOUND_1 rising sweep, SOUND_2 falling sweep, SOUND_3 double beep, SOUND_4 triple beep,
SOUND_5 two-tone siren, SOUND_6 warble, SOUND_7 three-note chime.
Standard library only and deterministic; run it again after changing a sound and commit the files.
"""
import math
import os
import struct
import wave

RATE = 22050
AMPLITUDE = 0.45  # of full scale, leaves headroom for the chime's overlapping notes
FADE = 0.005      # seconds of fade at each edge of a tone, so no tone starts or stops with a click


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def tone(seconds, start_hz, end_hz=None, vibrato_hz=0.0, vibrato_depth=0.0, decay=0.0):
    """A sine from start_hz to end_hz (linear sweep), optionally with vibrato and an exponential decay."""
    end_hz = start_hz if end_hz is None else end_hz
    count = int(round(seconds * RATE))
    fade = int(FADE * RATE)
    samples = []
    phase = 0.0
    for i in range(count):
        t = i / RATE
        hz = start_hz + (end_hz - start_hz) * (i / count)
        if vibrato_depth:
            hz += vibrato_depth * math.sin(2 * math.pi * vibrato_hz * t)
        phase += 2 * math.pi * hz / RATE
        gain = min(1.0, i / fade, (count - 1 - i) / fade)
        if decay:
            gain *= math.exp(-decay * t)
        samples.append(math.sin(phase) * gain)
    return samples


def mix(base, offset_seconds, samples):
    start = int(round(offset_seconds * RATE))
    out = base + [0.0] * max(0, start + len(samples) - len(base))
    for i, s in enumerate(samples):
        out[start + i] += s
    return out


def sounds():
    beep = lambda: tone(0.12, 1000)
    chime = [0.0] * int(0.75 * RATE)
    for k, hz in enumerate((523.25, 659.25, 783.99)):
        chime = mix(chime, k * 0.18, tone(0.75 - k * 0.18, hz, decay=5.0))
    return {
        "SOUND_1": tone(0.5, 440, 1320),
        "SOUND_2": tone(0.5, 1320, 440),
        "SOUND_3": tone(0.15, 880) + silence(0.1) + tone(0.15, 880) + silence(0.1),
        "SOUND_4": beep() + silence(0.08) + beep() + silence(0.08) + beep() + silence(0.1),
        "SOUND_5": (tone(0.2, 960) + tone(0.2, 720)) * 2,
        "SOUND_6": tone(0.7, 600, vibrato_hz=12, vibrato_depth=150),
        "SOUND_7": chime,
    }


def write(path, samples):
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s * AMPLITUDE)) * 32767)))
                      for s in samples)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")
    os.makedirs(out, exist_ok=True)
    for name, samples in sounds().items():
        write(os.path.join(out, name + ".wav"), samples)


if __name__ == "__main__":
    main()
