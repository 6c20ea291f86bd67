#!/usr/bin/env python3
"""Draws the Moravel icon: a sheet of paper with a pen stroke on a slate tile.

Writes icon-32.rgba (the 32x32 window icon compiled into the shell), the hicolor PNGs used by
the desktop entry and icons/moravel.svg, the same drawing as a scalable icon. Run it again after
changing the drawing; the outputs are committed.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

TILE = (0x2F, 0x4A, 0x45)
PAPER = (0xE6, 0xE6, 0xE0)
INK = (0x1E, 0x2B, 0x29)
ACCENT = (0xC9, 0x8B, 0x3E)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2


def colour_at(u, v):
    """Colour of the unit-square point (u, v), or None for transparent."""
    if not rounded_rect(u, v, 0.03, 0.03, 0.97, 0.97, 0.2):
        return None
    if near_segment(u, v, 0.34, 0.70, 0.78, 0.24, 0.09):
        return ACCENT if near_segment(u, v, 0.70, 0.33, 0.78, 0.24, 0.09) else INK
    if rounded_rect(u, v, 0.22, 0.16, 0.70, 0.84, 0.05):
        for line_v in (0.36, 0.48, 0.60):
            if abs(v - line_v) < 0.018 and 0.3 < u < 0.6:
                return (0xA8, 0xAE, 0xA6)
        return PAPER
    return TILE


def render(size, samples=4):
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha:
                covered = acc[3] // 255
                pixels += bytes((acc[0] // covered, acc[1] // covered, acc[2] // covered, alpha))
            else:
                pixels += bytes(4)
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg(size=256):
    """The drawing of colour_at as SVG shapes, painted in the same order (later ones on top)."""
    def rect(x0, y0, x1, y1, r, fill):
        return (f'  <rect x="{x0 * size:g}" y="{y0 * size:g}" width="{(x1 - x0) * size:g}" '
                f'height="{(y1 - y0) * size:g}" rx="{r * size:g}" fill="{fill}" stroke="none"/>')

    def stroke(ax, ay, bx, by, width, colour):
        return (f'  <line x1="{ax * size:g}" y1="{ay * size:g}" x2="{bx * size:g}" y2="{by * size:g}" '
                f'stroke="{colour}" stroke-width="{width * size:g}" stroke-linecap="round"/>')

    shapes = [rect(0.03, 0.03, 0.97, 0.97, 0.2, hex_colour(TILE)),
              rect(0.22, 0.16, 0.70, 0.84, 0.05, hex_colour(PAPER))]
    shapes += [rect(0.3, line_v - 0.018, 0.6, line_v + 0.018, 0, hex_colour((0xA8, 0xAE, 0xA6)))
               for line_v in (0.36, 0.48, 0.60)]
    shapes += [stroke(0.34, 0.70, 0.78, 0.24, 0.09, hex_colour(INK)),
               stroke(0.70, 0.33, 0.78, 0.24, 0.09, hex_colour(ACCENT))]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n' + "\n".join(shapes) + "\n</svg>\n")


def main():
    here = Path(__file__).resolve().parent
    (here / "icon-32.rgba").write_bytes(render(32))
    out = here / "icons"
    out.mkdir(exist_ok=True)
    for size in (16, 32, 48, 64, 128, 256):
        (out / f"moravel-{size}.png").write_bytes(png(size, render(size, 4 if size <= 64 else 2)))
    (out / "moravel.svg").write_text(svg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
