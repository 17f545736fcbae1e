// A viewport's fog on the gl backend, with the engine as the program starts it: a converted box
// drawn as a rigid object of the world through a full-screen viewport under the level's global
// light, whose fog greys it with its distance; the same viewport with its fog switched off draws it
// as a level without fog does. Checked against a reference picture and against each other.
#include <filesystem>

#include "app/taskparams.h"
#include "environment/globallight.h"
#include "render/d3d/d3dmodel.h"
#include "render/texture.h"
#include "viewport_gl_fixture.h"
#include "world/rigidmodelobj.h"

namespace {

#define FOG_METRE 4096.0

class ViewportFogGlTest : public ViewportGlTest {
protected:
    void SetUp() override {
        if (!StartGl("ViewportFogGlTest")) GTEST_SKIP() << "no offscreen video driver";
        LoadPackage(ZUL_RENDER_MODELS, "common");
        InitModels();
        Display_SetClearColour(32, 48, 64);
        // A 1 m box (the package is in metres) 8 m in front of a camera 1.5 m up, looking along -z.
        RigidCreateInfo tInfo{};
        tInfo.pzModel = "box1";
        tInfo.ptWorld = ptWorld;
        tInfo.vWorldPosition = Vector3d{0.0, 0.0, -8.0 * FOG_METRE};
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        tInfo.nParentBone = -1;
        ptBox = reinterpret_cast<RigidDynCubeObj*>(QTask_New(ptRoot, RigidDynCubeObj_GetType(), &tInfo, __FILE__, __LINE__));
        ModelObj* m = &ptBox->tModelObj;
        m->vScale = Vector3{(float)FOG_METRE, (float)FOG_METRE, (float)FOG_METRE};
        World_MoveObject(ptWorld, &m->tDynCubeObj, &tInfo.vWorldPosition, RigidDynCubeObj_GetRadius(ptBox));
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};
        Vector3d tAt{0.0, 1.5 * FOG_METRE, 0.0};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        ptViewport = Viewport_Create(ptRoot, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    }
    RigidDynCubeObj* ptBox = nullptr;
    CameraChoice tCamera{};
};

// The level's light: one keyframe, every category lit normally, under a light grey fog.
void SetLevelLight(GlobalLightKeyframe* k, float vFogDensity) {
    for (GlobalLightKeyCategory& c : k->atCategory) {
        for (int32 i = 0; i < 3; i++) c.avAmbient[i] = 1.0f, c.avFogColour[i] = 0.8f;
        c.vFogDensity = vFogDensity;
    }
    QTask_TriggerQTaskEvent(&k->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

TEST_F(ViewportFogGlTest, TheViewportsFogSwitchFogsTheWorldItDraws) {
    QTask* ptLight = QTask_New(ptRoot, GlobalLight_GetType(), nullptr, __FILE__, __LINE__);
    GlobalLightKeyframe* k = reinterpret_cast<GlobalLightKeyframe*>(
        QTask_New(ptLight, GlobalLightKeyframe_GetType(), nullptr, __FILE__, __LINE__));
    SetLevelLight(k, 0.0f);
    PngImage tClear = Frame();
    SetLevelLight(k, 40.0f);  // the world's fog: about half of the box's colour at 8 m
    PngImage tFogged = Frame();
    Viewport_SetFog(ptViewport, 0);
    PngImage tOff = Frame();
    EXPECT_EQ(Png_CountOff(tOff, tClear), 0) << "a viewport without fog draws as a world without fog";
    EXPECT_GT(Png_CountOff(tFogged, tClear), 1000) << "the box greys in the fog";
    // The middle of the box, 8 m away: half its own colour and half the fog's grey of 204.
    const uint8* pnClear = &tClear.anRgb[(310 * 640 + 320) * 3];
    const uint8* pnFogged = &tFogged.anRgb[(310 * 640 + 320) * 3];
    for (int c = 0; c < 3; c++) EXPECT_NEAR(pnFogged[c], (pnClear[c] + 204) / 2.0, 8.0) << c;
    PngImage tReference;
    const std::string zPath = std::string(ZUL_FIXTURES) + "/world/viewport_fog.png";
    ASSERT_TRUE(Png_Reference(zPath, tFogged, &tReference)) << zPath;
    EXPECT_LE(Png_CountOff(tFogged, tReference), 40) << "pixels off the reference";
}

}  // namespace
