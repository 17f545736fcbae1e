#!/usr/bin/python3
"""Writes animation descriptions (".bef") for the boned models of modelgen.py, so that animations
can be made without a modelling tool.

    animgen.py OUT.bef [--frames N] [--loop] [--swing DEGREES] [--step LENGTH] PART [PART ...]

The PARTs are those given to `modelgen.py --bones` for the model: the skeleton is the same (the
first part the root bone, every other part a bone under it, named part0, part1 ...). Every bone gets
a rotation key and the root a translation key at frame 0. --swing turns every bone but the root to
and fro about the z axis by up to DEGREES (a key every quarter of the animation); --step moves the
root along x by LENGTH in two steps, each still for a while and then moving, with a trigger
(value 1) where it lands. Frames are 1/30 s
(default 31, one second); --loop marks the animation as looping. The name of the animation is the
file's name without its folder and extension.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from modelgen import parse_part  # noqa: E402  (the same part syntax as the models)


def quaternion_z(degrees):
    """x, y, z, w of a turn about the z axis."""
    half = math.radians(degrees) / 2.0
    return (0.0, 0.0, math.sin(half), math.cos(half))


def number(value):
    """Fixed-point text (the description's numbers need no exponent), without trailing zeros."""
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def rotation_key(bone, frame, quat):
    # The key value and its two control values: equal, so the smooth interpolation stays on the path.
    numbers = ", ".join(number(v) for v in quat * 3)
    return "RotationKeyFrameData(%d, 0, %d, %s);" % (bone, frame, numbers)


def main(argv):
    parser = argparse.ArgumentParser(description="Writes an animation description for a boned generated model.")
    parser.add_argument("out")
    parser.add_argument("--frames", type=int, default=31)
    parser.add_argument("--loop", action="store_true")
    parser.add_argument("--swing", type=float, default=0.0)
    parser.add_argument("--step", type=float, default=0.0)
    parser.add_argument("parts", nargs="+", type=parse_part)
    options = parser.parse_args(argv[1:])
    out, frames, loop, swing, step, parts = (options.out, options.frames, options.loop, options.swing, options.step,
                                             options.parts)
    if frames < 2:
        print("an animation of fewer than 2 frames has nothing to move", file=sys.stderr)
        return 2
    name = os.path.splitext(os.path.basename(out))[0]
    last = frames - 1
    lines = ["// Made by animgen.py", 'AnimInit("%s", 0, %d, %d);' % (name, frames, 1 if loop else 0)]
    root = parts[0][2]
    for i, (_, _, centre, _, _) in enumerate(parts):
        offset = centre if i == 0 else tuple(c - r for c, r in zip(centre, root))
        lines.append('Bone(%d, "part%d", %d, %s);' % (i, i, -1 if i == 0 else 0, ", ".join("%g" % v for v in offset)))
    lines.append("BuildHierarchy();")

    # Keys at frame 0: the rest pose.
    lines.append("TranslationKeyFrameData(0, 0, 0, 0, 0, 0);")
    for bone in range(len(parts)):
        lines.append(rotation_key(bone, 0, quaternion_z(0.0)))

    quarters = sorted(set(round(last * q / 4.0) for q in range(1, 5)))
    if swing:
        for bone in range(1, len(parts)):
            for frame in quarters:
                angle = swing * math.sin(2 * math.pi * frame / last) * (1 if bone % 2 else -1)
                lines.append(rotation_key(bone, frame, quaternion_z(angle)))
    if step:
        # Each step holds still for its first half and moves in its second, landing on its trigger.
        for n in (1, 2):
            start, land = last * (2 * n - 1) // 4, last * n // 2
            lines.append("TranslationKeyFrameData(0, 0, %d, %g, 0, 0);" % (start, step * (n - 1) / 2.0))
            lines.append("TranslationKeyFrameData(0, 0, %d, %g, 0, 0);" % (land, step * n / 2.0))
            lines.append("TriggerData(0, 1, %d, 0, 0, 0, 0);" % land)
    with open(out, "w", newline="\n") as handle:
        handle.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
