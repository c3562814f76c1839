#!/usr/bin/env python3
"""Draws the help icon of the parameter bar and writes help_icon.ico.

The icon is a white question mark on a blue disc. It is drawn from a few
shapes (disc, ring, arc, stem, dot) sampled 8 x 8 times per pixel, so the
edges are smooth at both sizes the file holds: 16 x 16 (the bar draws it at
14 x 14) and 32 x 32. Each image is a 32-bit BGRA bitmap with an AND mask,
the icon format every Windows version reads. The output depends on nothing
but this script, so running it again reproduces the committed file byte for
byte; the build uses the committed .ico and needs no Python.

Usage: make_help_icon.py [OUTPUT]   (default: help_icon.ico beside this script)
"""

import math
import os
import struct
import sys

SIZES = (16, 32)
SAMPLES = 8  # per pixel and axis

DISC = (0.5, 0.5, 0.47)          # centre x, centre y, radius (unit square, y down)
RIM = 0.06                       # width of the darker rim inside the disc
HOOK_CENTRE = (0.5, 0.375)       # centre of the question mark's arc
HOOK_RADIUS = 0.145
HOOK_FROM, HOOK_TO = 165.0, -90.0  # degrees, anticlockwise positive, drawn clockwise
STEM_END = (0.5, 0.615)
STROKE = 0.115                   # stroke width of arc and stem
DOT = (0.5, 0.765, 0.068)

BLUE_TOP = (0x4A, 0x8C, 0xE8)    # RGB at the top of the disc
BLUE_BOTTOM = (0x1E, 0x5C, 0xC4)  # RGB at the bottom
RIM_COLOUR = (0x17, 0x45, 0x96)
WHITE = (0xFF, 0xFF, 0xFF)


def hook_polyline():
    """The arc of the question mark and its stem as a list of points."""
    cx, cy = HOOK_CENTRE
    points = []
    steps = 48
    for i in range(steps + 1):
        t = math.radians(HOOK_FROM + (HOOK_TO - HOOK_FROM) * i / steps)
        points.append((cx + HOOK_RADIUS * math.cos(t), cy - HOOK_RADIUS * math.sin(t)))
    points.append(STEM_END)
    return points


HOOK = hook_polyline()


def distance_to_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def in_glyph(x, y):
    """True when (x, y) lies on the white question mark."""
    dx, dy, dr = DOT
    if math.hypot(x - dx, y - dy) <= dr:
        return True
    half = STROKE / 2
    for a, b in zip(HOOK, HOOK[1:]):
        if distance_to_segment(x, y, a, b) <= half:
            return True
    return False


def sample(x, y):
    """The straight (not premultiplied) RGBA colour at one sample point."""
    cx, cy, r = DISC
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return (0, 0, 0, 0)
    if in_glyph(x, y):
        return WHITE + (255,)
    if d > r - RIM:
        return RIM_COLOUR + (255,)
    t = (y - (cy - r)) / (2 * r)
    return tuple(round(top + (bottom - top) * t) for top, bottom in zip(BLUE_TOP, BLUE_BOTTOM)) + (255,)


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    n = SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
        rows.append(row)
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, BGRA rows and AND mask, both bottom-up."""
    rows = render(size)
    mask_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            xor += bytes((b, g, r, a))
            if a < 128:  # transparent where alpha is not understood
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def icon_file(sizes):
    images = [icon_image(s) for s in sizes]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, 'help_icon.ico')
    with open(path, 'wb') as f:
        f.write(icon_file(SIZES))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
