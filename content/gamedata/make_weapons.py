#!/usr/bin/python3
"""Writes the weapons' and ammunition's scripts of the game data, "weapons/ammo.qsc" and
"weapons/weapon.qsc", from the tables below: the knife, the pistol and the rifle (single shots,
bursts of three, automatic fire), the mounted machine gun, the C4 charge, the proximity and the
remote mine, the two teams' pistols, and their ammunition.

    make_weapons.py FOLDER [--fire-types]

With --fire-types every weapon's fire slot names its fire type ("Gun", "Knife") and carries that
type's parameter task below it, as the game saves a weapon type: the slot's
WeaponTypeParameterContainer (its slot number) holding the fire type's own task. Without it the
slots stay empty, the form a program loads whose weapons' code does not register those types
(their names in a script would stop it with an unknown identifier). The same arguments always
write the same files.
"""
import os
import sys


class K(str):
    """A script constant: written bare."""


# The ammunition: id, casing model, pickup model, tracer, counted for accuracy, tracer start and end
# colours, shop price and amount, the shop's text key.
AMMO = [
    ("AMMO_ID_9MM", "casing_9mm", "ammo_9mm", 0, 1, (255, 128, 0), (255, 255, 0), 20, 15, "ammo_9mm"),
    ("AMMO_ID_556", "casing_556", "ammo_556", 1, 1, (255, 140, 20), (255, 240, 80), 35, 30, "ammo_556"),
    ("AMMO_ID_50", "casing_556", "ammo_556", 1, 1, (255, 120, 10), (255, 230, 60), 60, 50, "ammo_50"),
    # The charges are their own rounds: one charge a round, no casing, the charge's model lying about.
    ("AMMO_ID_C4BOMB", "", "113_01_1", 0, 0, (0, 0, 0), (0, 0, 0), 150, 1, "ammo_c4bomb"),
    ("AMMO_ID_PROXIMITYMINE", "", "136_01_1", 0, 0, (0, 0, 0), (0, 0, 0), 100, 1, "ammo_proximitymine"),
    ("AMMO_ID_REMOTEMINE", "", "136_02_1", 0, 0, (0, 0, 0), (0, 0, 0), 120, 1, "ammo_remotemine"),
]
AMMO_LABELS = [("Ammo ID", "String32"), ("Casing Model", "String32"), ("Model (Used for ammopickup)", "String32"),
               ("Enable Tracer", "bool8"), ("Used for Accuracy-Score", "bool8")] + \
    [("Tracer %s %s" % (end, c), "Int32") for end in ("Start", "End") for c in "RGB"] + \
    [("Shop price", "Int32"), ("Shop amount", "Int32"), ("Shop Name Resource", "String32")]

WEAPON_LABELS = [
    ("Weapon ID", "String32"), ("Weapon Name", "String256"), ("Weapon Sprite", "String256"),
    ("Weapon Type", "EnumInt32"), ("Weapon Category", "EnumInt32"), ("Sight Display Type", "EnumInt32"),
    ("Fixed Model (Used by GunPickup)", "String32"), ("Available FireModes", "Int32"),
    ("Firemode Rounds In Succession", "Int32"), ("Firemode Rounds In Succession1", "Int32"),
    ("Firemode Rounds In Succession2", "Int32"), ("Firemode Name", "String32"), ("Firemode Name1", "String32"),
    ("Firemode Name2", "String32"), ("Standing Precision (Degrees)", "Degrees"),
    ("Running Precision (Degrees)", "Degrees"), ("Walking Precision (Degrees)", "Degrees"),
    ("Crouching Precision (Degrees)", "Degrees"), ("Crouch Walking Precision (Degrees)", "Degrees"),
    ("Lying Flat Precision (Degrees)", "Degrees"), ("Crawling Precision (Degrees)", "Degrees"),
    ("Movement Speed Modifier", "Real32"), ("(De)Activate Time", "Real32"), ("Primary Fire TaskType", "EnumInt32"),
    ("Primary Force Reload", "bool8"),
    ("Pickup sprite", "String256"), ("Netshop price", "Int32"), ("Bad Guys can buy", "bool8"),
    ("Good Guys can buy", "bool8"), ("Netshop category", "Int32"), ("Netshop slot position", "Int32"),
]
# The gun's parameters: its ammunition and counter, bullets per round, clip, rate of fire (rounds a
# minute, above 0), reach, reload time, muzzle velocity, the muzzle flash (its textures and size), the kick (alpha and gamma, least and
# most), its projectile, casing, and fire sound (one a fire mode).
GUN_LABELS = [
    ("AmmoType ID", "EnumInt32"), ("Ammo Display Type", "EnumInt32"), ("Bullets Per Round", "Int32"),
    ("Rounds Per Clip", "Int32"), ("Rounds Per Minute", "Int32"), ("Effective Range (Meters)", "Real32"),
    ("Reload Time (In Seconds)", "Real32"), ("Muzzle Velocity (m/s)", "Real32"),
    ("Muzzle flash front sprite", "String32"), ("Muzzle flash side sprite", "String32"), ("Muzzle flash size", "Real32"),
    ("Min Alpha Kickback (In Degress)", "Real32"), ("Max Alpha Kickback (In Degress)", "Real32"),
    ("Min Gamma Kickback (In Degress)", "Real32"), ("Max Gamma Kickback (In Degress)", "Real32"),
    ("Projectile TaskType", "EnumInt32"), ("Bullet casing model", "String32"), ("Fire Sound 1", "String32"),
    ("Fire Sound 11", "String32"), ("Fire Sound 12", "String32"),
]
# The knife's: traces over a fan in front, its width, the pause between stabs, the damage factor
# and the swing's sound.
KNIFE_LABELS = [("Traces", "Int32"), ("Trace FOV", "Real32"), ("Delay (seconds)", "Real32"),
                ("Damage Factor", "Real32"), ("Fire Sound", "String32")]
# A C4 charge's: its rounds, the pause between charges (rounds a minute), the reach of the blast,
# the time before it arms, the blast's radius, the placing animations (first and third person, empty
# for the fire type's own) and the placing sound.
C4_LABELS = [("AmmoType", "EnumInt32"), ("Rounds Per Minute", "Int32"), ("Effective Range (meters)", "Real32"),
             ("Time before arming (seconds)", "Real32"), ("Explosion radius (meters)", "Real32"),
             ("1st Fire Anim", "String32"), ("3rd Fire Anim", "String32"), ("Fire Sound", "String32")]
# A mine's: the same, with the countdown once something comes within its activating radius.
MINE_LABELS = [("AmmoType", "EnumInt32"), ("Rounds Per Minute", "Int32"), ("Effective Range (meters)", "Real32"),
               ("Time before arming (seconds)", "Real32"), ("Countdown time (seconds)", "Real32"),
               ("Activate radius (meters)", "Real32"), ("Explosion radius (meters)", "Real32"),
               ("1st Fire Anim", "String32"), ("3rd Fire Anim", "String32"), ("Fire Sound", "String32")]
FIRE_TYPES = {"Gun": ("TASKTYPE_GUN", GUN_LABELS), "Knife": ("TASKTYPE_KNIFE", KNIFE_LABELS),
              "C4Bomb": ("TASKTYPE_C4BOMB", C4_LABELS), "ProximityMine": ("TASKTYPE_PROXIMITYMINE", MINE_LABELS),
              "RemoteMine": ("TASKTYPE_REMOTEMINE", MINE_LABELS)}

# The weapons in id order: comment, the weapon type's values (as WEAPON_LABELS, the fire type
# constant left out) and the fire type with its values. Precisions in degrees: standing, running,
# walking, crouching, crouch walking, lying, crawling.
# The shop's last five values: price, team 0 and team 1 may buy, shop category and slot (the
# pistol a sidearm, the rifle an assault rifle, the mines grenades; the C4 charge is the mission's
# bomb and never for sale; each team's own pistol only for that team, in the sidearms' next slots).
WEAPONS = [
    ("The knife: one stab a pull, three traces over 30 degrees, two stabs a second.",
     ["WEAPON_ID_KNIFE", "knife", "LOCAL:weapons/knife.tga", K("WEAPONTYPE_KNIFE"), K("WEAPONCATEGORY_KNIFE"),
      K("SIGHTDISPLAYTYPE_NONE"), "knife_world", 1, 1, 1, 1, "stab", "", "", 0, 0, 0, 0, 0, 0, 0, 1.0, 0.3,
      "LOCAL:weapons/knife.tga", 0, 1, 1, 0, 0],
     ("Knife", [3, 30.0, 0.5, 0.3, "knife_swing"])),
    ("The pistol: 9 mm, single shots from a clip of 15 at up to 400 rounds a minute.",
     ["WEAPON_ID_PISTOL", "pistol", "LOCAL:weapons/pistol.tga", K("WEAPONTYPE_PISTOL"), K("WEAPONCATEGORY_SIDEARM"),
      K("SIGHTDISPLAYTYPE_PISTOL"), "pistol_world", 1, 1, 1, 1, "single", "", "", 1.0, 4.0, 2.5, 0.8, 2.0, 0.6, 3.0,
      0.95, 0.4, "LOCAL:weapons/pistol.tga", 200, 1, 1, 1, 1],
     ("Gun", [K("AMMO_ID_9MM"), K("AMMODISPLAYTYPE_CLIP"), 1, 15, 400, 50.0, 1.5, 350.0,
              "flash_front.tex", "flash_side.tex", 0.2, 1.0, 2.0, -0.5, 0.5,
              K("TASKTYPE_GUNSHOT"), "casing_9mm", "pistol_fire", "pistol_fire", "pistol_fire"])),
    ("The rifle: 5.56 mm from a clip of 30 at 700 rounds a minute, as single shots, bursts of three or\n"
     "// automatic fire (the whole clip in succession).",
     ["WEAPON_ID_RIFLE", "rifle", "LOCAL:weapons/rifle.tga", K("WEAPONTYPE_GUN"), K("WEAPONCATEGORY_PRIMARY"),
      K("SIGHTDISPLAYTYPE_ASSAULTRIFLE"), "rifle_world", 3, 1, 3, 30, "single", "burst", "auto", 0.6, 5.0, 3.0, 0.4,
      2.5, 0.3, 4.0, 0.85, 0.7, "LOCAL:weapons/rifle.tga", 900, 1, 1, 3, 1],
     ("Gun", [K("AMMO_ID_556"), K("AMMODISPLAYTYPE_CLIP"), 1, 30, 700, 300.0, 2.5, 900.0,
              "flash_front.tex", "flash_side.tex", 0.3, 0.5, 1.5, -0.8, 0.8,
              K("TASKTYPE_GUNSHOT"), "casing_556", "rifle_fire", "rifle_fire", "rifle_fire"])),
    ("The mounted machine gun (only a StationaryGun carries it; its model is the barrel the mount\n"
     "// turns): .50 rounds, automatic fire from a belt of 100 at 500 rounds a minute.",
     ["WEAPON_ID_M2HB", "m2hb", "LOCAL:weapons/m2hb.tga", K("WEAPONTYPE_GUN"), K("WEAPONCATEGORY_OTHER"),
      K("SIGHTDISPLAYTYPE_NONE"), "gunmount_m2hb", 1, 100, 1, 1, "auto", "", "", 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
      1.0, 0.5, "LOCAL:weapons/m2hb.tga", 0, 0, 0, 0, 0],
     ("Gun", [K("AMMO_ID_50"), K("AMMODISPLAYTYPE_NORMAL"), 1, 100, 500, 1500.0, 4.0, 890.0,
              "flash_front.tex", "flash_side.tex", 0.5, 0.3, 0.8, -0.4, 0.4,
              K("TASKTYPE_GUNSHOT"), "casing_556", "rifle_fire", "rifle_fire", "rifle_fire"])),
    ("The C4 charge: laid on the surface ahead, it arms at once and blows on its timer, 6 m around.",
     ["WEAPON_ID_C4BOMB", "c4bomb", "LOCAL:weapons/c4bomb.tga", K("WEAPONTYPE_C4BOMB"), K("WEAPONCATEGORY_C4"),
      K("SIGHTDISPLAYTYPE_NONE"), "113_01_1", 1, 1, 1, 1, "place", "", "", 0, 0, 0, 0, 0, 0, 0, 0.9, 0.5,
      "LOCAL:weapons/c4bomb.tga", 300, 0, 0, 0, 0],
     ("C4Bomb", [K("AMMO_ID_C4BOMB"), 30, 12.0, 0.0, 6.0, "", "", "tba_placec4"])),
    ("The proximity mine: laid at the feet, armed after 3 s, it blows 0.5 s after a human comes within\n"
     "// 2 m of it.",
     ["WEAPON_ID_PROXIMITYMINE", "proximitymine", "LOCAL:weapons/proximitymine.tga", K("WEAPONTYPE_PROXIMITYMINE"),
      K("WEAPONCATEGORY_PROXIMITYMINE"), K("SIGHTDISPLAYTYPE_NONE"), "136_01_1", 1, 1, 1, 1, "place", "", "",
      0, 0, 0, 0, 0, 0, 0, 0.9, 0.5, "LOCAL:weapons/proximitymine.tga", 200, 1, 1, 7, 1],
     ("ProximityMine", [K("AMMO_ID_PROXIMITYMINE"), 30, 8.0, 3.0, 0.5, 2.0, 4.0, "", "", "proxy_arm"])),
    ("The remote mine: laid like the proximity mine, it blows when its owner sets it off.",
     ["WEAPON_ID_REMOTEMINE", "remotemine", "LOCAL:weapons/remotemine.tga", K("WEAPONTYPE_PROXIMITYMINE"),
      K("WEAPONCATEGORY_PROXIMITYMINE"), K("SIGHTDISPLAYTYPE_NONE"), "136_02_1", 1, 1, 1, 1, "place", "", "",
      0, 0, 0, 0, 0, 0, 0, 0.9, 0.5, "LOCAL:weapons/remotemine.tga", 250, 1, 1, 7, 2],
     ("RemoteMine", [K("AMMO_ID_REMOTEMINE"), 30, 8.0, 1.0, 0.0, 0.0, 5.0, "", "", "proxy_arm"])),
    ("The first team's pistol (team 0 spawns with it): 9 mm, single shots from a clip of 17 at up to\n"
     "// 450 rounds a minute; only team 0 buys it.",
     ["WEAPON_ID_GLOCK", "glock", "LOCAL:weapons/glock.tga", K("WEAPONTYPE_PISTOL"), K("WEAPONCATEGORY_SIDEARM"),
      K("SIGHTDISPLAYTYPE_PISTOL"), "glock_world", 1, 1, 1, 1, "single", "", "", 1.0, 4.0, 2.5, 0.8, 2.0, 0.6, 3.0,
      0.95, 0.4, "LOCAL:weapons/glock.tga", 250, 1, 0, 1, 2],
     ("Gun", [K("AMMO_ID_9MM"), K("AMMODISPLAYTYPE_CLIP"), 1, 17, 450, 50.0, 1.6, 360.0,
              "flash_front.tex", "flash_side.tex", 0.2, 1.0, 2.0, -0.5, 0.5,
              K("TASKTYPE_GUNSHOT"), "casing_9mm", "pistol_fire", "pistol_fire", "pistol_fire"])),
    ("The second team's pistol (team 1 spawns with it): 9 mm, single shots from a clip of 8 at up to\n"
     "// 350 rounds a minute, kicking harder; only team 1 buys it.",
     ["WEAPON_ID_MAKAROV", "makarov", "LOCAL:weapons/makarov.tga", K("WEAPONTYPE_PISTOL"), K("WEAPONCATEGORY_SIDEARM"),
      K("SIGHTDISPLAYTYPE_PISTOL"), "makarov_world", 1, 1, 1, 1, "single", "", "", 1.1, 4.2, 2.6, 0.9, 2.1, 0.7, 3.1,
      0.95, 0.4, "LOCAL:weapons/makarov.tga", 150, 0, 1, 1, 3],
     ("Gun", [K("AMMO_ID_9MM"), K("AMMODISPLAYTYPE_CLIP"), 1, 8, 350, 45.0, 1.5, 315.0,
              "flash_front.tex", "flash_side.tex", 0.2, 1.2, 2.4, -0.6, 0.6,
              K("TASKTYPE_GUNSHOT"), "casing_9mm", "pistol_fire", "pistol_fire", "pistol_fire"])),
]
# The weapon type's value behind which its fire type constant stands.
FIRE_TYPE_AT = [label for label, _ in WEAPON_LABELS].index("Primary Fire TaskType")
# Whether the weapon fires straight from its ammunition pool, never reloaded (a weapon type's
# default): the guns fire from their clips, loaded from the pool by a reload; the knife, the
# charges and the mines take each round from the pool.
FORCE_RELOAD = {"Gun": 0}


def value(v):
    """A value as the script writes it: constants bare, texts quoted, numbers as they are."""
    if isinstance(v, K):
        return str(v)
    if isinstance(v, str):
        return '"%s"' % v
    return repr(v) if isinstance(v, float) else str(v)


def wrapped(head, texts, tail, indent):
    """head, the texts joined by commas and tail, broken into lines of at most 110 characters, the
    lines after the first indented."""
    lines, line = [], head
    for i, text in enumerate(texts):
        piece = text + ("," if i + 1 < len(texts) else tail)
        if len(line) + 1 + len(piece) > 110 and line.strip():
            lines.append(line.rstrip())
            line = " " * indent
        line += ("" if line.endswith(("(", " ")) else " ") + piece
    return "\n".join(lines + [line])


def declare(task_type, labels):
    return wrapped('Task_DeclareParameters(', ['"%s"' % task_type] + ['"%s", "%s"' % pair for pair in labels], ");", 23)


def task(task_type, items, tail, indent):
    return wrapped('%sTask_New(' % (" " * (indent - 9)), ["-1", '"%s"' % task_type, '""'] + [value(v) for v in items],
                   tail, indent)


def ammo_script():
    lines = ["// The ammunition the weapons fire, one AmmoType each (made by content/gamedata/make_weapons.py).",
             "// The game data loads this file before the weapons (weapon.qsc), so that their fire types can",
             "// name these AMMO_ID_ constants. The knife fires none; each charge and mine is its own round.",
             declare("AmmoType", AMMO_LABELS)]
    for ammo in AMMO:
        flat = list(ammo[:5]) + list(ammo[5]) + list(ammo[6]) + list(ammo[7:])
        lines.append(task("AmmoType", flat, ");", 9))
    return "\n".join(lines) + "\n"


def weapon_script(fire_types):
    lines = ["// The weapons a human can carry, one WeaponType each (made by content/gamedata/make_weapons.py);",
             "// the ids are their creation order (WEAPON_ID_KNIFE 0, WEAPON_ID_PISTOL 1, WEAPON_ID_RIFLE 2,",
             "// then the mounted gun, the C4 charge, the two mines and the teams' pistols WEAPON_ID_GLOCK 7",
             "// and WEAPON_ID_MAKAROV 8).",
             "// The ammunition (ammo.qsc) is loaded first."]
    if fire_types:
        lines += ["// Each weapon's fire slot names its fire type and holds the type's parameters below it, as the",
                  "// game saves them: the slot's WeaponTypeParameterContainer (its slot number) holds the task."]
    else:
        lines += ["// The fire slots are empty: this build's weapons' code registers no fire types."]
    lines.append(declare("WeaponType", WEAPON_LABELS))
    if fire_types:
        lines.append(declare("WeaponTypeParameterContainer", [("Parameter ID", "Int32")]))
        lines += [declare(name, labels) for name, (_, labels) in sorted(FIRE_TYPES.items())]
    for comment, fields, (fire_type, parameters) in WEAPONS:
        row = list(fields)
        row.insert(FIRE_TYPE_AT, K(FIRE_TYPES[fire_type][0] if fire_types else "TASKTYPE_NONE"))
        row.insert(FIRE_TYPE_AT + 1, FORCE_RELOAD.get(fire_type, 1))
        lines += ["", "// " + comment]
        if not fire_types:
            lines.append(task("WeaponType", row, ");", 9))
            continue
        lines.append(task("WeaponType", row, ",", 9))
        lines.append('  Task_New(-1, "WeaponTypeParameterContainer", "", 0,')
        lines.append(task(fire_type, parameters, ")));", 13))
    return "\n".join(lines) + "\n"


def main(argv):
    args = argv[1:]
    fire_types = "--fire-types" in args
    args = [a for a in args if a != "--fire-types"]
    if len(args) != 1 or args[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(args[0], exist_ok=True)
    with open(os.path.join(args[0], "ammo.qsc"), "w", newline="\n") as handle:
        handle.write(ammo_script())
    with open(os.path.join(args[0], "weapon.qsc"), "w", newline="\n") as handle:
        handle.write(weapon_script(fire_types))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
