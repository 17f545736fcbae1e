#!/usr/bin/python3
"""The people of the game, made with content/tools/modelgen.py and animgen.py: the soldiers'
skeleton model "000_01_1" and the hero "holst_1" (jointed figures of boxes on the same 17 named
bones, in their own proportions and colours), the shadow form "shadowhi_1" of the same bones,
their animations, and the pictures of the humans' shadow and blood pool ("shadow1", "bloodpool").
The first-person model "005_01_1" (arms and empty hands; the weapon point "WeaponMagicObj" on the
right hand shows the held weapon's model) has for each weapon kind the first-person animations
raise, fire, reload start, hold and end, and holster ("fire_rifle_1st", "reload_start_pistol_1st").
The soldier's variants "rsg1_1" .. "rsg3_1" are its figure in three other uniforms; the multiplayer
skins "holst1_1" .. "chn3_1" (MP_SKINS, three faces each) the hero's and the soldier's. The
animations: "stand", "stand_lowerbody" (the legs only), the player's "tense_lowerbody" and
"stand_turn_mp_shuffle", the walks and runs in the eight
directions ("stand_walk_forward" ... "stand_run_backward_right", with a footstep trigger where
each foot lands), and the short poses of POSES: tense, kneel, lieflat, crawl, fire, reload,
weaponraise and the deaths, with the stances, fire, reload and raise of the rifle and the pistol
(the weapon kind's suffix, "fire_rifle", "reload_pistol") that the weapon animation tables find,
and the soldiers' own moves of SOLDIER_POSES (stance changes, rolls, throws, the tense walks and
kneeling and lying fire and reload of both kinds, the hit reactions, the deaths, the silent kill)
and the guards' idle fidgets (cleaning and inspecting the weapon, stretching the neck).

    humans.py ZARVEL FOLDER NAME [WORK]

converts them into the model package NAME of FOLDER (NAME.mtp, models/, textures/, anims/); the
sources go to WORK (default FOLDER/../humansources). The game's levels take them into their
common package (content/levels/make_levels.py); the tests convert their own copy.

A figure stands on the origin facing +y, z up, x to its right, in metres (written at 4096 units a
metre). The skeleton, as the game's human code names and reads it: "center" (the pelvis, the
root) carries the legs and "lower body" (the belly), which carries "upper body" (the chest),
"shoulders", and on them "head" and both arms; every limb is upper, lower and hand or foot. The
right hand carries the model's point 0 (the grip) and, in every animation, the weapon point (the
attached object "weapon", which the game makes the weapon in the hand); the pelvis carries the
model's point 1 (the groin).
"""
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import animgen  # noqa: E402
import modelgen  # noqa: E402

METRE = 4096
SOLDIER = "000_01_1"
HERO = "holst_1"
SHADOW = "shadowhi_1"
# The figures: height (metres), half the shoulders' width, girth factor, and the colours (r, g, b)
# of skin, hair or helmet, jacket, trousers and boots. The soldier is stockier in olive with a
# helmet; the hero taller and slimmer in a dark blue jacket and grey trousers.
FIGURES = {
    SOLDIER: {"height": 1.76, "shoulder": 0.23, "girth": 1.12, "prefix": "s",
              "colours": {"skin": (196, 150, 120), "hair": (70, 80, 50), "jacket": (96, 110, 64),
                          "trousers": (80, 92, 56), "boots": (40, 34, 30)}},
    HERO: {"height": 1.84, "shoulder": 0.21, "girth": 0.95, "prefix": "h",
           "colours": {"skin": (222, 178, 146), "hair": (60, 40, 24), "jacket": (40, 56, 110),
                       "trousers": (120, 120, 126), "boots": (30, 26, 24)}},
}
# The soldiers' variants: the soldier's figure and skeleton in other uniforms (a level's soldier
# names one as its model): grey urban, desert tan with a light helmet, dark navy with a black cap.
SOLDIER_VARIANTS = {}
for _name, _prefix, _colours in (
        ("rsg1_1", "r1", {"hair": (60, 60, 64), "jacket": (112, 116, 120), "trousers": (86, 90, 96), "boots": (28, 28, 30)}),
        ("rsg2_1", "r2", {"hair": (150, 130, 90), "jacket": (176, 150, 104), "trousers": (150, 124, 84), "boots": (90, 70, 50)}),
        ("rsg3_1", "r3", {"hair": (20, 20, 22), "jacket": (34, 40, 70), "trousers": (30, 34, 56), "boots": (20, 18, 16)})):
    SOLDIER_VARIANTS[_name] = dict(FIGURES[SOLDIER], prefix=_prefix, colours=dict(FIGURES[SOLDIER]["colours"], **_colours))
# The multiplayer skins "%s%d_1" (skin, face number): team 0's agents on the hero's figure, team 1's
# on the soldier's, three outfits a team and three faces an outfit (skin and hair tones).
MP_SKINS = {0: (("holst", {"jacket": (40, 56, 110), "trousers": (120, 120, 126), "boots": (30, 26, 24)}),
                ("zulagent", {"jacket": (28, 28, 32), "trousers": (36, 36, 40), "boots": (16, 16, 16)}),
                ("csf", {"jacket": (70, 86, 82), "trousers": (64, 72, 70), "boots": (34, 30, 26)})),
            1: (("resg", {"jacket": (120, 46, 40), "trousers": (72, 60, 50), "boots": (36, 28, 24)}),
                ("les", {"jacket": (150, 132, 96), "trousers": (98, 84, 60), "boots": (60, 44, 30)}),
                ("chn", {"jacket": (52, 70, 44), "trousers": (44, 40, 36), "boots": (24, 22, 20)}))}
MP_FACES = ({"skin": (222, 178, 146), "hair": (60, 40, 24)}, {"skin": (176, 124, 92), "hair": (24, 20, 18)},
            {"skin": (120, 82, 58), "hair": (96, 88, 80)})
MP_MODELS = {}
for _team, _skins in MP_SKINS.items():
    for _skin, _outfit in _skins:
        for _face, _tones in enumerate(MP_FACES, 1):
            _base = FIGURES[HERO if _team == 0 else SOLDIER]
            MP_MODELS["%s%d_1" % (_skin, _face)] = dict(
                _base, prefix="m%s%d" % (_skin, _face), colours=dict(_base["colours"], **dict(_outfit, **_tones)))
WALK_FRAMES = 31  # one second a stride of both feet
RUN_FRAMES = 19   # a stride of both feet in 0.6 s
DIRECTIONS = ("forward", "left", "right", "forward_left", "forward_right", "backward", "backward_left",
              "backward_right")


def figure(spec, material=None):
    """The bone: and part arguments of modelgen for a figure; every part in material (the shadow) or
    in its colour's textured material."""
    k = spec["height"] / 1.8
    g = spec["girth"]
    sw = spec["shoulder"]
    prefix = spec["prefix"]

    def part(size, centre, colour):
        name = material or "%s_%s" % (prefix, colour)
        texture = "" if material else ":%s.tga" % name
        return "box:%g,%g,%g@%g,%g,%g:%s%s" % (tuple(size) + tuple(centre) + (name, texture))

    def z(v):
        return v * k
    args = []

    def bone(name, joint, parent=None):
        args.append("bone:%s@%g,%g,%g%s" % ((name,) + tuple(joint) + (":" + parent if parent else "",)))

    bone("center", (0, 0, z(0.98)))
    args.append(part((0.32 * g, 0.2 * g, 0.16), (0, 0, z(0.95)), "trousers"))
    bone("lower body", (0, 0, z(1.03)), "center")
    args.append(part((0.3 * g, 0.18 * g, z(0.2)), (0, 0, z(1.13)), "jacket"))
    bone("upper body", (0, 0, z(1.23)), "lower body")
    args.append(part((0.36 * g, 0.22 * g, z(0.2)), (0, 0, z(1.33)), "jacket"))
    bone("shoulders", (0, 0, z(1.42)), "upper body")
    args.append(part((2 * sw + 0.06, 0.2 * g, z(0.07)), (0, 0, z(1.44)), "jacket"))
    bone("head", (0, 0, z(1.48)), "shoulders")
    args.append(part((0.1, 0.1, z(0.08)), (0, 0, z(1.52)), "skin"))  # the neck
    args.append(part((0.19, 0.22, z(0.24)), (0, 0, z(1.67)), "skin"))
    args.append(part((0.04, 0.05, 0.05), (0, 0.125, z(1.65)), "skin"))  # the nose: the face's side
    args.append(part((0.21, 0.24, 0.06), (0, -0.01, z(1.8)), "hair"))
    for side, sign in (("left", -1), ("right", 1)):
        x = sign * sw
        bone("upper %s arm" % side, (x, 0, z(1.42)), "shoulders")
        args.append(part((0.1 * g, 0.11 * g, z(0.3)), (x, 0, z(1.28)), "jacket"))
        bone("lower %s arm" % side, (x, 0, z(1.13)), "upper %s arm" % side)
        args.append(part((0.09 * g, 0.1 * g, z(0.28)), (x, 0, z(1.0)), "jacket"))
        bone("%s hand" % side, (x, 0, z(0.86)), "lower %s arm" % side)
        args.append(part((0.07, 0.09, z(0.13)), (x, 0, z(0.8)), "skin"))
    for side, sign in (("left", -1), ("right", 1)):
        x = sign * 0.1 * g
        bone("upper %s leg" % side, (x, 0, z(0.93)), "center")
        args.append(part((0.15 * g, 0.16 * g, z(0.43)), (x, 0, z(0.72)), "trousers"))
        bone("lower %s leg" % side, (x, 0, z(0.5)), "upper %s leg" % side)
        args.append(part((0.12 * g, 0.13 * g, z(0.41)), (x, 0, z(0.3)), "trousers"))
        bone("%s foot" % side, (x, 0, z(0.09)), "lower %s leg" % side)
        args.append(part((0.11 * g, 0.27, 0.09), (x, 0.05, 0.045), "boots"))
    return args


def points(spec):
    """The model's points: 0 the right hand's grip, 1 the groin at the front of the pelvis (what a
    frontal hit near it strikes)."""
    k = spec["height"] / 1.8
    return ["vertex:%s:right hand" % grip(spec), "vertex:0,0.08,%g:center" % (0.92 * k)]


def weapon_point():
    """animgen's arguments of the animations' weapon point: the attached object "weapon" at the
    hero's grip, riding on the right hand."""
    return ["--attach", "weapon@%s:right hand" % grip(FIGURES[HERO])]


def grip(spec):
    """Where the right hand holds a weapon (model frame, at rest)."""
    return "%g,0.03,%g" % (spec["shoulder"], 0.79 * spec["height"] / 1.8)


def targa(path, colour, size=8):
    """A small picture of one colour, a little lighter in every other row (cloth and skin)."""
    pixels = bytearray()
    for y in range(size):
        shade = 1.0 if y % 2 else 0.9
        r, g, b = (min(255, int(c * shade)) for c in colour)
        pixels += bytes((b, g, r)) * size
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0) + bytes(pixels))


def blob(path, colour, size, edge):
    """A round picture of one colour whose alpha falls off from the middle to nothing at the rim
    (edge: the share of the radius that fades), 32-bit with rows from the bottom."""
    pixels = bytearray()
    half = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = (((x - half) ** 2 + (y - half) ** 2) ** 0.5) / half
            a = 0.0 if d >= 1.0 else min(1.0, (1.0 - d) / edge)
            pixels += bytes((colour[2], colour[1], colour[0], int(round(255 * a))))
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8) + bytes(pixels))


def pictures(folder):
    """The humans' ground pictures: a soft dark shadow and a dark red pool of blood."""
    blob(os.path.join(folder, "shadow1.tga"), (0, 0, 0), 64, 0.6)
    blob(os.path.join(folder, "bloodpool.tga"), (90, 6, 8), 64, 0.25)


def walk(shapes, out):
    """The walk: the legs swing in opposition, the arms against their legs, the knee bends as its
    leg swings through, the chest turns a little against the hips and the body rises between the
    steps; each foot's step trigger where it lands (frames 1 and 16 of 31)."""
    leg, arm = 24.0, 18.0
    def opposite(keys):
        return {f: -v for f, v in keys.items()}
    left_leg = {0: leg, 8: 0.0, 15: -leg, 23: 0.0, 30: leg}
    left_knee = {0: -4.0, 8: -12.0, 15: -6.0, 22: -48.0, 30: -4.0}
    right_knee = {0: -6.0, 7: -48.0, 15: -4.0, 23: -12.0, 30: -6.0}
    left_arm = opposite(left_leg)
    for f in left_arm:
        left_arm[f] *= arm / leg
    chest = {0: 5.0, 15: -5.0, 30: 5.0}

    def turn(bone, axis, keys):
        return ["--turn", "%s:%s:%s" % (bone, axis, ",".join("%d=%g" % (f, v) for f, v in sorted(keys.items())))]
    args = [out, "--frames", str(WALK_FRAMES), "--loop", "--scale", str(METRE)]
    args += turn("upper left leg", "1,0,0", left_leg) + turn("upper right leg", "1,0,0", opposite(left_leg))
    args += turn("lower left leg", "1,0,0", left_knee) + turn("lower right leg", "1,0,0", right_knee)
    args += turn("upper left arm", "1,0,0", left_arm) + turn("upper right arm", "1,0,0", opposite(left_arm))
    args += turn("lower left arm", "1,0,0", {0: 12.0, 15: 20.0, 30: 12.0})
    args += turn("lower right arm", "1,0,0", {0: 20.0, 15: 12.0, 30: 20.0})
    args += turn("upper body", "0,0,1", chest) + turn("center", "0,0,1", opposite(chest))
    args += ["--move", "0=0,0,-0.02;8=0,0,0.015;15=0,0,-0.02;23=0,0,0.015;30=0,0,-0.02"]
    args += ["--trigger", "FEETSOUND@1:left foot", "--trigger", "FEETSOUND@16:right foot"]
    return args + weapon_point() + shapes


def run(shapes, out, backward=False):
    """The run: the walk's stride wider and quicker, the body leaning into it; backward the stride
    played the other way round."""
    leg, arm = 40.0, 34.0
    last = RUN_FRAMES - 1
    sign = -1.0 if backward else 1.0
    left_leg = {0: sign * leg, last // 2: -sign * leg, last: sign * leg}
    knee = {0: -10.0, last // 4: -70.0, last // 2: -10.0, 3 * last // 4: -20.0, last: -10.0}
    other_knee = {0: -10.0, last // 4: -20.0, last // 2: -10.0, 3 * last // 4: -70.0, last: -10.0}

    def keys(d, k=1.0):
        return ",".join("%d=%g" % (f, k * v) for f, v in sorted(d.items()))
    args = [out, "--frames", str(RUN_FRAMES), "--loop", "--scale", str(METRE)]
    args += ["--turn", "upper left leg:1,0,0:" + keys(left_leg), "--turn", "upper right leg:1,0,0:" + keys(left_leg, -1)]
    args += ["--turn", "lower left leg:1,0,0:" + keys(knee), "--turn", "lower right leg:1,0,0:" + keys(other_knee)]
    args += ["--turn", "upper left arm:1,0,0:" + keys(left_leg, -arm / leg)]
    args += ["--turn", "upper right arm:1,0,0:" + keys(left_leg, arm / leg)]
    args += ["--turn", "upper body:1,0,0:0=%g,%d=%g" % (-8 * sign, last, -8 * sign)]
    args += ["--trigger", "FEETSOUND@1:left foot", "--trigger", "FEETSOUND@%d:right foot" % (last // 2 + 1)]
    return args + weapon_point() + shapes


# The held poses: name -> (frames, looping, {bone: (axis, {frame: degrees})}, root move or None).
# Each is a short key pose, enough for the game to tell the moves apart and to end where it must;
# the stance of a weapon kind differs from the plain one in how the arms hold it.
def _held(deg):
    return {"upper right arm": ("1,0,0", {0: deg}), "lower right arm": ("1,0,0", {0: deg / 2}),
            "upper left arm": ("1,0,0", {0: deg * 0.8}), "lower left arm": ("1,0,0", {0: deg / 2})}


def _aim(deg, recoil):
    turns = _held(deg)
    turns["upper right arm"] = ("1,0,0", {0: deg, 2: deg + recoil, 5: deg})
    return turns


def _kneel(extra=None):
    turns = {"upper left leg": ("1,0,0", {0: 80}), "lower left leg": ("1,0,0", {0: -90}),
             "upper right leg": ("1,0,0", {0: -10}), "lower right leg": ("1,0,0", {0: -120})}
    turns.update(extra or {})
    return turns


def _flat(extra=None):
    turns = {"center": ("1,0,0", {0: 90})}
    turns.update(extra or {})
    return turns


def _fall(axis, degrees, frames, drop):
    return ({"center": (axis, {0: 0, frames - 1: degrees})}, "0=0,0,0;%d=0,0,%g" % (frames - 1, drop))


POSES = {
    "tense": (31, True, _held(60), None),
    "stand_rifle": (31, True, _held(30), None),
    "stand_pistol": (31, True, _held(15), None),
    "tense_rifle": (31, True, _held(75), None),
    "tense_pistol": (31, True, _held(85), None),
    "kneel": (31, True, _kneel(), "0=0,0,-0.35"),
    "lieflat": (31, True, _flat(), "0=0,0,-0.8"),
    "crawl": (31, True, _flat({"upper left leg": ("0,1,0", {0: 0, 15: 20, 30: 0}),
                              "upper right leg": ("0,1,0", {0: 0, 15: -20, 30: 0})}), "0=0,0,-0.8"),
    "fire": (6, False, _aim(70, 8), None),
    "fire_rifle": (6, False, _aim(80, 10), None),
    "fire_pistol": (6, False, _aim(88, 14), None),
    "reload": (31, False, {"lower left arm": ("1,0,0", {0: 10, 15: 80, 30: 10})}, None),
    "reload_rifle": (46, False, {"lower left arm": ("1,0,0", {0: 10, 15: 90, 45: 10})}, None),
    "reload_pistol": (31, False, {"lower left arm": ("1,0,0", {0: 10, 10: 70, 30: 10})}, None),
    "weaponraise": (11, False, {"upper right arm": ("1,0,0", {0: 0, 10: 70})}, None),
    "weaponraise_rifle": (11, False, {"upper right arm": ("1,0,0", {0: 20, 10: 80})}, None),
    "weaponraise_pistol": (11, False, {"upper right arm": ("1,0,0", {0: 0, 10: 88})}, None),
    "lieflat_weaponraise": (11, False, _flat({"upper right arm": ("1,0,0", {0: 0, 10: 150})}), "0=0,0,-0.8"),
}
for _name, _axis, _deg in (("stand_die_normal", "1,0,0", -90), ("stand_die_headshot", "1,0,0", -95),
                           ("stand_die_backshot", "1,0,0", 90), ("stand_die_front_explosion", "1,0,0", -100),
                           ("stand_die_back_explosion", "1,0,0", 100)):
    POSES[_name] = (31, False) + _fall(_axis, _deg, 31, -0.8)
for _name, _deg in (("kneel_die_normal1", -90), ("kneel_die_headshot", -95), ("kneel_die_front_explosion", -100)):
    _turns, _move = _fall("1,0,0", _deg, 21, -0.8)
    _turns.update({k: v for k, v in _kneel().items() if k != "center"})
    POSES[_name] = (21, False, _turns, _move)
for _name in ("lieflat_die_normal", "lieflat_die_headshot"):
    POSES[_name] = (11, False, _flat({"head": ("1,0,0", {0: 0, 10: 30})}), "0=0,0,-0.8")
# The player's hit and death reactions beyond the soldiers': the standing deaths the player picks
# among, the crouched ones, the hit while lying, the death while swimming and the one in the air.
for _name, _axis, _deg in (("stand_die_normal1", "1,0,0", -85), ("stand_die_normal2", "0,1,0", 90),
                           ("stand_die_normal3", "1,0,0", 88), ("stand_die_normal4", "0,1,0", -90),
                           ("stand_die_normal5", "1,0,0", -80), ("stand_die_headshot1", "1,0,0", 95),
                           ("death_falling", "1,0,0", -100)):
    POSES[_name] = (31, False) + _fall(_axis, _deg, 31, -0.8)
for _name, _deg in (("kneel_die_normal2", 90), ("kneel_die_normal3", -85), ("kneel_die_normal4", 85)):
    _turns, _move = _fall("1,0,0", _deg, 21, -0.8)
    _turns.update({k: v for k, v in _kneel().items() if k != "center"})
    POSES[_name] = (21, False, _turns, _move)
POSES["lieflat_hit"] = (8, False, _flat({"head": ("1,0,0", {0: 0, 3: -25, 7: 0})}), "0=0,0,-0.8")
POSES["swim_death"] = (46, False) + _fall("0,1,0", 90, 46, -0.4)

# The player's movement: getting down and up, the jumps, swimming, ladders, fences and wires.
# Each climbing and swimming animation marks the end of its step or stroke with the STOPANIMATION
# trigger the body states wait for; the landings and ladder steps carry a footstep.
def _climb(frames, arm_swing, knee):
    last = frames - 1
    return {"upper left arm": ("1,0,0", {0: 150, last // 2: 150 - arm_swing, last: 150}),
            "upper right arm": ("1,0,0", {0: 150 - arm_swing, last // 2: 150, last: 150 - arm_swing}),
            "upper left leg": ("1,0,0", {0: 0, last // 2: knee, last: 0}),
            "lower left leg": ("1,0,0", {0: 0, last // 2: -knee, last: 0})}


MOVEMENT_POSES = {
    "stand_to_kneel": (11, False, {"upper left leg": ("1,0,0", {0: 0, 10: 80}), "lower left leg": ("1,0,0", {0: 0, 10: -90}),
                                   "lower right leg": ("1,0,0", {0: 0, 10: -120})}, "0=0,0,0;10=0,0,-0.35"),
    "kneel_to_flat": (16, False, _flat({"upper left leg": ("1,0,0", {0: 80, 15: 0})}), "0=0,0,-0.35;15=0,0,-0.8"),
    "running_jump": (16, False, {"upper left leg": ("1,0,0", {0: 0, 8: 40, 15: 10}),
                                 "upper right leg": ("1,0,0", {0: 0, 8: -20, 15: 0})}, None),
    "stand_jump_land": (11, False, _kneel({"center": ("1,0,0", {0: 0, 5: 10, 10: 0})}), "0=0,0,-0.2;10=0,0,0"),
    "crouch_jump": (16, False, _kneel({"center": ("1,0,0", {0: 0, 8: -10, 15: 0})}), "0=0,0,-0.35;8=0,0,0;15=0,0,-0.35"),
    "swim": (31, True, _flat(_climb(31, 120, 30)), "0=0,0,-1.2"),
    "swim_backward": (31, True, {"upper left arm": ("1,0,0", {0: 60, 15: -30, 30: 60}),
                                 "upper right arm": ("1,0,0", {0: -30, 15: 60, 30: -30})}, "0=0,0,-1.2"),
    "swim_tread_water": (31, True, {"upper left arm": ("0,1,0", {0: 60, 15: 80, 30: 60}),
                                    "upper right arm": ("0,1,0", {0: -60, 15: -80, 30: -60})}, "0=0,0,-1.2"),
    "climb_ladder": (21, True, _climb(21, 40, 60), None),
    "get_off_ladder_top": (31, False, _climb(31, 60, 80), "0=0,0,0;30=0,0.6,0.6"),
    "slide_ladder": (11, True, {"upper left arm": ("1,0,0", {0: 160}), "upper right arm": ("1,0,0", {0: 160})}, None),
    "climb_fence": (46, False, _climb(46, 60, 90), "0=0,0,0;22=0,0.3,1.2;45=0,0.75,0"),
    "climb_wire": (21, True, {"upper left arm": ("1,0,0", {0: 180, 10: 160, 20: 180}),
                              "upper right arm": ("1,0,0", {0: 160, 10: 180, 20: 160})}, "0=0,0,-2"),
    "slide_wire": (11, True, {"upper left arm": ("1,0,0", {0: 180}), "upper right arm": ("1,0,0", {0: 180})}, "0=0,0,-2"),
}
# The step, stroke and pull ends (STOPANIMATION) and footsteps, by animation: (trigger, frame, bone).
MOVEMENT_TRIGGERS = {
    "climb_ladder": [("FEETSOUND", 10, "left foot"), ("STOPANIMATION", 20, "")],
    "get_off_ladder_top": [("FEETSOUND", 15, "left foot"), ("FEETSOUND", 30, "right foot")],
    "swim": [("STOPANIMATION", 30, "")],
    "swim_backward": [("STOPANIMATION", 30, "")],
    "climb_wire": [("STOPANIMATION", 10, ""), ("STOPANIMATION", 20, "")],
    "stand_jump_land": [("FEETSOUND", 1, "left foot")],
    "crouch_jump": [("FEETSOUND", 15, "left foot")],
    "climb_fence": [("FEETSOUND", 45, "right foot")],
}


def movement_pose(shapes, out, name):
    """One of MOVEMENT_POSES with its triggers."""
    args = pose(shapes, out, *MOVEMENT_POSES[name])
    for value, frame, bone in MOVEMENT_TRIGGERS.get(name, []):
        args[1:1] = ["--trigger", "%s@%d%s" % (value, frame, ":" + bone if bone else "")]
    return args


# ---- the soldiers' moves -----------------------------------------------------------------------
# What the soldiers' body and weapon states play beyond the shared poses: the stance changes, rolls
# and throws, the tense walks, kneeling and lying fire and reload of the rifle and the pistol (the
# weapon kind's suffix), the hit reactions by body part, the deaths of every stance and the
# silent kill. A throw lets the grenade go (trigger THROWGRENADE_RELEASE) and a blow lands
# (CLOSECOMBAT_DEALDAMAGE) where the arm is furthest.
SOLDIER_TRIGGERS = {"stand_throw_grenade": "THROWGRENADE_RELEASE@14:right hand",
                    "stand_lowthrow_grenade": "THROWGRENADE_RELEASE@12:right hand",
                    "stand_close_combat": "CLOSECOMBAT_DEALDAMAGE@8:right hand"}


def _soldier_poses():
    poses = {}

    def change(name, frames, start, end, move):
        """From one stance to another: the legs from their start to their end turns."""
        turns = {}
        for bone in set(start) | set(end):
            axis = (start.get(bone) or end.get(bone))[0]
            a = start[bone][1][0] if bone in start else 0
            b = end[bone][1][0] if bone in end else 0
            turns[bone] = (axis, {0: a, frames - 1: b})
        poses[name] = (frames, False, turns, move)

    kneel, flat = _kneel(), _flat()
    change("stand_to_kneel", 16, {}, kneel, "0=0,0,0;15=0,0,-0.35")
    change("kneel_to_stand", 16, kneel, {}, "0=0,0,-0.35;15=0,0,0")
    change("stand_to_flat", 21, {}, flat, "0=0,0,0;20=0,0,-0.8")
    change("lieflat_to_stand", 21, flat, {}, "0=0,0,-0.8;20=0,0,0")
    change("kneel_to_flat", 16, kneel, flat, "0=0,0,-0.35;15=0,0,-0.8")
    poses["kneel_lowerbody"] = (31, True, _kneel(), "0=0,0,-0.35")
    poses["kneel_run_backward"] = (31, True, _kneel({"center": ("0,0,1", {0: 0, 15: 20, 30: 0})}), "0=0,0,-0.35")
    for side, sign in (("left", 1), ("right", -1)):
        roll = {"center": ("0,1,0", {0: 0, 10: sign * 180, 20: sign * 360})}
        poses["stand_roll_%s_to_kneel" % side] = (21, False, dict(roll, **{k: v for k, v in kneel.items() if k != "center"}),
                                                 "0=0,0,0;10=0,0,-0.6;20=0,0,-0.35")
        poses["kneel_roll_%s_to_kneel" % side] = (21, False, dict(roll, **{k: v for k, v in kneel.items() if k != "center"}),
                                                 "0=0,0,-0.35;10=0,0,-0.6;20=0,0,-0.35")
    poses["civilian_walk"] = (31, True, {"upper left leg": ("1,0,0", {0: 20, 15: -20, 30: 20}),
                                         "upper right leg": ("1,0,0", {0: -20, 15: 20, 30: -20})}, None)
    poses["stand_run_fwd_full"] = (19, True, {"upper left leg": ("1,0,0", {0: 40, 9: -40, 18: 40}),
                                              "upper right leg": ("1,0,0", {0: -40, 9: 40, 18: -40}),
                                              "upper body": ("1,0,0", {0: -10})}, None)
    poses["stand_run_panick"] = (19, True, {"upper left leg": ("1,0,0", {0: 45, 9: -45, 18: 45}),
                                            "upper right leg": ("1,0,0", {0: -45, 9: 45, 18: -45}),
                                            "upper left arm": ("1,0,0", {0: 150}), "upper right arm": ("1,0,0", {0: 150})}, None)
    poses["stand_throw_grenade"] = (31, False, {"upper right arm": ("1,0,0", {0: 0, 10: -120, 14: 160, 30: 0})}, None)
    poses["stand_lowthrow_grenade"] = (31, False, {"upper right arm": ("1,0,0", {0: 0, 8: -60, 12: 60, 30: 0})}, None)
    poses["stand_close_combat"] = (21, False, {"upper right arm": ("1,0,0", {0: 30, 8: 100, 20: 30})}, None)
    poses["stand_fire_stationarygun"] = (31, True, _held(70), None)
    poses["press_alarm"] = (31, False, {"upper right arm": ("1,0,0", {0: 0, 15: 90, 30: 0})}, None)
    poses["tba_silent_kill_guard"] = (91, False, {"center": ("1,0,0", {0: 0, 60: -85, 90: -90})}, "0=0,0,0;90=0,0,-0.8")
    # The weapon kinds' tense walks and their kneeling and lying fire and reload.
    for kind, deg in (("", 70), ("_rifle", 80), ("_pistol", 88)):
        for d in ("forward", "left", "right", "backward"):
            swing = 16 if d in ("forward", "backward") else 10
            turns = _held(deg)
            turns.update({"upper left leg": ("1,0,0", {0: swing, 15: -swing, 30: swing}),
                          "upper right leg": ("1,0,0", {0: -swing, 15: swing, 30: -swing})})
            poses["tense_walk_%s%s" % (d, kind)] = (31, True, turns, None)
        poses["kneel_fire" + kind] = (6, False, _kneel(_aim(deg, 10)), "0=0,0,-0.35")
        poses["kneel_reload" + kind] = (31, False, _kneel({"lower left arm": ("1,0,0", {0: 10, 15: 85, 30: 10})}),
                                        "0=0,0,-0.35")
        poses["lieflat_fire" + kind] = (6, False, _flat({"upper right arm": ("1,0,0", {0: 150, 2: 156, 5: 150})}), "0=0,0,-0.8")
        poses["lieflat_reload" + kind] = (31, False, _flat({"lower left arm": ("1,0,0", {0: 10, 15: 80, 30: 10})}),
                                          "0=0,0,-0.8")
    # Hit reactions: the struck part jerks back and the body with it (light ones less).
    parts = {"stomach": ("lower body", 25), "torso": ("upper body", 30), "left_leg": ("upper left leg", -30),
             "right_leg": ("upper right leg", -30), "left_arm": ("upper left arm", -40), "right_arm": ("upper right arm", -40)}
    for part, (bone, deg) in parts.items():
        for n, k in (("", 1.0), ("1", 0.8), ("2", 0.6), ("3", 0.5)):
            if part == "stomach" and n:
                continue
            poses["tense_hit_%s%s" % (part, n)] = (11, False, {bone: ("1,0,0", {0: 0, 3: deg * k, 10: 0})}, None)
    for side in ("left", "right"):
        for n, k in (("", 1.0), ("1", 0.8), ("2", 0.6), ("3", 0.5)):
            poses["kneel_hit_%s_leg%s" % (side, n)] = (11, False, _kneel({"upper body": ("1,0,0", {0: 0, 3: 25 * k, 10: 0})}),
                                                       "0=0,0,-0.35")
    poses["lieflat_hit"] = (11, False, _flat({"head": ("1,0,0", {0: 0, 3: 25, 10: 0})}), "0=0,0,-0.8")
    # Deaths of every stance (those the shared poses lack): each falls its own way.
    for n, (axis, deg) in enumerate((("0,1,0", -90), ("0,1,0", 90), ("1,0,0", -80), ("1,0,0", 85), ("0,1,0", -85),
                                     ("1,0,0", -95), ("0,1,0", 95), ("1,0,0", 90)), 1):
        POSES.setdefault("stand_die_normal%d" % n, (31, False) + _fall(axis, deg, 31, -0.8))
    for name, axis, deg in (("stand_die_headshot1", "1,0,0", -100), ("stand_die_headshot2", "0,1,0", 90),
                            ("stand_die_backshot1", "1,0,0", 95), ("stand_die_backshot2", "0,1,0", -95)):
        poses[name] = (31, False) + _fall(axis, deg, 31, -0.8)
    poses["stand_die_flying"] = (41, False, {"center": ("1,0,0", {0: 0, 20: 60, 40: 90})}, "0=0,0,0;20=0,-1.5,0.6;40=0,-3,-0.8")
    for n, deg in ((2, 90), (3, -80), (4, 80)):
        t, m = _fall("0,1,0", deg, 21, -0.8)
        t.update({k: v for k, v in _kneel().items() if k != "center"})
        poses["kneel_die_normal%d" % n] = (21, False, t, m)
    for name, deg in (("lieflat_die_front_explosion", 40), ("lieflat_die_back_explosion", -40)):
        poses[name] = (21, False, _flat({"upper body": ("1,0,0", {0: 0, 10: deg, 20: 0})}), "0=0,0,-0.8;10=0,0,-0.4;20=0,0,-0.8")
    return {k: v for k, v in poses.items() if k not in POSES}


SOLDIER_POSES = _soldier_poses()
POSES.update(SOLDIER_POSES)

# The activation states: picking a lock and defusing a bomb on one knee, searching a filing
# cabinet, hacking a terminal, manning a mounted gun, and the silent kill (the player's stab and
# the guard's fall).
POSES.update({
    "pick_lock": (61, True, _kneel({"lower right arm": ("1,0,0", {0: 60, 15: 75, 30: 60, 45: 75, 60: 60}),
                                    "upper right arm": ("1,0,0", {0: 50})}), "0=0,0,-0.35"),
    "defusing_bomb": (61, True, _kneel({"lower left arm": ("1,0,0", {0: 40, 30: 70, 60: 40}),
                                        "lower right arm": ("1,0,0", {0: 70, 30: 40, 60: 70})}), "0=0,0,-0.35"),
    "tba_filing_search": (61, False, {"upper right arm": ("1,0,0", {0: 0, 15: 60, 45: 60, 60: 0}),
                                      "upper left arm": ("1,0,0", {0: 0, 20: 45, 40: 45, 60: 0})}, None),
    "hack_computer": (31, True, {"upper right arm": ("1,0,0", {0: 45}), "upper left arm": ("1,0,0", {0: 45}),
                                 "lower right arm": ("1,0,0", {0: 40, 8: 50, 16: 40, 30: 40}),
                                 "lower left arm": ("1,0,0", {0: 50, 8: 40, 16: 50, 30: 50})}, None),
    "stand_fire_stationarygun": (31, True, _held(80), None),
    "tba_silent_kill_holst": (46, False, {"upper right arm": ("1,0,0", {0: 0, 15: 100, 25: 60, 45: 0}),
                                          "upper left arm": ("1,0,0", {0: 0, 10: 90, 35: 90, 45: 0})}, None),
    "tba_silent_kill_guard": (46, False) + _fall("1,0,0", 95, 46, -0.8),
})

# The guards' idle fidgets, which the idle action plays on the upper body now and then: cleaning
# and inspecting the weapon, stretching the neck.
POSES.update({
    "stand_clean_weapon": (61, False, {"lower left arm": ("1,0,0", {0: 10, 20: 60, 40: 60, 60: 10})}, None),
    "stand_inspect_weapon": (61, False, {"upper right arm": ("1,0,0", {0: 30, 20: 60, 40: 60, 60: 30}),
                                         "head": ("1,0,0", {0: 0, 20: 20, 40: 20, 60: 0})}, None),
    "stand_streatch_neck": (46, False, {"head": ("0,1,0", {0: 0, 15: 25, 30: -25, 45: 0})}, None),
})

# The player's standing states: "tense_lowerbody", the legs under the hands' upper body while the
# player stands, and "stand_turn_mp_shuffle", the steps of turning on the spot.
PLAYER_STANDING = ("tense_lowerbody", "stand_turn_mp_shuffle")

ANIMATIONS = (("stand", "stand_lowerbody") + PLAYER_STANDING + tuple("stand_walk_" + d for d in DIRECTIONS)
              + tuple("stand_run_" + d for d in DIRECTIONS) + tuple(POSES)
              + tuple(name for name in MOVEMENT_POSES if name not in POSES))


def pose(shapes, out, frames, loop, turns, move):
    """A held or short pose: every named bone turned about its axis by its keys, the root moved."""
    args = [out, "--frames", str(frames), "--scale", str(METRE)] + (["--loop"] if loop else [])
    for bone, (axis, keys) in sorted(turns.items()):
        args += ["--turn", "%s:%s:%s" % (bone, axis, ",".join("%d=%g" % (f, v) for f, v in sorted(keys.items())))]
    if move:
        args += ["--move", move]
    return args + weapon_point() + shapes


def trigger(name):
    """animgen's trigger argument of a soldier's move that tells the game its moment, if it has one."""
    return ["--trigger", SOLDIER_TRIGGERS[name]] if name in SOLDIER_TRIGGERS else []


def stand(shapes, out, legs_only):
    """Standing at ease: the arms a little bent and the chest rising and falling over two seconds;
    or, for the legs under another upper body (the human code masks the rest), the stand held
    still."""
    args = [out, "--frames", "61", "--loop", "--scale", str(METRE)]
    if not legs_only:
        args += ["--turn", "upper body:1,0,0:0=0,30=-2,60=0"]
        args += ["--turn", "lower left arm:1,0,0:0=10,30=12,60=10", "--turn", "lower right arm:1,0,0:0=10,30=12,60=10"]
        args += ["--turn", "upper left arm:0,1,0:0=-4,60=-4", "--turn", "upper right arm:0,1,0:0=4,60=4"]
    return args + weapon_point() + shapes


def turn_on_the_spot(shapes, out):
    """Turning on the spot: the feet shuffle in place, the upper legs swinging a little in turn
    over one second, repeating."""
    args = [out, "--frames", "31", "--loop", "--scale", str(METRE)]
    args += ["--turn", "upper left leg:1,0,0:0=0,8=12,15=0,30=0", "--turn", "upper right leg:1,0,0:0=0,15=0,23=12,30=0"]
    return args + weapon_point() + shapes


# ---- the first-person model ------------------------------------------------------------------
# "005_01_1": what a human sees of itself in first person - two forearms and hands reaching forward
# from under the eye, empty: the weapon in them is the one the human holds, the model of its weapon
# type shown at the right hand's weapon point "WeaponMagicObj" (the magic object of that name). The
# root sits at the eye, the model looks along +y with z up, as the view's frame.
VIEW_MODEL = "005_01_1"
VIEW_KINDS = ("rifle", "pistol")
# The first-person animation of each kind: frames and the turns of its bones (degrees by frame).
VIEW_ANIMATIONS = {
    "weaponraise": (11, {"right upper arm": ("1,0,0", {0: -60, 10: 0}), "left upper arm": ("1,0,0", {0: -60, 10: 0})}),
    "fire": (5, {"right upper arm": ("1,0,0", {0: 0, 1: 6, 4: 0}), "left upper arm": ("1,0,0", {0: 0, 1: 6, 4: 0})}),
    "reload_start": (11, {"left upper arm": ("1,0,0", {0: 0, 10: -40})}),
    "reload_hold": (16, {"left upper arm": ("1,0,0", {0: -40, 8: -50, 15: -40})}),
    "reload_end": (11, {"left upper arm": ("1,0,0", {0: -40, 10: 0})}),
    "holster": (11, {"right upper arm": ("1,0,0", {0: 0, 10: -60}), "left upper arm": ("1,0,0", {0: 0, 10: -60})}),
}


def view_figure():
    """modelgen's bone: and part arguments of the first-person model: the arms and hands, the same
    for every weapon kind (the kind's animations move them)."""
    args = ["bone:center@0,0,0"]

    def part(size, centre, colour):
        return "box:%g,%g,%g@%g,%g,%g:v_%s:v_%s.tga" % (tuple(size) + tuple(centre) + (colour, colour))

    for side, x in (("right", 0.16), ("left", -0.12)):
        args.append("bone:%s upper arm@%g,0.05,-0.3:center" % (side, x))
        args.append(part((0.08, 0.34, 0.08), (x, 0.22, -0.27), "sleeve"))
        args.append("bone:%s hand@%g,0.4,-0.24:%s upper arm" % (side, x, side))
        args.append(part((0.07, 0.1, 0.06), (x, 0.44, -0.24), "skin"))
    return args


VIEW_COLOURS = {"sleeve": (40, 56, 110), "skin": (222, 178, 146)}


def view_sources(work):
    """The first-person model and its animations, one set a weapon kind ("fire_rifle_1st")."""
    for colour, rgb in VIEW_COLOURS.items():
        targa(os.path.join(work, "v_%s.tga" % colour), rgb)
    call = [os.path.join(work, VIEW_MODEL + ".mef"), "--bones", "--clockwise", "--scale", str(METRE)]
    if modelgen.main(["modelgen.py"] + call + view_figure() + ["point:WeaponMagicObj@0.16,0.44,-0.24:right hand"]):
        raise SystemExit("humans: modelgen failed for %s" % VIEW_MODEL)
    for kind in VIEW_KINDS:
        for name, (frames, turns) in VIEW_ANIMATIONS.items():
            out = os.path.join(work, "%s_%s_1st.bef" % (name, kind))
            args = [out, "--frames", str(frames), "--scale", str(METRE)]
            for bone, (axis, keys) in sorted(turns.items()):
                args += ["--turn", "%s:%s:%s" % (bone, axis, ",".join("%d=%g" % (f, v) for f, v in sorted(keys.items())))]
            args += ["--attach", "WeaponMagicObj@0.16,0.44,-0.24:right hand"]
            if animgen.main(["animgen.py"] + args + view_figure()):
                raise SystemExit("humans: animgen failed for %s" % out)


VIEW_ANIMATION_NAMES = tuple("%s_%s_1st" % (n, k) for k in VIEW_KINDS for n in VIEW_ANIMATIONS)

def write_sources(work):
    """The descriptions and pictures of the models and animations in work."""
    os.makedirs(work, exist_ok=True)
    for name, spec in list(FIGURES.items()) + list(SOLDIER_VARIANTS.items()) + list(MP_MODELS.items()):
        for colour, rgb in spec["colours"].items():
            targa(os.path.join(work, "%s_%s.tga" % (spec["prefix"], colour)), rgb)
        call = [os.path.join(work, name + ".mef"), "--bones", "--clockwise", "--scale", str(METRE)]
        if modelgen.main(["modelgen.py"] + call + figure(spec) + points(spec)):
            raise SystemExit("humans: modelgen failed for %s" % name)
    # The shadow: closed boxes of the soldier's figure on the same bones.
    call = [os.path.join(work, SHADOW + ".mef"), "--bones", "--clockwise", "--closed", "--scale", str(METRE)]
    if modelgen.main(["modelgen.py"] + call + figure(FIGURES[SOLDIER], "shadow")):
        raise SystemExit("humans: modelgen failed for %s" % SHADOW)
    # The animations are made on the hero's skeleton; the soldier's has the same bones in the same
    # tree, so they play on both.
    shapes = figure(FIGURES[HERO])

    def at(name):
        return os.path.join(work, name + ".bef")
    calls = [stand(shapes, at("stand"), False), stand(shapes, at("stand_lowerbody"), True)]
    calls += [stand(shapes, at("tense_lowerbody"), True), turn_on_the_spot(shapes, at("stand_turn_mp_shuffle"))]
    # The directions share their stride: the game turns the legs toward the way it moves.
    calls += [walk(shapes, at("stand_walk_" + d)) for d in DIRECTIONS]
    calls += [run(shapes, at("stand_run_" + d), d.startswith("backward")) for d in DIRECTIONS]
    calls += [movement_pose(shapes, at(name), name) for name in MOVEMENT_POSES if name not in POSES]
    calls += [pose(shapes, at(name), *POSES[name]) + trigger(name) for name in POSES]
    for args in calls:
        if animgen.main(["animgen.py"] + args):
            raise SystemExit("humans: animgen failed for %s" % args[0])
    view_sources(work)
    pictures(work)


def package_script(name):
    """The converter's script of the package: the bone models and the shadow with their textures,
    the animations, and the package itself."""
    figures = list(FIGURES.values()) + list(SOLDIER_VARIANTS.values()) + list(MP_MODELS.values())
    colours = sorted("%s_%s.tga" % (s["prefix"], c) for s in figures for c in s["colours"])
    models = (SOLDIER, HERO, VIEW_MODEL) + tuple(SOLDIER_VARIANTS) + tuple(MP_MODELS)
    colours += ["v_%s.tga" % c for c in sorted(VIEW_COLOURS)]
    lines = ['SetTargetPlatform("PC");', 'StartTexScript("%s");' % name]
    lines += ['CreateCompleteModelBone("%s");' % m for m in models]
    lines += ['CreateShadowVolume("%s");' % SHADOW, 'EndTexScript();']
    lines += ['SetModelDirectory("models");', 'SetTextureDirectory("textures");', 'SetPaletteDirectory("palettes");',
              'SetAnimDirectory("anims");']
    lines += ['CreateAnim("%s");' % a for a in ANIMATIONS + VIEW_ANIMATION_NAMES]
    lines += ['BuildStatic("%s");' % name]
    return lines, ([m + ".mef" for m in models + (SHADOW,)] +
                   [a + ".bef" for a in ANIMATIONS + VIEW_ANIMATION_NAMES] + colours)


def convert(zarvel, folder, name, work, extra_lines=()):
    """Converts the sources of work into the package name of folder (extra_lines: further models of
    the package, converted before it is built). A fault the converter reports ends the run."""
    lines, inputs = package_script(name)
    lines[-1:-1] = list(extra_lines)
    os.makedirs(folder, exist_ok=True)
    for f in inputs:
        shutil.copy(os.path.join(work, f), folder)
    out = os.path.join(work, "converted_" + name) + "/"
    os.makedirs(out, exist_ok=True)
    script = os.path.join(folder, "package_%s.qsc" % name)
    with open(script, "w") as handle:
        handle.write("\n".join(lines) + "\n")
    result = subprocess.run([zarvel, "-Verbosity=1", "-TempPath=" + out, os.path.basename(script)], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    for f in inputs + [os.path.basename(script), "zarvel.log", name + ".dat"]:
        if os.path.exists(os.path.join(folder, f)):
            os.remove(os.path.join(folder, f))
    text = result.stdout
    if result.returncode != 0 or "rror" in text or "arning" in text:
        sys.stdout.write(text)
        raise SystemExit("humans: the converter failed on package %s" % name)


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    zarvel, folder, name = os.path.abspath(argv[1]), os.path.abspath(argv[2]), argv[3]
    work = os.path.abspath(argv[4]) if len(argv) == 5 else os.path.join(os.path.dirname(folder), "humansources")
    shutil.rmtree(work, ignore_errors=True)
    write_sources(work)
    convert(zarvel, folder, name, work)
    for picture in ("shadow1.tga", "bloodpool.tga"):
        shutil.copy(os.path.join(work, picture), folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
