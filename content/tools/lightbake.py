#!/usr/bin/python3
"""Bakes the light of lightmap models into ".olm" lightmap files.

    lightbake.py [options] MODEL.mex=OUT.olm [MODEL.mex=OUT.olm ...]

Reads converted lightmap models (the converter's ".mex" files of CreateCompleteModelLightmap),
finds the texel of every lightmap page that each face covers, and lights it: an ambient colour
plus point lights with a soft fall-off, each shadowed by the faces of all the models given (they
are placed in one frame, as the rooms of a building are at its origin). Each file is written with
the model's layout version and a date just after the model's, so that the game accepts it for
that conversion of the model.

Options (positions in metres in the models' frame; colours 0 .. 2, 1 the texture's own colour):
    --scale U           model units per metre (default 4096)
    --ambient R,G,B     the light every texel gets (default 0.2,0.2,0.2)
    --light X,Y,Z:R,G,B:RANGE
                        a point light; it reaches RANGE metres
    --occluder M.mex    a further model (lightmap or rigid) whose faces cast shadows

Deterministic: the same models and options give the same files. Needs numpy.
"""
import datetime
import struct
import sys

import numpy as np

OLM_TAG = 0.12
LIGHTMAP_TYPE, RIGID_TYPE = 3, 0
# A texel this far outside every face still takes the nearest face's light (texels along the
# charts' edges, which the filtering of the lightmap reads).
DILATE_PASSES = 2
SHADOW_BIAS = 0.02  # metres along the face normal, so that a face does not shadow itself


def rgx_chunks(data):
    """The chunks of an RGX container: {id: [data, ...]} in file order, ids as written."""
    if len(data) < 20 or data[:4] != b"RGXF":
        raise ValueError("not an RGX container")
    align = struct.unpack_from("<I", data, 8)[0] or 1
    offset = (20 + align - 1) // align * align
    chunks = {}
    while offset + 16 <= len(data):
        cid, size, chunk_align, step = struct.unpack_from("<4sIII", data, offset)
        chunk_align = chunk_align or 1
        start = (offset + 16 + chunk_align - 1) // chunk_align * chunk_align
        if start + size > len(data):
            raise ValueError("chunk %r runs past the end" % cid)
        chunks.setdefault(cid[::-1].decode("latin-1"), []).append(data[start:start + size])
        if not step:
            break
        offset += step
    return chunks


def read_model(path):
    """A converted model's header fields, its triangles and, for a lightmap model, its pages and
    the page and lightmap coordinates of every triangle."""
    with open(path, "rb") as handle:
        data = handle.read()
    chunks = rgx_chunks(data)

    def chunk(name):
        if name not in chunks:
            raise ValueError("%s: no chunk %s" % (path, name))
        return chunks[name][0]
    head, rd3d = chunk("MESH"), chunk("RD3D")
    kind = struct.unpack_from("<i", head, 0x20)[0]
    model = {"path": path, "version": head[0:4], "date": struct.unpack_from("<7i", head, 4), "kind": kind}
    if kind == LIGHTMAP_TYPE:
        pages, faces, records, vertices = struct.unpack_from("<4I", rd3d, 4)
        stride = 7
    elif kind == RIGID_TYPE:
        faces, records, vertices = struct.unpack_from("<3I", rd3d, 4)
        pages, stride = 0, 8
    else:
        raise ValueError("%s: a model of kind %d has no faces to light" % (path, kind))
    vertex = np.frombuffer(chunk("VRTX"), "<f4", vertices * stride).reshape(vertices, stride).astype(np.float64)
    index = np.frombuffer(chunk("FACE"), "<u2", faces * 3).reshape(faces, 3).astype(np.int64)
    model["triangles"] = vertex[:, 0:3][index]
    if kind == LIGHTMAP_TYPE:
        ltmp = chunk("LTMP")
        model["pages"] = [struct.unpack_from("<HH", ltmp, 8 * i) for i in range(pages)]
        page = np.zeros(faces, np.int64)
        rend = chunk("REND")
        for r in range(records):
            first, count = struct.unpack_from("<HH", rend, 28 * r + 0x10)
            page[first // 3:first // 3 + count] = struct.unpack_from("<H", rend, 28 * r + 0x1a)[0]
        model["face_page"] = page
        model["face_uv"] = vertex[:, 5:7][index]
    return model


def later_date(date):
    """A date one second after the model's (year, month, day, hour, minute, second, ms)."""
    year, month, day, hour, minute, second, ms = date
    moment = datetime.datetime(year, month, day, hour, minute, second, ms * 1000) + datetime.timedelta(seconds=1)
    return (moment.year, moment.month, moment.day, moment.hour, moment.minute, moment.second,
            moment.microsecond // 1000)


def write_olm(path, model, pages):
    """The ".olm" file of a model: header, page records, then each page's texels (A8R8G8B8
    words, rows top to bottom)."""
    out = bytearray(struct.pack("<f", OLM_TAG) + model["version"])
    out += struct.pack("<7i", *later_date(model["date"]))
    out += struct.pack("<3i", 0, 0, len(pages)) + struct.pack("<3i", 0, 0, 0)
    for texels in pages:
        height, width = texels.shape[:2]
        out += bytes(48) + struct.pack("<hh", width, height)
    for texels in pages:
        rgb = np.clip(np.rint(texels * 127.5), 0, 255).astype(np.uint32)
        words = (0xFF << 24) | (rgb[:, :, 0] << 16) | (rgb[:, :, 1] << 8) | rgb[:, :, 2]
        out += words.astype("<u4").tobytes()
    with open(path, "wb") as handle:
        handle.write(out)


def face_normals(triangles):
    """The unit normal of each triangle on the side it is seen from: the game draws a face whose
    corners turn clockwise seen from its front (modelgen.py --clockwise)."""
    n = np.cross(triangles[:, 2] - triangles[:, 0], triangles[:, 1] - triangles[:, 0])
    length = np.linalg.norm(n, axis=1, keepdims=True)
    return n / np.where(length > 0, length, 1.0)


def rasterise(model, page, width, height):
    """For each texel centre of a page: the face that covers it (-1: none) and the point on it."""
    owner = np.full((height, width), -1, np.int64)
    best = np.full((height, width), -np.inf)
    point = np.zeros((height, width, 3))
    for f in np.nonzero(model["face_page"] == page)[0]:
        uv = model["face_uv"][f] * (width, height)
        x0, y0 = np.maximum(np.floor(uv.min(0) - 1).astype(int), 0)
        x1, y1 = np.minimum(np.ceil(uv.max(0) + 1).astype(int), (width, height))
        if x0 >= x1 or y0 >= y1:
            continue
        gx, gy = np.meshgrid(np.arange(x0, x1) + 0.5, np.arange(y0, y1) + 0.5)
        (ax, ay), (bx, by), (cx, cy) = uv
        area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay)
        if abs(area) < 1e-12:
            continue
        w1 = ((gx - ax) * (cy - ay) - (cx - ax) * (gy - ay)) / area
        w2 = ((bx - ax) * (gy - ay) - (gx - ax) * (by - ay)) / area
        w0 = 1.0 - w1 - w2
        inside = np.minimum(np.minimum(w0, w1), w2)
        take = (inside > -1e-6) & (inside > best[y0:y1, x0:x1])
        if not take.any():
            continue
        a, b, c = model["triangles"][f]
        p = w0[..., None] * a + w1[..., None] * b + w2[..., None] * c
        best[y0:y1, x0:x1][take] = inside[take]
        owner[y0:y1, x0:x1][take] = f
        point[y0:y1, x0:x1][take] = p[take]
    return owner, point


def shadowed(origin, target, occluders):
    """For each ray from origin[i] to target: 1 when a face of the occluders lies between."""
    blocked = np.zeros(len(origin), bool)
    direction = target - origin
    e1, e2 = occluders[:, 1] - occluders[:, 0], occluders[:, 2] - occluders[:, 0]
    for start in range(0, len(origin), 2048):
        o, d = origin[start:start + 2048, None, :], direction[start:start + 2048, None, :]
        pvec = np.cross(d, e2[None])
        det = np.einsum("rfk,fk->rf", pvec, e1)
        ok = np.abs(det) > 1e-12
        inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
        tvec = o - occluders[None, :, 0]
        u = np.einsum("rfk,rfk->rf", tvec, pvec) * inv
        qvec = np.cross(tvec, e1[None])
        v = np.einsum("rfk,rfk->rf", d, qvec) * inv
        t = np.einsum("rfk,fk->rf", qvec, e2) * inv
        hit = ok & (u >= 0) & (v >= 0) & (u + v <= 1) & (t > 1e-6) & (t < 1 - 1e-6)
        blocked[start:start + 2048] = hit.any(axis=1)
    return blocked


def dilate(light, covered):
    """Gives uncovered texels next to covered ones the mean of those neighbours."""
    for _ in range(DILATE_PASSES):
        padded = np.pad(light * covered[..., None], ((1, 1), (1, 1), (0, 0)))
        count = np.pad(covered.astype(float), 1)
        total, weight = np.zeros_like(light), np.zeros(covered.shape)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                total += padded[1 + dy:1 + dy + light.shape[0], 1 + dx:1 + dx + light.shape[1]]
                weight += count[1 + dy:1 + dy + light.shape[0], 1 + dx:1 + dx + light.shape[1]]
        grow = ~covered & (weight > 0)
        light[grow] = total[grow] / weight[grow][:, None]
        covered = covered | grow
    return light, covered


def bake(model, occluders, lights, ambient, scale):
    """The light of each page of a lightmap model (height x width x RGB, 1 = unchanged)."""
    normals = face_normals(model["triangles"])
    pages = []
    for page, (width, height) in enumerate(model["pages"]):
        owner, point = rasterise(model, page, width, height)
        covered = owner >= 0
        light = np.zeros((height, width, 3))
        light[:] = ambient
        where = np.nonzero(covered)
        p = point[where] / scale
        n = normals[owner[where]]
        texel = np.tile(np.asarray(ambient, float), (len(p), 1))
        origin = p + n * SHADOW_BIAS
        for position, colour, reach in lights:
            to = np.asarray(position) - p
            distance = np.linalg.norm(to, axis=1)
            facing = np.einsum("ik,ik->i", n, to) / np.maximum(distance, 1e-9)
            fall = np.clip(1.0 - distance / reach, 0.0, 1.0) ** 2
            lit = (facing > 0) & (fall > 0)
            if lit.any():
                seen = np.zeros(len(p), bool)
                seen[lit] = ~shadowed(origin[lit], np.asarray(position, float), occluders)
                texel += (facing * fall * seen)[:, None] * np.asarray(colour, float)
        light[where] = texel
        light, _ = dilate(light, covered)
        pages.append(light)
    return pages


def floats(text, count, what):
    values = [float(v) for v in text.split(",")]
    if len(values) != count:
        raise ValueError("%s: %d numbers wanted, not %r" % (what, count, text))
    return values


def main(argv):
    scale, ambient, lights, occluder_paths, jobs = 4096.0, [0.2, 0.2, 0.2], [], [], []
    args = list(argv[1:])
    try:
        while args:
            a = args.pop(0)
            if a in ("--scale", "--ambient", "--light", "--occluder") and not args:
                raise ValueError("%s wants a value" % a)
            if a == "--scale":
                scale = float(args.pop(0))
            elif a == "--ambient":
                ambient = floats(args.pop(0), 3, "--ambient")
            elif a == "--light":
                parts = args.pop(0).split(":")
                if len(parts) != 3:
                    raise ValueError("--light wants X,Y,Z:R,G,B:RANGE")
                lights.append((floats(parts[0], 3, "light position"), floats(parts[1], 3, "light colour"),
                               float(parts[2])))
            elif a == "--occluder":
                occluder_paths.append(args.pop(0))
            elif "=" in a and not a.startswith("-"):
                jobs.append(tuple(a.split("=", 1)))
            else:
                raise ValueError("unknown argument %r" % a)
        if not jobs:
            raise ValueError("no MODEL.mex=OUT.olm given")
        models = [(read_model(m), out) for m, out in jobs]
        for model, _ in models:
            if model["kind"] != LIGHTMAP_TYPE:
                raise ValueError("%s is not a lightmap model" % model["path"])
        occluders = np.concatenate([m["triangles"] for m, _ in models] +
                                   [read_model(p)["triangles"] for p in occluder_paths]) / scale
        for model, out in models:
            write_olm(out, model, bake(model, occluders, lights, ambient, scale))
    except (ValueError, OSError, struct.error) as error:
        print("lightbake: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
