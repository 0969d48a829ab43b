#!/usr/bin/env python3
"""Draws the Corvane Audio mark (resources/logo.png): an open C ring around a winged V."""
import math, struct, sys, zlib

SIZE, SS = 360, 4
CYAN, CREAM, PANEL = (0x19, 0xF0, 0xD8), (0xF7, 0xEC, 0xD2), (0x18, 0x1D, 0x2A)
C = SIZE / 2

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)

def layers(x, y):
    """Colour layers at one point, back to front: (rgb, covered)."""
    r = math.hypot(x - C, y - C)
    angle = math.degrees(math.atan2(y - C, x - C))
    yield PANEL, r <= 150
    yield CYAN, 156 <= r <= 172 and not (-38 <= angle <= 38)          # the open C
    for a in (-38, 38):                                                 # round ends of the C
        ex, ey = C + 164 * math.cos(math.radians(a)), C + 164 * math.sin(math.radians(a))
        yield CYAN, math.hypot(x - ex, y - ey) <= 8
    wing = min(seg_dist(x, y, 92, 118, 180, 262), seg_dist(x, y, 268, 118, 180, 262))
    yield CREAM, wing <= 17                                             # the V, as two wings
    feather = min(seg_dist(x, y, 132, 112, 180, 196), seg_dist(x, y, 228, 112, 180, 196))
    yield CYAN, feather <= 9                                            # inner feather
    yield CYAN, math.hypot(x - 180, y - 92) <= 11                       # the eye

def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SS):
        for sx in range(SS):
            colour, alpha = None, 0.0
            for rgb, covered in layers(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS):
                if covered:
                    colour, alpha = rgb, 1.0
            if colour:
                for i in range(3):
                    acc[i] += colour[i]
                acc[3] += alpha
    n = SS * SS
    a = acc[3] / n
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(a * 255)),)

def png(path):
    rows = b"".join(b"\0" + bytes(v for x in range(SIZE) for v in pixel(x, y)) for y in range(SIZE))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)

png(sys.argv[1] if len(sys.argv) > 1 else "logo.png")
