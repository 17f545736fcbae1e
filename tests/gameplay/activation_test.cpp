// The player's activation states with the objects the activation dispatch offers them: a terminal
// hacked, a timed activation finished, a lock picked, a cabinet searched, a C4 bomb placed. Each
// test sets the state as the dispatch would (the object in ptUseObjectRef) and plays ticks of
// input: the grace of the first 20 ticks, the break-off, the completion and the way back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayeractivate.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/placeexplosivetba.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/fire/c4bomb.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/proximitymine.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "gameplay/weapons/projectiles/bombnet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "script/script.h"
#include "support/slot_fake.h"
#include "support/test_wall.h"
#include "task/qtasklist.h"
#include "render/mtp.h"
#include "world/editrigidobj.h"
#include "weapons_fixture.h"

namespace {

SLOTS_FAKE(ActionMenu, ActionMenuSlots, ACTIONMENU_SLOTS);

std::vector<std::pair<int32, int32>>& Messages() {
    static std::vector<std::pair<int32, int32>> a;
    return a;
}

class ActivationTest : public WeaponsTest {
protected:
    float av[HUMANINPUT_CHANNELS] = {};

    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        ObjectEvents_Register();
        Explosion_RegisterTaskTypes();
        ExplodeObject_RegisterTaskType();
        GenericTBA_RegisterTaskType();
        PlaceExplosiveTBA_RegisterTaskType();
        Door_RegisterTaskType();
        Drawer_RegisterTaskType();
        Terminal_RegisterTaskType();
        Bomb_RegisterTaskType();
        C4Bomb_RegisterTaskTypes();
        StationaryGun_RegisterTaskType();
        Messages().clear();
        HumanPlayer_SetActivateSender([](HumanPlayer*, int32 eKind, int32 nValue) {
            Messages().push_back({eKind, nValue});
        });
    }
    void UnregisterAfterWeapons() override {
        HumanPlayer_SetActivateSender(nullptr);
        StationaryGun_UnregisterTaskType();
        C4Bomb_UnregisterTaskTypes();
        Bomb_UnregisterTaskType();
        Terminal_UnregisterTaskType();
        Drawer_UnregisterTaskType();
        Door_UnregisterTaskType();
        PlaceExplosiveTBA_UnregisterTaskType();
        GenericTBA_UnregisterTaskType();
        ExplodeObject_UnregisterTaskType();
        Explosion_UnregisterTaskTypes();
        ObjectEvents_Unregister();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        return QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    int32 State() { return P()->tHuman.State.nStateState; }
    template <typename T>
    T* New(uint16 eType) {
        QTask* p = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return reinterpret_cast<T*>(p);
    }
    // The dispatch's part: the object in use, then the state.
    void Enter(void* ptObject, int32 nState, int32 ePose = HUMAN_POSE_STAND) {
        P()->tHuman.Damage.vLimit = 100.0f;  // a player made without a level file has none
        Tick({{HUMANINPUT_ACTIVATE, 1.0f}});  // the machines have started
        P()->tHuman.ePose = ePose;
        P()->tHuman.ptUseObjectRef = QTaskRef_New(static_cast<QTask*>(ptObject), __FILE__, __LINE__);
        HumanPlayer_SetBodyState(P(), nState);
    }
    void Tick(std::initializer_list<std::pair<int32, float>> atSet = {}) {
        for (float& v : av) v = 0.0f;
        av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        for (const auto& t : atSet) av[t.first] = t.second;
        HumanUpdateContext tContext = {av};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
    }
    // n ticks with the activate button held, except on the tick nReleased (1-based; 0 none).
    void Hold(int32 n, int32 nReleased = 0) {
        for (int32 i = 1; i <= n; i++) {
            if (i == nReleased) Tick();
            else Tick({{HUMANINPUT_ACTIVATE, 1.0f}});
        }
    }
};

// The object of each timed member, with a time of 2 s (60 ticks).
enum Member { TERMINAL, GENERIC, DOOR, CABINET };
struct GraceCase {
    const char* zName;
    Member eMember;
    int32 nReleased;
    bool isStillIn;
};
class ActivationGraceCases : public ActivationTest, public ::testing::WithParamInterface<GraceCase> {
protected:
    int32 EnterMember(Member e) {
        switch (e) {
            case TERMINAL: {
                Terminal* t = New<Terminal>(Terminal_GetTaskType());
                t->vHackTime = 2.0f;
                Enter(t, 40);
                return 40;
            }
            case GENERIC: {
                GenericTBA* g = New<GenericTBA>(GenericTBA_GetTaskType());
                g->vActivateTime = 2.0f;
                Enter(g, 42);
                return 42;
            }
            case DOOR: {
                Door* d = New<Door>(Door_GetTaskType());
                d->vPickTime = 2.0f;
                Enter(d, 38);
                return 38;
            }
            case CABINET: {
                Cabinet* c = New<Cabinet>(Cabinet_GetTaskType());
                c->vSearchTime = 2.0f;
                Enter(c, 39);
                return 39;
            }
        }
        return -1;
    }
};
TEST_P(ActivationGraceCases, LettingGoInTheFirstTwentyTicksIsForgivenAndOnTheTwentyFirstBreaksOff) {
    const GraceCase& c = GetParam();
    const int32 nState = EnterMember(c.eMember);
    ASSERT_EQ(State(), nState);
    EXPECT_EQ(P()->isProgressBar, 1);
    EXPECT_EQ(P()->tHuman.isLockOrientation, 1);
    Hold(c.nReleased, c.nReleased);
    EXPECT_EQ(State() == nState, c.isStillIn) << "state " << State();
    if (!c.isStillIn) {
        EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
        EXPECT_EQ(P()->tHuman.ptUseObjectRef, nullptr);
        EXPECT_EQ(P()->isProgressBar, 0);
        EXPECT_EQ(P()->tHuman.isLockOrientation, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Members, ActivationGraceCases,
    ::testing::Values(GraceCase{"HackReleasedAt20", TERMINAL, 20, true}, GraceCase{"HackReleasedAt21", TERMINAL, 21, false},
                      GraceCase{"TBAReleasedAt1", GENERIC, 1, true}, GraceCase{"TBAReleasedAt21", GENERIC, 21, false},
                      GraceCase{"PickReleasedAt20", DOOR, 20, true}, GraceCase{"PickReleasedAt21", DOOR, 21, false},
                      GraceCase{"SearchReleasedAt20", CABINET, 20, true},
                      GraceCase{"SearchReleasedAt21", CABINET, 21, false}),
    [](const ::testing::TestParamInfo<GraceCase>& i) { return std::string(i.param.zName); });

TEST_F(ActivationTest, AHackCompletesAfterItsTimeAndTheCrouchedPlayerCrouchesAgain) {
    Terminal* t = New<Terminal>(Terminal_GetTaskType());
    t->vHackTime = 1.0f;
    Enter(t, 40, HUMAN_POSE_CROUCH);
    EXPECT_EQ(HumanPlayer_GetPoseBeforeAction(P()), HUMAN_POSE_CROUCH);
    EXPECT_EQ(P()->tHuman.ePose, HUMAN_POSE_STAND);
    // The action menu is kept hidden for 10 ticks on every tick of the action.
    ActionMenuSlotsFake tMenu;
    std::vector<int32> anHidden;
    tMenu.pfSetHidden = [&](int32 nTicks) { anHidden.push_back(nTicks); };
    tMenu.Install();
    Hold(29);
    EXPECT_EQ(t->isHackRequest, 0);
    EXPECT_EQ(State(), 40);
    EXPECT_GE(anHidden.size(), 29u);
    for (int32 n : anHidden) EXPECT_EQ(n, 10);
    Hold(1);
    EXPECT_EQ(t->isHackRequest, 1);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
}

// What the action menu draws for an object: the picture handed to its icon drawer and the place.
struct DrawnItem {
    const Font* ptPicture = nullptr;
    float vX = 0.0f;
    int nCalls = 0;
};
// Each action-menu picture stands for a record of its own, so that the drawn one is known.
struct ActionItemPictures {
    Font atPicture[LEVELOBJECT_ACTION_ITEMS] = {};
    ActionMenuSlotsFake tMenu;
    DrawnItem tDrawn;
    ActionItemPictures() {
        for (int32 i = 0; i < LEVELOBJECT_ACTION_ITEMS; i++) LevelObject_SetActionItemPicture(i, &atPicture[i]);
        tMenu.pfDrawItem = [this](const Font* f, ActionMenuDrawRecord* r) { tDrawn = {f, r->vX, tDrawn.nCalls + 1}; };
        tMenu.Install();
    }
    ~ActionItemPictures() { LevelObject_FreeActionItemPictures(); }
    // The menu's "DrawActionItem" to the drawer at x = 175.
    DrawnItem Draw(QTask* ptDrawer) {
        tDrawn = {};
        ActionMenuDrawRecord r = {0, 175.0f, 390.0f, 0.0f, 0.0f, nullptr};
        QTask_TriggerOptionalQTaskEvent(ptDrawer, LevelObject_GetDrawActionItemEvent(), &r);
        return tDrawn;
    }
};

TEST_F(ActivationTest, TheActionMenuDrawsTheChosenPictureOfAGenericActionAndTheC4OfABombArea) {
    ActionItemPictures t;
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    const DrawnItem tArea = t.Draw(&a->tQTask);
    EXPECT_EQ(tArea.ptPicture, &t.atPicture[LevelObject_FindActionItem("STATUSSCREEN:a_c4.spr")]);
    EXPECT_FLOAT_EQ(tArea.vX, 175.0f);
    const struct {
        const char* zSprite;
        int nCalls;  // an unknown name draws nothing
    } atCases[] = {{"STATUSSCREEN:a_turnwheel.spr", 1}, {"STATUSSCREEN:a_drag.spr", 1}, {"STATUSSCREEN:none.spr", 0}};
    for (const auto& c : atCases) {
        GenericTBA* g = New<GenericTBA>(GenericTBA_GetTaskType());
        g->zSprite = static_cast<char*>(MEM_ALLOC((int32)strlen(c.zSprite) + 1, 1));
        memcpy(g->zSprite, c.zSprite, strlen(c.zSprite) + 1);
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        const DrawnItem tDrawn = t.Draw(reinterpret_cast<QTask*>(g));
        EXPECT_EQ(tDrawn.nCalls, c.nCalls) << c.zSprite;
        if (c.nCalls) {
            EXPECT_EQ(tDrawn.ptPicture, &t.atPicture[LevelObject_FindActionItem(c.zSprite)]) << c.zSprite;
        }
    }
}

TEST_F(ActivationTest, PlacingC4GoesOnWhileActivateOrFireIsHeldWithoutGrace) {
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    Enter(a, 43);
    EXPECT_EQ(a->isInUse, 1);
    EXPECT_EQ(P()->nHumanPlayerActivateTime, 142);
    for (int i = 0; i < 30; i++) Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(State(), 43);
    Tick();  // neither held: broken off at once
    EXPECT_NE(State(), 43);
    EXPECT_EQ(a->isInUse, 0);
}

TEST_F(ActivationTest, DefusingHasTheGraceAndTakes600Ticks) {
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    BombRecord r{};
    r.vExplodeSeconds = 90.0f;
    r.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    ASSERT_EQ(C4Bomb_ArmInArea(&r), a);
    Enter(a, 43);
    EXPECT_EQ(P()->nHumanPlayerActivateTime, 600);
    Hold(20, 5);
    EXPECT_EQ(State(), 43);
    Tick();
    EXPECT_NE(State(), 43);
}

struct DoorCase {
    const char* zName;
    uint8 isOpen, isOpenDoor, isClosed;
    float vSlider;
    std::vector<std::pair<int32, int32>> atMessages;
};
class DoorPickCases : public ActivationTest, public ::testing::WithParamInterface<DoorCase> {};
TEST_P(DoorPickCases, ADoorOnTheMoveIsPickedSilently) {
    const DoorCase& c = GetParam();
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Door* d = New<Door>(Door_GetTaskType());
    d->vPickTime = 1.0f;
    d->isOpen = c.isOpen, d->isOpenDoor = c.isOpenDoor, d->isClosed = c.isClosed, d->vSlider = c.vSlider;
    Enter(d, 38);
    Hold(30);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(Messages(), c.atMessages);
}
INSTANTIATE_TEST_SUITE_P(
    States, DoorPickCases,
    ::testing::Values(DoorCase{"Closed", 0, 0, 1, 0.0f, {{2, 0}, {2, 1}}},
                      DoorCase{"Opening", 0, 1, 0, 0.3f, {}},
                      DoorCase{"Closing", 0, 0, 0, 0.3f, {}}),
    [](const ::testing::TestParamInfo<DoorCase>& i) { return std::string(i.param.zName); });

struct SpotCase {
    const char* zName;
    double vAhead, vSide;  // metres from the eye, in the view's axes
    uint8 isActive;
    bool isChosen;
};
class PlaceExplosiveCases : public ActivationTest, public ::testing::WithParamInterface<SpotCase> {};
TEST_P(PlaceExplosiveCases, TheSpotAnswersInReachAheadOnly) {
    const SpotCase& c = GetParam();
    PlaceExplosiveTBA* x = New<PlaceExplosiveTBA>(PlaceExplosiveTBA_GetTaskType());
    x->tGenericTBA.isActive = c.isActive;
    // The spot's point 1 is at the origin (it has no model); the eye stands back from it.
    GameActivateSearch q{};
    static const float avAlongX[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // forward is world +x
    const Vector3d tEye{-c.vAhead * 4096.0, c.vSide * 4096.0, 0.0};
    LevelObject_InitActivateQuery(&q, &tEye, avAlongX);
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(x), ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), &q);
    EXPECT_EQ(q.ptBest == reinterpret_cast<QTask*>(x), c.isChosen);
    int32 nAnswer = 0;
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(x), ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), &nAnswer);
    EXPECT_EQ(nAnswer, 12);
}
INSTANTIATE_TEST_SUITE_P(
    Reach, PlaceExplosiveCases,
    ::testing::Values(SpotCase{"At074", 0.74, 0.0, 1, true}, SpotCase{"At075", 0.75, 0.0, 1, false},
                      SpotCase{"Behind", -0.5, 0.0, 1, false}, SpotCase{"LevelSideways", 0.0, 0.5, 1, false},
                      SpotCase{"Inactive", 0.5, 0.0, 0, false}),
    [](const ::testing::TestParamInfo<SpotCase>& i) { return std::string(i.param.zName); });

TEST_F(ActivationTest, FixingAChargeLaysTheNamedPropFlatOnTheSpotAndFinishesTheSpot) {
    QTask* ptProp = QTask_New(ptRoot, EditRigidObj_GetType(), nullptr, __FILE__, __LINE__);
    EditRigidObj* e = reinterpret_cast<EditRigidObj*>(ptProp);
    e->vPositionParam = Vector3d{40960.0, 40960.0, 4096.0};
    LevelQTaskID_Set(9, ptProp);
    PlaceExplosiveTBA* x = New<PlaceExplosiveTBA>(PlaceExplosiveTBA_GetTaskType());
    x->nTaskToPlace = 9;
    x->tGenericTBA.vActivateTime = 1.0f;
    Enter(x, 44);
    const Vector3d P = Game_GetObjectPointPosition(reinterpret_cast<QTask*>(x), 1);
    EXPECT_EQ(e->vPositionParam.vX, P.vX);
    EXPECT_EQ(e->vPositionParam.vY, P.vY);
    EXPECT_NEAR(std::fabs(e->tOrientationParam.avM[8]), 0.0, 1e-5);  // its up axis lies in the surface
    Hold(30);
    EXPECT_EQ(x->tGenericTBA.isFinishRequest, 1);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
}

/*
==============================================================================
THE STATIONARY GUN
==============================================================================
*/
class StationaryGunTest : public ActivationTest {
protected:
    StationaryGun* Gun(int32 nAmmo) {
        StationaryGun* g = reinterpret_cast<StationaryGun*>(
            QTask_New(ptRoot, StationaryGun_GetTaskType(), nullptr, __FILE__, __LINE__));
        strcpy(g->zWeaponId, "WEAPON_ID_RIFLE");
        g->nAmmo = nAmmo;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return g;
    }
    void Man(StationaryGun* g) {
        StationaryGunActivation a{ptHuman, 0};
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &a);
    }
    static void Run(StationaryGun* g, int32 n = 1) {
        for (int32 i = 0; i < n; i++) QTask_TriggerOptionalQTaskEventNoContext(reinterpret_cast<QTask*>(g), QTASK_EVENT_RUN);
    }
};

TEST_F(StationaryGunTest, UnlimitedAmmoOrALoadedClipFromTheRoundsGiven) {
    StationaryGun* u = Gun(-1);
    EXPECT_EQ(Weapon_GetUnlimitedAmmo(u->ptHandler), 1);
    StationaryGun* g = Gun(100);
    EXPECT_EQ(Weapon_GetUnlimitedAmmo(g->ptHandler), 0);
    for (int i = 0; i < 200; i++) Weapon_RunDelayed(g->ptHandler);
    WeaponFireTypeInfo t{};
    Weapon_GetActiveFireTypeInfo(g->ptHandler, 0, &t);
    EXPECT_GT(t.nLoaded, 0);
    EXPECT_EQ(t.nLoaded + t.nSpare, 100);
}

struct AimCase {
    const char* zName;
    float vTurn, vLook;  // one tick's input
    float vYawDegrees, vPitchDegrees;
    uint32 bClamp;
};
class StationaryGunAimCases : public StationaryGunTest, public ::testing::WithParamInterface<AimCase> {};
TEST_P(StationaryGunAimCases, TheAimIsWrappedThenHeldWithinTheLimits) {
    const AimCase& c = GetParam();
    StationaryGun* g = Gun(-1);
    Man(g);
    Human* h = &P()->tHuman;
    h->avChannel[HUMANINPUT_TURN] = c.vTurn;
    h->avChannel[HUMANINPUT_LOOK] = c.vLook;
    Run(g);
    EXPECT_NEAR(g->vYaw * 180.0 / M_PI, c.vYawDegrees, 1e-3);
    EXPECT_NEAR(g->vPitch * 180.0 / M_PI, c.vPitchDegrees, 1e-3);
    EXPECT_EQ(g->bClamp, c.bClamp);
}
INSTANTIATE_TEST_SUITE_P(
    Limits, StationaryGunAimCases,
    ::testing::Values(AimCase{"Within", -0.25f, 0.1f, 45.0f, 18.0f, 0},
                      AimCase{"SidewaysLimit", -0.6f, 0.0f, 90.0f, 0.0f, STATIONARYGUN_CLAMP_YAW},
                      AimCase{"OtherSide", 0.6f, 0.0f, -90.0f, 0.0f, STATIONARYGUN_CLAMP_YAW},
                      AimCase{"WrappedFirst", -2.2f, 0.0f, 36.0f, 0.0f, 0},
                      AimCase{"UpLimit", 0.0f, 0.2f, 0.0f, 25.0f, STATIONARYGUN_CLAMP_PITCH},
                      AimCase{"DownLimit", 0.0f, -0.2f, 0.0f, -25.0f, STATIONARYGUN_CLAMP_PITCH}),
    [](const ::testing::TestParamInfo<AimCase>& i) { return std::string(i.param.zName); });

struct DroopCase {
    const char* zName;
    int32 nRuns;
    float vDegrees;
};
class StationaryGunDroopCases : public StationaryGunTest, public ::testing::WithParamInterface<DroopCase> {};
TEST_P(StationaryGunDroopCases, AnUnmannedBarrelDroopsToNinetyPercentAtFiveDegreesATick) {
    StationaryGun* g = Gun(-1);
    Run(g, GetParam().nRuns);
    EXPECT_NEAR(g->vAppliedPitch * 180.0 / M_PI, GetParam().vDegrees, 1e-3);
}
INSTANTIATE_TEST_SUITE_P(Ticks, StationaryGunDroopCases,
                         ::testing::Values(DroopCase{"One", 1, -5.0f}, DroopCase{"Four", 4, -20.0f},
                                           DroopCase{"Five", 5, -22.5f}, DroopCase{"Many", 30, -22.5f}),
                         [](const ::testing::TestParamInfo<DroopCase>& i) { return std::string(i.param.zName); });

TEST_F(StationaryGunTest, ShotsStartTwoMetresAheadOfThePlayersViewWithinThePrecision) {
    StationaryGun* g = Gun(-1);
    WeaponParentParameters r{};
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), Weapon_GetParentParametersEvent(), &r);
    EXPECT_EQ(r.avPosition[0], 0.0);  // nobody at the gun: nothing answered
    Man(g);
    g->vPrecision = 2.0f;
    const Vector3d E = HumanView_GetEyeOffset(&P()->tHuman);
    const float* f = Human_GetOrientation(&P()->tHuman)->avM;
    for (int i = 0; i < 20; i++) {
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), Weapon_GetParentParametersEvent(), &r);
        const double d[3] = {r.avPosition[0] - E.vX, r.avPosition[1] - E.vY, r.avPosition[2] - E.vZ};
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 8192.0, 0.01);
        const float* a = r.tOrientation.avM;
        const double vCos = a[1] * f[1] + a[4] * f[4] + a[7] * f[7];
        EXPECT_GE(vCos, std::cos(2.0 * M_PI / 180.0) - 1e-5);
    }
}

TEST_F(StationaryGunTest, TheManningPlayerLeavesOnAFreshPressOfActivate) {
    StationaryGun* g = Gun(-1);
    Enter(g, 41);
    Man(g);
    EXPECT_EQ(g->isInUse, 1);
    EXPECT_EQ(P()->isLockAction, 1);
    Hold(10);  // still held from the entry: no fresh press
    EXPECT_EQ(State(), 41);
    Tick();
    Tick({{HUMANINPUT_ACTIVATE, 1.0f}});
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(g->isInUse, 0);
    EXPECT_EQ(g->ptUser, nullptr);
    EXPECT_EQ(P()->isLockAction, 0);
    EXPECT_EQ(P()->tHuman.ptUseObjectRef, nullptr);
}

// A gun on the content's mount ("gunmount": the grip at point 0, the pivot 1.4 m up at point 1)
// with the content's gun as its weapon's model, at the origin facing +y.
class MountedGunTest : public StationaryGunTest {
protected:
    MTPFile* ptPackage = nullptr;
    void RegisterAfterWeapons() override {
        HumanView_RegisterTaskType();  // the gunner's view
        StationaryGunTest::RegisterAfterWeapons();
        namespace fs = std::filesystem;
        for (const char* z : {"explosives.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_EXPLOSIVE_MODELS) / z, z, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ptPackage = MTP_LoadFile("explosives");
    }
    void UnregisterAfterWeapons() override {
        if (ptPackage) MTP_FreeFile(ptPackage);
        StationaryGunTest::UnregisterAfterWeapons();
        HumanView_UnregisterTaskType();
    }
    StationaryGun* MountedGun() {
        strcpy(WeaponType_GetByName("WEAPON_ID_RIFLE")->zFixedModel, "gunmount_m2hb");
        StationaryGun* g = reinterpret_cast<StationaryGun*>(
            QTask_New(ptRoot, StationaryGun_GetTaskType(), nullptr, __FILE__, __LINE__));
        strcpy(g->zHolderModel, "gunmount");
        strcpy(g->zWeaponId, "WEAPON_ID_RIFLE");
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return g;
    }
    HumanView* View() { return reinterpret_cast<HumanView*>(P()->tHuman.ptHumanView); }
};

// Manned, the barrel (the weapon's model) turns about the pivot with the look and turn input and
// carries the muzzle flashes; the gunner's view sits 0.5 m behind and 0.2 m above the pivot,
// looking along the barrel; released, the view is his own again.
TEST_F(MountedGunTest, TheBarrelTurnsAboutThePivotWithTheViewBehindItUntilReleased) {
    ASSERT_NE(ptPackage, nullptr);
    StationaryGun* g = MountedGun();
    ASSERT_NE(g->ptWeaponModel, nullptr);
    ASSERT_NE(View(), nullptr);
    EXPECT_NEAR(g->tBarrelPosition.vZ, 1.4 * 4096.0, 0.01);
    Man(g);
    Human* h = &P()->tHuman;
    h->avChannel[HUMANINPUT_TURN] = -0.25f;  // 45 degrees to the left
    h->avChannel[HUMANINPUT_LOOK] = 0.1f;    // 18 degrees up
    Run(g);
    const float* M = g->ptWeaponModel->tModelObj.tOrientation.avM;
    EXPECT_NEAR(M[7], std::sin(18.0 * M_PI / 180.0), 1e-5);
    EXPECT_NEAR(M[1], -std::sin(45.0 * M_PI / 180.0) * std::cos(18.0 * M_PI / 180.0), 1e-5);
    const Vector3d& w = g->ptWeaponModel->tModelObj.tDynCubeObj.tQObj.tPosition;
    EXPECT_NEAR(w.vZ, g->tBarrelPosition.vZ, 1e-6);
    WeaponObjectRequest tRequest{nullptr, 0, 0};
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), Weapon_GetWeaponObjectEvent(), &tRequest);
    EXPECT_EQ(tRequest.ptObject, &g->ptWeaponModel->tModelObj);
    ASSERT_EQ(View()->isOverride, 1);
    const Vector3d& e = View()->tOverridePos;
    const double d[3] = {e.vX - w.vX, e.vY - w.vY, e.vZ - w.vZ};
    EXPECT_NEAR(d[0] * M[1] + d[1] * M[4] + d[2] * M[7], -2048.0, 0.01);  // behind, along the barrel
    EXPECT_NEAR(d[0] * M[2] + d[1] * M[5] + d[2] * M[8], 819.2, 0.01);    // above it
    EXPECT_EQ(std::memcmp(View()->tOverrideOrientation.avM, M, sizeof(float) * 9), 0);
    h->avChannel[HUMANINPUT_TURN] = h->avChannel[HUMANINPUT_LOOK] = 0.0f;
    StationaryGun_Release(g);
    EXPECT_EQ(View()->isOverride, 0);
    Run(g);
    EXPECT_EQ(View()->isOverride, 0);
}

// A computer key while manning steps the gunner back and opens the mission computer; the gun stays
// his, without him at it, until the key again puts the computer away and he is back at the gun.
TEST_F(MountedGunTest, AComputerKeyAtTheGunOpensTheComputerAndComesBackToIt) {
    StationaryGun* g = MountedGun();
    Enter(g, 41);
    Man(g);
    Tick();
    ASSERT_EQ(g->ptUser, ptHuman);
    Tick({{HUMANINPUT_COMPUTER_MAP, 1.0f}});
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_MISSION_COMPUTER);
    EXPECT_EQ(P()->tHuman.State.nStateState, HUMANPLAYER_STATE_MISSION_COMPUTER);
    EXPECT_EQ(g->ptUser, nullptr);
    EXPECT_EQ(g->isInUse, 1);
    Tick();
    Tick({{HUMANINPUT_COMPUTER_MAP, 1.0f}});  // no computer slots here: any key puts it away
    EXPECT_EQ(P()->tHuman.State.nStateState, 41);
    EXPECT_EQ(g->ptUser, ptHuman);
}

/*
==============================================================================
CHARGES: C4, REMOTE BOMBS AND MINES
==============================================================================
*/
// The player at the origin facing +x and a wall 0.75 m ahead of his eye; the charges' fire types
// fired as the handler fires them (their type with a null task and the request).
class ChargeFireTest : public ActivationTest {
protected:
    std::unique_ptr<Game> ptGame{new Game()};
    QTaskList* ptWalls = nullptr;
    QTask* ptDynamic = nullptr;
    QTask* ptParameters = nullptr;
    static constexpr double kEye = 1.5 * 4096.0;
    static constexpr double kWall = 0.75 * 4096.0;

    void RegisterAfterWeapons() override {
        ActivationTest::RegisterAfterWeapons();
        Mine_RegisterTaskType();
        ProximityMine_RegisterTaskTypes();
        C4Bomb_RegisterFireTypes();
        ptGame->anRandom[0] = 1, ptGame->anRandom[1] = 2, ptGame->anRandom[2] = 3;
        ptGame->ptWorld = World_ptCurrentWorld;
        Game_ptGame = ptGame.get();
        World_ptCurrentWorld->ptOutOfTreeObjects = ptWalls = QTaskList_New(4);
        const QTaskHandlerRow atFilter[] = {
            {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Game_IsOtherTaskCallback}};
        TestWall_New(ptRoot, TestWall_NewType(atFilter, 1), ptWalls, 0.75, nullptr, 0);
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    }
    void UnregisterAfterWeapons() override {
        QTask_Delete(ptDynamic);  // the root, with the wall, has gone already
        World_ptCurrentWorld->ptOutOfTreeObjects = nullptr;
        QTaskList_Free(ptWalls);
        Game_ptGame = nullptr;
        C4Bomb_UnregisterFireTypes();
        ProximityMine_UnregisterTaskTypes();
        Mine_UnregisterTaskType();
        ActivationTest::UnregisterAfterWeapons();
    }
    // The player's request from his eye along the heading (degrees from +x), with the parameters
    // of a new task of the fire type and a weapon type whose fixed model is "113_01_1".
    WeaponFireRecord Request(uint16 eType, float vHeading = 0.0f) {
        if (!ptParameters) ptParameters = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
        WeaponType* ptType = WeaponType_GetByName("WEAPON_ID_KNIFE");
        strcpy(ptType->zFixedModel, "113_01_1");
        WeaponFireRecord r;
        memset(&r, 0, sizeof(r));
        r.ptHandler = ptHandler;
        r.ptOwner = r.ptWeaponObject = ptHuman;
        r.avOrigin[2] = kEye;
        const float h = vHeading * (float)M_PI / 180.0f;
        r.tOrientation = Matrix3{{std::sin(h), std::cos(h), 0, -std::cos(h), std::sin(h), 0, 0, 0, 1}, 0};
        r.ptParameters = ptParameters;
        r.ptWeaponType = ptType;
        return r;
    }
    static void Fire(uint16 eType, WeaponFireRecord* r) { ASSERT_EQ(FireType_Send(eType, Weapon_GetFireEvent(), r), 1); }
    // A standing player on the ground inside an active area.
    C4BombArea* StandInArea() {
        C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
        a->isActive = a->isInside = 1;
        P()->tHuman.State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
        P()->tHuman.ePose = HUMAN_POSE_STAND;
        return a;
    }
    int32 Count(uint16 eType) {
        int32 n = 0;
        for (QTask* q = QTask_GetFirstChildOfType(ptDynamic, eType); q; q = QTask_GetNextSiblingOfType(q, eType)) n++;
        return n;
    }
    template <typename T>
    T* First(uint16 eType) {
        return reinterpret_cast<T*>(QTask_GetFirstChildOfType(ptDynamic, eType));
    }
    void RunDynamic(int32 n) {
        for (int32 i = 0; i < n; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
    }
};

// Fired at the wall: the charge lies on it square to the aim, facing out of it, with the fire
// type's arming time, the server's 90 s, its range and radius; the player starts placing; the
// area's prepared record arms a bomb there that goes off 2700 ticks later.
TEST_F(ChargeFireTest, C4FiredInAnAreaLaysTheChargeOnTheWallAheadAndItsBombGoesOff) {
    C4BombArea* a = StandInArea();
    WeaponFireRecord r = Request(C4Bomb_GetTaskType());
    Fire(C4Bomb_GetTaskType(), &r);
    EXPECT_EQ(a->isOnSurface, 1);
    EXPECT_NEAR(a->tBombRecord.tPosition.vX, kWall, 1e-6);
    EXPECT_NEAR(a->tBombRecord.tPosition.vZ, kEye, 1e-6);
    const float* o = a->tBombRecord.tOrientation.avM;
    EXPECT_NEAR(o[1], -1.0f, 1e-5f);  // facing out of the wall
    EXPECT_STREQ(a->tBombRecord.zName, "113_01_1");
    EXPECT_EQ(a->tBombRecord.vArmSeconds, 0.0f);
    EXPECT_EQ(a->tBombRecord.vExplodeSeconds, 90.0f);
    EXPECT_EQ(a->tBombRecord.vRange, 1.0f);
    EXPECT_EQ(a->tBombRecord.vFalloff, 3.0f);
    EXPECT_EQ(State(), 43);
    EXPECT_EQ(a->isInUse, 1);
    EXPECT_EQ(P()->eCurrentUpperBody, 6);
    EXPECT_EQ(r.nRoundsFired, 0);  // the area holds no bomb yet
    ASSERT_EQ(C4Bomb_ArmInArea(&a->tBombRecord), a);
    Bomb* b = C4BombArea_GetLiveBomb(a);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->tExplode.tPositionParam.vX, kWall, 1e-6);
    EXPECT_STREQ(b->tExplode.zModel, "113_01_1");
    RunDynamic(2699);
    EXPECT_EQ(b->tExplode.isExplode, 0);
    RunDynamic(1);
    EXPECT_EQ(b->tExplode.isExplode, 1);
}

TEST_F(ChargeFireTest, C4WithNoSurfaceAheadLiesAtThePlayersFeet) {
    C4BombArea* a = StandInArea();
    WeaponFireRecord r = Request(C4Bomb_GetTaskType(), 180.0f);
    Fire(C4Bomb_GetTaskType(), &r);
    EXPECT_EQ(a->isOnSurface, 0);
    const Vector3d* f = Human_GetPosition(&P()->tHuman);
    EXPECT_NEAR(a->tBombRecord.tPosition.vX, f->vX, 1e-6);
    EXPECT_NEAR(a->tBombRecord.tPosition.vZ, f->vZ + 614.4, 1e-6);
    EXPECT_EQ(State(), 43);
}

// Placing done in a multiplayer game, the C4 leaves the inventory and the pistol (category 2, no
// category 3 weapon carried) is taken in hand; in single player the C4 stays.
struct PutAwayCase {
    const char* zName;
    int32 eGameMode;
    int32 isC4Left;
};
class C4PutAwayCases : public ChargeFireTest, public ::testing::WithParamInterface<PutAwayCase> {};
TEST_P(C4PutAwayCases, PlacingDoneInAMultiplayerGameLeavesTheC4Behind) {
    WeaponType* ptC4 = WeaponType_GetByName("WEAPON_ID_KNIFE");  // the C4's stand-in, category 9
    ptC4->eCategory = 9;
    Script_RegisterIntConstant("WEAPON_ID_C4BOMB", ptC4->tId.nIndex);
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    Weapon_Add(ptHandler, "WEAPON_ID_KNIFE", 1);
    Weapon_RequestActivate("WEAPON_ID_KNIFE", ptHandler, 0);
    strcpy(ptC4->tId.zId, "WEAPON_ID_C4BOMB");
    C4BombArea* a = StandInArea();
    Enter(a, 43);
    Game_SetGameMode(GetParam().eGameMode);
    for (int32 i = 0; i < 142; i++) Tick({{HUMANINPUT_FIRE, 1.0f}});
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Script_UnregisterSymbol("WEAPON_ID_C4BOMB");
    EXPECT_NE(State(), 43);
    EXPECT_EQ(Item("WEAPON_ID_C4BOMB")->isActive, GetParam().isC4Left);
    if (!GetParam().isC4Left) {
        for (int i = 0; i < 60; i++) Weapon_RunDelayed(ptHandler);
        EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL"));
    }
}
INSTANTIATE_TEST_SUITE_P(Modes, C4PutAwayCases,
                         ::testing::Values(PutAwayCase{"Multiplayer", GAME_GAMEMODE_MULTIPLAYER, 0},
                                           PutAwayCase{"SinglePlayer", GAME_GAMEMODE_SINGLEPLAYER, 1}),
                         [](const ::testing::TestParamInfo<PutAwayCase>& i) { return std::string(i.param.zName); });

enum C4Refusal { NOT_INSIDE, PRONE, IN_THE_AIR, AREA_IN_USE, NOT_THE_PLAYER };
struct C4RefusalCase {
    const char* zName;
    C4Refusal e;
};
class C4RefusalCases : public ChargeFireTest, public ::testing::WithParamInterface<C4RefusalCase> {};
TEST_P(C4RefusalCases, C4IsPlacedOnlyByTheStandingPlayerInAFreeArea) {
    C4BombArea* a = StandInArea();
    WeaponFireRecord r = Request(C4Bomb_GetTaskType());
    switch (GetParam().e) {
        case NOT_INSIDE: a->isInside = 0; break;
        case PRONE: P()->tHuman.ePose = HUMAN_POSE_PRONE; break;
        case IN_THE_AIR: P()->tHuman.State.bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND; break;
        case AREA_IN_USE: a->isInUse = 1; break;
        case NOT_THE_PLAYER: r.ptWeaponObject = nullptr; break;
    }
    const int32 nState = State();
    Fire(C4Bomb_GetTaskType(), &r);
    EXPECT_EQ(a->tBombRecord.vExplodeSeconds, 0.0f);  // nothing prepared
    EXPECT_EQ(State(), nState);
}
INSTANTIATE_TEST_SUITE_P(Refusals, C4RefusalCases,
                         ::testing::Values(C4RefusalCase{"NotInside", NOT_INSIDE}, C4RefusalCase{"Prone", PRONE},
                                           C4RefusalCase{"InTheAir", IN_THE_AIR},
                                           C4RefusalCase{"AreaInUse", AREA_IN_USE},
                                           C4RefusalCase{"NotThePlayer", NOT_THE_PLAYER}),
                         [](const ::testing::TestParamInfo<C4RefusalCase>& i) { return std::string(i.param.zName); });

// A remote bomb has no kick and places nothing while its placement is off (as in play); on, it
// lays a remote bomb on the wall.
TEST_F(ChargeFireTest, ARemoteBombPlacesNothingUntilItsPlacementIsOn) {
    WeaponFireRecord r = Request(RemoteBomb_GetTaskType());
    r.vKickAlpha = r.vKickGamma = 1.0f;
    Fire(RemoteBomb_GetTaskType(), &r);
    EXPECT_EQ(r.vKickAlpha, 0.0f);
    EXPECT_EQ(r.vKickGamma, 0.0f);
    EXPECT_EQ(r.nRoundsFired, 0);
    EXPECT_EQ(Count(Bomb_GetTaskType()), 0);
    reinterpret_cast<C4Bomb*>(ptParameters)->isPlacementEnabled = 1;
    Fire(RemoteBomb_GetTaskType(), &r);
    ASSERT_EQ(Count(Bomb_GetTaskType()), 1);
    Bomb* b = First<Bomb>(Bomb_GetTaskType());
    EXPECT_EQ(b->isRemote, 1);
    EXPECT_NEAR(b->tExplode.tPositionParam.vX, kWall, 1e-6);
    EXPECT_EQ(r.nRoundsFired, 1);
    EXPECT_EQ(r.nFireDelay, 1800);
}

// Both mines lie on the wall and use one round; the proximity mine arms itself, the remote mine
// waits for the map computer's trigger and goes off nine ticks after it.
TEST_F(ChargeFireTest, AMineIsLaidOnTheWallWithOneRoundAndTheRemoteOneGoesOffOnItsTrigger) {
    WeaponFireRecord r = Request(ProximityMine_GetTaskType());
    Fire(ProximityMine_GetTaskType(), &r);
    EXPECT_EQ(r.nRoundsFired, 1);
    ASSERT_EQ(Mine_GetCount(), 1);
    EXPECT_EQ(Mine_Get(0)->isRemoteMine, 0);
    EXPECT_NEAR(Mine_Get(0)->tExplode.tPositionParam.vX, kWall, 1e-6);
    ptParameters = nullptr;
    r = Request(RemoteMine_GetTaskType());
    Fire(RemoteMine_GetTaskType(), &r);
    EXPECT_EQ(r.nRoundsFired, 1);
    EXPECT_EQ(r.vKickAlpha, 0.01f);
    ASSERT_EQ(Mine_GetCount(), 2);
    Mine* m = Mine_Get(1);
    EXPECT_EQ(m->isRemoteMine, 1);
    EXPECT_EQ(m->nTimeBeforeArm, 60);
    RunDynamic(200);
    EXPECT_EQ(m->tExplode.isExplode, 0);  // humans or not, it waits
    Mine_TriggerRemote(m);
    RunDynamic(8);
    EXPECT_EQ(m->tExplode.isExplode, 0);
    RunDynamic(1);
    EXPECT_EQ(m->tExplode.isExplode, 1);
}

TEST_F(ChargeFireTest, ARemoteMineIsNotLaidInAMultiplayerGame) {
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    WeaponFireRecord r = Request(RemoteMine_GetTaskType());
    Fire(RemoteMine_GetTaskType(), &r);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(r.nRoundsFired, 0);
    EXPECT_EQ(Mine_GetCount(), 0);
    EXPECT_EQ(r.vKickAlpha, 0.01f);
}

// A spot whose placement point lies beyond the wall: the charge goes on the wall, where the line
// from the point to the player's eye meets it, and the player half a metre back from it.
TEST_F(ChargeFireTest, AChargeIsFixedOnTheSurfaceBetweenTheSpotAndTheEye) {
    QTask* ptProp = QTask_New(ptRoot, EditRigidObj_GetType(), nullptr, __FILE__, __LINE__);
    EditRigidObj* e = reinterpret_cast<EditRigidObj*>(ptProp);
    LevelQTaskID_Set(9, ptProp);
    PlaceExplosiveTBA* x = New<PlaceExplosiveTBA>(PlaceExplosiveTBA_GetTaskType());
    x->nTaskToPlace = 9;
    reinterpret_cast<ModelObj*>(x)->tDynCubeObj.tQObj.tPosition = Vector3d{1.0 * 4096.0, 0.0, kEye};
    Enter(x, 44);
    EXPECT_NEAR(e->vPositionParam.vX, kWall, 1e-6);
    EXPECT_NEAR(std::fabs(e->tOrientationParam.avM[8]), 0.0, 1e-5);  // flat against the wall
    EXPECT_LT(Human_GetPosition(&P()->tHuman)->vX, kWall - 1000.0);  // on his side of it
}

/*
==============================================================================
THE BOMB AREA AND THE PLAYER
==============================================================================
*/
SLOTS_FAKE(BombNet, BombNetSlots, BOMBNET_SLOTS);

// An active area round the player: each tick it tells whether he stands in it and, when he carries
// the C4 (category 9), offers itself in the action menu and asks his hands to place it.
struct NoticeCase {
    const char* zName;
    double vAreaX;  // metres from the player
    bool isCarryingC4;
    int32 isInside, isRequest;
};
class BombAreaNoticeCases : public ChargeFireTest, public ::testing::WithParamInterface<NoticeCase> {};
TEST_P(BombAreaNoticeCases, AnActiveAreaNoticesThePlayerCarryingC4) {
    const NoticeCase& c = GetParam();
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    a->tPosition = Vector3d{c.vAreaX * 4096.0, 0.0, 0.0};
    QTask_TriggerQTaskEvent(&a->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    a->isActive = 1;  // its expression has been true
    if (c.isCarryingC4) {
        WeaponType_GetByName("WEAPON_ID_KNIFE")->eCategory = 9;
        Weapon_Add(ptHandler, "WEAPON_ID_KNIFE", 1);
    }
    P()->tHuman.State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    P()->isC4BombRequest = 0;
    ActionMenuSlotsFake tMenu;
    std::vector<QTask*> aptOffered;
    tMenu.pfSetItem = [&](QTask* ptObject, QTask* ptDrawer, ActionMenuAction nAction) {
        EXPECT_EQ(ptDrawer, nullptr);  // the menu draws the area's item
        EXPECT_EQ(nAction, 0);
        aptOffered.push_back(ptObject);
    };
    tMenu.Install();
    QTask_TriggerOptionalQTaskEventNoContext(&a->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(a->isInside, c.isInside);
    EXPECT_EQ(P()->isC4BombRequest, c.isRequest);
    EXPECT_EQ(aptOffered, c.isRequest ? std::vector<QTask*>{&a->tQTask} : std::vector<QTask*>{});
}
INSTANTIATE_TEST_SUITE_P(Places, BombAreaNoticeCases,
                         ::testing::Values(NoticeCase{"InsideWithC4", 0.2, true, 1, 1},
                                           NoticeCase{"InsideWithout", 0.2, false, 1, 0},
                                           NoticeCase{"Outside", 3.0, true, 0, 0}),
                         [](const ::testing::TestParamInfo<NoticeCase>& i) { return std::string(i.param.zName); });

// A player of the defending team within 2 m of the placed bomb starts defusing it with Activate;
// farther off, or of the other team, he does not; holding the button does not start it twice.
struct DefuseCase {
    const char* zName;
    double vBombX;  // metres from the player
    bool isDefender;
    bool isDefusing;
};
class BombAreaDefuseCases : public ChargeFireTest, public ::testing::WithParamInterface<DefuseCase> {};
TEST_P(BombAreaDefuseCases, ADefenderNearThePlacedBombStartsDefusing) {
    const DefuseCase& c = GetParam();
    BombNetSlotsFake tNet;
    const int32 eTeam = P()->tHuman.eTeam;
    tNet.pfGetDefendingTeam = [&] { return c.isDefender ? eTeam : eTeam + 1; };
    tNet.Install();
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    a->tDimensions = Vector3{8.0f * 4096.0f, 8.0f * 4096.0f, 8.0f * 4096.0f};
    QTask_TriggerQTaskEvent(&a->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    BombRecord r{};
    r.eKind = BOMBRECORD_PLACED;
    r.tPosition = Vector3d{c.vBombX * 4096.0, 0.0, 0.0};
    r.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    r.vExplodeSeconds = 90.0f;
    ASSERT_EQ(C4Bomb_ArmInArea(&r), a);
    P()->tHuman.avChannel[HUMANINPUT_ACTIVATE] = 1.0f;
    QTask_TriggerOptionalQTaskEventNoContext(&a->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(State() == 43, c.isDefusing);
    if (!c.isDefusing) return;
    EXPECT_EQ(a->isInUse, 1);
    const int32 nTimer = P()->nHumanPlayerActivateTime;
    EXPECT_EQ(nTimer, 600);
    P()->nHumanPlayerActivateTimer = 5;
    QTask_TriggerOptionalQTaskEventNoContext(&a->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(P()->nHumanPlayerActivateTimer, 5);  // not started again
}
INSTANTIATE_TEST_SUITE_P(Players, BombAreaDefuseCases,
                         ::testing::Values(DefuseCase{"DefenderNear", 1.5, true, true},
                                           DefuseCase{"DefenderFar", 2.5, true, false},
                                           DefuseCase{"Attacker", 1.5, false, false}),
                         [](const ::testing::TestParamInfo<DefuseCase>& i) { return std::string(i.param.zName); });

}  // namespace
