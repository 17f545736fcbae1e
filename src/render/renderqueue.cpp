// The render queue: the per-frame node buffer, the frame's views and the flush that draws them.
// Called by every drawing task during the draw pass and by the display at frame start and end.
// Invariant: every node handed out lies inside the buffer and starts on a boundary fit for any
// record, since nodes hold pointers and doubles.
#include "render/renderqueue.h"

#include <cstddef>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "render/rendermode.h"
#include "render/transcontext.h"

// Nodes are carved from one buffer by a moving cursor and linked into the current view's lists;
// the flush then walks the queued views and runs each node's method through the live table. The
// current view is a copy, but it shares its list heads with the original, so nodes added through
// it reach the queued view. The flush leaves the cursor alone: RenderQueue_Reset rewinds it and
// must not run while linked nodes still wait to be drawn.
static uint8* renderqueue_pnBuffer;
static int32 renderqueue_nCursor;
static List renderqueue_tViews;
static bool renderqueue_isViewsReady;
static RenderView renderqueue_tCurrent;
static RenderNode* renderqueue_ptLastClip;
static uint32 renderqueue_nViewChanges;
static int32 renderqueue_nClipMethod = -1;
static int32 renderqueue_nBlitMethod = -1;

// The rounding mask in RenderQueue_Alloc works only because an alignment is a power of two.
static const int32 RENDERQUEUE_ALIGN = (int32)alignof(std::max_align_t);

// Set up on first use, so the list is valid even before RenderQueue_Init, which then empties it.
static List* RenderQueue_Views(void) {
    if (!renderqueue_isViewsReady) {
        List_Init(&renderqueue_tViews);
        renderqueue_isViewsReady = true;
    }
    return &renderqueue_tViews;
}

void RenderQueue_AllocBuffer(void) {
    renderqueue_pnBuffer = static_cast<uint8*>(MEM_ALLOC(RENDERQUEUE_BUFFER_SIZE, RENDERQUEUE_ALIGN));
    renderqueue_nCursor = 0;
}

void RenderQueue_FreeBuffer(void) {
    Mem_Free(renderqueue_pnBuffer);
    renderqueue_pnBuffer = nullptr;
    renderqueue_nCursor = 0;
}

void RenderQueue_Init(void) {
    if (!renderqueue_pnBuffer) RenderQueue_AllocBuffer();
    RenderQueue_ResetViews();
}

void RenderQueue_Exit(void) {
    RenderQueue_FreeBuffer();
}

void RenderQueue_Reset(void) { renderqueue_nCursor = 0; }

void* RenderQueue_Alloc(int32 nSize) {
    if (!renderqueue_pnBuffer || nSize < 0) return nullptr;
    // Rounds up to the boundary: with an alignment of 16, cursor 20 gives (20 + 15) & ~15 = 32.
    int32 nStart = (renderqueue_nCursor + RENDERQUEUE_ALIGN - 1) & ~(RENDERQUEUE_ALIGN - 1);
    // Comparing with the space left, rather than adding nSize to nStart, keeps a huge size from
    // overflowing. The cursor stays put on failure, so a smaller request may still fit.
    if (nStart > RENDERQUEUE_BUFFER_SIZE || nSize > RENDERQUEUE_BUFFER_SIZE - nStart) return nullptr;
    renderqueue_nCursor = nStart + nSize;
    return renderqueue_pnBuffer + nStart;
}

int32 RenderQueue_GetUsed(void) { return renderqueue_nCursor; }

void RenderQueue_SetPrimitiveMethods(int32 nClipMethod, int32 nBlitMethod) {
    renderqueue_nClipMethod = nClipMethod;
    renderqueue_nBlitMethod = nBlitMethod;
}

// The index is unchecked, and a view must have been made current first, or there are no heads to
// point at.
RenderListHead* RenderQueue_GetListHead(int32 nList) { return &renderqueue_tCurrent.ptLists[nList]; }

void RenderQueue_AddNode(int32 nList, RenderNode* ptNode) {
    RenderListHead* ptHead = RenderQueue_GetListHead(nList);
    // Inserting behind the head makes the newest node draw first: A, B, C added in turn run as C,
    // B, A. The new node also takes over the head's link to the next lower list, which keeps the
    // chain whole.
    ptNode->ptNext = ptHead->tNode.ptNext;
    ptHead->tNode.ptNext = ptNode;
}

void RenderQueue_AddClipNode(int32 nList, const RenderClipNode* ptSource) {
    RenderClipNode* ptNode = static_cast<RenderClipNode*>(RenderQueue_Alloc((int32)sizeof(RenderClipNode)));
    // A full buffer drops the node silently.
    if (!ptNode) return;
    *ptNode = *ptSource;
    // Set after the copy, which would otherwise overwrite it with the caller's value.
    ptNode->tNode.nMethod = renderqueue_nClipMethod;
    RenderQueue_AddNode(nList, &ptNode->tNode);
}

void RenderQueue_AddBlitNode(int32 nList, const RenderBlitNode* ptSource) {
    RenderBlitNode* ptNode = static_cast<RenderBlitNode*>(RenderQueue_Alloc((int32)sizeof(RenderBlitNode)));
    if (!ptNode) return;
    *ptNode = *ptSource;
    ptNode->tNode.nMethod = renderqueue_nBlitMethod;
    RenderQueue_AddNode(nList, &ptNode->tNode);
}

void RenderQueue_InitLists(RenderListHead* ptHeads, int32 nCount) {
    for (int32 i = 0; i < nCount; i++) {
        // The heads form one chain from high to low: with three lists, 2 leads to 1, then 0, then
        // null. Starting at the last head therefore visits every list.
        ptHeads[i].tNode.ptNext = i > 0 ? &ptHeads[i - 1].tNode : nullptr;
        ptHeads[i].tNode.nMethod = -1;
        ptHeads[i].nUnused = 0;
    }
}

void RenderQueue_RunLists(RenderNode* ptFirst) {
    RenderNode* ptPrevious = nullptr;
    for (RenderNode* ptNode = ptFirst; ptNode; ptNode = ptNode->ptNext) {
        if (ptNode->nMethod == -1) continue;
        // A null argument tells a method that its run has ended. Methods A, A, B give A(node),
        // A(node), A(null), B(node), B(null). Heads are skipped without ending a run, so a run can
        // span lists.
        if (ptPrevious && ptPrevious->nMethod != ptNode->nMethod) RenderMode_CallLive(ptPrevious->nMethod, nullptr);
        RenderMode_CallLive(ptNode->nMethod, ptNode);
        ptPrevious = ptNode;
    }
    if (ptPrevious) RenderMode_CallLive(ptPrevious->nMethod, nullptr);
}

void RenderQueue_CallNodeMethod(RenderNode* ptNode) {
    if (ptNode) {
        RenderMode_CallLive(ptNode->nMethod, ptNode);
        renderqueue_ptLastClip = ptNode;
    } else if (renderqueue_ptLastClip) {
        RenderMode_CallLive(renderqueue_ptLastClip->nMethod, nullptr);
    }
}

void RenderQueue_Flush(void) {
    TransContext_ClearActive();
    List* ptViews = RenderQueue_Views();
    for (Node* ptLink = List_First(ptViews); ptLink; ptLink = List_Next(ptLink)) {
        // The cast relies on the list link being the first member of RenderView.
        RenderView* ptView = reinterpret_cast<RenderView*>(ptLink);
        renderqueue_tCurrent = *ptView;
        bool isPushed = ptView->nRenderMode != -1;
        // The mode must be live before the clip node is called; a view with mode -1 draws in
        // whichever mode is already current.
        if (isPushed) RenderMode_Push(ptView->nRenderMode);
        RenderQueue_CallNodeMethod(&ptView->tClipNode.tNode);
        RenderQueue_RunLists(&ptView->ptLists[ptView->nLists - 1].tNode);
        // Unlinks the drawn nodes, so queuing the view again does not repeat them. A node that a
        // method adds to the list being run lands behind the walk and is discarded here undrawn.
        RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
        if (isPushed) RenderMode_Pop();
    }
    RenderQueue_ResetViews();
    TransContext_ClearActive();
}

void RenderQueue_ResetViews(void) { List_Init(RenderQueue_Views()); }

RenderView* RenderQueue_GetCurrentView(void) { return &renderqueue_tCurrent; }

void RenderView_Init(RenderView* ptView, int32 nLists) {
    memset(ptView, 0, sizeof(*ptView));
    // Zero is a valid mode index, so the cleared value cannot stand for no mode.
    ptView->nRenderMode = -1;
    ptView->tClipNode.tNode.nMethod = renderqueue_nClipMethod;
    // There must be at least one list, since the flush starts at index nLists - 1.
    ptView->nLists = nLists;
    ptView->ptLists = static_cast<RenderListHead*>(MEM_ALLOC((int32)sizeof(RenderListHead) * nLists, RENDERQUEUE_ALIGN));
    RenderQueue_InitLists(ptView->ptLists, nLists);
}

// The view is not unlinked from the frame's list, so it must no longer be queued when it is freed.
void RenderView_Free(RenderView* ptView) {
    // A freed view must not stay current: its lists would take the next queued nodes.
    if (ptView->ptLists && renderqueue_tCurrent.ptLists == ptView->ptLists)
        memset(&renderqueue_tCurrent, 0, sizeof(renderqueue_tCurrent));
    Mem_Free(ptView->ptLists);
    ptView->ptLists = nullptr;
}

void RenderView_SetViewport(RenderView* ptView, const RenderViewRect* ptRect) {
    RenderViewClip& tClip = ptView->tClipNode;
    tClip.vX = ptRect->vX;
    tClip.vY = ptRect->vY;
    tClip.vWidth = ptRect->vWidth;
    tClip.vHeight = ptRect->vHeight;
    tClip.vHalfWidth = ptRect->vWidth * 0.5f;
    tClip.vHalfHeight = ptRect->vHeight * 0.5f;
    // The clip edges return to the full viewport, so a narrower RenderView_SetClipRect has to
    // follow this call. With x 10 and width 100 the right edge is 110.
    tClip.vLeft = ptRect->vX;
    tClip.vTop = ptRect->vY;
    tClip.vRight = ptRect->vX + ptRect->vWidth;
    tClip.vBottom = ptRect->vY + ptRect->vHeight;
    tClip.tNode.nMethod = renderqueue_nClipMethod;
    renderqueue_nViewChanges++;
}

void RenderView_SetClipRect(RenderView* ptView, const RenderViewPoint* ptTopLeft, const RenderViewPoint* ptBottomRight) {
    RenderViewClip& tClip = ptView->tClipNode;
    tClip.vLeft = ptTopLeft->x;
    tClip.vTop = ptTopLeft->y;
    tClip.vRight = ptBottomRight->x;
    tClip.vBottom = ptBottomRight->y;
    renderqueue_nViewChanges++;
}

// Without isAdd the view only becomes the target for new nodes. With it, the list links the
// caller's own record, which must stay alive until the flush and must not already be queued.
void RenderView_Queue(RenderView* ptView, int isAdd) {
    renderqueue_tCurrent = *ptView;
    renderqueue_nViewChanges++;
    if (isAdd) {
        ptView->tNode.ptNext = nullptr;
        ptView->tNode.ptPrev = nullptr;
        List_AddTail(RenderQueue_Views(), &ptView->tNode);
    }
}

uint32 RenderView_GetChangeCount(void) { return renderqueue_nViewChanges; }

