// Render queue and render views: drawing is deferred. During the draw pass each drawing task
// queues render views (a screen rectangle with its own render mode and node lists) and allocates
// render nodes (a method id and that method's data) from one buffer per frame. A flush draws every
// queued view in queue order, its lists from the highest index to the lowest, and hands the nodes
// to their methods with a closing null call whenever the method changes, so that a method batches.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

#define RENDERQUEUE_BUFFER_SIZE 524288

// The head of every node; the method's data follows it in the same allocation.
struct RenderNode {
    RenderNode* ptNext;
    int32 nMethod;  // -1: a list head, skipped
};

// A list head: {next, -1, a word not read}.
struct RenderListHead {
    RenderNode tNode;
    int32 nUnused;
};

// The clip node a view runs before its lists: viewport and clip rectangle in pixels.
struct RenderViewClip {
    RenderNode tNode;  // ptNext is not followed
    int32 nUnused;
    float vX, vY, vWidth, vHeight;
    float vHalfWidth, vHalfHeight;
    float vLeft, vTop, vRight, vBottom;
};

// A clip node queued into a list (RenderQueue_AddClipNode): six floats of the mode's clip data.
struct RenderClipNode {
    RenderNode tNode;
    int32 nUnused;
    float avClip[6];
};

// A blit node (RenderQueue_AddBlitNode): seven words read by the mode's "BlitPrimitive".
struct RenderBlitNode {
    RenderNode tNode;
    int32 nUnused;
    int32 anData[7];
};

struct RenderView {
    Node tNode;           // link of the frame's view queue
    int32 nRenderMode;    // -1: whatever mode is current
    RenderViewClip tClipNode;
    int32 nLists;         // at least 1
    RenderListHead* ptLists;  // owned by the view
};

struct RenderViewRect {
    float vX, vY, vWidth, vHeight;
};

struct RenderViewPoint {
    float x, y;
};

void RenderQueue_AllocBuffer(void);
void RenderQueue_FreeBuffer(void);
// The engine hub's rows: the buffer and the empty view queue; and their end.
void RenderQueue_Init(void);
void RenderQueue_Exit(void);
// Cursor back to the start of the buffer (every frame, by Display_SwapBuffers).
void RenderQueue_Reset(void);
// nSize bytes at the cursor, aligned for any record (nodes hold pointers and doubles); null when
// the frame's nodes would pass RENDERQUEUE_BUFFER_SIZE bytes.
void* RenderQueue_Alloc(int32 nSize);
// Bytes of the buffer in use this frame.
int32 RenderQueue_GetUsed(void);
// Links the node as the first node of list nList of the current view.
void RenderQueue_AddNode(int32 nList, RenderNode* ptNode);
// A copy of the record with the method "ClipWindowPrimitive" into list nList; dropped when the
// frame's buffer is full (the buffer bounds a frame).
void RenderQueue_AddClipNode(int32 nList, const RenderClipNode* ptSource);
// The same with "BlitPrimitive".
void RenderQueue_AddBlitNode(int32 nList, const RenderBlitNode* ptSource);
RenderListHead* RenderQueue_GetListHead(int32 nList);
// Chains nCount heads: head 0 ends the chain, head i points to head i - 1.
void RenderQueue_InitLists(RenderListHead* ptHeads, int32 nCount);
// Runs a chain through the live method table, with a closing null call at each change of method.
void RenderQueue_RunLists(RenderNode* ptFirst);
// Calls a node's method and remembers it as the last clip node; null calls the last clip node's
// method with null.
void RenderQueue_CallNodeMethod(RenderNode* ptNode);
// Draws every queued view and empties the queue.
void RenderQueue_Flush(void);
void RenderQueue_ResetViews(void);
// The copy of the view made current last.
RenderView* RenderQueue_GetCurrentView(void);

void RenderView_Init(RenderView* ptView, int32 nLists);
void RenderView_Free(RenderView* ptView);
void RenderView_SetViewport(RenderView* ptView, const RenderViewRect* ptRect);
void RenderView_SetClipRect(RenderView* ptView, const RenderViewPoint* ptTopLeft, const RenderViewPoint* ptBottomRight);
// Makes a copy of the view current; with isAdd the view itself joins the frame's view queue.
void RenderView_Queue(RenderView* ptView, int isAdd);
uint32 RenderView_GetChangeCount(void);

// The ids of "ClipWindowPrimitive" and "BlitPrimitive", given by the display.
void RenderQueue_SetPrimitiveMethods(int32 nClipMethod, int32 nBlitMethod);
