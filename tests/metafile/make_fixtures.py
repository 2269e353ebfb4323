#!/usr/bin/env python3
"""Writes the metafile fixtures to tests/data/metafile/.

Every file is built record by record here, so each test knows exactly what the
picture holds: the colours and where they are. Run it again after changing it
and commit the outputs with it.
"""

import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "metafile")


def rgb(r, g, b):
    return r | g << 8 | b << 16


RED, GREEN, BLUE, WHITE, BLACK, YELLOW = (rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255),
                                          rgb(255, 255, 255), rgb(0, 0, 0), rgb(255, 255, 0))


def dib_2x2():
    """A 2 x 2, 24-bit bottom-up DIB: red, green on top; blue, white below."""
    header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
    bottom = bytes([255, 0, 0, 255, 255, 255]) + b"\0\0"  # blue, white (BGR)
    top = bytes([0, 0, 255, 0, 255, 0]) + b"\0\0"  # red, green
    return header, bottom + top


# ---------------------------------------------------------------- WMF ----

def wmf_record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}h", *words)


def wmf_raw(function, payload):
    assert len(payload) % 2 == 0
    return struct.pack("<IH", 3 + len(payload) // 2, function) + payload


def wmf_color(c):
    return [c & 0xFFFF if c & 0xFFFF < 0x8000 else (c & 0xFFFF) - 0x10000, c >> 16]


def wmf_brush(c):
    return wmf_record(0x02FC, 0, *wmf_color(c), 0)  # CREATEBRUSHINDIRECT: solid


def wmf_null_pen():
    return wmf_record(0x02FA, 5, 0, 0, 0, 0)  # CREATEPENINDIRECT: PS_NULL


def wmf_pen(c, width):
    return wmf_record(0x02FA, 0, width, 0, *wmf_color(c))


def wmf_file(records, placeable=None, objects=8):
    body = b"".join(records) + wmf_record(0x0000)
    largest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, objects, largest, 0)
    data = header + body
    if placeable:
        left, top, right, bottom, inch = placeable
        words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", words):
            checksum ^= w
        data = words + struct.pack("<H", checksum) + data
    return data


def wmf_text(x, y, text):
    raw = text.encode("latin-1")
    if len(raw) % 2:
        raw += b"\0"
    return wmf_raw(0x0521, struct.pack("<h", len(text)) + raw + struct.pack("<hh", y, x))


def wmf_font(height, face):
    name = face.encode("latin-1").ljust(32, b"\0")
    return wmf_raw(0x02FB, struct.pack("<hhhhhBBBBBBBB", height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + name)


def wmf_dib_stretch(x, y, w, h):
    info, bits = dib_2x2()
    # DIBSTRETCHBLT: rop, src h, src w, src y, src x, dst h, dst w, dst y, dst x, DIB
    params = struct.pack("<IhhhhhhhH", 0x00CC0020, 2, 2, 0, 0, h, w, y, x)
    return wmf_raw(0x0B41, params + info + bits)


def make_wmfs():
    # 1000 units per inch, 1000 x 500 units: 96 x 48 pixels.
    placeable = [
        wmf_record(0x020B, 0, 0),          # SETWINDOWORG y, x
        wmf_record(0x020C, 500, 1000),     # SETWINDOWEXT y, x
        wmf_null_pen(), wmf_record(0x012D, 0),
        wmf_brush(RED), wmf_record(0x012D, 1),
        wmf_record(0x041B, 500, 1000, 0, 0),  # RECTANGLE bottom, right, top, left
        wmf_brush(BLUE), wmf_record(0x012D, 2),
        wmf_record(0x0418, 400, 400, 100, 100),  # ELLIPSE
        wmf_brush(GREEN), wmf_record(0x012D, 3),
        wmf_record(0x0324, 3, 550, 450, 950, 450, 750, 250),  # POLYGON: n, then x, y pairs
        wmf_dib_stretch(550, 50, 400, 150),
    ]
    write("placeable.wmf", wmf_file(placeable, (0, 0, 1000, 500, 1000)))

    # No placeable header: the window extent of 1440 x 720 twips gives 96 x 48 pixels.
    standard = [
        wmf_record(0x0103, 8),             # SETMAPMODE anisotropic
        wmf_record(0x020B, 0, 0),
        wmf_record(0x020C, 720, 1440),
        wmf_record(0x020E, 48, 96),         # SETVIEWPORTEXT
        wmf_null_pen(), wmf_record(0x012D, 0),
        wmf_brush(YELLOW), wmf_record(0x012D, 1),
        wmf_record(0x041B, 720, 1440, 0, 0),
        wmf_brush(BLACK), wmf_record(0x012D, 2),
        wmf_record(0x0416, 720, 720, 0, 0),  # INTERSECTCLIPRECT: left half only
        wmf_record(0x041B, 720, 1440, 0, 0),  # black, but clipped to the left half
        wmf_pen(BLUE, 30), wmf_record(0x012D, 3),
        wmf_record(0x0325, 2, 0, 360, 1440, 360),  # POLYLINE across (clipped too)
    ]
    write("standard.wmf", wmf_file(standard))

    text = [
        wmf_null_pen(), wmf_record(0x012D, 0),
        wmf_brush(WHITE), wmf_record(0x012D, 1),
        wmf_record(0x041B, 60, 200, 0, 0),
        wmf_font(-40, "DejaVu Sans"), wmf_record(0x012D, 2),
        wmf_record(0x0209, *wmf_color(BLACK)),  # SETTEXTCOLOR
        wmf_record(0x0102, 1),                  # SETBKMODE transparent
        wmf_record(0x012E, 0),                  # SETTEXTALIGN top-left
        wmf_text(10, 10, "HI"),
    ]
    write("text.wmf", wmf_file(text, (0, 0, 200, 60, 96)))

    # The drawing covers only the top-left quarter of its frame: the rest stays empty.
    partial = [wmf_record(0x020B, 0, 0), wmf_null_pen(), wmf_record(0x012D, 0),
               wmf_brush(BLUE), wmf_record(0x012D, 1), wmf_record(0x041B, 250, 500, 0, 0)]
    write("partial.wmf", wmf_file(partial, (0, 0, 1000, 500, 1000)))

    # Two DIB pattern brushes, one after the other: red fills the left half,
    # blue the right; each shape must get its own brush's pattern.
    def solid_dib(color):
        header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
        pixel = bytes([color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF])
        return header + (pixel * 2 + b"\0\0") * 2

    def pattern_brush(color):
        return wmf_raw(0x0142, struct.pack("<HH", 5, 0) + solid_dib(color))  # BS_DIBPATTERN

    patterns = [wmf_record(0x020B, 0, 0), wmf_null_pen(), wmf_record(0x012D, 0),
                pattern_brush(RED), wmf_record(0x012D, 1), wmf_record(0x041B, 500, 500, 0, 0),
                pattern_brush(BLUE), wmf_record(0x012D, 2), wmf_record(0x041B, 500, 1000, 0, 500)]
    write("patterns.wmf", wmf_file(patterns, (0, 0, 1000, 500, 1000)))

    # Neither placeable header nor window extent: the drawing's extent is the size.
    write("bbox.wmf", wmf_file([wmf_null_pen(), wmf_record(0x012D, 0), wmf_brush(GREEN),
                                wmf_record(0x012D, 1), wmf_record(0x041B, 30, 40, 0, 0)]))


# ---------------------------------------------------------------- EMF ----

def emr(kind, payload=b""):
    assert len(payload) % 4 == 0
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf_file(records, frame=(0, 0, 2540, 1270), bounds=(0, 0, 95, 47), handles=8):
    eof = emr(14, struct.pack("<III", 0, 16, 20))
    body = b"".join(records) + eof
    desc = "PngBase64 fixture\0\0\0".encode("utf-16-le")
    header_size = 88 + len(desc)
    total = header_size + len(body)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, header_size, *bounds, *frame, 0x464D4520,
                         0x10000, total, len(records) + 2, handles, 0, len(desc) // 2, 88, 0,
                         960, 480, 254, 127)
    assert len(header) == 88
    return header + desc + body


def rectl(l, t, r, b):
    return struct.pack("<4i", l, t, r, b)


def brush(handle, color, style=0, hatch=0):
    return emr(39, struct.pack("<IIII", handle, style, color, hatch))


def select(handle):
    return emr(37, struct.pack("<I", handle))


NULL_PEN = 0x80000008


def rect(l, t, r, b):
    return emr(43, rectl(l, t, r, b))


def mode_records(mode):
    """Records that set the mapping, and a function from device pixels to logical units."""
    metric = {2: 0.1, 3: 0.01, 4: 0.254, 5: 0.0254, 6: 25.4 / 1440}
    px_per_mm = 960 / 254
    if mode == 1:
        return [emr(17, struct.pack("<I", 1))], lambda x, y: (x, y)
    if mode in metric:
        unit = metric[mode] * px_per_mm  # pixels per logical unit
        return [emr(17, struct.pack("<I", mode))], lambda x, y: (round(x / unit), round(-y / unit))
    if mode == 7:
        # Window 1000 x 1000 on a 96 x 48 viewport: isotropic keeps 0.048 px per unit both ways.
        recs = [emr(17, struct.pack("<I", 7)), emr(9, struct.pack("<ii", 1000, 1000)),
                emr(11, struct.pack("<ii", 96, 48))]
        return recs, lambda x, y: (round(x / 0.048), round(y / 0.048))
    # Anisotropic with both origins moved: device = (l - (-500, 100)) * (0.096, 0.048) + (0, 0)
    recs = [emr(17, struct.pack("<I", 8)), emr(9, struct.pack("<ii", 1000, 1000)),
            emr(11, struct.pack("<ii", 96, 48)), emr(10, struct.pack("<ii", -500, 100)),
            emr(12, struct.pack("<ii", 0, 0))]
    return recs, lambda x, y: (round(x / 0.096 - 500), round(y / 0.048 + 100))


MODES = {1: "text", 2: "lometric", 3: "himetric", 4: "loenglish", 5: "hienglish", 6: "twips",
         7: "isotropic", 8: "anisotropic"}


def make_mode(mode):
    recs, to = mode_records(mode)
    l, t = to(0, 0)
    r, b = to(96, 48)
    bl, bt = to(8, 8)
    br, bb = to(40, 40)
    recs += [select(NULL_PEN), brush(1, RED), select(1), rect(l, t, r, b),
             brush(2, BLUE), select(2), rect(bl, bt, br, bb)]
    write(f"mode-{MODES[mode]}.emf", emf_file(recs))


def make_emfs():
    for mode in MODES:
        make_mode(mode)

    # World transform: scale 2, move by (48, 0); the green square lands on the right half.
    world = [select(NULL_PEN), brush(1, GREEN), select(1),
             emr(35, struct.pack("<6f", 2, 0, 0, 2, 48, 0)), rect(0, 0, 24, 24)]
    write("world.emf", emf_file(world))

    # Text: "HI" in black, 30 px high, top-left at (10, 10), on white.
    face = "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<5i8B", -30, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    text = "HI".encode("utf-16-le")
    emrtext = struct.pack("<iiIIIiiiiI", 10, 10, 2, 76, 0, 0, 0, 0, 0, 0)
    text_rec = emr(84, rectl(0, 0, -1, -1) + struct.pack("<Iff", 1, 0, 0) + emrtext + text)
    text_recs = [select(NULL_PEN), brush(1, WHITE), select(1), rect(0, 0, 96, 48),
                 emr(82, struct.pack("<I", 2) + logfont), select(2),
                 emr(24, struct.pack("<I", BLACK)), emr(18, struct.pack("<I", 1)),
                 emr(22, struct.pack("<I", 0)), text_rec]
    write("text.emf", emf_file(text_recs))

    # StretchDIBits of the 2 x 2 DIB over the whole picture.
    info, bits = dib_2x2()
    fixed = struct.pack("<iiiiiiIIIIIIii", 0, 0, 0, 0, 2, 2, 80, len(info), 80 + len(info),
                        len(bits), 0, 0x00CC0020, 96, 48)
    dib = emr(81, rectl(0, 0, 95, 47) + fixed + info + bits)
    write("dib.emf", emf_file([dib]))

    # Clipping: a blue fill limited to the left half; after RESTOREDC the clip is
    # gone and a red square shows on the right.
    clip = [select(NULL_PEN), emr(33), emr(30, rectl(0, 0, 48, 48)),
            brush(1, BLUE), select(1), rect(0, 0, 96, 48), emr(34, struct.pack("<i", -1)),
            brush(2, RED), select(2), rect(70, 20, 90, 40)]
    write("clip.emf", emf_file(clip))

    # RESTOREDC 1 goes back to the first saved state, before both clips.
    restore = [select(NULL_PEN), emr(33), emr(30, rectl(0, 0, 48, 48)), emr(33),
               emr(30, rectl(0, 0, 48, 24)), emr(34, struct.pack("<i", 1)),
               brush(1, BLUE), select(1), rect(0, 0, 96, 48)]
    write("restore.emf", emf_file(restore))

    # Shapes: a yellow polygon16, an ellipse, a pie and a path filled green.
    shapes = [select(NULL_PEN), brush(1, YELLOW), select(1),
              emr(86, rectl(0, 0, 30, 40) + struct.pack("<I", 3) +
                  struct.pack("<6h", 0, 0, 30, 0, 0, 40)),
              brush(2, BLUE), select(2), emr(42, rectl(35, 5, 60, 30)),
              brush(3, GREEN), select(3), emr(59),
              emr(27, struct.pack("<ii", 70, 10)), emr(54, struct.pack("<ii", 90, 10)),
              emr(54, struct.pack("<ii", 90, 40)), emr(54, struct.pack("<ii", 70, 40)),
              emr(61), emr(60), emr(62, rectl(0, 0, -1, -1))]
    write("shapes.emf", emf_file(shapes))

    # Paint budget: 64 times the picture's area. Seventy full red fills use it
    # up, so the blue fill after them is not drawn.
    budget = [select(NULL_PEN), brush(1, RED), select(1)] + [rect(0, 0, 96, 48)] * 70 + [
        brush(2, BLUE), select(2), rect(0, 0, 96, 48)]
    write("budget.emf", emf_file(budget))

    # Frame empty: the bounds (inclusive device pixels) give the size, 20 x 10.
    write("bounds.emf", emf_file([select(NULL_PEN), brush(1, RED), select(1), rect(0, 0, 20, 10)],
                                 frame=(0, 0, 0, 0), bounds=(0, 0, 19, 9)))


# ------------------------------------------------- bit blocks cut to the bitmap ----
#
# Each record below names a source rectangle hundreds of millions of rows tall
# around the 2 x 2 bitmap, with the destination mirrored. Only the part on the
# bitmap may ever be copied; a preview that copies the whole rectangle first
# asks for gigabytes. A world transform of 48 x 24 makes the bitmap's four
# pixels the four quarters of the 96 x 48 picture.

TALL = 738197506
BLT_SCALE = emr(35, struct.pack("<6f", 48, 0, 0, 24, 0, 0))  # SETWORLDTRANSFORM


def blt_record(kind, dest, rop, src_origin, src_size=None):
    """BITBLT (no src_size), STRETCHBLT or ALPHABLEND of the 2 x 2 DIB; dest is x, y, cx, cy."""
    info, bits = dib_2x2()
    fixed = 100 if src_size is None else 108
    body = rectl(0, 0, 95, 47) + struct.pack("<iiiiI", *dest, rop) + struct.pack("<ii", *src_origin)
    body += struct.pack("<6f", 1, 0, 0, 1, 0, 0)  # source transform: identity
    body += struct.pack("<II", WHITE, 0)  # source background, DIB_RGB_COLORS
    body += struct.pack("<IIII", fixed, len(info), fixed + len(info), len(bits))
    if src_size:
        body += struct.pack("<ii", *src_size)
    return emr(kind, body + info + bits)


def dib_record(kind, dest, src, dest_size=None):
    """SETDIBITSTODEVICE (dest_size None) or STRETCHDIBITS of the 2 x 2 DIB."""
    info, bits = dib_2x2()
    fixed = 76 if dest_size is None else 80
    body = rectl(0, 0, 95, 47) + struct.pack("<iiiiii", *dest, *src)
    body += struct.pack("<IIIII", fixed, len(info), fixed + len(info), len(bits), 0)
    if dest_size is None:
        body += struct.pack("<II", 0, 2)  # first scan line, scan lines
    else:
        body += struct.pack("<I", 0x00CC0020) + struct.pack("<ii", *dest_size)
    return emr(kind, body + info + bits)


def make_blts():
    # The file a fuzzer found: header, one STRETCHDIBITS with the destination
    # mirrored and a source 738,197,506 rows tall, and a bare 8-byte EOF; 232
    # bytes in all. The bitmap's two rows land on a sliver of the picture far
    # thinner than a pixel, so the picture stays empty.
    record = dib_record(81, (96, 0), (0, 0, 2, TALL), dest_size=(-96, 48))
    total = 88 + len(record) + 8
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 95, 47, 0, 0, 2540, 1270,
                         0x464D4520, 0x10000, total, 3, 1, 0, 0, 0, 0, 960, 480, 254, 127)
    found = header + record + struct.pack("<II", 14, 8)
    assert len(found) == 232
    write("fuzz-mirrored-tall-source.emf", found)

    # BITBLT: the source has the destination's size, TALL rows from the top;
    # its width runs left from the source x as the destination's does.
    write("blt-bitblt.emf",
          emf_file([BLT_SCALE, blt_record(76, (2, 0, -2, TALL), 0x00CC0020, (2, 0))]))
    # STRETCHBLT: a source from two columns left of the bitmap, and rows
    # stretched twice: the bitmap's top row fills the picture, mirrored.
    write("blt-stretchblt.emf",
          emf_file([BLT_SCALE, blt_record(77, (4, 0, -4, TALL), 0x00CC0020, (-2, 0),
                                          (4, TALL // 2))]))
    # ALPHABLEND: fully opaque, the same layout as STRETCHBLT.
    write("blt-alphablend.emf",
          emf_file([BLT_SCALE, blt_record(114, (2, 0, -2, TALL), 0x00FF0000, (0, 0),
                                          (2, TALL))]))
    # SETDIBITSTODEVICE: a negative source width mirrors; a bottom-up source
    # counts rows from the bottom, so the bitmap is the last two of TALL rows.
    write("blt-setdibitstodevice.emf",
          emf_file([BLT_SCALE, dib_record(80, (2, 2 - TALL), (2, 0, -2, TALL))]))
    # STRETCHDIBITS: as the found file, but drawn where the bitmap shows.
    write("blt-stretchdibits.emf",
          emf_file([BLT_SCALE, dib_record(81, (2, 2 - TALL), (0, 0, 2, TALL),
                                          dest_size=(-2, TALL))]))


def make_wmf_blts():
    # The WMF bitmap records with a source of 65535 x 65535 around the 2 x 2
    # bitmap (17 GB if it were ever copied whole). Stretched, the bitmap's four
    # pixels fill the 96 x 48 frame, a quarter each; unstretched, the
    # destination is as big as the source and the bitmap's top-left (red)
    # pixel covers the frame.
    info, bits = dib_2x2()
    dib = info + bits
    big = 0xFFFF
    setup = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000)]
    placeable = (0, 0, 1000, 500, 1000)
    # DIBBITBLT: rop, source y, x, height, width, destination y, x.
    write("blt-dibbitblt.wmf", wmf_file(setup + [
        wmf_raw(0x0940, struct.pack("<IHHHHHH", 0x00CC0020, 0, 0, big, big, 0, 0) + dib)],
        placeable))
    # DIBSTRETCHBLT: rop, source height, width, y, x, destination height, width, y, x.
    write("blt-dibstretchblt.wmf", wmf_file(setup + [
        wmf_raw(0x0B41, struct.pack("<IHHHHHHHH", 0x00CC0020, big, big, 0, 0, 500, 1000, 0, 0) +
                dib)], placeable))
    # STRETCHDIB: as DIBSTRETCHBLT with the colour usage after the rop.
    write("blt-stretchdib.wmf", wmf_file(setup + [
        wmf_raw(0x0F43, struct.pack("<IHHHHHHHHH", 0x00CC0020, 0, big, big, 0, 0, 500, 1000, 0,
                                    0) + dib)], placeable))
    # SETDIBTODEV: usage, scan lines, first scan, source y, x, height, width,
    # destination y, x; unstretched, like DIBBITBLT.
    write("blt-setdibtodev.wmf", wmf_file(setup + [
        wmf_raw(0x0D33, struct.pack("<HHHHHHHHH", 0, 2, 0, 0, 0, big, big, 0, 0) + dib)],
        placeable))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    make_wmfs()
    make_emfs()
    make_blts()
    make_wmf_blts()
