#!/usr/bin/python3
"""Writes model description scripts (".mef") of boxes and cylinders, so that models can be made
without a modelling tool.

    modelgen.py OUT.mef [--bones] [--closed] [--clockwise] [--zup] [--scale S] [--attach NAME@X,Y,Z] [bone:...] PART [PART ...]

A PART is  box:SX,SY,SZ@X,Y,Z:MATERIAL[:TEXTURE],  cyl:RADIUS,HEIGHT,SEGMENTS@X,Y,Z:MATERIAL[:TEXTURE]
or  quad:AXIS,SU,SV@X,Y,Z:MATERIAL[:TEXTURE]  (position of the part's centre). A quad is one
rectangle facing along AXIS (1, 2, 3 for +x, +y, +z; negative for the other way), SU and SV wide
along the two other axes in order; a material named "portalNNN..." makes it portal NNN.
A  point:NAME@X,Y,Z[:BONE]  is a magic point (attach object) of that name at that position, turned
90 degrees about z when the name ends in "90"; a NAME written with a "^" after it (not part of the
name) has its x axis turned up along z and its z axis along -x (a main rotor spins about its x).
--attach (repeatable) places an attach object of that name, unturned, at X,Y,Z: a model of that
name is then created with this one (a room of a building). Every part gets its material (parts may share one by name) with
texture coordinates on every side; a named texture that is not there yet is written beside OUT as a
small Targa picture, so that the converter's texture script finds it. With --bones the first part is the root bone and every other
part a bone under it, placed at its centre and named part0, part1 ...; each vertex follows its part's
bone with weight 1 and is given relative to it, which makes a bone model (CreateCompleteModelBone).
A skeleton of named bones is described instead by  bone:NAME@X,Y,Z[:PARENT]  arguments (with
--bones): a bone of that name (at most 16 characters) whose joint is at X,Y,Z, under the bone named
PARENT (by default the first bone; the first bone is the root); the parts after a bone belong to it
and turn about its joint. A point's BONE may be a bone's number or its name.
A  vertex:X,Y,Z[:BONE]  is a model point (the model's numbered points, in the order given): with
bones it is written relative to its bone's joint (default the root) and names the bone by its place
in the converted skeleton, where the game turns and moves it with the bone. With --closed the sides
of a part share their corners, so that every part is a closed mesh: the form a shadow-volume model
(CreateShadowVolume) needs; keep its cylinders at 10 segments or fewer, as the game's shadows take
at most 32 corners and 32 possible silhouette edges per part. With --clockwise every face lists its
corners clockwise seen from outside (the default is counter-clockwise): the order in which the
collision test of the game takes the outside of a face as its front. With --zup the parts are
described with y up (a cylinder stands along y) and the model is written with z up, as the world
stands: every position, normal and bone offset (x, y, z) becomes (x, -z, y), so the description's
+z side faces the world's -y (south).

    modelgen.py --explosives DIR

writes the explosives' and the mounted gun's descriptions into DIR (see EXPLOSIVE_MODELS).
"""
import math
import os
import struct
import sys


def write_targa(path, pixel):
    """An 8 x 8 Targa picture (uncompressed, 24 bits) of pixel(x, y), (red, green, blue) each."""
    pixels = bytearray()
    for y in range(8):
        for x in range(8):
            r, g, b = pixel(x, y)
            pixels += bytes((b, g, r))
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 24, 0) + bytes(pixels))


def write_texture(path):
    """An 8 x 8 chequered grey picture."""
    write_targa(path, lambda x, y: (0x90, 0x90, 0x90) if (x // 2 + y // 2) % 2 else (0x60, 0x60, 0x60))


def z_up(v):
    """A y-up position or direction turned a quarter about x, so that y goes to z."""
    return (v[0], -v[2], v[1])


class Description:
    def __init__(self, closed=False, folder=".", clockwise=False, zup=False):
        self.closed = closed
        self.turn = z_up if zup else (lambda v: tuple(v))
        self.clockwise = clockwise
        self.shared = {}  # corner text -> vertex index, within the part being written
        self.folder = folder
        self.lines = []
        self.vertices = 0
        self.normals = 0
        self.faces = 0
        self.materials = {}

    def material(self, name, texture):
        if name not in self.materials:
            index = len(self.materials)
            self.materials[name] = index
            self.lines.append('Material(%d, "%s", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);' % (index, name))
            if texture:
                if not os.path.exists(os.path.join(self.folder, texture)):
                    write_texture(os.path.join(self.folder, texture))
                self.lines.append('DiffuseTMap(%d, "%s", 0);' % (index, texture))
        return self.materials[name]

    def vertex(self, position):
        """(index, is new) of the vertex at position; shared within a part when closed."""
        text = ", ".join("%g" % v for v in self.turn(position))
        if self.closed and text in self.shared:
            return self.shared[text], False
        self.lines.append("Vertex(%d, %s);" % (self.vertices, text))
        self.shared[text] = self.vertices
        self.vertices += 1
        return self.vertices - 1, True

    def normal(self, direction):
        self.lines.append("Normal(%d, %s, 0,0,0,0);" % (self.normals, ", ".join("%g" % v for v in self.turn(direction))))
        self.normals += 1
        return self.normals - 1

    def face(self, corners, normals, material, uvs):
        if self.clockwise:
            corners, normals, uvs = (tuple(v[i] for i in (0, 2, 1)) for v in (corners, normals, uvs))
        self.lines.append("Face(%d, %d,%d,%d, %d,%d,%d, %d);" % ((self.faces,) + tuple(corners) + tuple(normals) + (material,)))
        self.lines.append("UV(%d, %s);" % (self.faces, ", ".join("%g,%g" % uv for uv in uvs)))
        self.faces += 1


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def box_sides(size, centre):
    """(corner positions, normal, uvs) of the six sides, two triangles each."""
    hx, hy, hz = (s / 2.0 for s in size)
    sides = []
    for axis in range(3):
        for sign in (-1.0, 1.0):
            u_axis, v_axis = [a for a in range(3) if a != axis]
            quad = []
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = sign
                p[u_axis] = du * (sign if axis != 1 else -sign)
                p[v_axis] = dv
                quad.append(add(centre, (p[0] * hx, p[1] * hy, p[2] * hz)))
            normal = [0.0, 0.0, 0.0]
            normal[axis] = sign
            sides.append((quad, tuple(normal)))
    return sides


def write_part(desc, kind, numbers, centre, material, origin):
    """Adds one part; its vertices are given relative to origin (its bone) as well."""
    uv_quad = ((0, 0), (1, 0), (1, 1), (0, 1))
    made = []  # (vertex index, position) of every new vertex
    desc.shared = {}

    def vertex(p):
        index, new = desc.vertex(p)
        if new:
            made.append((index, p))
        return index

    def quad(points, normal):
        n = desc.normal(normal)
        idx = [vertex(p) for p in points]
        desc.face((idx[0], idx[1], idx[2]), (n, n, n), material, uv_quad[0:3])
        desc.face((idx[0], idx[2], idx[3]), (n, n, n), material, (uv_quad[0], uv_quad[2], uv_quad[3]))

    if kind == "box":
        for points, normal in box_sides(numbers, centre):
            quad(points, normal)
    elif kind == "quad":
        axis, sign = abs(int(numbers[0])) - 1, 1.0 if numbers[0] > 0 else -1.0
        size = [0.0, 0.0, 0.0]
        size[[a for a in range(3) if a != axis][0]] = numbers[1]
        size[[a for a in range(3) if a != axis][1]] = numbers[2]
        for points, normal in box_sides(size, centre):
            if normal[axis] == sign:
                quad(points, normal)
    else:
        radius, height, segments = numbers[0], numbers[1], max(3, int(numbers[2]))
        ring = [(radius * math.cos(2 * math.pi * i / segments), radius * math.sin(2 * math.pi * i / segments))
                for i in range(segments)]
        ring.append(ring[0])
        for i in range(segments):
            (x0, z0), (x1, z1) = ring[i], ring[i + 1]
            mid = 2 * math.pi * (i + 0.5) / segments
            points = [add(centre, (x0, -height / 2, z0)), add(centre, (x1, -height / 2, z1)),
                      add(centre, (x1, height / 2, z1)), add(centre, (x0, height / 2, z0))]
            quad(points, (math.cos(mid), 0.0, math.sin(mid)))
        for sign in (-1.0, 1.0):
            n = desc.normal((0.0, sign, 0.0))
            middle = add(centre, (0.0, sign * height / 2, 0.0))
            m = vertex(middle)
            rim = [vertex(add(centre, (x, sign * height / 2, z))) for x, z in ring[:-1]]
            for i in range(segments):
                a, b = rim[i], rim[(i + 1) % segments]
                if sign < 0:
                    a, b = b, a
                ua, ub = ring[i], ring[i + 1]
                desc.face((m, a, b), (n, n, n), material,
                          ((0.5, 0.5), (0.5 + ua[0] / (2 * radius), 0.5 + ua[1] / (2 * radius)),
                           (0.5 + ub[0] / (2 * radius), 0.5 + ub[1] / (2 * radius))))
    return made


def parse_part(text):
    fields = text.split(":")
    if len(fields) < 3 or fields[0] not in ("box", "cyl", "quad"):
        raise ValueError("bad part %r" % text)
    numbers_text, _, centre_text = fields[1].partition("@")
    numbers = [float(v) for v in numbers_text.split(",")]
    centre = tuple(float(v) for v in centre_text.split(",")) if centre_text else (0.0, 0.0, 0.0)
    if len(numbers) != 3 or len(centre) != 3:
        raise ValueError("bad part %r" % text)
    return fields[0], numbers, centre, fields[2], fields[3] if len(fields) > 3 else None


# The longest bone name the converted model keeps (its file holds 16 bytes a name).
BONE_NAME_SIZE = 16


def parse_bone(text, bones):
    """(name, joint, parent index) of a  bone:NAME@X,Y,Z[:PARENT]  argument; bones are those before it."""
    body = text[len("bone:"):]
    name, _, rest = body.partition("@")
    where, _, parent = rest.partition(":")
    joint = tuple(float(v) for v in where.split(",")) if where else ()
    if not name or len(name) > BONE_NAME_SIZE or len(joint) != 3:
        raise ValueError("bad bone %r (a name of 1 to %d characters and a joint X,Y,Z)" % (text, BONE_NAME_SIZE))
    names = [b[0] for b in bones]
    if name in names:
        raise ValueError("bone %r is named twice" % name)
    if parent:
        if parent not in names:
            raise ValueError("the parent %r of bone %r is not declared before it" % (parent, name))
        index = names.index(parent)
    else:
        index = 0 if bones else -1
    return name, joint, index


def skeleton(args):
    """The bones of a --bones argument list, (name, joint, parent index) each, and the bone of every
    part in order: the named bones of its bone: arguments, or without any a bone per part at its
    centre (part0 the root, the others under it)."""
    bones, part_bones = [], []
    for arg in args:
        if arg.startswith("bone:"):
            bones.append(parse_bone(arg, bones))
        elif arg.split(":", 1)[0] in ("box", "cyl", "quad"):
            if bones:
                part_bones.append(len(bones) - 1)
            else:
                part_bones.append(None)
    if bones:
        if None in part_bones:
            raise ValueError("a part comes before the first bone")
        return bones, part_bones
    parts = [parse_part(a) for a in args if a.split(":", 1)[0] in ("box", "cyl", "quad")]
    return ([("part%d" % i, centre, -1 if i == 0 else 0) for i, (_, _, centre, _, _) in enumerate(parts)],
            list(range(len(parts))))


def bone_offset(bones, index):
    """A bone's joint relative to its parent's (the root's is its joint)."""
    name, joint, parent = bones[index]
    if parent < 0:
        return joint
    return tuple(c - p for c, p in zip(joint, bones[parent][1]))


def hierarchy_order(bones):
    """The bones' numbers in the order of the converted skeleton: breadth first from the root, the
    children of a bone sorted by name (byte by byte), as the converter lays the hierarchy out."""
    order = [0]
    for head in order:
        order += sorted((i for i, b in enumerate(bones) if b[2] == head), key=lambda i: bones[i][0].encode())
    return order


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    out = args.pop(0)
    bones = False
    closed = False
    clockwise = False
    zup = False
    scale = None
    parts = []
    shape_args = []  # the bone: and part arguments in order
    attached = []
    points = []
    vertices = []
    while args:
        arg = args.pop(0)
        if arg == "--bones":
            bones = True
        elif arg == "--closed":
            closed = True
        elif arg == "--clockwise":
            clockwise = True
        elif arg == "--zup":
            zup = True
        elif arg == "--scale":
            scale = float(args.pop(0))
        elif arg == "--attach":
            name, _, at = args.pop(0).partition("@")
            attached.append((name, tuple(float(v) for v in at.split(","))))
        elif arg.startswith("point:"):
            fields = arg.split(":")
            name, _, where = fields[1].partition("@")
            is_up = name.endswith("^")
            points.append((name.rstrip("^"), tuple(float(v) for v in where.split(",")),
                           fields[2] if len(fields) > 2 else None, is_up))
        elif arg.startswith("vertex:"):
            fields = arg.split(":")
            vertices.append((tuple(float(v) for v in fields[1].split(",")), fields[2] if len(fields) > 2 else None))
        elif arg.startswith("bone:"):
            shape_args.append(arg)
        else:
            parts.append(parse_part(arg))
            shape_args.append(arg)
    if not parts:
        print("no parts given", file=sys.stderr)
        return 2
    try:
        skeleton_bones, part_bones = skeleton(shape_args)
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    if not bones and any(a.startswith("bone:") for a in shape_args):
        print("bone: arguments need --bones", file=sys.stderr)
        return 2
    bone_names = [b[0] for b in skeleton_bones]
    desc = Description(closed, os.path.dirname(out) or ".", clockwise, zup)
    desc.lines.append("// Made by modelgen.py")
    if scale is not None:
        desc.lines.append("SetScale(%g);" % scale)
    desc.lines.append('NewObject("%s");' % out.rsplit("/", 1)[-1].rsplit(".", 1)[0])
    if bones:
        for i, (name, _, parent) in enumerate(skeleton_bones):
            desc.lines.append('Bone(%d, "%s", %d, %s);' % (i, name, parent,
                                                             ", ".join("%g" % v for v in desc.turn(bone_offset(skeleton_bones, i)))))
        desc.lines.append("BuildHierarchy();")
    influences = []
    for i, (kind, numbers, centre, material, texture) in enumerate(parts):
        index = desc.material(material, texture)
        bone = part_bones[i]
        joint = skeleton_bones[bone][1]
        for vertex, position in write_part(desc, kind, numbers, centre, index, joint):
            influences.append((bone, vertex, tuple(p - c for p, c in zip(position, joint))))
    if bones:
        for bone, vertex, relative in influences:
            desc.lines.append("VertexInfluenceRigid(%d, %d, %s, 1);" % (bone, vertex, ", ".join("%g" % v for v in desc.turn(relative))))
    for i, (name, at) in enumerate(attached):
        desc.lines.append('AttachObject("%s", %d, 1,0,0, 0,1,0, 0,0,1, %s);' % (name, i, ", ".join("%g" % v for v in desc.turn(at))))
    for i, (name, where, bone, is_up) in enumerate(points, len(attached)):
        # The rotation by columns; the third component of each column is never read (9 marks it).
        columns = "0,1,9, -1,0,9, 0,0,9" if name.endswith("90") else "1,0,9, 0,1,9, 0,0,9"
        if is_up:
            columns = "0,0,9, 0,1,9, -1,0,9"
        desc.lines.append('AttachObject("%s", %d, %s, %s);' % (name, i, columns, ", ".join("%g" % v for v in desc.turn(where))))
        if bone is not None:
            if bone in bone_names:
                bone = bone_names.index(bone)
            desc.lines.append("AttachObjectBoneID(%d, %d);" % (i, int(bone)))
    order = hierarchy_order(skeleton_bones) if bones else []
    for i, (where, bone) in enumerate(vertices):
        index = 0
        if bones:
            number = bone_names.index(bone) if bone in bone_names else int(bone or 0)
            where = tuple(w - j for w, j in zip(where, skeleton_bones[number][1]))
            index = order.index(number)
        desc.lines.append("MagicVertex(%d, 0, %s, %d);" % (i, ", ".join("%g" % v for v in desc.turn(where)), index))
    if scale is not None:
        desc.lines.append("SetScale(1);")
    with open(out, "w", newline="\n") as handle:
        handle.write("\n".join(desc.lines) + "\n")
    return 0


# ---- the explosives and the mounted gun ---------------------------------------------------------
# Metres, z up, faces clockwise. A charge lies with its back on the surface it was laid on and faces
# along +y (a laid charge's facing is its orientation's second column); its model point 0 is where
# it blows. The mounted gun is two models: the mount ("Holder model": a tripod and post with spade
# grips) whose model point 0 is the grip the gunner stands behind and point 1 the barrel's pivot, and
# the gun itself (the weapon's model, which the mount turns about the pivot) with its muzzle 1.3 m
# ahead of the pivot.
EXPLOSIVE_MODELS = {
    # The C4 charge: a taped block of putty with a timer and its wire.
    "113_01_1": ["box:0.2,0.05,0.12@0,0.025,0:c4:c4_putty.tga", "box:0.204,0.054,0.02@0,0.026,0.035:c4tape:c4_tape.tga",
                 "box:0.06,0.03,0.04@0.045,0.065,0.015:c4timer:c4_timer.tga",
                 "box:0.012,0.006,0.012@0.055,0.083,0.025:c4light:c4_light.tga",
                 "box:0.09,0.006,0.006@-0.02,0.053,0.045:c4wire:c4_wire.tga", "vertex:0,0.03,0"],
    # The proximity mine: an olive disc with its fuze cap and tilt prong.
    "136_01_1": ["cyl:0.09,0.035,10@0,0.0175,0:mine:mine_olive.tga", "cyl:0.03,0.02,8@0,0.045,0:minefuze:mine_fuze.tga",
                 "box:0.006,0.05,0.006@0.012,0.08,0:mineprong:mine_fuze.tga", "vertex:0,0.02,0"],
    # The remote mine: a green charge box with a receiver, its whip antenna and a red lamp.
    "136_02_1": ["box:0.16,0.05,0.1@0,0.025,0:remotemine:remote_green.tga",
                 "box:0.045,0.025,0.035@-0.045,0.0625,0.02:receiver:remote_black.tga",
                 "box:0.004,0.2,0.004@-0.055,0.175,0.03:antenna:remote_black.tga",
                 "box:0.012,0.006,0.012@0.05,0.053,0.03:remotelamp:c4_light.tga", "vertex:0,0.025,0"],
    # The mount: a tripod (a rear leg and a front bar on the ground), the post, the cradle on top.
    "gunmount": ["box:0.06,0.7,0.06@0,-0.3,0.03:tripod:gun_metal.tga",
                            "box:0.7,0.06,0.06@0,0.2,0.03:tripod:gun_metal.tga",
                            "box:0.08,0.08,1.3@0,0,0.65:tripod:gun_metal.tga",
                            "box:0.18,0.2,0.08@0,0,1.34:cradle:gun_steel.tga",
                            "vertex:0,-0.45,1.55", "vertex:0,0,1.4"],
    # The gun: the receiver with its spade grips at the pivot, the barrel with its flash hider. Its
    # points are those of a weapon object: 0 the pivot, 1 the grips, 2 the muzzle, 3 the casing port.
    "gunmount_m2hb": ["box:0.14,0.5,0.16@0,-0.05,0:receiver:gun_metal.tga",
                      "box:0.22,0.04,0.04@0,-0.33,0.02:grips:gun_steel.tga",
                      "cyl:0.025,1,8@0,0.7,0:barrel:gun_steel.tga", "box:0.07,0.1,0.07@0,1.25,0:muzzle:gun_metal.tga",
                      "vertex:0,0,0", "vertex:0,-0.33,0.02", "vertex:0,1.3,0", "vertex:0.075,0.05,0"],
}
# Their pictures' colours (red, green, blue): each an 8 x 8 picture with a darker border.
EXPLOSIVE_COLOURS = {"c4_putty.tga": (214, 206, 170), "c4_tape.tga": (70, 72, 60), "c4_timer.tga": (30, 30, 32),
                     "c4_light.tga": (230, 30, 20), "c4_wire.tga": (200, 40, 30), "mine_olive.tga": (90, 98, 52),
                     "mine_fuze.tga": (45, 48, 40), "remote_green.tga": (60, 80, 45), "remote_black.tga": (25, 25, 25),
                     "gun_metal.tga": (52, 54, 58), "gun_steel.tga": (110, 114, 120)}


# ---- the AI gun position ---------------------------------------------------------------------------
# Metres, z up, faces clockwise. The post ("Holder model" of an AIStationaryGunHolder): a ring of
# sandbags with a post in it; its model point 1 is where the gun sits. The barrel ("Barrel model"):
# a receiver and a barrel along +y from the pivot; point 2 is the muzzle, where the gun's eye and
# its shots start.
AIGUN_MODELS = {
    "aigunpost": ["box:1.6,0.4,0.5@0,0.6,0.25:sandbag:aigun_sand.tga", "box:1.6,0.4,0.5@0,-0.6,0.25:sandbag:aigun_sand.tga",
                  "box:0.4,0.8,0.5@0.6,0,0.25:sandbag:aigun_sand.tga", "box:0.4,0.8,0.5@-0.6,0,0.25:sandbag:aigun_sand.tga",
                  "box:0.1,0.1,1.1@0,0,0.55:aigunpost:aigun_metal.tga", "vertex:0,0,0", "vertex:0,0,1.15"],
    "aigunbarrel": ["box:0.16,0.45,0.18@0,0,0:aigunbody:aigun_metal.tga",
                    "cyl:0.03,1.1,8@0,0.75,0:aigunbarrel:aigun_steel.tga", "vertex:0,0,0", "vertex:0,-0.2,0",
                    "vertex:0,1.3,0"],
}
AIGUN_COLOURS = {"aigun_sand.tga": (150, 132, 96), "aigun_metal.tga": (48, 50, 54), "aigun_steel.tga": (104, 108, 114)}


def coloured_models(work, models, colours, metre=4096):
    """Writes the descriptions of models ({name: parts}) and their one-colour pictures ({picture:
    colour}) into work; returns the model names and the pictures."""
    os.makedirs(work, exist_ok=True)
    for picture, colour in colours.items():
        write_colour_texture(os.path.join(work, picture), colour)
    for name, parts in models.items():
        if main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--scale", str(metre)] + parts):
            raise SystemExit("modelgen: failed for %s" % name)
    return sorted(models), sorted(colours)


def aigun_models(work, metre=4096):
    """Writes the AI gun position's descriptions and pictures into work; returns the model names and
    the pictures."""
    return coloured_models(work, AIGUN_MODELS, AIGUN_COLOURS, metre)


def write_colour_texture(path, colour):
    """An 8 x 8 picture of one colour with a slightly darker border."""
    write_targa(path, lambda x, y: tuple(int(c * (0.8 if x in (0, 7) or y in (0, 7) else 1.0)) for c in colour))


def explosive_models(work, metre=4096):
    """Writes the explosives' and the mounted gun's descriptions and pictures into work; returns the
    model names."""
    os.makedirs(work, exist_ok=True)  # names: 15 characters at most (the packages keep 16 bytes)
    for picture, colour in EXPLOSIVE_COLOURS.items():
        write_colour_texture(os.path.join(work, picture), colour)
    for name, parts in EXPLOSIVE_MODELS.items():
        if main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--scale", str(metre)] + parts):
            raise SystemExit("modelgen: failed for %s" % name)
    return sorted(EXPLOSIVE_MODELS)


# ---- the jeep -----------------------------------------------------------------------------------
# Metres, z up, faces clockwise; x to the right, y forward. The body and cabin stand on the wheels'
# axles 0.4 m above the ground. Its magic points: the four wheels ("jeepwheel", front left, front
# right, rear left, rear right: the order of the physics type's wheels), the two doors ("jeepdoor",
# hinged at their front edge) and the gun mount on the back ("gunmount"). Its model points: 0-3
# the bottoms of the wheels' travel (the physics type's contact points), 4-6 where it blows up
# (bonnet, cabin, back). The wheel is a cylinder about x (the axis it spins about); the wreck the
# burnt shell without wheels.
JEEP_WHEEL_AT = ((-0.85, 1.3), (0.85, 1.3), (-0.85, -1.3), (0.85, -1.3))
JEEP_WHEEL_RADIUS = 0.4
JEEP_MODELS = {
    "jeep": ["box:1.8,4,0.6@0,0,0.8:jeepbody:leaves.tga", "box:1.7,1.5,0.9@0,-0.3,1.55:jeepcabin:leaves.tga",
             "box:1.6,0.06,0.5@0,0.48,1.75:jeepglass:glow.tga"] +
            ["point:jeepwheel@%g,%g,0.4" % at for at in JEEP_WHEEL_AT] +
            ["point:jeepdoor@-0.9,0.4,1.1", "point:jeepdoor@0.9,0.4,1.1", "point:gunmount@0,-1.4,1.1"] +
            ["vertex:%g,%g,0" % at for at in JEEP_WHEEL_AT] +
            ["vertex:0,1.4,1.1", "vertex:0,-0.3,1.6", "vertex:0,-1.6,1.1"],
    "jeepwheel": ["cyl:%g,0.3,12@0,0,0:jeeptyre:post.tga" % JEEP_WHEEL_RADIUS],
    "jeepdoor": ["box:0.05,0.9,0.6@0,-0.45,0:jeepbody:leaves.tga"],
    "jeepwreck": ["box:1.8,4,0.5@0,0,0.35:jeepburnt:bark.tga", "box:1.7,1.5,0.6@0,-0.3,0.9:jeepburnt:bark.tga"],
}

# The jeep's hit zone: a marker over its engine ("jeephitzone"), which the demo's level defines.
JEEP_MODELS["jeep"] = JEEP_MODELS["jeep"] + ["point:jeephitzone@0,1.4,1.1"]


def turn_about_z(path):
    """Turns a written description a quarter about z, (x, y, z) -> (y, -x, z): a cylinder along y
    comes to lie along x."""
    lines = []
    for line in open(path).read().splitlines():
        for head in ("Vertex(", "Normal("):
            if line.startswith(head):
                fields = line[len(head):-2].split(", ")
                x, y = float(fields[1]), float(fields[2])
                fields[1], fields[2] = "%g" % y, "%g" % (-x + 0.0)
                line = head + ", ".join(fields) + ");"
        lines.append(line)
    with open(path, "w", newline="\n") as handle:
        handle.write("\n".join(lines) + "\n")


def jeep_models(work, metre=4096):
    """Writes the jeep's descriptions (its body, wheel, door and wreck) into work; returns the model
    names. Their pictures are the level's own."""
    os.makedirs(work, exist_ok=True)
    for name, parts in JEEP_MODELS.items():
        path = os.path.join(work, name + ".mef")
        if main(["modelgen.py", path, "--clockwise", "--scale", str(metre)] + parts):
            raise SystemExit("modelgen: failed for %s" % name)
        if name == "jeepwheel":
            turn_about_z(path)
    return sorted(JEEP_MODELS)


# ---- the helicopter and the plane ---------------------------------------------------------------
# Metres, z up, faces clockwise; x to the right, y forward; each body's origin is its centre of
# mass. Their fittings are models of their own, placed at the body's magic points:
# - the helicopter "heli": the fuselage with its cabin glass, the tail boom and fin, the skids on
#   their struts; the main rotor ("helirotor", on the mast, its point turned with x up: a rotor
#   spins about its own x axis), the tail rotor ("helitail", beside the fin), four skid shoes
#   ("heliskid", the wheels it stands on, at the bottoms of the skids), the sliding door on the
#   right ("helidoor") and the gun mount under the cabin ("heligun"). Its model points 0-2 are
#   where it blows up (cabin, boom, tail).
# - the plane "plane": the fuselage with its nose, the wings, the tailplane and fin, the engine's
#   nozzle; the two elevons on the tailplane ("planeelevon_l", "planeelevon_r"), the flaps on the
#   wings ("planeflap"), the rudder on the fin ("planerudder"), three gear legs ("planegear", the
#   nose first) each behind its hatch ("planehatch"), the canopy ("planecanopy") and the
#   afterburner's flame at the nozzle ("planeburner"). Its model point 0 is its centre (the body's
#   one contact slot), 1 and 2 where it blows up.
# A gear leg hangs down from its pivot: its model point 0 is the bottom of its wheel.
HELI_SKIDS = ((-1.0, 1.4), (1.0, 1.4), (-1.0, -0.6), (1.0, -0.6))
HELI_SKID_BOTTOM = -1.7
PLANE_GEARS = ((0.0, 4.8), (-1.9, -1.2), (1.9, -1.2))
PLANE_GEAR_PIVOT = -0.7
AIRCRAFT_MODELS = {
    "heli": ["box:2.2,4.6,2.0@0,0.6,0:helibody:air_olive.tga", "box:1.9,0.12,1.0@0,2.95,0.35:heliglass:air_glass.tga",
             "box:0.5,5.6,0.5@0,-4.4,0.4:heliboom:air_olive.tga", "box:0.12,1.1,1.5@0,-7.0,1.0:helifin:air_olive.tga",
             "box:0.3,0.3,0.5@0,0.5,1.25:helimast:air_metal.tga"] +
            ["box:0.12,3.6,0.12@%g,0.4,%g:heliskidbar:air_metal.tga" % (x, HELI_SKID_BOTTOM + 0.1) for x in (-1.0, 1.0)] +
            ["box:0.1,0.1,0.7@%g,%g,%g:helistrut:air_metal.tga" % (x, y, HELI_SKID_BOTTOM + 0.45)
             for x, y in HELI_SKIDS] +
            ["point:helirotor^@0,0.5,1.55", "point:helitail@0.2,-7.0,1.1"] +
            ["point:heliskid@%g,%g,%g" % (x, y, HELI_SKID_BOTTOM) for x, y in HELI_SKIDS] +
            ["point:helidoor@1.12,1.0,-0.1", "point:heligun@-1.2,1.8,-0.8",
             "vertex:0,1.5,0", "vertex:0,-3.5,0.4", "vertex:0,-6.8,0.9"],
    "helirotor": ["box:0.25,0.4,0.4@0.1,0,0:rotorhub:air_metal.tga", "box:0.05,10.5,0.35@0.15,0,0:rotorblade:air_dark.tga",
                  "box:0.05,0.35,10.5@0.15,0,0:rotorblade:air_dark.tga"],
    "helitail": ["box:0.12,0.2,0.2@0,0,0:rotorhub:air_metal.tga", "box:0.05,1.7,0.2@0.08,0,0:rotorblade:air_dark.tga",
                 "box:0.05,0.2,1.7@0.08,0,0:rotorblade:air_dark.tga"],
    "heliskid": ["box:0.16,0.5,0.1@0,0,0.05:skidshoe:air_metal.tga"],
    "helidoor": ["box:0.06,1.3,1.2@0,0,0:helidoor:air_olive.tga", "box:0.07,0.5,0.4@0,0.2,0.25:heliglass:air_glass.tga"],
    "plane": ["box:1.6,11.0,1.6@0,0,0:planebody:air_grey.tga", "box:1.0,2.2,1.0@0,6.6,-0.1:planenose:air_dark.tga",
              "box:11.0,2.8,0.2@0,-0.4,-0.35:planewing:air_grey.tga", "box:5.2,1.6,0.12@0,-5.0,0.2:planetail:air_grey.tga",
              "box:0.12,1.8,2.2@0,-4.9,1.7:planefin:air_grey.tga", "cyl:0.55,0.8,10@0,-5.9,0:planenozzle:air_metal.tga"] +
             ["point:planeelevon_l@-1.6,-5.9,0.2", "point:planeelevon_r@1.6,-5.9,0.2", "point:planeflap@-3.5,-1.9,-0.35",
              "point:planeflap@3.5,-1.9,-0.35", "point:planerudder@0,-5.9,1.7"] +
             ["point:planegear@%g,%g,%g" % (x, y, PLANE_GEAR_PIVOT) for x, y in PLANE_GEARS] +
             ["point:planehatch@%g,%g,%g" % (x, y + 0.6, PLANE_GEAR_PIVOT - 0.1) for x, y in PLANE_GEARS] +
             ["point:planecanopy@0,3.6,0.8", "point:planeburner@0,-6.3,0",
              "vertex:0,0,0", "vertex:0,3.0,0", "vertex:0,-4.0,0"],
    "planeelevon": ["box:2.0,0.6,0.08@0,-0.3,0:elevon:air_dark.tga"],
    "planeflap": ["box:3.0,0.5,0.08@0,-0.25,0:flap:air_dark.tga"],
    "planerudder": ["box:0.08,0.6,1.8@0,-0.3,0:rudder:air_dark.tga"],
    "planegear": ["box:0.14,0.14,1.0@0,0,-0.5:gearleg:air_metal.tga", "box:0.22,0.66,0.66@0,0,-1.05:gearwheel:air_dark.tga",
                  "vertex:0,0,-1.38"],
    "planehatch": ["box:0.7,1.2,0.05@0,-0.6,0:hatch:air_grey.tga"],
    "planecanopy": ["box:0.9,2.4,0.5@0,-1.2,0.25:canopy:air_glass.tga"],
    "planeburner": ["box:0.8,2.0,0.8@0,-1.0,0:flame:air_flame.tga"],
}
AIRCRAFT_COLOURS = {"air_olive.tga": (78, 88, 56), "air_grey.tga": (142, 148, 156), "air_dark.tga": (40, 42, 46),
                    "air_metal.tga": (96, 100, 106), "air_glass.tga": (120, 170, 200), "air_flame.tga": (250, 170, 60)}


def aircraft_models(work, metre=4096):
    """Writes the helicopter's and the plane's descriptions and pictures into work; returns the
    model names and the pictures."""
    return coloured_models(work, AIRCRAFT_MODELS, AIRCRAFT_COLOURS, metre)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--explosives"] and len(sys.argv) == 3:
        explosive_models(sys.argv[2])
        sys.exit(0)
    sys.exit(main(sys.argv))
