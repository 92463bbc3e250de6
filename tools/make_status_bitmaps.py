#!/usr/bin/env python3
"""Draws the four 18 x 18 status-bar pictures of the main window into resources/ as PNG files.

ID_TRANS_ON / ID_TRANS_OFF: two opposed arrows on a green / red disc (transmission running or not).
ID_SAVE_ON / ID_SAVE_OFF: a diskette, green / grey (online recording on or off).
Standard library only; run it again after changing a picture and commit the PNG files.
"""
import os
import struct
import zlib

SIZE = 18
SUPER = 4  # supersampling for smooth edges


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def render(shade):
    """shade(x, y) -> (r, g, b, a) or None, in picture units 0..18; returns averaged pixels."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SUPER * SUPER
            alpha = acc[3] / n
            if acc[3] > 0:
                row.append(tuple(int(round(v / acc[3])) for v in acc[:3]) + (int(round(alpha * 255)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def transmission(disc, rim):
    white = (255, 255, 255, 255)

    def shade(x, y):
        d = ((x - 9) ** 2 + (y - 9) ** 2) ** 0.5
        if d > 8.6:
            return None
        # upper arrow to the right, lower arrow to the left
        if 4 <= x <= 10.5 and 5.2 <= y <= 7.0:
            return white
        if in_triangle(x, y, (10, 3.4), (14.2, 6.1), (10, 8.8)):
            return white
        if 7.5 <= x <= 14 and 11.0 <= y <= 12.8:
            return white
        if in_triangle(x, y, (8, 9.2), (3.8, 11.9), (8, 14.6)):
            return white
        return rim if d > 7.4 else disc
    return shade


def diskette(body, dark):
    label = (250, 250, 250, 255)
    metal = (205, 210, 214, 255)

    def shade(x, y):
        if not (1.5 <= x <= 16.5 and 1.5 <= y <= 16.5):
            return None
        if x > 14.5 and y < 3.5 and (x - 14.5) > (y - 1.5):  # cut corner
            return None
        if x < 2.5 or x > 15.5 or y < 2.5 or y > 15.5:
            return dark
        if 5 <= x <= 12.5 and 2.5 <= y <= 7:
            return metal if not (9.5 <= x <= 11.5 and 3.2 <= y <= 6.2) else dark
        if 4 <= x <= 14 and 9.5 <= y <= 15.5:
            return label
        return body
    return shade


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    pictures = {
        "ID_TRANS_ON": transmission((46, 160, 67, 255), (27, 110, 45, 255)),
        "ID_TRANS_OFF": transmission((200, 55, 50, 255), (140, 35, 30, 255)),
        "ID_SAVE_ON": diskette((52, 168, 83, 255), (30, 110, 55, 255)),
        "ID_SAVE_OFF": diskette((150, 156, 160, 255), (100, 106, 110, 255)),
    }
    for name, shade in pictures.items():
        png(os.path.join(out, name + ".png"), render(shade))


if __name__ == "__main__":
    main()
