#!/usr/bin/python3
"""The models and pictures of the grenades, the breaking glass and the birds, all made here.

Models (modelgen.py descriptions, metres, z up): the hand grenade "grenade" (a ribbed olive body
with its fuse head and lever), the flash-bang "flashbang" (a grey can with a black cap), the
launcher round "launcher_round" (a short fat shell with a copper band), and the glass pane
"glasspane" (one pane of glass, the sub-object named by its material "glass", in a thin frame).
Pictures (32-bit Targa): the grenade's, flash-bang's and round's skins, the pane's glass, a glass
shard ("glass_shard": a pale translucent splinter with a bright edge) and the bird sprite
("bird": a dark gull seen from below, wings spread). Every picture is deterministic.

    grenadegen.py OUTDIR     writes every model description and picture into OUTDIR
"""
import math
import os
import sys

# The effects' Targa writer (content/effects/effects.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "effects"))
from effects import targa  # noqa: E402

PICTURES = ("grenade_skin.tga", "flashbang_skin.tga", "round_skin.tga", "glass.tga", "glass_shard.tga", "bird.tga")


def grenade_skin(u, v):
    """Olive drab with the ribs of the body as darker bands."""
    rib = 0.75 + 0.25 * abs(math.sin(6.0 * math.pi * v)) * (0.8 + 0.2 * abs(math.sin(6.0 * math.pi * u)))
    return (int(85 * rib), int(95 * rib), int(45 * rib), 1.0)


def flashbang_skin(u, v):
    """Light grey with one yellow band round the middle."""
    if abs(v) < 0.15:
        return (210, 180, 40, 1.0)
    return (150, 152, 155, 1.0)


def round_skin(u, v):
    """Dark steel with a copper driving band near the base."""
    if -0.7 < v < -0.5:
        return (184, 115, 51, 1.0)
    return (70, 72, 68, 1.0)


def glass(u, v):
    """Clear glass, faintly green, a lighter streak across it."""
    streak = max(0.0, 1.0 - abs(u + v) * 3.0)
    return (int(180 + 60 * streak), int(205 + 50 * streak), int(195 + 55 * streak), 0.25 + 0.2 * streak)


def glass_shard(u, v):
    """A splinter: a triangle, bright along its edges, clear inside, nothing outside."""
    # Inside the triangle (-0.9,-0.9), (0.9,-0.9), (0,0.9).
    e = [v + 0.9, 0.9 - v - 2.0 * u, 0.9 - v + 2.0 * u]
    inside = min(e)
    if inside < 0.0:
        return (0, 0, 0, 0.0)
    rim = max(0.0, 1.0 - inside * 6.0)
    return (int(200 + 55 * rim), int(220 + 35 * rim), int(215 + 40 * rim), 0.35 + 0.6 * rim)


def bird(u, v):
    """A gull from below: a dark body along v and two swept wings, soft at the edges."""
    body = max(0.0, 1.0 - (u / 0.12) ** 2 - (v / 0.5) ** 2)
    wing_v = 0.1 - 0.35 * abs(u)
    wing = max(0.0, 1.0 - ((v - wing_v) / 0.12) ** 2) if abs(u) < 0.95 else 0.0
    a = min(1.0, 3.0 * max(body, wing))
    return (40, 40, 45, a)


# Model descriptions: name, parts (modelgen.py arguments, metres).
MODELS = {
    "grenade": ["cyl:0.03,0.08,10@0,0,0:grenade:grenade_skin.tga", "cyl:0.012,0.025,8@0,0.05,0:fuze:round_skin.tga",
                "box:0.01,0.07,0.012@0.03,0.03,0:lever:round_skin.tga"],
    "flashbang": ["cyl:0.025,0.11,10@0,0,0:flashbang:flashbang_skin.tga", "cyl:0.027,0.015,10@0,0.06,0:cap:round_skin.tga"],
    "launcher_round": ["cyl:0.02,0.06,10@0,0,0:round:round_skin.tga", "cyl:0.012,0.02,8@0,0.04,0:nose:round_skin.tga"],
    "glasspane": ["box:1.0,0.008,0.8@0,0,0:glass:glass.tga", "box:1.06,0.03,0.03@0,0,0.415:frame:round_skin.tga",
                  "box:1.06,0.03,0.03@0,0,-0.415:frame:round_skin.tga"],
}


def models(work, modelgen, metre=4096):
    """Writes the model descriptions and every picture into work; returns the model names."""
    for name, pixel in (("grenade_skin", grenade_skin), ("flashbang_skin", flashbang_skin), ("round_skin", round_skin),
                        ("glass", glass), ("glass_shard", glass_shard), ("bird", bird)):
        targa(os.path.join(work, name + ".tga"), 32, pixel)
    for name, parts in MODELS.items():
        if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--zup", "--scale",
                          str(metre)] + parts):
            raise SystemExit("grenadegen: modelgen failed for %s" % name)
    return sorted(MODELS)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import modelgen  # noqa: E402
    os.makedirs(argv[1], exist_ok=True)
    models(argv[1], modelgen)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
