#!/usr/bin/env python3
"""Writes the preview's tool-button bitmaps and cursors (run once; the
outputs are kept beside this script)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 25


def bmp(path, pixels):
    """24-bit bottom-up BMP of (r, g, b) rows, top row first."""
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    rows = b""
    for row in reversed(pixels):
        line = b"".join(struct.pack("BBB", b, g, r) for r, g, b in row)
        rows += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def canvas(face):
    return [[face for _ in range(SIZE)] for _ in range(SIZE)]


def frame(p, light, dark):
    for i in range(SIZE):
        p[0][i] = p[i][0] = light
        p[SIZE - 1][i] = p[i][SIZE - 1] = dark


def marquee(p, ink):
    for i in range(6, 19):
        if (i // 2) % 2 == 0:
            p[6][i] = p[18][i] = p[i][6] = p[i][18] = ink


def lens(p, ink, sign):
    cx, cy, r = 10, 10, 6
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if r - 0.8 <= d <= r + 0.6:
                p[y][x] = ink
    for k in range(5):
        for w in (0, 1):
            p[15 + k + w][15 + k] = ink
    for i in range(7, 14):
        p[cy][i] = ink
        if sign == "+":
            p[i][cx] = ink


FACE, DOWN, GREY = (212, 208, 200), (170, 176, 190), (150, 150, 150)
WHITE, SHADOW, INK = (255, 255, 255), (110, 110, 110), (0, 0, 0)


def button(draw, pressed=False, disabled=False):
    p = canvas(DOWN if pressed else FACE)
    if pressed:
        frame(p, SHADOW, WHITE)
    else:
        frame(p, WHITE, SHADOW)
    draw(p, GREY if disabled else INK)
    return p


def cursor(path, hot, shape):
    """32 x 32 monochrome cursor: shape(x, y) gives 'k' black, 'w' white or None."""
    xor_rows, and_rows = [], []
    for y in range(32):
        xr = ar = 0
        for x in range(32):
            s = shape(x, y)
            bit = 1 << (31 - x)
            if s is None:
                ar |= bit
            elif s == "w":
                xr |= bit
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    bits = b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(bits), 0, 0, 2, 0)
    palette = b"\0\0\0\0\xff\xff\xff\0"
    image = info + palette + bits
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


def lens_cursor(sign, limit=False):
    def shape(x, y):
        d = ((x - 10) ** 2 + (y - 10) ** 2) ** 0.5
        if 6 <= d <= 8:
            return "k"
        if 16 <= x <= 22 and abs((y - 16) - (x - 16)) <= 1 and y >= 16:
            return "k"
        if d < 6:
            if limit and abs(x - y) <= 1:
                return "k"
            if y == 10 and 7 <= x <= 13:
                return "k"
            if sign == "+" and x == 10 and 7 <= y <= 13:
                return "k"
            return "w"
        return None
    return shape


def hand(moving):
    def shape(x, y):
        # an arrow, with a cross of arrows under it while moving
        if y < 16 and x <= y // 2 + 1 and x >= 0:
            return "k" if x == 0 or x == y // 2 + 1 or y == 15 else "w"
        if moving and 16 <= y <= 28 and 14 <= x <= 26:
            if x == 20 or y == 22:
                return "k"
        return None
    return shape


if __name__ == "__main__":
    bmp(os.path.join(HERE, "tool_marquee.bmp"), button(marquee))
    bmp(os.path.join(HERE, "tool_marquee_down.bmp"), button(marquee, pressed=True))
    bmp(os.path.join(HERE, "tool_zoom_in.bmp"), button(lambda p, i: lens(p, i, "+")))
    bmp(os.path.join(HERE, "tool_zoom_in_down.bmp"), button(lambda p, i: lens(p, i, "+"), pressed=True))
    bmp(os.path.join(HERE, "tool_zoom_in_disabled.bmp"), button(lambda p, i: lens(p, i, "+"), disabled=True))
    bmp(os.path.join(HERE, "tool_zoom_out.bmp"), button(lambda p, i: lens(p, i, "-")))
    bmp(os.path.join(HERE, "tool_zoom_out_down.bmp"), button(lambda p, i: lens(p, i, "-"), pressed=True))
    bmp(os.path.join(HERE, "tool_zoom_out_disabled.bmp"), button(lambda p, i: lens(p, i, "-"), disabled=True))
    cursor(os.path.join(HERE, "zoom_in.cur"), (10, 10), lens_cursor("+"))
    cursor(os.path.join(HERE, "zoom_out.cur"), (10, 10), lens_cursor("-"))
    cursor(os.path.join(HERE, "zoom_limit.cur"), (10, 10), lens_cursor("", limit=True))
    cursor(os.path.join(HERE, "marquee_point.cur"), (0, 0), hand(False))
    cursor(os.path.join(HERE, "marquee_move.cur"), (0, 0), hand(True))
