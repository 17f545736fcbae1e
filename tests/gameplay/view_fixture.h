// Test support for the eyes and cameras: the human fixture with the view and camera types
// registered before the humans (as the game's hub does), a game record whose camera choice the
// camera offers to and whose generator the views draw from, boxes to build walls of, and a
// human standing at the origin facing +y.
#pragma once

#include <cmath>
#include <cstring>

#include "game/game.h"
#include "gameplay/human_fixture.h"
#include "gameplay/humans/view/humananswers.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "support/box_world.h"
#include "world/viewport.h"

class ViewTest : public HumanTest {
protected:
    Game tGame{};
    TestBoxTypes tBoxes;
    Human* h = nullptr;
    HumanView* v = nullptr;

    void RegisterBeforeHumans() override {
        HumanView_RegisterTaskType();
        HumanCamera_RegisterTaskType();
        tBoxes.Register();
    }
    void UnregisterAfterHumans() override {
        tBoxes.Unregister();
        HumanCamera_UnregisterTaskType();
        HumanView_UnregisterTaskType();
    }
    void SetUp() override {
        HumanTest::SetUp();
        Camera_ResetCandidate(&tGame.tCamera);
        tGame.ptWorld = World_ptCurrentWorld;
        Game_ptGame = &tGame;
        h = NewHuman();
        ASSERT_NE(h, nullptr);
        v = HumanView_FromHuman(h);
        ASSERT_NE(v, nullptr);
        Matrix3_Identity(&h->tBoneDynCubeObj.tModelObj.tOrientation);  // facing +y
    }
    void TearDown() override {
        // The boxes and humans go with the root before the game record does.
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        for (QTaskRef*& r : tGame.aptPlayerRef) QReference_DeleteAndClear(&r, &QTask_tQTaskRefMemPool);
        Game_ptGame = nullptr;
        HumanTest::TearDown();
    }
    // A box from min to max corner in metres.
    TestBox* Box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double m = 4096.0;
        return tBoxes.Add(ptRoot, World_ptCurrentWorld, Vector3d{x0 * m, y0 * m, z0 * m}, Vector3d{x1 * m, y1 * m, z1 * m});
    }
    void MakePlayer(Human* ptHuman) {
        tGame.aptPlayerRef[0] = QTaskRef_New(T(ptHuman), __FILE__, __LINE__);
    }
    void Place(Human* ptHuman, double x, double y, double z) {
        ptHuman->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{x, y, z};
    }
    // One tick of the view as its owner runs it.
    void ViewTick(Human* ptHuman = nullptr) {
        Human* p = ptHuman ? ptHuman : h;
        HumanView* pv = HumanView_FromHuman(p);
        HumanView_Update(pv, p);
        HumanView_ComputeCamera(pv, p, 1);
        memcpy(p->avLastChannel, p->avChannel, sizeof(p->avChannel));
    }
    Vector3d Eye() const { return HumanView_GetEyeOffset(h); }
};
