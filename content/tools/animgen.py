#!/usr/bin/python3
"""Writes animation descriptions (".bef") for the boned models of modelgen.py, so that animations
can be made without a modelling tool.

    animgen.py OUT.bef [--frames N] [--loop] [--scale S] [--swing DEGREES] [--step LENGTH]
               [--turn BONE:AX,AY,AZ:F=DEG,F=DEG...] [--move F=X,Y,Z;F=X,Y,Z...]
               [--trigger VALUE@FRAME[:BONE]] [--attach NAME@X,Y,Z[:BONE]] SHAPE [SHAPE ...]

The SHAPEs are the bone: and part arguments given to `modelgen.py --bones` for the model: the
skeleton is the same (its named bones, or without bone: arguments the first part the root bone and
every other part a bone under it, named part0, part1 ...). Every bone gets a rotation key and the
root a translation key at frame 0 (the converter wants every bone keyed there). --swing turns every bone but the root to and fro about the z axis by
up to DEGREES (a key every quarter of the animation); --step moves the root along x by LENGTH in two
steps, each still for a while and then moving, with a trigger (value 1) where it lands. The root's
translation keys are its place in the model, as the game takes them: its rest joint moved by the
offset that --move and --step give.
--turn (repeatable, once a bone) gives a bone rotation keys about the axis AX,AY,AZ (any length
but 0): at frame F the bone stands turned by DEG degrees from its rest pose. --move gives the root
translation keys (X,Y,Z from its rest place at frame F). --trigger (repeatable) puts a trigger of
VALUE at FRAME, placed at BONE (by default the root); VALUE is a number (0 to 65535) or the name
of one of the humans' trigger constants (FEETSOUND or HUMANANIM_TRIGGER_FEETSOUND and the others
of TRIGGERS below). --attach (repeatable) makes an attached object of that name, unturned, at
X,Y,Z of the model (its rest pose), riding on BONE (by default none): the game creates it when the
animation starts, as the humans' weapon point in the hand. --scale writes the lengths (bone offsets, --move, --step) in units of S, as
modelgen's --scale does. Frames are 1/30 s (default 31, one second); --loop marks the animation as
looping. The name of the animation is the file's name without its folder and extension.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from modelgen import bone_offset, skeleton  # noqa: E402  (the same skeleton as the models)

# The animation trigger values of the humans: what their animations tell the game at a frame.
TRIGGERS = {
    "OPENDRAWER": 0, "CLOSEDRAWER": 1, "DROPWEAPON": 2, "THROWGRENADE": 3, "TIMEGRENADE": 4,
    "EMPTYBARREL": 5, "LOADBARREL": 6, "STOPANIMATION": 8, "THROWGRENADE_CREATE": 9,
    "THROWGRENADE_ACTIVATE": 10, "THROWGRENADE_RELEASE": 11, "CLOSECOMBAT_DEALDAMAGE": 12,
    "DEADBODY_SOUND": 13, "FEETSOUND": 1010,
}


def quaternion(axis, degrees):
    """x, y, z, w of a turn about an axis (normalised here)."""
    length = math.sqrt(sum(a * a for a in axis))
    half = math.radians(degrees) / 2.0
    s = math.sin(half) / length
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(half))


def quaternion_z(degrees):
    """x, y, z, w of a turn about the z axis."""
    return quaternion((0.0, 0.0, 1.0), degrees)


def number(value):
    """Fixed-point text (the description's numbers need no exponent), without trailing zeros."""
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def rotation_key(bone, frame, quat):
    # The key value and its two control values: equal, so the smooth interpolation stays on the path.
    numbers = ", ".join(number(v) for v in quat * 3)
    return "RotationKeyFrameData(%d, 0, %d, %s);" % (bone, frame, numbers)


def translation_key(frame, rest, offset):
    # The game places the root where the key says (its place in the model, not a change of it):
    # the key is the root's rest joint moved by the offset.
    return "TranslationKeyFrameData(0, 0, %d, %s);" % (frame, ", ".join(number(r + v) for r, v in zip(rest, offset)))


def parse_keys(text, size):
    """{frame: value tuple} of keys  F=V[,V...]  separated by ';' (size values each)."""
    keys = {}
    for item in text.split(";"):
        frame, _, values = item.partition("=")
        numbers = tuple(float(v) for v in values.split(","))
        if len(numbers) != size:
            raise ValueError("bad key %r" % item)
        keys[int(frame)] = numbers
    return keys


def parse_turn(text, names):
    """(bone index, axis, {frame: degrees}) of a --turn argument."""
    fields = text.split(":")
    if len(fields) != 3:
        raise ValueError("bad turn %r (BONE:AX,AY,AZ:F=DEG,...)" % text)
    if fields[0] not in names:
        raise ValueError("turn of %r: no such bone" % fields[0])
    axis = tuple(float(v) for v in fields[1].split(","))
    if len(axis) != 3 or not any(axis):
        raise ValueError("turn of %r: the axis has three numbers, not all 0" % fields[0])
    keys = {}
    for item in fields[2].split(","):
        frame, _, degrees = item.partition("=")
        keys[int(frame)] = float(degrees)
    return names.index(fields[0]), axis, keys


def parse_trigger(text, names):
    """(value, frame, bone index) of a --trigger argument."""
    value, _, rest = text.partition("@")
    frame, _, bone = rest.partition(":")
    name = value.upper()
    if name.startswith("HUMANANIM_TRIGGER_"):
        name = name[len("HUMANANIM_TRIGGER_"):]
    number_value = TRIGGERS[name] if name in TRIGGERS else int(value)
    if not 0 <= number_value <= 65535:
        raise ValueError("trigger value %d is not 0 .. 65535" % number_value)
    if bone and bone not in names:
        raise ValueError("trigger at %r: no such bone" % bone)
    return number_value, int(frame), names.index(bone) if bone else 0


def parse_attach(text, names):
    """(name, position, bone index or -1) of an --attach argument."""
    name, _, rest = text.partition("@")
    where, _, bone = rest.partition(":")
    position = tuple(float(v) for v in where.split(","))
    if not name or len(name) > 15 or len(position) != 3:
        raise ValueError("bad attached object %r (NAME@X,Y,Z[:BONE], a name of 1 to 15 characters)" % text)
    if bone and bone not in names:
        raise ValueError("attached object %r: no such bone %r" % (name, bone))
    return name, position, names.index(bone) if bone else -1


def main(argv):
    parser = argparse.ArgumentParser(description="Writes an animation description for a boned generated model.")
    parser.add_argument("out")
    parser.add_argument("--frames", type=int, default=31)
    parser.add_argument("--loop", action="store_true")
    parser.add_argument("--scale", type=float)
    parser.add_argument("--swing", type=float, default=0.0)
    parser.add_argument("--step", type=float, default=0.0)
    parser.add_argument("--turn", action="append", default=[])
    parser.add_argument("--move")
    parser.add_argument("--trigger", action="append", default=[])
    parser.add_argument("--attach", action="append", default=[])
    parser.add_argument("shapes", nargs="+")
    options = parser.parse_args(argv[1:])
    out, frames, loop = options.out, options.frames, options.loop
    if frames < 2:
        print("an animation of fewer than 2 frames has nothing to move", file=sys.stderr)
        return 2
    last = frames - 1
    try:
        bones, _ = skeleton(options.shapes)
        names = [b[0] for b in bones]
        turns = [parse_turn(t, names) for t in options.turn]
        triggers = [parse_trigger(t, names) for t in options.trigger]
        moves = parse_keys(options.move, 3) if options.move else {}
        attached = [parse_attach(a, names) for a in options.attach]
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    turned = [t[0] for t in turns]
    if len(set(turned)) != len(turned):
        print("a bone is turned twice: give it one axis", file=sys.stderr)
        return 2
    for frame in [f for t in turns for f in t[2]] + list(moves) + [t[1] for t in triggers]:
        if not 0 <= frame <= last:
            print("frame %d is outside 0 .. %d" % (frame, last), file=sys.stderr)
            return 2

    name = os.path.splitext(os.path.basename(out))[0]
    lines = ["// Made by animgen.py"]
    if options.scale is not None:
        lines.append("SetScale(%g);" % options.scale)
    lines.append('AnimInit("%s", 0, %d, %d);' % (name, frames, 1 if loop else 0))
    for i, (bone_name, _, parent) in enumerate(bones):
        lines.append('Bone(%d, "%s", %d, %s);' % (i, bone_name, parent, ", ".join("%g" % v for v in bone_offset(bones, i))))
    lines.append("BuildHierarchy();")
    for i, (attach_name, where, bone) in enumerate(attached):
        lines.append('AnimAttachObject("%s", %d, 1,0,0, 0,1,0, 0,0,1, %s);' % (attach_name, i, ", ".join(number(v) for v in where)))
        lines.append("AnimAttachObjectBoneID(%d, %d);" % (i, bone))

    # Keys at frame 0: the rest pose, unless a turn or a move gives its own.
    rest = bones[0][1]
    if 0 not in moves:
        lines.append(translation_key(0, rest, (0.0, 0.0, 0.0)))
    for bone in range(len(bones)):
        if not any(t[0] == bone and 0 in t[2] for t in turns):
            lines.append(rotation_key(bone, 0, quaternion_z(0.0)))

    quarters = sorted(set(round(last * q / 4.0) for q in range(1, 5)))
    if options.swing:
        for bone in range(1, len(bones)):
            for frame in quarters:
                angle = options.swing * math.sin(2 * math.pi * frame / last) * (1 if bone % 2 else -1)
                lines.append(rotation_key(bone, frame, quaternion_z(angle)))
    for bone, axis, keys in turns:
        for frame in sorted(keys):
            lines.append(rotation_key(bone, frame, quaternion(axis, keys[frame])))
    for frame in sorted(moves):
        lines.append(translation_key(frame, rest, moves[frame]))
    if options.step:
        # Each step holds still for its first half and moves in its second, landing on its trigger.
        for n in (1, 2):
            start, land = last * (2 * n - 1) // 4, last * n // 2
            lines.append(translation_key(start, rest, (options.step * (n - 1) / 2.0, 0.0, 0.0)))
            lines.append(translation_key(land, rest, (options.step * n / 2.0, 0.0, 0.0)))
            lines.append("TriggerData(0, 1, %d, 0, 0, 0, 0);" % land)
    for value, frame, bone in triggers:
        lines.append("TriggerData(0, %d, %d, %d, 0, 0, 0);" % (value, frame, bone))
    if options.scale is not None:
        lines.append("SetScale(1);")
    with open(out, "w", newline="\n") as handle:
        handle.write("\n".join(lines) + "\n")
    return 0


# ---- channel programs -----------------------------------------------------------------------------
# The program of an animation task (its "AnimData": a count, then channel/value pairs). Channels
# 0 to 31 belong to the target, 32 is the wait. A task delivers every channel on every step and the
# first step (tick 0) resets its target, so the program waits one tick first; each key then sets
# its channels for one step and puts them back to KEEP (-999: the target leaves the field as it is)
# for the rest of its time, so that a per-tick change the target accumulates is not set back.
CHANNEL_WAIT = 32
CHANNEL_KEEP = -999.0


def channel_program(keys, channels):
    """keys: (ticks, {channel: value}) in order; channels: how many target channels there are.
    Returns the AnimData parameter text."""
    entries = [(CHANNEL_WAIT, 1)]
    for ticks, values in keys:
        if ticks < 1:
            raise ValueError("a key lasts at least one tick")
        for channel in range(channels):
            entries.append((channel, values.get(channel, CHANNEL_KEEP)))
        entries.append((CHANNEL_WAIT, 1))
        for channel in sorted(values):
            entries.append((channel, CHANNEL_KEEP))
        if ticks > 1:
            entries.append((CHANNEL_WAIT, ticks - 1))
    return ", ".join([str(len(entries))] + ["%d, %s" % (c, number(v)) for c, v in entries])


# ---- channel curves -------------------------------------------------------------------------------
# A vehicle's controls as curves: each channel a list of (tick, value) keys, straight between them
# and held after the last. The program sets, at tick 1 and then every `step` ticks, the channels
# whose sampled value changed, and waits; the channels keep their values in between (a vehicle
# reads them every tick). With `loop` the program jumps back to that tick's entries at the end and
# repeats from there for ever. A channel without a key at tick 0 has 0 until its first key.
CHANNEL_NEXT = 33


def curve_at(keys, tick):
    """The value of a curve ((tick, value) keys in order) at a tick."""
    if tick <= keys[0][0]:
        return keys[0][1] if tick == keys[0][0] else 0.0
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if t0 <= tick <= t1:
            return v0 + (v1 - v0) * (tick - t0) / float(t1 - t0) if t1 > t0 else v1
    return keys[-1][1]


def channel_curves(curves, length, step=5, loop=None):
    """curves: {channel: [(tick, value), ...]}; the program runs `length` ticks from tick 1 (then
    either stays or, with loop, goes back to tick `loop`). Returns the AnimData parameter text."""
    for channel, keys in curves.items():
        if not 0 <= channel < CHANNEL_WAIT or not keys or any(b[0] < a[0] for a, b in zip(keys, keys[1:])):
            raise ValueError("bad curve for channel %d" % channel)
    if step < 1 or length < 1 or (loop is not None and not 1 <= loop <= length):
        raise ValueError("bad step, length or loop")
    # Every key's own tick is sampled too, so that a value held for one tick is not missed.
    keyed = {t for keys in curves.values() for t, _ in keys if 1 <= t <= length}
    ticks = sorted(set(range(1, length + 1, step)) | keyed | ({loop} if loop is not None else set()))
    entries, held, starts = [(CHANNEL_WAIT, 1)], {}, {}
    for n, tick in enumerate(ticks):
        starts[tick] = len(entries)
        changed = False
        for channel in sorted(curves):
            value = round(curve_at(curves[channel], tick), 4)
            # At the loop's start every channel is set, as the program comes back there.
            if held.get(channel) != value or tick == loop:
                entries.append((channel, value))
                held[channel] = value
                changed = True
        until = ticks[n + 1] if n + 1 < len(ticks) else length + 1
        if not changed and tick != loop and entries[-1][0] == CHANNEL_WAIT and n > 0:
            entries[-1] = (CHANNEL_WAIT, entries[-1][1] + until - tick)  # nothing new: the wait goes on
        else:
            entries.append((CHANNEL_WAIT, until - tick))
    if loop is not None:
        # A jump to entry E is written E - 1: the task moves on by one after every entry.
        entries.append((CHANNEL_NEXT, starts[loop] - 1))
    return ", ".join([str(len(entries))] + ["%d, %s" % (c, number(v)) for c, v in entries])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
