#!/usr/bin/python3
"""Writes layers_placeholder.psd byte by byte: an 8-bit RGB file saved the
way Photoshop saves without a real composite (its version resource says
so and the stored composite is white), with an opaque background, a partly
transparent "text" layer in PackBits and a hidden red layer. Beside it,
layers_placeholder.rgba (width x height x RGBA): the visible layers'
samples laid over each other by Debian's python3-pil alpha_composite, as
the independent reference. Made for this project.
"""
import struct

from PIL import Image

WIDTH, HEIGHT = 8, 6


def packbits(row):
    out = b""
    for i in range(0, len(row), 128):
        chunk = row[i:i + 128]
        out += bytes([len(chunk) - 1]) + bytes(chunk)
    return out


def channel_raw(values):
    return struct.pack(">H", 0) + bytes(values)


def channel_rle(values, width, height):
    rows = [packbits(values[y * width:(y + 1) * width]) for y in range(height)]
    return struct.pack(">H", 1) + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)


def pascal_name(name):
    data = bytes([len(name)]) + name
    return data + b"\0" * (-len(data) % 4)


def layer(top, left, bottom, right, channels, name, flags=0):
    record = struct.pack(">4i", top, left, bottom, right) + struct.pack(">H", len(channels))
    for cid, data in channels:
        record += struct.pack(">hI", cid, len(data))
    extra = struct.pack(">I", 0) + struct.pack(">I", 0) + pascal_name(name)
    record += b"8BIMnorm" + bytes([255, 0, flags, 0]) + struct.pack(">I", len(extra)) + extra
    return record, b"".join(data for _, data in channels)


def main():
    n = WIDTH * HEIGHT
    background = layer(0, 0, HEIGHT, WIDTH, [
        (0, channel_raw([30 * (i % WIDTH) for i in range(n)])),
        (1, channel_raw([40 * (i // WIDTH) for i in range(n)])),
        (2, channel_raw([200] * n))], b"Background")
    tw, th = 5, 4
    alpha = [(0, 255, 128, 255, 0)[i % 5] for i in range(tw * th)]
    text = layer(1, 2, 1 + th, 2 + tw, [
        (-1, channel_rle(alpha, tw, th)),
        (0, channel_rle([10] * (tw * th), tw, th)),
        (1, channel_rle([20 + i for i in range(tw * th)], tw, th)),
        (2, channel_rle([5] * (tw * th), tw, th))], b"text")
    hidden = layer(0, 0, HEIGHT, WIDTH, [
        (0, channel_raw([255] * n)), (1, channel_raw([0] * n)), (2, channel_raw([0] * n))],
        b"hidden", flags=0x02)
    layers = [background, text, hidden]
    info = struct.pack(">h", len(layers)) + b"".join(r for r, _ in layers) + b"".join(d for _, d in layers)
    info += b"\0" * (len(info) % 2)
    section = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    version = struct.pack(">IB", 1, 0) + b"\0" * 7
    resources = b"8BIM" + struct.pack(">H", 0x0421) + b"\0\0" + struct.pack(">I", len(version))
    resources += version + b"\0" * (len(version) % 2)
    out = b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, HEIGHT, WIDTH, 8, 3)
    out += struct.pack(">I", 0) + struct.pack(">I", len(resources)) + resources
    out += struct.pack(">I", len(section)) + section
    out += struct.pack(">H", 0) + b"\xff" * (3 * n)
    with open("layers_placeholder.psd", "wb") as f:
        f.write(out)

    # Pillow lays the layers' own samples over each other; its PSD layer
    # reading is not used, as it misplaces channels after PackBits ones.
    canvas = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    bg = Image.new("RGBA", (WIDTH, HEIGHT))
    bg.putdata([(30 * (i % WIDTH), 40 * (i // WIDTH), 200, 255) for i in range(n)])
    canvas.alpha_composite(bg)
    glyph = Image.new("RGBA", (tw, th))
    glyph.putdata([(10, 20 + i, 5, alpha[i]) for i in range(tw * th)])
    canvas.alpha_composite(glyph, dest=(2, 1))
    with open("layers_placeholder.rgba", "wb") as f:
        f.write(canvas.tobytes())


main()
