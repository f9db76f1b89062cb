#!/usr/bin/env python3
"""Draws Quib's pictures: the program icon and the hand cursor.

The icon is pixel art on the classic 16-colour palette, 32 x 32, with larger
renderings (each pixel a square block) for desktop icon themes. The cursor is
32 x 32 in black and white, its hot spot (7, 1) at the fingertip.

Run from anywhere; it rewrites the PNG files beside it. Only the standard library
is used, so the output is the same on every machine.
"""

import math
import os
import struct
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


def scaled(pixels, factor):
    return [[c for c in row for _ in range(factor)] for row in pixels for _ in range(factor)]


def main():
    icon = draw_icon()
    assert all(c in CLASSIC for row in icon for c in row if c is not None)
    write_png(os.path.join(HERE, "quib.png"), icon)
    for factor in (2, 4, 8):
        write_png(os.path.join(HERE, "icons", f"quib-{SIZE * factor}.png"), scaled(icon, factor))
    write_png(os.path.join(HERE, "handpoint.png"), draw_cursor())


if __name__ == "__main__":
    main()
