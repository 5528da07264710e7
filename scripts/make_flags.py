#!/usr/bin/env python3
"""Draws the 18 x 13 flags of the language menu as 24-bit BMP files.

Simplified designs drawn for Pictavo; magenta (255, 0, 255) is the colour the
program makes transparent, used here for the rounded corners. Run it from the
repository root after changing a design and commit the output:

    python3 scripts/make_flags.py Languages
"""
import math
import struct
import sys
from pathlib import Path

W, H = 18, 13
MAGENTA = (255, 0, 255)
EDGE = (60, 60, 60)


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def supersampled(inside, colour, canvas, samples=4):
    """Paints colour over the pixels in proportion to how much of each the
    shape covers, so small shapes keep their outline."""
    for y in range(H):
        for x in range(W):
            hits = sum(
                inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                for i in range(samples)
                for j in range(samples)
            )
            if hits:
                canvas[y][x] = blend(canvas[y][x], colour, hits / samples**2)


def star(cx, cy, outer, inner, rotation=-math.pi / 2):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = rotation + k * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))

    def inside(px, py):
        crossings = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > py) != (y2 > py):
                if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                    crossings = not crossings
        return crossings

    return inside


def field(colour):
    return [[colour] * W for _ in range(H)]


def stripes_across(colours, heights):
    canvas = field(colours[0])
    y = 0
    for colour, height in zip(colours, heights):
        for row in range(y, y + height):
            canvas[row] = [colour] * W
        y += height
    return canvas


def stripes_down(colours, widths):
    canvas = field(colours[0])
    x = 0
    for colour, width in zip(colours, widths):
        for row in canvas:
            row[x:x + width] = [colour] * width
        x += width
    return canvas


def english():
    blue, red, white = (1, 33, 105), (200, 16, 46), (255, 255, 255)
    canvas = field(blue)
    slope = H / W

    def near_diagonal(width):
        def inside(px, py):
            d1 = abs(py - px * slope) / math.hypot(1, slope)
            d2 = abs(py - (H - px * slope)) / math.hypot(1, slope)
            return min(d1, d2) < width
        return inside

    supersampled(near_diagonal(1.1), white, canvas)
    supersampled(near_diagonal(0.45), red, canvas)
    supersampled(lambda px, py: abs(px - W / 2) < 2.0 or abs(py - H / 2) < 2.0, white, canvas)
    supersampled(lambda px, py: abs(px - W / 2) < 1.0 or abs(py - H / 2) < 1.0, red, canvas)
    return canvas


def chinese():
    red, yellow = (222, 41, 16), (255, 222, 0)
    canvas = field(red)
    supersampled(star(3.8, 3.9, 3.2, 1.35), yellow, canvas, samples=6)
    for x, y in ((7, 1), (8, 2), (8, 4), (7, 5)):  # the small stars, a pixel each
        canvas[y][x] = yellow
    return canvas


def german():
    return stripes_across([(0, 0, 0), (221, 0, 0), (255, 206, 0)], [4, 5, 4])


def french():
    return stripes_down([(0, 85, 164), (255, 255, 255), (239, 65, 53)], [6, 6, 6])


def italian():
    return stripes_down([(0, 146, 70), (255, 255, 255), (206, 43, 55)], [6, 6, 6])


def spanish():
    red, yellow = (198, 11, 30), (255, 196, 0)
    canvas = stripes_across([red, yellow, red], [3, 7, 3])
    # A small plain shield where the arms stand.
    for y in range(5, 8):
        for x in range(4, 6):
            canvas[y][x] = (173, 21, 25)
    canvas[8][4] = canvas[8][5] = blend(yellow, (173, 21, 25), 0.5)
    return canvas


def portuguese():
    green, red, yellow = (4, 106, 56), (218, 41, 28), (255, 225, 0)
    canvas = stripes_down([green, red], [7, 11])
    cx, cy = 7.0, 6.5
    supersampled(lambda px, py: 2.2 <= math.hypot(px - cx, py - cy) < 3.4, yellow, canvas)
    supersampled(lambda px, py: abs(px - cx) < 1.5 and abs(py - cy) < 1.9, (255, 255, 255), canvas)
    supersampled(lambda px, py: abs(px - cx) < 0.9 and abs(py - cy) < 1.2, red, canvas)
    return canvas


def framed(canvas):
    """Darkens the outermost pixels a little so light flags stand out on a
    light menu, and cuts the corners with the transparent colour."""
    for y in range(H):
        for x in range(W):
            if x in (0, W - 1) or y in (0, H - 1):
                canvas[y][x] = blend(canvas[y][x], EDGE, 0.35)
    for x, y in ((0, 0), (W - 1, 0), (0, H - 1), (W - 1, H - 1)):
        canvas[y][x] = MAGENTA
    return canvas


def bmp_bytes(canvas):
    row_size = (W * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(canvas):  # bottom-up rows
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


FLAGS = {
    "English": english,
    "Chinese": chinese,
    "German": german,
    "French": french,
    "Spanish": spanish,
    "Italian": italian,
    "Portuguese": portuguese,
}


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "Languages")
    folder.mkdir(parents=True, exist_ok=True)
    for name, draw in FLAGS.items():
        (folder / f"{name}.bmp").write_bytes(bmp_bytes(framed(draw())))


if __name__ == "__main__":
    main()
