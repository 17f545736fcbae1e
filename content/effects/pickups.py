"""The models of the weapons and ammunition lying in the world as pickups ("Fixed Model (Used by
GunPickup)" and "Model (Used for ammopickup)" of the game data's weapons and ammunition), written
as modelgen.py descriptions of boxes and cylinders, z up, metres: a weapon's length runs along y
(the pickup lays it on its side), a box of rounds stands on its base."""
import os

# name: parts (modelgen.py PART arguments)
PARTS = {
    "knife_world": ["box:0.02,0.16,0.006@0,0.08,0:blade:steel.tga", "box:0.028,0.11,0.024@0,-0.055,0:grip:gunmetal.tga"],
    "pistol_world": ["box:0.03,0.19,0.035@0,0.02,0.045:slide:gunmetal.tga",
                     "box:0.028,0.045,0.11@0,-0.05,-0.02:grip:gunmetal.tga"],
    # The teams' pistols: a longer squared slide over a raked grip, and a short slide over a slim one.
    "glock_world": ["box:0.032,0.2,0.034@0,0.025,0.045:slide:gunmetal.tga",
                    "box:0.03,0.05,0.115@0,-0.055,-0.025:grip:gunmetal.tga"],
    "makarov_world": ["box:0.028,0.16,0.03@0,0.015,0.042:slide:steel.tga",
                      "box:0.026,0.042,0.1@0,-0.045,-0.018:grip:gunmetal.tga"],
    "rifle_world": ["box:0.05,0.5,0.08@0,0.05,0:body:gunmetal.tga", "cyl:0.011,0.42,6@0,0.5,0.02:barrel:steel.tga",
                    "box:0.045,0.28,0.11@0,-0.33,-0.02:stock:gunmetal.tga",
                    "box:0.035,0.07,0.2@0,0.12,-0.12:magazine:gunmetal.tga"],
    "ammo_9mm": ["box:0.12,0.08,0.06@0,0,0.03:ammobox:ammobox.tga"],
    "ammo_556": ["box:0.25,0.12,0.15@0,0,0.075:ammobox:ammobox.tga"],
}
MODEL_PICTURES = ("steel.tga", "gunmetal.tga", "ammobox.tga")
COLOURS = {"steel.tga": (170, 175, 180), "gunmetal.tga": (55, 58, 62), "ammobox.tga": (80, 95, 50)}


def targa(path, colour):
    """An 8 by 8 picture of one colour with a slightly darker border (uncompressed Targa, 32 bits)."""
    rows = bytearray()
    for y in range(8):
        for x in range(8):
            shade = 0.8 if x in (0, 7) or y in (0, 7) else 1.0
            r, g, b = (int(c * shade) for c in colour)
            rows += bytes((b, g, r, 255))
    head = bytes((0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8))
    with open(path, "wb") as handle:
        handle.write(head + bytes(rows))


def models(work, modelgen, metre=4096):
    """Writes the pickups' descriptions and pictures into work; returns the model names."""
    for picture, colour in COLOURS.items():
        targa(os.path.join(work, picture), colour)
    for name, parts in PARTS.items():
        if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--scale", str(metre)] + parts):
            raise SystemExit("pickups: modelgen failed for %s" % name)
    return sorted(PARTS)
