#!/usr/bin/env python3
"""Writes the small picture files the graphics tests read.

Every byte is spelled out here so that each fixture shows exactly the fault
or feature its test is about. Run from anywhere; writes next to this script.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
WHITE, BLACK, SLATE = (255, 255, 255), (0, 0, 0), (10, 20, 30)
YELLOW = (255, 255, 0)

# A 4 x 4 dark cyan JPEG as Qt's JPEG writer (libjpeg-turbo) made it: a real
# photo format the encoder does not register, so that its test needs no JPEG
# writer of its own.
PHOTO_JPG = bytes.fromhex(
    "ffd8ffe000104a46494600010101006000600000ffdb0043000806060706050807070709"
    "09080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c283729"
    "2c30313434341f27393d38323c2e333432ffdb0043010909090c0b0c180d0d1832211c21"
    "323232323232323232323232323232323232323232323232323232323232323232323232"
    "3232323232323232323232323232ffc00011080004000403012200021101031101ffc400"
    "1f0000010501010101010100000000000000000102030405060708090a0bffc400b51000"
    "02010303020403050504040000017d010203000411051221314106135161072271143281"
    "91a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a83848586"
    "8788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffc400"
    "1f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108"
    "144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a3536373839"
    "3a434445464748494a535455565758595a636465666768696a737475767778797a828384"
    "85868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda00"
    "0c03010002110311003f00e668a28af50f863fffd9"
)

# The 3 x 2 picture below as ImageMagick wrote it (convert small.png -strip
# small.gif, and with -define webp:lossless=true small.webp): its palette
# and lossless WebP keep every pixel exact.
SMALL_GIF = bytes.fromhex("47494638396103000200f205000000000a141eff000000ff000000ffffffff00000000000021f90400000000002c000000000300020000030428430591003b")
SMALL_WEBP = bytes.fromhex("524946463a000000574542505650384c2e0000002f024000002f20102088f09f6a434890d0fdbf5781004189ff4af31f203639b60a14a46dc0e2ee295944ffe3ea00")

# 16 x 8 gray pixels, the left half black and the right half white, as
# ImageMagick wrote it (flat 8 x 8 blocks decode exactly).
HALVES_JPG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb00430001010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101ffc0000b080008001001011100ffc4001400010000000000000000000000000000000bffc40014100100000000000000000000000000000000ffda0008010100003f003ff3fc3fffd9")

# 3 x 2 pixels, top row first.
SMALL = [[RED, GREEN, BLUE], [WHITE, BLACK, SLATE]]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def svg(rows, size):
    """A drawing of one square per pixel, with an XML declaration and a comment."""
    squares = "".join(
        '<rect x="%d" y="%d" width="1" height="1" fill="#%02x%02x%02x"/>' % (x, y, *colour)
        for y, row in enumerate(rows)
        for x, colour in enumerate(row)
    )
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n<!-- squares of the small picture -->\n'
        '<svg xmlns="http://www.w3.org/2000/svg" %s shape-rendering="crispEdges">%s</svg>\n'
        % (size, squares)
    ).encode()


def with_exif_orientation(jpeg, orientation):
    """The JPEG with an Exif segment (APP1) that holds only the orientation."""
    ifd = struct.pack("<HHHIHH", 1, 274, 3, 1, orientation, 0) + struct.pack("<I", 0)
    exif = b"Exif\0\0" + b"II*\0" + struct.pack("<I", 8) + ifd
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + jpeg[2:]


def bmp24(rows):
    """Uncompressed 24-bit Windows bitmap, rows stored bottom-up."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + pixels


def png_rgba(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) + b"\xff" for p in row) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def icon_dib(size, bits, colour):
    """One icon picture: a bitmap header of double height, the colour rows
    and an all-opaque AND mask, the whole picture in one colour."""
    mask_stride = (size + 31) // 32 * 4
    mask = b"\0" * mask_stride * size
    if bits == 32:
        r, g, b = colour
        palette = b""
        pixels = bytes((b, g, r, 255)) * size * size
    else:
        entries = 1 << bits
        r, g, b = colour
        palette = bytes((b, g, r, 0)) + b"\0\0\0\0" * (entries - 1)
        stride = (size * bits + 31) // 32 * 4
        pixels = b"\0" * stride * size  # every pixel is palette entry 0
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, len(pixels) + len(mask),
                       0, 0, 0, 0)
    return info + palette + pixels + mask


def icon_png(size, colour):
    """A picture stored as PNG, as icons since Windows Vista do for 256 x 256."""
    return png_rgba([[colour] * size] * size)


def ico(pictures, claimed_count=None, broken=()):
    """pictures: (size, bits, colour); bits None stores the picture as PNG and
    leaves the directory's bit count 0. Entries listed in `broken` point past
    the end of the file."""
    count = len(pictures) if claimed_count is None else claimed_count
    head = struct.pack("<HHH", 0, 1, count)
    datas = [icon_png(size, colour) if bits is None else icon_dib(size, bits, colour)
             for size, bits, colour in pictures]
    offset = 6 + 16 * len(pictures)
    entries, body = b"", b""
    for i, ((size, bits, _), data) in enumerate(zip(pictures, datas)):
        where = 0x7FFFFFF0 if i in broken else offset + len(body)
        colours = (1 << bits) if bits is not None and bits < 8 else 0
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits or 0,
                               len(data), where)
        if i not in broken:
            body += data
    return head + entries + body


def tiff_two_pages():
    """Page one: the 3 x 2 SMALL picture stored with orientation 6 (its rows
    are the picture's columns, seen turned a quarter clockwise). Page two:
    5 x 5 yellow, which must never be what is shown."""
    pages = [(SMALL, 6), ([[YELLOW] * 5] * 5, 1)]
    out = bytearray(b"II*\0" + struct.pack("<I", 8))
    for number, (rows, orientation) in enumerate(pages):
        width, height = len(rows[0]), len(rows)
        pixels = b"".join(bytes(p) for row in rows for p in row)
        ifd_at = len(out)
        tags = [
            (256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, None), (259, 3, 1, 1),
            (262, 3, 1, 2), (273, 4, 1, None), (274, 3, 1, orientation), (277, 3, 1, 3),
            (278, 3, 1, height), (279, 4, 1, len(pixels)), (284, 3, 1, 1),
        ]
        ifd_size = 2 + 12 * len(tags) + 4
        bits_at = ifd_at + ifd_size
        strip_at = bits_at + 6
        next_ifd = strip_at + len(pixels) + (len(pixels) & 1) if number + 1 < len(pages) else 0
        ifd = struct.pack("<H", len(tags))
        for tag, kind, count, value in tags:
            if tag == 258:
                value = bits_at
            elif tag == 273:
                value = strip_at
            if kind == 3 and count == 1:
                ifd += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                ifd += struct.pack("<HHII", tag, kind, count, value)
        ifd += struct.pack("<I", next_ifd)
        out += ifd + struct.pack("<HHH", 8, 8, 8) + pixels + b"\0" * (len(pixels) & 1)
    return bytes(out)


def tiff_jpeg():
    """One 4 x 4 page whose strip is PHOTO_JPG whole: JPEG compression (7) in
    YCbCr with 2 x 2 subsampling, as the JPEG stream itself has it."""
    strip_at = 8
    bits_at = strip_at + len(PHOTO_JPG) + (len(PHOTO_JPG) & 1)
    ifd_at = bits_at + 6
    tags = [
        (256, 3, [4]), (257, 3, [4]), (258, 3, None), (259, 3, [7]), (262, 3, [6]),
        (273, 4, [strip_at]), (277, 3, [3]), (278, 3, [4]), (279, 4, [len(PHOTO_JPG)]),
        (284, 3, [1]), (530, 3, [2, 2]),
    ]
    ifd = struct.pack("<H", len(tags))
    for tag, kind, values in tags:
        if tag == 258:
            ifd += struct.pack("<HHII", tag, kind, 3, bits_at)
        elif kind == 3:
            ifd += struct.pack("<HHI", tag, kind, len(values)) + struct.pack(
                "<2H", *(values + [0] * (2 - len(values))))
        else:
            ifd += struct.pack("<HHII", tag, kind, 1, values[0])
    ifd += struct.pack("<I", 0)
    header = b"II*\0" + struct.pack("<I", ifd_at)
    padding = b"\0" * (len(PHOTO_JPG) & 1)
    return header + PHOTO_JPG + padding + struct.pack("<HHH", 8, 8, 8) + ifd


def main():
    small_bmp = bmp24(SMALL)
    write("small.bmp", small_bmp)
    write("empty.bmp", b"")
    # The last 3 bytes belong to the top row (stored last): it is cut short.
    write("truncated.bmp", small_bmp[:-3])
    # A colour depth of 7 bits does not exist.
    write("bad-depth.bmp", small_bmp[:28] + struct.pack("<H", 7) + small_bmp[30:])
    # Compression 4 means JPEG data inside, which no bitmap reader here decodes;
    # the data is short too, but the compression is what makes it unreadable.
    write("jpeg-inside.bmp", small_bmp[:30] + struct.pack("<I", 4) + small_bmp[34:60])
    write("small.png", png_rgba(SMALL))
    write("garbage.ico", b"This text is not an icon, whatever its name says.\n")
    # 32 x 32 in 4 bits and in 32 bits: the 32-bit one (blue) is shown.
    write("several.ico", ico([(16, 32, RED), (32, 4, GREEN), (32, 32, BLUE), (48, 8, YELLOW)]))
    # No 32 x 32 entry: the largest (48 x 48, green) is shown.
    write("no32.ico", ico([(16, 32, RED), (48, 4, GREEN), (24, 32, BLUE)]))
    # Claims 40000 entries but holds one: only the one is looked at.
    write("overcounted.ico", ico([(16, 32, GREEN)], claimed_count=40000))
    # The best entry (32 x 32, 32 bits) points outside the file: the next best is shown.
    write("broken-entry.ico", ico([(32, 32, RED), (32, 8, GREEN)], broken=(0,)))
    # A PNG-stored 256 x 256 entry (green) is the largest; its depth comes from its IHDR.
    write("png-entry.ico", ico([(16, 32, RED), (256, None, GREEN), (48, 8, BLUE)]))
    write("orient6.tif", tiff_two_pages())
    write("bad.tif", b"II*\0" + struct.pack("<I", 0x7FFFFFFF) + b"not a directory")
    write("photo.jpg", PHOTO_JPG)
    write("jpeg.tif", tiff_jpeg())
    # Seen a quarter turn clockwise: 8 x 16, black above white.
    write("orient6.jpg", with_exif_orientation(HALVES_JPG, 6))
    write("small.gif", SMALL_GIF)
    write("small.webp", SMALL_WEBP)
    # The small picture as a drawing one pixel wider, whose last column is
    # left undrawn: the background stays transparent.
    write("small.svg", svg(SMALL, 'width="4" height="2"'))
    # Its size only from its view box, and from nothing at all (then Qt SVG
    # takes the bounds of what it draws).
    write("viewbox.svg", svg(SMALL, 'viewBox="0 0 6 4"'))
    write("sizeless.svg", svg(SMALL, ""))
    # Nothing drawn and no size: the default size.
    write("empty.svg", b'<svg xmlns="http://www.w3.org/2000/svg"/>\n')
    write("broken.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="4"><rect')


if __name__ == "__main__":
    main()
