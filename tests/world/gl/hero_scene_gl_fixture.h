// Test support for pictures of the people's hero ("holst_1" of content/humans) through the gl
// backend: the people's package loaded, the level's light of one keyframe lighting every category
// normally without fog, and the camera 4 m to the figure's left (-x), 1 m up, looking at it along
// +x with z up, through a full-screen viewport; a picture checked against its reference.
#pragma once

#include <string>

#include "app/taskparams.h"
#include "environment/globallight.h"
#include "world/gl/viewport_gl_fixture.h"

class HeroSceneGlTest : public ViewportGlTest {
protected:
    // After StartGl: the package of the folder, the light and the camera.
    void SetUpHeroScene(const char* zPackageFolder) {
        LoadPackage(zPackageFolder, "humans");
        InitModels();
        Display_SetClearColour(40, 56, 72);
        QTask* ptLight = QTask_New(ptRoot, GlobalLight_GetType(), nullptr, __FILE__, __LINE__);
        GlobalLightKeyframe* k = reinterpret_cast<GlobalLightKeyframe*>(
            QTask_New(ptLight, GlobalLightKeyframe_GetType(), nullptr, __FILE__, __LINE__));
        for (GlobalLightKeyCategory& c : k->atCategory)
            for (int32 i = 0; i < 3; i++) c.avAmbient[i] = 1.0f, c.avFogColour[i] = 0.8f;
        QTask_TriggerQTaskEvent(&k->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{0, 0, 1, -1, 0, 0, 0, -1, 0}, 0};
        Vector3d tAt{-4.0 * 4096.0, 0.0, 1.0 * 4096.0};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        ptViewport = Viewport_Create(ptRoot, 0, 0, 1, 1, ptWorld, &tCamera, nullptr, 1.0f);
    }
    // The picture against tests/fixtures/<zName>, at most 60 pixels off.
    static void ExpectReference(const PngImage& tImage, const char* zName) {
        PngImage tReference;
        const std::string zPath = std::string(ZUL_FIXTURES) + "/" + zName;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        EXPECT_LE(Png_CountOff(tImage, tReference), 60) << "pixels off " << zName;
    }

    CameraChoice tCamera{};
};
