#!/usr/bin/python3
"""Makes the game's levels in a game folder: the single-player demo mission (id 1, "zul2 Level1")
and the multiplayer map (id 2, kind "MULT", named by "networkconfig.cfg" so that
"zul2 ServerDedicated" serves it), with the common packs every level load reads.

    make_levels.py ZARVEL OUT [WORK]

Everything is drawn or computed here and by the generators of content/tools (heightmaps, forest,
tree model, the lake's sky map, the people of content/humans and the sounds of content/sounds), then converted by the converter's front end ZARVEL (textures, the
tree model and the level package, compiled scripts). The sources go to WORK (default: OUT/../levelsources). The
converter's output is printed; any error or warning of it ends this script with 1, so that a
content build never passes over a fault. The same arguments always make the same files.
"""
import json
import math
import os
import shutil
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "tools")
sys.path.insert(0, TOOLS)
import animgen  # noqa: E402
import graphgen  # noqa: E402
import modelgen  # noqa: E402
import soundgen  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "humans"))
sys.path.insert(0, os.path.join(HERE, "..", "sounds"))
sys.path.insert(0, os.path.join(HERE, "..", "effects"))
import effects  # noqa: E402
import pickups  # noqa: E402
import grenadegen  # noqa: E402
import humans  # noqa: E402
import impactgen  # noqa: E402
import laserdotgen  # noqa: E402
import overlaygen  # noqa: E402
import computergen  # noqa: E402
import sounds  # noqa: E402

METRE = 4096.0
# The cloud plane: its height above the camera and the distance of its far edge (metres, as the
# sky takes them), and the texture repeats per world unit (a tile every 1,000,000 units, 244 m).
CLOUD_HEIGHT = 150.0
CLOUD_DISTANCE = 2000.0
CLOUD_SCALE = 0.000001
DEMO = "missions/level1"
MULTI = "missions/mp1"
# Level ids of the objects that name files after them (the forest reads "forest_<id>.dat", the
# lake its environment map's faces "envmaps/cubemap_<id>_<nnn>_<f>.bmp"), and the number of the
# lake's one map in its resource list.
FOREST_ID = 5
LAKE_ID = 10
LAKE_ENVMAP = 0


def targa(path, width, height, pixel):
    """An uncompressed 32-bit Targa picture, rows from the bottom; pixel(x, y) gives (r, g, b, a)."""
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            data += bytes((b, g, r, a))
    with open(path, "wb") as handle:
        handle.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8) + bytes(data))


def noise(x, y, seed):
    """A smooth deterministic value in [0, 1): a few sine waves, no random state."""
    v = 0.0
    for k in range(1, 5):
        v += math.sin(x * 0.21 * k + seed * 1.7 + k) * math.cos(y * 0.17 * k - seed + 2 * k) / k
    return (v / 2.1 + 1.0) / 2.0 % 1.0


def clamp(v):
    return max(0, min(255, int(v)))


# The cloud layer's picture: one tile of the sky's cloud plane, repeated across it.
CLOUD_SIZE = 256


def cloud_cover(size, seed):
    """Rows of (r, g, b, a) of a tile of cumulus that repeats without a seam: value noise on
    lattices that divide the tile (4 to 64 cells across, each octave half as strong),
    wrapped at the edges, cut at a threshold so that blue sky shows between the clouds. White
    tops, their undersides a little grey where the cloud is thick."""
    import numpy
    rng = numpy.random.default_rng(seed)
    field = numpy.zeros((size, size))
    weight = 1.0
    for cells in (4, 8, 16, 32, 64):
        lattice = rng.random((cells, cells))
        t = numpy.arange(size) * cells / size
        i0 = t.astype(int)
        f = t - i0
        f = f * f * (3 - 2 * f)  # smooth between the lattice points
        i1 = (i0 + 1) % cells
        # Bilinear between the four lattice values around each pixel, rows y and columns x.
        top = lattice[i0][:, i0] * (1 - f) + lattice[i0][:, i1] * f
        bottom = lattice[i1][:, i0] * (1 - f) + lattice[i1][:, i1] * f
        field += weight * (top * (1 - f[:, None]) + bottom * f[:, None])
        weight *= 0.5
    field /= 1.9375  # the sum of the weights
    cover = numpy.clip((field - 0.52) / 0.16, 0.0, 1.0)
    alpha = (255 * cover * cover * (3 - 2 * cover)).astype(int)
    shade = (255 - 50 * cover).astype(int)
    return [[(int(shade[y, x]), int(shade[y, x]), min(255, int(shade[y, x]) + 8), int(alpha[y, x]))
             for x in range(size)] for y in range(size)]


def write_pictures(work):
    """The authoring pictures: grass and rock of the ground, the clouds of the sky, the sun."""
    targa(os.path.join(work, "grass.tga"), 64, 64,
          lambda x, y: (clamp(60 + 40 * noise(x, y, 1)), clamp(110 + 60 * noise(x, y, 2)), 40, 255))
    targa(os.path.join(work, "rock.tga"), 64, 64,
          lambda x, y: (clamp(110 + 50 * noise(x, y, 3)),) * 3 + (255,))

    clouds = cloud_cover(CLOUD_SIZE, seed=1)
    targa(os.path.join(work, "clouds.tga"), CLOUD_SIZE, CLOUD_SIZE, lambda x, y: clouds[y][x])

    def sun(x, y):
        d = math.hypot(x - 31.5, y - 31.5) / 32.0
        return 255, 240, 200, clamp(255 * max(0.0, 1.0 - d) ** 1.5)
    targa(os.path.join(work, "sun.tga"), 64, 64, sun)

    # The lake: a dark blue-green surface under a lighter, bluer reflection (the second texture is
    # the one seen at the normal water quality).
    targa(os.path.join(work, "water.tga"), 64, 64,
          lambda x, y: (20, clamp(60 + 20 * noise(x, y, 5)), clamp(70 + 20 * noise(x, y, 6)), 255))
    targa(os.path.join(work, "waterenv.tga"), 64, 64,
          lambda x, y: (clamp(25 + 15 * noise(x, y, 7)), clamp(75 + 20 * noise(x, y, 8)), clamp(110 + 25 * noise(x, y, 9)), 255))
    # The models' surfaces: brick walls, planks of the floor and roof, crate boards, the lamp's post
    # and its glowing head.
    models = {
        "brick.tga": lambda x, y: (clamp(150 + 30 * ((x // 8 + y // 4) % 2)), 55, 40, 255),
        "planks.tga": lambda x, y: (clamp(110 + 30 * noise(x, y, 10)), 80, 50, 255),
        "crate.tga": lambda x, y: (clamp(170 + 30 * ((x // 16) % 2)), 120, 50, 255),
        "post.tga": lambda x, y: (50, 50, 55, 255),
        "glow.tga": lambda x, y: (255, 240, 180, 255),
        "plaster.tga": lambda x, y: (clamp(200 + 20 * noise(x, y, 13)), clamp(190 + 20 * noise(x, y, 13)), 170, 255),
        "bark.tga": lambda x, y: (clamp(80 + 25 * noise(x * 3, y * 0.3, 11)), 60, 40, 255),
        "leaves.tga": lambda x, y: (40, clamp(90 + 50 * noise(x * 2, y * 2, 12)), 35, 255),
    }
    for name, pixel in models.items():
        targa(os.path.join(work, name), 32, 32, pixel)


# What the converter prints for a fault (errors, and warnings, which it prints among its messages).
FAULTS = ("ERROR", "Error", "error", "Warning", "WARNING", "Total errors")


def run(command, cwd):
    """Runs a program; its output is printed when it fails and returned otherwise."""
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        raise SystemExit("make_levels: %s failed (%d)" % (" ".join(command), result.returncode))
    return result.stdout


def convert(zarvel, script_text, cwd, name, extra=()):
    """Runs a converter script written into cwd at the converter's usual verbosity (its warnings
    are messages, which a lower one leaves out); an error or a warning fails the build."""
    path = os.path.join(cwd, name)
    with open(path, "w") as handle:
        handle.write(script_text)
    text = run([zarvel] + list(extra) + [name], cwd)
    found = [word for word in FAULTS if word in text]
    if found:
        sys.stdout.write(text)
        raise SystemExit("make_levels: the converter reported a fault in %s (\"%s\")" % (name, found[0]))
    os.remove(path)


def tool(name, *args):
    run([sys.executable, os.path.join(TOOLS, name)] + [str(a) for a in args], ".")


def floats(*values):
    return ", ".join("%.4f" % v for v in values)


DECLARATIONS = """\
Task_DeclareParameters("Terrain", "Position", "ObjectPos", "World width", "Real32", "World height", "Real32",
                       "Detail", "Real32");
Task_DeclareParameters("TerrainMap", "ID", "Int32", "Map width", "Int32", "Map height", "Int32",
                       "Position", "ObjectPos", "World width", "Real32", "World height", "Real32");
Task_DeclareParameters("TerrainMaterial", "ID", "Int32", "Game material", "Int32", "Texture", "String256",
                       "Texture scale", "Real32");
Task_DeclareParameters("DiscardTask", "Position", "ObjectPos", "Width", "Real32", "Height", "Real32");
Task_DeclareParameters("FlatSky", "Fog Amount", "Real32", "Z Pos", "Real32", "Distance", "Real32",
                       "Fog Color", "RGB", "SkyDome Angle", "Degrees");
Task_DeclareParameters("FlatSkyLayer", "Texture File Name", "String256", "Scale", "Real32", "X Speed", "Real32",
                       "Y Speed", "Real32", "Alpha", "Real32", "Color", "RGB");
Task_DeclareParameters("FlatSkyKeyframe", "SkyDome Top Colour", "RGB", "SkyDome Middle Colour 1", "RGB",
                       "SkyDome Middle Colour 2", "RGB", "SkyDome Bottom Colour 1", "RGB",
                       "SkyDome Bottom Colour 2", "RGB", "Time", "Real32");
Task_DeclareParameters("GlobalLightKeyframe", "Ambient color terrain", "RGB", "Fog color terrain", "RGB",
                       "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",
                       "Sky color", "RGB", "Time", "Real32");
Task_DeclareParameters("Dirlight", "Affects terrain", "bool8", "Affects objects", "bool8",
                       "Sun/Moon Texture", "String32", "Sun/Moon Size", "Real32");
Task_DeclareParameters("DirlightKeyframe", "Beta", "Angle", "Gamma", "Angle", "Front Color", "RGB",
                       "Back Color", "RGB", "Time", "Real32");
Task_DeclareParameters("Wind", "Main Frequency", "Real32", "Gust Frequency", "Real32", "Main Amplitude", "Real32",
                       "Gust Amplitude", "Real32", "Constant Strength", "Real32", "Wind direction", "Angle");
Task_DeclareParameters("Water", "Position", "ObjectPos", "Size", "Real32", "Detail", "Real32", "Alpha", "Real32",
                       "UV Scale", "Real32", "Texture", "String256", "Envmap", "String256", "Cubemap", "bool8",
                       "Resource list", "String16");
Task_DeclareParameters("WaterLayer", "Frequency", "Real32", "Amplitude", "Real32", "Speed", "Real32", "Angle", "Real32");
Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16");
Task_DeclareParameters("Building", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",
                       "Inside ambient", "RGB");
Task_DeclareParameters("LODSettings", "Distance to first switch, relative to object radius (Spline Objects)", "Real32",
  "Distance to first switch, relative to object radius (Rigid Objects)", "Real32",
  "Distance to first switch, relative to object radius (Bone Objects)", "Real32",
  "Cutoff distance, relative to object radius (Spline Objects)", "Real32",
  "Cutoff distance, relative to object radius (Rigid Objects)", "Real32",
  "Cutoff distance, relative to object radius (Bone Objects)", "Real32",
  "Degree to which radius affects LOD", "Real32", "Ideal radius", "Real32");
Task_DeclareParameters("CutScene", "Position", "ObjectPos", "Time scale", "Real32", "Run", "VarString");
Task_DeclareParameters("EditCamera", "Position", "ObjectPos", "Alpha", "Angle", "Beta", "Angle", "Gamma", "Angle",
                       "FOV", "Real32", "Duration", "Real32", "Smooth to next", "bool8",
                       "Time of day (-1 means use default)", "Real32");
Task_DeclareParameters("SoundManager", "SoundDef", "String32");
Task_DeclareParameters("LightmapInfo", "Filename", "String16");
Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Orientation", "Real32x9", "Start time", "Real32",
                       "Complete", "VarString", "Failed", "VarString", "Interface timer enabled", "bool8",
                       "Max level play time", "Real32");
Task_DeclareParameters("LevelTimer", "Position", "ObjectPos", "Orientation", "Real32x9", "On", "VarString",
                       "Reset", "VarString", "Initial run", "bool8");
Task_DeclareParameters("SequenceCommand", "IsRun Expression", "VarString", "Run Expression", "VarString",
                       "IsNext Expression", "VarString", "Next Expression", "VarString");
Task_DeclareParameters("EditVariable", "Position", "ObjectPos", "Initial value", "Int32", "Add", "VarString",
                       "Sub", "VarString");
Task_DeclareParameters("ConditionalSound", "Condition", "VarString", "SoundDef", "String32", "Position", "ObjectPos",
                       "Simple", "bool8", "OneShot", "bool8", "Relative to microphone", "bool8");
Task_DeclareParameters("Forest", "Position", "ObjectPos", "Model", "String16", "Area size", "Real32",
                       "Number of trees", "Int32", "View cutoff (m) (limited by object lod settings)", "Real32");
"""

# The times of day of the keyframes (hours) and the colours there: morning, noon, evening.
SKY_KEYS = [
    (6.0, (0.35, 0.45, 0.75), (0.75, 0.6, 0.55), (0.95, 0.7, 0.5)),
    (12.0, (0.2, 0.4, 0.85), (0.45, 0.65, 0.95), (0.75, 0.85, 1.0)),
    (19.0, (0.2, 0.2, 0.5), (0.7, 0.4, 0.35), (1.0, 0.55, 0.3)),
]


def environment(size, trees, holes=()):
    """The object statements of a level on a terrain of `size` metres: the terrain (with its
    ground cut away under the given (x, y, width, depth) rectangles, metres), the sky with its
    keyframes, the global light, the sun, the wind and (with trees) a forest."""
    half = size / 2.0
    lines = [
        "// The ground: one map of generated heights over the whole terrain, grass and rock.",
        'Task_New(1, "Terrain", "ground", %s, %.1f, %.1f, 0.2,' % (floats(0, 0, 0), size, size),
        '  Task_New(-1, "TerrainMap", "", 0, 128, 128, %s, %.1f, %.1f),' % (floats(0, 0, 0), size, size),
        '  Task_New(-1, "TerrainMaterial", "", 0, 0, "grass.tex", 8.0),',
        '  Task_New(-1, "TerrainMaterial", "", 1, 0, "rock.tex", 8.0));',
    ]
    for x, y, w, d in holes:
        lines[-1] = lines[-1][:-2] + ","
        lines.append('  Task_New(-1, "DiscardTask", "", %s, %.2f, %.2f));' % (floats(x * METRE, y * METRE, 0), w, d))
    lines += [
        "// The sky: a dome whose colours follow the time of day, a layer of drifting clouds 150 m",
        "// above the camera out to 2 km, fading into the haze over the last third. The layer's scale",
        "// is texture repeats per world unit: a tile of the cloud picture spans 244 m (the scripts keep",
        "// six decimals of a number); it drifts about 7 m a second.",
        'Task_New(2, "FlatSky", "sky", 0.3, %.1f, %.1f, 0.75, 0.8, 0.9, 20.0,' % (CLOUD_HEIGHT, CLOUD_DISTANCE),
        '  Task_New(-1, "FlatSkyLayer", "", "clouds.tex", %.6f, 0.0008, 0.0003, 0.85, 1.0, 1.0, 1.0)' % CLOUD_SCALE,
    ]
    for hour, top, middle, bottom in SKY_KEYS:
        lines[-1] += ","
        lines.append('  Task_New(-1, "FlatSkyKeyframe", "", %s, %.1f)' % (floats(*(top + middle + middle + bottom + bottom)), hour))
    lines[-1] += ");"
    lines += [
        "// The global light: ambient of the ground and of objects, by time of day; no fog (the",
        "// drawing's fog is far denser than its density says).",
        'Task_New(3, "GlobalLight", "light",',
        '  Task_New(-1, "GlobalLightKeyframe", "", %s, %s, 0.0, %s, %s, 6.0),' % (
            floats(0.1, 0.08, 0.08), floats(0.8, 0.7, 0.65), floats(0.4, 0.35, 0.35), floats(0.9, 0.7, 0.5)),
        '  Task_New(-1, "GlobalLightKeyframe", "", %s, %s, 0.0, %s, %s, 12.0),' % (
            floats(0.1, 0.1, 0.1), floats(0.75, 0.8, 0.9), floats(0.45, 0.45, 0.5), floats(0.45, 0.65, 0.95)),
        '  Task_New(-1, "GlobalLightKeyframe", "", %s, %s, 0.0, %s, %s, 19.0));' % (
            floats(0.08, 0.07, 0.08), floats(0.7, 0.45, 0.4), floats(0.35, 0.3, 0.35), floats(0.7, 0.4, 0.35)),
        "// The sun: low in the east in the morning, high at noon, low in the west in the evening.",
        'Task_New(4, "Dirlight", "sun", 1, 1, "sun.tex", 12.0,',
        '  Task_New(-1, "DirlightKeyframe", "", 0.3, 1.6, %s, %s, 6.0),' % (floats(0.8, 0.65, 0.5), floats(0.05, 0.05, 0.08)),
        '  Task_New(-1, "DirlightKeyframe", "", 1.2, 3.1, %s, %s, 12.0),' % (floats(0.85, 0.82, 0.75), floats(0.08, 0.08, 0.09)),
        '  Task_New(-1, "DirlightKeyframe", "", 0.25, 4.7, %s, %s, 19.0));' % (floats(0.8, 0.5, 0.35), floats(0.05, 0.04, 0.06)),
        "// A light breeze from the south-west.",
        'Task_New(6, "Wind", "wind", 0.2, 1.3, 0.5, 0.3, 0.4, 0.8);',
    ]
    if trees:
        lines += [
            "// A wood west of the hollow: the trees of forest_%d.dat (forestgen.py), the model \"tree\"." % FOREST_ID,
            'Task_New(%d, "Forest", "wood", %s, "tree", 60.0, %d, 400.0);' % (
                FOREST_ID, floats(-0.25 * half * METRE, 0.0, 0.0), trees),
        ]
    return "\n".join(lines) + "\n"


# Where the demo's things stand (metres, z up; the valley floor is level at 0 within 70 m of the
# centre, and the lake's hollow, 4 m deep and 24 m across the middle, lies at LAKE).
LAKE = (36.0, 36.0)
HOUSE = (4.0, 34.0)
# The ground is cut away under the house's shell (metres, east-west and north-south): its rooms'
# floors stand on their own.
HOUSE_FOOTPRINT = (10.2, 6.2)
CRATES = [(-3.0, 28.5, 0.0), (-1.6, 28.4, 0.4), (-2.3, 28.6, 1.0), (12.5, 27.0, 0.2)]
LAMPS = [(-6.0, 28.0), (14.0, 28.0), (22.0, 20.0)]
# The rooms' light (metres in the house's frame, x east, y north, z up; colours 1 = the texture's
# own): a lamp under each ceiling and the daylight falling in at the outer door, over a dim
# ambient. Their lightmaps are named after the house (level id 20) and the rooms' order in it.
ROOM_AMBIENT = (0.35, 0.35, 0.38)
ROOM_LIGHTS = [((-2.5, 0.8, 2.5), (2.0, 1.7, 1.2), 8.0), ((2.5, -0.6, 2.5), (1.9, 1.8, 1.6), 8.0),
               ((-2.5, -4.0, 1.6), (1.6, 1.7, 1.9), 8.0)]
ROOM_LIGHTMAPS = [("roomwest", "0020_0001_1.olm"), ("roomeast", "0020_0002_1.olm")]
# The scripted camera, the level's opening: from above the south of the floor, north-west over the
# lake and the house to the wood, swaying slowly there and back (position in metres, heading west
# of north and tilt below the horizon in degrees, seconds to the next key; the last key has none:
# the flight ends there, 80 s in, and the player's eyes take over).
CAMERA_KEYS = [((30.0, -45.0, 15.0), 20.0, 12.0, 40.0), ((26.0, -47.0, 16.0), 23.0, 12.5, 40.0),
               ((30.0, -45.0, 15.0), 20.0, 12.0, 0.0)]
# The demo's sounds (soundgen.py kinds and seeds): looping ambient noises of the mission's sound
# bank, each kept running by a sound manager under the prop it is heard from, the bell of the
# house, rung once by the level's logic, and the level's music.
AMBIENT = {"wind": ("wind", 3), "water": ("water", 5), "birds": ("birds", 7)}
BELL = {"bell": ("bell", 1)}
# Definitions: name, sample, volume, fall-off begin and end (metres), looping. The listener follows
# the camera the level is seen through, which flies 60 to 80 m from the props.
SOUND_DEFINITIONS = [("ambient_wind", "wind", 0.35, 30.0, 400.0, True), ("lake_water", "water", 0.7, 10.0, 120.0, True),
                     ("wood_birds", "birds", 0.6, 10.0, 150.0, True), ("house_bell", "bell", 0.9, 20.0, 300.0, False)]
# The bell: level ids of its logic, where it hangs (metres: above the house's door) and when it
# rings (seconds after the start, at the game's 30 ticks a second).
BELL_IDS = {"timer": 50, "wait": 51, "ring": 52, "gate": 53, "bell": 54, "count": 55}
BELL_AT = (HOUSE[0] - 2.5, HOUSE[1] - 3.2, 3.0)
BELL_SECONDS = 20


# ---- the guards' brains and the ambient areas ----
# The AI scripts (content/ai): the default brain under "common/ai" and the demo guards' mission
# scripts under the mission's "AI" folder, compiled with the level's other scripts.
AI_SOURCES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ai")
# The two ambient areas of the demo mission (level ids 160, 161): the lake's shore and the wood,
# each a box (centre and half-extents, metres) with its loop, its falloff and the noise level that
# masks what a guard hears there.
AMBIENT_AREAS = [(160, "lakeshore", (LAKE[0], LAKE[1], 1.0), (14.0, 14.0, 3.0), 12.0, "lake_shore", 0.3),
                 (161, "wood", (-30.0, -30.0, 4.0), (25.0, 25.0, 8.0), 15.0, "wood_canopy", 0.2)]
AMBIENT.update({"shore": ("shore", 11), "canopy": ("canopy", 13)})
SOUND_DEFINITIONS += [("lake_shore", "shore", 0.6, 0.0, 400.0, True), ("wood_canopy", "canopy", 0.5, 0.0, 400.0, True)]


def ai_content(out):
    """Copies the AI scripts into the level tree; the names to compile."""
    names = []
    for source, target in (("common/ai/default.qsc", "common/ai/default.qsc"),
                           ("AI/152.qsc", DEMO + "/AI/152.qsc"), ("AI/153.qsc", DEMO + "/AI/153.qsc")):
        os.makedirs(os.path.dirname(os.path.join(out, target)), exist_ok=True)
        shutil.copy(os.path.join(AI_SOURCES, source), os.path.join(out, target))
        names.append(target)
    return names


def ambient_areas():
    """The demo mission's ambient areas: their loops play to the listener inside or near them
    (relative to the listener: the area's own sound), and their noise masks the guards' hearing."""
    lines = [
        'Task_DeclareParameters("AmbientArea", "Position", "ObjectPos", "Orientation", "Real32x9", "Size", "Real64x3",',
        '                       "Falloff", "Real64", "Min delay", "Real64", "Random wait", "Real64", "SoundDef", "String256",',
        '                       "Inside Buildings", "bool8", "Outside Buildings", "bool8", "On expression", "VarString",',
        '                       "Fade time", "Real64", "Controlled By Music Volume Setting", "bool8", "Noise level", "Real32");',
        "// Ambient areas: the lap of the lake on its shore and the rustle of the wood.",
    ]
    for nid, name, (x, y, z), size, falloff, sound, noise in AMBIENT_AREAS:
        lines.append('Task_New(%d, "AmbientArea", "%s", %s, %s, %s, %.1f, 0.0, 0.0, "%s", 0, 1, "", 1.5, 0, %.2f);' % (
            nid, name, floats(x * METRE, y * METRE, z * METRE), UNTURNED, floats(*size), falloff, sound, noise))
    return lines


def sound_manager(definition):
    return ',\n  Task_New(-1, "SoundManager", "", "%s")' % definition


def sounds_script():
    """The mission's "sounds.qsc": a single-sound definition a sample (looping for the noises)."""
    lines = ["// The demo mission's sounds (made by make_levels.py)."]
    for name, sample, volume, begin, end, looping in SOUND_DEFINITIONS:
        lines.append('DefineSound("%s", "%s", 0, 0, 0, %.2f, %.1f, %.1f, -1, -1, -1, -1, %s);' % (
            name, sample, volume, begin, end, "TRUE" if looping else "FALSE"))
    return "\n".join(lines) + "\n"


def write_sounds(zarvel, path, work):
    """The mission's sound folder: the ambient noises and the bell in the bank "ambient.res", the
    music as a plain WAVE file ("game_music", streamed) and the definitions, compiled by the level's
    script."""
    folder = os.path.join(path, "sounds")
    os.makedirs(folder)
    samples = dict(AMBIENT, **BELL)
    for name, (kind, seed) in samples.items():
        soundgen.write_wave(os.path.join(work, name + ".wav"), soundgen.make(kind, seed=seed), 22050)
    soundgen.write_wave(os.path.join(folder, "game_music.wav"), soundgen.make("gametune", seed=1), 22050)
    with open(os.path.join(folder, "sounds.qsc"), "w") as handle:
        handle.write(sounds_script())
    prefix = "LOCAL:%s/sounds/" % DEMO
    lines = ['BeginResource("%s/sounds/ambient.res");' % DEMO]
    lines += ['ConvertSoundFileToResource("%s/%s.wav", "%s%s.wav");' % (work, name, prefix, name) for name in sorted(samples)]
    lines += ['AddDirectoryResource("%s");' % prefix, 'EndResource();']
    convert(zarvel, "\n".join(lines) + "\n", os.path.dirname(os.path.dirname(path)), "sounds.qsc")


def write_music(path):
    """A mission's music alone in its sound folder ("game_music", streamed, which every level load
    asks for): the multiplayer map's, another tune than the demo's."""
    folder = os.path.join(path, "sounds")
    os.makedirs(folder, exist_ok=True)
    soundgen.write_wave(os.path.join(folder, "game_music.wav"), soundgen.make("gametune", seed=2), 22050)


# An orientation is written as its three angles (radians); all zero leaves the model as it was built.
UNTURNED = "0.0, 0.0, 0.0"
MODEL_PICTURES = ["brick.tga", "planks.tga", "plaster.tga", "crate.tga", "post.tga", "glow.tga", "bark.tga",
                  "leaves.tga"]


def effect_containers():
    """The level's container of short-lived objects: shots' tracers and debris, blasts, casings and
    dust are made under it and delete themselves when done; without it none of them appear."""
    return ("\n// Short-lived objects (tracers, blasts, debris, casings) live under this container.\n"
            'Task_DeclareParameters("Dynamic");\nTask_New(-1, "Dynamic", "dynamic");\n')


def demo_objects():
    """The demo mission's own objects: the lake, the house, crates and lamps (rigid models of the
    level package) and the scripted camera the level is seen through."""
    lines = [
        "// Detail: rigid models are drawn out to 120 times their radius (a crate to about 100 m), so",
        "// the props stand in the view from the camera's path.",
        'Task_New(-1, "LODSettings", "detail", 500.0, 500.0, 500.0, 500.0, 6000.0, 500.0, 1.0, 4.0);',
        "// The lake: a water body over the hollow, a little below the floor so that the ground hides",
        "// its square outside the hollow; two slow wave layers. At the normal water quality it shows",
        "// its two textures; at the high one it reflects its cube map number %d (envmaps/)." % LAKE_ENVMAP,
        'Task_New(%d, "Water", "lake", %s, 24.0, 0.2, 1.0, 4.0, "water.tex", "waterenv.tex", 1, "%d",' % (
            LAKE_ID, floats(LAKE[0] * METRE, LAKE[1] * METRE, -1.0 * METRE), LAKE_ENVMAP),
        '  Task_New(-1, "WaterLayer", "", 60.0, 0.05, 0.6, 0.4),',
        '  Task_New(-1, "WaterLayer", "", 23.0, 0.02, 1.1, 2.1));',
        "// The house: a building of two rooms under one roof, a door outside and one between the rooms",
        "// (seen into only through them); the wind is heard from it all over the valley. Its rooms are",
        "// lit by the lightmaps of the mission's pack, which the LightmapInfo below it gives them.",
        'Task_New(20, "Building", "house", %s, %s, "house", 0.6, 0.55, 0.5%s,' % (
            floats(HOUSE[0] * METRE, HOUSE[1] * METRE, 0), UNTURNED, sound_manager("ambient_wind")),
        '  Task_New(-1, "LightmapInfo", "", ""));',
        "// Crates beside the house, two of them stacked.",
    ]
    # The birds of the wood are heard from the crate nearest to it, the lake from the lamp beside it.
    for n, (x, y, z) in enumerate(CRATES):
        lines.append('Task_New(%d, "EditRigidObj", "crate%d", %s, %s, "crate"%s);' % (
            21 + n, n + 1, floats(x * METRE, y * METRE, z * METRE), UNTURNED,
            sound_manager("wood_birds") if n == 0 else ""))
    lines.append("// Lamps along the path to the lake.")
    for n, (x, y) in enumerate(LAMPS):
        lines.append('Task_New(%d, "EditRigidObj", "lamp%d", %s, %s, "lamp"%s);' % (
            30 + n, n + 1, floats(x * METRE, y * METRE, 0), UNTURNED,
            sound_manager("lake_water") if n == len(LAMPS) - 1 else ""))
    # A camera looks along +y (north) at alpha -90 degrees; the tilt lowers it further, the heading
    # turns it about z (positive: towards -x, west).
    # A cut scene runs while its Run expression holds and, without one, for ever, its last picture
    # outbidding the player's camera: the opening runs while the level's tick counter (the bell's
    # timer, 30 ticks a second) is within the flight.
    lines.append("// The opening: the level is seen through the scripted camera until its flight is over, then")
    lines.append("// through the player's eyes.")
    opening = sum(seconds for _, _, _, seconds in CAMERA_KEYS)
    lines.append('Task_New(40, "CutScene", "flyby", %s, 1.0, "LevelTimer_%d.nTick < %d"' % (
        floats(0, 0, 0), BELL_IDS["timer"], opening * 30))
    for (x, y, z), heading, tilt, seconds in CAMERA_KEYS:
        lines[-1] += ","
        lines.append('  Task_New(-1, "EditCamera", "", %s, %s, 0.0, %s, 0.8, %.1f, 1, 12.0)' % (
            floats(x * METRE, y * METRE, z * METRE), floats(math.radians(-90.0 - tilt)), floats(math.radians(heading)),
            seconds))
    lines[-1] += ");"
    lines += bell_objects()
    lines += ambient_areas()
    lines += FITTING_LINES
    lines += explosives_objects()
    lines += player_objects()
    lines += player_arms()
    lines += soldier_objects()
    lines += pickup_objects()
    lines += alarm_objects()
    lines += camera_objects()
    lines += [
        "// The level flow: the level's clock from noon, and the listener, which follows the camera the",
        "// level is seen through. The demo is won once the east room's terminal is hacked, and lost once",
        "// the alarm has been on for 60 s.",
        'Task_New(41, "LevelFlow", "flow", %s, %s, 12.0, "Terminal_64.isHacked", "%s", 0, 0.0);' % (
            floats(0, 0, 0), UNTURNED, ALARM_FAILED),
        "// The level's music (\"game_music\" of the mission's sounds) plays from the start.",
        "Game_EnableMusic();",
    ]
    return "\n".join(lines) + "\n"


# ---- the animated camera and the smoothed lamp light (level ids 280-289) -------------------------
# The fly-by after the title shot: an animated camera played by an animation task from a channel
# program. It rides behind and above the first guard on his patrol (Relative), then looks at the
# house from a point that drifts along the path (Aim); then its (None) key hands the view back to
# the player's eyes (Space does so at once). While its animation plays it, it outbids the player's
# camera; the title shot stays the cut scene's.
CAMERA_IDS = {"camera": 280, "animation": 281, "lamplight": 282}


def camera_objects():
    guard, house = SOLDIERS[0][0], 20
    follow = {0: 3, 1: 0, 2: -1, 3: 0.0, 4: -6.0 * METRE, 5: 3.0 * METRE, 6: 0.0, 7: 0.0, 8: 0.0,
              18: 0, 19: 0, 20: 0, 21: 1}
    look = {0: 2, 1: -1, 2: 1, 3: (HOUSE[0] + 30.0) * METRE, 4: (HOUSE[1] - 30.0) * METRE, 5: 8.0 * METRE,
            6: -0.02 * METRE, 7: 0.0, 8: 0.0}
    program = animgen.channel_program([(10 * 30, follow), (10 * 30, look), (1, {0: 4})], 22)
    opening = sum(seconds for _, _, _, seconds in CAMERA_KEYS)
    return [
        'Task_DeclareParameters("AnimCam", %s);' % ", ".join('"TargetID %d", "Int32"' % n for n in range(10)),
        'Task_DeclareParameters("AnimTask", "Position", "ObjectPos", "Orientation", "Real32x9", "TargetID", "Int32", '
        '"Run", "VarString", "Initial run", "bool8", "Copy current target position", "PushButton", '
        '"Copy current target orientation", "PushButton", "AnimData", "AnimData");',
        'Task_DeclareParameters("SmoothQTask", "Position", "ObjectPos", "Orientation", "Real32x9", "Value", '
        '"VarString", "Initial ideal value", "Real64", "Initial real value", "Real64", "Increment value", "Real64", '
        '"Decrement value", "Real64", "Minimum final value", "Real64", "Maximum final value", "Real64", '
        '"Step value", "Real64");',
        "// The fly-by camera (TargetID 0 the first guard, 1 the house) and its animation, which starts",
        "// when the title shot is over.",
        'Task_New(%d, "AnimCam", "flycam", %d, %d, -1, -1, -1, -1, -1, -1, -1, -1);' % (
            CAMERA_IDS["camera"], guard, house),
        'Task_New(%d, "AnimTask", "flyby_anim", %s, %s, %d, "LevelTimer_%d.nTick >= %d", 0, 0, 0, %s);' % (
            CAMERA_IDS["animation"], floats(0, 0, 0), UNTURNED,
            CAMERA_IDS["camera"], BELL_IDS["timer"], opening * 30, program),
        "// The lamps' light follows the generator's power, falling or rising by a two-hundredth a tick",
        "// (from full to dark in about 7 s); the lamps along the path read it (cameras_objects).",
        'Task_New(%d, "SmoothQTask", "lamplight", %s, %s, "Generator_%d.isOn", 1.0, 1.0, 0.005, 0.005, 0.0, 1.0, 0.0);' % (
            CAMERA_IDS["lamplight"], floats(0, 0, 0), UNTURNED, ALARM_IDS["generator"]),
    ]


# ---- alarms and cameras (level ids 210-229) -----------------------------------------------------
# An alarm panel in the east room; two alarm lights under the eaves of the south wall whose
# reflectors (magic point "reflector01") spin while the alarm is on; a security camera on the
# house's south-east corner looking east-north-east down the path to the lake; a generator behind
# the house (north). The camera's detection raises the alarm, which then stays on; a level timer
# counts the ticks the alarm has been on, and the mission is failed after 60 s of it.
ALARM_IDS = {"panel": 210, "light_west": 211, "light_east": 212, "camera": 213, "generator": 214, "timer": 215}
ALARM_PANEL = "AlarmControl_%d" % ALARM_IDS["panel"]
ALARM_FAILED = "LevelTimer_%d.nTick >= %d" % (ALARM_IDS["timer"], 60 * 30)
# Where they stand in the house's frame (metres, x east, y north, z up) and their turn about z.
ALARM_PLACES = {"panel": ((4.6, -1.2, 0.25), math.pi / 2), "light_west": ((-4.6, -3.25, 2.6), 0.0),
                "light_east": ((4.6, -3.25, 2.6), 0.0), "camera": ((5.25, -3.25, 2.7), 0.0),
                "generator": ((1.5, 4.2, 0.0), 0.0)}


def alarm_models(model):
    """The panel, light, reflector, camera and generator models (modelgen.py boxes, z up), each
    with its destroyed variant; returns their names."""
    metal, screen = "metal:post.tga", "screen:glow.tga"
    model("alarmpanel", "box:0.6,0.15,0.8@0,0,0.9:" + metal, "box:0.4,0.02,0.3@0,0.08,1.0:" + screen, zup=False)
    model("alarmpanel_broken", "box:0.6,0.15,0.5@0,0,0.75:" + metal, zup=False)
    model("alarmlight", "box:0.3,0.3,0.1@0,0,0:" + metal, "cyl:0.12,0.25,8@0,0,0.17:" + screen,
          "point:reflector01@0,0,0.17", zup=False)
    model("alarmreflector", "box:0.02,0.18,0.18@0,0,0:" + metal, zup=False)
    model("alarmlight_broken", "box:0.3,0.3,0.1@0,0,0:" + metal, zup=False)
    model("camera_holder", "box:0.1,0.3,0.1@0,0.15,0:" + metal, "point:lensmount@0,0.3,-0.05", zup=False)
    model("camera_lens", "box:0.14,0.35,0.14@0,0,0:" + metal, "box:0.08,0.02,0.08@0,0.18,0:" + screen,
          "point:lamp@0,0.1,0.08", "point:eye@0,0.2,0", zup=False)
    model("camera_lens_broken", "box:0.14,0.2,0.1@0,0,0:" + metal, zup=False)
    model("generator", "box:1.4,0.8,1.0@0,0,0.5:" + metal, "cyl:0.15,0.6,8@0.4,0,1.3:" + metal, zup=False)
    model("generator_broken", "box:1.4,0.8,0.6@0,0,0.3:" + metal, zup=False)
    return ["alarmpanel", "alarmpanel_broken", "alarmlight", "alarmreflector", "alarmlight_broken",
            "camera_holder", "camera_lens", "camera_lens_broken", "generator", "generator_broken"]


def alarm_objects():
    """The object-file lines of the alarm, its lights, the camera, the generator and the timer."""
    ids = ALARM_IDS

    def at(name):
        (x, y, z), turn = ALARM_PLACES[name]
        return floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE), "0.0, 0.0, %r" % turn
    lines = [
        "// The alarm: the camera on the house's corner raises it, and then it stays on; two lights on",
        "// the south wall spin and wail while it is on; a generator hums behind the house.",
        'Task_DeclareParameters("AlarmControl", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Destroyed model", "String16", "Alarm Expression", "VarString");',
        'Task_DeclareParameters("AlarmLight", "Position", "ObjectPos", "Orientation", "Real32x9", "On expression",',
        '                       "VarString", "On model", "String16", "Off model", "String16", "Destroyde model",',
        '                       "String16", "On sound", "String16", "Explode sound", "String16");',
        'Task_DeclareParameters("SCamera", "Holder Position", "ObjectPos", "Holder Gamma", "Angle", "Holder Model",',
        '                       "String16", "Camera Alpha", "Angle", "Camera Model", "String16", "Camera Destroyed Model",',
        '                       "String16", "Viewcone length (m)", "Real32", "On Expression", "VarString");',
        'Task_DeclareParameters("Generator", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Destroyed model", "String16", "Run sound", "String16", "Shutdown sound", "String16",',
        '                       "On expression", "VarString", "Use backup timer", "bool8");',
        'DefineMagicObj("reflector01", "alarmreflector", TASKTYPE_ALARMLIGHTREFLECTOR);',
    ]
    camera = "SCamera_%d" % ids["camera"]
    position, turn = at("panel")
    lines.append('Task_New(%d, "AlarmControl", "alarmpanel", %s, %s, "alarmpanel", "alarmpanel_broken", "%s.isAlarm || %s.isDetection");' % (
        ids["panel"], position, turn, ALARM_PANEL, camera))
    for name in ("light_west", "light_east"):
        position, turn = at(name)
        lines.append('Task_New(%d, "AlarmLight", "%s", %s, %s, "%s.isAlarm", "alarmlight", "alarmlight", "alarmlight_broken", "alarm_siren", "explo_camera");' % (
            ids[name], name, position, turn, ALARM_PANEL))
    (x, y, z), _ = ALARM_PLACES["camera"]
    # Down the path: east-north-east to the lake, 15 degrees below the horizon, 25 m far.
    heading = math.atan2(-(LAKE[0] - HOUSE[0] - x), LAKE[1] - HOUSE[1] - y)
    lines.append('Task_New(%d, "SCamera", "scamera", %s, %r, "camera_holder", %r, "camera_lens", "camera_lens_broken", 25.0, "1");' % (
        ids["camera"], floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE), heading, math.radians(-15.0)))
    position, turn = at("generator")
    lines.append('Task_New(%d, "Generator", "generator", %s, %s, "generator", "generator_broken", "generator_hum", "generator_off", "1", 1);' % (
        ids["generator"], position, turn))
    lines.append('Task_New(%d, "LevelTimer", "alarmtimer", %s, %s, "%s.isAlarm", "", 0);' % (
        ids["timer"], floats(0, 0, 0), UNTURNED, ALARM_PANEL))
    return lines


# ---- explosives (level ids 130-139) --------------------------------------------------------------
# A mounted gun on the house's roof, looking south over the valley (it is manned from its north
# side), and a mine field on the lake's eastern shore: an area over the shore counts the humans in
# it, and while one stands there the field sets off a blast at the player every five seconds.
EXPLOSIVES_IDS = {"gun": 130, "shore": 131, "minefield": 132}
EXPLOSIVES_GUN_AT = (HOUSE[0], HOUSE[1] - 1.5, 3.2)
EXPLOSIVES_SHORE = ((LAKE[0] + 13.0, LAKE[1], 0.0), (6.0, 12.0, 8.0))
EXPLOSIVES_DECLARATIONS = [
    'Task_DeclareParameters("StationaryGun", "Position", "ObjectPos", "Orientation", "Real32x9", "Holder model",',
    '                       "String32", "Weapon ID", "String32", "Max up angle", "Real32", "Max down angle", "Real32",',
    '                       "Max sideways angle", "Real32", "Ammo", "Int32");',
    'Task_DeclareParameters("AreaActivate", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimensions",',
    '                       "Real32x3", "Criteria", "VarString");',
    'Task_DeclareParameters("MineField", "Position", "ObjectPos", "Explode", "VarString", "Explosion radius (meter)",',
    '                       "Real32", "Explosion falloff radius (meter)", "Real32", "Explosion damage scale", "Real32",',
    '                       "Explosion delay (seconds)", "Real32", "Explosion fragments", "Int32",',
    '                       "Explosion fireballs", "Int32", "Explosion sound", "String16", "Explode close to task ID",',
    '                       "Int32", "Explosion delay between explosions (seconds) -1: explode once", "Real32",',
    '                       "Snap explosion to ground", "bool8");',
]


def explosives_objects():
    (sx, sy, sz), (w, d, h) = EXPLOSIVES_SHORE
    gx, gy, gz = EXPLOSIVES_GUN_AT
    return EXPLOSIVES_DECLARATIONS + [
        "// The roof's mounted gun on its tripod: unlimited rounds, 25 degrees up and down, 90 to each side.",
        'Task_New(%d, "StationaryGun", "roofgun", %s, 0.0, 0.0, %r, "gunmount", "WEAPON_ID_M2HB", 25.0, -25.0, 90.0, -1);' % (
            EXPLOSIVES_IDS["gun"], floats(gx * METRE, gy * METRE, gz * METRE), math.pi),
        "// The lake's eastern shore is mined: while a human stands there, a blast goes off at the player.",
        'Task_New(%d, "AreaActivate", "mineshore", %s, %s, %s, "CRITERIA_HUMAN");' % (
            EXPLOSIVES_IDS["shore"], floats(sx * METRE, sy * METRE, sz * METRE), UNTURNED,
            floats(w * METRE, d * METRE, h * METRE)),
        'Task_New(%d, "MineField", "lakemines", %s, "mineshore.nActive > 0", 3.0, 1.5, 3.0, 0.0, 3, 3, "explo_proxy",'
        ' 0, 5.0, 1);' % (EXPLOSIVES_IDS["minefield"], floats(sx * METRE, sy * METRE, sz * METRE)),
    ]


# The player starts on the lake's south-eastern shore, across the water from the house and facing
# it (yaw 0 looks along +y, a positive yaw turns him west), beyond the reach of the guards' eyes
# and the camera on the house's corner: the mission opens calmly, and the fight begins when he
# comes near.
PLAYER_AT = (54.0, 12.0, 0.0)
PLAYER_YAW = math.atan2(-(HOUSE[0] - PLAYER_AT[0]), HOUSE[1] - PLAYER_AT[1])


def player_objects():
    """The player: a HumanPlayer with level task id 0 (the game's player), the hero's model, and its
    input companion, a HumanPlayerInput, as its child."""
    return [
        'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16",',
        '                       "Team", "Int32", "Carry over weapons from previous mission", "bool8");',
        'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString",',
        '                       "Mapcomputer unavailable expression", "VarString");',
        'Task_DeclareParameters("AddAmmo", "ID", "String32", "Ammo", "Int16");',
        "// The player, driven by its input companion; a clip's worth of spare rounds for his pistol",
        "// (an AddAmmo under him gives them to his pool on his first tick).",
        'Task_New(0, "HumanPlayer", "player", %s, %r, "%s", 0, 0,' % (
            floats(PLAYER_AT[0] * METRE, PLAYER_AT[1] * METRE, PLAYER_AT[2] * METRE), PLAYER_YAW, humans.HERO),
        '  Task_New(-1, "HumanPlayerInput", "", "", ""),',
        '  Task_New(-1, "AddAmmo", "", "AMMO_ID_9MM", 15));',
    ]


# The player's sidearm. A HumanPlayer does not run a "Weapon" text (only the level's other humans
# do, once the level has loaded), so the level gives him the pistol, with its first clip and spare
# rounds, through the player's own native right after he is made.
def player_arms():
    """The demo player's pistol."""
    return ['// The player\'s pistol.', 'HumanPlayer_EnableWeapon("WEAPON_ID_PISTOL");']


# A guard's "Weapon" text: his rifle with its clip, and a clip's worth of spare rounds.
GUARD_WEAPON = 'Human_AddWeapon(\\"WEAPON_ID_RIFLE\\") + Human_AddAmmoForWeapon(\\"WEAPON_ID_RIFLE\\", 30)'


# Two soldiers stand guard by the house's south wall, either side of its door, facing the valley
# (yaw pi looks along -y), each armed with a rifle by its "Weapon" text; their brains' scripts are
# the AI's (AI/152.qsc, AI/153.qsc: the level task ids of their brains, guard_patrols).
SOLDIERS = ((150, "guard1", (HOUSE[0] - 6.0, HOUSE[1] - 4.5), "rsg1_1"),
            (151, "guard2", (HOUSE[0] + 6.5, HOUSE[1] - 4.0), "rsg2_1"))


def soldier_objects():
    """The demo's two soldiers: HumanSoldier tasks of the bad team."""
    lines = [
        'Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16",',
        '                       "Team", "Int32", "Weapon", "VarString", "Bone Heirachy", "Int32",',
        '                       "Stand Animation", "Int32");',
        "// Two guards by the house, each with a rifle.",
    ]
    for nid, name, (x, y), model in SOLDIERS:
        lines.append('Task_New(%d, "HumanSoldier", "%s", %s, %s, "%s", 1, "%s", 1, -1);' % (
            nid, name, floats(x * METRE, y * METRE, 0), floats(math.pi), model, GUARD_WEAPON))
    return lines


# The weapons lying in the demo: a rifle and a box of its rounds on the floor of the house's west
# room (metres in the house's frame), level task ids 110 and 111.
PICKUPS = {110: ("GunPickup", "rifle", "WEAPON_ID_RIFLE", (-3.6, -1.0, 0.3)),
           111: ("AmmoPickup", "rifleammo", "AMMO_ID_556", (-3.0, -1.2, 0.3))}


def pickup_objects():
    """A rifle (a GunPickup, its clip full) and a box of 60 rounds for it (an AmmoPickup) at rest on the
    floor of the house's west room."""
    lines = [
        'Task_DeclareParameters("GunPickup", "Position", "ObjectPos", "Orientation", "Real32x9", "ID", "String32",',
        '                       "Respawn Time", "String32");',
        'Task_DeclareParameters("AmmoPickup", "Position", "ObjectPos", "Orientation", "Real32x9", "ID", "String32",',
        '                       "Ammo", "Int16", "Respawn Time", "String32");',
        "// A rifle and a box of its rounds on the floor of the house's west room.",
    ]
    for nid, (kind, name, ident, (x, y, z)) in sorted(PICKUPS.items()):
        at = floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE)
        extra = ", 60" if kind == "AmmoPickup" else ""
        lines.append('Task_New(%d, "%s", "%s", %s, %s, "%s"%s, "0");' % (nid, kind, name, at, UNTURNED, ident, extra))
    return lines


def bell_objects():
    """The bell's logic: a level timer counts the ticks from the start; a sequence of two commands
    waits for it to pass the bell's time, then opens the gate (an edit variable set to 1) and
    stops; the bell, a one-shot conditional sound of the house's bell, rings when the gate opens;
    a second edit variable counts the rings (each rising edge of the bell's condition)."""
    ids = BELL_IDS
    gate = "EditVariable_%d.nValue" % ids["gate"]
    bell = "ConditionalSound_%d" % ids["bell"]
    return [
        "// The bell of the house rings once, %d s after the start: a timer counts the ticks, a" % BELL_SECONDS,
        "// sequence waits for it and opens the bell's gate, and a counter counts the rings.",
        'Task_New(%d, "LevelTimer", "belltimer", %s, %s, "", "", 1);' % (ids["timer"], floats(0, 0, 0), UNTURNED),
        'Task_New(%d, "SequenceCommand", "bellwait", "1", "", "LevelTimer_%d.nTick >= %d", "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)");' % (
            ids["wait"], ids["timer"], BELL_SECONDS * 30),
        'Task_New(%d, "SequenceCommand", "bellring", "1", "%s = 1", "1", "SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)");' % (
            ids["ring"], gate),
        'Task_New(%d, "EditVariable", "bellgate", %s, 0, "", "");' % (ids["gate"], floats(0, 0, 0)),
        'Task_New(%d, "ConditionalSound", "bell", "%s", "house_bell", %s, 0, 1, 0);' % (
            ids["bell"], gate, floats(BELL_AT[0] * METRE, BELL_AT[1] * METRE, BELL_AT[2] * METRE)),
        'Task_New(%d, "EditVariable", "bellrings", %s, 0, "%s.isRun > %s.isLastRun", "");' % (
            ids["count"], floats(0, 0, 0), bell, bell),
    ]


def make_models(work):
    """The demo's rigid models (modelgen.py descriptions, metres): the crate and the lamp described
    y up (+z towards the south) and written z up as the world stands, and the house, a building
    described z up (x east, y north) as the rooms' portals are: its shell and its two rooms, which
    are lit by lightmaps. Returns the names of the rigid models and of the lightmapped ones."""
    def model(name, *parts, zup=True):
        result = modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise"] + (["--zup"] if zup else []) +
                               ["--scale", str(METRE)] + list(parts))
        if result:
            raise SystemExit("make_levels: modelgen failed for %s" % name)
    brick, plaster, planks = "walls:brick.tga", "inside:plaster.tga", "floor:planks.tga"
    # The shell, 10 m by 6 m and 3 m high: brick walls and a roof, the outer door (1 m by 2.2 m) in
    # the south wall of the west room, which portal 1 leads through into that room. The rooms stand
    # in the shell (attach points at its origin).
    model("house",
          "box:2,0.2,3@-4,-3,1.5:" + brick, "box:7,0.2,3@1.5,-3,1.5:" + brick, "box:1,0.2,0.8@-2.5,-3,2.6:" + brick,
          "box:10,0.2,3@0,3,1.5:" + brick, "box:0.2,6,3@-5,0,1.5:" + brick, "box:0.2,6,3@5,0,1.5:" + brick,
          "box:10.4,6.4,0.2@0,0,3.1:roof:planks.tga", "box:1.2,0.4,0.125@-2.5,-3.3,0.0625:" + brick,
          "quad:-2,1,2.2@-2.5,-3,1.1:portal001",
          "--attach", "roomwest@0,0,0", "--attach", "roomeast@0,0,0", zup=False)

    def room(x0, x1):
        """The inside of a room from x0 to x1: a floor 0.25 m above the ground (which is cut away
        under the house), ceiling and the north wall's plaster, thin boxes just inside the shell."""
        cx, w = (x0 + x1) / 2.0, x1 - x0 - 0.2
        return ["box:%g,5.8,0.45@%g,0,0.025:%s" % (w, cx, planks), "box:%g,5.8,0.04@%g,0,2.92:%s" % (w, cx, plaster),
                "box:%g,0.04,2.8@%g,2.88,1.5:%s" % (w, cx, plaster)]
    # The wall between the rooms, each room's half 0.1 m thick, with the inner door (1.2 m by 2.2 m).
    def middle(x):
        return ["box:0.1,2.3,2.9@%g,-1.75,1.45:%s" % (x, plaster), "box:0.1,2.3,2.9@%g,1.75,1.45:%s" % (x, plaster),
                "box:0.1,1.2,0.7@%g,0,2.55:%s" % (x, plaster), "box:0.1,1.2,0.45@%g,0,0.025:%s" % (x, planks)]
    model("roomwest", *(room(-5, 0) + middle(-0.05) + [
        "box:0.04,5.8,2.8@-4.88,0,1.5:" + plaster,
        "box:1.9,0.04,2.8@-3.95,-2.88,1.5:" + plaster, "box:1.9,0.04,2.8@-1.05,-2.88,1.5:" + plaster,
        "box:1,0.04,0.7@-2.5,-2.88,2.55:" + plaster, "box:1,0.2,0.45@-2.5,-3,0.025:" + planks,
        "quad:2,1,2.2@-2.5,-3,1.1:portal001", "quad:-1,1.2,2.2@0,0,1.1:portal002"]), zup=False)
    model("roomeast", *(room(0, 5) + middle(0.05) + [
        "box:0.04,5.8,2.8@4.88,0,1.5:" + plaster, "box:4.8,0.04,2.8@2.5,-2.88,1.5:" + plaster,
        "quad:1,1.2,2.2@0,0,1.1:portal002"]), zup=False)
    model("crate", "box:1,1,1@0,0.5,0:crate:crate.tga")
    model("lamp", "cyl:0.08,3,6@0,1.5,0:post:post.tga", "box:0.4,0.3,0.4@0,3.15,0:glow:glow.tga")
    fittings, FITTING_LINES[:] = house_fittings(model)
    fittings += window_panes(model)
    fittings += alarm_models(model)
    return ["house", "crate", "lamp"] + fittings, ["roomwest", "roomeast"]


# ---- the house's doors and fittings -------------------------------------------------------------
# The object-file lines of the fittings, filled when their models are made.
FITTING_LINES = []
# Where they stand in the house's frame (metres, x east, y north, z up) and their turn about z
# (radians): the outer door hinged at the west post of portal 1, the inner one at the north post of
# portal 2 turned so that its leaf closes across the middle wall; a terminal and a wall switch in the
# east room, a cabinet with a drawer in the west room.
FITTINGS = {"door_outer": ((-3.0, -3.0, 0.0), 0.0), "door_inner": ((0.0, 0.6, 0.0), -math.pi / 2),
            "terminal": ((4.2, 2.4, 0.25), math.pi), "switch": ((2.5, -2.86, 1.3), 0.0),
            "cabinet": ((-4.3, 2.4, 0.25), math.pi)}


def house_fittings(model):
    """The models of the house's doors and fittings (modelgen.py boxes through make_models' model
    function, z up, faces clockwise) and the object-file lines that place them: the two doors in
    the doorways of portals 1 and 2 with their frames (the inner one locked and pickable), a
    terminal and a wall switch in the east room, a cabinet whose drawer sits at its magic point
    "drawer01" in the west room; each with its destroyed variant. Returns (model names, lines)."""
    wood, metal, screen = "wood:planks.tga", "metal:post.tga", "screen:glow.tga"
    # A leaf's point 0 is its handle, near the free edge at 1 m: where a human reaches to open it.
    model("door_leaf", "box:1,0.05,2.2@0.5,0,1.1:" + wood, "vertex:0.85,0,1.0", zup=False)
    model("door_leaf_wide", "box:1.2,0.05,2.2@0.6,0,1.1:" + wood, "vertex:1.05,0,1.0", zup=False)
    for name, width in (("door_frame", 1.0), ("door_frame_wide", 1.2)):
        half = width / 2 + 0.04
        model(name, "box:0.08,0.12,2.3@%g,0,1.15:%s" % (-half, wood), "box:0.08,0.12,2.3@%g,0,1.15:%s" % (half, wood),
              "box:%g,0.12,0.08@0,0,2.24:%s" % (width + 0.16, wood), zup=False)
    model("terminal", "box:0.7,0.5,0.8@0,0,0.4:" + metal, "box:0.5,0.05,0.35@0,0.26,1.0:" + screen,
          "box:0.1,0.1,0.2@0,0,0.9:" + metal, zup=False)
    model("terminal_broken", "box:0.7,0.5,0.8@0,0,0.4:" + metal, "box:0.5,0.3,0.1@0.1,0.1,0.85:" + metal, zup=False)
    model("switch_on", "box:0.12,0.04,0.18@0,0,0:" + metal, "box:0.03,0.06,0.06@0,0.04,0.04:" + screen, zup=False)
    model("switch_off", "box:0.12,0.04,0.18@0,0,0:" + metal, "box:0.03,0.06,0.06@0,0.04,-0.04:" + metal, zup=False)
    model("switch_broken", "box:0.12,0.02,0.12@0,0,-0.03:" + metal, zup=False)
    model("cabinet", "box:1,0.5,0.1@0,0,0.05:" + wood, "box:1,0.5,0.1@0,0,1.15:" + wood,
          "box:0.05,0.5,1.2@-0.475,0,0.6:" + wood, "box:0.05,0.5,1.2@0.475,0,0.6:" + wood,
          "box:1,0.05,1.2@0,-0.225,0.6:" + wood, "box:0.9,0.45,0.05@0,0,0.6:" + wood,
          "point:drawer01@0,0.02,0.9", zup=False)
    model("drawer", "box:0.88,0.44,0.03@0,0,-0.1:" + wood, "box:0.88,0.03,0.22@0,0.22,0:" + wood,
          "box:0.2,0.03,0.04@0,0.24,0:" + metal, zup=False)
    names = ["door_leaf", "door_leaf_wide", "door_frame", "door_frame_wide", "terminal", "terminal_broken",
             "switch_on", "switch_off", "switch_broken", "cabinet", "drawer"]

    def place(name):
        (x, y, z), turn = FITTINGS[name]
        return floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE), "0.0, 0.0, %r" % turn
    lines = [
        "// The house's doors and fittings: a door in each doorway (the inner one locked, its lock",
        "// picked in four seconds), each closing the portal it stands in; a terminal and a wall switch",
        "// in the east room; a cabinet in the west room, whose drawer slides out while it is searched.",
        'Task_DeclareParameters("Door", "Position start", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Pickable", "bool8", "Locked expression", "VarString", "Open sound", "String16",',
        '                       "Close sound", "String16", "Move sound", "String16");',
        'Task_DeclareParameters("Terminal", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Destroyed model", "String16");',
        'Task_DeclareParameters("Switch", "Position", "ObjectPos", "Orientation", "Real32x9", "On model", "String16",',
        '                       "Off model", "String16", "Destroyed model", "String16");',
        'Task_DeclareParameters("Cabinet", "Position", "ObjectPos", "Orientation", "Angle", "Model", "String16");',
        'DefineMagicObj("drawer01", "drawer", TASKTYPE_DRAWER);',
    ]
    for n, (name, leaf, locked) in enumerate((("door_outer", "door_leaf", ""), ("door_inner", "door_leaf_wide", "1"))):
        at, turn = place(name)
        lines.append('Task_New(%d, "Door", "%s", %s, %s, "%s", %d, "%s", "door_open", "door_close", "door_move");' % (
            60 + n, name, at, turn, leaf, 1 if locked else 0, locked))
        (x, y, z), angle = FITTINGS[name]
        # The frame stands round the doorway's middle: half a leaf along the door's first axis.
        width = 1.2 if locked else 1.0
        mx, my = x + width / 2 * math.cos(angle), y + width / 2 * math.sin(angle)
        lines.append('Task_New(%d, "EditRigidObj", "%s_frame", %s, %s, "%s");' % (
            62 + n, name, floats((HOUSE[0] + mx) * METRE, (HOUSE[1] + my) * METRE, 0), turn,
            "door_frame_wide" if locked else "door_frame"))
    at, turn = place("terminal")
    lines.append('Task_New(64, "Terminal", "terminal", %s, %s, "terminal", "terminal_broken");' % (at, turn))
    at, turn = place("switch")
    lines.append('Task_New(65, "Switch", "wallswitch", %s, %s, "switch_on", "switch_off", "switch_broken");' % (at, turn))
    (x, y, z), angle = FITTINGS["cabinet"]
    lines.append('Task_New(66, "Cabinet", "cabinet", %s, %r, "cabinet");' % (
        floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE), angle))
    return names, lines


# ---- the house's window panes -------------------------------------------------------------------
# A window on the north wall of each room (house frame, metres): a frame of level task id 67 (west)
# and 68 (east), its pane a Glass at the frame's magic point "pane01". The panes stand on their
# own frames rather than in the room or shell models, so that the rooms' lightmaps are untouched.
WINDOWS = {67: (-2.0, 2.82, 1.5), 68: (2.0, 2.82, 1.5)}


def window_panes(model):
    """The window frame and pane models (through make_models' model function, z up) and the lines
    that place a framed pane in each room, appended to FITTING_LINES. Returns the model names."""
    wood = "wood:planks.tga"
    model("windowframe", "box:1.2,0.06,0.08@0,0,0.46:" + wood, "box:1.2,0.06,0.08@0,0,-0.46:" + wood,
          "box:0.08,0.06,1@-0.56,0,0:" + wood, "box:0.08,0.06,1@0.56,0,0:" + wood, "point:pane01@0,0,0", zup=False)
    model("pane", "box:1.04,0.01,0.84@0,0,0:glass:glow.tga", zup=False)
    FITTING_LINES.append("// A window pane in each room, on its frame by the north wall; shot hard enough it breaks.")
    FITTING_LINES.append('DefineMagicObj("pane01", "pane", TASKTYPE_GLASS);')
    for nid, (x, y, z) in sorted(WINDOWS.items()):
        FITTING_LINES.append('Task_New(%d, "EditRigidObj", "window%d", %s, %s, "windowframe");' % (
            nid, nid, floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE), UNTURNED))
    return ["windowframe", "pane"]


# The navigation graphs (content/tools/graphgen.py): the level task id of each level's AIGraph, and
# what the graph is laid over. The demo: the valley floor within 60 m of the centre, a patrol ring
# round the house, its two rooms through its doors, a path round the lake's south-west shore; the
# multiplayer map: the band of walkable ground that joins the two teams' spawn areas at its ends
# (the steep ridges between the bands are left out).
GRAPH_ID = 90
GRAPH_LEVELS = {
    DEMO: {"size": 240.0, "grid": {"half": 60.0, "step": 6.0},
           "water": [[LAKE[0], LAKE[1], 25.0]],
           "leave_out": [[x, y, 1.0] for x, y, z in CRATES] + [[x, y, 0.6] for x, y in LAMPS],
           "buildings": [{"at": list(HOUSE), "footprint": list(HOUSE_FOOTPRINT),
                          "rooms": [[-4.9, -2.9, -0.1, 2.9, 0.25], [0.1, -2.9, 4.9, 2.9, 0.25]],
                          "doors": [[-2.5, -3.0, "y"], [0.0, 0.0, "x"]]}],
           "rings": [[HOUSE[0], HOUSE[1], HOUSE_FOOTPRINT[0] / 2 + 2.5, HOUSE_FOOTPRINT[1] / 2 + 2.5, 12]],
           "anchors": [[LAKE[0] + 27.0 * math.cos(a), LAKE[1] + 27.0 * math.sin(a)]
                       for a in (math.radians(d) for d in (210, 230, 250, 270, 290))]},
    MULTI: {"size": 200.0, "grid": {"half": 90.0, "step": 6.0},
            "anchors": [[-87.0, 42.0], [87.0, -18.0]]},
}


# ---- the guards' brains and patrols ------------------------------------------------------------
# Each demo soldier gets a HumanAI brain as its child (level task ids 152 and 153; a brain runs
# "AI/<its id>.qsc") on the demo graph, and a patrol path (ids 170 on): guard 1 walks every other
# node of the ring round the house, looks at the house's door and waits; guard 2 goes in at the
# house's door, through both rooms and the inner door, waits, and comes back out.
GUARD_BRAINS = {150: 152, 151: 153}
GUARD_PATHS = {"ring": 170, "rooms": 180}


def guard_patrol_commands(marks):
    """The two paths' commands: {path id: [(command, parameter)]} (PATROLPATHCOMMAND_* values)."""
    walk, delay, look = 2, 1, 5
    ring = marks["rings"][0]
    # Start at the ring node nearest guard 1's post (ring nodes run anticlockwise from east).
    (gx, gy) = SOLDIERS[0][2]
    angle = math.atan2(gy - HOUSE[1], gx - HOUSE[0]) % (2 * math.pi)
    first = int(round(angle / (2 * math.pi / len(ring)))) % len(ring)
    outer, inner = marks["doors"][0], marks["doors"][1]
    west, east = marks["rooms"][0], marks["rooms"][1]
    return {
        GUARD_PATHS["ring"]: [(walk, ring[(first + 2 * k) % len(ring)]) for k in range(len(ring) // 2)] +
                             [(look, outer[0]), (delay, 45)],
        GUARD_PATHS["rooms"]: [(walk, outer[0]), (walk, west[0]), (walk, inner[1]), (walk, east[0]), (delay, 30),
                               (walk, inner[0]), (walk, west[1]), (walk, outer[0])],
    }


def guard_patrols(objects, marks):
    """Gives the demo's soldiers their brains (as children of their lines in the objects file) and
    appends their patrol paths."""
    with open(objects) as handle:
        text = handle.read()
    declare = 'Task_DeclareParameters("HumanAI", "Graph ID", "Int32");\n'
    for soldier, brain in GUARD_BRAINS.items():
        found = re.search(r'^Task_New\(%d, "HumanSoldier".*\);$' % soldier, text, re.M)
        if not found:
            raise SystemExit("make_levels: no soldier %d for its brain" % soldier)
        line = found.group(0)
        text = text.replace(line, declare + line[:-2] + ',\n  Task_New(%d, "HumanAI", "brain%d", %d));' % (
            brain, brain, GRAPH_ID), 1)
        declare = ""
    lines = ['Task_DeclareParameters("PatrolPathCommand", "Command", "Int32", "Command Parameter", "Int32");',
             "// The guards' rounds (PatrolPath with its commands in order)."]
    for path, commands in sorted(guard_patrol_commands(marks).items()):
        parts = ['Task_New(%d, "PatrolPath", "round%d"' % (path, path)]
        for k, (command, parameter) in enumerate(commands):
            if k + 1 >= 10:
                raise SystemExit("make_levels: path %d has more commands than its ids" % path)
            parts.append('  Task_New(%d, "PatrolPathCommand", "", %d, %d)' % (path + 1 + k, command, parameter))
        lines.append(",\n".join(parts) + ");")
    with open(objects, "w") as handle:
        handle.write(text + "\n".join(lines) + "\n")


# ---- the jeep ------------------------------------------------------------------------------------
# The jeep (level task ids 240-259: the car 240, its driver 241, its round 242 and the round's
# commands from 243) drives a round of road nodes of the demo's graph south of the house: the
# graph's nodes nearest these points (metres), in order, over and over, at 30 km/h. Its mounted gun is the
# machine gun of the roof.
JEEP_IDS = {"car": 240, "driver": 241, "round": 242}
JEEP_ROAD = [(-24.0, -12.0), (24.0, -12.0), (24.0, 12.0), (-24.0, 12.0)]
JEEP_SPEED = 20  # km/h


def graph_nodes(path):
    """{node id: (x, y, z) metres} of the nodes of a graphgen.py graph file."""
    data = open(path, "rb").read()
    sizes = {graphgen.TYPE_UINT: 4, graphgen.TYPE_INT: 4, graphgen.TYPE_FLOAT: 4, graphgen.TYPE_VECTOR: 24}
    node_id, position = graphgen.name_hash("nNodeID"), graphgen.name_hash("tNodePosition")
    nodes, at, current = {}, 4, None
    while at < len(data):
        (name,) = struct.unpack_from("<I", data, at + 1)
        kind = data[at + 7]
        at += 8
        size = data[at] + 1 if kind == graphgen.TYPE_STRING else sizes[kind]
        if name == node_id:
            (current,) = struct.unpack_from("<i", data, at)
        elif name == position:
            nodes[current] = tuple(v / METRE for v in struct.unpack_from("<3d", data, at))
        at += size
    return nodes


def jeep_content(work, path, graph):
    """The jeep's models (modelgen.py's JEEP_MODELS, returned for the level's package) and its
    objects in the level's object file: the Car, its CarAI driver below it and its round, a
    PatrolPath of walk commands to the road's nodes."""
    models = modelgen.jeep_models(work, METRE)
    nodes = graph_nodes(graph)
    road = [min(nodes, key=lambda n: math.dist(nodes[n][:2], p)) for p in JEEP_ROAD]
    x, y, z = nodes[road[0]]
    walk, speed = 2, 8
    lines = [
        'Task_DeclareParameters("Car", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Barrel model", "String16");',
        'Task_DeclareParameters("CarAI", "Graph ID", "Int32", "Route ID", "Int32");',
        "// The jeep and its driver, who drives it round the road south of the house.",
        'Task_New(%d, "Car", "jeep", %s, %s, "jeep", "gunmount_m2hb",' % (
            JEEP_IDS["car"], floats(x * METRE, y * METRE, (z + 0.5) * METRE), floats(0, 0, -math.pi / 2)),
        '  Task_New(%d, "CarAI", "jeepdriver", %d, %d));' % (JEEP_IDS["driver"], GRAPH_ID, JEEP_IDS["round"]),
    ]
    parts = ['Task_New(%d, "PatrolPath", "jeepround"' % JEEP_IDS["round"]]
    commands = [(speed, JEEP_SPEED)] + [(walk, node) for node in road[1:] + road[:1]]
    for k, (command, parameter) in enumerate(commands):
        parts.append('  Task_New(%d, "PatrolPathCommand", "", %d, %d)' % (JEEP_IDS["round"] + 1 + k, command, parameter))
    lines.append(",\n".join(parts) + ");")
    with open(os.path.join(path, "objects.qsc"), "a") as handle:
        handle.write("\n".join(lines) + "\n")
    return models


# ---- the multiplayer train and the demo's barrels ---------------------------------------------------
# The multiplayer map's train (level ids 240-259): a locomotive and two wagons on a rail of eight
# waypoints across the map south of the tower, laid on the ground; an AnimTask plays a steady
# thrust into the locomotive, which runs along the rail and round again, its loop sounding. The
# demo's three oil barrels (level ids 248-259) stand beside the house's south-west corner, each
# with a physics type of its own (content/gamedata/physicsobj/barrels.qsc).
TRAIN_IDS = {"rail": 240, "locomotive": 241, "wagons": (242, 243), "driver": 244}
TRAIN_RAIL_X = [-90.0 + 180.0 * n / 7 for n in range(8)]
TRAIN_RAIL_Y = 24.0
TRAIN_THRUST, TRAIN_MAX_SPEED = 0.5, 40.0  # 20 km/h
# Each car's origin is its front coupling, point 0; point 1 is the rear one, its length behind.
TRAIN_MODELS = {
    "trainloco": ["box:2.8,9.4,2.4@0,-5,1.7:trainbody:brick.tga", "box:2.6,2.6,1.3@0,-8,3.55:traincab:plaster.tga",
                  "box:0.5,0.5,0.8@0,-2,3.3:trainstack:post.tga", "vertex:0,0,0", "vertex:0,-10,0"],
    "trainwagon": ["box:2.8,7.4,2.0@0,-4,1.5:trainwagon:planks.tga", "vertex:0,0,0", "vertex:0,-8,0"],
}
BARREL_IDS = (248, 249, 250)
BARRELS = [(-5.5, -2.2), (-5.5, -1.5), (-6.1, -1.85)]  # from the house's centre, metres
BARREL_RADIUS, BARREL_HEIGHT = 0.3, 0.9


def train_and_barrels(work, folder, path):
    """The train's or the barrels' models (written into work) and their objects in the folder's
    object file, with the declarations of their parameters; the model names for the package."""
    m = METRE
    identity = floats(0, 0, 0)  # an orientation's three angles
    names = []
    if folder == MULTI:
        for name, parts in TRAIN_MODELS.items():
            if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--scale", str(m)] + parts):
                raise SystemExit("make_levels: modelgen failed for %s" % name)
            names.append(name)
        ground = graphgen.Ground(os.path.join(path, "heightmaps", "heightmap000.thm"), GRAPH_LEVELS[MULTI]["size"])
        rail = [(x, TRAIN_RAIL_Y + 6.0 * math.sin(x / 30.0)) for x in TRAIN_RAIL_X]
        waypoint = 'Task_New(-1, "SplineObjWaypoint", "", %s, %s, "", "", 4, 0, 0, 0)'
        lines = ['Task_DeclareParameters("Train", "Position", "Real32", "Original thrust", "Real32",',
                 '                       "RailroadQTaskID", "Int32", "Model", "String256", "Acceleration", "Real32",',
                 '                       "MaxSpeed", "Real32", "Flip Direction", "bool8", "Displacement X", "Real32",',
                 '                       "Displacement Z", "Real32", "Play Sound", "VarString");',
                 'Task_DeclareParameters("AnimTask", "Position", "ObjectPos", "Orientation", "Real32x9", "TargetID", "Int32",',
                 '                       "Run", "VarString", "Initial run", "bool8", "AnimData", "AnimData");',
                 "// The train: its rail across the map, the locomotive with its two wagons, and the steady",
                 "// thrust that drives it.",
                 'Task_New(%d, "SplineObj", "trainrail", 0, 0, 0, 0, 4, 0, %s, 0.0,' % (TRAIN_IDS["rail"], floats(0, 0, 0)),
                 ",\n".join("  " + waypoint % (floats(0, 0, 0), floats(x * m, y * m, (float(ground.at(x, y)) + 0.2) * m))
                            for x, y in rail) + ");"]
        wagons = ",\n".join('  Task_New(%d, "Train", "wagon%d", 0.0, 0.0, -1, "trainwagon", 0.05, %.1f, 0, 0.0, 0.0, "")' % (
            nid, n + 1, TRAIN_MAX_SPEED) for n, nid in enumerate(TRAIN_IDS["wagons"]))
        # Starts 30 m along the rail, the wagons behind it.
        lines.append('Task_New(%d, "Train", "train", %.1f, %.2f, %d, "trainloco", 0.05, %.1f, 0, 0.0, 0.0, "1",\n%s);' % (
            TRAIN_IDS["locomotive"], 30.0 * m, TRAIN_THRUST, TRAIN_IDS["rail"], TRAIN_MAX_SPEED, wagons))
        lines.append('Task_New(%d, "AnimTask", "traindriver", %s, %s, %d, "", 1, 1, 0, %.2f);' % (
            TRAIN_IDS["driver"], floats(0, 0, 0), identity, TRAIN_IDS["locomotive"], TRAIN_THRUST))
    elif folder == DEMO:
        lines = ['Task_DeclareParameters("GenericPhysicsObj", "Position", "ObjectPos", "Orientation", "Real32x9",',
                 '                       "Speed", "Real32x3", "Model", "String16");',
                 "// Three oil barrels beside the house, to be knocked about."]
        rim = []
        for k in range(8):
            a = 2 * math.pi * k / 8
            # Described with y up (--zup): the two rims at heights -0.45 and +0.45 m.
            rim.append("vertex:%.3f,%.3f,%.3f" % (BARREL_RADIUS * math.cos(a), BARREL_HEIGHT / 2 * (1 if k % 2 else -1),
                                                   BARREL_RADIUS * math.sin(a)))
        for n, (nid, (dx, dy)) in enumerate(zip(BARREL_IDS, BARRELS)):
            name = "oilbarrel%d" % (n + 1)
            parts = ["cyl:%g,%g,12@0,0,0:barrel%d:%s" % (BARREL_RADIUS, BARREL_HEIGHT, n + 1,
                                                         ("post.tga", "crate.tga", "brick.tga")[n])]
            if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--zup", "--scale", str(m)] +
                             parts + rim):
                raise SystemExit("make_levels: modelgen failed for %s" % name)
            names.append(name)
            lines.append('Task_New(%d, "GenericPhysicsObj", "barrel%d", %s, %s, %s, "%s");' % (
                nid, n + 1, floats((HOUSE[0] + dx) * m, (HOUSE[1] + dy) * m, (BARREL_HEIGHT / 2 + 0.05) * m), identity,
                floats(0, 0, 0), name))
    else:
        return names
    with open(os.path.join(path, "objects.qsc"), "a") as handle:
        handle.write("\n".join(lines) + "\n")
    return names


# ---- the demo squad -----------------------------------------------------------------------------
# The two guards and a third who holds the house's door (HumanSoldier 191 with its brain 192,
# "AI/192.qsc") are one squad (AISquad 190, "AI/Squad_190.qsc"): the squad becomes the parent of
# the three soldiers, so their events reach it and its orders reach them.
SQUAD_ID = 190
SQUAD_GUARD = (191, 192, "guard3", (1.5, -5.5, 0.0), "rsg1_1")  # soldier, brain, name, house frame, model


def demo_squad(objects):
    """Puts the demo's soldiers (with their brains, guard_patrols) and the third guard under the
    squad's task in the objects file."""
    with open(objects) as handle:
        text = handle.read()
    members = []
    for soldier in GUARD_BRAINS:
        found = re.search(r'^Task_New\(%d, "HumanSoldier".*?\);$' % soldier, text, re.M | re.S)
        if not found:
            raise SystemExit("make_levels: no soldier %d for the squad" % soldier)
        text = text.replace(found.group(0) + "\n", "", 1)
        members.append(found.group(0)[:-1])
    soldier, brain, name, (x, y, z), model = SQUAD_GUARD
    members.append('Task_New(%d, "HumanSoldier", "%s", %s, %s, "%s", 1, "%s", 1, -1,\n'
                   '  Task_New(%d, "HumanAI", "brain%d", %d))' % (
                       soldier, name, floats((HOUSE[0] + x) * METRE, (HOUSE[1] + y) * METRE, z * METRE),
                       floats(math.pi), model, GUARD_WEAPON, brain, brain, GRAPH_ID))
    squad = "// The demo's squad: the two guards and the one who holds the house.\n"
    squad += 'Task_New(%d, "AISquad", "squad%d",\n' % (SQUAD_ID, SQUAD_ID) + ",\n".join(members) + ");\n"
    with open(objects, "w") as handle:
        handle.write(text + squad)


def squad_scripts(out):
    """Copies the squad scripts into the level tree; the names to compile."""
    names = []
    for source, target in (("common/ai/squaddefault.qsc", "common/ai/squaddefault.qsc"),
                           ("AI/Squad_%d.qsc" % SQUAD_ID, DEMO + "/AI/Squad_%d.qsc" % SQUAD_ID),
                           ("AI/%d.qsc" % SQUAD_GUARD[1], DEMO + "/AI/%d.qsc" % SQUAD_GUARD[1])):
        os.makedirs(os.path.dirname(os.path.join(out, target)), exist_ok=True)
        shutil.copy(os.path.join(AI_SOURCES, source), os.path.join(out, target))
        names.append(target)
    return names


def check_level_task_ids(objects):
    """Fails the content build when two objects of a level's object file take one level task id
    (the level would find only one of them)."""
    seen = {}
    for number, line in enumerate(open(objects), 1):
        for found in re.finditer(r'Task_New\((\d+),\s*"(\w+)"', line):
            nid = int(found.group(1))
            if nid in seen:
                raise SystemExit("make_levels: %s: level task id %d of %s (line %d) is taken by %s (line %d)" % (
                    objects, nid, found.group(2), number, seen[nid][0], seen[nid][1]))
            seen[nid] = (found.group(2), number)


def navigation_graph(folder, path, marks=None):
    """The level's graph file "graphs/graph<id>.dat" from its heightmap and the things placed on
    it, and the AIGraph that loads it, appended to the level's objects; marks gets the ids of the
    nodes patrols may walk to (graphgen.make)."""
    level = dict(GRAPH_LEVELS[folder], heightmap=os.path.join(path, "heightmaps", "heightmap000.thm"))
    os.makedirs(os.path.join(path, "graphs"), exist_ok=True)
    nodes, capacity, links = graphgen.make(level, os.path.join(path, "graphs", "graph%d.dat" % GRAPH_ID), marks)
    with open(os.path.join(path, "objects.qsc"), "a") as handle:
        handle.write("// The guards' ways: the navigation graph of graphs/graph%d.dat (graphgen.py), its nodes\n"
                     "// and links counted here.\n"
                     'Task_DeclareParameters("AIGraph", "Graph position", "ObjectPos", "Relative", "bool8",\n'
                     '                       "Graphdata", "Graph");\n'
                     'Task_New(%d, "AIGraph", "ways", %s, 1, %d, %d, %d);\n' % (
                         GRAPH_ID, GRAPH_ID, floats(0, 0, 0), nodes, capacity, links))
# The models made in this run, {name: modelgen arguments after OUT.mef}, so that the demo graph's
# cover file sees the solids the level places.
MODEL_ARGS = {}
_modelgen_main = modelgen.main


def _recording_modelgen(argv):
    MODEL_ARGS[os.path.splitext(os.path.basename(argv[1]))[0]] = list(argv[2:])
    return _modelgen_main(argv)


modelgen.main = _recording_modelgen


def navigation_cover(path):
    """The graph's cover file "graphs/graphcover<id>.dat" (graphgen.make_cover): the rays the game
    casts from each node over the solid models the level places, which the game itself computes
    only in the editor."""
    nodes = graph_nodes(os.path.join(path, "graphs", "graph%d.dat" % GRAPH_ID))
    boxes = graphgen.placed_boxes(os.path.join(path, "objects.qsc"), MODEL_ARGS)
    graphgen.make_cover(nodes, boxes, os.path.join(path, "graphs", "graphcover%d.dat" % GRAPH_ID))


# ---- climbables and lifts -----------------------------------------------------------------------
# The demo's ladder up to the house's roof (on the east wall, facing east), the fence by the lake
# (two sections south of it with a one-metre gate between) and the zip wire from the roof down to
# the lake's west shore (metres); the multiplayer map's tower of two floors, 4 m apart, with a lift
# on its east side and an elevator on a spline of two waypoints on its west side, and a floor
# indicator at each floor.
LADDER_AT = (HOUSE[0] + 5.25, HOUSE[1], 0.0)
FENCES = [(31.5, 22.0), (40.5, 22.0)]
WIRE_START, WIRE_STOP = (HOUSE[0] + 4.0, HOUSE[1], 3.6), (LAKE[0] - 11.0, LAKE[1] - 1.0, 1.2)
# The multiplayer map's ground: hills round a level floor at height 0, 50 m round the middle (32
# of the 128 samples over 200 m), where the tower, its spawn areas and the belt stand; the hills
# come back by 80 m (51 samples).
MULTI_HEIGHTS = "arena:32,51"
TOWER_AT, TOWER_FLOOR = (0.0, 0.0, 0.0), 4.0
CLIMB_IDS = {"spline": 70, "lift": 71, "elevator": 72}
CLIMB_DECLARATIONS = """\
Task_DeclareParameters("Ladder", "Model", "String16", "Position", "ObjectPos", "Orientation", "Real32x9");
Task_DeclareParameters("Fence", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Climbable", "bool8",
                       "Electric Expression", "VarString");
Task_DeclareParameters("Wire", "Start position", "ObjectPos", "Stop position", "ObjectPos", "Model", "String16",
                       "Useable expression", "VarString");
Task_DeclareParameters("Lift", "Model", "String16", "Start floor task ID", "Int32", "Max speed", "Real32",
                       "Speed inertia", "Real32", "Floor down", "VarString", "Floor up", "VarString",
                       "Can start", "VarString", "Start sound", "String32", "Stop sound", "String32",
                       "Move sound", "String32", "Start Position", "ObjectPos", "Start Orientation", "Real32x9");
Task_DeclareParameters("Floor", "Position", "ObjectPos", "Orientation", "Real32x9");
Task_DeclareParameters("SplineObj", "Linear Segments", "bool8", "Display waypoints", "bool8", "Snap Length", "bool8",
                       "Automatic Orientation", "bool8", "Number of Matrices / Segment", "Int32",
                       "Collision LOD", "Int32", "Position", "Real32x3", "Gamma Orientation", "Angle");
Task_DeclareParameters("SplineObjWaypoint", "Orientation", "Real32x9", "Position", "ObjectPos",
                       "Waypoint Model", "String16", "Segment Model", "String16", "NumAreas", "Int32",
                       "Align", "bool8", "Flip", "bool8", "Automatic Orientation", "bool8");
Task_DeclareParameters("Elevator", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",
                       "SplineObj taskid", "Int32", "Linear", "bool8", "Force orientation", "bool8", "Pos", "Real32",
                       "Max speed", "Real32", "Speed inertia", "Real32", "Floor down", "VarString",
                       "Floor up", "VarString", "Can start", "VarString", %s,
                       "Start sound", "String32", "Stop sound", "String32", "Move sound", "String32");
Task_DeclareParameters("ElevatorFloorIndicator", "Position", "ObjectPos", "Orientation", "Real32x9",
                       "On model", "String16", "Off model", "String16", "Sound", "String16", "On", "VarString",
                       "SoundOnExpression", "VarString");
""" % ", ".join('"Wanted floor %d", "VarString"' % i for i in range(10))


def climb_models(work):
    """The climbables' and the tower's models (modelgen.py, z up, metres), by the folder that
    shows them."""
    def model(name, *parts):
        if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--scale", str(METRE)] +
                         list(parts)):
            raise SystemExit("make_levels: modelgen failed for %s" % name)
    # The ladder: rails and ten rungs; point 1 at the top (the roof's edge), points 2 and 3 bound
    # the climb (3 m: 10 rungs).
    rungs = ["box:0.5,0.04,0.04@0,0,%.2f:post:post.tga" % (0.3 * (n + 1)) for n in range(10)]
    model("ladder", "box:0.06,0.06,3.4@-0.27,0,1.7:post:post.tga", "box:0.06,0.06,3.4@0.27,0,1.7:post:post.tga",
          *(rungs + ["vertex:0,0,0", "vertex:0,0,3.2", "vertex:0,0,0.2", "vertex:0,0,3.2"]))
    # A fence section 8 m long (points 0 and 1 at its ends along x), 1.8 m high.
    model("fence", "box:8,0.05,1.8@0,0,0.9:post:post.tga", "box:0.1,0.1,2@-4,0,1:post:post.tga",
          "box:0.1,0.1,2@4,0,1:post:post.tga", "vertex:-4,0,0", "vertex:4,0,0")
    # The wire along its forward axis (y), its ends points 0 and 1.
    length = math.dist(WIRE_START, WIRE_STOP)
    model("zipwire", "box:0.03,%.3f,0.03@0,0,0:post:post.tga" % length, "vertex:0,%.3f,0" % (-length / 2),
          "vertex:0,%.3f,0" % (length / 2))
    # The tower: three walls, open to the south, and an upper floor over its north half.
    f = TOWER_FLOOR
    model("tower", "box:4,0.2,%g@0,2,%g:brick:brick.tga" % (2 * f, f), "box:0.2,4,%g@-2,0,%g:brick:brick.tga" % (2 * f, f),
          "box:0.2,4,%g@2,0,%g:brick:brick.tga" % (2 * f, f), "box:4,2,0.2@0,1,%g:floor:planks.tga" % f)
    model("liftcab", "box:1.8,1.8,0.15@0,0,0.075:floor:planks.tga")
    model("elevcab", "box:1.6,1.6,0.15@0,0,0.075:floor:planks.tga", "box:1.6,0.1,2.2@0,0.8,1.1:brick:brick.tga")
    model("lampon", "box:0.2,0.2,0.2@0,0,0:glow:glow.tga")
    model("lampoff", "box:0.2,0.2,0.2@0,0,0:post:post.tga")
    return {DEMO: ["ladder", "fence", "zipwire"], MULTI: ["tower", "liftcab", "elevcab", "lampon", "lampoff"]}


def climb_objects(folder):
    """The objects of climb_models' models in a folder's object file, with their declarations."""
    identity = floats(0, 0, 0)  # an orientation's three angles
    m = METRE
    if folder == DEMO:
        x, y, z = LADDER_AT
        lines = ["// A ladder up to the house's roof, a fence with a gate by the lake, a zip wire from the roof to",
                 "// the lake's shore.",
                 'Task_New(-1, "Ladder", "houseladder", "ladder", %s, %s);' % (
                     floats(x * m, y * m, z * m), floats(0, 0, -math.pi / 2))]
        for n, (fx, fy) in enumerate(FENCES):
            lines.append('Task_New(-1, "Fence", "lakefence%d", %s, 0.0, "fence", 1, "");' % (n, floats(fx * m, fy * m, 0)))
        lines.append('Task_New(-1, "Wire", "zipwire", %s, %s, "zipwire", "");' % (
            floats(*(v * m for v in WIRE_START)), floats(*(v * m for v in WIRE_STOP))))
        return CLIMB_DECLARATIONS + "\n".join(lines) + "\n"
    if folder != MULTI:
        return ""
    tx, ty, tz = TOWER_AT
    f = TOWER_FLOOR
    spline, lift, elevator = CLIMB_IDS["spline"], "Lift_%d" % CLIMB_IDS["lift"], "Elevator_%d" % CLIMB_IDS["elevator"]
    waypoint = 'Task_New(-1, "SplineObjWaypoint", "", %s, %s, "", "", 4, 0, 0, 0)'
    lines = ["// The tower: a lift on its east side shuttles between its two floors; an elevator on a",
             "// spline of two waypoints on its west side goes the other way; a lamp at each floor shows",
             "// where the elevator is.",
             'Task_New(-1, "EditRigidObj", "tower", %s, %s, "tower");' % (floats(tx * m, ty * m, tz * m), identity),
             'Task_New(%d, "Lift", "towerlift", "liftcab", 0, 2.0, 0.99, "%s.nCurrentFloor == 1",' % (CLIMB_IDS["lift"], lift),
             '  "%s.nCurrentFloor == 0", "", "lift_start", "lift_stop", "lift_move",' % lift,
             '  %s, %s,' % (floats((tx + 3.2) * m, ty * m, tz * m), identity),
             '  Task_New(-1, "Floor", "", %s, %s),' % (floats((tx + 3.2) * m, ty * m, tz * m), identity),
             '  Task_New(-1, "Floor", "", %s, %s));' % (floats((tx + 3.2) * m, ty * m, (tz + f) * m), identity),
             'Task_New(%d, "SplineObj", "towerspline", 1, 0, 0, 0, 4, 0, %s, 0.0,' % (spline, floats(0, 0, 0)),
             '  ' + waypoint % (identity, floats((tx - 3.2) * m, ty * m, tz * m)) + ',',
             '  ' + waypoint % (identity, floats((tx - 3.2) * m, ty * m, (tz + f) * m)) + ');',
             'Task_New(%d, "Elevator", "towerelevator", %s, %s, "elevcab", %d, 1, 0, 0.0, 2.0, 0.99, "", "", "",' % (
                 CLIMB_IDS["elevator"], floats((tx - 3.2) * m, ty * m, tz * m), identity, spline),
             '  "1", "%s.nCurrentFloor == 0", %s, "lift_start", "lift_stop", "lift_move");' % (lift, ", ".join(['""'] * 8))]
    for n in range(2):
        lines.append('Task_New(-1, "ElevatorFloorIndicator", "towerlamp%d", %s, %s, "lampon", "lampoff", "", "%s", "0");' % (
            n, floats((tx - 2.2) * m, (ty - 1.0) * m, (tz + n * f + 2.4) * m), identity,
            "%s.vFloor %s 0.5" % (elevator, "<" if n == 0 else ">")))
    return CLIMB_DECLARATIONS + "\n".join(lines) + "\n"


# ---- the AI gun position (level ids 230-234) --------------------------------------------------------
# An automatic gun on the upper floor of the multiplayer map's tower, looking south over the open
# ground: always on, team 1, 40 degrees either way, 15 degrees up and 20 down, 30 m of sight.
AIGUN_IDS = {"holder": 230}
AIGUN_AT = (TOWER_AT[0], TOWER_AT[1] + 1.0, TOWER_AT[2] + TOWER_FLOOR + 0.1)
AIGUN_DECLARATION = """\
Task_DeclareParameters("AIStationaryGunHolder", "Position", "ObjectPos", "Orientation", "Real32x9",
                       "Holder model", "String32", "Viewcone Alpha", "Degrees", "Viewcone Gamma", "Degrees",
                       "Viewcone Length", "Real32", "On expression", "VarString", "Team expression", "VarString",
                       "Barrel model", "String32", "Rotationsound", "String32", "Min Alpha (deg)", "Real32",
                       "Max Alpha (deg)", "Real32", "Max Gamma (deg)", "Real32", "Ammo", "Int32",
                       "Alpha speed (deg/sec)", "Real32", "Gamma speed (deg/sec)", "Real32",
                       "Beta speed (deg/sec)", "Real32", "Accuracy (0..1)", "Real32", "WeaponID", "String32");
"""


def aigun_objects(folder):
    """The multiplayer map's AI gun position, with the declaration of its parameters."""
    if folder != MULTI:
        return ""
    x, y, z = AIGUN_AT
    return (AIGUN_DECLARATION + "// An AI gun on the tower's upper floor, facing south.\n" +
            'Task_New(%d, "AIStationaryGunHolder", "towergun", %s, %s, "aigunpost", 30.0, 40.0, 30.0, "1", "",'
            ' "aigunbarrel", "", -20.0, 15.0, 40.0, 500, 90.0, 90.0, 1000.0, 0.3, "WEAPON_ID_M2HB");\n' % (
                AIGUN_IDS["holder"], floats(x * METRE, y * METRE, z * METRE), floats(0, 0, math.pi)))


# ---- the flock over the lake -----------------------------------------------------------------------
# A flock of gulls wheels 30 m above the demo's lake (level id 140; ids 140-149 are the birds'):
# 24 birds within 2 x 15 m of the centre, drawn and moved while the camera is within 400 m.
FLOCK_ID = 140
FLOCK = {"height": 30.0, "radius": 15.0, "cutoff": 400.0, "birds": 24}


def flock_objects(folder):
    """The demo level's bird flock over the lake, with the declaration of its parameters."""
    if folder != DEMO:
        return ""
    return ("\n// A flock of birds wheels over the lake.\n"
            'Task_DeclareParameters("BirdFlock", "Position", "ObjectPos", "Radius (meter)", "Real32",\n'
            '                       "Cutoff Distance (meter)", "Real32", "Individuals (max 100)", "Int32");\n'
            'Task_New(%d, "BirdFlock", "lakebirds", %s, %.1f, %.1f, %d);\n' % (
                FLOCK_ID, floats(LAKE[0] * METRE, LAKE[1] * METRE, FLOCK["height"] * METRE), FLOCK["radius"],
                FLOCK["cutoff"], FLOCK["birds"]))


# ---- the multiplayer mission (level ids 300-399) ----------------------------------------------------
# Team 0 attacks the tower in three stages: ride the lift to the upper floor, bring the elevator up,
# then bring the lift down again with the bomb carried (the third stage asks for the C4 bomb). Each
# stage has a spawn area for either team with three points: the attackers' to the south, the
# defenders' by the tower; a highlight on the tower's part gives each stage's key, which the
# points face. The start camera looks at the tower from the south-east.
MISSION_IDS = {"mission": 300, "objectives": (301, 302, 303), "areas": 310, "points": 320, "hilights": 350}
MISSION_STAGES = (
    # (expression, attackers' area centre, defenders' area centre, highlighted level id)
    ("Lift_%d.nCurrentFloor == 1" % CLIMB_IDS["lift"], (0.0, -40.0, 0.0), (6.0, 8.0, 0.0), CLIMB_IDS["lift"]),
    ("Elevator_%d.vFloor > 0.5" % CLIMB_IDS["elevator"], (0.0, -30.0, 0.0), (-6.0, 8.0, 0.0), CLIMB_IDS["elevator"]),
    ("Lift_%d.nCurrentFloor == 0" % CLIMB_IDS["lift"], (0.0, -20.0, 0.0), (0.0, 12.0, 0.0), CLIMB_IDS["lift"]),
)
MISSION_DECLARATIONS = """\
Task_DeclareParameters("Network_Mission", "Start Camera Position", "Real64x3", "Start Camera Orientation",
                       "Real32x9", "Mission Violated Expression", "VarString");
Task_DeclareParameters("Network_Objective", "Objective Expression", "VarString", "Objective Failed Expression",
                       "VarString", "Order number for objective", "Int32", "Team this objective is for", "Int32",
                       "Time for objective", "Int32", "Is the c4 bomb required for this objective", "bool8");
Task_DeclareParameters("SpawnArea", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimentions", "Real32x3",
                       "Camera Position", "Real64x3", "Camera Orientation", "Real32x9", "Team", "Int32");
Task_DeclareParameters("SpawnPoint", "Position", "ObjectPos", "Gamma", "Angle");
Task_DeclareParameters("ComputerHilight", "Position", "ObjectPos", "Hilight", "VarString", "TaskID", "String256",
                       "Click to select sprite", "DropDownCombo", "Marker mesh", "String32", "Marker color",
                       "String32", "Title text resource", "String256", "Info text resource", "String256",
                       "Objective", "Int32");
"""


def mission_objects(folder):
    """The multiplayer map's mission: three objectives, each with a spawn area of three points for
    either team, the highlights their points face, and the start camera."""
    if folder != MULTI:
        return ""
    m, identity = METRE, floats(0, 0, 0)
    lines = ["// The mission: three stages on the tower, the start camera south-east of it."]
    lines.append('Task_New(%d, "Network_Mission", "mission", %s, %s, "",' % (
        MISSION_IDS["mission"], floats(30 * m, -30 * m, 12 * m), floats(-0.3, 0, 0.8)))
    area, point = MISSION_IDS["areas"], MISSION_IDS["points"]
    stages = []
    for stage, (expression, attack, defend, _) in enumerate(MISSION_STAGES):
        areas = []
        for team, (cx, cy, cz) in ((0, attack), (1, defend)):
            points = []
            for k in range(3):
                points.append('      Task_New(%d, "SpawnPoint", "", %s, 0.0)' % (
                    point, floats((cx + 2.0 * (k - 1)) * m, cy * m, cz * m)))
                point += 1
            areas.append('    Task_New(%d, "SpawnArea", "area%d_%d", %s, %s, %s, %s, %s, %d,\n%s)' % (
                area, stage + 1, team, floats(cx * m, cy * m, (cz + 1.0) * m), identity,
                floats(8 * m, 6 * m, 3 * m), floats(cx * m, (cy - 8.0) * m, (cz + 4.0) * m), floats(-0.3, 0, 0),
                team, ",\n".join(points)))
            area += 1
        stages.append('  Task_New(%d, "Network_Objective", "objective%d", "%s", "", %d, 0, 0, %d,\n%s)' % (
            MISSION_IDS["objectives"][stage], stage + 1, expression, stage + 1, 1 if stage == 2 else 0,
            ",\n".join(areas)))
    lines.append(",\n".join(stages) + ");")
    # The highlights come first: the spawn points look for them as they are made.
    hilights = ["// The tower's parts each stage is about, for the map computer and the spawn points."]
    for stage, (_, _, _, target) in enumerate(MISSION_STAGES):
        x, y, z = TOWER_AT
        hilights.append('Task_New(%d, "ComputerHilight", "stage%d", %s, "1", "%d", "", "", "", "", "", %d);' % (
            MISSION_IDS["hilights"] + stage, stage + 1, floats(x * m, y * m, (z + 6.0) * m), target, stage + 1))
    return MISSION_DECLARATIONS + "\n".join(hilights + lines) + "\n"


# ---- the bomb area (level id 353) ------------------------------------------------------------------
# The third stage asks for the C4 bomb: it is placed in a box at the tower's foot, open once that
# stage is reached.
BOMBAREA_ID = 353
BOMBAREA = {"centre": (0.0, 4.0, 1.5), "size": (6.0, 6.0, 3.0)}


def bombarea_objects(folder):
    """The multiplayer map's C4 bomb area, with the declaration of its parameters."""
    if folder != MULTI:
        return ""
    m = METRE
    (x, y, z), (w, d, h) = BOMBAREA["centre"], BOMBAREA["size"]
    return ("\n// The bomb area at the tower's foot, open from the third stage on.\n"
            'Task_DeclareParameters("C4BombArea", "Position", "ObjectPos", "Dimensions", "Real32x3", "Orientation",\n'
            '                       "Real32x9", "Active Expression", "VarString");\n'
            'Task_New(%d, "C4BombArea", "bombarea", %s, %s, %s, "NetMission_eCurrentObjective == 3");\n' % (
                BOMBAREA_ID, floats(x * m, y * m, z * m), floats(w * m, d * m, h * m), floats(0, 0, 0)))


# ---- machinery and effects ---------------------------------------------------------------------------
# Level1 (ids 260-279): the house's chimney smoke (260), insects over the lake (261) and a crate
# turning on its post by the wood like a wind vane, humming as it goes (262). mp1 (ids 260-269): a
# conveyor belt on the open ground by the tower (260).
MACHINERY_IDS = {"smoke": 260, "swarm": 261, "vane": 262, "belt": 260}
CHIMNEY = (HOUSE[0] - 2.0, HOUSE[1] + 1.0, 3.6)
VANE_AT = (-8.0, 26.0, 1.5)
BELT_AT = (6.0, -6.0, 0.0)


def machinery_objects(folder):
    """The demo's chimney smoke, mosquito swarm and turning vane, and the multiplayer map's belt."""
    if folder == DEMO:
        return ("\n// The chimney smoke, the insects over the lake and the turning vane.\n"
                'Task_DeclareParameters("Smoke", "Position", "ObjectPos", "Number of Particles", "Int32",\n'
                '                       "Radius", "Real32", "Maximum Random Angle", "Angle", "Minimum Velocity", "Real32",\n'
                '                       "Maximum Velocity", "Real32", "Colour", "RGB", "Life Time", "Real32",\n'
                '                       "Fade Time", "Real32", "Sprite index", "Int32", "Particle Size", "Real32",\n'
                '                       "Particle Size Delta", "Real32", "Initial generate factor value", "Real64",\n'
                '                       "View cutoff", "Real32");\n'
                'Task_New(%d, "Smoke", "chimneysmoke", %s, 60, 0.1, 0.4, 0.6, 1.0, 1.6, 1.6, 1.6, 1.5, 2.0, 2,'
                ' 0.6, 0.5, 12.0, 150.0);\n'
                'Task_DeclareParameters("MosquitoSwarm", "Position", "ObjectPos", "Radius (meter)", "Real32",\n'
                '                       "Cutoff Distance (meter)", "Real32", "Individuals (max 100)", "Int32");\n'
                'Task_New(%d, "MosquitoSwarm", "lakeinsects", %s, 1.5, 25.0, 40);\n'
                'Task_DeclareParameters("RotatingObject", "Position", "ObjectPos", "Model", "String16",\n'
                '                       "Rotate sound", "String16", "Degrees per second X-axis", "Degrees",\n'
                '                       "Degrees per second Y-axis", "Degrees", "Degrees per second Z-axis", "Degrees",\n'
                '                       "Destructable", "bool8");\n'
                'Task_New(%d, "RotatingObject", "vane", %s, "crate", "generator_hum", 0.0, 0.0, 45.0, 1);\n' % (
                    MACHINERY_IDS["smoke"], floats(CHIMNEY[0] * METRE, CHIMNEY[1] * METRE, CHIMNEY[2] * METRE),
                    MACHINERY_IDS["swarm"], floats(LAKE[0] * METRE, LAKE[1] * METRE, 1.0 * METRE),
                    MACHINERY_IDS["vane"], floats(VANE_AT[0] * METRE, VANE_AT[1] * METRE, VANE_AT[2] * METRE)))
    if folder == MULTI:
        return ("\n// A conveyor belt by the tower, running east at half a metre a second.\n"
                'Task_DeclareParameters("ConveyorBelt", "Position", "ObjectPos", "Model", "String16",'
                ' "X Speed", "Real32", "Y Speed", "Real32");\n'
                'Task_New(%d, "ConveyorBelt", "belt", %s, "liftcab", 0.5, 0.0);\n' % (
                    MACHINERY_IDS["belt"], floats(BELT_AT[0] * METRE, BELT_AT[1] * METRE, BELT_AT[2] * METRE)))
    return ""


def mission_script(nid, code, name, text, short, folder):
    return ('DefineMission(%d, "%s", "%s", "%s", "%s", "%s", "%s", "%s", "%s", "%s", "%s", "location", "level", "");\n'
            % ((nid,) + tuple(code) + (name, text, short, folder, folder, folder)))


def bake_lightmaps(zarvel, folder, converted):
    """The light of the house's rooms (content/tools/lightbake.py on the converted rooms) in the
    mission's pack "lightmaps/lightmaps.res", under the names the game gives the rooms' lightmaps:
    the house's level id, then a running number over the house (0) and its rooms."""
    work = os.path.join(converted, "lightmaps")
    os.makedirs(work, exist_ok=True)
    jobs = ["%s=%s" % (os.path.join(converted, room + ".mex"), os.path.join(work, name)) for room, name in ROOM_LIGHTMAPS]
    args = ["--scale", METRE, "--ambient", ",".join("%g" % v for v in ROOM_AMBIENT),
            "--occluder", os.path.join(converted, "house.mex")]
    for position, colour, reach in ROOM_LIGHTS:
        args += ["--light", "%s:%s:%g" % (",".join("%g" % v for v in position), ",".join("%g" % v for v in colour), reach)]
    tool("lightbake.py", *(args + jobs))
    lines = ['BeginResource("lightmaps/lightmaps.res");']
    lines += ['AddResource("%s", "LOCAL:lightmaps/%s");' % (os.path.join(work, name), name) for _, name in ROOM_LIGHTMAPS]
    lines += ['EndResource();']
    os.makedirs(os.path.join(folder, "lightmaps"), exist_ok=True)
    convert(zarvel, "\n".join(lines) + "\n", folder, "lightmaps.qsc")


def make_package(zarvel, folder, name, work, models=(), pictures=(), lightmapped=()):
    """The model package `name` of a folder (name.mtp, textures/name.res, models/name.res) with
    the rigid models and the lightmap models (lightmapped) converted from the descriptions in work
    (and the pictures they name)."""
    os.makedirs(folder, exist_ok=True)
    lines = ['SetTargetPlatform("PC");']
    # The models' pictures go through the converter's texture script, run when it ends.
    lines += ['StartTexScript("%s");' % name] if pictures else []
    lines += ['CreateCompleteModelRigid("%s");' % m for m in models]
    # Lightmap models get a texel every 10 cm.
    lines += ['SetLightmapResolution(0.1);'] if lightmapped else []
    lines += ['CreateCompleteModelLightmap("%s");' % m for m in lightmapped]
    lines += ['EndTexScript();'] if pictures else []
    lines += ['SetModelDirectory("models");', 'SetTextureDirectory("textures");', 'SetPaletteDirectory("palettes");',
              'BuildStatic("%s");' % name]
    out = os.path.join(work, "converted_" + name) + "/"
    os.makedirs(out, exist_ok=True)
    copied = [m + ".mef" for m in list(models) + list(lightmapped)] + list(pictures)
    for f in copied:
        shutil.copy(os.path.join(work, f), folder)
    convert(zarvel, "\n".join(lines) + "\n", folder, "package_%s.qsc" % name, ["-TempPath=" + out])
    for f in copied:
        os.remove(os.path.join(folder, f))
    if lightmapped:
        bake_lightmaps(zarvel, folder, out)
    for leftover in ("zarvel.log", name + ".dat"):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))


# ---- the HUD's texts of the demo mission ----------------------------------------------------------
HUD_DECLARATIONS = """\
Task_DeclareParameters("StatusMessage", "Position", "ObjectPos", "Orientation", "Real32x9", "Send", "VarString",
                       "Text", "VarString", "Sprite", "String256", "Sound", "String256", "Is send once", "bool8",
                       "Cutscene message", "bool8", "Duration", "Real32", "Morph QTask IDs", "String256");
Task_DeclareParameters("MissionTimer", "Start Timer Expression", "VarString", "Pause Timer Expression", "VarString",
                       "Time In Seconds", "Real32");
Task_DeclareParameters("SubLevel", "Sublevel filename", "String256");
"""
# The score thresholds of the three ranks, category by category: time (s), times spotted, loads,
# health (%), accuracy (%).
HUD_SCORE = [("Time Required (secs)", (900, 600, 300)), ("Times Spotted Limit", (10, 5, 0)),
             ("Number of Loads Allowed", (9, 5, 2)), ("Health Required (%)", (10, 40, 75)),
             ("Accuracy Required (%)", (10, 30, 60))]
HUD_RANKS = ("Bodyguard", "Secret Agent", "ZUL Operative")
HUD_IDS = {"welcome": 80, "flyby": 81, "note": 82, "timer": 83, "score": 84, "crates": 85}


def hud_content(out):
    """The demo mission's HUD texts, added to its objects: a message of two language keys with a
    comment line between them, sent at the start; a subtitle during the flyby; a note with its icon
    and its spoken line ("voice_note" of content/sounds/sounds.py) shown after ten seconds; a
    mission timer of five minutes that the bell's timer starts; the score thresholds of the three
    ranks; and a sub-level file with two more crates. Returns the scripts to compile."""
    timer = "LevelTimer_%d.nTick" % BELL_IDS["timer"]
    labels = ['"%s (%s)", "Real32"' % (c, r) for c, _ in HUD_SCORE for r in HUD_RANKS]
    values = ", ".join("%.1f" % v for _, limits in HUD_SCORE for v in limits)
    lines = [
        HUD_DECLARATIONS.rstrip("\n"),
        'Task_DeclareParameters("MissionScoreSettings", %s);' % ", ".join(labels),
        "// The HUD's texts: the welcome (two parts), the flyby's subtitle and a note with its icon.",
        'Task_New(%d, "StatusMessage", "welcome", %s, %s, "1", "demo/welcome,\\n// then where the lake is\\ndemo/lake",'
        ' "", "", 1, 0, 12.0, "");' % (HUD_IDS["welcome"], floats(0, 0, 0), UNTURNED),
        'Task_New(%d, "StatusMessage", "flybytitle", %s, %s, "%s > 90", "demo/flyby", "", "", 1, 1, 4.0, "");' % (
            HUD_IDS["flyby"], floats(0, 0, 0), UNTURNED, timer),
        'Task_New(%d, "StatusMessage", "note", %s, %s, "%s > 300", "demo/note", "STATUSSCREEN:note.spr", "voice_note",'
        ' 1, 0, 5.0, "");' % (HUD_IDS["note"], floats(0, 0, 0), UNTURNED, timer),
        "// Five minutes on the clock from the first second; the ranks of the mission.",
        'Task_New(%d, "MissionTimer", "clock", "%s > 30", "", 300.0);' % (HUD_IDS["timer"], timer),
        'Task_New(%d, "MissionScoreSettings", "score", %s);' % (HUD_IDS["score"], values),
        'Task_New(%d, "SubLevel", "morecrates", "LOCAL:%s/crates.qsc");' % (HUD_IDS["crates"], DEMO),
    ]
    with open(os.path.join(out, DEMO, "objects.qsc"), "a") as handle:
        handle.write("\n".join(lines) + "\n")
    crates = ["// Two crates of the demo's sub-level (made by make_levels.py).",
              'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16");']
    for n, (x, y) in enumerate([(8.0, 26.0), (9.2, 26.3)]):
        crates.append('Task_New(-1, "EditRigidObj", "subcrate%d", %s, %s, "crate");' % (
            n + 1, floats(x * METRE, y * METRE, 0), UNTURNED))
    with open(os.path.join(out, DEMO, "crates.qsc"), "w") as handle:
        handle.write("\n".join(crates) + "\n")
    return [DEMO + "/crates.qsc"]
def sight_sprites(out, work):
    """The sight overlays' pictures (content/tools/overlaygen.py) among the common sprites; the
    converter's lines that make the sprites."""
    overlaygen.write(work)
    lines = []
    for name in overlaygen.NAMES + overlaygen.SCOPE_NAMES:
        shutil.copy(os.path.join(work, name + ".tga"), os.path.join(out, "common", "sprites"))
        lines.append('MakeSprite("common/sprites/%s.tga", "common/sprites/%s.spr");' % (name, name))
    return lines


# ---- the mission computer (level ids 200-209) ---------------------------------------------------
# The demo's objectives: walking down to the lake is complete when the level flow says the level is
# won, looking around the wood fails with the level; the first one's button centres the map on the
# player (level id 0).
COMPUTER_IDS = {"objectives": 200}


# ---- the action row's objects, the overlay holder and the camera desk (level ids 235-239) --------
# The binoculars over the flyby's middle ten seconds (5 s to 15 s after the title shot, on the
# level's clock: the fly-by's first and last pictures are seen bare); the security cameras'
# control desk south of the house, which detects while it stands, and a message that the level's
# logic sends once the desk is destroyed and the cameras see no more. The house's cabinet and
# doors offer their actions in the action row.
LEVELHUD_IDS = {"binoculars": 235, "desk": 236, "camerasoff": 237}
LEVELHUD_DESK_AT = (HOUSE[0] + 3.0, HOUSE[1] - 6.0, 0.0)


def levelhud_objects(folder):
    """The demo level's overlay holder, camera desk and the message that reads the desk."""
    if folder != DEMO:
        return ""
    timer = "LevelTimer_%d.nTick" % BELL_IDS["timer"]
    desk = "SCameraControl_%d.isDetection" % LEVELHUD_IDS["desk"]
    x, y, z = LEVELHUD_DESK_AT
    flyby = sum(seconds for _, _, _, seconds in CAMERA_KEYS) * 30
    return "\n".join([
        "",
        "// The binoculars over the flyby's middle; the cameras' desk; the message once it is destroyed.",
        'Task_DeclareParameters("OverlayHolder", "Visible expression", "VarString", "Infrared expression", "VarString",',
        '                       "Overlay type", "EnumInt32", "Show Distance", "bool8");',
        'Task_DeclareParameters("SCameraControl", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '                       "Destroyed model", "String16", "Detection Expression", "VarString");',
        HUD_DECLARATIONS.split("\n")[0], HUD_DECLARATIONS.split("\n")[1], HUD_DECLARATIONS.split("\n")[2],
        'Task_New(%d, "OverlayHolder", "binoculars", "(%s > %d) * (%s < %d)", "", 0, 1);' % (
            LEVELHUD_IDS["binoculars"], timer, flyby + 150, timer, flyby + 450),
        'Task_New(%d, "SCameraControl", "cameradesk", %s, %s, "terminal", "terminal_broken", "1");' % (
            LEVELHUD_IDS["desk"], floats(x * METRE, y * METRE, z * METRE), UNTURNED),
        'Task_New(%d, "StatusMessage", "camerasoff", %s, %s, "(%s == 0) * (%s > 30)", "demo/camerasoff", "", "", 1, 0,'
        ' 5.0, "");' % (LEVELHUD_IDS["camerasoff"], floats(0, 0, 0), UNTURNED, desk, timer),
    ]) + "\n"


def computer_objects(folder):
    """The demo level's objective definition, with the declaration of its parameters."""
    if folder != DEMO:
        return ""
    flow = "LevelFlow_41"
    objectives = [("objectives/level1/1", 0, flow + ".isComplete", flow + ".isFailed"),
                  ("objectives/level1/2", -1, flow + ".isComplete", flow + ".isFailed")]
    return ("\n// The mission computer's objectives, tied to the level flow.\n" + OBJECTIVE_DECLARATION +
            objective_definition(COMPUTER_IDS["objectives"], "objectives", "", objectives))


# The parameters of a level's objective definition: its valid expression, then eight objectives of
# a text key, the level task id the map centres on and the complete and failed expressions.
OBJECTIVE_DECLARATION = 'Task_DeclareParameters("DefineComputerObjective", %s);\n' % ", ".join(
    ['"Objectives Valid", "VarString"'] + [label % n for n in range(1, 9) for label in (
        '"Objective %d Text Resource", "String32"', '"Objective %d Link To Position", "Int32"',
        '"Objective %d Complete Expression", "VarString"', '"Objective %d Failed Expression", "VarString"')])


def objective_definition(task_id, name, valid, objectives):
    """A DefineComputerObjective task: the valid expression and up to eight (key, linked level
    task id, complete expression, failed expression), the rest empty."""
    objectives = list(objectives) + [("", -1, "", "")] * (8 - len(objectives))
    values = ['"%s"' % valid] + ['"%s", %d, "%s", "%s"' % o for o in objectives]
    return 'Task_New(%d, "DefineComputerObjective", "%s", %s);\n' % (task_id, name, ", ".join(values))


# ---- the demo's plan on the mission computer (level id 201) -------------------------------------
# A picture of the valley round the house from above (content/tools/plangen.py), drawn from the
# demo's own layout: the lake, the house with its rooms and doors, the guards' ring, the crates
# and lamps, the player's start, the guards and the security camera.
PLAN_IDS = {"plan": 201}
PLAN_PICTURE = DEMO + "/plan"


def computer_plan_objects(folder):
    """The demo's ComputerPlan, with the declaration of its parameter."""
    if folder != DEMO:
        return ""
    return ("\n// The plan of the valley on the mission computer.\n"
            'Task_DeclareParameters("ComputerPlan", "Picture filename", "String256");\n'
            'Task_New(%d, "ComputerPlan", "plan", "MISSION:plan.spr");\n' % PLAN_IDS["plan"])


def computer_plan(out, work):
    """The plan's picture in the demo's folder; the converter's line that makes its sprite."""
    demo = GRAPH_LEVELS[DEMO]
    (cx, cy, cz), _ = ALARM_PLACES["camera"]
    # The water lies 1 m below the floor in the hollow, whose depth falls as 4 m x (1 - (r / 24 m)^2).
    water = [[LAKE[0], LAKE[1], 24.0 * math.sqrt(0.75)]]
    layout = {"centre": [HOUSE[0] + 10.0, HOUSE[1] - 4.0], "half": 44.0, "water": water,
              "buildings": demo["buildings"], "rings": demo["rings"],
              "things": [[x, y, 0.5] for x, y, z in CRATES] + [[x, y, 0.4] for x, y in LAMPS],
              "marks": [{"kind": "player", "at": list(PLAYER_AT[:2])}] +
                       [{"kind": "guard", "at": list(at)} for _, _, at, _ in SOLDIERS] +
                       [{"kind": "camera", "at": [HOUSE[0] + cx, HOUSE[1] + cy]}]}
    source = os.path.join(work, "plan.json")
    with open(source, "w") as handle:
        json.dump(layout, handle)
    tool("plangen.py", source, os.path.join(out, PLAN_PICTURE + ".tga"))
    return ['MakeSprite("%s.tga", "%s.spr");' % (PLAN_PICTURE, PLAN_PICTURE)]


def computer_sprites(out, work):
    """The mission computer's pictures (content/tools/computergen.py) in "computer/"; the converter's
    lines that make the sprites."""
    computergen.write(os.path.join(work, "computer"))
    os.makedirs(os.path.join(out, "computer"), exist_ok=True)
    lines = []
    for name in computergen.names():
        shutil.copy(os.path.join(work, "computer", name + ".tga"), os.path.join(out, "computer"))
        lines.append('MakeSprite("computer/%s.tga", "computer/%s.spr");' % (name, name))
    return lines


def laser_dot(out):
    """The laser dot's picture, which the game loads as it is: common/textures/laserdot.tga."""
    laserdotgen.write(os.path.join(out, "common", "textures"))


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    zarvel, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    work = os.path.abspath(argv[3]) if len(argv) == 4 else os.path.join(os.path.dirname(out), "levelsources")
    for folder in (out, work):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    write_pictures(work)
    # The tree: a trunk and two crowns, 8 m tall.
    result = modelgen.main(["modelgen.py", os.path.join(work, "tree.mef"), "--clockwise", "--zup", "--scale", str(METRE),
                            "cyl:0.25,4,8@0,2,0:bark:bark.tga", "cyl:2,3,8@0,4.5,0:leaves:leaves.tga",
                            "cyl:1.3,2.5,8@0,6.8,0:leaves:leaves.tga"])
    if result:
        return result
    demo_models, demo_rooms = make_models(work)
    climb = climb_models(work)
    cameras = cameras_models(work)
    demo_models += cameras[DEMO]
    climb[MULTI] += cameras[MULTI]
    climb[MULTI] += SESSION_MODELS
    climb[MULTI] += MP_PANE_MODELS

    # The missions, the campaign's order and the multiplayer map's network settings.
    missions = {
        DEMO: (1, "SDEM", "Tarn Valley", "A quiet valley with a wood and a small lake.", "Valley", 240.0, 120),
        MULTI: (2, "MULT", "Two Hills", "Two teams, a hill each and open ground between.", "Hills", 200.0, 0),
    }
    for folder, (nid, code, name, text, short, size, trees) in missions.items():
        path = os.path.join(out, folder)
        os.makedirs(os.path.join(path, "textures"))
        with open(os.path.join(path, "mission.qsc"), "w") as handle:
            handle.write("// Made by make_levels.py.\n" + mission_script(nid, code, name, text, short, folder))
        with open(os.path.join(path, "objects.qsc"), "w") as handle:
            handle.write("// The objects of \"%s\", made by make_levels.py.\n" % name + DECLARATIONS +
                         environment(size, trees, [HOUSE + HOUSE_FOOTPRINT] if folder == DEMO else []) +
                         (demo_objects() if folder == DEMO else "") + effect_containers() +
                         climb_objects(folder) + flock_objects(folder) + computer_objects(folder) +
                         levelhud_objects(folder) + aigun_objects(folder) + computer_plan_objects(folder) +
                         mission_objects(folder) + machinery_objects(folder) +
                         cameras_objects(folder) +
                         bombarea_objects(folder) +
                         weapons_objects(folder) +
                         jeep_hitzone_objects(folder) +
                         mppickups_objects(folder) +
                         mpdetail_objects(folder) +
                         session_objects(folder) +
                         mpobjectives_objects(folder) +
                         mpobjects_objects(folder))
        tool("heightmapgen.py", os.path.join(path, "heightmaps"), "--id", 0, "--size", "128x128",
             "--heights", "valley" if trees else MULTI_HEIGHTS, "--materials", "blocks:16",
             "--light", "half")
        marks = {}
        navigation_graph(folder, path, marks)
        if folder == DEMO:
            guard_patrols(os.path.join(path, "objects.qsc"), marks)
            demo_models += jeep_content(work, path, os.path.join(path, "graphs", "graph%d.dat" % GRAPH_ID))
            demo_squad(os.path.join(path, "objects.qsc"))
        climb[folder] = climb.get(folder, []) + train_and_barrels(work, folder, path)
        animcrate_objects(folder, path)
        aircraft, aircraft_pictures = aircraft_content(work, folder, path)
        check_level_task_ids(os.path.join(path, "objects.qsc"))
        if folder == DEMO:
            navigation_cover(path)
        if folder != DEMO:
            write_music(path)
        if folder == DEMO:
            write_sounds(zarvel, path, work)
            # The sky the lake reflects: the noon sky's colours over a darker shore.
            os.makedirs(os.path.join(path, "envmaps"))
            tool("envmapgen.py", os.path.join(path, "envmaps", "cubemap_%d_%03d" % (LAKE_ID, LAKE_ENVMAP)),
                 "--edge", 32, "--zenith", "3366d9", "--horizon", "80b0ee", "--ground", "2d4a30")
        if trees:
            tool("forestgen.py", os.path.join(path, "forest_%d.dat" % FOREST_ID), "--trees", trees,
                 "--area", 60, "--seed", 61, "--scale", "0.8,1.2", "--light", "a0a0a0")
        make_package(zarvel, path, "location", work)
        if folder == DEMO:
            make_package(zarvel, path, "level", work, ["tree"] + demo_models + climb[DEMO], MODEL_PICTURES, demo_rooms)
        else:
            aigun, aigun_pictures = modelgen.aigun_models(work)
            make_package(zarvel, path, "level", work, climb[MULTI] + aigun + aircraft,
                         MODEL_PICTURES + aigun_pictures + aircraft_pictures)
    with open(os.path.join(out, "missions", "list.qsc"), "w") as handle:
        handle.write("// The single-player campaign: the demo mission.\nDefineMissionListItem(1);\n")
    with open(os.path.join(out, "networkconfig.cfg"), "w", newline="") as handle:
        handle.write("/ The multiplayer map a server starts with when no Level<n> is given.\r\n"
                     "lo activatemap 2\r\n")

    # The common packages and packs every level loads: the people of the game (their models, shadow
    # and animations, content/humans) in "common", the humans' shadow and blood pool among the
    # common textures, and the common sounds (content/sounds); "new" holds the weapon effects'
    # models (content/effects).
    humans.write_sources(work)
    animcrate_lines, animcrate_files = animcrate_sources(work)
    os.makedirs(os.path.join(out, "common"), exist_ok=True)
    for f in animcrate_files:
        shutil.copy(os.path.join(work, f), os.path.join(out, "common"))
    humans.convert(zarvel, os.path.join(out, "common"), "common", work, animcrate_lines)
    for f in animcrate_files:
        os.remove(os.path.join(out, "common", f))
    make_package(zarvel, os.path.join(out, "common"), "new", work,
                 effects.models(work, modelgen) + pickups.models(work, modelgen) + grenadegen.models(work, modelgen) +
                 modelgen.explosive_models(work),
                 effects.MODEL_PICTURES + pickups.MODEL_PICTURES + grenadegen.PICTURES + tuple(modelgen.EXPLOSIVE_COLOURS))
    os.makedirs(os.path.join(out, "common", "textures"), exist_ok=True)
    for picture in ("sun.tga", "shadow1.tga", "bloodpool.tga"):
        shutil.copy(os.path.join(work, picture), os.path.join(out, "common", "textures"))
    sound_pack = sounds.write(os.path.join(out, "common", "sounds"), work)
    textures = ['ConversionMode = ARGB8888;']
    for folder in (DEMO, MULTI):
        for picture in ("grass", "rock", "clouds") + (("water", "waterenv") if folder == DEMO else ()):
            shutil.copy(os.path.join(work, picture + ".tga"), os.path.join(out, folder, "textures"))
            textures.append('MakeTexture("%s/textures/%s.tga", "%s/textures/%s.tex");' % (folder, picture, folder, picture))
    # The bullet holes, blood splashes and the tracer's streak (content/tools/impactgen.py).
    impactgen.pictures(os.path.join(out, "common", "textures"))
    laser_dot(out)
    for picture in ("sun", "shadow1", "bloodpool") + tuple(impactgen.NAMES):
        textures.append('MakeTexture("common/textures/%s.tga", "common/textures/%s.tex");' % (picture, picture))
    # The weapon effects' decals and sprites (content/effects).
    effects.pictures(work)
    os.makedirs(os.path.join(out, "common", "sprites"), exist_ok=True)
    for name in effects.TEXTURES:
        shutil.copy(os.path.join(work, name + ".tga"), os.path.join(out, "common", "textures"))
        textures.append('MakeTexture("common/textures/%s.tga", "common/textures/%s.tex");' % (name, name))
    for name in effects.RAIN_PICTURES:
        shutil.copy(os.path.join(work, name + ".tga"), os.path.join(out, "common", "textures"))
    for name in effects.SPRITES:
        shutil.copy(os.path.join(work, name + ".tga"), os.path.join(out, "common", "sprites"))
        textures.append('MakeSprite("common/sprites/%s.tga", "common/sprites/%s.spr");' % (name, name))
    textures += sight_sprites(out, work)
    textures += computer_sprites(out, work)
    textures += computer_plan(out, work)
    textures += ['BeginResource("common/sprites/sprites.res");', 'EndResource();',
                 'BeginResource("common/textures/textures.res");', 'EndResource();']
    os.makedirs(os.path.join(out, "common", "sprites"), exist_ok=True)
    scripts = [f + "/" + s for f in (DEMO, MULTI) for s in ("mission.qsc", "objects.qsc")] + ["missions/list.qsc"]
    scripts += [DEMO + "/sounds/sounds.qsc", "common/sounds/sounds.qsc"]
    scripts += hud_content(out)
    scripts += ai_content(out)
    scripts += squad_scripts(out)
    alarm_run_scripts(out)
    textures += ['CompileScript("%s");' % s for s in scripts] + sound_pack
    convert(zarvel, "\n".join(textures) + "\n", out, "levels.qsc")
    for folder in (DEMO, MULTI, "common"):
        pictures = ("grass", "rock", "clouds", "sun", "water", "waterenv", "shadow1", "bloodpool")
        for picture in pictures + tuple(impactgen.NAMES):
            path = os.path.join(out, folder, "textures", picture + ".tga")
            if os.path.exists(path):
                os.remove(path)
    for name in effects.TEXTURES:
        os.remove(os.path.join(out, "common", "textures", name + ".tga"))
    for name in effects.SPRITES + overlaygen.NAMES + overlaygen.SCOPE_NAMES:
        os.remove(os.path.join(out, "common", "sprites", name + ".tga"))
    for name in computergen.names():
        os.remove(os.path.join(out, "computer", name + ".tga"))
    os.remove(os.path.join(out, PLAN_PICTURE + ".tga"))
    if os.path.exists(os.path.join(out, "zarvel.log")):
        os.remove(os.path.join(out, "zarvel.log"))
    return 0



# ---- the lamps' heads and the level objects' leftovers (level ids 263-279; mp1 261-299) ----------
# The lamps along the path go dark with the generator: each lamp's head is lit while the smoothed
# light level (SmoothQTask "lamplight") is above its share, so as the power fails the westmost lamp
# goes out first and the one by the lake last, and they light again in the other order.
CAMERAS_IDS = {"lamphead": 263, "radarmast": 261, "beltcrate": 262}
LAMP_HEAD = "box:0.44,0.34,0.44@0,3.15,0"
RADAR_POINT = "radar01"


def cameras_models(work):
    """The lamps' heads of the demo (a lit one and a dark one, each a little larger than the lamp's
    own glowing head, which they cover) and the multiplayer map's radar mast and dish, all
    described y up like the lamp and written z up (modelgen.py); by the folder that shows them. The
    crate the map's belt carries is the demo's."""
    def model(name, *parts):
        if modelgen.main(["modelgen.py", os.path.join(work, name + ".mef"), "--clockwise", "--zup",
                          "--scale", str(METRE)] + list(parts)):
            raise SystemExit("make_levels: modelgen failed for %s" % name)
        return name
    heads = [model("lamphead_lit", LAMP_HEAD + ":glow:glow.tga"), model("lamphead_dark", LAMP_HEAD + ":post:post.tga")]
    # The mast: a post 1.5 m high with the dish's point at its top; the dish a panel 1.6 m wide
    # on a hub, turning about the vertical.
    mast = model("radarmast", "cyl:0.08,1.5,6@0,0.75,0:post:post.tga", "point:%s@0,1.5,0" % RADAR_POINT)
    dish = model("radardish", "box:1.6,0.9,0.08@0,0.55,0.12:metal:post.tga", "cyl:0.1,0.2,6@0,0.1,0:metal:post.tga")
    return {DEMO: heads, MULTI: [mast, dish, "crate"]}


def cameras_objects(folder):
    """The lamps' heads of the demo mission; the radar dish on the multiplayer map's tower and a
    crate on its belt."""
    if folder == MULTI:
        tx, ty, tz = TOWER_AT
        bx, by, bz = BELT_AT
        return ("\n// A radar dish on the tower's north wall, turning once every ten seconds; a crate on the belt.\n"
                'DefineMagicObj("%s", "radardish", TASKTYPE_RADARDISH, "", 36.0, 18.0);\n'
                'Task_New(%d, "EditRigidObj", "radarmast", %s, %s, "radarmast");\n'
                'Task_New(%d, "EditRigidObj", "beltcrate", %s, %s, "crate");\n' % (
                    RADAR_POINT, CAMERAS_IDS["radarmast"],
                    floats(tx * METRE, (ty + 2.0) * METRE, (tz + 2 * TOWER_FLOOR) * METRE), UNTURNED,
                    CAMERAS_IDS["beltcrate"], floats(bx * METRE, by * METRE, (bz + 0.15) * METRE), UNTURNED))
    if folder != DEMO:
        return ""
    lines = ["", "// The lamps' heads: lit while the lamps' light (the generator's, smoothed) is above their share."]
    light = "SmoothQTask_%d.vRealValue" % CAMERA_IDS["lamplight"]
    for n, (x, y) in enumerate(LAMPS):
        share = 0.25 * (len(LAMPS) - n)
        lines.append('Task_New(%d, "ElevatorFloorIndicator", "lamphead%d", %s, %s, "lamphead_lit", "lamphead_dark", "",'
                     ' "%s > %.2f", "0");' % (CAMERAS_IDS["lamphead"] + n, n + 1, floats(x * METRE, y * METRE, 0),
                                             UNTURNED, light, share))
    return "\n".join(lines) + "\n"


# ---- the guards' run to the alarm ---------------------------------------------------------------
# When the alarm comes on the guards run to the path the security camera watches, to the graph's
# node nearest the point this far down the camera's resting line, and keep watch there a while.
# Their scripts (content/ai) name that node ALARM_RUN_NODE; the copies in the level tree get its id.
ALARM_RUN_DISTANCE = 8.0
ALARM_RUN_SCRIPTS = ("AI/152.qsc", "AI/153.qsc", "AI/%d.qsc" % SQUAD_GUARD[1])


def alarm_run_scripts(out):
    """Writes the id of the node the guards run to on the alarm into the demo's copied AI scripts."""
    nodes = graph_nodes(os.path.join(out, DEMO, "graphs", "graph%d.dat" % GRAPH_ID))
    (x, y, _), _ = ALARM_PLACES["camera"]
    along = (LAKE[0] - HOUSE[0] - x, LAKE[1] - HOUSE[1] - y)
    scale = ALARM_RUN_DISTANCE / math.hypot(*along)
    spot = (HOUSE[0] + x + along[0] * scale, HOUSE[1] + y + along[1] * scale)
    node = min(nodes, key=lambda n: math.dist(nodes[n][:2], spot))
    for name in ALARM_RUN_SCRIPTS:
        target = os.path.join(out, DEMO, name)
        with open(target) as handle:
            text = handle.read()
        if "ALARM_RUN_NODE" not in text:
            raise SystemExit("make_levels: %s does not name ALARM_RUN_NODE" % name)
        with open(target, "w") as handle:
            handle.write(text.replace("ALARM_RUN_NODE", str(node)))


# A second rifle lies in the grass 2 m behind the player's start (level task id 330): he can take
# one without crossing the valley, by stepping back from the shore.
WEAPONS_RIFLE_ID = 330
WEAPONS_RIFLE_BEHIND = 2.0


def weapons_objects(folder):
    """The rifle behind the demo player's start (the GunPickup type is declared with the house's)."""
    if folder != DEMO:
        return ""
    x = PLAYER_AT[0] + WEAPONS_RIFLE_BEHIND * math.sin(PLAYER_YAW)
    y = PLAYER_AT[1] - WEAPONS_RIFLE_BEHIND * math.cos(PLAYER_YAW)
    return ("\n// A rifle behind the player's start.\n"
            'Task_New(%d, "GunPickup", "startrifle", %s, %s, "WEAPON_ID_RIFLE", "0");\n' % (
                WEAPONS_RIFLE_ID, floats(x * METRE, y * METRE, PLAYER_AT[2] * METRE), UNTURNED))
# ---- the keyframe-moved crate ---------------------------------------------------------------------
# A crate by the demo house (level id 320) moved by a keyframe animation: an editor bone object
# whose crate model (one root bone, in the "common" package) loops the animation "animcrate_slide"
# of animgen.py, a metre east and back in four seconds with a rest at either end.
ANIMCRATE_ID = 320
ANIMCRATE_AT = (HOUSE[0] - 12.0, HOUSE[1] + 12.0)
ANIMCRATE_SHAPE = ["box:0.8,0.8,0.8@0,0,0.4:animcrate"]
ANIMCRATE_FRAMES = 121
ANIMCRATE_MOVE = "0=0,0,0;40=1,0,0;60=1,0,0;100=0,0,0;120=0,0,0"


def animcrate_sources(work):
    """The crate's bone model and its animation in work; the converter lines that add both to a
    package (after its texture script) and the files they read."""
    if modelgen.main(["modelgen.py", os.path.join(work, "animcrate.mef"), "--bones", "--clockwise", "--scale", str(METRE)] +
                     ANIMCRATE_SHAPE):
        raise SystemExit("make_levels: modelgen failed for animcrate")
    if animgen.main(["animgen.py", os.path.join(work, "animcrate_slide.bef"), "--frames", str(ANIMCRATE_FRAMES), "--loop",
                     "--scale", str(METRE), "--move", ANIMCRATE_MOVE] + ANIMCRATE_SHAPE):
        raise SystemExit("make_levels: animgen failed for animcrate_slide")
    return (['CreateCompleteModelBone("animcrate");', 'CreateAnim("animcrate_slide");'],
            ["animcrate.mef", "animcrate_slide.bef"])


def animcrate_objects(folder, path):
    """The crate in the demo's object file, appended once its ground exists."""
    if folder != DEMO:
        return
    ground = graphgen.Ground(os.path.join(path, "heightmaps", "heightmap000.thm"), GRAPH_LEVELS[DEMO]["size"])
    x, y = ANIMCRATE_AT
    lines = ["// The keyframe-moved crate: its animation slides it east and back.",
             'Task_DeclareParameters("EditBoneObj", "Position", "ObjectPos", "Orientation", "Real32x9",',
             '                       "Loop animation list", "bool8", "Use spline interpolation", "bool8", "Model", "String16",',
             '                       "Blinking", "bool8", "WeaponModel", "String16", "WeaponModel Expression", "VarString",',
             '                       "Animation list", "VarString", "Time factor", "Real32", "Transition time", "Real32");',
             'Task_New(%d, "EditBoneObj", "animcrate", %s, %s, 1, 0, "animcrate", 0, "", "", "animcrate_slide", 1.0, 0.0);' % (
                 ANIMCRATE_ID, floats(x * METRE, y * METRE, float(ground.at(x, y)) * METRE), UNTURNED)]
    with open(os.path.join(path, "objects.qsc"), "a") as handle:
        handle.write("\n".join(lines) + "\n")
# ---- the multiplayer map's aircraft (mp1 ids 400-449) ---------------------------------------------
# A helicopter hovers over the north of the map and flies its circuit round it for ever: its
# AnimTask plays recorded control curves (content/tools/animgen.py's channel curves) into it: a
# climb of about 12 m, then the tail rotor's push (a steady yaw) turns it and carries it round a
# circle some 50 m across, which its stabilisers' drag soon centres. A light plane stands at the
# end of the strip in the west; its AnimTask opens the throttle (to 1.25: below it the legs brake
# the plane on the ground), it runs along the strip, lifts off at about 110 km/h, climbs, folds its
# gear six seconds after the start and flies on to the south-east with the throttle back, past the
# map's edge (no way back is recorded). Their fittings are the models' magic points (modelgen.py's AIRCRAFT_MODELS), defined here
# with their parameters; their physics types are content/gamedata/physicsobj/aircraft.qsc.
AIRCRAFT_IDS = {"heli": 400, "helipilot": 401, "plane": 402, "planepilot": 403, "strip": 404}
HELI_AT = (-10.0, 72.0, 70.0)  # metres, over the ground
# The strip (mp1 id 404): a level embankment 72 m long and 12 m wide on the flattest stretch of the
# map's west, its top 0.1 m over the highest ground under it; the plane starts 30 m before its
# middle, its nose along it (to the south-east, towards the map's middle).
STRIP_MIDDLE, STRIP_HEADING, STRIP_SIZE = (-56.0, 52.0), math.radians(-120.0), (12.0, 72.0, 8.0)
STRIP_START = 30.0
HELI_CURVES = {3: [(1, 1.0), (30, 1.0), (31, 1.1), (130, 1.1), (131, 0.9), (230, 0.9), (231, 1.0)],
               2: [(1, 0.0), (260, 0.0), (281, 4.0)]}
HELI_PROGRAM = dict(length=600, step=5, loop=281)
PLANE_CURVES = {3: [(1, 0.0), (29, 0.0), (30, 1.25), (300, 1.25), (301, 0.9)],
                6: [(1, -1.0), (179, -1.0), (180, 1.0), (181, -1.0)],
                5: [(1, -1.0)], 7: [(1, -1.0)], 8: [(1, -1.0)], 9: [(1, -1.0)]}
PLANE_PROGRAM = dict(length=400, step=5)
AIRCRAFT_FITTINGS = [
    '// The helicopter: its rotors, the four skid shoes (spring radius 0.15 m, wheel radius 0.3 m), the',
    '// door sliding forward 1.3 m at 0.6 m/s.',
    'DefineMagicObj("helirotor", "helirotor", TASKTYPE_ROTOR);',
    'DefineMagicObj("helitail", "helitail", TASKTYPE_ROTOR);',
    'DefineMagicObj("heliskid", "heliskid", TASKTYPE_HELIWHEEL, 0.15, 0.3);',
    'DefineMagicObj("helidoor", "helidoor", TASKTYPE_HELIDOOR, HELIDOOR_AXIS_Y, 0.6, 1.3);',
    '// The plane: its control surfaces (type, largest angle in degrees), the gear legs folding 90',
    '// degrees behind their hatches, the canopy opening 50 degrees and the afterburner.',
    'DefineMagicObj("planeelevon_l", "planeelevon", TASKTYPE_RUDDER, RUDDER_TAILERON_LEFT, 20.0);',
    'DefineMagicObj("planeelevon_r", "planeelevon", TASKTYPE_RUDDER, RUDDER_TAILERON_RIGHT, 20.0);',
    'DefineMagicObj("planeflap", "planeflap", TASKTYPE_RUDDER, RUDDER_AILERON, 15.0);',
    'DefineMagicObj("planerudder", "planerudder", TASKTYPE_RUDDER, RUDDER_GAMMA, 25.0);',
    'DefineMagicObj("planegear", "planegear", TASKTYPE_GEAR, 90.0, 0, 0.5, 0.5, 0.1);',
    'DefineMagicObj("planehatch", "planehatch", TASKTYPE_HATCH, 100.0);',
    'DefineMagicObj("planecanopy", "planecanopy", TASKTYPE_COCKPITSHIELD, 50.0);',
    'DefineMagicObj("planeburner", "planeburner", TASKTYPE_AFTERBURNER);',
]


def aircraft_content(work, folder, path):
    """The aircraft's models (written into work) and objects in the multiplayer map's object file:
    the fittings, the helicopter and the plane with their AnimTasks; the model names and pictures
    for the level's package. Nothing for another folder."""
    if folder != MULTI:
        return [], []
    models, pictures = modelgen.aircraft_models(work, METRE)
    ground = graphgen.Ground(os.path.join(path, "heightmaps", "heightmap000.thm"), GRAPH_LEVELS[MULTI]["size"])
    m = METRE
    hx, hy, hz = HELI_AT
    ahead = (-math.sin(STRIP_HEADING), math.cos(STRIP_HEADING))
    sx, sy = STRIP_MIDDLE
    width, length, depth = STRIP_SIZE
    under = [float(ground.at(sx + ahead[0] * a - ahead[1] * b, sy + ahead[1] * a + ahead[0] * b))
             for a in (length * (k / 12.0 - 0.5) for k in range(13)) for b in (-width / 2, 0.0, width / 2)]
    top = max(under) + 0.1
    if modelgen.main(["modelgen.py", os.path.join(work, "airstrip.mef"), "--clockwise", "--scale", str(m),
                      "box:%g,%g,%g@0,0,%g:airstrip:air_strip.tga" % (width, length, depth, -depth / 2)]):
        raise SystemExit("make_levels: modelgen failed for airstrip")
    modelgen.write_colour_texture(os.path.join(work, "air_strip.tga"), (118, 112, 92))
    models, pictures = models + ["airstrip"], pictures + ["air_strip.tga"]
    px, py = sx - ahead[0] * STRIP_START, sy - ahead[1] * STRIP_START
    # The plane's centre 2.1 m over the strip, where its three legs stand on it.
    pz = top + 2.1
    lines = ["", "// The aircraft: the helicopter's circuit and the plane's take-off."] + AIRCRAFT_FITTINGS + [
        'Task_DeclareParameters("Heli", "Position", "ObjectPos", "Orientation", "Real32x9", "Original Thrust", "Real32",',
        '                       "Speed", "Real32x3", "Model", "String16");',
        'Task_DeclareParameters("Plane", "Position", "ObjectPos", "Orientation", "Real32x9", "Original Thrust", "Real32",',
        '                       "Speed", "Real32x3", "Model", "String16", "Gear", "bool8", "Canopy", "bool8");',
        'Task_DeclareParameters("AnimTask", "Position", "ObjectPos", "Orientation", "Real32x9", "TargetID", "Int32",',
        '                       "Run", "VarString", "Initial run", "bool8", "AnimData", "AnimData");',
        'Task_New(%d, "Heli", "heli", %s, %s, 1.0, %s, "heli");' % (
            AIRCRAFT_IDS["heli"], floats(hx * m, hy * m, hz * m), UNTURNED, floats(0, 0, 0)),
        'Task_New(%d, "AnimTask", "helipilot", %s, %s, %d, "", 1, %s);' % (
            AIRCRAFT_IDS["helipilot"], floats(0, 0, 0), UNTURNED, AIRCRAFT_IDS["heli"],
            animgen.channel_curves(HELI_CURVES, **HELI_PROGRAM)),
        'Task_New(%d, "EditRigidObj", "airstrip", %s, %s, "airstrip");' % (
            AIRCRAFT_IDS["strip"], floats(sx * m, sy * m, top * m), floats(0, 0, STRIP_HEADING)),
        # Standing still: a speed of one unit a tick up the strip (a plane given none would start at
        # its cruising speed).
        'Task_New(%d, "Plane", "plane", %s, %s, 0.0, %s, "plane", 1, 0);' % (
            AIRCRAFT_IDS["plane"], floats(px * m, py * m, pz * m), floats(0, 0, STRIP_HEADING),
            floats(-math.sin(STRIP_HEADING), math.cos(STRIP_HEADING), 0)),
        'Task_New(%d, "AnimTask", "planepilot", %s, %s, %d, "", 1, %s);' % (
            AIRCRAFT_IDS["planepilot"], floats(0, 0, 0), UNTURNED, AIRCRAFT_IDS["plane"],
            animgen.channel_curves(PLANE_CURVES, **PLANE_PROGRAM)),
    ]
    with open(os.path.join(path, "objects.qsc"), "a") as handle:
        handle.write("\n".join(lines) + "\n")
    return models, pictures



def jeep_hitzone_objects(folder):
    """The definition of the demo jeep's hit zone over its engine (modelgen.py's point
    "jeephitzone"): at most 5 points of damage, smoking from 2; before the jeep is placed."""
    if folder != DEMO:
        return ""
    return '\n// The jeep\'s hit zone.\nDefineMagicObj("jeephitzone", "", TASKTYPE_HITZONE, 5.0, 2.0);\n'


# ---- the multiplayer map's pickups (mp1 ids 610-619) -------------------------------------------------
# A rifle on the open ground north of the attackers' first spawn area (610), on the level floor round
# the tower; the server lists it in its game-item table and decides who takes it.
MP_PICKUPS = {610: ("mprifle", "WEAPON_ID_RIFLE", (-3.0, -33.0, 0.0))}


def mppickups_objects(folder):
    """The multiplayer map's gun pickups, with the declaration of their parameters."""
    if folder != MULTI:
        return ""
    lines = ["", "// A rifle lying on the open ground between the attackers' first area and the tower.",
             'Task_DeclareParameters("GunPickup", "Position", "ObjectPos", "Orientation", "Real32x9", "ID", "String32",',
             '                       "Respawn Time", "String32");']
    for nid, (name, ident, (x, y, z)) in sorted(MP_PICKUPS.items()):
        lines.append('Task_New(%d, "GunPickup", "%s", %s, %s, "%s", "0");' % (
            nid, name, floats(x * METRE, y * METRE, z * METRE), UNTURNED, ident))
    return "\n".join(lines) + "\n"


# The multiplayer map's detail: people (bone models) are drawn out to 120 times their radius, past
# the 100 m within which a player may see another; rigid and spline models keep the usual cut-off
# of 10 times theirs.
MP_DETAIL = 'Task_New(-1, "LODSettings", "detail", 500.0, 500.0, 500.0, 500.0, 500.0, 6000.0, 1.0, 4.0);'


def mpdetail_objects(folder):
    """The multiplayer map's level-of-detail settings."""
    if folder != MULTI:
        return ""
    return "\n// Detail: the other players are seen wherever they stand on the map.\n" + MP_DETAIL + "\n"


# ---- the multiplayer map's doors (mp1 level ids 660-679) ----------------------------------------
# Two free-standing doors in their frames on the open ground west of the attackers' first spawn
# area (metres, hinge post; the leaf closes along x): a plain one, and one whose lock is picked in
# four seconds. Players use them through the server as every other machine sees them.
SESSION_DOORS = {660: ("mpdoor", (-10.0, -40.0, 0.0), ""), 661: ("mplockeddoor", (-10.0, -44.0, 0.0), "1")}
SESSION_MODELS = ["door_leaf", "door_frame"]


def session_objects(folder):
    """The multiplayer map's doors and their frames, with the declaration of the doors' parameters."""
    if folder != MULTI:
        return ""
    lines = ["", "// Two doors west of the attackers' first area: a plain one and a locked one whose lock is picked.",
             'Task_DeclareParameters("Door", "Position start", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
             '                       "Pickable", "bool8", "Locked expression", "VarString", "Open sound", "String16",',
             '                       "Close sound", "String16", "Move sound", "String16");']
    for nid, (name, (x, y, z), locked) in sorted(SESSION_DOORS.items()):
        lines.append('Task_New(%d, "Door", "%s", %s, %s, "door_leaf", %d, "%s", "door_open", "door_close", "door_move");' % (
            nid, name, floats(x * METRE, y * METRE, z * METRE), UNTURNED, 1 if locked else 0, locked))
        # The frame stands round the doorway's middle, half a leaf from the hinge.
        lines.append('Task_New(%d, "EditRigidObj", "%s_frame", %s, %s, "door_frame");' % (
            nid + 10, name, floats((x + 0.5) * METRE, y * METRE, z * METRE), UNTURNED))
    return "\n".join(lines) + "\n"


# ---- the multiplayer map's objectives for the mission computer and the briefing (mp1 ids 680-689) ---
# Two definitions of the three stages, one a team: ZUL's (680, valid unless the local player is of
# Deviradiza, so also before a team is chosen) and Deviradiza's (681). Each stage's objective is done
# when its mission objective is, and failed when that one is; the defenders' the other way round.
MP_OBJECTIVE_IDS = {"zul": 680, "deviradiza": 681}
MP_OBJECTIVE_LINKS = (CLIMB_IDS["lift"], CLIMB_IDS["elevator"], BOMBAREA_ID)


def mpobjectives_objects(folder):
    """The multiplayer map's two objective definitions, with the declaration of their parameters."""
    if folder != MULTI:
        return ""
    stages = list(zip(MISSION_IDS["objectives"], MP_OBJECTIVE_LINKS))
    done, lost = "Network_Objective_%d.isObjectiveComplete", "Network_Objective_%d.isObjectiveFailed"
    zul = [("objectives/mp1/zul/%d" % n, link, done % nid, lost % nid) for n, (nid, link) in enumerate(stages, 1)]
    deviradiza = [("objectives/mp1/deviradiza/%d" % n, link, lost % nid, done % nid)
                  for n, (nid, link) in enumerate(stages, 1)]
    return ("\n// The objectives of either team on the mission computer and in the briefing.\n" + OBJECTIVE_DECLARATION +
            objective_definition(MP_OBJECTIVE_IDS["zul"], "zulobjectives", "NetManager_eTeam != 1", zul) +
            objective_definition(MP_OBJECTIVE_IDS["deviradiza"], "deviradizaobjectives", "NetManager_eTeam == 1",
                                 deviradiza))


# ---- the multiplayer map's window pane (mp1 level ids 700-719) -----------------------------------
# A framed pane of glass (the house's window models) standing on the open ground north-west of the
# attackers' first spawn area, facing south: a player who shoots it breaks it for everyone, and a
# player who joins later finds it broken. Frame at (metres) its centre; the pane is the frame's
# magic point.
MP_PANES = {700: (-5.0, -34.0, 1.5)}
MP_PANE_MODELS = ["windowframe", "pane"]


def mpobjects_objects(folder):
    """The multiplayer map's framed window pane."""
    if folder != MULTI:
        return ""
    lines = ["", "// A window pane on its frame west of the tower; shot hard enough it breaks on every machine.",
             'DefineMagicObj("pane01", "pane", TASKTYPE_GLASS);']
    for nid, (x, y, z) in sorted(MP_PANES.items()):
        lines.append('Task_New(%d, "EditRigidObj", "mpwindow%d", %s, %s, "windowframe");' % (
            nid, nid, floats(x * METRE, y * METRE, z * METRE), UNTURNED))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
