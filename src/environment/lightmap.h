// Model lightmaps: the precomputed light of rigid model objects placed in a level. Every
// lightmapped mesh of every level of detail of such an object owns a `LightmapSet`: a handful of
// 32-bit pages (A8R8G8B8) whose count and sizes the model describes. Sets are loaded from ".olm"
// files (loose, or entries of the level's pack "lightmaps.res") named after the object, or made
// blank (white) when the file is missing, stale or damaged. The system reads ".olm" files only.
//
// ".olm" layout, little-endian: float32 tag 0.12; float32 layout version of the model; 7 x int32
// creation date (year, month, day, hour, minute, second, millisecond); int32 (ignored); int32
// (ignored); int32 page count n; two int32 calculation counters; int32 (ignored); n page records of
// 52 bytes (44 ignored bytes, 4 ignored, int16 width, int16 height); then the texels of each page,
// width x height 32-bit words, rows top to bottom.
//
// Life cycle, per level: `Lightmaps_Load` -> items named by `Lightmap_FindOrAddItem` -> sets by
// `Lightmap_LoadSet` -> `Lightmaps_Free`. Items live in a pool until `Lightmaps_Free`.
#pragma once

#include <vector>

#include "base/calendar.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"

struct LODVirModel;
struct QTask;

#define LIGHTMAP_TAG 0.12f
#define LIGHTMAP_BLANK_VERSION 0.16f
#define LIGHTMAP_HEADER_BYTES 60
#define LIGHTMAP_PAGE_BYTES 52
#define LIGHTMAP_NAME_SIZE 20  // 19 characters and the terminating zero
#define LIGHTMAP_WHITE 0xFFFFFFFFu
#define LIGHTMAP_TEXTURE_FLAGS 0x20000001u  // never compressed

// What a model says about the lightmaps of one mesh: its layout version, its date and the size of
// each page (width, height per page in anSize).
struct LightmapDescription {
    float vVersion;
    Calendar tDate;
    std::vector<uint16> anSize;
};

struct LightmapPage {
    Texture tTexture;
    int32 isTexture;               // tTexture holds a device texture
    std::vector<uint32> anTexel;   // kept by blank sets only
    int32 nWidth, nHeight;
};

struct LightmapSet {
    float vTag, vVersion;
    Calendar tDate;
    int32 isLoaded;  // 1 once loaded or created
    int32 nPages;
    int32 anCounter[2];  // carried from the file, 0 in blank sets; not interpreted here
    std::vector<LightmapPage> atPage;
};

// One per object and mesh level of detail.
struct LightmapItem {
    LightmapSet* ptSet;  // none until loaded or created
    QTask* ptOwner;
    const float* pvOrientation;  // the owner's 3 x 3 orientation
    const Vector3d* ptPosition;  // the owner's position (world units)
    LightmapDescription tDescription;
    int32 iLod, nLods;
    int32 isFile;  // 1 after a file load, 0 for a blank set
    char zName[LIGHTMAP_NAME_SIZE];
};

// A parsed ".olm" image: the header and, per page, its size and where its texels start.
struct LightmapFileInfo {
    float vTag, vVersion;
    Calendar tDate;
    int32 nPages;
    int32 anCounter[2];
    std::vector<int32> anWidth, anHeight;
    std::vector<size_t> anTexelOffset;
};

// The context of the walk that names objects' lightmaps ("EnumerateLightmapVirModels"): the
// LightmapInfo task that started it, the variant number (letter of the file name), the level task
// id and the counter of file names, the vector that collects the items, and an ambient colour that
// is carried along. A walk starts with variant, id and counter all -1.
struct LightmapNameContext {
    QTask* ptOwner;
    int32 nVariant, nTaskId, nCounter;
    std::vector<LightmapItem*>* ptItems;
    float avAmbient[3];
};

// The work buffer of a light probe (a hemicube of n x n pixels, side faces n/2 high): two sets of
// five face buffers (not filled) and the delta form factors of the front face (n x n) and of a
// side face (n/2 rows of n), row-major. Over the front and four side faces they sum to about 1.
struct LightmapBuffer {
    int32 n, nHalf;
    std::vector<uint32> aanFace[2][5];  // [set][0]: n x n, [set][1..4]: n/2 x n
    std::vector<float> avFront, avSide;
};

// Reads an ".olm" image and checks it against the model's description: the tag is exactly 0.12,
// the version equals the model's, the model's date is earlier than the set's (equal is refused),
// the page count is the model's, and every page is at least 1 x 1 with all its texels present.
// 1 when accepted; else 0 and the reason.
int Lightmap_ReadFile(const void* pxData, int32 nSize, const LightmapDescription* ptDescription,
                      LightmapFileInfo* ptInfo, char* zReason, size_t nReasonSize);

// The file name of level of detail iLod (0-based) of an object: "%04d_%04d_%1d.olm" (id, counter,
// iLod + 1) for variant 0, "%04d%c_%04d_%1d.olm" with the variant's letter (1: 'a' .. 26: 'z');
// a variant outside 1 .. 26 has no letter. Cut to 19 characters.
void Lightmap_FormatName(char* zName, int32 nTaskId, int32 nVariant, int32 nCounter, int32 iLod);

// Per level: loads the pack "MISSION:lightmaps/lightmaps.res" when it exists (a pack that exists
// but cannot be read is fatal), makes the item pool and the name table. Free releases every set,
// the items and the pack.
void Lightmaps_Load(void);
void Lightmaps_Free(void);

// The item of a name, or a new one (without a set) for a lightmapped mesh. Null before
// Lightmaps_Load.
LightmapItem* Lightmap_FindItem(const char* zName);
LightmapItem* Lightmap_AddItem(const char* zName, const LightmapDescription* ptDescription, int32 iLod, int32 nLods);
int32 Lightmap_GetItemCount(void);
// For each level of detail of the task's model: the item of its file name, found or made for a
// lightmapped mesh, stored in aptItems[lod] (null where the mesh is not lightmapped), its owner
// fields refreshed (orientation and position from ptOrientation / ptPosition) and appended to the
// context's vector.
void Lightmap_GetFileName(void** aptItems, QTask* ptQTask, const LODVirModel* ptModel, const float* pvOrientation,
                          const Vector3d* ptPosition, LightmapNameContext* ptContext);

// Gives the item a set: not forced and already set, nothing; else the file "LOCAL:lightmaps/<name>"
// (or the mission folder's "LOCAL:missions/location%d/level%d/lightmaps/<name>" when it is
// absent), then, with an index other than -1, "LOCAL:lightmaps/<base>_%05d.olm"; the first that is
// accepted is loaded, else a blank white set is made. Forced: always a blank set.
void Lightmap_LoadSet(int32 isForceBlank, LightmapItem* ptItem, const char* zBaseName, int32 nIndex);
// A work buffer of resolution n (2 .. 4096; other sizes give null), and its release.
LightmapBuffer* Lightmap_NewBuffer(int32 n);
void Lightmap_FreeBuffer(LightmapBuffer* ptBuffer);
// The light stored at a page texture's texel (u, v in 0 .. 1 across the page) as 0x00RRGGBB,
// each channel widened to 8 bits; 0 without a display, outside the page or when the texture
// cannot be read. A texture neither 16 nor 32 bits a pixel is fatal ("Lightmap format not
// supported").
uint32 Lightmap_SampleTexel(const Texture* ptTexture, float u, float v);
// The world's slot of the lightmap sampler: the texel of page nPage of an item's set (ptLightmap is a
// LightmapItem*, an object's lightmap slot) at (u, v) as red, green, blue. 0 without an item, a
// set, that page or its texture, or without a display.
int Lightmap_SampleItem(void* ptLightmap, uint16 nPage, float u, float v, uint8* anRGB);
// The world's slot of the page accessor: the texture of page nPage of an item's set; null without an
// item, a set, that page or its texture.
const Texture* Lightmap_GetItemPage(void* ptLightmap, uint16 nPage);
// Releases a set's textures and memory.
void Lightmap_FreeSet(LightmapSet* ptSet);
// width x height summed over the pages of a set (0 for none).
int32 Lightmap_CountTexels(const LightmapSet* ptSet);
