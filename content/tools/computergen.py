#!/usr/bin/python3
"""Writes the mission computer's pictures as 32-bit Targa files, one per sprite of the device (the
converter makes "<name>.spr" of each): the device's frame over the whole screen, whole and with a
cracked glass ("overlay", "overlay_broken"), the battery gauge's case, the lamp's glow, the two
pointers, the arrow, plus, minus and sphere buttons in their three looks (normal, highlighted,
pressed), the objective and hud buttons, the compass, and the twenty map symbols.

    computergen.py FOLDER
"""
import math
import os
import struct
import sys

# The three looks of a button: its ink by state.
LOOKS = ((70, 130, 200), (150, 200, 255), (255, 255, 255))
SYMBOL_COLOURS = {"player": (80, 255, 80), "guard": (255, 70, 70), "camera": (255, 200, 60),
                  "computer": (90, 170, 255), "cabinet": (200, 150, 90), "mine": (255, 120, 0),
                  "sentrygun": (255, 60, 160), "scamera1": (255, 220, 90), "scamera2": (200, 170, 60),
                  "b": (255, 255, 255)}
# Strokes of the digits on a 3 x 5 grid: segments as (x0, y0, x1, y1), y from the top.
DIGITS = {
    "0": [(0, 0, 2, 0), (2, 0, 2, 4), (0, 4, 2, 4), (0, 0, 0, 4)],
    "1": [(1, 0, 1, 4)],
    "2": [(0, 0, 2, 0), (2, 0, 2, 2), (0, 2, 2, 2), (0, 2, 0, 4), (0, 4, 2, 4)],
    "3": [(0, 0, 2, 0), (2, 0, 2, 4), (0, 2, 2, 2), (0, 4, 2, 4)],
    "4": [(0, 0, 0, 2), (0, 2, 2, 2), (2, 0, 2, 4)],
    "5": [(0, 0, 2, 0), (0, 0, 0, 2), (0, 2, 2, 2), (2, 2, 2, 4), (0, 4, 2, 4)],
    "6": [(0, 0, 0, 4), (0, 0, 2, 0), (0, 2, 2, 2), (2, 2, 2, 4), (0, 4, 2, 4)],
    "7": [(0, 0, 2, 0), (2, 0, 2, 4)],
    "8": [(0, 0, 2, 0), (2, 0, 2, 4), (0, 4, 2, 4), (0, 0, 0, 4), (0, 2, 2, 2)],
    "9": [(0, 0, 2, 0), (2, 0, 2, 4), (0, 2, 2, 2), (0, 0, 0, 2), (0, 4, 2, 4)],
}
CLEAR = (0, 0, 0, 0)


def names():
    """Every picture's name, in the order the game loads the sprites."""
    result = ["overlay", "overlay_broken", "battery", "glowsprite", "pointer", "pointer_hand"]
    result += ["arrow%d_%d" % (k, s) for k in range(1, 5) for s in range(1, 4)]
    for kind in ("arrowup", "arrowdown", "plus", "minus", "sphere"):
        result += ["%s_%d" % (kind, s) for s in range(1, 4)]
    result += ["objective_1", "objective_2", "hud_1", "hud_2", "compass"]
    result += ["h_player", "h_guard", "h_camera", "h_computer", "h_cabinet", "h_mine"]
    result += ["h_%d" % d for d in range(10)] + ["h_sentrygun", "h_scamera1", "h_scamera2", "h_b"]
    return result


def near_segment(px, py, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width


def frame(u, v, broken):
    """The device around the screen: a dark casing with a lighter bevel; the screen area (where the
    pages show) is clear, as are the tab panel and the lamp's window."""
    inside = 0.12 < u < 0.89 and 0.08 < v < 0.80
    if inside:
        if broken:
            # Cracks from a point near the top right.
            for angle in (0.3, 1.1, 1.9, 2.6, 3.6, 4.4):
                x1, y1 = 0.72 + 0.5 * math.cos(angle), 0.22 + 0.5 * math.sin(angle)
                if near_segment(u, v, 0.72, 0.22, x1, y1, 0.002):
                    return (220, 230, 220, 200)
            if math.hypot(u - 0.72, v - 0.22) < 0.03:
                return (200, 210, 200, 120)
        return CLEAR
    if 0.2 < u < 0.33 and 0.79 < v < 0.94:
        return CLEAR  # the lamp's window
    edge = min(abs(u - 0.12), abs(u - 0.89), abs(v - 0.08), abs(v - 0.80))
    shade = 60 + int(40 * max(0.0, 1.0 - edge / 0.02))
    return (shade, shade + 4, shade, 255)


def arrow(u, v, direction):
    """A triangle pointing up (0), right (1), down (2) or left (3) inside a square."""
    for _ in range(direction):
        u, v = v, 1.0 - u
    return v > 0.2 and v < 0.8 and abs(u - 0.5) < (v - 0.2) * 0.55


def button(name, u, v):
    kind, _, state = name.rpartition("_")
    ink = LOOKS[int(state) - 1] if state.isdigit() and int(state) <= 3 else LOOKS[0]
    ring = abs(math.hypot(u - 0.5, v - 0.5) - 0.42) < 0.05
    shape = False
    if kind.startswith("arrow") and kind[5:].isdigit():
        shape = arrow(u, v, int(kind[5:]) - 1)
    elif kind == "arrowup":
        shape = arrow(u, v, 0)
    elif kind == "arrowdown":
        shape = arrow(u, v, 2)
    elif kind == "plus":
        shape = (abs(u - 0.5) < 0.08 and 0.25 < v < 0.75) or (abs(v - 0.5) < 0.08 and 0.25 < u < 0.75)
    elif kind == "minus":
        shape = abs(v - 0.5) < 0.08 and 0.25 < u < 0.75
    elif kind == "sphere":
        shape = math.hypot(u - 0.5, v - 0.5) < 0.3
    elif kind in ("objective", "hud"):
        shape = math.hypot(u - 0.5, v - 0.5) < 0.22
    return ink + (255,) if shape or ring else CLEAR


def symbol(name, u, v):
    key = name[2:]
    if key.isdigit():
        for x0, y0, x1, y1 in DIGITS[key]:
            if near_segment(u, v, 0.3 + 0.2 * x0, 0.15 + 0.175 * y0, 0.3 + 0.2 * x1, 0.15 + 0.175 * y1, 0.07):
                return (255, 255, 255, 255)
        return CLEAR
    r, g, b = SYMBOL_COLOURS[key]
    d = math.hypot(u - 0.5, v - 0.5)
    if key in ("camera", "scamera1", "scamera2"):
        inside = abs(u - 0.5) < 0.3 and abs(v - 0.5) < 0.2
    elif key == "mine":
        inside = d < 0.3 or (d < 0.42 and int(math.atan2(v - 0.5, u - 0.5) * 8 / math.pi) % 2 == 0)
    elif key in ("computer", "cabinet"):
        inside = abs(u - 0.5) < 0.32 and abs(v - 0.5) < 0.32 and not (abs(u - 0.5) < 0.2 and abs(v - 0.5) < 0.2)
    elif key == "b":
        inside = abs(d - 0.35) < 0.07
    else:
        inside = d < 0.35
    return (r, g, b, 255) if inside else CLEAR


def pixel(name, u, v):
    """The picture at u, v in 0..1, v from the top."""
    if name in ("overlay", "overlay_broken"):
        return frame(u, v, name == "overlay_broken")
    if name == "battery":
        outline = min(u - 0.15, 0.85 - u, v - 0.12, 0.95 - v)
        cap = 0.38 < u < 0.62 and 0.04 < v < 0.12
        return (200, 200, 200, 255) if cap or 0.0 <= outline < 0.05 else CLEAR
    if name == "glowsprite":
        a = max(0.0, 1.0 - math.hypot(u - 0.5, v - 0.5) * 2.0)
        return (255, 255, 255, int(255 * a * a))
    if name == "pointer":
        return (255, 255, 255, 255) if u < 0.7 and v < 0.9 and v > u * 0.5 and u > (v - 0.5) * 0.2 and u + v < 1.1 \
            else CLEAR
    if name == "pointer_hand":
        palm = 0.25 < u < 0.75 and 0.45 < v < 0.9
        fingers = any(abs(u - x) < 0.06 and 0.15 < v < 0.5 for x in (0.31, 0.44, 0.57, 0.70))
        return (255, 230, 200, 255) if palm or fingers else CLEAR
    if name == "compass":
        ring = abs(math.hypot(u - 0.5, v - 0.5) - 0.45) < 0.03
        needle = abs(u - 0.5) < (v - 0.1) * 0.15 and v < 0.5
        south = abs(u - 0.5) < (0.9 - v) * 0.15 and v >= 0.5
        if needle:
            return (255, 60, 60, 255)
        return (220, 220, 220, 255) if ring or south else CLEAR
    if name.startswith("h_"):
        return symbol(name, u, v)
    return button(name, u, v)


def size_of(name):
    if name in ("overlay", "overlay_broken"):
        return 256
    if name.startswith("h_") or name in ("pointer", "pointer_hand"):
        return 16
    return 32


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for name in names():
        size = size_of(name)
        data = bytearray()
        for y in range(size):  # rows from the bottom
            for x in range(size):
                r, g, b, a = pixel(name, (x + 0.5) / size, 1.0 - (y + 0.5) / size)
                data += bytes((b, g, r, a))
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
        with open(os.path.join(folder, name + ".tga"), "wb") as handle:
            handle.write(header + bytes(data))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    write(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
