#!/usr/bin/env python3
"""Draws the window icon: a 1024x1024 RGBA PNG (assets/larkhaven.png).

A rounded square with an evening gradient, a low sun, a hill and a lark in flight. Shapes are
signed-distance functions, so edges are anti-aliased without supersampling. Standard library only.

Usage: tools/make_icon.py [OUTPUT]   (default: assets/larkhaven.png next to this script's folder)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 1024


def rounded_rect_sd(x, y, cx, cy, half, radius):
    qx = abs(x - cx) - (half - radius)
    qy = abs(y - cy) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def circle_sd(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def segment_sd(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * h, py - dy * h) - r


def coverage(sd):
    return max(0.0, min(1.0, 0.5 - sd))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(dst, colour, alpha):
    """Composites an opaque colour with coverage alpha over a premultiplied-free RGBA pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    blend = [(colour[i] * alpha + (r, g, b)[i] * a * (1 - alpha)) / out_a for i in range(3)]
    return (blend[0], blend[1], blend[2], out_a)


TOP = (30, 41, 82)       # deep indigo
BOTTOM = (13, 116, 110)  # teal
SUN = (251, 191, 36)
HILL = (9, 47, 56)
BIRD = (248, 250, 252)

# The lark: a gull-wing polyline plus a small body.
WING = [(296, 380), (408, 316), (512, 392), (616, 316), (728, 380)]


def pixel(x, y):
    sd_bg = rounded_rect_sd(x, y, 512, 512, 448, 200)
    a = coverage(sd_bg)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = max(0.0, min(1.0, (y - 64) / 896))
    px = (*mix(TOP, BOTTOM, t), a)
    # Glow around the sun, then the sun itself.
    d_sun = math.hypot(x - 512, y - 640)
    glow = max(0.0, 1 - (d_sun - 150) / 260) ** 2 * 0.35 if d_sun > 150 else 0.35
    px = over(px, SUN, glow * a)
    px = over(px, SUN, coverage(circle_sd(x, y, 512, 640, 150)) * a)
    # The hill covers the lower part of the sun.
    px = over(px, HILL, coverage(circle_sd(x, y, 512, 1500, 780)) * a)
    # Wings and body.
    sd_bird = min(segment_sd(x, y, *WING[i], *WING[i + 1], 22) for i in range(len(WING) - 1))
    sd_bird = min(sd_bird, circle_sd(x, y, 512, 400, 28))
    px = over(px, BIRD, coverage(sd_bird) * a)
    return px


def png_bytes(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "larkhaven.png")
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    with open(out, "wb") as f:
        f.write(png_bytes(rows))


if __name__ == "__main__":
    main()
