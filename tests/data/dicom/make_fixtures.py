#!/usr/bin/python3
"""Writes the DICOM fixtures of this folder. Made for this project.

The picture: ImageMagick 6,
  convert -size 24x16 gradient:orange-navy -fill green -draw "rectangle 2,2 9,7" src.png
source.rgb holds its pixels (24 x 16 x RGB), the reference for the lossless files.
  jpeg_baseline_colour.dcm: convert src.png -sampling-factor 2x2 -quality 92 src.jpg;
      img2dcm src.jpg jpeg_baseline_colour.dcm (DCMTK). Reference:
      jpeg_baseline_colour.rgb, src.jpg as Debian's python3-pil decodes it.
  jpeg_baseline_colour_no_arrangement.dcm: the same without its planar configuration,
      dcmodify -nb -e "(0028,0006)" (DCMTK).
  jpegls_lossless_colour.dcm: convert src.png BMP3:src.bmp; img2dcm -i BMP src.bmp rgb.dcm;
      dcmcjpls rgb.dcm jpegls_lossless_colour.dcm (DCMTK). Reference:
      jpegls_lossless_colour.rgb, src.bmp as python3-pil decodes it (the BMP
      writer moved some levels by one, so not source.rgb).
  jpeg2000_lossless_colour.dcm: written below around the code stream of
      convert src.png -depth 8 -quality 100 src.j2k (lossless, reversible colour transform).
  jpeg2000_two_frames.dcm: written below; frame 1 is src.j2k split over two fragments,
      frame 2 the picture upside down (convert src.png -flip -depth 8 -quality 100
      flipped.j2k), found through the offset table.
  jpeg2000_no_offset_table.dcm: the same two frames with an empty offset table, the first
      in three fragments and the second in two, so that only the code streams' own start
      and end markers tell the frames apart.
  jpeg_baseline_no_offset_table.dcm: jpeg_baseline_colour.dcm made a two-frame file, its
      JPEG stream twice, each split over two fragments, with an empty offset table.
"""
import struct


def element(group, number, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == b"UI" else b" "
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH", group, number) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
    return struct.pack("<HH", group, number) + vr + struct.pack("<H", len(value)) + value


def item(data):
    if len(data) % 2:
        data += b"\0"
    return struct.pack("<HHI", 0xFFFE, 0xE000, len(data)) + data


def write(name, frames, fragments_of_frames, offset_table=True):
    """fragments_of_frames: per frame, its code stream in fragments."""
    meta = element(0x0002, 0x0001, b"OB", b"\0\1")
    meta += element(0x0002, 0x0002, b"UI", b"1.2.840.10008.5.1.4.1.1.7")
    meta += element(0x0002, 0x0003, b"UI", b"1.2.826.0.1.3680043.2.1143.11.1")
    meta += element(0x0002, 0x0010, b"UI", b"1.2.840.10008.1.2.4.90")
    out = b"\0" * 128 + b"DICM" + element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta)))
    out += meta
    out += element(0x0008, 0x0016, b"UI", b"1.2.840.10008.5.1.4.1.1.7")
    out += element(0x0008, 0x0018, b"UI", b"1.2.826.0.1.3680043.2.1143.11.1")
    out += element(0x0028, 0x0002, b"US", struct.pack("<H", 3))
    out += element(0x0028, 0x0004, b"CS", b"YBR_RCT")
    out += element(0x0028, 0x0006, b"US", struct.pack("<H", 0))
    if frames > 1:
        out += element(0x0028, 0x0008, b"IS", str(frames).encode())
    out += element(0x0028, 0x0010, b"US", struct.pack("<H", 16))
    out += element(0x0028, 0x0011, b"US", struct.pack("<H", 24))
    out += element(0x0028, 0x0100, b"US", struct.pack("<H", 8))
    out += element(0x0028, 0x0101, b"US", struct.pack("<H", 8))
    out += element(0x0028, 0x0102, b"US", struct.pack("<H", 7))
    out += element(0x0028, 0x0103, b"US", struct.pack("<H", 0))
    out += struct.pack("<HH", 0x7FE0, 0x0010) + b"OB\0\0" + struct.pack("<I", 0xFFFFFFFF)
    offsets, at = b"", 0
    items = b""
    for fragments in fragments_of_frames:
        offsets += struct.pack("<I", at)
        for fragment in fragments:
            items += item(fragment)
        at = len(items)
    out += item(offsets if frames > 1 and offset_table else b"") + items + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)
    with open(name, "wb") as f:
        f.write(out)


def main():
    code = open("src.j2k", "rb").read()
    write("jpeg2000_lossless_colour.dcm", 1, [[code]])
    half = len(code) // 4 * 2  # even: fragments are padded to even lengths
    flipped = open("flipped.j2k", "rb").read()
    write("jpeg2000_two_frames.dcm", 2, [[code[:half], code[half:]], [flipped]])
    third = len(code) // 6 * 2
    write("jpeg2000_no_offset_table.dcm", 2,
          [[code[:third], code[third:2 * third], code[2 * third:]], [flipped[:half], flipped[half:]]],
          offset_table=False)


def split_jpeg():
    """Two frames of jpeg_baseline_colour.dcm's stream, two fragments each, no offset table."""
    data = open("jpeg_baseline_colour.dcm", "rb").read()
    table = data.index(struct.pack("<HHII", 0xFFFE, 0xE000, 4, 0))  # one frame at 0
    stream_at = table + 12
    length = struct.unpack("<I", data[stream_at + 4:stream_at + 8])[0]
    stream = data[stream_at + 8:stream_at + 8 + length]
    head = data[:table]
    rows = head.index(struct.pack("<HH", 0x0028, 0x0010) + b"US")
    head = head[:rows] + element(0x0028, 0x0008, b"IS", b"2") + head[rows:]
    half = len(stream) // 4 * 2
    items = (item(stream[:half]) + item(stream[half:])) * 2
    with open("jpeg_baseline_no_offset_table.dcm", "wb") as f:
        f.write(head + item(b"") + items + struct.pack("<HHI", 0xFFFE, 0xE0DD, 0))


main()
split_jpeg()
