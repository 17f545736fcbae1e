#!/usr/bin/python3
"""Writes the six faces of a water body's cube environment map: a sky over an open horizon.

    envmapgen.py BASE [--edge N] [--zenith RRGGBB] [--horizon RRGGBB] [--ground RRGGBB]

The faces go to "BASE_0.bmp" .. "BASE_5.bmp" (24-bit bottom-up bitmaps, N by N texels, N a power
of two, default 32), in the cube order +x, -x, +y, -y, +z, -z of the map, whose y axis is the
world's up (the water looks its reflected ray up with y and z exchanged). Each texel takes the
colour of its direction's height above the horizon: the zenith colour straight up, blending to
the horizon colour at the horizon, and below it the darker ground colour, darkest straight down.
A water body reads the map with number n of its "Resource list" from
"MISSION:envmaps/cubemap_<level id>_<nnn>_<f>.bmp", so BASE is ".../envmaps/cubemap_<id>_<nnn>".
No random state: the same arguments always write the same files.
"""
import argparse
import math
import struct


def colour(text):
    if len(text) != 6:
        raise argparse.ArgumentTypeError("a colour is RRGGBB")
    value = int(text, 16)
    return (value >> 16) & 255, (value >> 8) & 255, value & 255


def direction(face, u, v):
    """The map's direction through the texel at (u, v) of a face, both in [-1, 1] (v down)."""
    return [(1.0, -v, -u), (-1.0, -v, u), (u, 1.0, v), (u, -1.0, -v), (u, -v, 1.0), (-u, -v, -1.0)][face]


def shade(elevation, zenith, horizon, ground):
    """The colour seen at a height above the horizon (the sine of its angle, -1 .. 1)."""
    if elevation >= 0.0:
        t = math.sqrt(elevation)
        return tuple(h + (z - h) * t for h, z in zip(horizon, zenith))
    t = min(1.0, -elevation * 4.0)
    return tuple(g * (1.0 - 0.4 * t) for g in ground)


def face_bitmap(face, edge, zenith, horizon, ground):
    row = (edge * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(edge - 1, -1, -1):  # bottom row first
        line = bytearray()
        for x in range(edge):
            dx, dy, dz = direction(face, (2 * x + 1) / edge - 1.0, (2 * y + 1) / edge - 1.0)
            r, g, b = shade(dy / math.sqrt(dx * dx + dy * dy + dz * dz), zenith, horizon, ground)
            line += bytes((int(b + 0.5), int(g + 0.5), int(r + 0.5)))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40, edge, edge, 1, 24, 0,
                         len(pixels), 2835, 2835, 0, 0)
    return header + bytes(pixels)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Writes the six faces of a cube environment map.")
    parser.add_argument("base")
    parser.add_argument("--edge", type=int, default=32)
    parser.add_argument("--zenith", type=colour, default=colour("3366d9"))
    parser.add_argument("--horizon", type=colour, default=colour("80b0ee"))
    parser.add_argument("--ground", type=colour, default=colour("2d4a30"))
    args = parser.parse_args(argv)
    if args.edge < 1 or args.edge & (args.edge - 1) or args.edge > 1024:
        parser.error("--edge must be a power of two up to 1024")
    for face in range(6):
        with open("%s_%d.bmp" % (args.base, face), "wb") as handle:
            handle.write(face_bitmap(face, args.edge, args.zenith, args.horizon, args.ground))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
