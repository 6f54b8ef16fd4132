#!/usr/bin/env python3
"""Draws the sample game's map 1001 and its masks (1024 x 768 pixels, 32-pixel
cells): a meadow split by a river with one bridge, two houses, trees whose
canopies hide what walks behind them, and a chasm only flying characters
cross. Writes map.png, walkable.png, transparent.png and sky.png beside this
file. Only the standard library is used."""

import os
import struct
import zlib

W, H = 1024, 768
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "1001")

# Shapes in picture pixels, y from the top.
RIVER = (480, 560)                 # x range, full height
BRIDGE = (320, 416)                # y range where the river can be crossed
HOUSES = [(128, 96, 288, 224), (736, 480, 896, 640)]
TREES = [(224, 448, 56), (352, 608, 48), (672, 192, 52), (864, 352, 44)]  # centre x, y, radius
CHASM = (736, 64, 960, 256)
ROAD_Y = (352, 384)


def inside(box, x, y):
    x0, y0, x1, y1 = box
    return x0 <= x < x1 and y0 <= y < y1


def in_tree(x, y):
    return any((x - cx) ** 2 + (y - cy) ** 2 <= r * r for cx, cy, r in TREES)


def river(x, y):
    return RIVER[0] <= x < RIVER[1] and not BRIDGE[0] <= y < BRIDGE[1]


def colour(x, y):
    if any(inside(h, x, y) for h in HOUSES):
        x0, y0, x1, y1 = next(h for h in HOUSES if inside(h, x, y))
        return (150, 70, 50) if y < y0 + (y1 - y0) // 2 else (200, 180, 140)
    if in_tree(x, y):
        return (30, 100, 40)
    if inside(CHASM, x, y):
        return (40, 30, 30)
    if river(x, y):
        return (60, 110, 200) if (x + y) // 24 % 2 else (70, 125, 215)
    if RIVER[0] <= x < RIVER[1]:
        return (140, 100, 60)  # the bridge
    if ROAD_Y[0] <= y < ROAD_Y[1]:
        return (190, 170, 120)
    return (90, 160, 70) if (x // 64 + y // 64) % 2 else (96, 168, 76)


def write_png(name, pixel):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def mask(light):
    return lambda x, y: (255, 255, 255) if light(x, y) else (0, 0, 0)


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("map.png", colour)
    write_png("walkable.png", mask(lambda x, y: not river(x, y) and not any(inside(h, x, y) for h in HOUSES)))
    write_png("transparent.png", mask(in_tree))
    write_png("sky.png", mask(lambda x, y: inside(CHASM, x, y)))


if __name__ == "__main__":
    main()
