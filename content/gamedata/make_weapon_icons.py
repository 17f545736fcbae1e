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
    "glock": [[(12, 9), (52, 9), (52, 16), (12, 16)],  # the squared slide
              [(14, 16), (27, 16), (25, 28), (15, 28)],  # the grip, raked back
              [(27, 16), (34, 16), (34, 21), (27, 21)]],  # the trigger guard
    "makarov": [[(14, 8), (48, 8), (50, 11), (48, 14), (14, 14)],  # the rounded slide
                [(16, 14), (27, 14), (26, 27), (16, 27)],  # the grip
                [(27, 14), (34, 14), (33, 20), (27, 20)]],  # the trigger guard
    "rifle": [[(2, 12), (14, 10), (16, 20), (4, 24)],  # the stock
              [(14, 10), (44, 10), (44, 17), (14, 18)],  # the body
              [(44, 12), (62, 12), (62, 15), (44, 15)],  # the barrel
              [(26, 17), (32, 17), (34, 29), (28, 29)],  # the magazine
              [(18, 17), (23, 17), (22, 25), (17, 25)]],  # the grip
    "m2hb": [[(2, 10), (8, 10), (8, 24), (2, 24)],  # the spade grips
             [(8, 11), (30, 11), (30, 21), (8, 21)],  # the receiver
             [(30, 14), (58, 14), (58, 18), (30, 18)],  # the barrel
             [(58, 12), (63, 12), (63, 20), (58, 20)]],  # the flash hider
    "c4bomb": [[(14, 10), (50, 10), (50, 24), (14, 24)],  # the block
               [(36, 6), (46, 6), (46, 10), (36, 10)]],  # the timer
    "proximitymine": [[(16, 16), (22, 10), (42, 10), (48, 16), (42, 24), (22, 24)],  # the disc
                      [(29, 5), (35, 5), (35, 10), (29, 10)]],  # the fuze
    "remotemine": [[(14, 12), (50, 12), (50, 24), (14, 24)],  # the charge
                   [(18, 2), (20, 2), (20, 12), (18, 12)]],  # the antenna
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
