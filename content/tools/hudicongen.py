#!/usr/bin/python3
"""Draws the status screen's message icons and writes the converter script that makes them.

Icons (Targa, 32 x 32, drawn here): "kessa" (a radio headset: a message from the headquarters),
"note" (a sheet with lines), "ammo" (three cartridges) and "weapon" (a pistol's outline). The
converter script "hud.qsc" turns them into sprite files in the status screen's folder
(game/screens/game/status/) and writes its resource "status.res".

Usage: hudicongen.py <folder>   (writes the pictures and hud.qsc there; the converter then writes
the game's files below <folder>/game)
"""
import os
import sys
from PIL import Image, ImageDraw

SIZE = 32
ICONS = ("kessa", "note", "ammo", "weapon")
# The icons' ink and their background, light on a see-through ground.
INK = (170, 200, 255, 255)
NONE = (0, 0, 0, 0)


def draw_icon(name):
    image = Image.new("RGBA", (SIZE, SIZE), NONE)
    draw = ImageDraw.Draw(image)
    if name == "kessa":
        draw.arc((5, 3, 27, 25), 180, 360, fill=INK, width=3)
        draw.rectangle((3, 14, 8, 24), fill=INK)
        draw.rectangle((24, 14, 29, 24), fill=INK)
        draw.line((8, 24, 14, 29), fill=INK, width=2)
    elif name == "note":
        draw.rectangle((7, 3, 25, 29), outline=INK, width=2)
        for y in (9, 14, 19, 24):
            draw.line((10, y, 22, y), fill=INK, width=1)
    elif name == "ammo":
        for x in (6, 14, 22):
            draw.rectangle((x, 12, x + 5, 28), fill=INK)
            draw.polygon([(x, 12), (x + 5, 12), (x + 2.5, 5)], fill=INK)
    else:
        draw.polygon([(3, 9), (28, 9), (28, 15), (14, 15), (12, 27), (6, 27), (8, 15), (3, 15)], outline=INK,
                     fill=None)
        draw.line((14, 15, 16, 20), fill=INK, width=2)
    return image


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = argv[1]
    os.makedirs(os.path.join(folder, "game", "screens", "game", "status"), exist_ok=True)
    lines = ["// The status screen's icons and resource (written by hudicongen.py)."]
    for name in ICONS:
        draw_icon(name).save(os.path.join(folder, "hud_%s.tga" % name))
        lines.append('MakeSprite("hud_%s.tga", "game/screens/game/status/%s.spr");' % (name, name))
    lines += ['BeginResource("game/screens/game/status/status.res");',
              'AddStringResource("STRING:STATUSSCREEN", "status screen");', "EndResource();"]
    with open(os.path.join(folder, "hud.qsc"), "w") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
