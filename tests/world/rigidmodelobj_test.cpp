// Rigid model objects with converted collision meshes: creation and registration with the model
// radius, drawing through "DrawRigidMesh" on the null device, traces and lines of sight against
// the collision sets (expected values from the boxes' sizes: a wall 4 x 4 x 0.5 m at the origin of
// its model, a pane 5 cm thick, a wall 0.5 cm thick, a gate of special surfaces) directly and
// through the world's queries, and the BSP lists.
#include <cstring>

#include "modelobj_fixture.h"
#include "support/slot_fake.h"
#include "world/worldslots.h"

SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

struct TraceCase {
    const char* zName;
    const char* zModel;
    float vAngle, vScale;
    Vector3d tFrom, tTo;  // metres
    int isSpecial;
    int isHit;
    double vDistance;     // world units
    Vector3 tNormal;      // world
    int isFront, isNearTie;
    int32 nSurfaceClass;
};

TraceResult Trace(RigidDynCubeObj* ptObject, const Vector3d& tFrom, const Vector3d& tTo, int isSpecial) {
    Vector3d S{tFrom.vX * M_UNITS, tFrom.vY * M_UNITS, tFrom.vZ * M_UNITS}, E{tTo.vX * M_UNITS, tTo.vY * M_UNITS, tTo.vZ * M_UNITS};
    TraceResult r{};
    TraceQuery q{&S, &E, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, isSpecial, -1, WORLD_TRACE_MAGIC, &r};
    RigidDynCubeObj_TraceLinesHandler(reinterpret_cast<QTask*>(ptObject), &q);
    return r;
}

}  // namespace

TEST_F(ModelObjTest, CreatedObjectRegistersWithItsModelRadius) {
    RigidDynCubeObj* ptWall = Rigid("wall", 1, 2, 10);
    const DynCubeObj* ptDyn = &ptWall->tModelObj.tDynCubeObj;
    ASSERT_TRUE(DynCubeObj_IsRegistered(ptDyn));
    // Half the box's diagonal: sqrt(2^2 + 2^2 + 0.25^2) metres.
    EXPECT_NEAR(ptDyn->tQObj.vRadius, std::sqrt(8.0625) * M_UNITS, 1.0);
    EXPECT_EQ(ptDyn->tQObj.tPosition.vZ, 10 * M_UNITS);
    EXPECT_EQ(ptWall->nCollisionLod, 0);
    EXPECT_EQ(ptWall->nRegisterKind, 2);
    EXPECT_EQ(ptWall->tModelObj.ptModel, MTP_GetVirModel("wall"));
    char zName[CAMERATARGET_NAME_SIZE] = {};
    CameraTargetRecord tTarget{};
    tTarget.zName = zName;
    QTask_TriggerQTaskEvent(T(ptWall), QTASK_EVENT_GETCAMERATARGET, &tTarget);
    EXPECT_STREQ(zName, "Rigid Object");
    EXPECT_FLOAT_EQ(tTarget.vRadius, ptDyn->tQObj.vRadius);
    // Deleting takes it out of the octree.
    QTask_Delete(T(ptWall));
    EXPECT_EQ(ptWorld->ptRoot->ptObjects, nullptr);
}

TEST_F(ModelObjTest, MissingModelIsFatal) {
    EXPECT_EQ(FatalText(FatalOf([&] { Rigid("nosuch", 0, 0, 0); })), "VirModel \"nosuch\" not available");
}

TEST_F(ModelObjTest, EnterDrawsInViewOnlyUnlessTheOwnerWasSeen) {
    RigidDynCubeObj* ptFront = Rigid("wall", 0, 0, 20);
    RigidDynCubeObj* ptBehind = Rigid("wall", 0, 0, -20);
    QTask_TriggerQTaskEvent(T(ptFront), QTASK_EVENT_ENTER, nullptr);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(T(ptBehind), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    int32 isVisible = 1;
    QTask_TriggerQTaskEvent(T(ptBehind), QTASK_EVENT_ENTER, &isVisible);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
}

TEST_F(ModelObjTest, TracesFindTheNearestFaceOfTheCollisionMesh) {
    const double Z = 10 * M_UNITS;
    const TraceCase atCases[] = {
        {"front face", "wall", 0, 1, {0.5, -0.3, 0}, {0.5, -0.3, 20}, 0, 1, Z - 1024, {0, 0, -1}, 1, 0, -1},
        {"ends inside: front face", "wall", 0, 1, {0.5, -0.3, 0}, {0.5, -0.3, 10}, 0, 1, Z - 1024, {0, 0, -1}, 1, 0, -1},
        {"starts inside: back face", "wall", 0, 1, {0.5, -0.3, 10}, {0.5, -0.3, 0}, 0, 1, 1024, {0, 0, -1}, 0, 0, -1},
        {"beside the wall", "wall", 0, 1, {3, 0, 0}, {3, 0, 20}, 0, 0, 0, {0, 0, 0}, 0, 0, 0},
        {"short of the wall", "wall", 0, 1, {0.5, 0, 0}, {0.5, 0, 9.7}, 0, 0, 0, {0, 0, 0}, 0, 0, 0},
        {"scale 2", "wall", 0, 2, {0.5, -0.3, 0}, {0.5, -0.3, 20}, 0, 1, Z - 2048, {0, 0, -1}, 1, 0, -1},
        {"turned 90 degrees", "wall", 90, 1, {0, -0.3, 0.5}, {20, -0.3, 0.5}, 0, 1, 10 * M_UNITS - 1024, {-1, 0, 0}, 1, 0, -1},
        {"through the diagonal of a face", "wall", 0, 1, {0, 0, 0}, {0, 0, 20}, 0, 1, Z - 1024, {0, 0, -1}, 1, 1, -1},
        {"thinner than 1 cm: the front face", "thin", 0, 1, {0.5, -0.3, 0}, {0.5, -0.3, 20}, 0, 1, Z - 10.24, {0, 0, -1}, 1, 1, -1},
        {"special surfaces passed", "gate", 0, 1, {0.5, -0.3, 0}, {0.5, -0.3, 20}, 0, 0, 0, {0, 0, 0}, 0, 0, 0},
        {"special surfaces asked", "gate", 0, 1, {0.5, -0.3, 0}, {0.5, -0.3, 20}, 1, 1, Z - 1024, {0, 0, -1}, 1, 0, 1},
        {"special surfaces from inside", "gate", 0, 1, {0.5, -0.3, 10}, {0.5, -0.3, 20}, 1, 0, 0, {0, 0, 0}, 0, 0, 0},
    };
    for (const TraceCase& c : atCases) {
        SCOPED_TRACE(c.zName);
        RigidDynCubeObj* ptObject = Rigid(c.zModel, c.vAngle ? 10 : 0, 0, c.vAngle ? 0 : 10, c.vAngle);
        ptObject->tModelObj.vScale = Vector3{c.vScale, c.vScale, c.vScale};
        TraceResult r = Trace(ptObject, c.tFrom, c.tTo, c.isSpecial);
        EXPECT_EQ(r.isHit, c.isHit);
        if (c.isHit && r.isHit) {
            EXPECT_EQ(r.ptHitTask, T(ptObject));
            EXPECT_NEAR(r.vDistance, c.vDistance, 0.05);
            EXPECT_NEAR(r.tNormal.vX, c.tNormal.vX, 1e-5);
            EXPECT_NEAR(r.tNormal.vY, c.tNormal.vY, 1e-5);
            EXPECT_NEAR(r.tNormal.vZ, c.tNormal.vZ, 1e-5);
            EXPECT_EQ(r.isNearTie, c.isNearTie);
            EXPECT_EQ((int16)r.nSurfaceClass, c.nSurfaceClass);
            void* ptMaterial = std::string(c.zModel) == "gate" ? nullptr : avWall;
            if (std::string(c.zModel) != "gate") {
                EXPECT_EQ(r.ptFrontMaterial, c.isFront ? ptMaterial : nullptr);
                EXPECT_EQ(r.ptBackMaterial, c.isFront ? nullptr : ptMaterial);
            }
            // The hit point lies on the segment at the distance.
            Vector3d S = At(c.tFrom.vX, c.tFrom.vY, c.tFrom.vZ), E = At(c.tTo.vX, c.tTo.vY, c.tTo.vZ);
            double vLength = std::sqrt((E.vX - S.vX) * (E.vX - S.vX) + (E.vY - S.vY) * (E.vY - S.vY) + (E.vZ - S.vZ) * (E.vZ - S.vZ));
            double f = c.vDistance / vLength;
            EXPECT_NEAR(r.tHitPoint.vX, S.vX + f * (E.vX - S.vX), 0.1);
            EXPECT_NEAR(r.tHitPoint.vY, S.vY + f * (E.vY - S.vY), 0.1);
            EXPECT_NEAR(r.tHitPoint.vZ, S.vZ + f * (E.vZ - S.vZ), 0.1);
        }
        QTask_Delete(T(ptObject));
    }
}

TEST_F(ModelObjTest, NearerResultIsKeptAndAnObjectWithoutCollisionIsNotHit) {
    RigidDynCubeObj* ptWall = Rigid("wall", 0, 0, 10);
    Vector3d S = At(0.5, -0.3, 0), E = At(0.5, -0.3, 20);
    TraceResult r{};
    r.isHit = 1;
    r.vDistance = 100.0;
    r.tHitPoint = Vector3d{S.vX, S.vY, 100.0};
    TraceQuery q{&S, &E, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, -1, WORLD_TRACE_MAGIC, &r};
    RigidDynCubeObj_TraceLinesHandler(T(ptWall), &q);
    EXPECT_EQ(r.ptHitTask, nullptr);
    EXPECT_EQ(r.vDistance, 100.0);
    ptWall->nCollisionLod = -1;
    EXPECT_FALSE(Trace(ptWall, Vector3d{0.5, -0.3, 0}, Vector3d{0.5, -0.3, 20}, 0).isHit);
    // The excluded material lets the segment through.
    ptWall->nCollisionLod = 0;
    TraceResult r2{};
    TraceQuery q2{&S, &E, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 3, WORLD_TRACE_MAGIC, &r2};
    RigidDynCubeObj_TraceLinesHandler(T(ptWall), &q2);
    EXPECT_FALSE(r2.isHit);
}

TEST_F(ModelObjTest, WorldQueriesReachTheModelMeshes) {
    RigidDynCubeObj* ptNear = Rigid("wall", 0, 0, 10);
    Rigid("wall", 0, 0, 30);
    Vector3d atS[2] = {At(0.5, -0.3, 0), At(10, 0, 0)}, atE[2] = {At(0.5, -0.3, 40), At(10, 0, 40)};
    TraceResult atR[2];
    World_TraceLines(ptWorld, atS, atE, atR, 2, WORLD_NO_FILTER_EVENT, nullptr, RIGIDOBJ_GROUP_BIT);
    EXPECT_EQ(atR[0].ptHitTask, T(ptNear));
    EXPECT_NEAR(atR[0].vDistance, 10 * M_UNITS - 1024, 0.05);
    EXPECT_FALSE(atR[1].isHit);
    LineOfSightResult tSight{};
    EXPECT_EQ(World_LineOfSight(ptWorld, &atS[0], &atE[0], WORLD_NO_FILTER_EVENT, nullptr, RIGIDOBJ_GROUP_BIT, 2, &tSight), 0);
    EXPECT_EQ(tSight.vTransmission, 0.0f);
    EXPECT_EQ(World_LineOfSight(ptWorld, &atS[1], &atE[1], WORLD_NO_FILTER_EVENT, nullptr, RIGIDOBJ_GROUP_BIT, 2, &tSight), 1);
}

TEST_F(ModelObjTest, LineOfSightMultipliesTheSeeThroughOfFrontFaces) {
    struct Case {
        const char* zName;
        std::vector<double> avPanes, avWalls;  // z of each, metres
        double vFrom, vTo;
        int isBlocked;
        float vTransmission;
    } atCases[] = {
        {"pane and wall", {5}, {10}, 0, 20, 1, 0.0f},
        {"two panes", {5, 10}, {}, 0, 20, 1, 0.25f},
        {"one pane", {5}, {}, 0, 20, 1, 0.5f},
        {"from inside a pane: its back face", {5}, {}, 5, 0, 1, 1.0f},
        {"nothing in the way", {}, {}, 0, 20, 0, 1.0f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        std::vector<RigidDynCubeObj*> apObjects;
        for (double z : c.avPanes) apObjects.push_back(Rigid("pane", 0, 0, z));
        for (double z : c.avWalls) apObjects.push_back(Rigid("wall", 0, 0, z));
        Vector3d S = At(0.5, -0.3, c.vFrom), E = At(0.5, -0.3, c.vTo);
        LineOfSightQuery q{&S, &E, WORLD_NO_FILTER_EVENT, nullptr, ptWorld, 0, nullptr, 1.0f, 1.0f};
        for (RigidDynCubeObj* p : apObjects) RigidDynCubeObj_LineOfSightHandler(T(p), &q);
        EXPECT_EQ(q.isBlocked, c.isBlocked);
        EXPECT_FLOAT_EQ(q.vTransmission, c.vTransmission);
        for (RigidDynCubeObj* p : apObjects) QTask_Delete(T(p));
    }
}

TEST_F(ModelObjTest, BspListsOffsetTheIndicesOfEachObject) {
    RigidDynCubeObj* apObject[2] = {Rigid("wall", 0, 0, 10), Rigid("pane", 5, 0, 10, 90)};
    BspGenerationSize tSize{};
    for (RigidDynCubeObj* p : apObject) RigidDynCubeObj_BspGenerationSizeHandler(T(p), &tSize);
    // Each box: 8 corners and 12 triangles.
    EXPECT_EQ(tSize.nVertices, 16);
    EXPECT_EQ(tSize.nIndices, 72);
    std::vector<Vector3d> atVertices((size_t)tSize.nVertices);
    std::vector<int32> anIndices((size_t)tSize.nIndices);
    std::vector<uint8> abFlags((size_t)tSize.nIndices / 3);
    std::vector<Vector3> atNormals((size_t)tSize.nIndices / 3);
    BspGenerationList tList{atVertices.data(), anIndices.data(), abFlags.data(), atNormals.data(), {0, 0}, 0, 0};
    for (RigidDynCubeObj* p : apObject) RigidDynCubeObj_BspGenerationListHandler(T(p), &tList);
    EXPECT_EQ(tList.nVertices, 16);
    EXPECT_EQ(tList.nIndices, 72);
    for (int32 i = 0; i < 36; i++) EXPECT_LT(anIndices[(size_t)i], 8);
    for (int32 i = 36; i < 72; i++) EXPECT_GE(anIndices[(size_t)i], 8);
    EXPECT_EQ(abFlags[0], 3);
    EXPECT_EQ(abFlags[12], 2);
    // World places: the wall's corners at z = 10 m +- 0.25 m; the turned pane's at x = 5 m +- 2.5 cm.
    for (int32 v = 0; v < 8; v++) EXPECT_NEAR(std::fabs(atVertices[(size_t)v].vZ - 10 * M_UNITS), 1024.0, 0.01);
    for (int32 v = 8; v < 16; v++) EXPECT_NEAR(std::fabs(atVertices[(size_t)v].vX - 5 * M_UNITS), 102.4, 0.01);
    for (const Vector3& n : atNormals) EXPECT_NEAR(Vector3_Length(&n), 1.0f, 1e-5f);
}

TEST_F(ModelObjTest, ClosestDepthIsTheVisiblePartClippedAtTheEdgeAndNearPlane) {
    // A wall turned edge-on left of the view, from behind the camera to 3 m ahead: its face at
    // x = -2.75 m enters the view (x >= -z) at z = 2.75 m; its nearest corner in view is at 3 m.
    RigidDynCubeObj* ptWall = Rigid("wall", -3, 0, 1, 90);
    struct Case {
        const char* zName;
        int32 isVertexQuery;
        float vBefore, vAfter;
    } atCases[] = {
        {"clipped", 1, 1e9f, 2.75f * 4096.0f},
        {"nearer already", 1, 1000.0f, 1000.0f},
        {"the player's own model", 0, 1e9f, 1e9f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        ptWall->tModelObj.isVertexQuery = c.isVertexQuery;
        RigidClosestVertexRecord tRecord{{0, 0}, c.vBefore};
        RigidDynCubeObj_GetClosestVertex(T(ptWall), &tRecord);
        EXPECT_NEAR(tRecord.vNearest, c.vAfter, 1.0f);
    }
    // One triangle across the left edge and the near plane: only its visible part counts.
    ClosestVertex atV[3] = {};
    const float avView[3][3] = {{-3 * 4096.0f, 0, -1 * 4096.0f}, {-3 * 4096.0f, 0, 5 * 4096.0f}, {-1 * 4096.0f, 0, 5 * 4096.0f}};
    const TransContext* t = TransContext_GetActive();
    for (int i = 0; i < 3; i++) {
        memcpy(atV[i].tView, avView[i], sizeof(avView[i]));
        atV[i].nOutcode = avView[i][2] < 1.0f ? 16 : 0;
        if (!atV[i].nOutcode) {
            atV[i].vSx = avView[i][0] / avView[i][2] * t->vScaleX + t->vCentreX;
            atV[i].vSy = t->vCentreY;
            atV[i].vInvZ = 1.0f / avView[i][2];
            atV[i].nOutcode = atV[i].vSx < 0.0f ? 1 : 0;
        }
    }
    float vNearest = 1e9f;
    ClosestVertex_ClipTriangle(&atV[0], &atV[1], &atV[2], &vNearest, 1.0f);
    // The edge (-1, 5) to (-3, -1) m (x = -1 - 2s, z = 5 - 6s) meets x = -z at s = 1/2: z = 2 m.
    EXPECT_NEAR(vNearest, 2 * 4096.0f, 1.0f);
}

// A sphere tree whose links loop (the loader refuses such files; the walk must end anyway) and a
// leaf naming polygons past the set: every visit ends, and no polygon past the set is named.
TEST(RigidCollisionWalk, LoopingLinksAndLeavesPastTheSetEnd) {
    auto Node = [](std::vector<uint8>* pn, float r, uint16 nFirst, uint16 nCount, uint16 nChild, uint16 nSibling) {
        float av[4] = {0, 0, 0, r};
        uint16 an[4] = {nFirst, nCount, nChild, nSibling};
        for (float v : av) {
            uint8 ab[4];
            memcpy(ab, &v, 4);
            pn->insert(pn->end(), ab, ab + 4);
        }
        for (uint16 n : an) pn->insert(pn->end(), {(uint8)(n & 0xff), (uint8)(n >> 8)});
    };
    std::vector<uint8> anSpheres;
    Node(&anSpheres, 100, 0, 0, 1, 0);    // root, child 1
    Node(&anSpheres, 100, 0, 0, 2, 1);    // its own sibling
    Node(&anSpheres, 100, 3, 500, 0, 1);  // a leaf past the set, sibling back up
    CollisionSetView tSet{};
    tSet.pnSpheres = anSpheres.data();
    tSet.nSpheres = 3;
    tSet.nPolygons = 5;
    Vector3 s{-10, 0, 0}, d{20, 0, 0};
    CollisionBox tBox;
    Vector3 e{10, 0, 0};
    CollisionBox_Span(&tBox, &s, &e, 1.0f);
    std::vector<uint32> anSeen;
    RigidCollision_WalkSpheres(&tSet, &s, &d, &tBox, [](void* px, uint32 n) { static_cast<std::vector<uint32>*>(px)->push_back(n); },
                               &anSeen);
    ASSERT_FALSE(anSeen.empty());
    EXPECT_LE(anSeen.size(), 2u * 3u);
    for (uint32 n : anSeen) EXPECT_LT(n, 5u);
}

TEST_F(ModelObjTest, EnvironmentMapPassDrawsWithoutTheViewTestAndEnumerationListsObjects) {
    RigidDynCubeObj* ptBehind = Rigid("wall", 0, 0, -20);
    RigidDynCubeObj* ptChild = Rigid("pane", 0, 0, -20, 0, T(ptBehind));
    QTask_TriggerQTaskEvent(T(ptBehind), eDrawEnvmap, nullptr);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    QObjectVector* ptEntries = QObjectVector_New((int32)sizeof(RigidEnvmapEntry), 8, 4, 4, 1);
    RigidEnvmapEnumeration tRecord{ptEntries, 0, 0};
    QTask_TriggerQTaskEvent(T(ptBehind), eEnumerateEnvmap, &tRecord);
    EXPECT_EQ(QObjectVector_GetSize(ptEntries), 0);
    tRecord.nFlags = 4;
    QTask_TriggerQTaskEvent(T(ptBehind), eEnumerateEnvmap, &tRecord);
    ASSERT_EQ(QObjectVector_GetSize(ptEntries), 2);
    const RigidEnvmapEntry* ptEntry = static_cast<const RigidEnvmapEntry*>(QObjectVector_GetElement(ptEntries, 0));
    EXPECT_EQ(ptEntry->ptObject, T(ptBehind));
    EXPECT_EQ(ptEntry->nKind, 2);
    EXPECT_EQ(static_cast<const RigidEnvmapEntry*>(QObjectVector_GetElement(ptEntries, 1))->ptObject, T(ptChild));
    QObjectVector_Delete(ptEntries);
}

// The light at a hit: the global light on the normal, or a lightmapped mesh's texel at the hit.
TEST_F(ModelObjTest, HitBrightnessFromTheLightOrTheLightmap) {
    static uint8 anTexel[3];
    static float vU, vV;
    WorldSlotsFake tSlots;
    tSlots.pfGetAmbientColour = [](float* av) { av[0] = 0.5f, av[1] = 0.5f, av[2] = 0.5f; };
    tSlots.pfGetDirectionalLight = [](float* av, Vector3* ptDirection) {
        av[0] = av[1] = av[2] = 1.0f;
        *ptDirection = Vector3{0.0f, 0.0f, -1.0f};  // towards the wall's near face
        return 1;
    };
    tSlots.pfSampleLightmap = [](void*, uint16, float u, float v, uint8* an) {
        vU = u, vV = v;
        memcpy(an, anTexel, 3);
        return 1;
    };
    tSlots.Install();
    RigidDynCubeObj* ptWall = Rigid("wall", 0, 0, 10);
    // Facing the light: ambient 0.5 and the whole light; the far face only the ambient.
    EXPECT_NEAR(Trace(ptWall, {0, 0, 0}, {0, 0, 20}, 0).vBrightness, 1.5f, 1e-5f);
    EXPECT_NEAR(Trace(ptWall, {0, 0, 20}, {0, 0, 0}, 0).vBrightness, 0.5f, 1e-5f);
    // A lightmapped model with a lightmap in its first slot: the texel's grey, 127.5 giving 1.
    RigidDynCubeObj* ptRoom = Rigid("room", 0, 0, 30);
    int isLightmapped = ModelObj_GetFirstHeader(ptRoom->tModelObj.ptModel)->tFile.eType == 3;
    ASSERT_TRUE(isLightmapped);
    anTexel[0] = 100, anTexel[1] = 155, anTexel[2] = 127;
    TraceResult r = Trace(ptRoom, {0, 1, 30}, {0, -1, 30}, 0);
    ASSERT_TRUE(r.isHit);
    EXPECT_NEAR(r.vBrightness, 0.5f, 1e-5f);  // no lightmap yet: the global light (from the side)
    ptRoom->aptLightmap[0] = ptRoom;
    r = Trace(ptRoom, {0, 1, 30}, {0, -1, 30}, 0);
    EXPECT_NEAR(r.vBrightness, 382.0f / 382.5f, 1e-5f);
    EXPECT_GE(vU, 0.0f);
    EXPECT_LE(vU, 1.0f);
    ptRoom->aptLightmap[0] = nullptr;
    tSlots.Remove();
}
