// Sorted drawing: per-viewport lists of deferred drawing calls, sorted by key with a stable radix
// sort and drawn through the render method "SortRender". Registered at engine start; invariant:
// every data block handed out lies inside the shared 2 MB area and is valid until the next draw.
#include "render/sortrender.h"

#include <cstring>
#include <vector>

#include "render/rendermode.h"

namespace {

struct {
    int32 nMethod = -1;
    SortRenderList* ptList;
    int32 isActive;
    int32 nCursor;  // bytes of the shared area handed out since the last draw
    alignas(8) uint8 anData[SORTRENDER_DATA_SIZE];
    std::vector<SortRenderEntry> atScratch;
} sortrender;

}  // namespace

uint32 SortRender_FloatKey(float vDepth) {
    uint32 n;
    memcpy(&n, &vDepth, 4);
    return n;
}

void SortRender_Register(void) {
    sortrender.nMethod = RenderMode_CreateMethod("SortRender");
    RenderMode_SetMethodAll(sortrender.nMethod, SortRender_Draw);
    sortrender.ptList = nullptr;
    sortrender.isActive = 0;
    sortrender.nCursor = 0;
}

void SortRender_Unregister(void) {
    if (sortrender.nMethod >= 0) RenderMode_FreeMethod(sortrender.nMethod);
    sortrender.nMethod = -1;
    sortrender.ptList = nullptr;
    sortrender.isActive = 0;
}

int32 SortRender_GetMethod(void) { return sortrender.nMethod; }

SortRenderList* SortRender_CreateList(int32 nCapacity) {
    SortRenderList* ptList = new SortRenderList{};
    ptList->nCapacity = nCapacity > 0 ? nCapacity : 0;
    ptList->atEntry = new SortRenderEntry[(size_t)ptList->nCapacity + 1];
    return ptList;
}

void SortRender_FreeList(SortRenderList* ptList) {
    if (!ptList) return;
    if (sortrender.ptList == ptList) sortrender.ptList = nullptr, sortrender.isActive = 0;
    delete[] ptList->atEntry;
    delete ptList;
}

void SortRender_SetList(SortRenderList* ptList) {
    sortrender.ptList = ptList;
    sortrender.isActive = 1;
}

SortRenderList* SortRender_GetList(void) { return sortrender.ptList; }
int32 SortRender_IsActive(void) { return sortrender.isActive; }

void* SortRender_Add(SortRenderDrawFunc pfDraw, int32 nSize, uint32 nKey) {
    SortRenderList* ptList = sortrender.ptList;
    if (!ptList || ptList->nCount >= ptList->nCapacity || nSize < 0) return nullptr;
    // Blocks start 8-aligned: entries hold doubles (object positions).
    int32 nStart = (sortrender.nCursor + 7) & ~7;
    if (nStart > SORTRENDER_DATA_SIZE || nSize > SORTRENDER_DATA_SIZE - nStart) return nullptr;
    sortrender.nCursor = nStart + nSize;
    SortRenderEntry* ptEntry = &ptList->atEntry[ptList->nCount++];
    ptEntry->pfDraw = pfDraw;
    ptEntry->pxData = sortrender.anData + nStart;
    ptEntry->nKey = nKey;
    return ptEntry->pxData;
}

void SortRender_Flush(SortRenderList* ptList) {
    SortRenderNode* ptNode = static_cast<SortRenderNode*>(RenderQueue_Alloc((int32)sizeof(SortRenderNode)));
    if (ptNode) {
        ptNode->tNode.ptNext = nullptr;
        ptNode->tNode.nMethod = sortrender.nMethod;
        ptNode->nUnused = 0;
        ptNode->ptList = ptList;
        RenderMode_CallMethod(RenderMode_GetCurrent(), sortrender.nMethod, ptNode);
    }
    sortrender.ptList = nullptr;
    sortrender.isActive = 0;
}

// A key with the sign bit clear (a non-negative float) has its other bits inverted, so that the
// farthest comes first in ascending order; negative floats follow, nearest to zero first.
static void SortRender_Sort(SortRenderList* ptList) {
    int32 n = ptList->nCount;
    for (int32 i = 0; i < n; i++) {
        uint32 k = ptList->atEntry[i].nKey;
        if (!(k & 0x80000000u)) k ^= 0x7FFFFFFFu;
        ptList->atEntry[i].nKey = k;
    }
    std::vector<SortRenderEntry>& atScratch = sortrender.atScratch;
    atScratch.resize((size_t)n);
    SortRenderEntry* atFrom = ptList->atEntry;
    SortRenderEntry* atTo = atScratch.data();
    // Four stable passes of 8 bits, least significant first; an even count ends in the list.
    for (int32 nShift = 0; nShift < 32; nShift += 8) {
        int32 anCount[257] = {};
        for (int32 i = 0; i < n; i++) anCount[((atFrom[i].nKey >> nShift) & 0xFF) + 1]++;
        for (int32 b = 0; b < 256; b++) anCount[b + 1] += anCount[b];
        for (int32 i = 0; i < n; i++) atTo[anCount[(atFrom[i].nKey >> nShift) & 0xFF]++] = atFrom[i];
        SortRenderEntry* ptSwap = atFrom;
        atFrom = atTo;
        atTo = ptSwap;
    }
}

int32 SortRender_Draw(void* pxNode) {
    if (!pxNode) return 0;
    SortRenderList* ptList = static_cast<SortRenderNode*>(pxNode)->ptList;
    if (ptList) {
        SortRender_Sort(ptList);
        SortRenderDrawFunc pfPrevious = nullptr;
        for (int32 i = 0; i < ptList->nCount; i++) {
            const SortRenderEntry& t = ptList->atEntry[i];
            if (pfPrevious && t.pfDraw != pfPrevious) pfPrevious(nullptr);
            pfPrevious = t.pfDraw;
            if (t.pfDraw) t.pfDraw(t.pxData);
        }
        if (pfPrevious) pfPrevious(nullptr);
        ptList->nCount = 0;
    }
    sortrender.nCursor = 0;
    return 1;
}
