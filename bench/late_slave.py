#!/usr/bin/env python3
"""A raw Modbus RTU/ASCII slave on a serial device, for the late-reply benchmark.

Register r of every unit holds 100 + r (function 3). Prints "ready" once the device is open. Each unit answers after its own delay, and
never while it is mute; a reply never holds up another. Every request is logged as
"<seconds since start> <unit> <start register>".

    --serial PATH        the device (one end of a pty pair)
    --framer rtu|ascii
    --unit U:MS          unit U answers MS milliseconds late (-1: mute); other units answer at once
    --unit U@R:MS        the same for unit U's requests that start at register R
    --glitch-every N     every Nth reply goes out with a broken checksum
    --noise              a stray 0x00 after 150, 300 and 450 ms in turn, over and over
    --log PATH
"""
import argparse
import heapq
import os
import select
import time
import tty


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def lrc(data):
    return (-sum(data)) & 0xFF


def wrap(framer, pdu, broken):
    if framer == "rtu":
        frame = bytearray(pdu + crc16(pdu))
        if broken:
            frame[-1] ^= 0x01
        return bytes(frame)
    check = lrc(pdu) ^ (0x01 if broken else 0)
    return b":" + (pdu + bytes([check])).hex().upper().encode() + b"\r\n"


def requests(framer, buffer):
    """Takes whole requests off the front of the buffer; skips bytes that start none."""
    found = []
    while True:
        if framer == "rtu":
            if len(buffer) < 8:
                return found, buffer
            if crc16(buffer[:6]) == bytes(buffer[6:8]):
                found.append(bytes(buffer[:6]))
                buffer = buffer[8:]
            else:
                buffer = buffer[1:]
        else:
            end = buffer.find(b"\r\n")
            if end < 0:
                return found, buffer
            line, buffer = buffer[:end], buffer[end + 2:]
            start = line.rfind(b":")
            if start >= 0 and len(line) - start == 15:
                raw = bytes.fromhex(line[start + 1:].decode(errors="replace"))
                if lrc(raw[:6]) == raw[6]:
                    found.append(raw[:6])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serial", required=True)
    parser.add_argument("--framer", choices=("rtu", "ascii"), default="rtu")
    parser.add_argument("--unit", action="append", default=[])
    parser.add_argument("--glitch-every", type=int, default=0)
    parser.add_argument("--noise", action="store_true")
    parser.add_argument("--log", required=True)
    arguments = parser.parse_args()
    late = {}
    for item in arguments.unit:
        key, ms = item.split(":")
        unit, _, start = key.partition("@")
        late[(int(unit), int(start) if start else None)] = int(ms)

    fd = os.open(arguments.serial, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    log = open(arguments.log, "w", buffering=1)
    print("ready", flush=True)
    began = time.monotonic()
    pending = []  # (due, sequence, bytes)
    sequence = 0
    replies = 0
    noise_step = 0
    next_noise = began + 0.15
    buffer = b""
    while True:
        now = time.monotonic()
        due = [pending[0][0]] if pending else []
        if arguments.noise:
            due.append(next_noise)
        wait = max(0.0, min(due) - now) if due else 1.0
        readable, _, _ = select.select([fd], [], [], wait)
        if readable:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            buffer += chunk
            found, buffer = requests(arguments.framer, buffer)
            now = time.monotonic()
            for pdu in found:
                unit = pdu[0]
                start = pdu[2] * 256 + pdu[3]
                count = pdu[4] * 256 + pdu[5]
                log.write("%.3f %d %d\n" % (now - began, unit, start))
                delay = late.get((unit, start), late.get((unit, None), 0))
                if delay < 0:
                    continue
                replies += 1
                broken = arguments.glitch_every > 0 and replies % arguments.glitch_every == 0
                data = b"".join((100 + start + i).to_bytes(2, "big") for i in range(count))
                reply = wrap(arguments.framer, bytes([unit, 3, 2 * count]) + data, broken)
                sequence += 1
                heapq.heappush(pending, (now + delay / 1000.0, sequence, reply))
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            os.write(fd, heapq.heappop(pending)[2])
        if arguments.noise and now >= next_noise:
            os.write(fd, b"\x00")
            noise_step += 1
            next_noise = now + 0.15 * (1 + noise_step % 3)


if __name__ == "__main__":
    main()
