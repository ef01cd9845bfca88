#!/usr/bin/env python3
"""Makes the icons and the picture of frame_drawn_backdrop.wxs and prints its frame hash.

The expected frame is drawn here from the drawing and composition rules alone, independently
of the run-time: filled rectangles, a sphere, pictures with transparent and shadow pixels
drawn clipped and from a source offset, a flood fill, a grabbed picture drawn back, clipped
icon grabs placed in cells, and the cells' icons composed over the backdrop.

Usage: make_backdrop_media.py FRAME.png   (any frame the run-time wrote, for its palette)
"""
import hashlib
import math
import struct
import sys
from pathlib import Path

from make_media import HERE, icon, palette_of, write_png

W, H = 160, 128  # the 5 x 4 cells of the program's maps
BLACK = 223

# The top row first, as the PNGs hold them.
ICONS = {
    # transparent left, a shadow band, green on top, a blue and transparent check below
    "mixed": icon(lambda x, y: 0 if x < 8 else 1 if x < 16 else 80 if y < 10
                  else (0 if (x + y) % 2 else 134)),
    "solid": icon(lambda x, y: 2 if y == 0 else 212 if x == 0 else 80),
}
# 40 x 24: transparent, shadow, yellow over white, an orange right edge
PICTURE = [[0 if x < 10 else 1 if x < 20 else (56 if y < 12 else 212) if x < 36 else 44
            for x in range(40)] for y in range(24)]


def nearest(palette, c):
    """RgbToIndex: the nearest palette colour by the sum of channel distances."""
    levels = [(c >> s) & 255 for s in (0, 8, 16)]
    r, g, b = ((v >> 2) * 4 + (v >> 2) // 16 for v in levels)
    best = min(range(2, 224), key=lambda i: (abs(palette[i][0] - r) + abs(palette[i][1] - g)
                                             + abs(palette[i][2] - b), i))
    return best


def shade(i):
    if i < 2 or i >= 224 or i in (222, 223):
        return BLACK
    if i <= 211:
        return BLACK if (i - 1) % 6 == 0 else i + 1
    assert i != 217, "grey 217 under a shadow is the implementer's choice"
    return i + 2


class Backdrop:
    def __init__(self):
        self.px = bytearray([BLACK]) * (W * H)  # bottom row first

    def fill_rect(self, c, x1, y1, x2, y2):
        for y in range(max(y1, 0), min(y2, H)):
            for x in range(max(x1, 0), min(x2, W)):
                self.px[x + y * W] = c

    def sphere(self, c, x, y, d):
        s = 7 - (c + 4) % 6 if c < 212 else 224 - c
        shades = [c + i for i in range(s - 1)] + [BLACK]
        lx, ly = x - d // 4, y + d // 4
        for py in range(max(0, y - (d - 1) // 2), min(H, y + d // 2 + 1)):
            for px in range(max(0, x - (d - 1) // 2), min(W, x + d // 2 + 1)):
                if (2 * px - 2 * x) ** 2 + (2 * py - 2 * y) ** 2 <= d * d:
                    v = int(math.sqrt((2 * px - 2 * lx) ** 2 + (2 * py - 2 * ly) ** 2)
                            * s * 2.2 / d)
                    t = v // 4 + [0, px & py & 1, (px + py) & 1, (px | py) & 1][v % 4]
                    self.px[px + py * W] = shades[min(t, s - 1)]

    def fill(self, c, x, y):
        old = self.px[x + y * W]
        work = [(x, y)]
        while work:
            a, b = work.pop()
            if 0 <= a < W and 0 <= b < H and self.px[a + b * W] == old:
                self.px[a + b * W] = c
                work += [(a + 1, b), (a - 1, b), (a, b + 1), (a, b - 1)]

    def picture(self, rows, x, y, sx=0, sy=0, w=1 << 30, h=1 << 30):
        rows = rows[::-1]  # bottom row first
        ph, pw = len(rows), len(rows[0])
        sx, sy = min(max(sx, 0), pw), min(max(sy, 0), ph)
        w, h = min(w, pw - sx), min(h, ph - sy)
        x1, y1 = min(x + w, W), min(y + h, H)
        if x < 0:
            sx, x = sx - x, 0
        if y < 0:
            sy, y = sy - y, 0
        for r in range(y1 - y):
            for c in range(x1 - x):
                p, at = rows[sy + r][sx + c], x + c + (y + r) * W
                if p:
                    self.px[at] = shade(self.px[at]) if p == 1 else p

    def grab_picture(self, x, y, w, h):
        if x < 0:
            w, x = w + x, 0
        if y < 0:
            h, y = h + y, 0
        w, h = min(w, W - x), min(h, H - y)
        return [[self.px[x + c + (y + r) * W] for c in range(w)] for r in range(h)][::-1]

    def grab_icon(self, x, y):
        g = k = 32
        if x < 0:
            g, x = x + 32, 0
        if y < 0:
            k, y = y + 32, 0
        g, k = min(g, W - x), min(k, H - y)
        rows = [[0] * 32 for _ in range(32)]  # bottom row first
        for r in range(k):
            for c in range(g):
                rows[(32 - k) // 2 + r][(32 - g) // 2 + c] = self.px[x + c + (y + r) * W]
        return rows[::-1]


def compose(backdrop, grid, icons):
    """The frame bytes of `wexel-tool pixels`: the grid's icons (top row first) over it."""
    frame = bytearray(backdrop.px)
    for cy, line in enumerate(reversed(grid)):
        for cx, name in enumerate(line):
            rows = icons.get(name)
            for r, row in enumerate(rows[::-1] if rows else []):
                for c, p in enumerate(row):
                    at = cx * 32 + c + (cy * 32 + r) * W
                    if p:
                        frame[at] = shade(frame[at]) if p == 1 else p
    return struct.pack("<II", W, H) + b"".join(
        bytes(frame[y * W:(y + 1) * W]) for y in range(H - 1, -1, -1))


def main():
    palette = palette_of(Path(sys.argv[1]).read_bytes())
    for name, pixels in ICONS.items():
        write_png(HERE / f"backdrop_{name}.png", pixels, palette, rgba=True)
    write_png(HERE / "backdrop_picture.png", PICTURE, palette, rgba=True)

    # The program's commands, in pixels (cells x 32).
    n = lambda c: nearest(palette, c)
    b = Backdrop()
    b.fill_rect(n(16777215), 0, 0, 160, 128)
    b.fill_rect(n(255), 0, 0, 80, 64)
    b.fill_rect(n(65535), 80, 64, 160, 128)
    b.sphere(n(16711680), 112, 32, round(0.8 * 64))
    b.picture(PICTURE, -5, 48)
    b.picture(PICTURE, 96, 6, 8, 4, 20, 12)
    b.picture(PICTURE, 144, 112)
    b.picture(PICTURE, 32, -7, -32, 0, 30)
    b.fill(n(65280), 3, 3)
    b.picture(b.grab_picture(-16, 96, 32, 160), 64, 0)
    icons = dict(ICONS, g1=b.grab_icon(-10, 100), g2=b.grab_icon(150, -7), g3=b.grab_icon(40, 20))
    grid = [row.split() for row in ("- - mixed - g2", "mixed - g3 solid -",
                                    "- - - mixed mixed", "solid g1 mixed - -")]
    print(f"frame_drawn_backdrop.wxs: ; frame: {hashlib.sha256(compose(b, grid, icons)).hexdigest()}")


if __name__ == "__main__":
    main()
