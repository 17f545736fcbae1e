"""The pictures of the weapon effects, all drawn here: the scorch mark an explosion leaves
("burn1"), the fireball and the smoke puff of a blast ("fireball", "smoke2"), the blood spray and
drops ("blood1", "blood2"); the blood splashes and stains on walls and floors
("hole_blood1".."hole_blood4") are drawn with the bullet holes (content/tools/impactgen.py).
content/levels/make_levels.py converts them into the common textures and sprites every level loads. Every picture is deterministic: no random state.
"""
import math
import os
import struct

# The textures (decals) and the sprites, each name with its drawing.
TEXTURES = ("burn1",)
SPRITES = ("fireball", "smoke2", "blood1", "blood2")


def targa(path, size, pixel):
    """An uncompressed 32-bit Targa picture, rows from the bottom; pixel(u, v) gives (r, g, b, a)
    for u, v in -1..1 from the middle."""
    data = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            u, v = (2.0 * x + 1.0) / size - 1.0, (2.0 * y + 1.0) / size - 1.0
            r, g, b, a = pixel(u, v)
            data += bytes((b, g, r, max(0, min(255, int(round(a * 255))))))
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8) + bytes(data))


def ripple(u, v, lobes, depth, phase):
    """The edge of a blot: a circle whose radius wavers by depth over a number of lobes."""
    angle = math.atan2(v, u)
    return 1.0 - depth * (0.5 + 0.5 * math.sin(lobes * angle + phase))


def blot(colour, lobes, depth, phase, soft):
    """A splash of one colour with a wavering rim, opaque inside and fading over soft at the rim."""
    def pixel(u, v):
        d = math.hypot(u, v) / ripple(u, v, lobes, depth, phase)
        a = 1.0 if d <= 1.0 - soft else max(0.0, (1.0 - d) / soft)
        return colour + (a,)
    return pixel


def scorch(u, v):
    """Black soot at the middle turning brown towards a ragged rim."""
    d = math.hypot(u, v) / ripple(u, v, 9, 0.15, 0.4)
    a = max(0.0, min(1.0, (1.0 - d) / 0.5))
    return (int(20 + 40 * d), int(15 + 25 * d), 10, 0.9 * a)


def fireball(u, v):
    """White-yellow at the core through orange to a dark red rim, the flames licking outwards."""
    d = math.hypot(u, v) / ripple(u, v, 7, 0.2, 1.3)
    if d >= 1.0:
        return (0, 0, 0, 0.0)
    heat = 1.0 - d
    return (255, int(60 + 195 * heat ** 0.7), int(200 * heat ** 3), min(1.0, heat * 2.5))


def smoke(u, v):
    """A grey puff: soft and round, a little lumpy."""
    d = math.hypot(u, v) / ripple(u, v, 5, 0.12, 0.7)
    a = max(0.0, 1.0 - d) ** 1.5
    return (128, 128, 128, 0.8 * a)


DRAWINGS = {
    "burn1": scorch,
    "fireball": fireball,
    "smoke2": smoke,
    "blood1": blot((150, 12, 14), 9, 0.4, 0.3, 0.5),
    "blood2": blot((140, 10, 12), 1, 0.0, 0.0, 0.4),
}


def pictures(folder, size=64):
    """Writes every picture as <name>.tga into the folder."""
    for name in TEXTURES + SPRITES:
        targa(os.path.join(folder, name + ".tga"), size, DRAWINGS[name])
