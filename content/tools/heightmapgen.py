#!/usr/bin/python3
"""Writes the three heightmap files of one terrain map, so that terrains can be made without the
level editor.

    heightmapgen.py OUTDIR --id N --size WxH [--heights KIND] [--materials KIND] [--light KIND]
                    [--file-size WxH]

Files: OUTDIR/heightmapNNN.thm (32-bit float heights), .tmm (material bytes) and .tlm (light
values 0xAARRGGBB), each behind the 44- or 52-byte header the game reads (little-endian words:
the magic 0x3C23D70A, seven words of 0, the kind, then the sizes). Samples are row-major, column
j along x and row i along y. --file-size writes a different size into the .thm header only (a
heights file that a map of --size must refuse, beside material and light files that fit).

Heights (world units, 4096 per metre):
  flat            0 everywhere
  ramp:A,B        A*j + B*i
  bumps           ((7*j + 13*i) % 17) * 409.6
  hills           smooth hills: 40 m * sin(j / 37) * cos(i / 53) + 8 m * sin((j + 2i) / 11)
  diagonal        the cells split evenly: 0 at (even, even) and (odd, odd), 10 elsewhere
  arena:R0,R1     the hills, levelled to a floor (0) within R0 samples of the map's middle and
                  rising smoothly back to the hills' own heights by R1 samples
  valley          a level floor (0) in the middle of the map, hills rising towards its edges
                  (up to 40 m) and a round hollow 4 m deep in the floor's north-east quarter, where
                  a lake will lie
Materials: zero; mod:N, the byte (j + 2*i) % N; corner:N, 1 where both j and i are multiples of N,
else 0; blocks:N, a checkerboard of 0 and 1 in squares of N samples.
Light: white; half, a mid grey (the ground shows its textures' own colours); or ramp: red j % 256,
green i % 256, blue (j + i) % 256, alpha 255.
"""
import argparse
import math
import os
import struct

MAGIC = 0x3C23D70A


def header(kind, width, height):
    """The 44 header bytes of every file; .thm files then carry width and height once more."""
    words = [MAGIC] + [0] * 7 + [kind, width, height]
    data = struct.pack("<11I", *words)
    if kind == 2:
        data += struct.pack("<2I", width, height)
    return data


def height_at(kind, j, i):
    if kind == "flat":
        return 0.0
    if kind.startswith("ramp:"):
        a, b = (float(v) for v in kind[5:].split(","))
        return a * j + b * i
    if kind == "bumps":
        return ((7 * j + 13 * i) % 17) * 409.6
    if kind == "hills":
        return 4096.0 * (40.0 * math.sin(j / 37.0) * math.cos(i / 53.0) + 8.0 * math.sin((j + 2 * i) / 11.0))
    if kind == "diagonal":
        return 0.0 if (j + i) % 2 == 0 else 10.0
    if kind.startswith("arena:"):
        inner, outer = (float(v) for v in kind[6:].split(","))
        r = math.hypot(j - (valley_size[0] - 1) / 2, i - (valley_size[1] - 1) / 2)
        t = min(max((r - inner) / (outer - inner), 0.0), 1.0)
        return height_at("hills", j, i) * t * t * (3.0 - 2.0 * t)
    if kind.startswith("valley"):
        return valley_at(j, i)
    raise SystemExit("unknown heights: " + kind)


# The valley is laid out on a map of VALLEY_SIDE samples a side; other sizes scale it.
VALLEY_SIDE = 128.0
valley_size = [VALLEY_SIDE, VALLEY_SIDE]


def valley_at(j, i):
    u = 2.0 * j / max(valley_size[0] - 1, 1) - 1.0
    v = 2.0 * i / max(valley_size[1] - 1, 1) - 1.0
    rim = max(0.0, math.hypot(u, v) - 0.6)
    height = 40.0 * min(1.0, rim / 0.5) ** 2
    lake = math.hypot(u - 0.3, v - 0.3) / 0.2
    if lake < 1.0:
        height -= 4.0 * (1.0 - lake * lake)
    return 4096.0 * height


def material_at(kind, j, i):
    if kind == "zero":
        return 0
    if kind.startswith("mod:"):
        return (j + 2 * i) % int(kind[4:])
    if kind.startswith("blocks:"):
        n = int(kind[7:])
        return (j // n + i // n) % 2
    if kind.startswith("corner:"):
        n = int(kind[7:])
        return 1 if j % n == 0 and i % n == 0 else 0
    raise SystemExit("unknown materials: " + kind)


def light_at(kind, j, i):
    if kind == "white":
        return 0xFFFFFFFF
    if kind == "half":
        return 0xFF808080
    if kind == "ramp":
        return 0xFF000000 | ((j % 256) << 16) | ((i % 256) << 8) | ((j + i) % 256)
    raise SystemExit("unknown light: " + kind)


def size(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--id", type=int, required=True)
    parser.add_argument("--size", type=size, required=True)
    parser.add_argument("--file-size", type=size)
    parser.add_argument("--heights", default="flat")
    parser.add_argument("--materials", default="zero")
    parser.add_argument("--light", default="white")
    args = parser.parse_args()
    w, h = args.size
    valley_size[:] = [float(w), float(h)]
    fw, fh = args.file_size or args.size
    os.makedirs(args.outdir, exist_ok=True)
    base = os.path.join(args.outdir, "heightmap%03d" % args.id)
    cells = [(j, i) for i in range(h) for j in range(w)]
    with open(base + ".thm", "wb") as f:
        f.write(header(2, fw, fh))
        f.write(struct.pack("<%df" % len(cells), *(height_at(args.heights, j, i) for j, i in cells)))
    with open(base + ".tmm", "wb") as f:
        f.write(header(0, w, h))
        f.write(bytes(material_at(args.materials, j, i) for j, i in cells))
    with open(base + ".tlm", "wb") as f:
        f.write(header(3, w, h))
        f.write(struct.pack("<%dI" % len(cells), *(light_at(args.light, j, i) for j, i in cells)))


if __name__ == "__main__":
    main()
