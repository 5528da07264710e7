#!/usr/bin/env python3
"""Writes the fuzz seeds that reach the readers' less common paths: files that
stop short, TIFF sample layouts beyond 8-bit RGB, GIFs without a global
palette or with a frame past the screen, a 1-bit PNG with a transparent grey.
Plain Python; the truncated JPEGs are cut from the seeds already committed.
Run it again to redraw them; the output is committed under fuzz/seeds/."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "..", "fuzz", "seeds")


def save(kind, name, data):
    with open(os.path.join(SEEDS, kind, name), "wb") as f:
        f.write(data)


# TIFF: little-endian, the directory first and one strip after it, so that
# cutting the file keeps the directory and loses rows.
SHORT, LONG = 3, 4


def tiff(width, height, tags, strips, rows_per_strip=None):
    # tags: {tag: (type, [values])}; strip offsets and counts are added here.
    if isinstance(strips, bytes):
        strips = [strips]
    tags = dict(tags)
    tags[256] = (LONG, [width])
    tags[257] = (LONG, [height])
    tags[278] = (LONG, [rows_per_strip or height])
    tags[279] = (LONG, [len(s) for s in strips])
    tags[273] = (LONG, [0] * len(strips))  # patched below
    count = len(tags)
    extra_base = 8 + 2 + 12 * count + 4
    extra = bytearray()
    entries = []
    offsets_at = None
    for tag in sorted(tags):
        kind, values = tags[tag]
        fmt = "<H" if kind == SHORT else "<I"
        body = b"".join(struct.pack(fmt, v) for v in values)
        if len(body) > 4:
            at = extra_base + len(extra)
            if tag == 273:
                offsets_at = len(extra)
            extra += body + (b"\0" if len(body) % 2 else b"")
            body = struct.pack("<I", at)
        else:
            body = body.ljust(4, b"\0")
        entries.append((tag, kind, len(values), body))
    offsets, at = [], extra_base + len(extra)
    for s in strips:
        offsets.append(at)
        at += len(s)
    packed = b"".join(struct.pack("<I", o) for o in offsets)
    if offsets_at is not None:
        extra[offsets_at:offsets_at + len(packed)] = packed
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", count)
    for tag, kind, n, body in entries:
        if tag == 273 and offsets_at is None:
            body = packed
        out += struct.pack("<HHI", tag, kind, n) + body
    return out + struct.pack("<I", 0) + bytes(extra) + b"".join(strips)


def pack_bits(samples, bits):
    # MSB-first packing, each row padded to a byte.
    out = bytearray()
    acc = nbits = 0
    for s in samples:
        acc = (acc << bits) | (s & ((1 << bits) - 1))
        nbits += bits
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def rows(width, height, spp, bits, value):
    data = b""
    for y in range(height):
        data += pack_bits([value(x, y, c) for x in range(width) for c in range(spp)], bits)
    return data


def tiff_seeds():
    w, h = 8, 6
    grad = lambda top: lambda x, y, c: (x * 7 + y * 13 + c * 29) * top // 160

    def uint_tiff(bits, spp, photometric, extra_samples=None, more=None):
        tags = {258: (SHORT, [bits] * spp), 259: (SHORT, [1]), 262: (SHORT, [photometric]),
                277: (SHORT, [spp]), 284: (SHORT, [1])}
        if extra_samples is not None:
            tags[338] = (SHORT, [extra_samples])
        tags.update(more or {})
        strip = rows(w, h, spp, bits, grad((1 << bits) - 1))
        return tiff(w, h, tags, strip)

    save("tiff", "gray12.tif", uint_tiff(12, 1, 1))
    save("tiff", "gray4-alpha.tif", uint_tiff(4, 2, 1, 2))
    save("tiff", "gray8-alpha-associated.tif", uint_tiff(8, 2, 1, 1))
    save("tiff", "cmyk16.tif", uint_tiff(16, 4, 5))
    save("tiff", "cmyk8-alpha.tif", uint_tiff(8, 5, 5, 2))
    save("tiff", "lab8.tif", uint_tiff(8, 3, 8))
    colormap = [(i * 4111) & 0xFFFF for i in range(3 * 16)]
    save("tiff", "palette4-alpha.tif", uint_tiff(4, 2, 3, 2, {320: (SHORT, colormap)}))
    planar = {258: (SHORT, [8] * 3), 259: (SHORT, [1]), 262: (SHORT, [2]),
              277: (SHORT, [3]), 284: (SHORT, [2])}
    planes = [rows(w, h, 1, 8, lambda x, y, c, p=p: (x * 30 + y * 10 + p * 80) & 0xFF)
              for p in range(3)]
    save("tiff", "rgb8-planar.tif", tiff(w, h, planar, planes))

    floats = b"".join(struct.pack("<f", (x + y) / 12.0) for y in range(h) for x in range(w))
    save("tiff", "float32-gray.tif",
         tiff(w, h, {258: (SHORT, [32]), 259: (SHORT, [1]), 262: (SHORT, [1]),
                     277: (SHORT, [1]), 339: (SHORT, [3])}, floats))
    ints = b"".join(struct.pack("<i", (x - y) * 100000) for y in range(h) for x in range(w))
    save("tiff", "int32-gray.tif",
         tiff(w, h, {258: (SHORT, [32]), 259: (SHORT, [1]), 262: (SHORT, [1]),
                     277: (SHORT, [1]), 339: (SHORT, [2])}, ints))

    # CCITT modified Huffman without EOL codes: each row a white run of 8
    # (10011) padded to a byte.
    save("tiff", "ccitt1d.tif",
         tiff(8, 4, {258: (SHORT, [1]), 259: (SHORT, [2]), 262: (SHORT, [0]),
                     277: (SHORT, [1])}, b"\x98" * 4))

    # Strips of two rows; the file stops inside the last one.
    rgb = rows(w, h, 3, 8, grad(255))
    band = 2 * w * 3
    full = tiff(w, h, {258: (SHORT, [8] * 3), 259: (SHORT, [1]), 262: (SHORT, [2]),
                       277: (SHORT, [3]), 284: (SHORT, [1])},
                [rgb[i:i + band] for i in range(0, len(rgb), band)], rows_per_strip=2)
    save("tiff", "rgb8-ends-early.tif", full[:len(full) - band // 2])


def gif_lzw(pixels):
    # Code size 2 and a clear code before every pair, so codes stay 3 bits.
    codes = []
    for i in range(0, len(pixels), 2):
        codes += [4] + list(pixels[i:i + 2])
    codes.append(5)
    acc = nbits = 0
    out = bytearray()
    for code in codes:
        acc |= code << nbits
        nbits += 3
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xFF)
    blocks = b""
    for i in range(0, len(out), 255):
        part = bytes(out[i:i + 255])
        blocks += bytes([len(part)]) + part
    return b"\x02" + blocks + b"\0"


def gif_image(left, top, w, h, local_palette=None):
    flags = 0
    palette = b""
    if local_palette:
        flags = 0x80 | 1  # four entries
        palette = local_palette
    pixels = [(x + y) % 4 for y in range(h) for x in range(w)]
    return b"," + struct.pack("<HHHHB", left, top, w, h, flags) + palette + gif_lzw(pixels)


def gif_seeds():
    palette = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    screen = lambda w, h, global_palette: b"GIF89a" + struct.pack(
        "<HHBBB", w, h, (0x81 if global_palette else 0), 0, 0)
    save("gif", "local-palette-only.gif",
         screen(6, 5, False) + gif_image(0, 0, 6, 5, palette) + b";")
    save("gif", "frame-past-screen.gif",
         screen(4, 4, True) + palette + gif_image(2, 1, 6, 5) + b";")
    animated = (screen(6, 6, True) + palette + b"!\xf9\x04\x04\x05\x00\x00\x00" +
                gif_image(0, 0, 6, 6) + b"!\xf9\x04\x04\x05\x00\x00\x00" +
                gif_image(1, 1, 4, 4, palette) + b";")
    save("gif", "animated-ends-early.gif", animated[:len(animated) - 8])


def png(width, height, bit_depth, colour, raw, extra=b""):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_seeds():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes([0b10110010 ^ y]) for y in range(6))
    save("png", "gray1-trns.png", png(8, 6, 1, 0, raw, chunk(b"tRNS", b"\0\0")))
    # Noise barely compresses, so the rows are spread over the data and
    # cutting it keeps the first ones.
    w, h = 32, 32
    state = 12345
    noise = bytearray()
    for _ in range(w * 3 * h):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(state >> 23)
    raw = b"".join(b"\0" + bytes(noise[y * w * 3:(y + 1) * w * 3]) for y in range(h))
    full = png(w, h, 8, 2, raw)
    save("png", "rgb-ends-early.png", full[:len(full) * 2 // 3])


def jpeg_seeds():
    with open(os.path.join(SEEDS, "jpeg", "color.jpg"), "rb") as f:
        colour = f.read()
    with open(os.path.join(SEEDS, "jpeg", "gray-progressive.jpg"), "rb") as f:
        progressive = f.read()
    sos = colour.index(b"\xff\xda")
    save("jpeg", "color-ends-early.jpg", colour[:sos + (len(colour) - sos) // 2])
    save("jpeg", "gray-progressive-ends-early.jpg", progressive[:len(progressive) * 3 // 4])
    # Stray bytes before a marker: libjpeg warns and carries on.
    dqt = colour.index(b"\xff\xdb")
    save("jpeg", "color-stray-bytes.jpg", colour[:dqt] + b"\x00\x17" + colour[dqt:])


if __name__ == "__main__":
    tiff_seeds()
    gif_seeds()
    png_seeds()
    jpeg_seeds()
