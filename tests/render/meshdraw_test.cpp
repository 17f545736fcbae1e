// Mesh drawing on the null device: the record of a rigid model's frame (presets before the draws,
// one indexed draw per record, fog range, a missing texture, an invisible sector), transparent
// records sorted back to front through the dynamic geometry, the sorted drawing's order and
// protocol, the dynamic geometry's flush, discard and index rebasing, and glow pull-in.
#include <cstring>

#include "meshdraw_fixture.h"

namespace {

// The null device logs render state values as 32-bit words, and the fog distances among them are
// float bits. Copying the bytes keeps the bits, so 0x3F800000 gives 1.0, where a cast would give
// about 1.07e9.
float FloatOf(uint32 n) {
    float v;
    memcpy(&v, &n, 4);
    return v;
}

// The last value the record gave a render state before the call at index nBefore.
uint32 StateBefore(D3DRENDERSTATETYPE e, size_t nBefore) {
    // This value comes back when the state has not been set since the last D3D8_ClearCalls. It
    // differs from 0 and 1, so an expectation of "off" fails too if the state was never written.
    uint32 n = 0xDEADu;
    const std::vector<D3D8Call>& at = D3D8_GetCalls();
    // There is no early exit, so the last match wins. Passing the log's size as nBefore reads the
    // state as it stands now; passing a draw's index reads what that draw saw.
    for (size_t i = 0; i < nBefore && i < at.size(); i++)
        if (at[i].eOp == D3D8OP_SETRENDERSTATE && at[i].a == (uint32)e) n = at[i].b;
    return n;
}
// Works as StateBefore does, but a stage state is keyed by two fields, the stage in a and the
// state in b, which moves the value to c.
uint32 StageBefore(DWORD nStage, D3DTEXTURESTAGESTATETYPE e, size_t nBefore) {
    uint32 n = 0xDEADu;
    const std::vector<D3D8Call>& at = D3D8_GetCalls();
    for (size_t i = 0; i < nBefore && i < at.size(); i++)
        if (at[i].eOp == D3D8OP_SETSTAGESTATE && at[i].a == nStage && at[i].b == (uint32)e) n = at[i].c;
    return n;
}
// Gives positions in the call log rather than the calls, so that they can serve as nBefore in
// StateBefore and StageBefore. They go stale at the next D3D8_ClearCalls.
std::vector<size_t> DrawIndices(D3D8Op eOp = D3D8OP_DRAWINDEXED) {
    std::vector<size_t> an;
    const std::vector<D3D8Call>& at = D3D8_GetCalls();
    for (size_t i = 0; i < at.size(); i++)
        if (at[i].eOp == eOp) an.push_back(i);
    return an;
}

}  // namespace

TEST_F(MeshDrawTest, RigidModelDrawsEachRecordLitAndFogged) {
    // The density 0.2 has to be the one passed to Direct3DRender_FogRange further down, because
    // the expected range is computed from it.
    Direct3DRender_SetFog(0.5f, 0.5f, 0.5f, 0.2f, 1);
    MeshDrawObject tBox = Object("box1", 0, -0.5, 3, 30);
    MeshDrawRequest q = Request(&tBox);
    ASSERT_EQ(CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q), 1);
    const ModelFileMesh& tFile = MTP_FindModelResource("box1")->ptHeader->tFile;
    std::vector<size_t> an = DrawIndices();
    // Stops the test on a mismatch, since the checks below index the log with an[0] and pair draw
    // i with record i.
    ASSERT_EQ(an.size(), tFile.atRecord.size());
    const std::vector<D3D8Call>& at = D3D8_GetCalls();
    for (size_t i = 0; i < an.size(); i++) {
        const ModelFileRecord& r = tFile.atRecord[i];
        EXPECT_EQ(at[an[i]].b, r.nFirstVertex);
        EXPECT_EQ(at[an[i]].c, r.nVertices);
        EXPECT_EQ(at[an[i]].d, r.nFirstIndex);
        EXPECT_EQ(at[an[i]].e, r.nPrimitives);
    }
    // The presets come before the first draw: lit, depth writes, fog on, texture modulated.
    EXPECT_EQ(StateBefore(D3DRS_LIGHTING, an[0]), 1u);
    EXPECT_EQ(StateBefore(D3DRS_ZWRITEENABLE, an[0]), 1u);
    EXPECT_EQ(StateBefore(D3DRS_FOGENABLE, an[0]), 1u);
    EXPECT_EQ(StateBefore(D3DRS_FOGVERTEXMODE, an[0]), (uint32)D3DFOG_LINEAR);
    EXPECT_EQ(StageBefore(0, D3DTSS_COLOROP, an[0]), (uint32)D3DTOP_MODULATE);
    // The fog range matches the world's exponential fog at the sphere's near and far depth.
    float z = 3.0f * 4096.0f, r = tFile.vRadius * 4096.0f, vStart, vEnd;
    // Both depths are in world units: the centre lies at 3 x 4096 = 12288, and the model's radius
    // is scaled by the object's 4096 as well.
    Direct3DRender_FogRange(z - r, z + r, 0.2f, &vStart, &vEnd);
    EXPECT_FLOAT_EQ(FloatOf(StateBefore(D3DRS_FOGSTART, an[0])), vStart);
    EXPECT_FLOAT_EQ(FloatOf(StateBefore(D3DRS_FOGEND, an[0])), vEnd);
    // Render units are thousandths of world units, so the centre is at 12.288. The linear range
    // has to begin in front of it and end behind the sphere's far side.
    EXPECT_LT(vStart, z * 0.001f);
    EXPECT_GT(vEnd, (z + r) * 0.001f);
    // The world matrix: camera-relative translation and the orientation, both in render units.
    std::vector<D3D8Call> atWorld;
    for (const D3D8Call& c : at)
        if (c.eOp == D3D8OP_SETTRANSFORM && c.a == (uint32)D3DTS_WORLD) atWorld.push_back(c);
    ASSERT_FALSE(atWorld.empty());
    // The last world matrix set is the one the draws used. Its entries follow from the object: 3 x
    // 4096 x 0.001 = 12.288 ahead, -0.5 x 4.096 = -2.048 in y, and the scale 4.096 times cos 30
    // degrees, about 3.547, on the diagonal.
    EXPECT_FLOAT_EQ(atWorld.back().tMatrix.m[3][2], 12.288f);
    EXPECT_FLOAT_EQ(atWorld.back().tMatrix.m[3][1], -2.048f);
    EXPECT_NEAR(atWorld.back().tMatrix.m[0][0], cosf(30 * 3.14159265f / 180) * 4.096f, 1e-5f);
}

TEST_F(MeshDrawTest, FogDensityZeroLeavesObjectsUnfoggedAndDepthsDiffer) {
    Direct3DRender_SetFog(0.5f, 0.5f, 0.5f, 0.0f, 1);
    Vector3d tNear{0, 0, 4096}, tFar{0, 0, 40960};
    Direct3DRender_SetObjectFog(&tNear, 100.0f);
    // Without density the range is moved out of reach instead of being left as it was: the end is
    // 2 to the 31st, and the start is 95 percent of that, rounded to a float.
    EXPECT_FLOAT_EQ(FloatOf(StateBefore(D3DRS_FOGSTART, D3D8_GetCalls().size())), 2040109440.0f);
    EXPECT_FLOAT_EQ(FloatOf(StateBefore(D3DRS_FOGEND, D3D8_GetCalls().size())), 2147483648.0f);
    Direct3DRender_SetFog(0.5f, 0.5f, 0.5f, 0.5f, 1);
    Direct3DRender_SetObjectFog(&tNear, 100.0f);
    float vNearEnd = FloatOf(StateBefore(D3DRS_FOGEND, D3D8_GetCalls().size()));
    // The linear range is fitted to each object's own depth, so a second object ten times as far
    // away must get another fog end under the same density. A range kept from the object before
    // would make the two equal.
    Direct3DRender_SetObjectFog(&tFar, 100.0f);
    float vFarEnd = FloatOf(StateBefore(D3DRS_FOGEND, D3D8_GetCalls().size()));
    EXPECT_NE(vNearEnd, vFarEnd);
}

TEST_F(MeshDrawTest, MissingTextureSelectsTheDiffuseColourAndRestoresModulate) {
    MeshDrawObject tBox = Object("box1", 0, -0.5, 3);
    ModelFileMesh& tFile = MTP_FindModelResource("box1")->ptHeader->tFile;
    // The reference is to the loaded mesh itself, not a copy, so the draw below sees the record
    // without a material.
    tFile.atRecord[0].nMaterial = 0xffff;
    MeshDrawRequest q = Request(&tBox);
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
    std::vector<size_t> an = DrawIndices();
    ASSERT_FALSE(an.empty());
    // With no texture to multiply by, the stage passes on its second argument, the diffuse colour.
    // The state outlives the draw, so it must be back at modulate by the end of the log or later
    // textured meshes would lose their texture.
    EXPECT_EQ(StageBefore(0, D3DTSS_COLOROP, an[0]), (uint32)D3DTOP_SELECTARG2);
    EXPECT_EQ(StageBefore(0, D3DTSS_COLOROP, D3D8_GetCalls().size()), (uint32)D3DTOP_MODULATE);
}

TEST_F(MeshDrawTest, SectorsAndTheFrustumDecideVisibility) {
    struct Case {
        const char* zName;
        int isVisibleSector;  // -1: no sector
        // Left, top, right and bottom in pixels. The object's origin projects to x = 320 and y =
        // 240 - 320 x 0.5 / 3, about 187, which is inside 200..440 by 100..380 and far outside the
        // 40-pixel corner.
        std::vector<float> avPortal;
        double x;
        size_t nDraws;
    } atCases[] = {
        {"in view, no sector", -1, {}, 0, 1},
        {"behind the camera", -1, {}, 0, 0},
        {"sector not visible", 0, {0, 0, 640, 480}, 0, 0},
        {"portal over the object", 1, {200, 100, 440, 380}, 0, 1},
        {"portal beside the object", 1, {0, 0, 40, 40}, 0, 0},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        D3D8_ClearCalls();
        // Only the case behind the camera gets z = -3. The other cases without draws keep the box
        // in plain view at 3 m, so the sector or its portal must be what hides it.
        MeshDrawObject tBox = Object("box1", c.x, -0.5, c.nDraws == 0 && c.isVisibleSector < 0 ? -3 : 3);
        MeshDrawSector tSector{c.isVisibleSector, c.avPortal};
        if (c.isVisibleSector >= 0) tBox.ptSector = &tSector;
        MeshDrawRequest q = Request(&tBox);
        CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
        // The count is compared only as zero or not zero, so nDraws = 1 means "something is
        // drawn", whatever the number of records in the box.
        EXPECT_EQ(DrawIndices().size() != 0, c.nDraws != 0);
    }
    // The clip rectangle is back where it was.
    EXPECT_EQ(RenderQueue_GetCurrentView()->tClipNode.vRight, 640.0f);
}

TEST_F(MeshDrawTest, MeshWithoutBuffersYetIsNotDrawn) {
    MTP_LoadFile("level");  // its barrel waits for InitModels
    MeshDrawObject tBarrel = Object("barrel", 0, -0.5, 3);
    MeshDrawRequest q = Request(&tBarrel);
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
    EXPECT_TRUE(DrawIndices().empty());
    CallMethod(MTP_GetInitModelsMethod());
    // The same object and request are used again: the model pointer taken before InitModels stays
    // good, and only the buffers behind it were lacking.
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
    EXPECT_FALSE(DrawIndices().empty());
}

TEST_F(MeshDrawTest, ObjectWithoutModelDrawsMissingExceptInPassTwo) {
    MeshDrawObject tNone = Object(nullptr, 0, -0.5, 3);
    MeshDrawRequest q = Request(&tNone);
    // The packages provide no instance "missing": nothing is drawn.
    EXPECT_EQ(CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q), 0);
    q.nPass = 2;
    EXPECT_EQ(CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q), 0);
    // The log was last cleared in SetUp, so this covers both calls, the ordinary pass and pass 2.
    EXPECT_TRUE(DrawIndices().empty());
}

TEST_F(MeshDrawTest, TransparentRecordsAreSortedBackToFrontIntoOneBatch) {
    ModelFileMesh& tFile = MTP_FindModelResource("box1")->ptHeader->tFile;
    for (ModelFileRecord& r : tFile.atRecord) r.nFlags |= MESHDRAW_RECORD_TRANSPARENT;
    // Unsorted: drawn at once, in record order.
    MeshDrawObject tNear = Object("box1", 0, -0.5, 3), tFar = Object("box1", 0, -0.5, 6);
    // Zero for isSorted sends the transparent records straight to the device, which gives one draw
    // for each record even though they carry the flag.
    MeshDrawRequest q = Request(&tNear, 0);
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
    EXPECT_EQ(DrawIndices().size(), tFile.atRecord.size());
    // Sorted: nothing at once; the flush draws both objects in one batch, the far one first.
    D3D8_ClearCalls();
    // The list has to be current before the objects are drawn, because the sorted records are
    // added to whichever list is set.
    SortRender_SetList(ptList);
    MeshDrawRequest qNear = Request(&tNear), qFar = Request(&tFar);
    // The near object goes in first on purpose. If the far one comes out first after the flush,
    // the order is due to the sort and not to the calls.
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &qNear);
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &qFar);
    EXPECT_TRUE(DrawIndices().empty());
    EXPECT_EQ(ptList->nCount, 2 * (int32)tFile.atRecord.size());
    SortRender_Flush(ptList);
    std::vector<size_t> an = DrawIndices();
    ASSERT_EQ(an.size(), 1u);
    uint32 nVertices = 0;
    for (const ModelFileRecord& r : tFile.atRecord) nVertices += r.nVertices;
    const D3D8Call& tDraw = D3D8_GetCalls()[an[0]];
    EXPECT_EQ(tDraw.c, 2 * nVertices);
    // Transparent surfaces must not write depth, or they would hide what is blended later. The
    // flush has to switch writing on again for the opaque drawing that follows.
    EXPECT_EQ(StateBefore(D3DRS_ZWRITEENABLE, an[0]), 0u);
    EXPECT_EQ(StateBefore(D3DRS_ZWRITEENABLE, D3D8_GetCalls().size()), 1u);
    // The batch's first vertex belongs to the far object (about 6 m ahead in render units).
    IDirect3DVertexBuffer8* ptBuffer = nullptr;
    // The log holds a single draw, so the last stream source set is the buffer it read from.
    // Locking that buffer gives access to the vertices in the order they were batched.
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_SETSTREAMSOURCE) ptBuffer = (IDirect3DVertexBuffer8*)c.p;
    ASSERT_NE(ptBuffer, nullptr);
    BYTE* pn = nullptr;
    ASSERT_EQ(ptBuffer->Lock(0, 0, &pn, D3DLOCK_READONLY), D3D_OK);
    float av[8];
    // A vertex takes 32 bytes, eight floats with the position first, so av[2] is its depth. The
    // far object is expected at 24.576 and the near one at 12.288; a tolerance of 4.1 leaves the
    // two ranges apart, so a swapped order cannot pass.
    memcpy(av, pn + (size_t)tDraw.b * 32, 32);
    EXPECT_NEAR(av[2], 6 * 4.096f, 4.1f);
    memcpy(av, pn + ((size_t)tDraw.b + 2 * nVertices - 1) * 32, 32);
    EXPECT_NEAR(av[2], 3 * 4.096f, 4.1f);
    ptBuffer->Unlock();
    EXPECT_EQ(ptList->nCount, 0);
}

TEST_F(MeshDrawTest, LightmapMeshDrawsItsLightmapsThroughTheSecondStage) {
    MeshDrawObject tRoom = Object("room", 0, -1, 6);
    tRoom.tScale[0] = tRoom.tScale[1] = tRoom.tScale[2] = 1.0f;  // the room is made in world units
    const ModelFileMesh& tFile = MTP_FindModelResource("room")->ptHeader->tFile;
    ASSERT_EQ(tFile.eType, MODELFILE_MESH_LIGHTMAP);
    MeshDrawRequest q = Request(&tRoom);
    // Without lightmaps: lit, the texture modulated by the light; stage 1 off.
    ASSERT_EQ(CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q), 1);
    std::vector<size_t> an = DrawIndices();
    ASSERT_EQ(an.size(), tFile.atRecord.size());
    EXPECT_EQ(StateBefore(D3DRS_LIGHTING, an[0]), 1u);
    EXPECT_EQ(StageBefore(1, D3DTSS_COLOROP, an[0]), (uint32)D3DTOP_DISABLE);
    // With lightmaps: unlit, stage 1 doubles the texture by the record's lightmap.
    IDirect3DTexture8* ptLightmap = nullptr;
    ASSERT_EQ(Direct3D_GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptLightmap), D3D_OK);
    // The size array holds two numbers for each lightmap, hence the division by 2. Every lightmap
    // of the first set is the same texture, so the check below need not know which record is drawn
    // first.
    tRoom.aptLightmap[0].assign(tFile.anLightmapSize.size() / 2, ptLightmap);
    D3D8_ClearCalls();
    CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
    an = DrawIndices();
    ASSERT_EQ(an.size(), tFile.atRecord.size());
    EXPECT_EQ(StateBefore(D3DRS_LIGHTING, an[0]), 0u);
    EXPECT_EQ(StageBefore(1, D3DTSS_COLOROP, an[0]), (uint32)D3DTOP_MODULATE2X);
    bool isBound = false;
    // Each binding of stage 1 overwrites the result, so it tells what was bound when the first
    // draw came. A lightmap bound and then replaced before the draw would count as not bound.
    for (size_t i = 0; i < an[0]; i++) {
        const D3D8Call& c = D3D8_GetCalls()[i];
        if (c.eOp == D3D8OP_SETTEXTURE && c.a == 1) isBound = c.p == ptLightmap;
    }
    EXPECT_TRUE(isBound);
    // The stage is cleared before the test gives up its reference, so that no texture stage is
    // left pointing at a released texture.
    Direct3D_SetTexture(nullptr, 1);
    ptLightmap->Release();
}

TEST_F(MeshDrawTest, GlowPointsOfAMeshAreSortedQuadsExceptInPassTwo) {
    ModelFileBlob& tGlow = MTP_FindModelResource("box1")->ptHeader->tFile.tGlow;
    // One glow at the box's top: position, size 200, colour (1, 0.5, 0), a last word.
    const float av[8] = {0, 1, 0, 200, 1, 0.5f, 0, 0};
    tGlow.isPresent = 1;
    // The blob keeps raw bytes, so the eight floats are copied in as 32 bytes, which make one
    // glow.
    tGlow.anData.assign((const uint8*)av, (const uint8*)av + sizeof(av));
    MeshDrawObject tBox = Object("box1", 0, -0.5, 3);
    for (int32 nPass : {0, 2}) {
        SCOPED_TRACE(nPass);
        D3D8_ClearCalls();
        // Set again in each round, because a flush leaves no list active.
        SortRender_SetList(ptList);
        MeshDrawRequest q = Request(&tBox);
        q.nPass = nPass;
        CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &q);
        // Both numbers are taken before the flush, which empties the list and adds the quad's draw
        // to the log. The box's own opaque records are drawn at once and form nImmediate.
        int32 nEntries = ptList->nCount;
        size_t nImmediate = DrawIndices().size();
        SortRender_Flush(ptList);
        std::vector<size_t> an = DrawIndices();
        EXPECT_EQ(nEntries, nPass == 2 ? 0 : 1);
        ASSERT_EQ(an.size(), nImmediate + (nPass == 2 ? 0 : 1));
        if (nPass == 2) continue;
        const D3D8Call& tQuad = D3D8_GetCalls()[an.back()];
        EXPECT_EQ(tQuad.c, 4u);
        EXPECT_EQ(tQuad.e, 2u);
        uint32 nShader = 0;
        for (size_t i = 0; i < an.back(); i++)
            if (D3D8_GetCalls()[i].eOp == D3D8OP_SETVERTEXSHADER) nShader = D3D8_GetCalls()[i].a;
        // The glow's vertices have a position, a colour and one texture coordinate but no normal,
        // unlike the mesh's. The last format set before the quad must therefore be the glow's own.
        EXPECT_EQ(nShader, (uint32)(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    }
    tGlow = ModelFileBlob{};
}

/*
==============================================================================
SORTED DRAWING
==============================================================================
*/

namespace {
std::vector<std::string> g_azDrawn;
// Logs each call by the function's letter and its number. A null pointer marks the call that ends
// a run, at which a real draw function would flush what it has gathered.
void DrawA(void* pxData) { g_azDrawn.push_back(pxData ? "A" + std::to_string(*(int*)pxData) : "A(null)"); }
void DrawB(void* pxData) { g_azDrawn.push_back(pxData ? "B" + std::to_string(*(int*)pxData) : "B(null)"); }
void Add(SortRenderDrawFunc pf, float vKey, int nData) {
    // SortRender_Add returns the entry's own storage, which the caller fills afterwards. The float
    // is turned into a sort key first, as the list does not compare floats itself.
    int* pn = static_cast<int*>(SortRender_Add(pf, sizeof(int), SortRender_FloatKey(vKey)));
    ASSERT_NE(pn, nullptr);
    *pn = nData;
}
}  // namespace

TEST_F(MeshDrawTest, SortedDrawingGoesFarthestFirstStablyWithNullCalls) {
    g_azDrawn.clear();
    SortRender_SetList(ptList);
    EXPECT_EQ(SortRender_IsActive(), 1);
    Add(DrawA, 1.0f, 1);
    Add(DrawA, 5.0f, 5);
    Add(DrawA, 3.0f, 3);
    Add(DrawB, 3.0f, 33);  // same key: keeps its place after A3
    Add(DrawB, -1.0f, -1);
    // Two negative keys check the conversion: compared as raw bits, -1 would rank above -0.5, yet
    // -0.5 is the nearer to the front and must be drawn before it.
    Add(DrawB, -0.5f, 0);
    SortRender_Flush(ptList);
    // The null call comes whenever the function changes, and once more at the end. B33 splits A3
    // from A1, so A gets two null calls here, whereas entries of one function in a row, such as A5
    // and A3, share one.
    EXPECT_EQ(g_azDrawn, (std::vector<std::string>{"A5", "A3", "A(null)", "B33", "B(null)", "A1", "A(null)", "B0", "B-1",
                                                   "B(null)"}));
    EXPECT_EQ(SortRender_IsActive(), 0);
    // A, A, B.
    g_azDrawn.clear();
    SortRender_SetList(ptList);
    Add(DrawA, 9.0f, 9);
    Add(DrawA, 8.0f, 8);
    Add(DrawB, 7.0f, 7);
    SortRender_Flush(ptList);
    EXPECT_EQ(g_azDrawn, (std::vector<std::string>{"A9", "A8", "A(null)", "B7", "B(null)"}));
    // A full list refuses the entry; the null node does nothing.
    SortRenderList* ptSmall = SortRender_CreateList(1);
    SortRender_SetList(ptSmall);
    EXPECT_NE(SortRender_Add(DrawA, 4, 0), nullptr);
    // The list was made for one entry, so the second is refused with null, and a caller has to
    // check the result before writing to it.
    EXPECT_EQ(SortRender_Add(DrawA, 4, 0), nullptr);
    EXPECT_EQ(SortRender_Add(DrawA, SORTRENDER_DATA_SIZE, 0), nullptr);
    EXPECT_EQ(SortRender_Draw(nullptr), 0);
    SortRender_FreeList(ptSmall);
}

/*
==============================================================================
DYNAMIC GEOMETRY
==============================================================================
*/

namespace {
std::vector<int32> g_anOwnerVertices;
// Called when a batch is drawn, so the recorded counts show which batches were drawn, and when.
void Owner(const DynGeometryDrawInfo* ptInfo) { g_anOwnerVertices.push_back(ptInfo->nVertices); }
}  // namespace

TEST_F(MeshDrawTest, FullVertexBufferDrawsTheOpenBatchAndStartsAgainWithDiscard) {
    g_anOwnerVertices.clear();
    static const uint16 anIndex[3] = {10, 11, 12};
    DynGeometryBatch* ptBatch = nullptr;
    DynGeometryRequest q{};
    q.nVertexPool = 1;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    // The pool's buffer holds 1000 vertices. Together with the 5 reserved next, 995 fills it
    // exactly, so that the 10 after that cannot fit.
    q.nVertices = 995;
    q.pxIndices = anIndex;
    q.nIndexBase = 10;
    // The second argument counts triangles: one triangle writes three indices, which is why the
    // next write position is 3 further down.
    DynGeometry_Reserve(&q, 1, Owner);
    ptBatch = q.ptBatch;
    EXPECT_EQ(q.nBaseVertex, 0);
    // The flush draws the batch and clears the pointer it is given. The vertices stay used up in
    // the buffer, so the next reservation continues at 995 instead of 0.
    DynGeometry_Flush(&ptBatch, nullptr);
    EXPECT_EQ(ptBatch, nullptr);
    EXPECT_EQ(g_anOwnerVertices, (std::vector<int32>{995}));
    // 995 committed: a reservation of 10 more draws the open 5 and starts again at 0 with discard.
    q.nVertices = 5;
    DynGeometry_Reserve(&q, 1, Owner);
    EXPECT_EQ(q.nBaseVertex, 995);
    BYTE* pnIndex;
    int32 nStart;
    DynGeometry_GetIndexWrite(q.ptBatch, &pnIndex, &nStart);
    EXPECT_EQ(nStart, 3);
    // Indices rebased: 10, 11, 12 from base 10 at vertex 995.
    const uint16* pn = reinterpret_cast<const uint16*>(pnIndex) + nStart;
    EXPECT_EQ(pn[0], 995);
    EXPECT_EQ(pn[2], 997);
    D3D8_ClearCalls();
    q.nVertices = 10;
    DynGeometry_Reserve(&q, 1, Owner);
    EXPECT_EQ(q.nBaseVertex, 0);
    EXPECT_EQ(g_anOwnerVertices, (std::vector<int32>{995, 5}));
    std::vector<D3D8Call> atLocks = Calls(D3D8OP_LOCKVB);
    ASSERT_FALSE(atLocks.empty());
    EXPECT_TRUE(atLocks.back().c & D3DLOCK_DISCARD);
    std::vector<D3D8Call> atDraws = Calls(D3D8OP_DRAWINDEXED);
    // Just the old batch of 5 has been drawn; the new one of 10 is still open and is closed by the
    // flush at the end.
    ASSERT_EQ(atDraws.size(), 1u);
    EXPECT_EQ(atDraws[0].b, 995u);
    EXPECT_EQ(atDraws[0].c, 5u);
    ptBatch = q.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
}

TEST_F(MeshDrawTest, BatchWithoutIndicesDrawsNothingAndFreesItsBuffer) {
    DynGeometryRequest q{};
    q.nVertexPool = 0;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = 4;
    DynGeometry_Reserve(&q, 0, Owner);
    // A copy is flushed, because the flush clears the pointer it gets and q.ptBatch is needed
    // below to compare the buffers.
    DynGeometryBatch* ptBatch = q.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    // Another owner gets the same buffer.
    DynGeometryRequest r = q;
    // A different draw function makes this another owner. If the empty batch had kept its buffer,
    // the pool would have to make a second one and the count would be 2.
    DynGeometry_Reserve(&r, 0, [](const DynGeometryDrawInfo*) {});
    EXPECT_EQ(r.ptBatch, q.ptBatch);
    EXPECT_EQ(DynGeometry_GetBufferCount(0), 1);
    ptBatch = r.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
}

TEST_F(MeshDrawTest, GlowsNearTheCameraStayAndFarOnesArePulledCloser) {
    float tOut[3];
    const float tNear[3] = {0, 0, 0.3f};
    EXPECT_EQ(DynGeometry_PullGlow(tNear, 1000.0f, tOut), 1.0f);
    EXPECT_EQ(tOut[2], 0.3f);
    const float tFar[3] = {0, 6, 8};  // 10 render units away
    DynGeometry_PullGlow(tFar, 1000.0f, tOut);
    // The glow at (0, 6, 8) is sqrt(36 + 64) = 10 away and comes out at 9, moved towards the
    // camera. x is 0, so y and z give the whole distance.
    EXPECT_NEAR(sqrtf(tOut[1] * tOut[1] + tOut[2] * tOut[2]), 9.0f, 1e-5f);
    // A glow is a quad of two triangles from the glow pool, drawn at its flush.
    DynGeometryGlow tGlow{0, 0, 5, 100, 1, 0.5f, 0};
    DynGeometry_DrawGlow(&tGlow);
    // The null call ends the run, as in sorted drawing: the glow is gathered by the first call and
    // drawn by this one.
    DynGeometry_DrawGlow(nullptr);
    std::vector<D3D8Call> at = Calls(D3D8OP_DRAWINDEXED);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0].c, 4u);
    EXPECT_EQ(at[0].e, 2u);
    EXPECT_EQ(StateBefore(D3DRS_ZWRITEENABLE, D3D8_GetCalls().size()), 0u);
}

TEST_F(MeshDrawTest, RefusedBuffersHalveThePoolUntilItIsTooSmall) {
    struct Case {
        // Each refusal halves the size tried: after one, 1000 becomes 500 and succeeds. With
        // three, 1000, 500 and 250 are all refused, and the reservation ends in the fatal error.
        int nFailures;
        uint32 nCapacity;
        const char* zFatal;
    } atCases[] = {
        {1, 500, ""},
        {3, 0, "Dynamic Geometry: Can not create vertex buffer"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nFailures);
        // Dropping the pools forces the next reservation to create its buffer, which is where the
        // refusals take effect. With a buffer left from an earlier round nothing would be created.
        DynGeometry_Exit();
        Display_RegisterDeviceCallbacks();
        D3D8Null_FailBufferCreations(c.nFailures);
        DynGeometryRequest q{};
        q.nVertexPool = 1;
        q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
        q.nVertices = 4;
        std::string zFatal = FatalOf([&] { DynGeometry_Reserve(&q, 0, Owner); });
        // Refusals not used up are cancelled here, so that they do not hit buffers created later.
        D3D8Null_FailBufferCreations(0);
        EXPECT_EQ(FatalText(zFatal), c.zFatal);
        // After a fatal error there is no open batch to flush and no capacity to compare.
        if (*c.zFatal) continue;
        DynGeometryPoolDesc tDesc{};
        DynGeometry_GetPoolDesc(1, &tDesc);
        EXPECT_EQ(tDesc.nCapacity, c.nCapacity);
        DynGeometry_Flush(&q.ptBatch, nullptr);
    }
    // A reservation larger than an empty buffer is refused before anything is written.
    DynGeometryRequest q{};
    q.nVertexPool = 1;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = 1001;
    EXPECT_NE(FatalOf([&] { DynGeometry_Reserve(&q, 0, Owner); }), "");
}

TEST_F(MeshDrawTest, LostDeviceReleasesTheBuffersAndTheResetMakesThemAgainToDiscard) {
    DynGeometryRequest q{};
    q.nVertexPool = 0;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = 4;
    DynGeometry_Reserve(&q, 0, Owner);
    DynGeometryBatch* ptBatch = q.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
    // Direct3D 8 cannot reset a device while buffers in the default pool exist, so they go when
    // the device is lost. The batch structure itself survives with a null buffer, which is why
    // q.ptBatch can still be read.
    Direct3D_RunCallbacks(D3DCHAIN_LOST);
    EXPECT_EQ(q.ptBatch->ptBuffer, nullptr);
    Direct3D_RunCallbacks(D3DCHAIN_RESET);
    EXPECT_NE(q.ptBatch->ptBuffer, nullptr);
    D3D8_ClearCalls();
    DynGeometry_Reserve(&q, 0, Owner);
    std::vector<D3D8Call> atLocks = Calls(D3D8OP_LOCKVB);
    ASSERT_FALSE(atLocks.empty());
    // A recreated buffer has no contents worth keeping, so its first lock must discard and start
    // from the beginning instead of appending behind the old position.
    EXPECT_TRUE(atLocks[0].c & D3DLOCK_DISCARD);
    ptBatch = q.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
    // A new frame discards again on the first lock.
    D3D8_ClearCalls();
    Display_SwapBuffers();
    DynGeometry_Reserve(&q, 0, Owner);
    atLocks = Calls(D3D8OP_LOCKVB);
    ASSERT_FALSE(atLocks.empty());
    EXPECT_TRUE(atLocks.back().c & D3DLOCK_DISCARD);
    ptBatch = q.ptBatch;
    DynGeometry_Flush(&ptBatch, nullptr);
}
