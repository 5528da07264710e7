#!/usr/bin/python3
"""Writes the PSD fixtures of this folder byte by byte, and beside each one
the sRGB pixels (.rgb: width x height x RGB) that littlecms, through
Debian's python3-pil ImageCms, gives for its Lab colours (D50 white,
relative colorimetric) as the independent reference. Made for this project.
"""
import struct

from PIL import Image, ImageCms

WIDTH, HEIGHT = 8, 4


def lab_grid():
    # Codes as 8-bit Lab stores them: L 0..255, a and b with 128 for zero.
    colours = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            colours.append((70 + 45 * y, 128 + 6 * (x - 4) + 2 * y, 128 + 20 - 6 * x))
    return colours


def psd(depth, channels):
    out = b"8BPS" + struct.pack(">H6xHIIHH", 1, len(channels), HEIGHT, WIDTH, depth, 9)
    out += struct.pack(">III", 0, 0, 0)  # colour data, resources, layers
    out += struct.pack(">H", 0)  # raw
    for plane in channels:
        for value in plane:
            out += struct.pack(">H" if depth == 16 else ">B", value)
    return out


def main():
    colours = lab_grid()
    planes8 = [[c[i] for c in colours] for i in range(3)]
    # The 16-bit codes of the same colours: L spans 0..65535, a and b move
    # by 256 per unit around 32768.
    planes16 = [[v * 257 for v in planes8[0]]] + [[v * 256 for v in p] for p in planes8[1:]]
    with open("lab16.psd", "wb") as f:
        f.write(psd(16, planes16))
    with open("lab8.psd", "wb") as f:
        f.write(psd(8, planes8))
    lab = Image.new("LAB", (WIDTH, HEIGHT))
    lab.putdata(colours)
    transform = ImageCms.buildTransformFromOpenProfiles(
        ImageCms.createProfile("LAB"), ImageCms.createProfile("sRGB"), "LAB", "RGB",
        renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
    with open("lab.rgb", "wb") as f:
        f.write(ImageCms.applyTransform(lab, transform).tobytes())


main()
