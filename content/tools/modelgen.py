#!/usr/bin/python3
"""Writes model description scripts (".mef") of boxes and cylinders, so that models can be made
without a modelling tool.

    modelgen.py OUT.mef [--bones] [--closed] [--clockwise] [--zup] [--scale S] [--attach NAME@X,Y,Z] [bone:...] PART [PART ...]

A PART is  box:SX,SY,SZ@X,Y,Z:MATERIAL[:TEXTURE],  cyl:RADIUS,HEIGHT,SEGMENTS@X,Y,Z:MATERIAL[:TEXTURE]
or  quad:AXIS,SU,SV@X,Y,Z:MATERIAL[:TEXTURE]  (position of the part's centre). A quad is one
rectangle facing along AXIS (1, 2, 3 for +x, +y, +z; negative for the other way), SU and SV wide
along the two other axes in order; a material named "portalNNN..." makes it portal NNN.
A  point:NAME@X,Y,Z[:BONE]  is a magic point (attach object) of that name at that position, turned
90 degrees about z when the name ends in "90".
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
"""
import math
import os
import struct
import sys


def write_texture(path):
    """An 8 x 8 chequered grey Targa picture (uncompressed, 24 bits)."""
    pixels = bytearray()
    for y in range(8):
        for x in range(8):
            pixels += bytes((0x90, 0x90, 0x90) if (x // 2 + y // 2) % 2 else (0x60, 0x60, 0x60))
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 24, 0) + bytes(pixels))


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
            points.append((name, tuple(float(v) for v in where.split(",")), fields[2] if len(fields) > 2 else None))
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
    for i, (name, where, bone) in enumerate(points, len(attached)):
        # The rotation by columns; the third component of each column is never read (9 marks it).
        columns = "0,1,9, -1,0,9, 0,0,9" if name.endswith("90") else "1,0,9, 0,1,9, 0,0,9"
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


if __name__ == "__main__":
    sys.exit(main(sys.argv))
