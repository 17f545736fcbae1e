#!/usr/bin/python3
"""Writes the laser dot's picture "laserdot.tga": a small red spot, white-hot in its middle, whose
glow fades to clear at its rim (32-bit Targa, rows from the bottom). The game draws it as a square
of 10 cm where a weapon's laser meets a surface.

    laserdotgen.py FOLDER [SIZE]
"""
import math
import os
import struct
import sys

NAME = "laserdot"


def pixel(u, v):
    """(r, g, b, a) at u, v in -1..1 from the middle: the core within a fifth of the radius, the red
    glow falling off with the square of the distance, nothing past the rim."""
    d = math.hypot(u, v)
    core = max(0.0, 1.0 - d / 0.2)
    glow = max(0.0, 1.0 - d) ** 2
    return (255, int(255 * core), int(255 * core), min(1.0, glow + core))


def write(folder, size=32):
    """The picture as FOLDER/laserdot.tga; its path."""
    data = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel((2.0 * x + 1.0) / size - 1.0, (2.0 * y + 1.0) / size - 1.0)
            data += bytes((b, g, r, int(round(255 * a))))
    path = os.path.join(folder, NAME + ".tga")
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8) + bytes(data))
    return path


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    write(argv[1], int(argv[2]) if len(argv) == 3 else 32)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
