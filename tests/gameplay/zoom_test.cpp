// The sights: zoom steps between the limits, the toggle with and without an overlay, a reload
// while zoomed, the thermal sight's infravision, the binocular overlay's tracked humans, and the
// overlay of a watched player's zoomed sight on the machine of the dead player who watches him.
#include <gtest/gtest.h>

#include <cmath>

#include "base/qreference.h"
#include "game/game.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons_fixture.h"

SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);
SLOTS_FAKE(LobbyNet, LobbyNetSlots, LOBBYNET_SLOTS);

namespace {

class ZoomTest : public WithRealHuman<WeaponsTest> {
protected:
    Zoom* z = nullptr;
    HumanView* v = nullptr;
    void RegisterAfterWeapons() override {
        HumanView_RegisterTaskType();
        WithRealHuman<WeaponsTest>::RegisterAfterWeapons();
    }
    void UnregisterAfterWeapons() override {
        WithRealHuman<WeaponsTest>::UnregisterAfterWeapons();
        HumanView_UnregisterTaskType();
    }
    void SetUp() override {
        WithRealHuman<WeaponsTest>::SetUp();
        v = HumanView_FromHuman(Human_From(ptHuman));
        ASSERT_NE(v, nullptr);
        z = NewSight(Zoom_GetTaskType());
    }
    Zoom* NewSight(uint16 eType) {
        Zoom* p = reinterpret_cast<Zoom*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
        QTask_TriggerOptionalQTaskEvent(&p->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    void Pull(Zoom* ptSight) {
        WeaponFireRecord r{};
        r.ptHandler = ptHandler;
        r.ptOwner = ptHuman;
        r.ptParameters = &ptSight->tQTask;
        FireType_Send(QTask_GetType(&ptSight->tQTask), Weapon_GetFireEvent(), &r);
    }
    void Step(int32 nZoom) {
        WeaponZoomRecord r{ptHandler, ptHuman, &z->tQTask, nZoom};
        FireType_Send(Zoom_GetTaskType(), Weapon_GetZoomEvent(), &r);
    }
    // The view's per-tick approach of its target field of view.
    void ViewRuns(int n) {
        for (int i = 0; i < n; i++) QTask_TriggerOptionalQTaskEventNoContext(&v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
    }
};

TEST_F(ZoomTest, StepsOfFactorTwoHalveTheTangentAndStopAtTheMinimum) {
    Pull(z);  // no overlay: zoom mode 1, the view's target at the maximum
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 1);
    EXPECT_NEAR(v->vIdealFOV, 1.0f, 1e-6f);  // tan 45: a 90 degree maximum
    const float afExpected[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f};  // tan 2.5 = 0.0437 stops it
    for (float f : afExpected) {
        Step(1);
        EXPECT_NEAR(v->vIdealFOV, f, 1e-6f);
    }
    Step(0);
    EXPECT_NEAR(v->vIdealFOV, 0.125f, 1e-6f);
    EXPECT_NEAR(v->vStepFOV, fabsf(v->vFOV - 0.125f) / 3.0f, 1e-6f);
}

TEST_F(ZoomTest, ASightWithAnOverlayZoomsInThreeTicksAndAReloadResetsTheViewButKeepsTheOverlay) {
    z->eOverlayType = BinocularOverlay_GetTaskType();
    Pull(z);
    EXPECT_EQ(v->isZoomMode, 1);
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 2);
    ASSERT_NE(Weapon_GetOverlay(ptHandler), nullptr);
    Step(1);
    ViewRuns(3);
    EXPECT_NEAR(v->vFOV, 0.5f, 1e-6f);
    WeaponReloadRecord r{ptHandler, ptHuman, &z->tQTask};
    FireType_Send(Zoom_GetTaskType(), Weapon_GetReloadEvent(), &r);
    EXPECT_EQ(v->isZoomMode, 0);
    EXPECT_EQ(v->vFOV, 1.0f);
    EXPECT_NE(Weapon_GetOverlay(ptHandler), nullptr);  // until the sight is toggled
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 2);
    Pull(z);  // unzoomed view: zooms in again
    EXPECT_EQ(v->isZoomMode, 1);
    Pull(z);  // and out: the overlay goes
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), nullptr);
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 0);
}

TEST_F(ZoomTest, TheThermalSightTurnsTheGamesInfravisionOnWhileZoomed) {
    Zoom* t = NewSight(ThermoSight_GetTaskType());
    t->eOverlayType = BinocularOverlay_GetTaskType();
    Pull(t);
    EXPECT_EQ(Zoom_IsInfravisionOn(), 1);
    EXPECT_EQ(Weapon_GetThermoVision(ptHandler), 1);
    Pull(t);
    EXPECT_EQ(Zoom_IsInfravisionOn(), 0);
    Pull(t);
    WeaponDeActivateRecord d{ptHandler, ptHuman, nullptr, nullptr};
    FireType_Send(ThermoSight_GetTaskType(), Weapon_GetDeActivateEvent(), &d);
    EXPECT_EQ(Zoom_IsInfravisionOn(), 0);
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 0);
}

TEST_F(ZoomTest, TheBinocularTracksTenHumansAndTheEleventhReplacesTheFirstFartherOne) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(
        QTask_New(ptRoot, BinocularOverlay_GetTaskType(), nullptr, __FILE__, __LINE__));
    BinocularCamera c{};
    c.avRow[0][0] = 1, c.avRow[1][2] = -1, c.avRow[2][1] = 1;  // looking along +y
    c.vFocalX = c.vFocalY = 320, c.vCentreX = 320, c.vCentreY = 240;
    std::vector<QTask*> aptHumans;
    for (int i = 0; i < 11; i++) {
        QTask* p = NewLevelHuman(ptRoot, 20 + i);
        ASSERT_NE(p, nullptr);
        // The first ten from 10 m to 19 m away; the eleventh at 12.5 m.
        const double y = (i < 10 ? 10.0 + i : 12.5) * 4096.0;
        Human_From(p)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{0, y, 0};
        aptHumans.push_back(p);
        if (i == 9) {
            BinocularOverlay_TrackTargets(o, ptHuman, &c, 1000);
            int n = 0;
            for (const BinocularTarget& t : o->atTarget) n += t.ptHuman != nullptr;
            EXPECT_EQ(n, 10);
        }
    }
    // The owner itself is never tracked; it stands behind the camera anyway.
    BinocularOverlay_TrackTargets(o, ptHuman, &c, 2000);
    int nEleventh = -1;
    for (int i = 0; i < BINOCULAR_TARGETS; i++)
        if (o->atTarget[i].ptHuman == aptHumans[10]) nEleventh = i;
    // Entry 3 (13 m) is the first farther than 12.5 m.
    EXPECT_EQ(nEleventh, 3);
    EXPECT_EQ(o->atTarget[3].nFirstSeen, 2000);
    // Unseen for more than three seconds, an entry is freed.
    for (QTask* p : aptHumans) Human_From(p)->isInWorld = 0;
    BinocularOverlay_TrackTargets(o, ptHuman, &c, 5000);
    for (const BinocularTarget& t : o->atTarget) EXPECT_NE(t.ptHuman, nullptr);  // seen 3 s ago
    BinocularOverlay_TrackTargets(o, ptHuman, &c, 5001);
    for (const BinocularTarget& t : o->atTarget) EXPECT_EQ(t.ptHuman, nullptr);
}

TEST_F(ZoomTest, TheHumansWeaponAimsFromItsView) {
    v->tPos = Vector3d{100.0, 200.0, 7000.0};
    Math_MatrixRotation(&v->tOrientation, 0.1f, 0.0f, 0.5f);
    WeaponParentParameters p{};
    QTask_TriggerOptionalQTaskEvent(ptHuman, Weapon_GetParentParametersEvent(), &p);
    EXPECT_EQ(p.avPosition[2], 7000.0);
    EXPECT_EQ(p.tOrientation.avM[1], v->tOrientation.avM[1]);
}

// Another player's zoom makes no overlay here; while a dead player watches him through his eyes it
// is made, and taken off once he zooms out or is no longer watched. The lobby's camera then shows
// his zoomed view with him as its subject (whose display draws the overlay), and not after.
TEST_F(ZoomTest, AWatchedPlayersZoomedSightShowsItsOverlayToTheWatcherOnly) {
    Arm("WEAPON_ID_RIFLE");
    z->eOverlayType = BinocularOverlay_GetTaskType();
    z->vZoomStep = 2.0f;
    WeaponTypeFireSlot& t = WeaponType_GetByName("WEAPON_ID_RIFLE")->atSlot[1];
    QReference* ptSaved = t.ptParameters;
    t.ptParameters = QTaskRef_New(&z->tQTask, __FILE__, __LINE__);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    WeaponNetSlotsFake tNet;
    tNet.pfGetLocalId = [] { return 1; };
    tNet.pfGetHumanClientId = [](QTask*) { return 3; };  // the human is another player's
    tNet.Install();
    static QTask* g_ptWatched;
    static int g_isFirstPerson;
    g_ptWatched = ptHuman, g_isFirstPerson = 1;
    LobbyNetSlotsFake tLobby;
    tLobby.pfGetFollowedBody = [](int* pisFirst) {
        *pisFirst = g_isFirstPerson;
        return Human_From(g_ptWatched);
    };
    tLobby.Install();
    Human_From(ptHuman)->isInWorld = 1;
    float vTangent = 0.0f;

    Pull(z);
    ASSERT_EQ(Weapon_GetZoomMode(ptHandler), 2);
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), nullptr) << "another player's zoom shows nothing here";
    Step(1);
    EXPECT_EQ(NetLobby_GetWatchedSight(2, &vTangent), Human_From(ptHuman));
    EXPECT_NEAR(vTangent, 0.5f, 1e-6f) << "the watcher sees the zoomed view";
    EXPECT_EQ(NetLobby_GetWatchedSight(-1, &vTangent), nullptr) << "a player in play watches nobody";
    EXPECT_EQ(vTangent, 1.0f);

    Zoom_ShowWatchedOverlay(ptHuman, 1);
    QTask* ptOverlay = Weapon_GetOverlay(ptHandler);
    ASSERT_NE(ptOverlay, nullptr);
    EXPECT_EQ(QTask_GetType(ptOverlay), BinocularOverlay_GetTaskType());
    EXPECT_EQ(Zoom_GetWatchedOverlay(), ptOverlay);
    Zoom_ShowWatchedOverlay(ptHuman, 1);
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), ptOverlay) << "made once";

    // Watched from behind, or not at all: the overlay goes.
    g_isFirstPerson = 0;
    EXPECT_EQ(NetLobby_GetWatchedSight(2, &vTangent), nullptr);
    Zoom_ShowWatchedOverlay(nullptr, 0);
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), nullptr);
    EXPECT_EQ(Zoom_GetWatchedOverlay(), nullptr);

    // Through his eyes again, until he zooms out.
    g_isFirstPerson = 1;
    Zoom_ShowWatchedOverlay(ptHuman, 1);
    ASSERT_NE(Weapon_GetOverlay(ptHandler), nullptr);
    Pull(z);
    EXPECT_EQ(Weapon_GetZoomMode(ptHandler), 0);
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), nullptr);
    EXPECT_EQ(Zoom_GetWatchedOverlay(), nullptr);
    EXPECT_EQ(NetLobby_GetWatchedSight(2, &vTangent), nullptr);
    Zoom_ShowWatchedOverlay(ptHuman, 1);
    EXPECT_EQ(Weapon_GetOverlay(ptHandler), nullptr) << "nothing to show unzoomed";

    tLobby.Remove();
    tNet.Remove();
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QReference_DeleteAndClear(&t.ptParameters, &QTask_tQTaskRefMemPool);
    t.ptParameters = ptSaved;
}

}  // namespace
