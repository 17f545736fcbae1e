// The shadow buffer on the null device: what a part adds to the buffer counts, when the buffer is
// flushed first, which parts are dropped, and the two stencil passes of a flush.
#include <set>

#include "render/d3d/d3dshadow.h"
#include "render/render_fixture.h"
#include "shadow_fixture.h"

class D3DShadowTest : public RenderTest {
protected:
    void SetUp() override {
        Open();
        SetMode(640, 480);
        D3DShadow_Register();
        D3DShadow_SetLight(&tLight);
        Matrix3_Identity(&tIdentity);
        Vector3d tOrigin{0, 0, 0};
        D3DShadow_SetObjectFrame(&tFrame, &tOrigin, &tIdentity);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        D3DShadow_Unregister();
        RenderTest::TearDown();
    }
    int32 Build(const ShadowMeshBuilder& b, size_t iPart = 0) {
        return D3DShadow_BuildPart(&b.tMesh, &b.tMesh.atShadowMesh[iPart], &tFrame, 20000.0f);
    }
    // The indices of the last flush, read back from the buffer it drew from.
    static std::vector<uint16> FlushedIndices(int32 nCount) {
        const void* p = nullptr;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_SETINDICES) p = c.p;
        std::vector<uint16> an;
        if (!p) return an;
        IDirect3DIndexBuffer8* ptBuffer = const_cast<IDirect3DIndexBuffer8*>(static_cast<const IDirect3DIndexBuffer8*>(p));
        BYTE* pn = nullptr;
        if (FAILED(ptBuffer->Lock(0, 0, &pn, D3DLOCK_READONLY)) || !pn) return an;
        an.assign(reinterpret_cast<uint16*>(pn), reinterpret_cast<uint16*>(pn) + nCount);
        ptBuffer->Unlock();
        return an;
    }
    Vector3 tLight{0.267261f, 0.534522f, 0.801784f};  // (1, 2, 3) normalised, towards the light
    Matrix3 tIdentity;
    D3DShadowFrame tFrame;
};

TEST_F(D3DShadowTest, ABoxAddsItsCapsAndOneSideQuadPerSilhouetteEdge) {
    ShadowMeshBuilder b;
    b.BeginPart();
    b.AddBox(0, 0, 0, 1);
    b.EndPart();
    EXPECT_EQ(b.tMesh.atShadowMesh[0].nEdges, 12u);  // the face diagonals are coplanar
    ASSERT_EQ(Build(b), 1);
    EXPECT_EQ(D3DShadow_GetVertexCount(), 16);
    // Seen along a diagonal a box shows a hexagon.
    EXPECT_EQ(D3DShadow_GetIndexCount(), 12 * 3 + 6 * 6);
}

TEST_F(D3DShadowTest, APartWhoseSilhouetteVertexHasThreeEdgesIsDropped) {
    ShadowMeshBuilder b;
    b.BeginPart();
    for (int i = 0; i < 4; i++) b.AddVertex((float)i, 0, (float)(i * i));
    b.AddFace(0, 1, 2);
    b.AddRawEdge(0, 1);
    b.AddRawEdge(0, 2);
    b.AddRawEdge(0, 3);
    const float tAway[3] = {-0.267261f, -0.534522f, -0.801784f};  // n.d > 0: the face stays
    b.EndRawPart(0x7u, tAway);
    EXPECT_EQ(Build(b), 0);
    EXPECT_EQ(D3DShadow_GetVertexCount(), 0);
    EXPECT_EQ(D3DShadow_GetIndexCount(), 0);
}

TEST_F(D3DShadowTest, A1020VertexBufferIsFlushedBeforeAFourVertexPart) {
    ShadowMeshBuilder b;
    b.BeginPart();
    b.AddBox(0, 0, 0, 1);
    b.EndPart();  // 8 vertices: 16 in the buffer
    b.BeginPart();
    for (int i = 0; i < 6; i++) b.AddVertex((float)i, 1, 0);
    b.AddFace(0, 1, 2);
    b.EndPart(false, 0);  // 6 vertices: 12
    b.BeginPart();
    for (int i = 0; i < 4; i++) b.AddVertex((float)i, 2, 0);
    b.AddFace(0, 1, 2);
    b.EndPart(false, 0);  // 4 vertices: 8
    for (int i = 0; i < 63; i++) ASSERT_EQ(Build(b, 0), 1);
    ASSERT_EQ(Build(b, 1), 1);
    ASSERT_EQ(D3DShadow_GetVertexCount(), 1020);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    ASSERT_EQ(Build(b, 2), 1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 2);  // both stencil passes of the flush
    EXPECT_EQ(D3DShadow_GetVertexCount(), 8);
    EXPECT_EQ(D3DShadow_GetIndexCount(), 3);
}

// The reserve before a part is what that part can write: a part of 110 faces writes 330 indices,
// more than a fixed reserve of 300 would keep free.
TEST_F(D3DShadowTest, ThePartsIndexReserveComesFromTheMeshSoNoPartOverrunsTheBuffer) {
    ShadowMeshBuilder b;
    const float tAway[3] = {-0.267261f, -0.534522f, -0.801784f};
    for (int nFaces : {3100, 110}) {
        b.BeginPart();
        for (int i = 0; i < 3; i++) b.AddVertex((float)i, 0, (float)(i * i));
        for (int f = 0; f < nFaces; f++) b.AddFace(0, 1, 2);
        b.EndRawPart(0, tAway);
    }
    EXPECT_EQ(D3DShadow_GetIndexReserve(&b.tMesh.atShadowMesh[1]), 330);
    ASSERT_EQ(Build(b, 0), 1);
    ASSERT_EQ(D3DShadow_GetIndexCount(), 9300);
    ASSERT_EQ(Build(b, 1), 1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 2);
    EXPECT_EQ(D3DShadow_GetIndexCount(), 330);
}

// Two boxes in one part make two silhouette chains: each is walked once.
TEST_F(D3DShadowTest, EverySilhouetteChainOfAPartGetsItsSides) {
    ShadowMeshBuilder b;
    b.BeginPart();
    b.AddBox(0, 0, 0, 1);
    b.AddBox(5, 0, 0, 1);
    b.EndPart();
    ASSERT_EQ(b.tMesh.atShadowMesh[0].nEdges, 24u);
    ASSERT_EQ(Build(b), 1);
    int32 nIndices = D3DShadow_GetIndexCount();
    ASSERT_EQ(nIndices, 24 * 3 + 12 * 6);
    D3DShadow_Flush();
    std::vector<uint16> an = FlushedIndices(nIndices);
    ASSERT_EQ((int32)an.size(), nIndices);
    // The side quads (after the caps): each (c, n) pair names one silhouette edge.
    std::set<std::pair<int, int>> tEdges;
    std::set<int> tBoxes;
    for (size_t i = 24 * 3; i < an.size(); i += 6) {
        int c = an[i] / 2, n = an[i + 1] / 2;
        tEdges.insert({std::min(c, n), std::max(c, n)});
        tBoxes.insert(c / 8);
    }
    EXPECT_EQ(tEdges.size(), 12u);
    EXPECT_EQ(tBoxes.size(), 2u);
}

TEST_F(D3DShadowTest, AFlushDrawsBackFacesUpAndFrontFacesDownWhereTheDepthTestFails) {
    ShadowMeshBuilder b;
    b.BeginPart();
    b.AddBox(0, 0, 0, 1);
    b.EndPart();
    ASSERT_EQ(Build(b), 1);
    D3D8_ClearCalls();
    D3DShadow_Flush();
    std::vector<std::pair<uint32, uint32>> atSeen;  // (cull mode, z-fail op) at each draw
    uint32 nCull = 0, nZFail = 0;
    for (const D3D8Call& c : D3D8_GetCalls()) {
        if (c.eOp == D3D8OP_SETRENDERSTATE && c.a == D3DRS_CULLMODE) nCull = c.b;
        if (c.eOp == D3D8OP_SETRENDERSTATE && c.a == D3DRS_STENCILZFAIL) nZFail = c.b;
        if (c.eOp == D3D8OP_DRAWINDEXED) {
            atSeen.push_back({nCull, nZFail});
            EXPECT_EQ(c.e, (uint32)(12 + 6 * 2));  // triangles
            EXPECT_EQ(c.c, 16u);                   // vertices
        }
    }
    std::vector<std::pair<uint32, uint32>> atWanted = {{D3DCULL_CW, D3DSTENCILOP_INCRSAT}, {D3DCULL_CCW, D3DSTENCILOP_DECRSAT}};
    EXPECT_EQ(atSeen, atWanted);
    EXPECT_EQ(D3DShadow_GetIndexCount(), 0);
    // Nothing waiting: nothing drawn.
    D3D8_ClearCalls();
    D3DShadow_Flush();
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
}

TEST_F(D3DShadowTest, StencilShadowsNeedTwentyFourDepthBitsWithStencil) {
    struct Case {
        std::vector<D3DFORMAT> aeFormats;
        int32 isSupported;
    };
    const Case atCases[] = {{{D3DFMT_D16}, 0}, {{D3DFMT_D16, D3DFMT_D24S8}, 1}, {{D3DFMT_D16, D3DFMT_D24X4S4}, 1}};
    for (const Case& t : atCases) {
        D3DShadow_Unregister();
        RenderTest::TearDown();
        D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
        tConfig.aeDepthFormats = t.aeFormats;
        D3D8Null_Configure(tConfig);
        Open();
        SetMode(640, 480);
        D3DShadow_Register();
        EXPECT_EQ(D3DShadow_IsSupported(), t.isSupported) << Direct3D_GetPresentParameters()->AutoDepthStencilFormat;
    }
}
