#!/usr/bin/python3
"""Draws the weapons' icons, the sprites of the weapon panel and of the pickups: a side view of
each weapon in light grey with a darker outline on a clear ground, 64 x 32 pixels, written as
32-bit Targa pictures into a folder (made when missing) for the weapons pack (gamedata.qsc).

Usage: make_weapon_icons.py <folder>
"""
import os
import sys

from PIL import Image, ImageDraw

SIZE = (64, 32)
FILL = (205, 210, 215, 255)
EDGE = (70, 75, 80, 255)
# Each weapon as polygons of (x, y) corners, muzzle to the right.
ICONS = {
    "knife": [[(6, 15), (24, 14), (24, 22), (6, 21)],  # the grip
              [(26, 12), (56, 15), (60, 18), (26, 22)],  # the blade
              [(24, 11), (28, 11), (28, 24), (24, 24)]],  # the guard
    "pistol": [[(12, 8), (54, 8), (54, 15), (12, 15)],  # the slide
               [(14, 15), (28, 15), (24, 28), (14, 28)],  # the grip
               [(28, 15), (36, 15), (36, 20), (28, 20)]],  # the trigger guard
    "rifle": [[(2, 12), (14, 10), (16, 20), (4, 24)],  # the stock
              [(14, 10), (44, 10), (44, 17), (14, 18)],  # the body
              [(44, 12), (62, 12), (62, 15), (44, 15)],  # the barrel
              [(26, 17), (32, 17), (34, 29), (28, 29)],  # the magazine
              [(18, 17), (23, 17), (22, 25), (17, 25)]],  # the grip
}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, shapes in ICONS.items():
        image = Image.new("RGBA", SIZE, (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        for shape in shapes:
            draw.polygon(shape, fill=FILL, outline=EDGE)
        image.save(os.path.join(argv[1], name + ".tga"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
