#!/usr/bin/env python3
"""Checks on a PNG that `qmhost render` wrote, for render_e2e_test.sh.

    render_check.py FILE size W H
        the picture is W x H pixels
    render_check.py FILE curve TOP BOTTOM FROM TO
        between rows TOP and BOTTOM (exclusive) pure red (255, 0, 0) pixels
        lie in every column FROM..TO-1 and in no column left of FROM
    render_check.py FILE glyphs LEFT TOP CELL COUNT HEIGHT
        COUNT cells CELL pixels wide from (LEFT, TOP), HEIGHT rows high, each
        hold ink (pixels other than the background) and no two hold the same
        shape: real glyphs, not boxes or question marks
    render_check.py FILE colour R G B MIN MAX [LEFT TOP RIGHT BOTTOM]
        the number of pixels of exactly that colour (in the rectangle) lies
        in MIN..MAX
    render_check.py FILE extent R G B [LEFT TOP RIGHT BOTTOM]
        prints "LEFT TOP RIGHT BOTTOM" of the smallest rectangle around the
        pixels of exactly that colour (in the rectangle); fails when none

The background is the picture's most common colour. Exit status 0 when the
check holds, 1 with a message when it does not.
"""
import struct
import sys
import zlib
from collections import Counter


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("only 8-bit RGB and RGBA pictures are read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def fail(message):
    print("render_check: " + message, file=sys.stderr)
    sys.exit(1)


def main(argv):
    path, check, args = argv[1], argv[2], [int(a) for a in argv[3:]]
    width, height, rows = read_png(path)
    background = Counter(p for row in rows for p in row).most_common(1)[0][0]

    if check == "size":
        if (width, height) != (args[0], args[1]):
            fail("%s is %d x %d, expected %d x %d" % (path, width, height, args[0], args[1]))
    elif check == "curve":
        top, bottom, first, last = args
        red = [x for x in range(width)
               if any(rows[y][x] == (255, 0, 0) for y in range(top, bottom))]
        if not red:
            fail("%s: no curve pixels in rows %d to %d" % (path, top, bottom))
        if red[0] < first:
            fail("%s: curve pixels at column %d, left of the start column %d" % (path, red[0], first))
        missing = sorted(set(range(first, last)) - set(red))
        if missing:
            fail("%s: no curve pixels in columns %s" % (path, missing[:10]))
    elif check == "glyphs":
        left, top, cell, count, rows_high = args
        shapes = []
        for k in range(count):
            shape = frozenset((x - left - k * cell, y - top)
                              for y in range(top, top + rows_high)
                              for x in range(left + k * cell, left + (k + 1) * cell)
                              if rows[y][x] != background)
            if len(shape) < 10:
                fail("%s: cell %d of the text holds %d ink pixels" % (path, k, len(shape)))
            shapes.append(shape)
        if len(set(shapes)) != count:
            fail("%s: the %d cells of the text do not all differ (boxes?)" % (path, count))
    elif check == "colour":
        r, g, b, low, high = args[:5]
        box = args[5:] or [0, 0, width, height]
        n = sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
                if rows[y][x] == (r, g, b))
        if not low <= n <= high:
            fail("%s: %d pixels of (%d, %d, %d) in %s, expected %d to %d"
                 % (path, n, r, g, b, box, low, high))
    elif check == "extent":
        r, g, b = args[:3]
        box = args[3:] or [0, 0, width, height]
        points = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])
                  if rows[y][x] == (r, g, b)]
        if not points:
            fail("%s: no pixels of (%d, %d, %d) in %s" % (path, r, g, b, box))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        print(min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    else:
        fail("unknown check " + check)


if __name__ == "__main__":
    main(sys.argv)
