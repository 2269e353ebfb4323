#!/usr/bin/env python3
"""Draws the PngBase64 icon and writes it as a 32x32 16-colour ICO and as PNG sizes.

The picture: a small landscape (sky, sun, hills) in a black frame, lying over a
white page covered in rows of text, that is a picture turning into text. It is
drawn pixel by pixel in the classic 16-colour palette, so the ICO needs no
dithering; the PNG sizes are whole-number enlargements of the same pixels.

Run from anywhere: python3 resources/make_icons.py
Writes resources/pngbase64.ico and resources/icons/pngbase64-<N>.png.
"""

import os
import struct
import zlib

# The classic 16-colour palette, in the order Windows uses for 4-bit bitmaps.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = None
SIZE = 32
PNG_SIZES = [32, 64, 128, 256]


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            px[y0][x] = px[y1][x] = colour
        for y in range(y0, y1 + 1):
            px[y][x0] = px[y][x1] = colour

    # The page of text, bottom right, with a folded corner and a shadow.
    rect(13, 9, 30, 30, GRAY)
    rect(12, 8, 29, 29, WHITE)
    frame(12, 8, 29, 29, BLACK)
    for i in range(5):  # the folded corner: cut off above the diagonal, grey below it
        y = 8 + i
        for x in range(25 + i + 1, 31):
            px[y][x] = CLEAR
        for x in range(26, 25 + i):
            px[y][x] = SILVER
        px[y][25] = px[y][25 + i] = BLACK
    rect(25, 12, 29, 12, BLACK)
    px[13][30] = CLEAR
    # Rows of "characters": short dashes of varying length, like Base64 text.
    rows = [
        (20, [(22, 23), (25, 27)]),
        (22, [(14, 16), (18, 20), (22, 25), (27, 27)]),
        (24, [(14, 15), (17, 20), (22, 23), (25, 27)]),
        (26, [(14, 17), (19, 21), (23, 24)]),
    ]
    for y, dashes in rows:
        for x0, x1 in dashes:
            rect(x0, y, x1, y, NAVY)

    # The picture, top left, over the page: sky, sun, two hills, black frame.
    rect(1, 1, 20, 17, AQUA)
    for y in range(1, 18):
        for x in range(1, 21):
            if y >= 9 and (x - 7) ** 2 + ((y - 17) * 1.6) ** 2 <= 70:
                px[y][x] = GREEN
            elif y >= 11 and (x - 16) ** 2 + ((y - 18) * 1.4) ** 2 <= 50:
                px[y][x] = LIME
    for y in range(3, 9):
        for x in range(13, 20):
            if (x - 16) ** 2 + (y - 5.5) ** 2 <= 6.5:
                px[y][x] = YELLOW
    frame(0, 0, 21, 18, BLACK)
    rect(1, 19, 22, 19, GRAY)
    rect(22, 1, 22, 19, GRAY)
    # A blue arrow from the picture down to the text.
    for y in range(20, 26):
        px[y][6] = px[y][7] = BLUE
    for i in range(4):
        for x in range(4 + i, 10 - i):
            px[25 + i][x] = BLUE
    return px


def ico_bytes(px):
    """A 32x32 4-bit ICO: header, one directory entry, BITMAPINFOHEADER, palette, XOR and AND masks."""
    row_xor = SIZE // 2  # 4 bits a pixel, already a multiple of 4 bytes
    row_and = 4  # 1 bit a pixel, padded to 4 bytes
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        line = bytearray(row_xor)
        bits = 0
        for x in range(SIZE):
            c = px[y][x]
            index = BLACK if c is CLEAR else c
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if c is CLEAR:
                bits |= 1 << (31 - x)
        xor += line
        mask += struct.pack(">I", bits)
    assert len(xor) == row_xor * SIZE and len(mask) == row_and * SIZE
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


def png_bytes(px, scale):
    n = SIZE * scale
    raw = bytearray()
    for y in range(n):
        raw.append(0)
        for x in range(n):
            c = px[y // scale][x // scale]
            raw += bytes((0, 0, 0, 0)) if c is CLEAR else bytes(PALETTE[c] + (255,))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    px = draw()
    with open(os.path.join(here, "pngbase64.ico"), "wb") as f:
        f.write(ico_bytes(px))
    os.makedirs(os.path.join(here, "icons"), exist_ok=True)
    for n in PNG_SIZES:
        with open(os.path.join(here, "icons", f"pngbase64-{n}.png"), "wb") as f:
            f.write(png_bytes(px, n // SIZE))


if __name__ == "__main__":
    main()
