"""The pictures of the weapon effects, all drawn here: the scorch mark an explosion leaves
("burn1"), the fireball and the smoke puff of a blast ("fireball", "smoke2"), the blood spray and
drops ("blood1", "blood2"), the muzzle flash seen along the barrel and from the side
("flash_front", "flash_side") and the dust a bullet knocks off a wall ("concrete1", "concrete2");
the glow of the alarm lights and the cameras' lamps ("alarmlight"); the thick puff of chimney
smoke, smoke grenades and flash-bangs ("smoke1"); the markers the mission computer's map puts on its
objects ("triangle", "diamond"); the rain's pictures: a snowflake ("snow", a texture) and a falling
drop's streak ("drop", a picture the game loads as it is, RAIN_PICTURES);
the blood splashes and stains on walls and floors ("hole_blood1".."hole_blood4") are drawn with the
bullet holes (content/tools/impactgen.py).
content/levels/make_levels.py converts them into the common textures and sprites every level loads. Every picture is deterministic: no random state.

The effects' models (models(), content/tools/modelgen.py): the fireball "1006_01_1" (a disc one
metre across facing its third axis, which the game turns to the camera), the fragment "1009_01_1"
that blasts and bullet impacts throw, and the cartridge cases "casing_9mm" and "casing_556".
"""
import math
import os
import struct

# The textures (decals) and the sprites, each name with its drawing.
TEXTURES = ("burn1", "flash_front", "flash_side", "snow")
RAIN_PICTURES = ("drop",)
SPRITES = ("fireball", "smoke2", "blood1", "blood2", "concrete1", "concrete2", "alarmlight", "smoke1", "triangle",
           "diamond")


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


def thick_smoke(u, v):
    """A denser, lighter puff than the blast's: the smoke of chimneys and grenades, lumpy at its rim."""
    d = math.hypot(u, v) / ripple(u, v, 6, 0.18, 2.1)
    a = max(0.0, 1.0 - d) ** 1.1
    return (170, 170, 165, 0.9 * a)


def snowflake(u, v):
    """A soft white flake, brightest in the middle."""
    d = math.hypot(u, v)
    return (250, 250, 255, max(0.0, 1.0 - d) ** 2)


def drop(u, v):
    """A falling drop's streak: a thin pale blue line down the middle, fading at both ends."""
    a = max(0.0, 1.0 - abs(u) / 0.12) * max(0.0, 1.0 - abs(v)) ** 0.5
    return (200, 215, 235, 0.7 * a)


def marker(corners):
    """A white marker of the map (the draw tints it): the polygon through the corners (u, v in -1..1),
    with a hard rim."""
    def pixel(u, v):
        inside = True
        for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
            if (x1 - x0) * (v - y0) - (y1 - y0) * (u - x0) < 0.0:
                inside = False
        return (255, 255, 255, 1.0 if inside else 0.0)
    return pixel


def flash_front(u, v):
    """A star of six rays round a white-hot core, yellow towards the tips."""
    d = math.hypot(u, v)
    ray = abs(math.cos(3.0 * math.atan2(v, u))) ** 8
    a = max(0.0, 1.0 - d / (0.35 + 0.65 * ray))
    return (255, int(200 + 55 * a), int(120 * a), min(1.0, 1.5 * a))


def flash_side(u, v):
    """The flash from the side: a tongue of flame along v (the barrel), widest near the muzzle."""
    along = (v + 1.0) / 2.0  # 0 behind the muzzle, 1 at the tip
    width = 0.15 + 0.6 * math.sin(math.pi * min(1.0, along * 1.3)) * (1.0 - 0.6 * along)
    a = max(0.0, 1.0 - abs(u) / width) * (1.0 - along ** 2)
    return (255, int(180 + 75 * a), int(90 * a), min(1.0, 1.4 * a))


def dust(lobes, phase):
    """A pale grey puff of plaster dust."""
    def pixel(u, v):
        d = math.hypot(u, v) / ripple(u, v, lobes, 0.15, phase)
        a = max(0.0, 1.0 - d) ** 1.2
        return (190, 185, 175, 0.7 * a)
    return pixel


def glow(u, v):
    """The alarm light's glare and the camera's lamp: a white glow the draw tints, soft to its rim."""
    d = math.hypot(u, v)
    return (255, 255, 255, max(0.0, 1.0 - d) ** 1.5)


DRAWINGS = {
    "alarmlight": glow,
    "burn1": scorch,
    "fireball": fireball,
    "smoke2": smoke,
    "smoke1": thick_smoke,
    "snow": snowflake,
    "drop": drop,
    "blood1": blot((150, 12, 14), 9, 0.4, 0.3, 0.5),
    "blood2": blot((140, 10, 12), 1, 0.0, 0.0, 0.4),
    "flash_front": flash_front,
    "flash_side": flash_side,
    "concrete1": dust(6, 0.2),
    "concrete2": dust(4, 1.1),
    "triangle": marker([(-0.9, -0.8), (0.9, -0.8), (0.0, 0.9)]),
    "diamond": marker([(0.0, -0.9), (0.9, 0.0), (0.0, 0.9), (-0.9, 0.0)]),
}


def pictures(folder, size=64):
    """Writes every picture as <name>.tga into the folder."""
    for name in TEXTURES + SPRITES + RAIN_PICTURES:
        targa(os.path.join(folder, name + ".tga"), size, DRAWINGS[name])


# The models' own pictures (opaque): the fireball's face, brass, and grey stone for the fragments.
MODEL_PICTURES = ("fireface.tga", "brass.tga", "debris.tga")


def fireface(u, v):
    """The fireball's face: opaque, a yellow-white core through orange to a dark red rim."""
    heat = max(0.0, 1.0 - math.hypot(u, v) / ripple(u, v, 7, 0.2, 1.3))
    return (int(140 + 115 * min(1.0, heat * 2)), int(30 + 200 * heat ** 0.8), int(180 * heat ** 3), 1.0)


def models(work, modelgen, metre=4096):
    """Writes the effects' model descriptions and their pictures into work; returns the names."""
    targa(os.path.join(work, "fireface.tga"), 32, fireface)
    targa(os.path.join(work, "brass.tga"), 8, lambda u, v: (200, 160, 60, 1.0))
    targa(os.path.join(work, "debris.tga"), 8, lambda u, v: (120, 115, 105, 1.0))
    parts = {
        # A disc of 1 m in the x-y plane: scaled by the blast's extent over half a metre.
        "1006_01_1": ["cyl:0.5,0.002,16@0,0,0:fireface:fireface.tga"],
        "1009_01_1": ["box:0.08,0.05,0.06@0,0,0:debris:debris.tga"],
        "casing_9mm": ["cyl:0.0045,0.019,6@0,0,0:brass:brass.tga"],
        "casing_556": ["cyl:0.0048,0.045,6@0,0,0:brass:brass.tga"],
    }
    for name, shape in parts.items():
        if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--zup", "--scale",
                          str(metre)] + shape):
            raise SystemExit("effects: modelgen failed for %s" % name)
    return sorted(parts)
