#!/usr/bin/python3
"""Writes the DDS fixtures of this folder, block by block, and beside each
one the pixels Pillow decodes from it (.rgba: width x height x RGBA) as the
independent reference. Made for this project; run from this folder with
Debian's python3-pil. argb_mipmaps.dds was written by ImageMagick 6:
convert -size 16x8 gradient:red-blue ( -size 16x8 gradient:white-black )
  -alpha off -compose copy_opacity -composite
  -define dds:compression=none -define dds:mipmaps=4 argb_mipmaps.dds
"""
import random
import struct
import sys

from PIL import Image

DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40


def header(width, height, flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), dxgi=None):
    h = b"DDS " + struct.pack("<7I", 124, 0x1007, height, width, 0, 0, 1)
    h += b"\0" * 44
    h += struct.pack("<2I", 32, flags) + fourcc + struct.pack("<5I", bits, *masks)
    h += struct.pack("<4I", 0x1000, 0, 0, 0) + b"\0" * 4
    if dxgi is not None:
        h += struct.pack("<5I", dxgi, 3, 0, 1, 0)
    return h


def bc7_blocks(rng, count):
    # Every mode in turn; the byte before the mode bits is random.
    out = b""
    for i in range(count):
        mode = i % 8
        block = bytearray(rng.getrandbits(8) for _ in range(16))
        block[0] = ((block[0] << (mode + 1)) & 0xFF) | (1 << mode)
        out += bytes(block)
    return out


def bc6h_blocks(rng, count):
    # Every valid mode in turn, its endpoints small enough to show.
    codes = [0, 1] + [2 | m << 2 for m in range(8)] + [3 | m << 2 for m in range(4)]
    out = b""
    for i in range(count):
        code = codes[i % len(codes)]
        value = rng.getrandbits(128)
        bits = 2 if code < 2 else 5
        value = (value >> bits << bits) | code
        out += value.to_bytes(16, "little")
    return out


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    image = Image.open(name).convert("RGBA")
    with open(name[:-4] + ".rgba", "wb") as f:
        f.write(image.tobytes())


def main():
    rng = random.Random(11)
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 16
    blocks = (size // 4) * (size // 4)
    noise = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    write("bc4_ati1.dds", header(size, size, DDPF_FOURCC, b"ATI1") + noise(8 * blocks))
    write("bc5_ati2.dds", header(size, size, DDPF_FOURCC, b"ATI2") + noise(16 * blocks))
    write("bc7_dx10.dds",
          header(2 * size, 2 * size, DDPF_FOURCC, b"DX10", dxgi=98) + bc7_blocks(rng, 4 * blocks))
    write("bc6h_dx10.dds",
          header(size, size, DDPF_FOURCC, b"DX10", dxgi=95) + bc6h_blocks(rng, blocks))
    write("rgba8_dx10.dds", header(5, 3, DDPF_FOURCC, b"DX10", dxgi=28) + noise(5 * 3 * 4))
    write("argb_mipmaps.dds", open("argb_mipmaps.dds", "rb").read())


main()
