"""Checks a freshly saved new project file against offsets written out by hand.

Independent of the program's C++ types: if the record layout drifts, this reader disagrees.
Usage: check_new_project.py main.proj
"""
import struct
import sys
import zlib

SIZE = 978492


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def text(data, offset, units):
    raw = data[offset:offset + 2 * units].decode("utf-16-le")
    return raw.split("\0", 1)[0]


def main(path):
    data = open(path, "rb").read()
    errors = []

    def expect(what, got, wanted):
        if got != wanted:
            errors.append(f"{what}: {got!r} != {wanted!r}")

    expect("size", len(data), SIZE)
    expect("Version", u32(data, 0x0000), 200)
    expect("RecordSize", u32(data, 0x001C), SIZE)
    expect("reserved", u32(data, 0x0020), 0)
    expect("ProjectName", text(data, 0x0024, 31), "Nowy projekt")
    expect("ProjectName fill", data[0x0024 + 24:0x0062], bytes(0x0062 - 0x0024 - 24))
    expect("ProjectDesc", data[0x0062:0x2064], bytes(0x2064 - 0x0062))
    defaults = {0x2064: 0, 0x2074: 15, 0x2078: 30, 0x207C: 100, 0x2080: 5, 0x2084: 5, 0x2088: 5,
                0x20AC: 3600, 0x20B8: 0, 0x20BC: 8, 0xEDB44: 15, 0xEDD28: 2000, 0xEDD2C: 2000,
                0xEDD30: 3, 0xEDD34: 3, 0xEDD38: 1, 0xE8098: 0}
    for offset, wanted in defaults.items():
        expect(f"u32 at {offset:#x}", u32(data, offset), wanted)
    expect("ChartYMin", data[0x20B0:0x20B4], bytes.fromhex("0000c8c2"))
    expect("ChartYMax", data[0x20B4:0x20B8], bytes.fromhex("00004843"))
    expect("ftp_error_value", text(data, 0xEDC80, 4), "---")
    for g in range(10):
        base = 0x2AFC + 968 * g
        expect(f"group {g + 1} name", text(data, base + 0x54, 21), f"Grupa {g + 1}")
        expect(f"group {g + 1} count", u32(data, base), 0)
        for s in range(20):
            expect(f"subgroup {g + 1}/{s + 1}", text(data, base + 0x7E + 42 * s, 21), f"Podgrupa {s + 1}")
    expect("devices", data[0x50CC:0x50CC + 200 * 4648], bytes(200 * 4648))
    for n in range(5):
        base = 0xE800C + 28 * n
        expect(f"slot {n + 1}", struct.unpack_from("<7I", data, base), (1 if n == 0 else 0, 0, 1, 4, 0, 0, 0))
    expect("users", data[0xE809C:0xE809C + 23200], bytes(23200))
    expect("reserved tail", data[0xEDE6C:0xEEE38], bytes(4044))
    expect("checksum", u32(data, 0xEEE38), zlib.crc32(data[:60984]) & 0xFFFFFFFF)

    if errors:
        print("\n".join(errors))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
