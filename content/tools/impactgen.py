"""The pictures of bullet impacts: the bullet holes a shot leaves in each kind of surface, the four
blood splashes "hole_blood1".."hole_blood4" and the tracer's streak. 32-bit Targa pictures, rows
from the bottom, whose alpha carries the shape; content/levels/make_levels.py makes them textures
of the common folder.
"""
import math
import os
import struct

# name: (colour of the hole's rim, of its core, size in pixels, ragged rim)
HOLES = {"hole_concrete": ((150, 145, 135), (25, 25, 25), 32, 0.25),
         "hole_wood": ((160, 120, 70), (40, 25, 10), 32, 0.4),
         "hole_metal": ((190, 190, 200), (20, 20, 25), 32, 0.1)}
BLOOD = 4
NAMES = sorted(HOLES) + ["hole_blood%d" % n for n in range(1, BLOOD + 1)] + ["tracer"]


def write_targa(path, size_x, size_y, pixels):
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size_x, size_y, 32, 8) + bytes(pixels))


def hole(path, rim, core, size, ragged, seed):
    """A dark core in a lighter, ragged rim that fades out at the edge."""
    pixels = bytearray()
    half = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            angle = math.atan2(y - half, x - half)
            edge = 1.0 - ragged * 0.5 * (1.0 + math.sin(angle * (5 + seed) + seed))
            d = math.hypot(x - half, y - half) / half / edge
            t = min(1.0, d / 0.45)
            colour = [int(core[k] + (rim[k] - core[k]) * t) for k in range(3)]
            a = 0.0 if d >= 1.0 else min(1.0, (1.0 - d) / 0.3)
            pixels += bytes((colour[2], colour[1], colour[0], int(round(255 * a))))
    write_targa(path, size, size, pixels)


def blood(path, seed, size=32):
    """A splash: a dark red blot with a few drops around it, different for each seed."""
    pixels = bytearray()
    half = (size - 1) / 2.0
    drops = [(half + math.cos(seed * 1.7 + k * 2.1) * half * 0.7, half + math.sin(seed * 2.3 + k * 1.3) * half * 0.7,
              1.5 + (k + seed) % 3) for k in range(4)]
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - half, y - half) / (half * 0.55)
            a = 1.0 - d
            for dx, dy, r in drops:
                a = max(a, 1.0 - math.hypot(x - dx, y - dy) / r)
            a = max(0.0, min(1.0, a * 2.0))
            pixels += bytes((8, 6, 100 + (x * 7 + y * 3 + seed) % 30, int(round(255 * a))))
    write_targa(path, size, size, pixels)


def tracer(path, length=64, width=8):
    """A streak, bright along its middle and fading to its sides and its tail."""
    pixels = bytearray()
    for y in range(length):
        for x in range(width):
            across = 1.0 - abs(x - (width - 1) / 2.0) / (width / 2.0)
            along = y / (length - 1.0)
            a = max(0.0, across) * along
            pixels += bytes((150, 230, 255, int(round(255 * a))))
    write_targa(path, width, length, pixels)


def pictures(folder):
    """Writes every picture of NAMES as folder/<name>.tga."""
    for seed, (name, (rim, core, size, ragged)) in enumerate(sorted(HOLES.items())):
        hole(os.path.join(folder, name + ".tga"), rim, core, size, ragged, seed)
    for n in range(1, BLOOD + 1):
        blood(os.path.join(folder, "hole_blood%d.tga" % n), n)
    tracer(os.path.join(folder, "tracer.tga"))
