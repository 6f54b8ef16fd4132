#!/usr/bin/env python3
"""Draws the sample game's pictures with transparent backgrounds: the hero
(64 x 96 pixels, a figure in a blue tunic) and the pet that follows it
(48 x 40 pixels, an orange fox) into assets/Model/, and the heads-up name
font (a 5 x 7 pixel face drawn at twice its size, upper-case letters,
digits and a little punctuation) as assets/Font/hud.png with its glyph
table assets/Font/Hud.font, and a white picture the interface tints
(assets/UI/white.png). Only the standard library is used."""

import os
import struct
import zlib

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets")
HERE = os.path.join(ASSETS, "Model")


def write_png(path, w, h, pixel):
    rows = b""
    for y in range(h):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def hero(x, y):  # y from the top
    if ellipse(x, y, 32, 18, 13, 14):
        return (240, 200, 160, 255) if not ellipse(x, y, 32, 9, 14, 8) else (90, 60, 30, 255)  # face, hair
    if 30 <= y < 70 and ellipse(x, y, 32, 50, 18, 22):
        return (40, 90, 200, 255)  # tunic
    if 68 <= y < 92 and (20 <= x < 29 or 35 <= x < 44):
        return (60, 50, 40, 255)  # legs
    if 90 <= y < 96 and (18 <= x < 30 or 34 <= x < 46):
        return (30, 25, 20, 255)  # boots
    return (0, 0, 0, 0)


def pet(x, y):
    if ellipse(x, y, 22, 24, 16, 10):
        return (230, 120, 30, 255)  # body
    if ellipse(x, y, 38, 14, 8, 8):
        return (240, 140, 40, 255) if not ellipse(x, y, 41, 13, 2, 2) else (20, 20, 20, 255)  # head, eye
    if (y < 8 and 34 <= x < 38 and y >= 2 + (37 - x)) or (y < 8 and 40 <= x < 44 and y >= 2 + (x - 40)):
        return (200, 90, 20, 255)  # ears
    if ellipse(x, y, 6, 20, 6, 4):
        return (250, 240, 230, 255)  # tail tip
    if 32 <= y < 40 and (10 <= x < 14 or 28 <= x < 32):
        return (120, 60, 20, 255)  # paws
    return (0, 0, 0, 0)


# 5 x 7 glyphs, rows from the top, '#' set.
GLYPHS = {
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "J": ["  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    "Y": ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    ".": ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    ":": ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    " ": ["     "] * 7,
}
SCALE, PAD = 2, 1                      # pixels per font dot; outline room around each glyph
CELL_W, CELL_H = 5 * SCALE + 2 * PAD, 7 * SCALE + 2 * PAD
COLUMNS = 10


def write_font():
    chars = sorted(GLYPHS)
    rows = (len(chars) + COLUMNS - 1) // COLUMNS
    w, h = 128, 128
    assert COLUMNS * CELL_W <= w and rows * CELL_H <= h
    where = {c: ((i % COLUMNS) * CELL_W, (i // COLUMNS) * CELL_H) for i, c in enumerate(chars)}

    def pixel(x, y):
        col, row = x // CELL_W, y // CELL_H
        i = row * COLUMNS + col
        if i >= len(chars):
            return (0, 0, 0, 0)
        gx, gy = (x % CELL_W - PAD) // SCALE, (y % CELL_H - PAD) // SCALE
        on = 0 <= gx < 5 and 0 <= gy < 7 and x % CELL_W >= PAD and y % CELL_H >= PAD and GLYPHS[chars[i]][gy][gx] == "#"
        return (255, 255, 255, 255) if on else (255, 255, 255, 0)

    font_dir = os.path.join(ASSETS, "Font")
    os.makedirs(font_dir, exist_ok=True)
    write_png(os.path.join(font_dir, "hud.png"), w, h, pixel)
    glyphs = ",\n  ".join(
        '{"id": %d, "x": %d, "y": %d, "width": %d, "height": %d, "offsetX": 0, "offsetY": 0, "advance": %d}'
        % (ord(c), where[c][0], where[c][1], CELL_W, CELL_H, 6 * SCALE) for c in chars)
    with open(os.path.join(font_dir, "Hud.font"), "w") as f:
        f.write('{"size": %d, "lineHeight": %d, "texture": {"$asset": "Font/hud.png"},\n'
                ' "material": {"$asset": "Font/Hud.mat"},\n "glyphs": [\n  %s]}\n' % (CELL_H, CELL_H, glyphs))
    with open(os.path.join(font_dir, "Hud.mat"), "w") as f:
        f.write('{"shader": "GUI/Text Shader", "properties": {"_MainTex": {"texture": {"$asset": "Font/hud.png"}}}}\n')


write_font()
os.makedirs(os.path.join(ASSETS, "UI"), exist_ok=True)
write_png(os.path.join(ASSETS, "UI", "white.png"), 4, 4, lambda x, y: (255, 255, 255, 255))  # tinted by widgets
os.makedirs(HERE, exist_ok=True)
write_png(os.path.join(HERE, "hero.png"), 64, 96, hero)
write_png(os.path.join(HERE, "pet.png"), 48, 40, pet)
