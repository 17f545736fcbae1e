#!/usr/bin/python3
"""Writes the glyph sheet of the built-in debug font and the converter script that packs it.

The sheet holds the printable ASCII characters, the blank first (a real glyph, so that a text's
width counts its trailing blanks; the converter keeps only cells with ink, so the blank's cell
carries one pixel of the least alpha, which no picture shows), drawn with DejaVu Sans Mono (Debian's fonts-dejavu-core; its licence is in LICENSE beside
this file), white ink whose alpha is the coverage, one character to a 16 by 16 cell of a grid of 16
columns. Every character sits at the same place in its cell, so the converter's grid scan
(FontAutoScan off, FontSpacing 16) keeps the baseline; the script makes it a fixed-width font of
8-pixel cells and 16-pixel lines.

Usage: make_debug_font.py <folder>   (writes debugfont.tga and debugfont.qsc there)
"""
import sys
from PIL import Image, ImageDraw, ImageFont

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
SIZE = 13          # pixels: DejaVu Sans Mono advances about 7.8 pixels at this size
CELL = 16          # the grid's square cell on the sheet
COLUMNS = 16
ADVANCE = 8        # the font's cell width
LINE = 16          # the font's line height
CHARS = ''.join(chr(c) for c in range(32, 127))


def glyph_sheet(path):
    font = ImageFont.truetype(FONT, SIZE)
    rows = (len(CHARS) + COLUMNS - 1) // COLUMNS
    sheet = Image.new('RGBA', (COLUMNS * CELL, rows * CELL), (255, 255, 255, 0))
    ink = Image.new('RGBA', (CELL, CELL), (255, 255, 255, 255))
    for i, ch in enumerate(CHARS):
        mask = Image.new('L', (CELL, CELL))
        # The same origin in every cell: ink starts at the glyph's own bearing below the top.
        ImageDraw.Draw(mask).text((0, 0), ch, font=font, fill=255)
        x, y = i % COLUMNS * CELL, i // COLUMNS * CELL
        if ch == ' ':
            # Inside the area the other glyphs span, so the grid keeps its origin.
            sheet.putpixel((x + CELL // 2, y + CELL // 2), (255, 255, 255, 1))
            continue
        sheet.paste(ink, (x, y), mask)
    sheet.save(path)


def quoted(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def script(path):
    # Fixed-size fonts centre each glyph in FontSpacing (the sheet's cell): half the difference
    # to the font's cell moves it back into its own cell, and every advance is the cell width.
    lines = [
        '// The built-in debug font: the sheet make_debug_font.py draws, as a fixed-width packed font.',
        'ConversionMode = ARGB8888;',
        'FontType = FIXEDSIZE;',
        'FontAutoScan = 0;',
        'FontSpacing = %d;' % CELL,
        'FontWhiteSpace = %d;' % ADVANCE,
        'VerticalFontSpacing = %d;' % LINE,
        'SetAsciiTable(%s);' % quoted(CHARS),
        'FontAdjustPosition(%s, %d, 0);' % (quoted(CHARS), -(CELL - ADVANCE) // 2),
        'FontSetSpacing(%s, %d);' % (quoted(CHARS), ADVANCE),
        'MakeFont("debugfont.tga", "debug.fnt");',
    ]
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    glyph_sheet(folder + '/debugfont.tga')
    script(folder + '/debugfont.qsc')
