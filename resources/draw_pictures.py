#!/usr/bin/env python3
"""Draws Quib's pictures: the program icon and the hand cursor.

The icon is pixel art on the classic 16-colour palette, 32 x 32. Its larger
renderings, for high-DPI screens and desktop icon themes, are the same picture
doubled with Scale2x, which keeps the pixels crisp and rounds off the steps of
curves and slopes instead of making them blocks. quib.svg is the same picture
drawn with shapes, for icon themes and software centres that scale it freely.
The cursor is 32 x 32 in black and white, its hot spot (7, 1) at the fingertip,
with a 64 x 64 version for screens at twice the density.

Run from anywhere; it rewrites the files beside it (or in the directory given
as its argument). Only the standard library is used, so the output is the same
on every machine.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The classic 16-colour palette.
BLACK, MAROON, GREEN, OLIVE = (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0)
NAVY, PURPLE, TEAL, SILVER = (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192)
GREY, RED, LIME, YELLOW = (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0)
BLUE, FUCHSIA, AQUA, WHITE = (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)
CLASSIC = {BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
           GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE}
CLEAR = None

SIZE = 32


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels):
    """Writes rows of colours (None is transparent) as a palette PNG."""
    colours = sorted({c for row in pixels for c in row if c is not None})
    palette = [CLEAR] + colours
    if len(palette) > 16:
        raise ValueError(f"{path}: {len(colours)} colours do not fit 16 palette entries")
    depth = 1 if len(palette) <= 2 else 2 if len(palette) <= 4 else 4
    index = {c: i for i, c in enumerate(palette)}
    per_byte = 8 // depth
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for start in range(0, len(row), per_byte):
            byte = 0
            for k, c in enumerate(row[start:start + per_byte]):
                byte |= index[c] << (8 - depth * (k + 1))
            raw.append(byte)
    height, width = len(pixels), len(pixels[0])
    plte = b"".join(bytes(c) if c is not None else b"\0\0\0" for c in palette)
    trns = bytes([0] + [255] * (len(palette) - 1))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0))
           + chunk(b"PLTE", plte)
           + chunk(b"tRNS", trns)
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
           + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def stamp(pixels, art, left, top, colours):
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch in colours:
                pixels[top + y][left + x] = colours[ch]


# A bold capital A for the key top.
LETTER_A = [
    "..###..",
    ".##.##.",
    "##...##",
    "##...##",
    "##...##",
    "#######",
    "##...##",
    "##...##",
    "##...##",
]


def draw_icon():
    """A keyboard key with an A on it, and a stopwatch over its corner."""
    p = blank()
    # The key: black outline, a grey skirt below and to the right, a silver top
    # lit from the upper left.
    kl, kt, kr, kb = 1, 10, 22, 30
    for y in range(kt, kb + 1):
        for x in range(kl, kr + 1):
            edge = x in (kl, kr) or y in (kt, kb)
            p[y][x] = BLACK if edge else GREY
    tl, tt, tr, tb = kl + 2, kt + 1, kr - 3, kb - 4
    for y in range(tt, tb + 1):
        for x in range(tl, tr + 1):
            p[y][x] = WHITE if (x == tl or y == tt) else SILVER
    for y in range(kt + 1, kb):  # the skirt's lit left slope
        p[y][kl + 1] = SILVER
    stamp(p, LETTER_A, tl + 4, tt + 4, {"#": RED})

    # The stopwatch: a round white face in a black ring, a crown on top, two hands.
    cx, cy, r = 22.5, 11.5, 8.6
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r - 2.2:
                p[y][x] = WHITE
            elif d <= r - 1.1:
                p[y][x] = YELLOW
            elif d <= r:
                p[y][x] = BLACK
    for y, line in enumerate(["####", "#oo#", "####"]):
        for x, ch in enumerate(line):
            p[y][21 + x] = BLACK if ch == "#" else GREY
    # Tick marks at twelve, three, six and nine.
    for x, y in ((22, 5), (28, 11), (22, 17), (16, 11)):
        p[y][x] = NAVY
    # Minute hand straight up, second hand to about two o'clock, in red.
    for y in range(7, 12):
        p[y][22] = NAVY
    for x, y in ((23, 10), (24, 9), (25, 8), (26, 7)):
        p[y][x] = RED
    p[11][22] = BLACK  # the hub
    return p


HAND = [
    "................................",
    "......###.......................",
    ".....#ooo#......................",
    ".....#ooo#......................",
    ".....#ooo#......................",
    ".....#ooo#......................",
    ".....#ooo#......................",
    ".....#ooo####...................",
    ".....#ooo#ooo####...............",
    ".....#ooo#ooo#ooo###............",
    ".....#ooo#ooo#ooo#oo#...........",
    ".....#ooo#ooo#ooo#oo#...........",
    ".##..#ooo#ooo#ooo#oo#...........",
    "#oo#.#ooo#ooo#ooo#oo#...........",
    "#ooo#ooooooooooooooo#...........",
    ".#oooooooooooooooooo#...........",
    "..#ooooooooooooooooo#...........",
    "...#oooooooooooooooo#...........",
    "....#ooooooooooooooo#...........",
    ".....#ooooooooooooo#............",
    "......#ooooooooooo#.............",
    "......#ooooooooooo#.............",
    "......#############.............",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
]
HOT_SPOT = (7, 1)


def draw_cursor():
    p = blank()
    stamp(p, HAND, 0, 0, {"#": BLACK, "o": WHITE})
    x, y = HOT_SPOT
    assert p[y][x] == BLACK, "the hot spot must be on the fingertip"
    return p


def scale2x(pixels):
    """Doubles a picture with the Scale2x rule: each pixel becomes four, and a
    quarter takes a neighbour's colour only where two neighbours that meet
    at that corner agree, so edges stay sharp and stairs become slopes."""
    height, width = len(pixels), len(pixels[0])
    out = [[None] * (2 * width) for _ in range(2 * height)]
    for y in range(height):
        for x in range(width):
            p = pixels[y][x]
            a = pixels[y - 1][x] if y > 0 else p
            b = pixels[y][x + 1] if x + 1 < width else p
            c = pixels[y][x - 1] if x > 0 else p
            d = pixels[y + 1][x] if y + 1 < height else p
            out[2 * y][2 * x] = a if c == a and c != d and a != b else p
            out[2 * y][2 * x + 1] = b if a == b and a != c and b != d else p
            out[2 * y + 1][2 * x] = c if d == c and d != b and c != a else p
            out[2 * y + 1][2 * x + 1] = d if b == d and b != a and d != c else p
    return out


# The icon as shapes, in the 32 x 32 picture's coordinates, painted in order:
# ("rect", colour, left, top, right, bottom), ("disc", colour, cx, cy, r) and
# ("polygon", colour, [(x, y), ...]).
def icon_shapes():
    kl, kt, kr, kb = 1, 10, 23, 31
    shapes = [
        ("rect", BLACK, kl, kt, kr, kb),  # the key's outline
        ("rect", GREY, kl + 1, kt + 1, kr - 1, kb - 1),  # its skirt
        ("rect", SILVER, kl + 1, kt + 1, kl + 2, kb - 1),  # the skirt's lit left slope
        ("rect", SILVER, 3, 11, 20, 27),  # the top
        ("rect", WHITE, 3, 11, 20, 12),
        ("rect", WHITE, 3, 11, 4, 27),
        # The A: two legs, the bar and the arch over them.
        ("rect", RED, 7, 17.5, 9, 24),
        ("rect", RED, 12, 17.5, 14, 24),
        ("rect", RED, 7, 20, 14, 21),
        ("polygon", RED, [(7, 18), (9.2, 15), (11.8, 15), (14, 18), (12, 18), (11.1, 16.6), (9.9, 16.6), (9, 18)]),
        # The stopwatch: ring, bezel and face, the crown, ticks and hands.
        ("disc", BLACK, 22.5, 11.5, 8.6),
        ("disc", YELLOW, 22.5, 11.5, 7.5),
        ("disc", WHITE, 22.5, 11.5, 6.4),
        ("rect", BLACK, 21, 0, 25, 3),
        ("rect", GREY, 22, 1, 24, 2),
        ("rect", NAVY, 22, 5, 23, 6),
        ("rect", NAVY, 28, 11, 29, 12),
        ("rect", NAVY, 22, 17, 23, 18),
        ("rect", NAVY, 16, 11, 17, 12),
        ("rect", NAVY, 22, 7, 23, 12),  # the minute hand, straight up
        ("polygon", RED, [(22.8, 10.5), (26.5, 6.8), (27.2, 7.5), (23.5, 11.2)]),  # the second hand
        ("rect", BLACK, 22, 11, 23, 12),  # the hub
    ]
    return shapes


def hex_colour(c):
    return "#%02x%02x%02x" % c


def number(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def icon_svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
             "  <title>Quib</title>"]
    for shape in icon_shapes():
        kind, colour = shape[0], hex_colour(shape[1])
        if kind == "rect":
            l, t, r, b = shape[2:]
            lines.append(f'  <rect x="{number(l)}" y="{number(t)}" width="{number(r - l)}" '
                         f'height="{number(b - t)}" fill="{colour}"/>')
        elif kind == "disc":
            cx, cy, r = shape[2:]
            lines.append(f'  <circle cx="{number(cx)}" cy="{number(cy)}" r="{number(r)}" fill="{colour}"/>')
        else:
            points = " ".join(f"{number(x)},{number(y)}" for x, y in shape[2])
            lines.append(f'  <polygon points="{points}" fill="{colour}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    out = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else HERE
    icon = draw_icon()
    assert all(c in CLASSIC for row in icon for c in row if c is not None)
    write_png(os.path.join(out, "quib.png"), icon)
    larger = icon
    for size in (64, 128, 256):
        larger = scale2x(larger)
        write_png(os.path.join(out, "icons", f"quib-{size}.png"), larger)
    write_text(os.path.join(out, "quib.svg"), icon_svg())
    cursor = draw_cursor()
    write_png(os.path.join(out, "handpoint.png"), cursor)
    cursor2x = scale2x(cursor)
    x, y = HOT_SPOT
    assert cursor2x[2 * y][2 * x] == BLACK, "the hot spot must stay on the fingertip"
    write_png(os.path.join(out, "handpoint-2x.png"), cursor2x)


if __name__ == "__main__":
    main()
