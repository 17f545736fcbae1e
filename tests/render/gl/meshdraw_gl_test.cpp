// Mesh drawing through the gl backend in a window of SDL's offscreen driver: the converted box lit by
// a directional light and an ambient colour and fogged, a transparent box sorted over it, and the
// lamp skinned with its shade bone turned, each against its reference picture (tests/fixtures/render)
// and probe pixels. ZUL_WRITE_FIXTURES=1 writes the pictures as new references.
#include "render/d3d/d3dbonemesh.h"
#include "render/gl/meshdraw_gl_fixture.h"

TEST_F(MeshDrawGlTest, RigidBoxLitAndFoggedWithATransparentBoxSortedOverIt) {
    MeshDrawObject tBox = Upright(Object("box1", -0.4, 0.5, 3, 30));
    MeshDrawObject tGlass = Upright(Object("box2", 0.5, 0.3, 2.5, -20));
    for (ModelFileRecord& r : MTP_FindModelResource("box2")->ptHeader->tFile.atRecord) r.nFlags |= MESHDRAW_RECORD_TRANSPARENT;
    PngImage tClear = Frame([] {});
    Direct3DRender_SetFog(0.5f, 0.5f, 0.6f, 0.15f, 1);
    PngImage tImage = Frame([&] {
        SortRender_SetList(ptList);
        MeshDrawRequest qBox = Request(&tBox), qGlass = Request(&tGlass);
        CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &qBox);
        CallMethod(MeshMethods_GetIds()->nDrawRigidMesh, &qGlass);
        SortRender_Flush(ptList);
    });
    // The corners stay the clear colour; the box is drawn over the middle-left.
    Expect(tImage, "mesh_rigid_fog.png", {{4, 4, 0, 0, 64, 0}, {636, 476, 0, 0, 64, 0}});
    EXPECT_GT(Png_CountOff(tImage, tClear), 5000);
}

TEST_F(MeshDrawGlTest, LampSkinnedWithItsShadeTurned) {
    MeshDrawObject tLamp = Object("lamp", 0, 0.6, 3);
    const D3DModelData* ptData = Direct3DRender_GetModelData(MTP_FindModelResource("lamp")->ptHeader);
    ASSERT_NE(ptData, nullptr);
    const float* tRest = ptData->ptBone->avBonePosition.data();
    // The shade turned a quarter about z (the view axis) around the top of the pole.
    MeshBoneTransform atPose[2] = {{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {tRest[0], tRest[1], tRest[2]}},
                                   {{0, -1, 0, 1, 0, 0, 0, 0, 1}, {tRest[3], tRest[4], tRest[5]}}};
    tLamp.atBone = atPose;
    tLamp.nBones = 2;
    tLamp.anVertexColour.assign(ptData->ptBone->atSkinVertices.size(), 0xFFFFFFFFu);
    tLamp = Upright(tLamp);
    PngImage tImage = Frame([&] {
        MeshDrawRequest q = Request(&tLamp);
        CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &q);
    });
    Expect(tImage, "mesh_bone_lamp.png", {{4, 4, 0, 0, 64, 0}});
}
