#!/usr/bin/python3
"""Draws a level's plan for the mission computer's plan page as a 32-bit Targa picture (the
converter makes a sprite of it): a square of the level seen from above on the device's dark
screen, with a grid every 10 m, the water, the buildings with their rooms and doors, the patrol
rings, the small things (crates, lamps) and the marks of the player's start, the guards and the
security cameras. Everything comes from the level's own layout, given as a JSON file:

    {"centre": [x, y], "half": metres, "water": [[x, y, radius]],
     "buildings": [{"at": [x, y], "footprint": [w, d], "rooms": [[x0, y0, x1, y1, z]],
                    "doors": [[x, y, "x" or "y"]]}],
     "rings": [[x, y, half_w, half_d, nodes]], "things": [[x, y, radius]],
     "marks": [{"kind": "player" | "guard" | "camera", "at": [x, y]}]}

(metres, x east, y north; room and door places in the building's own frame).

    plangen.py LAYOUT.json OUT.tga [SIZE]
"""
import json
import math
import struct
import sys

BACKGROUND = (8, 20, 16, 255)
GRID = (20, 52, 40, 255)
WATER = (30, 70, 150, 255)
WALL = (150, 220, 170, 255)
FLOOR = (40, 80, 60, 255)
DOOR = (8, 20, 16, 255)
RING = (90, 130, 100, 255)
THING = (120, 160, 130, 255)
MARKS = {"player": (80, 255, 80, 255), "guard": (255, 70, 70, 255), "camera": (255, 200, 60, 255)}


class Plan:
    def __init__(self, layout, size):
        self.size = size
        self.cx, self.cy = layout["centre"]
        self.half = float(layout["half"])
        self.pixels = [[BACKGROUND] * size for _ in range(size)]  # rows from the top

    def to_pixel(self, x, y):
        """A level point (metres) as a pixel position: north up."""
        u = (x - self.cx + self.half) / (2.0 * self.half) * self.size
        v = (self.cy + self.half - y) / (2.0 * self.half) * self.size
        return u, v

    def scale(self, metres):
        return metres / (2.0 * self.half) * self.size

    def put(self, u, v, colour):
        iu, iv = int(math.floor(u)), int(math.floor(v))
        if 0 <= iu < self.size and 0 <= iv < self.size:
            self.pixels[iv][iu] = colour

    def fill(self, test, colour, box):
        u0, v0, u1, v1 = (int(math.floor(c)) for c in box)
        for v in range(max(0, v0), min(self.size, v1 + 1)):
            for u in range(max(0, u0), min(self.size, u1 + 1)):
                if test(u + 0.5, v + 0.5):
                    self.pixels[v][u] = colour

    def disc(self, x, y, radius, colour):
        u, v = self.to_pixel(x, y)
        r = max(self.scale(radius), 1.0)
        self.fill(lambda a, b: (a - u) ** 2 + (b - v) ** 2 <= r * r, colour, (u - r, v - r, u + r, v + r))

    def rect(self, x0, y0, x1, y1, colour):
        u0, v1 = self.to_pixel(x0, y0)
        u1, v0 = self.to_pixel(x1, y1)
        self.fill(lambda a, b: u0 <= a <= u1 and v0 <= b <= v1, colour, (u0, v0, u1, v1))

    def line(self, x0, y0, x1, y1, colour):
        u0, v0 = self.to_pixel(x0, y0)
        u1, v1 = self.to_pixel(x1, y1)
        steps = int(max(abs(u1 - u0), abs(v1 - v0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.put(u0 + (u1 - u0) * t, v0 + (v1 - v0) * t, colour)

    def outline(self, x0, y0, x1, y1, colour):
        for a, b, c, d in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
            self.line(a, b, c, d, colour)

    def grid(self, step):
        first = math.ceil((self.cx - self.half) / step) * step
        x = first
        while x <= self.cx + self.half:
            self.line(x, self.cy - self.half, x, self.cy + self.half, GRID)
            x += step
        first = math.ceil((self.cy - self.half) / step) * step
        y = first
        while y <= self.cy + self.half:
            self.line(self.cx - self.half, y, self.cx + self.half, y, GRID)
            y += step

    def building(self, b):
        bx, by = b["at"]
        w, d = b["footprint"]
        self.rect(bx - w / 2, by - d / 2, bx + w / 2, by + d / 2, FLOOR)
        self.outline(bx - w / 2, by - d / 2, bx + w / 2, by + d / 2, WALL)
        for x0, y0, x1, y1, _z in b.get("rooms", []):
            self.outline(bx + x0, by + y0, bx + x1, by + y1, WALL)
        for x, y, axis in b.get("doors", []):
            # A gap of 1 m in the wall the door stands in.
            if axis == "y":
                self.line(bx + x - 0.5, by + y, bx + x + 0.5, by + y, DOOR)
            else:
                self.line(bx + x, by + y - 0.5, bx + x, by + y + 0.5, DOOR)

    def ring(self, x, y, hw, hd, nodes):
        corners = [(x + hw * math.cos(2 * math.pi * k / nodes), y + hd * math.sin(2 * math.pi * k / nodes))
                   for k in range(nodes)]
        for k in range(nodes):
            (a, b), (c, d) = corners[k], corners[(k + 1) % nodes]
            self.line(a, b, c, d, RING)

    def mark(self, kind, x, y):
        """A mark 5 pixels across: a filled square for the player, a cross for a guard, a diamond for
        a camera."""
        u, v = self.to_pixel(x, y)
        colour = MARKS[kind]
        for du in range(-2, 3):
            for dv in range(-2, 3):
                if kind == "player" or (kind == "guard" and abs(du) == abs(dv)) or \
                        (kind == "camera" and abs(du) + abs(dv) <= 2):
                    self.put(u + du, v + dv, colour)

    def write(self, path):
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, self.size, self.size, 32, 8)
        data = bytearray()
        for row in reversed(self.pixels):  # rows from the bottom
            for r, g, b, a in row:
                data += bytes((b, g, r, a))
        with open(path, "wb") as handle:
            handle.write(header + bytes(data))


def draw(layout, size=256):
    plan = Plan(layout, size)
    plan.grid(10.0)
    for x, y, radius in layout.get("water", []):
        plan.disc(x, y, radius, WATER)
    for ring in layout.get("rings", []):
        plan.ring(*ring)
    for b in layout.get("buildings", []):
        plan.building(b)
    for x, y, radius in layout.get("things", []):
        plan.disc(x, y, radius, THING)
    for m in layout.get("marks", []):
        plan.mark(m["kind"], *m["at"])
    return plan


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1]) as handle:
        layout = json.load(handle)
    draw(layout, int(argv[3]) if len(argv) == 4 else 256).write(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
