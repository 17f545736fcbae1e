#!/usr/bin/python3
"""Makes a level's navigation graph file from a description of the level, so that guards and
squads find their way without the level editor.
    graphgen.py DESCRIPTION.json OUT.dat
    graphgen.py --corpus FOLDER    (the seed inputs of the graph and cover readers' fuzz targets)
or, from a content script, graphgen.make(description, out_path) -> (nodes, capacity, links), and
graphgen.make_cover(nodes, placed_boxes(objects, models), out_path) for the graph's cover file.

The description (metres, z up; JSON or a dict):
  heightmap   the .thm file heightmapgen.py wrote; "size": the terrain's width in metres (centred)
  grid        {"half": H, "step": S}: candidate nodes every S metres over [-H, H] squared
  water       [[x, y, radius]] circles where nobody walks (a lake and its shore)
  leave_out   [[x, y, radius]] spots without nodes (crates, lamps)
  buildings   [{"at": [x, y], "footprint": [w, d], "rooms": [[x0, y0, x1, y1, floor]],
                "doors": [[x, y, "x"|"y"]]}] in the building's frame; a door's axis is the wall's
              normal; one NODECRITERIA_DOOR node stands on each side of each doorway
  rings       [[x, y, half_w, half_d, count]] patrol rings: nodes on a rectangle, linked in turn
  anchors     [[x, y]] nodes that must be in the graph (spawn areas, a lake path); the graph is
              kept to what joins them, and the build fails when one of them reaches not all others
Candidate nodes stand on walkable ground: no steeper than 35 degrees around them, not in water,
not in a building's footprint, not on a spot left out. Neighbours (8 around on the grid, anything
within 1.6 steps for the other nodes) are linked when their segment crosses no building wall and
no step steeper than 35 degrees. The file is the tagged form: the magic 0xFFEEDDCC, "nMaxNodes",
the eight parameters of each node, the three of each link, every name stored as its hash.
Deterministic: the same description gives the same bytes.
"""
import json
import math
import re
import struct
import sys

import numpy as np

METRE = 4096.0
MAGIC = 0xFFEEDDCC
MAX_NODES = 2000
SLOPE = math.tan(math.radians(35.0))
TYPE_UINT, TYPE_INT, TYPE_FLOAT, TYPE_VECTOR, TYPE_STRING = 4, 5, 6, 8, 9


def name_hash(name):
    """The 32-bit sum of the characters (signed bytes, a-z upper-cased) times 1, 318, 635, ..."""
    total, factor = 0, 1
    for c in name.encode("latin-1"):
        if ord("a") <= c <= ord("z"):
            c -= 32
        if c >= 128:
            c -= 256
        total = (total + c * factor) & 0xFFFFFFFF
        factor = (factor + 317) % 65536
    return total


def value(kind, v):
    if kind == TYPE_UINT:
        return struct.pack("<BI", kind, v)
    if kind == TYPE_INT:
        return struct.pack("<Bi", kind, v)
    if kind == TYPE_FLOAT:
        return struct.pack("<Bf", kind, v)
    if kind == TYPE_VECTOR:
        return struct.pack("<B3d", kind, *v)
    text = v.encode("latin-1")[:254] + b"\0"
    return struct.pack("<BB", kind, len(text)) + text


def parameter(name, kind, v):
    return value(TYPE_UINT, name_hash(name)) + struct.pack("<BB", 0, kind) + value(kind, v)


def graph_bytes(nodes, links, capacity):
    """nodes: [(x, y, z, radius, criteria)] in metres; links: [(a, b)]."""
    out = [struct.pack("<I", MAGIC), parameter("nMaxNodes", TYPE_INT, capacity)]
    for n, (x, y, z, radius, criteria) in enumerate(nodes):
        out += [parameter("nNodeID", TYPE_INT, n), parameter("tNodePosition", TYPE_VECTOR, (x * METRE, y * METRE, z * METRE)),
                parameter("vNodeGamma", TYPE_FLOAT, 0.0), parameter("vNodeRadius", TYPE_FLOAT, radius),
                parameter("nNodeMaterial", TYPE_INT, -1), parameter("vNodeLightValue", TYPE_FLOAT, 0.0),
                parameter("nNodeOnTerrain", TYPE_INT, 0 if criteria == "NODECRITERIA_DOOR" or z > 0.1 else 1),
                parameter("nNodeCriteria", TYPE_STRING, criteria)]
    for a, b in links:
        out += [parameter("nLinkID1", TYPE_INT, a), parameter("nLinkID2", TYPE_INT, b), parameter("eLinkType", TYPE_INT, 0)]
    return b"".join(out)


class Ground:
    """Heights of a heightmapgen.py map laid centred over a terrain of `size` metres."""

    def __init__(self, path, size):
        with open(path, "rb") as handle:
            data = handle.read()
        width, height = struct.unpack_from("<2I", data, 44)
        self.heights = np.frombuffer(data, dtype="<f4", count=width * height, offset=52).reshape(height, width) / METRE
        self.size, self.width, self.height = float(size), width, height

    def at(self, x, y):
        """Bilinear height at a point (metres), the edge value outside."""
        u = np.clip((np.asarray(x) / self.size + 0.5) * (self.width - 1), 0, self.width - 1.001)
        v = np.clip((np.asarray(y) / self.size + 0.5) * (self.height - 1), 0, self.height - 1.001)
        j, i = np.floor(u).astype(int), np.floor(v).astype(int)
        fu, fv = u - j, v - i
        h = self.heights
        return (h[i, j] * (1 - fu) * (1 - fv) + h[i, j + 1] * fu * (1 - fv) + h[i + 1, j] * (1 - fu) * fv +
                h[i + 1, j + 1] * fu * fv)

    def walkable(self, x, y, reach=1.0):
        """No steeper than 35 degrees towards any of eight points `reach` metres around."""
        angles = np.arange(8) * (math.pi / 4)
        around = self.at(x + reach * np.cos(angles), y + reach * np.sin(angles))
        return bool(np.all(np.abs(around - self.at(x, y)) <= SLOPE * reach))

    def passable(self, a, b):
        """The ground between two points has no step steeper than 35 degrees."""
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        count = max(2, int(math.ceil(length / 0.5)) + 1)
        t = np.linspace(0.0, 1.0, count)
        z = self.at(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        return bool(np.all(np.abs(np.diff(z)) <= SLOPE * length / (count - 1) + 1e-9))


def crosses_box(a, b, box):
    """The segment a-b meets the rectangle (x0, y0, x1, y1) (slab test)."""
    t0, t1 = 0.0, 1.0
    for k, (lo, hi) in enumerate(((box[0], box[2]), (box[1], box[3]))):
        d = b[k] - a[k]
        if abs(d) < 1e-12:
            if a[k] < lo or a[k] > hi:
                return False
            continue
        u, w = (lo - a[k]) / d, (hi - a[k]) / d
        t0, t1 = max(t0, min(u, w)), min(t1, max(u, w))
        if t0 > t1:
            return False
    return True


def components(count, links):
    parent = list(range(count))

    def find(n):
        while parent[n] != n:
            parent[n] = parent[parent[n]]
            n = parent[n]
        return n
    for a, b in links:
        parent[find(a)] = find(b)
    return [find(n) for n in range(count)]


def make(level, out_path, marks=None):
    """Writes the graph of the level description; returns (nodes, capacity, links). A marks dict
    is filled with the final ids of the placed nodes a patrol may be sent to: "rings" (one list
    per ring, in ring order), "rooms" (one list per room of each building) and "doors" (the two
    nodes of each doorway, outside or first room first)."""
    ground = Ground(level["heightmap"], level["size"])
    water = level.get("water", [])
    spots = level.get("leave_out", [])
    buildings = level.get("buildings", [])
    footprints = []
    for b in buildings:
        (bx, by), (w, d) = b["at"], b["footprint"]
        footprints.append((bx - w / 2, by - d / 2, bx + w / 2, by + d / 2))

    def free(x, y, margin):
        if any(math.hypot(x - cx, y - cy) < r + margin for cx, cy, r in water + spots):
            return False
        return not any(f[0] - margin <= x <= f[2] + margin and f[1] - margin <= y <= f[3] + margin for f in footprints)

    nodes, fixed, links = [], [], set()   # fixed: nodes that are never dropped

    def add(x, y, z, radius, criteria="", keep=False):
        nodes.append((x, y, z, radius, criteria))
        fixed.append(keep)
        return len(nodes) - 1

    # The grid over walkable open ground.
    half, step = level["grid"]["half"], level["grid"]["step"]
    ticks = np.arange(-half, half + 1e-9, step)
    grid = {}
    for gi, y in enumerate(ticks):
        for gj, x in enumerate(ticks):
            x, y = float(x), float(y)
            if free(x, y, 1.0) and ground.walkable(x, y):
                grid[(gj, gi)] = add(x, y, float(ground.at(x, y)), step / 2.0)
    outdoor = list(range(len(nodes)))

    def link(a, b):
        if a != b:
            links.add((min(a, b), max(a, b)))

    def open_way(a, b):
        pa, pb = nodes[a], nodes[b]
        if any(crosses_box(pa, pb, f) for f in footprints):
            return False
        if any(math.hypot(cx - (pa[0] + pb[0]) / 2, cy - (pa[1] + pb[1]) / 2) < r for cx, cy, r in water):
            return False
        return ground.passable(pa, pb)

    for (gj, gi), n in grid.items():
        for dj, di in ((1, 0), (0, 1), (1, 1), (1, -1)):
            m = grid.get((gj + dj, gi + di))
            if m is not None and open_way(n, m):
                link(n, m)

    def join_outdoors(n, reach):
        """Links a placed outdoor node to the grid and placed nodes around it."""
        for m in outdoor:
            if m != n and math.hypot(nodes[m][0] - nodes[n][0], nodes[m][1] - nodes[n][1]) <= reach and open_way(n, m):
                link(n, m)

    # Patrol rings and anchors stand outdoors; they join the grid around them.
    placed = {"rings": [], "rooms": [], "doors": []}
    for cx, cy, hw, hd, count in level.get("rings", []):
        ring = []
        for k in range(count):
            a = 2 * math.pi * k / count
            # On the rectangle: the point of the ray from the centre.
            s = min(hw / max(abs(math.cos(a)), 1e-9), hd / max(abs(math.sin(a)), 1e-9))
            x, y = cx + s * math.cos(a), cy + s * math.sin(a)
            ring.append(add(x, y, float(ground.at(x, y)), 1.0, keep=True))
        placed["rings"].append(ring)
        for k, n in enumerate(ring):
            link(n, ring[(k + 1) % len(ring)])
        for n in ring:
            outdoor.append(n)
        for n in ring:
            join_outdoors(n, 1.6 * step)
    anchors = []
    for x, y in level.get("anchors", []):
        n = add(float(x), float(y), float(ground.at(x, y)), 2.0, keep=True)
        anchors.append(n)
        outdoor.append(n)
        join_outdoors(n, 1.6 * step)

    # Buildings: nodes in each room, a door node on each side of each doorway.
    for b in buildings:
        bx, by = b["at"]
        rooms = [(bx + x0, by + y0, bx + x1, by + y1, z) for x0, y0, x1, y1, z in b["rooms"]]
        members = [[] for _ in rooms]
        for r, (x0, y0, x1, y1, z) in enumerate(rooms):
            cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
            for fx, fy in ((-0.25, 0.2), (0.25, -0.2)):
                members[r].append(add(cx + fx * (x1 - x0), cy + fy * (y1 - y0), z, 1.0, keep=True))

        def room_of(x, y):
            for r, (x0, y0, x1, y1, z) in enumerate(rooms):
                if x0 <= x <= x1 and y0 <= y <= y1:
                    return r
            return None
        for dx, dy, axis in b["doors"]:
            x, y = bx + dx, by + dy
            sides = []
            for sign in (-1.0, 1.0):
                px, py = (x + 0.8 * sign, y) if axis == "x" else (x, y + 0.8 * sign)
                r = room_of(px, py)
                n = add(px, py, rooms[r][4] if r is not None else float(ground.at(px, py)), 0.5, "NODECRITERIA_DOOR",
                        keep=True)
                sides.append(n)
                if r is not None:
                    members[r].append(n)
                else:
                    outdoor.append(n)
                    join_outdoors(n, 1.6 * step)
            link(sides[0], sides[1])
            placed["doors"].append(sides)
        placed["rooms"] += [list(group[:2]) for group in members]
        for group in members:
            for k, n in enumerate(group):
                for m in group[k + 1:]:
                    link(n, m)

    # Keep what joins the fixed nodes; every fixed node must then reach every other.
    links = sorted(links)
    roots = components(len(nodes), links)
    keep_root = roots[fixed.index(True)] if any(fixed) else max(set(roots), key=roots.count)
    lost = [n for n in range(len(nodes)) if fixed[n] and roots[n] != keep_root]
    if lost:
        raise SystemExit("graphgen: nodes %s (%s) reach not all others" % (lost, [nodes[n][:2] for n in lost]))
    kept = [n for n in range(len(nodes)) if roots[n] == keep_root]
    renumber = {old: new for new, old in enumerate(kept)}
    nodes = [nodes[n] for n in kept]
    links = [(renumber[a], renumber[b]) for a, b in links if a in renumber and b in renumber]
    if len(nodes) > MAX_NODES:
        raise SystemExit("graphgen: %d nodes, more than %d" % (len(nodes), MAX_NODES))
    if marks is not None:
        # Every node a patrol walks to must be reachable: a guard sent to one that is not dies.
        for key, groups in placed.items():
            for group in groups:
                if any(n not in renumber for n in group):
                    raise SystemExit("graphgen: a patrol node of %s is cut off" % key)
            marks[key] = [[renumber[n] for n in group] for group in groups]
    check = components(len(nodes), links)
    if len(set(check)) != 1:
        raise SystemExit("graphgen: the graph falls apart into %d parts" % len(set(check)))
    capacity = min(MAX_NODES, (len(nodes) + 99) // 100 * 100)
    with open(out_path, "wb") as handle:
        handle.write(graph_bytes(nodes, links, capacity))
    return len(nodes), capacity, len(links)


def old_graph_bytes(nodes, links, capacity, optional):
    """The older fixed layout (no magic, no names); `optional` adds each node's light and material."""
    out = [value(TYPE_INT, len(nodes)), value(TYPE_INT, capacity), value(TYPE_INT, len(links))]
    for n, (x, y, z, radius, criteria) in enumerate(nodes):
        out += [value(TYPE_INT, n), value(TYPE_VECTOR, (x * METRE, y * METRE, z * METRE)), value(TYPE_FLOAT, 0.0),
                value(TYPE_FLOAT, radius)]
        if optional:
            out += [value(TYPE_FLOAT, 0.5), value(TYPE_INT, -1)]
        out.append(value(TYPE_STRING, criteria))
    for a, b in links:
        out += [value(TYPE_INT, a), value(TYPE_INT, b), value(TYPE_INT, 0)]
    return b"".join(out)


def cover_bytes(records):
    """A cover file: an RGX container "AICC" with "AICH" (count, version 1) and an "AICN" of 144
    bytes per record (two unused words, flags, 32 direction masks, node id); alignment 4."""
    chunks = [(b"AICH", struct.pack("<2I", len(records), 1))]
    chunks += [(b"AICN", struct.pack("<3I32Ii", 0, 0, 0, *masks, node)) for node, masks in records]
    body = b""
    for k, (tag, data) in enumerate(chunks):
        nxt = 0 if k == len(chunks) - 1 else 16 + len(data)
        body += tag + struct.pack("<3I", len(data), 4, nxt) + data
    return b"RGXF" + struct.pack("<3I", 20 + len(body), 4, 0) + b"AICC" + body


# The cover rays the game casts from each node: four heights above it and the reach (metres), and
# the number of directions.
COVER_HEIGHTS = (1228.8 / METRE, 2048.0 / METRE, 4915.2 / METRE, 7782.4 / METRE)
COVER_REACH = 8192.0 / METRE
COVER_DIRECTIONS = 32


def model_boxes(args):
    """The solid parts of a modelgen.py model (its arguments after OUT.mef) as boxes (centre,
    half sizes) in metres, z up: boxes as they are, cylinders by their bounding boxes; quads
    (portals), points and vertices are not solid."""
    zup = "--zup" in args
    boxes = []
    for arg in args:
        kind = arg.split(":", 1)[0]
        if kind not in ("box", "cyl"):
            continue
        numbers, _, centre = arg.split(":")[1].partition("@")
        numbers = [float(v) for v in numbers.split(",")]
        c = [float(v) for v in centre.split(",")] if centre else [0.0, 0.0, 0.0]
        size = numbers if kind == "box" else [2 * numbers[0], numbers[1], 2 * numbers[0]]
        if zup:   # y up, +z south: (x, y, z) -> (x, -z, y)
            c, size = [c[0], -c[2], c[1]], [size[0], size[2], size[1]]
        boxes.append((tuple(c), tuple(s / 2.0 for s in size)))
    return boxes


def placed_boxes(objects_path, models):
    """The boxes (centre, half sizes, turn about z; metres) of every object an object file places
    at its top level with one of the models {name: modelgen arguments} (and the models attached to
    it): position from the line's first three numbers, the turn about z from its sixth (an
    orientation of three angles) or, with four or five numbers, its fourth (one angle)."""
    out = []
    number = re.compile(r"^-?\d+(\.\d*)?([eE]-?\d+)?$")
    with open(objects_path) as handle:
        for line in handle:
            if not line.startswith("Task_New("):
                continue
            fields = [f.strip() for f in line.rstrip().rstrip(",;)").split(",")][3:]
            strings = [f.strip('"') for f in fields if f.startswith('"')]
            numbers = [float(f) for f in fields if number.match(f)]
            name = next((s for s in strings if s in models), None)
            if name is None or len(numbers) < 3:
                continue
            turn = numbers[5] if len(numbers) >= 6 else (numbers[3] if len(numbers) >= 4 else 0.0)
            at = [v / METRE for v in numbers[:3]]
            names = [name] + [models[name][k + 1].split("@")[0] for k, a in enumerate(models[name][:-1])
                              if a == "--attach" and models[name][k + 1].split("@")[0] in models]
            c, s = math.cos(turn), math.sin(turn)
            for m in names:
                for (x, y, z), half in model_boxes(models[m]):
                    out.append(((at[0] + c * x - s * y, at[1] + s * x + c * y, at[2] + z), half, turn))
    return out


def ray_hits_box(start, direction, length, box):
    """A horizontal ray from outside a turned box enters it within the length."""
    (cx, cy, cz), (hx, hy, hz), turn = box
    if abs(start[2] - cz) > hz:
        return False
    c, s = math.cos(turn), math.sin(turn)
    px, py = start[0] - cx, start[1] - cy
    lx, ly = c * px + s * py, -s * px + c * py
    dx, dy = c * direction[0] + s * direction[1], -s * direction[0] + c * direction[1]
    if abs(lx) < hx and abs(ly) < hy:
        return False
    t0, t1 = 0.0, length
    for p, d, h in ((lx, dx, hx), (ly, dy, hy)):
        if abs(d) < 1e-12:
            if abs(p) > h:
                return False
            continue
        u, w = (-h - p) / d, (h - p) / d
        t0, t1 = max(t0, min(u, w)), min(t1, max(u, w))
        if t0 > t1:
            return False
    return True


def node_cover(at, boxes):
    """The 32 direction masks of a node (bit h: the ray at height h is stopped within reach by a
    box), and whether the node keeps a record: at least three directions covered low but not at
    the top height. The game's rays leave out the objects outside the world's tree, the terrain
    among them, so the ground gives no cover."""
    near = [b for b in boxes if math.hypot(b[0][0] - at[0], b[0][1] - at[1]) <= COVER_REACH + math.hypot(*b[1][:2])]
    masks = []
    for i in range(COVER_DIRECTIONS):
        a = i * 2.0 * math.pi / COVER_DIRECTIONS
        d = (math.cos(a), math.sin(a))
        mask = 0
        for h, height in enumerate(COVER_HEIGHTS):
            start = (at[0], at[1], at[2] + height)
            if any(ray_hits_box(start, d, COVER_REACH, b) for b in near):
                mask |= 1 << h
        masks.append(mask)
    return masks, sum(1 for m in masks if (m & 7) and not (m & 8)) >= 3


def make_cover(nodes, boxes, out_path):
    """Writes the cover file of a graph's nodes {id: (x, y, z) metres} over the boxes
    (placed_boxes); returns the number of records."""
    records = []
    for node in sorted(nodes):
        masks, kept = node_cover(nodes[node], boxes)
        if kept:
            records.append((node, masks))
    with open(out_path, "wb") as handle:
        handle.write(cover_bytes(records))
    return len(records)


def write_corpus(folder):
    import os
    nodes = [(0.0, 0.0, 0.0, 1.0, ""), (6.0, 0.0, 0.0, 1.0, "NODECRITERIA_DOOR"),
             (6.0, 6.0, 0.25, 0.5, "NODECRITERIA_DOOR | NODECRITERIA_STAIR")]
    links = [(0, 1), (1, 2)]
    seeds = {
        "game_graph_tagged": {"empty": graph_bytes([], [], 0)[4:], "three": graph_bytes(nodes, links, 100)[4:]},
        "game_graph_old": {"plain": old_graph_bytes(nodes, links, 100, False),
                           "optional": old_graph_bytes(nodes, links, 100, True)},
        "game_graph_cover": {"none": cover_bytes([]),
                             "three": cover_bytes([(n, [7 if d < 4 else 0 for d in range(32)]) for n in range(3)])},
    }
    for target, files in seeds.items():
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, target, name), "wb") as handle:
                handle.write(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "--corpus":
        write_corpus(argv[2])
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1]) as handle:
        level = json.load(handle)
    print("%d nodes, capacity %d, %d links" % make(level, argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
