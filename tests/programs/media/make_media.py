#!/usr/bin/env python3
"""Makes the icons and the golden frames of the frame program tests.

The icons are drawn in palette colours, which the assembler maps to their own indexes; the
golden frames are composed here from the same icon pixels by the plain rule (a cell shows its
icon, transparent pixels show the black backdrop), independently of the run-time.

Usage: make_media.py FRAME.png   (any frame the run-time wrote, for its palette)
"""
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
BLACK = 223
RED, YELLOW, GREEN, BLUE, WHITE = 2, 56, 80, 134, 212


def chunks(data):
    at = 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + n]
        at += 12 + n


def palette_of(png):
    for kind, body in chunks(png):
        if kind == b"PLTE":
            return [tuple(body[3 * i:3 * i + 3]) for i in range(len(body) // 3)]
    raise SystemExit("no palette in the frame")


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, rows, palette, rgba):
    """rows: lists of palette indexes, the top row first."""
    h, w = len(rows), len(rows[0])
    if rgba:  # colours for the assembler: index 0 fully transparent
        raw = b"".join(b"\0" + bytes(c for i in r for c in (palette[i] + (0 if i == 0 else 255,)))
                       for r in rows)
        header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
        body = chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
    else:  # an indexed frame
        raw = b"".join(b"\0" + bytes(r) for r in rows)
        header = struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)
        plte = b"".join(bytes(c) for c in palette)
        body = chunk(b"IHDR", header) + chunk(b"PLTE", plte) + chunk(b"IDAT", zlib.compress(raw, 9))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + body + chunk(b"IEND", b""))


def icon(paint):
    """A 32 x 32 icon, the top row first: paint(x, y_from_top) gives each index."""
    return [[paint(x, y) for x in range(32)] for y in range(32)]


# Asymmetric icons, so that a frame shows any flip or shift.
ICONS = {
    # red top-left quarter, a blue bottom row, a yellow top-right pixel, the rest transparent
    "corner": icon(lambda x, y: YELLOW if (x, y) == (31, 0) else RED if x < 16 and y < 16
                   else BLUE if y == 31 else 0),
    # opaque: green with a white left column and a red top row
    "solid": icon(lambda x, y: RED if y == 0 else WHITE if x == 0 else GREEN),
    # opaque: blue with a yellow diagonal
    "stripe": icon(lambda x, y: YELLOW if x == y else BLUE),
}


def compose(grid):
    """A frame from a grid of icon names (the top row first), over the black backdrop."""
    rows = []
    for line in grid:
        for y in range(32):
            row = []
            for name in line:
                for x in range(32):
                    p = ICONS[name][y][x] if name else 0
                    row.append(p if p > 1 else BLACK)
            rows.append(row)
    return rows


GOLDENS = {
    # frame_default_map.wxs: no map in the image: 15 x 10 cells of icon 0
    "frame_default_map.png": [["corner"] * 15 for _ in range(10)],
    # frame_replace_map.wxs: the 5 x 4 map replaced by the 3 x 2 map `small`
    "frame_replace_map.png": [["stripe", "corner", "solid"], ["corner", "solid", "stripe"]],
    # frame_map_copy.wxs: see there
    "frame_map_copy.png": [
        ["solid", "solid", "solid", "solid", "solid"],
        ["stripe", "stripe", "corner", "stripe", "solid"],
        ["corner", "corner", "stripe", "corner", "solid"],
        ["solid", "solid", "solid", "stripe", "corner"],
    ],
}


# Frames the tests state by hash (the SHA-256 of `wexel-tool pixels` bytes), printed here.
HASHED = {
    "frame_replace_same_size.wxs": [["corner", "stripe", "corner"], ["stripe", "corner", "solid"]],
}


def frame_hash(grid):
    import hashlib
    rows = compose(grid)
    data = struct.pack("<II", len(rows[0]), len(rows)) + b"".join(bytes(r) for r in rows)
    return hashlib.sha256(data).hexdigest()


def main():
    palette = palette_of(Path(sys.argv[1]).read_bytes())
    for name, pixels in ICONS.items():
        write_png(HERE / f"{name}.png", pixels, palette, rgba=True)
    for name, grid in GOLDENS.items():
        write_png(HERE.parent / name, compose(grid), palette, rgba=False)
    for name, grid in HASHED.items():
        print(f"{name}: ; frame: {frame_hash(grid)}")


if __name__ == "__main__":
    main()
