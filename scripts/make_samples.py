#!/usr/bin/env python3
"""Draws the sample pictures under samples/ that scripts/run.sh converts on a
machine without a display. Plain Python, no imaging library: PNG through zlib,
BMP by hand. Run it again to redraw them; the output is committed."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "samples")


def write_png(path, width, height, rows, gray=False):
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 0 if gray else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_bmp(path, width, height, rows):
    stride = (width * 3 + 3) & ~3
    pixels = b""
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for x in range(width):
            r, g, b = row[3 * x:3 * x + 3]
            line += bytes((b, g, r))
        pixels += bytes(line) + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def harbour(width=480, height=320):
    rows = []
    horizon = int(height * 0.62)
    sun = (width * 0.68, horizon - 38, 30)
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if y < horizon:
                c = mix((38, 52, 110), (250, 160, 90), y / horizon)
                d = math.hypot(x - sun[0], y - sun[1])
                if d < sun[2]:
                    c = (255, 222, 140)
                elif d < sun[2] + 26:
                    c = mix((255, 200, 120), c, (d - sun[2]) / 26)
                hill = horizon - (72 - x * 0.3) - 12 * math.sin(x / 37.0) - 5 * math.sin(x / 13.0)
                if y > hill:
                    c = (46, 54, 86)
            else:
                t = (y - horizon) / (height - horizon)
                c = mix((232, 140, 96), (24, 40, 80), t)
                if abs(x - sun[0]) < 40 * (1 - t) and int(y + 3 * math.sin(x / 5.0)) % 7 < 2:
                    c = mix(c, (255, 220, 150), 0.7)
            row += bytes(c)
        rows.append(row)
    return rows


def tiles(size=200, cell=25):
    palette = [(74, 121, 161), (242, 165, 65), (31, 68, 103), (238, 243, 248), (200, 90, 70)]
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            cx, cy = x // cell, y // cell
            lx, ly = x % cell - cell / 2, y % cell - cell / 2
            base = palette[(cx * 3 + cy * 2) % len(palette)]
            if math.hypot(lx, ly) < cell * 0.3:
                base = palette[(cx + cy * 3 + 2) % len(palette)]
            if x % cell in (0, cell - 1) or y % cell in (0, cell - 1):
                base = (255, 255, 255)
            row += bytes(base)
        rows.append(row)
    return rows


def letter(width=400, height=560):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            v = 250
            line = (y - 90) // 22
            in_line = 90 <= y < 500 and (y - 90) % 22 < 9
            length = 300 - (line * 37) % 110 if line % 6 != 5 else 140
            if in_line and 50 <= x < 50 + length and (x * 7 + line * 13) % 23 > 3:
                v = 40
            if 40 <= y < 62 and 50 <= x < 230:
                v = 25
            if 520 <= y < 523 and 50 <= x < 350:
                v = 120
            row.append(v)
        rows.append(row)
    return rows


def meadow(width=360, height=480):
    rows = []
    flowers = [(37 + (i * 97) % 320, 250 + (i * 53) % 220, (i * 71) % 3) for i in range(40)]
    colours = [(240, 80, 90), (250, 210, 70), (250, 250, 250)]
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if y < 230:
                c = mix((120, 180, 235), (215, 235, 250), y / 230)
                if math.hypot((x - 90) / 1.6, y - 80) < 26 or math.hypot((x - 120) / 1.8, y - 70) < 22:
                    c = (250, 252, 255)
            else:
                c = mix((110, 170, 70), (50, 110, 40), (y - 230) / (height - 230))
                if (x + y * 3) % 11 == 0:
                    c = mix(c, (30, 80, 30), 0.5)
            for fx, fy, k in flowers:
                if math.hypot(x - fx, y - fy) < 5:
                    c = colours[k]
                elif math.hypot(x - fx, y - fy) < 2 and k != 1:
                    c = (250, 210, 70)
            row += bytes(c)
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "01-harbour-at-dusk.png"), 480, 320, harbour())
    write_bmp(os.path.join(OUT, "02-tiles.bmp"), 200, 200, tiles())
    write_png(os.path.join(OUT, "03-letter.png"), 400, 560, letter(), gray=True)
    write_png(os.path.join(OUT, "04-meadow.png"), 360, 480, meadow())


if __name__ == "__main__":
    main()
