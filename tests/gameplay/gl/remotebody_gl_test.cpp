// Another player's body seen from ten metres through the gl backend with the multiplayer map's
// detail settings: standing, placed five metres further on, walking on from there on received
// entries and standing where it stopped, its pixels are on the screen in each picture. The
// detail settings are the map's own line of its object file.
#include <SDL.h>

#include <fstream>
#include <string>

#include "app/timer.h"
#include "gameplay/gl/human_gl_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "render/meshmethods.h"
#include "task/delayedrun.h"
#include "world/modelobj.h"

namespace {

constexpr double kMetre = 4096.0;

// The line of the multiplayer map's object file that sets its detail; empty without one.
std::string MapDetailLine() {
    std::ifstream tFile(std::string(ZUL_LEVEL_CONTENT) + "/missions/mp1/objects.qsc");
    for (std::string z; std::getline(tFile, z);)
        if (z.find("Task_New(") == 0 && z.find("\"LODSettings\"") != std::string::npos) return z + "\n";
    return "";
}

class RemoteBodyGlTest : public HumanGlTest {
protected:
    void SetUp() override {
        tDetailBefore = *MeshDraw_GetLodSettings();
        StartHumans("RemoteBodyGlTest");
        HumanRemote_RegisterTaskType();
        // The camera ten metres to the body's -x, a metre up, looking along +x.
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{0, 0, 1, -1, 0, 0, 0, -1, 0}, 0};
        Vector3d tAt{-10.0 * kMetre, 0.0, 1.0 * kMetre};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        if (isRegistered) HumanRemote_UnregisterTaskType();
        HumanGlTest::TearDown();
        *MeshDraw_GetLodSettings() = tDetailBefore;
        ModelObj_SetCutoffFactor(MODELOBJ_DEFAULT_CUTOFF);
    }
    // The map's detail settings, as its object file sets them.
    void MapDetail() {
        const std::string zLine = MapDetailLine();
        ASSERT_NE(zLine, "") << "the multiplayer map sets no detail";
        ScratchFolder::Put("detail.qsc", LevelObjects_Declare("LODSettings") + zLine);
        Level_RunScript("LOCAL:detail.qsc", ptRoot, 0);
        ASSERT_STREQ(Level_GetLastError(), "");
    }
    static void Ticks(HumanRemote* r, int32 n) {
        for (int32 t = 0; t < n; t++) QTask_TriggerQTaskEventNoContext(T(&r->tHuman), DelayedRun_GetEvent());
    }
    // Waits (a second at most) until the program's clock has passed nUntil.
    static void WaitFor(int32 nUntil) {
        for (int i = 0; i < 1000 && (int32)Timer_GetTime() <= nUntil; i++) SDL_Delay(1);
    }
    // Entries of a body going along +x from x metres at vSpeed metres a second in movement state
    // nMoveState, one every 30 ms of the program's clock, each followed by a tick.
    static void Walk(HumanRemote* r, double x, double vSpeed, int32 nMoveState, int32 nEntries) {
        for (int32 k = 0; k < nEntries; k++) {
            HumanRemoteState s{};
            s.avVelocity[0] = vSpeed * kMetre;
            s.vYaw = -1.5707963f;
            HumanRemoteEntry e{};
            NetState_PackHumanSmall(&s, &e);
            e.anPosition[0] = (int32)((x + vSpeed * 0.03 * k) * 100.0);
            e.nMoveState = (uint8)nMoveState, e.nWeaponState = 0, e.isInGame = 1;
            const int32 nNow = (int32)Timer_GetTime();
            HumanRemote_ApplyUpdate(r, &e, 1000, 1000, nNow, 30, 0);
            WaitFor(nNow + 30);
            Ticks(r, 1);
        }
    }
    // The body's pixels: those of the picture's middle third, where a body on the x axis stands.
    static int Inside(const PngImage& p) { return Drawn(p, 213, 0, 427, 480); }
    static int Outside(const PngImage& p) { return Drawn(p, 0, 0, 213, 480) + Drawn(p, 427, 0, 640, 480); }

    MeshLodSettings tDetailBefore{};
};

TEST_F(RemoteBodyGlTest, TheBodyIsSeenWhereverItIsPlacedOrWalks) {
    MapDetail();
    const Vector3d tAt{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "holst1_1", 0, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->tHuman.tBoneDynCubeObj.tModelObj.ptModel, nullptr);
    Ticks(r, 5);
    const PngImage tStanding = Frame();
    const int nStanding = Inside(tStanding);
    EXPECT_GT(nStanding, 400) << "the body standing ten metres ahead";
    EXPECT_LT(Outside(tStanding), 20);

    // Five metres further: smaller, still there.
    const Vector3d tFurther{5.0 * kMetre, 0, 0};
    HumanRemote_Place(r, &tFurther, 0.0f);
    WaitFor((int32)Timer_GetTime() + 2);
    Ticks(r, 5);
    EXPECT_NEAR(Human_GetPosition(&r->tHuman)->vX, tFurther.vX, 1.0);
    const PngImage tPlaced = Frame();
    const int nPlaced = Inside(tPlaced);
    EXPECT_GT(nPlaced, 150) << "the body placed fifteen metres ahead";
    EXPECT_LT(nPlaced, nStanding * 3 / 4) << "further away it is smaller";

    // Walking on from there (movement state 5, the forward run of the player's table), then standing.
    Walk(r, 5.0, 3.0, 5, 20);
    const double vWalked = Human_GetPosition(&r->tHuman)->vX / kMetre;
    EXPECT_GT(vWalked, 5.5);
    EXPECT_LT(vWalked, 7.5);
    const PngImage tWalking = Frame();
    EXPECT_GT(Inside(tWalking), 100) << "the body walking on at " << vWalked << " m";
    Walk(r, vWalked, 0.0, 0, 5);
    const PngImage tStopped = Frame();
    EXPECT_GT(Inside(tStopped), 100) << "the body standing where it stopped";
    EXPECT_LT(Outside(tStopped), 20);
}

// Without the map's settings people are drawn out to ten times their radius only: the body placed
// fifteen metres off is past that.
TEST_F(RemoteBodyGlTest, WithoutTheMapsDetailABodyPastTheCutOffIsNotDrawn) {
    const Vector3d tFurther{5.0 * kMetre, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tFurther, "holst1_1", 0, 1);
    ASSERT_NE(r, nullptr);
    Ticks(r, 5);
    EXPECT_LT(Inside(Frame()), 20);
    MapDetail();
    EXPECT_GT(Inside(Frame()), 150);
}

}  // namespace
