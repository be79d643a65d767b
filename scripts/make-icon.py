#!/usr/bin/env python3
"""Draws the application icon, resources/bundle/AppIcon.png: a rounded square
in the theme's gradient with a white chevron "V" and a horizon line.
Uses the standard library only; run it again after changing the drawing."""

import math
import os
import struct
import zlib

SIZE = 256
SS = 4  # samples per pixel along each axis
INK, BLUE = (0x0A, 0x0F, 0x1E), (0x2F, 0x7B, 0xF6)
NAVY = (0x13, 0x24, 0x4A)


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def inside_rounded(x, y, r=56, m=8):
    lo, hi = m, SIZE - m
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return lo <= x <= hi and lo <= y <= hi and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dist_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_mark(x, y):
    # The chevron: two strokes meeting at the bottom.
    if dist_to_segment(x, y, 70, 70, 128, 190) < 15 or dist_to_segment(x, y, 186, 70, 128, 190) < 15:
        return True
    # A thin horizon line across the chevron.
    return dist_to_segment(x, y, 52, 118, 204, 118) < 4


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SS):
        for sx in range(SS):
            x = px + (sx + 0.5) / SS
            y = py + (sy + 0.5) / SS
            if not inside_rounded(x, y):
                continue
            t = (x + y) / (2 * SIZE)
            colour = lerp(INK, NAVY, t * 2) if t < 0.5 else lerp(NAVY, BLUE, (t - 0.5) * 2)
            if in_mark(x, y):
                colour = (255, 255, 255)
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 1
    n = SS * SS
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(255 * acc[3] / n)),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    target = os.path.join(os.path.dirname(__file__), "..", "resources", "bundle", "AppIcon.png")
    with open(target, "wb") as handle:
        handle.write(png)


if __name__ == "__main__":
    main()
