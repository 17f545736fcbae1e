#!/usr/bin/python3
"""Writes the demo sources of the converter into a folder: a glyph sheet of the default
character table drawn with DejaVu Sans (from Debian's fonts-dejavu-core; its licence is in
README.md beside this file) and a small texture picture.

Usage: make_sources.py <folder>   (the folder is made when missing)
"""
import os
import sys
from PIL import Image, ImageDraw, ImageFont

TABLE = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,()_-*!?/\\:'
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def glyph_sheet(path):
    # One line of glyphs, white ink whose alpha is the coverage, four clear columns between
    # glyphs so that the converter's scan finds each one as one run of columns.
    font = ImageFont.truetype(FONT, 16)
    masks = []
    for ch in TABLE:
        left, top, right, bottom = font.getbbox(ch)
        mask = Image.new('L', (right - left, 20))
        ImageDraw.Draw(mask).text((-left, 0), ch, font=font, fill=255)
        masks.append(mask)
    width = sum(m.width + 4 for m in masks) + 4
    sheet = Image.new('RGBA', (width, 24), (255, 255, 255, 0))
    x = 4
    for mask in masks:
        ink = Image.new('RGBA', mask.size, (255, 255, 255, 255))
        sheet.paste(ink, (x, 2), mask)
        x += mask.width + 4
    sheet.save(path)


def texture(path):
    # 64 by 64: a checker of two stone colours with a soft diagonal, alpha opaque.
    im = Image.new('RGBA', (64, 64))
    im.putdata([((90 + 40 * ((x // 8 + y // 8) & 1) + (x + y) // 4) & 255,
                 (80 + 30 * ((x // 8 + y // 8) & 1)) & 255, 70, 255)
                for y in range(64) for x in range(64)])
    im.save(path)


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    os.makedirs(folder, exist_ok=True)
    glyph_sheet(folder + '/glyphs.tga')
    texture(folder + '/stone_scale2.tga')
