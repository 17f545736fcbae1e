// Model lightmaps: the ".olm" reader, the file names of objects, the items and their sets, the
// level's pack. Called by the level load and unload (Lightmaps_Load / Lightmaps_Free) and by the
// walks that name the objects' lightmaps. Invariant: a set's pages hold exactly nPages records,
// and a file is accepted only when every texel it describes lies inside it.
#include "environment/lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "app/appslots.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/modelfile.h"
#include "render/mtp.h"

// Lightmaps_Load registers the pack under this path and Lightmaps_Free looks it up by the same
// path, so both must use one spelling.
#define LIGHTMAP_PACK "MISSION:lightmaps/lightmaps.res"

// Guards Lightmap_FindItem and Lightmap_AddItem. It is raised after the pool and table exist and
// cleared when they are deleted, so code that sees 1 may use both without a null check.
static int lightmaps_isActive;
static std::deque<LightmapItem>* lightmaps_ptPool;  // stable addresses: items are never moved
// Maps an item's name to its address inside the pool. The table owns nothing; its pointers are
// good for as long as the pool lives.
static std::unordered_map<std::string, LightmapItem*>* lightmaps_ptTable;

/*
==============================================================================
THE FILE
==============================================================================
*/

// Dates compare as their texts "%04d-%02d-%02d-%02d-%02d-%02d-%04d", as the calendar does.
static int Lightmap_IsModelOlder(const Calendar* ptModel, const Calendar* ptSet) {
    // Strictly older: a file stamped with exactly the model's date is refused as well.
    return Calendar_Compare(ptModel, ptSet) < 0;
}

// Checks the file in order of offset and copies no texels. On success ptInfo holds the header
// values and, per page, the size and the byte offset of its texels within pxData. On failure it
// returns 0 with a reason in zReason, and ptInfo may be partly filled, so its contents count only
// after a return of 1.
int Lightmap_ReadFile(const void* pxData, int32 nSize, const LightmapDescription* ptDescription,
                      LightmapFileInfo* ptInfo, char* zReason, size_t nReasonSize) {
    const uint8* pn = static_cast<const uint8*>(pxData);
    auto Fail = [&](const char* zText) {
        snprintf(zReason, nReasonSize, "%s", zText);
        return 0;
    };
    // Must come first, since the fixed offsets below are read without further checks.
    if (!pn || nSize < LIGHTMAP_HEADER_BYTES) return Fail("shorter than its header");
    ptInfo->vTag = Bytes_GetF32(pn);
    ptInfo->vVersion = Bytes_GetF32(pn + 4);
    Calendar* ptDate = &ptInfo->tDate;
    ptDate->nYear = (int32)Bytes_Get32(pn + 8);
    ptDate->nMonth = (int32)Bytes_Get32(pn + 12);
    ptDate->nDay = (int32)Bytes_Get32(pn + 16);
    ptDate->nHour = (int32)Bytes_Get32(pn + 20);
    ptDate->nMinute = (int32)Bytes_Get32(pn + 24);
    ptDate->nSecond = (int32)Bytes_Get32(pn + 28);
    ptDate->nMilliseconds = (int32)Bytes_Get32(pn + 32);
    // The eight bytes at offsets 36 to 43, between the date and the page count, are not read.
    ptInfo->nPages = (int32)Bytes_Get32(pn + 44);
    ptInfo->anCounter[0] = (int32)Bytes_Get32(pn + 48);
    ptInfo->anCounter[1] = (int32)Bytes_Get32(pn + 52);
    // The tag and version compare exactly, as float32 bit patterns would.
    if (ptInfo->vTag != LIGHTMAP_TAG) return Fail("not a lightmap file (tag)");
    if (ptInfo->vVersion != ptDescription->vVersion) return Fail("made for another layout version of the model");
    if (!Lightmap_IsModelOlder(&ptDescription->tDate, &ptInfo->tDate)) return Fail("not newer than the model");
    // anSize lists width and height in pairs, so six values mean three pages.
    int32 nPages = (int32)(ptDescription->anSize.size() / 2);
    // From here on the model's count is used, so a wild or negative count in the file cannot size
    // the arrays below.
    if (ptInfo->nPages != nPages) return Fail("page count differs from the model's");
    // All page records follow the header in one block and the texels of page 0, 1, 2... follow
    // that block. nOffset is the running start of the next page's texels, kept in 64 bits so the
    // sums cannot wrap.
    uint64 nOffset = LIGHTMAP_HEADER_BYTES + (uint64)nPages * LIGHTMAP_PAGE_BYTES;
    if (nOffset > (uint64)nSize) return Fail("page records cut short");
    ptInfo->anWidth.assign((size_t)nPages, 0);
    ptInfo->anHeight.assign((size_t)nPages, 0);
    ptInfo->anTexelOffset.assign((size_t)nPages, 0);
    for (int32 i = 0; i < nPages; i++) {
        const uint8* p = pn + LIGHTMAP_HEADER_BYTES + (size_t)i * LIGHTMAP_PAGE_BYTES;
        // Read as signed 16-bit values: a stored size of 32768 or more turns negative and is
        // refused by the next test.
        int32 w = (int16)Bytes_Get16(p + 48), h = (int16)Bytes_Get16(p + 50);
        // The page sizes are the file's own; each must be a real page whose texels are all there.
        if (w <= 0 || h <= 0) return Fail("a page without texels");
        // The largest page, 32767 x 32767 at four bytes a texel, needs 4294705156 bytes, which is
        // past the int32 range; hence the widening before the multiplication.
        uint64 nBytes = (uint64)w * (uint64)h * 4u;
        if (nOffset + nBytes > (uint64)nSize) return Fail("texels cut short");
        ptInfo->anWidth[(size_t)i] = w;
        ptInfo->anHeight[(size_t)i] = h;
        // Stored after the bounds test, so Lightmap_NewFileSet can read the page from this offset
        // without testing again, provided it gets the same buffer.
        ptInfo->anTexelOffset[(size_t)i] = (size_t)nOffset;
        nOffset += nBytes;
    }
    return 1;
}

// Task 12, variant 3, counter 7, level of detail 0 gives "0012c_0007_1.olm"; with variant 0 it
// gives "0012_0007_1.olm". The level is written counting from 1. zName must have room for
// LIGHTMAP_NAME_SIZE bytes.
void Lightmap_FormatName(char* zName, int32 nTaskId, int32 nVariant, int32 nCounter, int32 iLod) {
    static const char zLetters[] = "!abcdefghijklmnopqrstuvwxyz";
    char zFull[64];
    // The letter table has 27 entries: a variant outside it (a walk's -1) names no letter rather
    // than reading beside the table.
    if (nVariant >= 1 && nVariant <= 26)
        snprintf(zFull, sizeof(zFull), "%04d%c_%04d_%1d.olm", nTaskId, zLetters[nVariant], nCounter, iLod + 1);
    else
        snprintf(zFull, sizeof(zFull), "%04d_%04d_%1d.olm", nTaskId, nCounter, iLod + 1);
    // A name too long for the caller's buffer is cut, and the terminator is still written.
    size_t n = strnlen(zFull, LIGHTMAP_NAME_SIZE - 1);
    memcpy(zName, zFull, n);
    zName[n] = '\0';
}

/*
==============================================================================
SETS
==============================================================================
*/

static void Lightmap_UploadPage(LightmapPage* ptPage, const uint32* anTexel) {
    // The category stays set until changed, so it is put back to general after the allocation;
    // otherwise textures made later by other code would run under the lightmap category.
    Texture_SetStatCategory(TEXTURE_STAT_LIGHTMAP);
    Texture_Alloc(&ptPage->tTexture, nullptr, ptPage->nWidth * 4, ptPage->nWidth, ptPage->nHeight, TEXFORMAT_8888,
                      0, LIGHTMAP_TEXTURE_FLAGS, anTexel);
    // Tells Lightmap_FreeSet that there is a texture to release, and the sampling functions that
    // there is one to read.
    ptPage->isTexture = 1;
    Texture_SetStatCategory(TEXTURE_STAT_GENERAL);
}

// Releases the textures, then the set itself. The caller must clear its own pointer afterwards, as
// Lightmap_LoadSet and Lightmaps_Free do. Null is accepted.
void Lightmap_FreeSet(LightmapSet* ptSet) {
    if (!ptSet) return;
    for (LightmapPage& tPage : ptSet->atPage) {
        // A blank page of zero width or height has no texture, so the flag decides and not the
        // page's presence.
        if (tPage.isTexture) {
            Texture_SetStatCategory(TEXTURE_STAT_LIGHTMAP);
            Texture_Free(&tPage.tTexture);
            Texture_SetStatCategory(TEXTURE_STAT_GENERAL);
        }
        tPage.isTexture = 0;
    }
    delete ptSet;
}

int32 Lightmap_CountTexels(const LightmapSet* ptSet) {
    // Summed in 64 bits and capped at INT32_MAX on return, so a huge set does not come out
    // negative. A null set counts 0.
    int64 n = 0;
    if (ptSet)
        for (const LightmapPage& tPage : ptSet->atPage) n += (int64)tPage.nWidth * tPage.nHeight;
    return n > INT32_MAX ? INT32_MAX : (int32)n;
}

// Makes exactly nPages records with zeroed texture structs, and both kinds of set start here. The
// caller fills in sizes and uploads; until then no page counts as having a texture.
static LightmapSet* Lightmap_NewSet(int32 nPages) {
    LightmapSet* ptSet = new LightmapSet();
    ptSet->isLoaded = 1;
    ptSet->nPages = nPages;
    ptSet->atPage.resize((size_t)nPages);
    for (LightmapPage& tPage : ptSet->atPage) memset(&tPage.tTexture, 0, sizeof(tPage.tTexture));
    return ptSet;
}

static LightmapSet* Lightmap_NewBlankSet(const LightmapDescription* ptDescription) {
    int32 nPages = (int32)(ptDescription->anSize.size() / 2);
    LightmapSet* ptSet = Lightmap_NewSet(nPages);
    ptSet->vTag = LIGHTMAP_TAG;
    ptSet->vVersion = LIGHTMAP_BLANK_VERSION;
    Calendar_GetLocalTime(&ptSet->tDate);
    for (int32 i = 0; i < nPages; i++) {
        LightmapPage* ptPage = &ptSet->atPage[(size_t)i];
        ptPage->nWidth = ptDescription->anSize[2 * (size_t)i];
        ptPage->nHeight = ptDescription->anSize[2 * (size_t)i + 1];
        ptPage->anTexel.assign((size_t)ptPage->nWidth * (size_t)ptPage->nHeight, LIGHTMAP_WHITE);
        // A page with a zero dimension has no texels to upload and stays without a texture;
        // Lightmap_GetItemPage returns null for it.
        if (!ptPage->anTexel.empty()) Lightmap_UploadPage(ptPage, ptPage->anTexel.data());
    }
    return ptSet;
}

// A set from an accepted file; the texels go to the textures and no copy is kept.
static LightmapSet* Lightmap_NewFileSet(const uint8* pn, const LightmapFileInfo* ptInfo) {
    LightmapSet* ptSet = Lightmap_NewSet(ptInfo->nPages);
    ptSet->vTag = ptInfo->vTag;
    ptSet->vVersion = ptInfo->vVersion;
    ptSet->tDate = ptInfo->tDate;
    ptSet->anCounter[0] = ptInfo->anCounter[0];
    ptSet->anCounter[1] = ptInfo->anCounter[1];
    // One scratch buffer serves all pages in turn; it is resized per page and refilled before each
    // upload.
    std::vector<uint32> anTexel;
    for (int32 i = 0; i < ptInfo->nPages; i++) {
        LightmapPage* ptPage = &ptSet->atPage[(size_t)i];
        ptPage->nWidth = ptInfo->anWidth[(size_t)i];
        ptPage->nHeight = ptInfo->anHeight[(size_t)i];
        anTexel.resize((size_t)ptPage->nWidth * (size_t)ptPage->nHeight);
        const uint8* p = pn + ptInfo->anTexelOffset[(size_t)i];
        for (size_t k = 0; k < anTexel.size(); k++) anTexel[k] = Bytes_Get32(p + 4 * k);
        Lightmap_UploadPage(ptPage, anTexel.data());
    }
    return ptSet;
}

// A path counts as present when it is a registered resource or a file on disk.
static int Lightmap_IsPresent(const char* zPath) { return Resource_Find(zPath, nullptr) || File_Exists(zPath); }

// Loads a present candidate and makes the item's set from it when it is accepted; a refused
// candidate is released again.
static int Lightmap_TryCandidate(LightmapItem* ptItem, const char* zPath) {
    if (!Lightmap_IsPresent(zPath)) return 0;
    int32 nSize = 0;
    void* pxData = Resource_Load(zPath, &nSize);
    if (!pxData) return 0;
    LightmapFileInfo tInfo;
    char zReason[64];
    int isAccepted = Lightmap_ReadFile(pxData, nSize, &ptItem->tDescription, &tInfo, zReason, sizeof(zReason));
    // The set must be built before the unload below, because the offsets in tInfo point into
    // pxData. The finished set holds no pointer into that buffer.
    if (isAccepted) ptItem->ptSet = Lightmap_NewFileSet(static_cast<const uint8*>(pxData), &tInfo);
    Resource_UnloadByPointer(pxData);
    return isAccepted;
}

// Gives the item a set: from a file when one is accepted, otherwise blank. An existing set is kept
// unless a blank one is forced, in which case it is freed first. For a non-null item, ptSet is
// filled on return.
void Lightmap_LoadSet(int32 isForceBlank, LightmapItem* ptItem, const char* zBaseName, int32 nIndex) {
    if (!ptItem) return;
    if (ptItem->ptSet) {
        if (!isForceBlank) return;
        Lightmap_FreeSet(ptItem->ptSet);
        ptItem->ptSet = nullptr;
    }
    if (!isForceBlank) {
        char zPath[RESOURCE_MAXPATH];
        snprintf(zPath, sizeof(zPath), "LOCAL:lightmaps/%s", ptItem->zName);
        // Presence decides between the two folders, not acceptance: a file found here but refused
        // later does not lead to the mission folder, but on to the indexed name.
        if (!Lightmap_IsPresent(zPath)) {
            int32 nMission = App_GetMissionId();
            // The last digit of the mission id is the level and the rest the location: 47 gives
            // location4/level7.
            snprintf(zPath, sizeof(zPath), "LOCAL:missions/location%d/level%d/lightmaps/%s", nMission / 10,
                     nMission % 10, ptItem->zName);
        }
        int isLoaded = Lightmap_TryCandidate(ptItem, zPath);
        // An index of -1 switches this fallback off. Base name "hut" with index 42 gives
        // "hut_00042.olm".
        if (!isLoaded && nIndex != -1) {
            snprintf(zPath, sizeof(zPath), "LOCAL:lightmaps/%s_%05d.olm", zBaseName ? zBaseName : "", nIndex);
            isLoaded = Lightmap_TryCandidate(ptItem, zPath);
        }
        if (isLoaded) {
            ptItem->isFile = 1;
            return;
        }
    }
    // Reached when blank was forced or when no candidate was accepted; isFile tells the two
    // origins of a set apart.
    ptItem->ptSet = Lightmap_NewBlankSet(&ptItem->tDescription);
    ptItem->isFile = 0;
}

/*
==============================================================================
ITEMS AND THE LEVEL
==============================================================================
*/

void Lightmaps_Load(void) {
    // The pack is optional: when it is neither registered nor on disk, loading goes on without an
    // error.
    if (Resource_IsLoaded(LIGHTMAP_PACK)) {
        int32 nSize;
        Resource_Load(LIGHTMAP_PACK, &nSize);  // marks the pack as in use
    } else if (File_Exists(LIGHTMAP_PACK)) {
        int32 nSize = 0;
        void* pxData = File_Load(LIGHTMAP_PACK, &nSize);
        if (!pxData) {
            Error_Fatal("Failed to load resource: '%s'", LIGHTMAP_PACK);
            return;
        }
        Resource_ParseFile(LIGHTMAP_PACK, pxData, nSize);
    }
    // An existing pool and table are kept, so a second load without a free in between leaves
    // earlier items and their addresses intact.
    if (!lightmaps_ptPool) lightmaps_ptPool = new std::deque<LightmapItem>();
    if (!lightmaps_ptTable) lightmaps_ptTable = new std::unordered_map<std::string, LightmapItem*>();
    lightmaps_isActive = 1;
}

void Lightmaps_Free(void) {
    Resource* ptPack = nullptr;
    // Packs of the ROM and ENTRY resource types are left alone; other types are freed here.
    if (Resource_Find(LIGHTMAP_PACK, &ptPack) && ptPack && ptPack->nType != RESOURCE_ROM &&
        ptPack->nType != RESOURCE_ENTRY)
        Resource_Free(ptPack);
    if (lightmaps_ptPool)
        for (LightmapItem& tItem : *lightmaps_ptPool) {
            // The items are the way to reach the sets, so these go before the pool is deleted.
            // After this function any LightmapItem pointer still held elsewhere is dangling.
            Lightmap_FreeSet(tItem.ptSet);
            tItem.ptSet = nullptr;
        }
    delete lightmaps_ptTable;
    lightmaps_ptTable = nullptr;
    delete lightmaps_ptPool;
    lightmaps_ptPool = nullptr;
    lightmaps_isActive = 0;
}

LightmapItem* Lightmap_FindItem(const char* zName) {
    // Also protects the table access below, since the table is null before a load and after a
    // free.
    if (!lightmaps_isActive) return nullptr;
    auto it = lightmaps_ptTable->find(zName);
    return it == lightmaps_ptTable->end() ? nullptr : it->second;
}

LightmapItem* Lightmap_AddItem(const char* zName, const LightmapDescription* ptDescription, int32 iLod, int32 nLods) {
    if (!lightmaps_isActive) return nullptr;
    // The first item under a name wins: a repeated call returns it unchanged and ignores the new
    // description and level values.
    if (LightmapItem* ptFound = Lightmap_FindItem(zName)) return ptFound;
    lightmaps_ptPool->emplace_back();
    LightmapItem* ptItem = &lightmaps_ptPool->back();
    // A new item has no set yet; Lightmap_LoadSet makes it from the description stored here.
    ptItem->ptSet = nullptr;
    ptItem->ptOwner = nullptr;
    ptItem->pvOrientation = nullptr;
    ptItem->ptPosition = nullptr;
    ptItem->tDescription = *ptDescription;
    ptItem->iLod = iLod;
    ptItem->nLods = nLods;
    ptItem->isFile = 0;
    snprintf(ptItem->zName, sizeof(ptItem->zName), "%s", zName);
    (*lightmaps_ptTable)[ptItem->zName] = ptItem;
    return ptItem;
}

int32 Lightmap_GetItemCount(void) { return lightmaps_ptPool ? (int32)lightmaps_ptPool->size() : 0; }

// The lightmap description of a level of detail whose mesh is lightmapped (kind 3 with pages).
static int Lightmap_Describe(const LODVirModel* ptModel, int32 iLod, LightmapDescription* ptDescription) {
    // Returns 0 for a level beyond the table, one with no mesh loaded, or a mesh of another kind,
    // and leaves the description untouched in those cases.
    if (iLod >= MTP_MAX_LOD) return 0;
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[iLod];
    if (!ptInstance || !ptInstance->ptMesh || !ptInstance->ptMesh->ptHeader) return 0;
    const ModelFileMesh* ptMesh = &ptInstance->ptMesh->ptHeader->tFile;
    if (ptMesh->eType != MODELFILE_MESH_LIGHTMAP || ptMesh->anLightmapSize.empty()) return 0;
    ptDescription->vVersion = ptMesh->vVersion;
    Calendar* d = &ptDescription->tDate;
    d->nYear = ptMesh->anDate[0], d->nMonth = ptMesh->anDate[1], d->nDay = ptMesh->anDate[2];
    d->nHour = ptMesh->anDate[3], d->nMinute = ptMesh->anDate[4], d->nSecond = ptMesh->anDate[5];
    d->nMilliseconds = ptMesh->anDate[6];
    // Copies the size list, so the item's description does not depend on the mesh staying loaded.
    ptDescription->anSize = ptMesh->anLightmapSize;
    return 1;
}

// Finds or creates one item per level of detail and ties it to the object. aptItems needs room for
// the model's level count, capped at MTP_MAX_LOD; levels that are not lightmapped get null.
// Orientation and position are kept as pointers, so they must stay valid while the item may use
// them.
void Lightmap_GetFileName(void** aptItems, QTask* ptQTask, const LODVirModel* ptModel, const float* pvOrientation,
                          const Vector3d* ptPosition, LightmapNameContext* ptContext) {
    if (!ptModel) return;
    int32 nLods = std::min<int32>(ptModel->nLod, MTP_MAX_LOD);
    for (int32 i = 0; i < nLods; i++) {
        char zName[LIGHTMAP_NAME_SIZE];
        Lightmap_FormatName(zName, ptContext->nTaskId, ptContext->nVariant, ptContext->nCounter, i);
        LightmapItem* ptItem = Lightmap_FindItem(zName);
        LightmapDescription tDescription;
        // The mesh is examined just for names not yet known; a known item keeps its first
        // description.
        if (!ptItem && Lightmap_Describe(ptModel, i, &tDescription))
            ptItem = Lightmap_AddItem(zName, &tDescription, i, nLods);
        aptItems[i] = ptItem;
        if (!ptItem) continue;
        // Set on each call, also for a found item, so when two objects yield the same name the
        // later one becomes the owner.
        ptItem->ptOwner = ptQTask;
        ptItem->pvOrientation = pvOrientation;
        ptItem->ptPosition = ptPosition;
        if (ptContext->ptItems) ptContext->ptItems->push_back(ptItem);
    }
}

/*
==============================================================================
WORK BUFFERS
==============================================================================
*/

// Delta form factors of a hemicube of half-width 1: a pixel at (x, y) on the front face sees
// (2/n)^2 / (pi (x^2 + y^2 + 1)^2) of the hemisphere; on a side face the same times |y|.
LightmapBuffer* Lightmap_NewBuffer(int32 n) {
    // The lower bound gives the side faces at least one row; the upper one limits memory, as each
    // face group takes 3 x n x n counters.
    if (n < 2 || n > 4096) return nullptr;
    LightmapBuffer* p = new LightmapBuffer();
    p->n = n;
    p->nHalf = n >> 1;
    for (auto& aFaces : p->aanFace) {
        // Face 0 is the full front square; faces 1 to 4 are the sides, each n wide and half as
        // high.
        aFaces[0].assign((size_t)n * (size_t)n, 0u);
        for (int k = 1; k < 5; k++) aFaces[k].assign((size_t)p->nHalf * (size_t)n, 0u);
    }
    p->avFront.resize((size_t)n * (size_t)n);
    p->avSide.resize((size_t)p->nHalf * (size_t)n);
    // vPixel is the area of one pixel on a face two units wide. For n = 2 it is 1, the pixel
    // centres lie at -0.5 and 0.5, r is 1.5 and each front weight is 1 / (2.25 pi), about 0.141.
    double vPixel = (2.0 / n) * (2.0 / n), vHalf = n / 2.0;
    for (int32 j = 0; j < n; j++)
        for (int32 i = 0; i < n; i++) {
            // The added 0.5 takes the pixel's centre; without it the table would be lopsided about
            // the axis.
            double x = (i - vHalf + 0.5) / vHalf, y = (j - vHalf + 0.5) / vHalf;
            double r = x * x + y * y + 1.0, w = vPixel / (M_PI * r * r);
            p->avFront[(size_t)j * (size_t)n + (size_t)i] = (float)w;
            // The side table reuses the upper rows of this loop. Row 0 has the largest |y| and
            // weights shrink towards the last row; for n = 2 its single row holds about 0.071.
            if (j < p->nHalf) p->avSide[(size_t)j * (size_t)n + (size_t)i] = (float)(std::fabs(y) * w);
        }
    return p;
}

void Lightmap_FreeBuffer(LightmapBuffer* ptBuffer) { delete ptBuffer; }

/*
==============================================================================
SAMPLING
==============================================================================
*/

// Widens a channel of nBits bits to 8.
static uint32 Lightmap_Widen(uint32 nPixel, int32 nShift, int32 nBits) {
    // A format may lack a channel; that channel reads as 0.
    if (nBits <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate mask for a full-width
    // channel.
    uint32 n = (nPixel >> nShift) & ((nBits >= 32) ? 0xFFFFFFFFu : ((1u << nBits) - 1u));
    // Narrow channels are shifted up without filling the low bits, so a full 5-bit value of 31
    // becomes 248, not 255. Wider ones lose their low bits: 1023 in 10 bits becomes 255.
    return nBits < 9 ? (n << (8 - nBits)) & 0xFFu : (n >> (nBits - 8)) & 0xFFu;
}

// Returns the texel as 0x00RRGGBB, without filtering. Failures return 0 too, so the caller cannot
// tell them from a black texel.
uint32 Lightmap_SampleTexel(const Texture* ptTexture, float u, float v) {
    if (!ptTexture) return 0;
    // With a width of 256 and a scale of 1, u = 0.5 selects column 128, while u = 1 gives 256,
    // which is outside a surface of that width and reads as 0.
    int32 x = Q_TruncToInt((double)ptTexture->nWidth * ptTexture->vScaleU * u);
    int32 y = Q_TruncToInt((double)ptTexture->nHeight * ptTexture->vScaleV * v);
    IDirect3DTexture8* ptDevice = static_cast<IDirect3DTexture8*>(ptTexture->ptDeviceTexture);
    if (!Display_IsOpen() || !ptDevice) return 0;
    D3DSURFACE_DESC tDesc;
    if (FAILED(ptDevice->GetLevelDesc(0, &tDesc))) return 0;
    // A coordinate outside the page reads nothing rather than beside the page's memory.
    if (x < 0 || y < 0 || (uint32)x >= tDesc.Width || (uint32)y >= tDesc.Height) return 0;
    int32 nDepth = Direct3D_GetFormatBitDepth(tDesc.Format);
    if (nDepth != 16 && nDepth != 32) {
        Error_FatalExit("Lightmap format not supported");
        return 0;
    }
    D3DLOCKED_RECT tLocked;
    if (FAILED(ptDevice->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY))) return 0;
    // Rows are stepped by the pitch the lock reports, since the driver may pad a row beyond its
    // texels.
    const uint8* pnRow = static_cast<const uint8*>(tLocked.pBits) + (size_t)y * (size_t)tLocked.Pitch;
    uint32 nPixel = 0;
    if (nDepth == 16) {
        const uint8* p = pnRow + 2 * (size_t)x;
        nPixel = Bytes_Get16(p);
    } else {
        nPixel = Bytes_Get32(pnRow + 4 * (size_t)x);
    }
    int32 nB, nG, nR, nA, nBShift, nAShift, nRShift, nGShift;
    // The shifts come back in the order blue, alpha, red, green, unlike the widths before them;
    // swapping them would mix up channels.
    Direct3D_GetFormatChannels(tDesc.Format, &nB, &nG, &nR, &nA, &nBShift, &nAShift, &nRShift, &nGShift);
    // nPixel is already a copy, so the lock can end before the channels are taken apart.
    ptDevice->UnlockRect(0);
    return Lightmap_Widen(nPixel, nRShift, nR) << 16 | Lightmap_Widen(nPixel, nGShift, nG) << 8 |
           Lightmap_Widen(nPixel, nBShift, nB);
}

// The returned texture belongs to the item's set and becomes invalid once that set is freed or
// replaced by a forced blank one.
const Texture* Lightmap_GetItemPage(void* ptLightmap, uint16 nPage) {
    const LightmapItem* ptItem = static_cast<const LightmapItem*>(ptLightmap);
    if (!ptItem || !ptItem->ptSet || nPage >= ptItem->ptSet->atPage.size()) return nullptr;
    const LightmapPage& tPage = ptItem->ptSet->atPage[nPage];
    return tPage.isTexture ? &tPage.tTexture : nullptr;
}

// Returns 0 and leaves anRGB untouched when there is no page texture or no open display. A return
// of 1 does not prove that a texel was read: coordinates outside the page give black with 1.
int Lightmap_SampleItem(void* ptLightmap, uint16 nPage, float u, float v, uint8* anRGB) {
    const LightmapItem* ptItem = static_cast<const LightmapItem*>(ptLightmap);
    if (!ptItem || !ptItem->ptSet || nPage >= ptItem->ptSet->atPage.size() || !Display_IsOpen()) return 0;
    const LightmapPage& tPage = ptItem->ptSet->atPage[nPage];
    if (!tPage.isTexture) return 0;
    uint32 n = Lightmap_SampleTexel(&tPage.tTexture, u, v);
    anRGB[0] = (uint8)(n >> 16), anRGB[1] = (uint8)(n >> 8), anRGB[2] = (uint8)n;
    return 1;
}
