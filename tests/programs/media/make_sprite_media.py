#!/usr/bin/env python3
"""Makes the sprite sheets and the golden frames of the sprite program tests.

The sheets are drawn in palette colours, which the assembler maps to their own indexes; the
golden frames are composed here from the same pixels by the plain rule (each cell shows its
icon over the black backdrop, then the sprites in drawing order, transparent pixels leaving
what lies under, shadow pixels darkening it), independently of the run-time.

Usage: make_sprite_media.py   (the palette comes from a golden frame of the frame tests)
"""
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import make_media  # noqa: E402  (the frame tests' PNG writer, icons and palette reader)

BLACK, WHITE = 223, 212
RED, YELLOW, GREEN, BLUE = 2, 56, 80, 134


def shade_table():
    """The index a shadow pixel turns each index into: the next darker shade of a colour
    (black for the darkest of its six), two grey steps darker, black for the rest."""
    table = [BLACK] * 256
    for i in range(2, 212):
        table[i] = BLACK if (i - 1) % 6 == 0 else i + 1
    for i in range(212, 222):
        table[i] = i + 2
    table[217] = None  # the implementation's choice; the goldens never shade it
    return table


def figure(colour, mark):
    """A 32 x 32 figure, the top row first: a body of `colour`, a white mark pixel row at
    column `mark` (so that each direction looks different), a shadow under its feet."""
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            if 26 <= y <= 28 and 4 <= x <= 27:
                row.append(1)  # shadow
            elif 4 <= y <= 25 and 9 <= x <= 22:
                row.append(WHITE if x == 9 + mark else colour)
            else:
                row.append(0)
        rows.append(row)
    return rows


def sheet(phases, directions):
    """Pictures of (phase, direction) side by side: one column per phase, one row per
    direction (right, up, left, down from the top)."""
    pictures = [[figure(picture_colour(p, d), d) for p in range(phases)] for d in range(directions)]
    rows = []
    for d in range(directions):
        for y in range(32):
            rows.append(sum((pictures[d][p][y] for p in range(phases)), []))
    return rows


def picture_colour(phase, direction):
    return 2 + 6 * (phase + 5 * direction)


class Frame:
    """A frame under composition, the top row first."""

    def __init__(self, grid, shade):
        self.grid = grid
        self.shade = shade
        self.h = 32 * len(grid)
        self.w = 32 * len(grid[0])
        self.rows = [[BLACK] * self.w for _ in range(self.h)]  # the backdrop

    def put(self, fx, fy, p):
        """Draws palette index p at frame pixel (fx, fy), y counted from the bottom."""
        row = self.rows[self.h - 1 - fy]
        if p > 1:
            row[fx] = p
        elif p == 1:
            row[fx] = self.shade[row[fx]]

    def icons(self, icons):
        for cy, line in enumerate(self.grid):
            for cx, name in enumerate(line):
                for y in range(32):
                    for x in range(32):
                        self.put(32 * cx + x, self.h - 1 - (32 * cy + y), icons[name][y][x])

    def sprite(self, pixels, x_cells, y_cells, clip=None):
        """A picture with its bottom-left corner at (x, y) cells; clip is (left, bottom,
        right, top) in pixels, bottom-up, right and top exclusive."""
        left, bottom, right, top = clip or (0, 0, self.w, self.h)
        px, py = round(x_cells * 32), round(y_cells * 32)
        ph = len(pixels)
        for y in range(ph):
            fy = py + (ph - 1 - y)
            for x in range(len(pixels[0])):
                fx = px + x
                if left <= fx < right and bottom <= fy < top:
                    self.put(fx, fy, pixels[y][x])

    def status_bar(self, x_cells, y_cells, value):
        """The bar over the part of a 32 x 32 picture at (x, y) that lies in the frame: a white
        frame, the top 3 rows filled by the value."""
        px, py = round(x_cells * 32), round(y_cells * 32)
        x0, x1 = max(px, 0), min(px + 32, self.w)
        y0, y1 = max(py, 0), min(py + 32, self.h)
        dw = x1 - x0
        def put(x, y, p):
            self.rows[self.h - 1 - (y0 + y)][x0 + x] = p
        for x in range(dw):
            put(x, 0, WHITE)
        for y in range(1, y1 - y0 - 3):
            put(0, y, WHITE)
            put(dw - 1, y, WHITE)
        filled = 0 if value <= 0 else dw if value >= 1 else round(value * dw)
        colour = GREEN if value >= 0.5 else YELLOW if value >= 0.25 else RED
        for y in range(y1 - y0 - 3, y1 - y0):
            for x in range(dw):
                put(x, y, colour if x < filled else BLACK)


def frame_hash(frame):
    """The SHA-256 of the frame as `wexel-tool pixels` writes it (the `; frame:` line)."""
    import hashlib
    import struct
    data = struct.pack("<II", frame.w, frame.h) + b"".join(bytes(r) for r in frame.rows)
    return hashlib.sha256(data).hexdigest()


def main():
    golden = (HERE.parent / "frame_default_map.png").read_bytes()
    palette = make_media.palette_of(golden)
    shade = shade_table()
    make_media.write_png(HERE / "figure.png", sheet(5, 4), palette, rgba=True)
    icons = make_media.ICONS

    # sprite_ticks.wxs: the figure at (4, 3) facing right, phase 0, on the default map.
    frame = Frame([["corner"] * 15 for _ in range(10)], shade)
    frame.icons(icons)
    frame.sprite(figure(picture_colour(0, 0), 0), 4, 3)
    make_media.write_png(HERE.parent / "sprite_ticks.png", frame.rows, palette, rgba=False)

    # sprite_drawing.wxs: see there. The sprite window is x 32 ... 175 for every sprite.
    frame = Frame([["solid", "corner", "corner", "solid", "corner", "corner"],
                   ["corner", "solid", "corner", "corner", "corner", "corner"],
                   ["corner", "corner", "corner", "corner", "solid", "corner"],
                   ["corner", "corner", "corner", "corner", "corner", "corner"]], shade)
    clip = (32, 0, 176, 128)
    frame.sprite(figure(picture_colour(1, 3), 3), 1.5, 2, clip)  # level -1, under the icons
    frame.icons(icons)
    frame.sprite(figure(picture_colour(0, 1), 1), 3, 1.5, clip)  # level 5
    frame.sprite(figure(picture_colour(2, 0), 0), 3.5, 1.25, clip)  # level 5, lower: covers
    frame.status_bar(3.5, 1.25, 0.3)
    frame.sprite(figure(picture_colour(4, 2), 2), 4.75, 0, clip)  # level 6, cut by the window
    make_media.write_png(HERE.parent / "sprite_drawing.png", frame.rows, palette, rgba=False)

    # sprite_commands.wxs: two icons placed by the first sprite, which ends at (1, 0) facing
    # right in phase 0; the second sprite is hidden.
    frame = Frame([["corner"] * 5, ["corner"] * 5, ["corner", "corner", "solid", "corner", "corner"],
                   ["corner", "solid", "solid", "corner", "corner"]], shade)
    frame.icons(icons)
    frame.sprite(figure(picture_colour(0, 0), 0), 1, 0)
    make_media.write_png(HERE.parent / "sprite_commands.png", frame.rows, palette, rgba=False)

    # sprite_order.wxs: see there; stated by hash. Overlapping sprites in the order drawn.
    frame = Frame([["corner"] * 7 for _ in range(3)], shade)
    frame.icons(icons)
    for phase, direction, x, y in [(0, 0, 0.5, 1), (2, 1, 0.75, 1),  # a, then b over it
                                   (1, 3, 3, 1), (4, 2, 3.25, 1),  # d, then c over it
                                   (1, 1, 5, 1), (3, 0, 5.25, 1.25),  # f, then e (level 2000)
                                   (0, 0, -0.5, 0), (0, 2, 6.5, 0), (0, 0, 2, 0)]:  # g, h, i
        frame.sprite(figure(picture_colour(phase, direction), direction), x, y)
        if (x, y) in ((-0.5, 0), (6.5, 0), (2, 0)):
            frame.status_bar(x, y, {-0.5: 0.5, 6.5: 0.2, 2: 0.25}[x])
    print(f"sprite_order.wxs: ; frame: {frame_hash(frame)}")

    # sprite_walk_order.wxs: see there; c, then b over it, both facing down in phase 0.
    frame = Frame([["corner"] * 4 for _ in range(2)], shade)
    frame.icons(icons)
    frame.sprite(figure(picture_colour(0, 3), 3), 1.25, 0.5)
    frame.sprite(figure(picture_colour(0, 3), 3), 1, 0.5)
    print(f"sprite_walk_order.wxs: ; frame: {frame_hash(frame)}")


if __name__ == "__main__":
    main()
