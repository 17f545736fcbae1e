#!/usr/bin/python3
"""Draws the status screen's message icons and writes the converter script that makes them.

Icons (Targa, 32 x 32, drawn here): "kessa" (a radio headset: a message from the headquarters),
"note" (a sheet with lines), "ammo" (three cartridges) and "weapon" (a pistol's outline); the
player's panel; the action menu's six standard icons and the pictures objects draw in it (48 x 40). The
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


# The player's panel: the health and visibility meters (frames and fills, white fills that the HUD
# tints), the alert lamp and the five stance icons. Name, size and drawing.
PANEL = ("powerbarbackground", "powerbar", "visibilitymeter", "visibilitybar", "visibilityalert",
         "stance_standing", "stance_running", "stance_crouching", "stance_lying", "stance_flying")
WHITE = (255, 255, 255, 255)


def draw_panel_sprite(name):
    if name in ("powerbarbackground", "visibilitymeter"):
        w, h = (24, 72) if name == "powerbarbackground" else (12, 60)
        image = Image.new("RGBA", (w, h), NONE)
        ImageDraw.Draw(image).rectangle((0, 0, w - 1, h - 1), outline=INK, width=2)
        return image
    if name in ("powerbar", "visibilitybar"):
        return Image.new("RGBA", (20, 68) if name == "powerbar" else (8, 56), WHITE)
    image = Image.new("RGBA", (16, 16) if name == "visibilityalert" else (24, 28), NONE)
    draw = ImageDraw.Draw(image)
    if name == "visibilityalert":
        draw.ellipse((1, 1, 14, 14), fill=WHITE)
        return image
    # A figure of a head and a body in the stance's shape.
    if name == "stance_standing":
        draw.ellipse((9, 0, 14, 5), fill=WHITE), draw.rectangle((10, 6, 13, 27), fill=WHITE)
    elif name == "stance_running":
        draw.ellipse((11, 0, 16, 5), fill=WHITE), draw.polygon([(11, 6), (15, 6), (12, 17), (8, 17)], fill=WHITE)
        draw.line((10, 17, 4, 27), fill=WHITE, width=3), draw.line((10, 17, 17, 27), fill=WHITE, width=3)
    elif name == "stance_crouching":
        draw.ellipse((9, 10, 14, 15), fill=WHITE), draw.rectangle((10, 16, 13, 22), fill=WHITE)
        draw.line((11, 22, 18, 27), fill=WHITE, width=3)
    elif name == "stance_lying":
        draw.ellipse((18, 21, 23, 26), fill=WHITE), draw.rectangle((1, 23, 17, 26), fill=WHITE)
    else:  # flying: the figure with wings of lines
        draw.ellipse((9, 2, 14, 7), fill=WHITE), draw.rectangle((10, 8, 13, 22), fill=WHITE)
        draw.line((1, 8, 10, 13), fill=WHITE, width=2), draw.line((22, 8, 13, 13), fill=WHITE, width=2)
    return image


# ---- the action menu's icons -----------------------------------------------------------------------
# The standard icons of the action row (48 x 40, light ink on a see-through ground): searching a
# cabinet, using a computer, manning a gun, climbing a fence, climbing a ladder, riding a wire; and
# the pictures that objects draw through the menu: the soldier's silent kill (a knife), a locked
# door's lock pick (a keyhole), a door, a switch's button and the bomb area's charge.
ACTIONS = ("action_searchcab", "action_comput", "a_gun", "a_fence", "a_ladder", "a_wire", "a_silent",
           "action_picklock", "a_door", "action_pressbutton", "a_c4")
ACTION_SIZE = (48, 40)


def draw_action_icon(name):
    image = Image.new("RGBA", ACTION_SIZE, NONE)
    draw = ImageDraw.Draw(image)
    if name == "action_searchcab":  # a cabinet with an open drawer
        draw.rectangle((10, 4, 38, 36), outline=INK, width=2)
        draw.rectangle((6, 18, 42, 26), fill=INK)
    elif name == "action_comput":  # a screen on a stand
        draw.rectangle((8, 4, 40, 26), outline=INK, width=3)
        draw.rectangle((20, 27, 28, 31), fill=INK)
        draw.rectangle((12, 32, 36, 35), fill=INK)
    elif name == "a_gun":  # a gun on its tripod
        draw.rectangle((6, 10, 42, 15), fill=INK)
        draw.line((22, 15, 12, 36), fill=INK, width=3)
        draw.line((26, 15, 36, 36), fill=INK, width=3)
    elif name == "a_fence":  # posts and wires
        for x in (8, 24, 40):
            draw.rectangle((x - 2, 4, x + 2, 36), fill=INK)
        for y in (10, 20, 30):
            draw.line((8, y, 40, y), fill=INK, width=1)
    elif name == "a_ladder":  # two rails and rungs
        draw.rectangle((12, 2, 15, 38), fill=INK)
        draw.rectangle((33, 2, 36, 38), fill=INK)
        for y in (8, 16, 24, 32):
            draw.rectangle((15, y, 33, y + 2), fill=INK)
    elif name == "a_silent":  # a knife: blade and grip
        draw.polygon([(6, 20), (30, 14), (30, 24)], fill=INK)
        draw.rectangle((31, 15, 42, 23), outline=INK, width=2)
    elif name == "action_picklock":  # a keyhole
        draw.ellipse((17, 6, 31, 20), fill=INK)
        draw.polygon([(20, 16), (28, 16), (31, 34), (17, 34)], fill=INK)
    elif name == "a_door":  # a door ajar in its frame
        draw.rectangle((12, 2, 36, 38), outline=INK, width=2)
        draw.polygon([(14, 4), (28, 8), (28, 36), (14, 36)], fill=INK)
    elif name == "action_pressbutton":  # a round button on its plate, a finger pressing it
        draw.rectangle((4, 22, 30, 36), outline=INK, width=2)
        draw.ellipse((11, 23, 23, 33), fill=INK)
        draw.rectangle((15, 6, 19, 20), fill=INK)
        draw.polygon([(19, 6), (40, 2), (42, 10), (19, 14)], fill=INK)
    elif name == "a_c4":  # a charge: three sticks, the timer's face and its wire
        for y in (6, 16, 26):
            draw.rectangle((4, y, 30, y + 7), fill=INK)
        draw.rectangle((32, 12, 44, 26), outline=INK, width=2)
        draw.rectangle((35, 17, 41, 21), fill=INK)
        draw.line((38, 12, 38, 4), fill=INK, width=2)
        draw.line((38, 4, 24, 2), fill=INK, width=2)
    else:  # a_wire: a slanting wire with a pulley
        draw.line((2, 6, 46, 30), fill=INK, width=2)
        draw.ellipse((18, 10, 28, 20), outline=INK, width=2)
        draw.line((23, 20, 23, 34), fill=INK, width=2)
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
    for name in PANEL:
        draw_panel_sprite(name).save(os.path.join(folder, "hud_%s.tga" % name))
        lines.append('MakeSprite("hud_%s.tga", "game/screens/game/status/%s.spr");' % (name, name))
    for name in ACTIONS:
        draw_action_icon(name).save(os.path.join(folder, "hud_%s.tga" % name))
        lines.append('MakeSprite("hud_%s.tga", "game/screens/game/status/%s.spr");' % (name, name))
    lines += ['BeginResource("game/screens/game/status/status.res");',
              'AddStringResource("STRING:STATUSSCREEN", "status screen");', "EndResource();"]
    with open(os.path.join(folder, "hud.qsc"), "w") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
