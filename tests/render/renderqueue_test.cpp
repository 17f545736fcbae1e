// The render queue: list order, batching with closing calls, views with their modes, the frame's
// node buffer and its bound.
#include <cstdint>
#include <string>
#include <vector>

#include "render_fixture.h"

// Checks the queue by logging what it calls. SetUp makes a mode whose methods M and N write their
// name and the node's name to g_azCalls; the tests queue a view, add nodes to its lists by number,
// flush, and compare the log with the expected order. A view has to be queued before nodes are
// added, since RenderQueue_AddNode is given a list number and no view.
static std::vector<std::string> g_azCalls;
static int32 g_nDepthDuringRun;

// tNode must stay the first member: the queue is handed its address and passes it back to the
// method, where Record casts it to the whole NamedNode.
struct NamedNode {
    RenderNode tNode;
    const char* zName;
};

// A null node is the closing call of a batch and is logged as "null". The stack depth is sampled
// here because by the time the flush returns, the view's mode has been popped again.
static int32 Record(const char* zMethod, void* pxNode) {
    g_azCalls.push_back(std::string(zMethod) + "(" + (pxNode ? static_cast<NamedNode*>(pxNode)->zName : "null") + ")");
    g_nDepthDuringRun = RenderMode_GetStackDepth();
    return 0;
}
static int32 MethodM(void* px) { return Record("M", px); }
static int32 MethodN(void* px) { return Record("N", px); }
static int32 ClipMethod(void*) { return 0; }

class RenderQueueTest : public RenderTest {
protected:
    void SetUp() override {
        RenderMode_Reset();
        RenderQueue_AllocBuffer();
        RenderQueue_ResetViews();
        nMode = RenderMode_Create("Test");
        nClip = RenderMode_CreatePrimitiveMethod("ClipWindowPrimitive");
        nM = RenderMode_CreateMethod("M");
        nN = RenderMode_CreateMethod("N");
        // The clip method logs nothing, so the expected logs hold only M and N calls.
        RenderMode_SetMethodAll(nClip, ClipMethod);
        RenderMode_SetMethodAll(nM, MethodM);
        RenderMode_SetMethodAll(nN, MethodN);
        RenderQueue_SetPrimitiveMethods(nClip, -1);
        // Selected last: the live table is filled on selection, so methods set afterwards would
        // not reach it.
        RenderMode_Select(nMode);
        g_azCalls.clear();
    }
    void TearDown() override {
        RenderQueue_FreeBuffer();
        RenderTest::TearDown();
    }
    // The node lives in the frame's buffer, so tests never free it; it is gone with the buffer in
    // TearDown. The buffer must have room for it.
    NamedNode* Node(int32 nMethod, const char* zName) {
        NamedNode* ptNode = static_cast<NamedNode*>(RenderQueue_Alloc((int32)sizeof(NamedNode)));
        ptNode->tNode.nMethod = nMethod;
        ptNode->zName = zName;
        return ptNode;
    }
    int32 nMode, nClip, nM, nN;
};

TEST_F(RenderQueueTest, ListsRunFromTheHighestNewestFirst) {
    RenderView tView;
    RenderView_Init(&tView, 3);
    RenderView_Queue(&tView, 1);
    RenderQueue_AddNode(0, &Node(nM, "A")->tNode);
    RenderQueue_AddNode(0, &Node(nM, "B")->tNode);
    RenderQueue_AddNode(2, &Node(nM, "C")->tNode);
    RenderQueue_Flush();
    // List 2 runs before list 0, and within list 0 B runs before the older A. The method is M
    // throughout, so the batch carries on across the lists and closes once, at the end.
    EXPECT_EQ(g_azCalls, (std::vector<std::string>{"M(C)", "M(B)", "M(A)", "M(null)"}));
    RenderView_Free(&tView);
}

TEST_F(RenderQueueTest, EachRunOfOneMethodEndsWithOneNullCall) {
    RenderView tView;
    RenderView_Init(&tView, 1);
    RenderView_Queue(&tView, 1);
    // Added newest first: the run order is the reverse of adding.
    RenderQueue_AddNode(0, &Node(nM, "4")->tNode);
    RenderQueue_AddNode(0, &Node(nN, "3")->tNode);
    RenderQueue_AddNode(0, &Node(nM, "2")->tNode);
    RenderQueue_AddNode(0, &Node(nM, "1")->tNode);
    RenderQueue_Flush();
    // Four nodes make three runs, hence seven calls. Node 4 uses M again, but the N run in between
    // has already closed the first M batch.
    EXPECT_EQ(g_azCalls, (std::vector<std::string>{"M(1)", "M(2)", "M(null)", "N(3)", "N(null)", "M(4)", "M(null)"}));
    RenderView_Free(&tView);
}

TEST_F(RenderQueueTest, AViewWithAModePushesItAndOneWithoutDoesNot) {
    for (int32 nViewMode : {-1, 0}) {
        SCOPED_TRACE(nViewMode);
        RenderView tView;
        RenderView_Init(&tView, 1);
        // Without a mode of its own the view runs under the one SetUp selected. That one was
        // selected, not pushed, so the depth is 0 during the run, against 1 when the view brings a
        // mode.
        tView.nRenderMode = nViewMode == -1 ? -1 : nMode;
        RenderView_Queue(&tView, 1);
        RenderQueue_AddNode(0, &Node(nM, "A")->tNode);
        RenderQueue_Flush();
        EXPECT_EQ(g_nDepthDuringRun, nViewMode == -1 ? 0 : 1);
        EXPECT_EQ(RenderMode_GetStackDepth(), 0);
        RenderView_Free(&tView);
    }
}

TEST_F(RenderQueueTest, AFlushOfNoViewsOnlyClearsTheActiveContext) {
    TransContext tContext{};
    TransContext_SetActive(&tContext);
    EXPECT_EQ(TransContext_IsActive(), 1);
    // A context left active must not outlive the flush, even when there is nothing to draw.
    RenderQueue_Flush();
    EXPECT_EQ(TransContext_IsActive(), 0);
    EXPECT_TRUE(g_azCalls.empty());
}

TEST_F(RenderQueueTest, TheBufferBoundsAFrame) {
    EXPECT_NE(RenderQueue_Alloc(RENDERQUEUE_BUFFER_SIZE), nullptr);
    EXPECT_EQ(RenderQueue_Alloc(1), nullptr);
    RenderQueue_Reset();
    EXPECT_EQ(RenderQueue_Alloc(RENDERQUEUE_BUFFER_SIZE + 1), nullptr);
    // The refused request above took no space, so this one fits. Sizes are rounded up for
    // alignment: 524287 bytes use up all 524288, which is why not even one more byte fits.
    EXPECT_NE(RenderQueue_Alloc(RENDERQUEUE_BUFFER_SIZE - 1), nullptr);
    EXPECT_EQ(RenderQueue_Alloc(1), nullptr);  // would bring the frame to 524289 bytes
}

TEST_F(RenderQueueTest, NodesAreAlignedForRecordsWithPointersAndDoubles) {
    // An odd size first, so that the next node would start misaligned if the queue did not round
    // up.
    RenderQueue_Alloc(3);
    void* pxNode = RenderQueue_Alloc((int32)sizeof(TransContextNode));
    ASSERT_NE(pxNode, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pxNode) % alignof(TransContextNode), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pxNode) % alignof(double), 0u);
    // A clip node queued by copy keeps all six floats after its pointer-holding head.
    RenderClipNode tSource{};
    tSource.avClip[5] = 6.0f;
    RenderView tView;
    RenderView_Init(&tView, 1);
    RenderView_Queue(&tView, 0);
    RenderQueue_AddClipNode(0, &tSource);
    // A new node is linked directly behind the list's head, so ptNext is the queued copy and not
    // tSource.
    RenderClipNode* ptQueued = reinterpret_cast<RenderClipNode*>(tView.ptLists[0].tNode.ptNext);
    ASSERT_NE(ptQueued, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptQueued) % alignof(RenderClipNode), 0u);
    EXPECT_EQ(ptQueued->avClip[5], 6.0f);
    EXPECT_EQ(ptQueued->tNode.nMethod, nClip);
    RenderView_Free(&tView);
}

TEST_F(RenderQueueTest, ViewportSetsTheClipRectangleAndCountsAChange) {
    RenderView tView;
    RenderView_Init(&tView, 1);
    // Read after RenderView_Init, so the difference below is due to RenderView_SetViewport alone.
    uint32 nBefore = RenderView_GetChangeCount();
    RenderViewRect tRect{10, 20, 300, 200};
    RenderView_SetViewport(&tView, &tRect);
    // The rectangle is left, top, width, height: half of 300 is 150, the right edge 10 + 300 =
    // 310, the bottom 20 + 200 = 220.
    EXPECT_EQ(tView.tClipNode.vHalfWidth, 150.0f);
    EXPECT_EQ(tView.tClipNode.vRight, 310.0f);
    EXPECT_EQ(tView.tClipNode.vBottom, 220.0f);
    EXPECT_EQ(tView.tClipNode.tNode.nMethod, nClip);
    EXPECT_EQ(RenderView_GetChangeCount(), nBefore + 1);
    RenderView_Free(&tView);
}
