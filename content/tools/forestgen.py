#!/usr/bin/python3
"""Writes forest data files: the trees of one placed forest, scattered over its square area.

    forestgen.py OUT.dat --trees N --area METRES [--seed S] [--scale MIN,MAX] [--light RRGGBB] [--old]

Each tree stands at a random point of the square (centred on the forest's position, positions in
world units of 4096 a metre, on the ground z = 0), turned by a random angle about the vertical and
scaled uniformly between MIN and MAX (default 1,1). The file is the current version (the text
"\\nVer. 3.0\\n", then 40-byte records: x, y, z, three angles, three scales, the light colour
0x00RRGGBB, default 808080); with --old it is the forest compiler's older version (its banner and
36-byte records without the light), which the game converts when it first loads the level. The same
arguments always write the same file. A level's `Forest` object with "Number of trees" N reads it as
"MISSION:forest_<level id>.dat" (current) or "MISSION:forest<n>.dat" (old).
"""
import argparse
import random
import struct

VERSION = b"\nVer. 3.0\n"
BANNER = ("*" * 60 + "\n      Forest compiler\n2002, level tools\nVersion: 2.1\n"
          "Author: the level tools group\n" + "*" * 64 + "\n").encode()
assert len(BANNER) == 209


def main():
    parser = argparse.ArgumentParser(description="Writes a forest data file.")
    parser.add_argument("out")
    parser.add_argument("--trees", type=int, required=True)
    parser.add_argument("--area", type=float, required=True, help="side of the square, metres")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", default="1,1")
    parser.add_argument("--light", default="808080")
    parser.add_argument("--old", action="store_true")
    args = parser.parse_args()
    low, high = (float(v) for v in args.scale.split(","))
    light = int(args.light, 16) & 0xFFFFFF
    rng = random.Random(args.seed)
    half = args.area * 4096.0 / 2.0
    records = bytearray()
    for _ in range(args.trees):
        x = rng.uniform(-half, half)
        y = rng.uniform(-half, half)
        gamma = rng.uniform(0.0, 6.2831853)
        s = rng.uniform(low, high)
        records += struct.pack("<9f", x, y, 0.0, 0.0, 0.0, gamma, s, s, s)
        if not args.old:
            records += struct.pack("<I", light)
    text = BANNER if args.old else VERSION
    with open(args.out, "wb") as handle:
        handle.write(struct.pack("<I", len(text)) + text + bytes(records))


if __name__ == "__main__":
    main()
