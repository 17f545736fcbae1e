#!/usr/bin/python3
"""Writes the inputs of models.qsc into a folder (made when missing): the descriptions of the demo
models "crate" and "lamp", their shadow forms, the lightmapped "room" (in metres) with its
textures, and two animations of the lamp. The generators are content/tools/modelgen.py and
animgen.py; these are their calls.

Usage: make_sources.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import animgen  # noqa: E402
import modelgen  # noqa: E402

POLE = "cyl:0.1,2,12@0,1,0:pole"
SHADE = "box:0.6,0.3,0.6@0,2.15,0:shade"
# Faces clockwise seen from outside: the side the game draws and its hit tests take as the front.
MODELS = [
    ["crate.mef", "--clockwise", "box:1,1,1@0,0.5,0:wood", "box:0.4,0.2,0.4@0,1.1,0:metal"],
    ["lamp.mef", "--clockwise", "--bones", POLE, SHADE],
    ["crate_shadow.mef", "--clockwise", "--closed", "box:1,1,1@0,0.5,0:shadow", "box:0.4,0.2,0.4@0,1.1,0:shadow"],
    ["lamp_shadow.mef", "--clockwise", "--bones", "--closed", "cyl:0.1,2,8@0,1,0:shadow",
     SHADE.replace(":shade", ":shadow")],
    ["room.mef", "--clockwise", "--scale", "4096", "box:8,0.2,8@0,-0.1,0:floor:floor.tga", "box:0.2,3,8@-4.1,1.5,0:wall:wall.tga",
     "box:8,3,0.2@0,1.5,-4.1:wall:wall.tga"],
]
ANIMATIONS = [
    ["lamp_swing.bef", "--loop", "--swing", "20", POLE, SHADE],
    ["lamp_step.bef", "--step", "1", POLE, SHADE],
]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for generator, calls in ((modelgen, MODELS), (animgen, ANIMATIONS)):
        for call in calls:
            result = generator.main([generator.__name__, os.path.join(folder, call[0])] + call[1:])
            if result:
                return result
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
