#!/usr/bin/python3
"""Writes the pictures of the sight overlays as 32-bit Targa files: "binoculars" (the left half of
a pair of eyepieces: black around a clear round field with a soft rim, which the game draws twice,
the right half mirrored) and "infravision" (the same eyepiece over a green thermal tint with scan
lines). The converter makes sprites of them ("binoculars.spr", "infravision.spr").

    overlaygen.py FOLDER [SIZE]
"""
import math
import os
import struct
import sys

NAMES = ("binoculars", "infravision")
# The scoped rifles' pictures: "snipersight" (the top-left quarter of a round scope: black outside a
# clear circle whose centre is the picture's bottom-right corner, which the game draws four times,
# mirrored), "g36range" (the G36's range scale: black bars of falling length), "dragunovAIM" (the
# Dragunov's chevron and range arcs, black on clear), "g11sight" (a bar, dark at its outer end) and
# "psg1dot" (the PSG1's range dot: a black disc filling the picture).
SCOPE_NAMES = ("snipersight", "g36range", "dragunovAIM", "g11sight", "psg1dot")


def eyepiece(u, v):
    """Opacity of the frame at u, v in 0..1 of the left half: the field is a circle centred a little
    right of the half's middle, so that the two halves meet as a pair."""
    d = math.hypot((u - 0.56) * 1.0, (v - 0.5) * 1.1)
    return min(1.0, max(0.0, (d - 0.40) / 0.05))


def scope_pixel(name, u, v):
    """The scope pictures at u, v in 0..1 (v from the bottom): black ink on a clear ground."""
    ink = (0, 0, 0, 255)
    if name == "snipersight":
        d = math.hypot(1.0 - u, v)  # the scope's centre at the picture's bottom-right corner
        return (0, 0, 0, int(255 * min(1.0, max(0.0, (d - 0.80) / 0.03))))
    if name == "g36range":
        for k in range(4):  # four bars, the top one the longest
            top = 1.0 - 0.25 * k
            if top - 0.06 < v < top and u < 1.0 - 0.2 * k:
                return ink
        return (0, 0, 0, 0)
    if name == "dragunovAIM":
        chevron = abs(v - (1.0 - abs(u - 0.5) * 1.2)) < 0.03 and v > 0.7
        arcs = any(abs(math.hypot(u - 0.5, v - 1.0) - r) < 0.01 for r in (0.45, 0.6, 0.75)) and v < 0.7
        return ink if chevron or arcs else (0, 0, 0, 0)
    if name == "psg1dot":
        return ink if math.hypot(u - 0.5, v - 0.5) < 0.5 else (0, 0, 0, 0)
    # g11sight: a bar darkening from the ring inwards
    return (0, 0, 0, int(255 * (1.0 - 0.6 * u)))


def pixel(name, u, v, y):
    if name in SCOPE_NAMES:
        return scope_pixel(name, u, v)
    a = eyepiece(u, v)
    if name == "binoculars":
        return (0, 0, 0, int(255 * a))
    scan = 0.75 if y % 2 else 1.0
    g = int((60 + 80 * (1 - a)) * scan)
    # The thermal tint covers the field; the frame is black.
    return (0, g if a < 1 else 0, 0, int(255 * max(a, 0.35)))


def write(folder, size=128):
    os.makedirs(folder, exist_ok=True)
    for name in NAMES + SCOPE_NAMES:
        data = bytearray()
        for y in range(size):  # rows from the bottom
            for x in range(size):
                r, g, b, a = pixel(name, (x + 0.5) / size, (y + 0.5) / size, y)
                data += bytes((b, g, r, a))
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
        with open(os.path.join(folder, name + ".tga"), "wb") as handle:
            handle.write(header + bytes(data))


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    write(argv[1], int(argv[2]) if len(argv) == 3 else 128)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
