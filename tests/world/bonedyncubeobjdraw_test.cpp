// The drawing side of bone model objects on the null device: the colour array made once per model
// and made again for a model of another size, the Enter handler drawing through "DrawBoneMesh" in
// its pass, and the nearest-point depth that never falls below the near limit nor comes from an
// object outside the view.
#include "render/d3d/d3dbonemesh.h"
#include "render/meshdraw_fixture.h"
#include "world/bonedyncubeobjdraw.h"

class BoneDrawTest : public MeshDrawTest {};

TEST_F(BoneDrawTest, ColourArrayIsMadeOncePerModelAllWhite) {
    MeshDrawObject tLamp = Object("lamp", 0, 0, 3);
    size_t n = Direct3DRender_GetModelData(MTP_FindModelResource("lamp")->ptHeader)->ptBone->atSkinVertices.size();
    uint32* pn = BoneDynCubeObj_AllocVertexColours(&tLamp);
    ASSERT_NE(pn, nullptr);
    EXPECT_EQ(tLamp.anVertexColour, std::vector<uint32>(n, 0xFFFFFFFFu));
    pn[0] = MESHDRAW_HIT_COLOUR;
    EXPECT_EQ(BoneDynCubeObj_AllocVertexColours(&tLamp), pn);
    EXPECT_EQ(tLamp.anVertexColour[0], MESHDRAW_HIT_COLOUR);
    // An array of another model's size is made again for the current one.
    tLamp.anVertexColour.assign(3, 0xFFFFFFFFu);
    BoneDynCubeObj_AllocVertexColours(&tLamp);
    EXPECT_EQ(tLamp.anVertexColour.size(), n);
    BoneDynCubeObj_FreeVertexColours(&tLamp);
    BoneDynCubeObj_FreeVertexColours(&tLamp);
    EXPECT_TRUE(tLamp.anVertexColour.empty());
    // Without a skinned model nothing is made.
    MeshDrawObject tBox = Object("box1", 0, 0, 3);
    EXPECT_EQ(BoneDynCubeObj_AllocVertexColours(&tBox), nullptr);
}

TEST_F(BoneDrawTest, EnterDrawsTheLampInItsPass) {
    MeshDrawObject tLamp = Object("lamp", 0, 0, 3);
    BoneDynCubeObj_AllocVertexColours(&tLamp);
    BoneDynCubeObj_Enter(&tLamp, nullptr);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    // Pass 1 skips the object's own view test: behind the camera it is still drawn.
    D3D8_ClearCalls();
    MeshDrawObject tBehind = Object("lamp", 0, 0, -3);
    BoneDynCubeObj_Enter(&tBehind, nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    const int32 anPass[1] = {1};
    BoneDynCubeObj_Enter(&tBehind, anPass);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
}

TEST_F(BoneDrawTest, NearestDepthIsLoweredOnlyByVisibleObjectsAndNotBelowTheNearLimit) {
    float vRadius = MeshDraw_GetModelRadius(MTP_GetVirModel("lamp")) * 4096.0f;
    struct Case {
        const char* zName;
        double z;
        float vBefore, vAfter;
    } atCases[] = {
        {"in view, nearer", 3, 1e9f, 3 * 4096.0f - vRadius},
        {"in view, farther than found", 3, 100.0f, 100.0f},
        {"behind the camera", -3, 1e9f, 1e9f},
        {"around the camera: the near limit", 0, 1e9f, 204.8f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        MeshDrawObject tLamp = Object("lamp", 0, 0, c.z);
        BoneClosestVertexRecord tRecord{{0, 0}, c.vBefore};
        BoneDynCubeObj_GetClosestVertex(&tLamp, &tRecord);
        EXPECT_FLOAT_EQ(tRecord.vNearest, c.vAfter);
    }
}
