// Sorted drawing: drawing calls deferred into a list ordered by a 32-bit key (the bits of a float
// distance for transparent things) and drawn back to front through the render method "SortRender"
// when the list is flushed. Each entry carries a data block handed out from one shared area of
// 2 MB that every draw empties again; a viewport makes its list current before drawing its scene.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"

#define SORTRENDER_DATA_SIZE 2097152

// Called with an entry's data block, or with null when the function changes and at the end.
typedef void (*SortRenderDrawFunc)(void* pxData);

struct SortRenderEntry {
    SortRenderDrawFunc pfDraw;
    void* pxData;
    uint32 nKey;
};

struct SortRenderList {
    int32 nCount;
    int32 nCapacity;
    SortRenderEntry* atEntry;
};

// The node a flush hands to the current mode's "SortRender".
struct SortRenderNode {
    RenderNode tNode;  // {next, method "SortRender"}
    int32 nUnused;
    SortRenderList* ptList;
};

void SortRender_Register(void);
void SortRender_Unregister(void);
int32 SortRender_GetMethod(void);

SortRenderList* SortRender_CreateList(int32 nCapacity);
void SortRender_FreeList(SortRenderList* ptList);
// Makes the list current and sorted drawing active.
void SortRender_SetList(SortRenderList* ptList);
SortRenderList* SortRender_GetList(void);
int32 SortRender_IsActive(void);
// Appends an entry to the current list and returns its data block of nSize bytes (8-aligned) for
// the caller to fill; null when there is no current list, the list is full or the shared area has
// no room left (the entry is then dropped: the thing is not drawn this frame).
void* SortRender_Add(SortRenderDrawFunc pfDraw, int32 nSize, uint32 nKey);
// Draws the list through the current mode at once, then clears the current list and the flag.
void SortRender_Flush(SortRenderList* ptList);
// The "SortRender" method: sorts the node's list back to front, calls the entries and empties it.
int32 SortRender_Draw(void* pxNode);
// The order key of a float distance: its bits.
uint32 SortRender_FloatKey(float vDepth);
