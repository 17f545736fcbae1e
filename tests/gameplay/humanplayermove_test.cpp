// The player's movement through its body machine, driven by input records tick by tick on geometry
// made of boxes and a water body: crouching and standing where there is room, the crawl's sixteen
// directions, water that ends a crawl, a crouch and a walk; jumps (none on an elevator, a crouched
// one lands crouched), the hard landing's damage and sound, a fall into deep water; swimming; the
// ladder's start rung, its short-ladder refusal, its steps and its ends; a wire climb; and the
// activation dispatch's kinds that need no fresh press, and its door message of a multiplayer
// client, received by a server on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/bytes.h"
#include "environment/water.h"
#include "game/data/humanplayerconfig.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/elevator.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/wire.h"
#include "gameplay/weapons/fire/firetype.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "support/box_world.h"
#include "support/forked_client.h"
#include "support/free_port.h"
#include "support/network_rows.h"
#include "support/point_model.h"
#include "task/delayedrun.h"
#include "weapons_fixture.h"

namespace {

// World units in a metre. Positions and sizes in the tests are written in metres and multiplied by
// this, while speeds are in units per tick.
const double M = 4096.0;

std::vector<std::string>& Heard() {
    static std::vector<std::string> a;
    return a;
}

// Builds a real player in a small world and drives it by hand. Tick hands one input record
// straight to the body's update event, so no input task is involved; Place, Box, Floor and Lake
// lay out the surroundings in metres; Climb goes through the activation dispatch the way a key
// press would. The tests read the outcome mostly from the body's state, position and carried
// velocity.
class PlayerMoveTest : public WeaponsTest {
protected:
    TestBoxTypes tBoxes;
    float av[HUMANINPUT_CHANNELS] = {};
    std::vector<PointModel*> aptModels;

    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        SetConfig(1);
        Ladder_RegisterTaskType();
        Wire_RegisterTaskType();
        Fence_RegisterTaskType();
        Elevator_RegisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        tBoxes.Register();
        HumanPlayer_SetMoveSoundObserver([](const char* z) { Heard().push_back(z); });
        Heard().clear();
        Water_ForgetRipples();
    }
    // The game data's player settings (or none).
    static void SetConfig(int isSet) {
        HumanPlayerConfigItem* c = new HumanPlayerConfigItem();
        if (isSet) {
            c->vMovementSpeedScale = 1.0f;
            c->vForwardJumpSpeed = 14.0f;
            c->vUpwardJumpSpeed = 11.0f;
            c->vInAirSpeed = 3.0f;
            c->vMaxDamageScale = 100.0f;
        }
        HumanPlayer_SetConfig(c);
        delete c;
    }
    void UnregisterAfterWeapons() override {
        SetConfig(0);
        HumanPlayer_SetMoveSoundObserver(nullptr);
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        tBoxes.Unregister();
        Elevator_UnregisterTaskType();
        Fence_UnregisterTaskType();
        Wire_UnregisterTaskType();
        Ladder_UnregisterTaskType();
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
        for (PointModel* p : aptModels) delete p;
    }
    void TearDown() override {
        // A deleted ladder leaves the list, so asking for index 0 again gives the next one until
        // none is left. The loop also catches ladders of a test that stopped at a failed
        // assertion. The model is taken off first because the fixture owns it and deletes it
        // later.
        for (Ladder* l = Ladder_Get(0); l; l = Ladder_Get(0)) {
            RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
            QTask_Delete(reinterpret_cast<QTask*>(l));
        }
        WeaponsTest::TearDown();
    }
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        return QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    Human* H() { return &P()->tHuman; }
    int32 State() { return H()->State.nStateState; }
    // The carried velocity along the body's axis (0 right, 1 forward).
    float Along(int nAxis) {
        const float* m = Human_GetOrientation(H())->avM;
        const Vector3& v = P()->tCarryVelocity;
        // The orientation is stored row by row, so entries nAxis, 3 + nAxis and 6 + nAxis form one
        // column, the body's axis in the world. The result is its dot product with the velocity;
        // at yaw 0, axis 1 gives plain vY.
        return v.vX * m[nAxis] + v.vY * m[3 + nAxis] + v.vZ * m[6 + nAxis];
    }
    const Vector3d& Pos() { return *Human_GetPosition(H()); }

    // The player in the world at a place in metres, facing +y.
    void Place(double x, double y, double z) {
        ModelObj* m = &H()->tBoneDynCubeObj.tModelObj;
        m->ptWorld = World_ptCurrentWorld;
        Vector3d p = {x * M, y * M, z * M};
        // The body joins the world on the first call; later calls just move it. Yaw is put back to
        // 0 each time, so forwards is +y again whatever the test did before.
        if (!DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_AddObject(World_ptCurrentWorld, &m->tDynCubeObj, &p, 2048.0f, 1);
        H()->isInWorld = 1;
        Human_SetPosition(H(), &p);
        Human_SetYaw(H(), 0.0f);
    }
    TestBox* Box(double x0, double y0, double z0, double x1, double y1, double z1) {
        return tBoxes.Add(ptRoot, World_ptCurrentWorld, {x0 * M, y0 * M, z0 * M}, {x1 * M, y1 * M, z1 * M});
    }
    void Floor() { Box(-50, -50, -1, 50, 50, 0); }
    // A water body 40 m square whose surface stands at the height (metres).
    Water* Lake(double vSurface) {
        Water* w = reinterpret_cast<Water*>(QTask_New(ptRoot, Water_GetType(), nullptr, __FILE__, __LINE__));
        w->tObj.tQObj.tPosition = {0.0, 0.0, vSurface * M};
        w->vSize = 20.0f;
        // Raised after position and size are set, so that the water takes up the new values.
        QTask_TriggerOptionalQTaskEvent(&w->tObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return w;
    }
    // One tick's input record with the channels set (the others 0).
    void Tick(std::initializer_list<std::pair<int32, float>> atSet = {}, int nTicks = 1) {
        for (int i = 0; i < nTicks; i++) {
            // The record is rebuilt on each pass, so a channel of an earlier tick or call cannot
            // linger. The weapon selection needs its own idle value, because 0 is not the one that
            // means no weapon.
            for (float& v : av) v = 0.0f;
            av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
            for (const auto& t : atSet) av[t.first] = t.second;
            HumanUpdateContext tContext = {av};
            QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
        }
    }
    // Standing on the floor long enough for the jump wait to run out.
    void Settle() {
        Floor();
        Place(0, 0, 0);
        Tick({}, 20);
        ASSERT_EQ(State(), HUMANPLAYER_STATE_STAND);
    }
    // A ladder at the origin facing -y whose foot (point 2) is at the floor and top (point 3) at the
    // height for the rungs.
    Ladder* NewLadder(int32 nRungs) {
        // One unit more than a whole number of rungs, so that rounding cannot lose the last rung
        // when the height is divided. With nRungs 0 the ladder is 1 unit high and has no rung.
        const float vTop = (float)(nRungs * LADDER_RUNG_HEIGHT + 1.0);
        aptModels.push_back(new PointModel({{0, 0, 0}, {0, 0, vTop}, {0, 0, 0}, {0, 0, vTop}}));
        Ladder* l = reinterpret_cast<Ladder*>(QTask_New(ptRoot, Ladder_GetTypeId(), nullptr, __FILE__, __LINE__));
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, aptModels.back()->Get());
        Ladder_UpdateRungs(l);
        return l;
    }
    // Activate at the ladder from below (or above) and the dispatcher's tick.
    void Climb(Ladder* l, int isTop = 0) {
        Human_SetActivateObject(H(), reinterpret_cast<QTask*>(l));
        l->isClimbDown = (uint8)isTop;
        // Activate is marked as up in the last record, which makes this a fresh press.
        // ActivateObject passes the request on and UpdateClimb then starts or refuses the climb,
        // so the tests can check the state right after this call without a tick.
        H()->avLastChannel[HUMANINPUT_ACTIVATE] = 0.0f;
        HumanPlayer_ActivateObject(P(), LEVELOBJECT_ACTIVATE_LADDER);
        HumanPlayer_UpdateClimb(P());
    }
};

/*
==============================================================================
GROUND
==============================================================================
*/
// What the player answers the crosshair: the held weapon's precision of the body's situation
// (standing, walking, running, crouched), smoothed over a few ticks, and a shot's kick on top of
// it, which the damping takes off again; without a view the zoom stays as asked.
TEST_F(PlayerMoveTest, ThePrecisionAnswerFollowsStanceMovementAndShots) {
    Settle();
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");
    ASSERT_NE(ptRifle, nullptr);
    WeaponType* ptType = ptRifle->ptWeaponType;
    // All seven differ, so the answer tells which entry was used: the cases below expect entry 0
    // for standing, 1 for running, 2 for walking and 3 for crouching.
    const float avPrecision[7] = {1.0f, 5.0f, 3.0f, 0.5f, 2.5f, 0.3f, 4.0f};
    for (int i = 0; i < 7; i++) ptType->avPrecision[i] = avPrecision[i];
    Ticks(30);  // the rifle drawn
    ASSERT_EQ(Weapon_GetActiveWeaponType(ptHandler), ptType);
    // The player's delayed runs, which smooth the precision once a tick.
    auto Smooth = [this](int nTicks) {
        // Tick raises only the body's update event, so the smoothing has to be driven separately
        // through the delayed-run event.
        for (int i = 0; i < nTicks; i++) QTask_TriggerQTaskEventNoContext(ptHuman, DelayedRun_GetEvent());
    };
    auto Ask = [this] {
        WeaponPrecisionRequest t = {0.0f, 1.0f};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Weapon_GetPrecisionEvent(), &t);
        return t;
    };
    struct Case {
        const char* zWhat;
        int isWalk;
        int32 eChannel;  // held for the ticks, -1 none
        float vPrecision;
    } atCases[] = {
        {"standing", 0, -1, 1.0f},
        {"walking", 1, HUMANINPUT_MOVE_FORWARDS, 3.0f},
        {"running", 0, HUMANINPUT_MOVE_FORWARDS, 5.0f},
        {"crouched", 0, HUMANINPUT_CROUCH, 0.5f},
        {"standing again", 0, -1, 1.0f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zWhat);
        P()->isWalk = (uint8)c.isWalk;
        // The stance or gait is held first and the smoothing run after it, because the answer
        // approaches its new target over several runs; 20 must bring it within 0.0001.
        if (c.eChannel >= 0) Tick({{c.eChannel, 1.0f}}, 20);
        else Tick({}, 20);
        Smooth(20);
        const WeaponPrecisionRequest t = Ask();
        EXPECT_NEAR(t.vPrecision, c.vPrecision, 1e-4f);
        EXPECT_FLOAT_EQ(t.vZoom, 1.0f);
    }
    // A shot: its kick widens the answer at once; the damping brings it back to the stance's.
    Weapon_SetKick(ptHandler, 2.0f, 0.5f, 0.3f, 0.25f);
    // The kick adds 0.4 * 2.5 = 1, so the answer jumps from 1 to 2 without any smoothing. One run
    // keeps 0.75 of it, which is 1 less the 0.25 passed above, giving 1.75; after 60 more the rest
    // is below 1e-7 and the answer is 1 again.
    HumanPlayer_ApplyKick(P());
    EXPECT_NEAR(Ask().vPrecision, 1.0f + 0.4f * 2.5f, 1e-4f);
    Smooth(1);
    EXPECT_NEAR(Ask().vPrecision, 1.0f + 0.4f * 2.5f * 0.75f, 1e-4f);
    Smooth(60);
    EXPECT_NEAR(Ask().vPrecision, 1.0f, 1e-4f);
}

TEST_F(PlayerMoveTest, CrouchingFollowsTheKeyOrTheStanceAndStandsOnlyWhereThereIsRoom) {
    Settle();
    // Held Crouch crouches and its release stands up again.
    Tick({{HUMANINPUT_CROUCH, 1}}, 2);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(H()->ePose, HUMAN_POSE_CROUCH);
    Tick({}, 2);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    // LowerStance keeps the crouch after the key is let go.
    Tick({{HUMANINPUT_LOWER_STANCE, 1}});
    Tick({}, 3);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
    Tick({{HUMANINPUT_RAISE_STANCE, 1}}, 2);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    // Under a roof 1.5 m high the released key does not stand him up.
    Box(-5, -5, 1.5, 5, 5, 2.5);
    Tick({{HUMANINPUT_CROUCH, 1}}, 2);
    Tick({}, 3);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
}

TEST_F(PlayerMoveTest, UnderALowCeilingEveryRunAndWalkCrouchesByItself) {
    Settle();
    // The keys that keep each direction of a family of eight: F, FR, FL, B, BR, BL, R, L.
    const std::vector<std::vector<int32>> aanKeys = {
        {HUMANINPUT_MOVE_FORWARDS}, {HUMANINPUT_MOVE_FORWARDS, HUMANINPUT_MOVE_RIGHT},
        {HUMANINPUT_MOVE_FORWARDS, HUMANINPUT_MOVE_LEFT}, {HUMANINPUT_MOVE_BACKWARDS},
        {HUMANINPUT_MOVE_BACKWARDS, HUMANINPUT_MOVE_RIGHT}, {HUMANINPUT_MOVE_BACKWARDS, HUMANINPUT_MOVE_LEFT},
        {HUMANINPUT_MOVE_RIGHT}, {HUMANINPUT_MOVE_LEFT}};
    Box(-50, -50, 1.5, 50, 50, 2.5);
    // The loop depends on the order of the states: eight runs from value 3 on, then eight walks in
    // the same order of directions. (s - 3) % 8 picks the keys, so 3 and 11 both take forwards,
    // and 10 and 18 both take left. A state inserted among them would shift the table.
    for (int32 s = HUMANPLAYER_STATE_RUN_FORWARD; s <= HUMANPLAYER_STATE_WALK_LEFT; s++) {
        P()->isWalk = s >= HUMANPLAYER_STATE_WALK_FORWARD;
        HumanPlayer_SetBodyState(P(), s);
        H()->ePose = HUMAN_POSE_STAND;
        for (float& v : av) v = 0.0f;
        for (int32 k : aanKeys[(s - 3) % 8]) av[k] = 1.0f;
        av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        HumanUpdateContext tContext = {av};
        for (int i = 0; i < 2 && State() == s; i++) {  // the first move finds the roof
            av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
            QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
        }
        EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH) << HumanPlayer_GetBodyStateName(s);
    }
}

TEST_F(PlayerMoveTest, TheCrawlTableGivesEachOfItsSixteenKeyCombinationsItsVelocity) {
    Settle();
    const float c = HUMAN_METRE_PER_SECOND;
    for (int32 n = 0; n < 16; n++) {
        SCOPED_TRACE(n);
        // The bits of n are the keys: 1 left, 2 right, 4 backwards, 8 forwards. So n = 9 is
        // forwards with left and expects -c to the right and c ahead, while n = 11 adds right, and
        // the opposed pair cancels the forward part as well.
        const int L = n & 1, R = (n >> 1) & 1, B = (n >> 2) & 1, F = (n >> 3) & 1;
        Place(0, 0, 0);
        P()->tCarryVelocity = Vector3{0, 0, 0};
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_CRAWL);
        // Eight ticks let the velocity build up from zero to its full value. The tiny turn keeps
        // the crawl going when no movement key is down, as with n = 0.
        for (int i = 0; i < 8; i++)
            Tick({{HUMANINPUT_MOVE_LEFT, (float)L}, {HUMANINPUT_MOVE_RIGHT, (float)R}, {HUMANINPUT_MOVE_BACKWARDS, (float)B},
                  {HUMANINPUT_MOVE_FORWARDS, (float)F}, {HUMANINPUT_TURN, 0.001f}});
        ASSERT_EQ(State(), HUMANPLAYER_STATE_CRAWL);
        const float s = P()->vMovementSpeedScale;
        // Both side keys or both forward keys: no crawl at all.
        const int isNone = (L && R) || (F && B);
        const float vRight = isNone || !(L || R) ? 0.0f : (R ? c : -c), vForward = isNone || !(F || B) ? 0.0f : (F ? c : -c);
        EXPECT_NEAR(Along(0), vRight * s, 0.5f);
        EXPECT_NEAR(Along(1), vForward * s, 0.5f);
    }
    // One tick of a diagonal crawl moves each part by the step.
    HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_CRAWL);
    P()->tCarryVelocity = Vector3{0, 0, 0};
    Tick({{HUMANINPUT_MOVE_FORWARDS, 1}, {HUMANINPUT_MOVE_RIGHT, 1}});
    // 27.306667 is 4096 / 150, a fifth of one metre per second at 30 ticks a second (4096 / 30 =
    // 136.53). Each of the two parts gets the full step; it is not shared out over the diagonal.
    EXPECT_NEAR(Along(1), 27.306667f, 0.01f);
    EXPECT_NEAR(Along(0), 27.306667f, 0.01f);
}

TEST_F(PlayerMoveTest, WaterEndsACrawlStandsACrouchUpAndSwimsFromStanding) {
    const struct {
        double vDepth;
        int32 nFrom, nTo;
    } at[] = {
        {0.25, HUMANPLAYER_STATE_CRAWL, HUMANPLAYER_STATE_STAND},
        {0.85, HUMANPLAYER_STATE_CROUCH, HUMANPLAYER_STATE_STAND},
        {1.45, HUMANPLAYER_STATE_STAND, HUMANPLAYER_STATE_SWIM_TREAD_WATER},
    };
    Settle();
    for (const auto& c : at) {
        SCOPED_TRACE(c.vDepth);
        // Each case brings its own water and takes it away after the tick, so that no earlier
        // surface is left for the next depth. The last depth, 1.45 m, lies just above the swimming
        // depth of 1.4 m.
        Water* w = Lake(c.vDepth);
        Place(0, 0, 0);
        HumanPlayer_SetBodyState(P(), c.nFrom);
        Tick({{HUMANINPUT_TURN, c.nFrom == HUMANPLAYER_STATE_CRAWL ? 0.001f : 0.0f}});  // a crawl goes on turning
        EXPECT_EQ(State(), c.nTo);
        QTask_Delete(&w->tObj.tQObj.tQTask);
        P()->isSwimming = 0;
        P()->isLockAction = 0;
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_STAND);
    }
}

/*
==============================================================================
JUMP AND FALL
==============================================================================
*/
TEST_F(PlayerMoveTest, OnAnElevatorAJumpPassesToStandInTheSameTick) {
    Settle();
    QTask* ptElevator = QTask_New(ptRoot, Elevator_GetTypeId(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptElevator, nullptr);
    Human_SetGroundTask(H(), ptElevator);
    H()->State.pfCurrent = nullptr;
    // No tick is run: the change to the jump must itself go on to standing. The previous state
    // being the jump shows that it was entered and left, not skipped.
    HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(H()->State.nStatePreviousState, HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(H()->vStepHeight, HUMAN_STEP_HEIGHT) << "the jump's exit ran";
    EXPECT_TRUE(Heard().empty()) << "no jump sound";
}

TEST_F(PlayerMoveTest, AJumpLeavesTheGroundAndACrouchedJumpLandsCrouched) {
    Settle();
    Tick({{HUMANINPUT_JUMP, 1}});
    EXPECT_EQ(State(), HUMANPLAYER_STATE_JUMP);
    Tick({}, 3);
    EXPECT_GT(Pos().vZ, 0.1 * M) << "in the air";
    for (int i = 0; i < 60 && State() == HUMANPLAYER_STATE_JUMP; i++) Tick();
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    // The waiting lets the pause between jumps run out before the second one is asked for.
    // LowerStance is used for the crouch because it holds without a key, leaving Jump alone in the
    // jump record.
    Tick({}, 20);
    Tick({{HUMANINPUT_LOWER_STANCE, 1}});
    Tick({}, 20);
    ASSERT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
    Tick({{HUMANINPUT_JUMP, 1}});
    ASSERT_EQ(State(), HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(H()->ePose, HUMAN_POSE_CROUCH);
    for (int i = 0; i < 60 && State() == HUMANPLAYER_STATE_JUMP; i++) Tick();
    EXPECT_EQ(State(), HUMANPLAYER_STATE_CROUCH);
}

TEST_F(PlayerMoveTest, TheLandingsDamageAndSoundGrowWithTheSpeed) {
    const struct {
        float vMetresPerSecond, vShare;
        const char* zSound;
    } at[] = {{16.0f, 0.0f, nullptr}, {17.5f, 0.07f, "player_fall_1"}, {18.5f, 0.14f, "player_fall_2"}, {20.0f, 0.245f, "player_fall_3"}};
    // The damage grows in a line from 16.5 m/s, with 0.07 of the limit for each further metre per
    // second: 17.5 gives 0.07, 18.5 gives 0.14 and 20 gives 3.5 * 0.07 = 0.245. At 16 there is
    // neither damage nor sound.
    for (const auto& c : at) {
        SCOPED_TRACE(c.vMetresPerSecond);
        Heard().clear();
        ASSERT_GT(H()->Damage.vLimit, 0.0f);
        // Each case starts from no damage, as the totals are compared with the share of this one
        // landing.
        H()->Damage.vTotal = 0.0f;
        H()->Damage.atZone[BODYZONE_CHEST].vDamage = 0.0f;
        P()->isFallProtected = 0;
        // Speeds are in units per tick: at 30 ticks a second 17.5 m/s is 17.5 * 4096 / 30 =
        // 2389.33. The ground signal below is set by hand, so that UpdateFall sees a landing
        // without a floor or a real fall.
        H()->tSpeed = Vector3{0, 0, -c.vMetresPerSecond * 4096.0f / 30.0f + 84.74169f};
        H()->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
        HumanPlayer_UpdateFall(P());
        EXPECT_NEAR(H()->Damage.vTotal, c.vShare * H()->Damage.vLimit, 0.001f * H()->Damage.vLimit);
        EXPECT_NEAR(H()->Damage.atZone[BODYZONE_CHEST].vDamage, H()->Damage.vTotal, 1e-3f);
        if (c.zSound) {
            ASSERT_EQ(Heard().size(), 1u);
            EXPECT_EQ(Heard()[0], c.zSound);
        } else {
            EXPECT_TRUE(Heard().empty());
        }
    }
}

TEST_F(PlayerMoveTest, AFallIntoDeepWaterGoesToTreadingWaterWithItsSound) {
    Floor();
    Lake(2.0);
    Place(0, 0, 3.0);
    // From 3 m up he drops to a surface at 2 m. The water is deeper than the swimming depth, so
    // the fall ends in swimming instead of a landing on the floor.
    for (int i = 0; i < 60 && State() != HUMANPLAYER_STATE_SWIM_TREAD_WATER; i++) Tick();
    EXPECT_EQ(State(), HUMANPLAYER_STATE_SWIM_TREAD_WATER);
    EXPECT_EQ(H()->State.nStatePreviousState, HUMANPLAYER_STATE_FALL);
    ASSERT_FALSE(Heard().empty());
    EXPECT_EQ(Heard().back(), "water_land_02");
    EXPECT_EQ(P()->isSwimming, 1);
}

/*
==============================================================================
SWIMMING
==============================================================================
*/
TEST_F(PlayerMoveTest, ARunIntoDeepWaterSplashesHarderThanAWalk) {
    Settle();
    for (int isWalk : {0, 1}) {
        SCOPED_TRACE(isWalk);
        P()->isWalk = (uint8)isWalk;
        Place(0, 0, 0);
        HumanPlayer_SetBodyState(P(), isWalk ? HUMANPLAYER_STATE_WALK_FORWARD : HUMANPLAYER_STATE_RUN_FORWARD);
        // One tick on dry ground gives him his moving state before the water appears around him;
        // the ripples are then forgotten so that atRipple[0] is the one made by entering.
        Tick({{HUMANINPUT_MOVE_FORWARDS, 1}});
        Water* w = Lake(1.5);
        Water_ForgetRipples();
        Tick({{HUMANINPUT_MOVE_FORWARDS, 1}});
        EXPECT_EQ(P()->isSwimming, 1);
        ASSERT_GE(w->nRipples, 1);
        // In metres the run's ripple is 409.6 / 4096 = 0.1 high and the walk's is half of that,
        // 0.05.
        EXPECT_FLOAT_EQ(w->atRipple[0].vStartAmplitude, isWalk ? 204.8f : 409.6f);
        QTask_Delete(&w->tObj.tQObj.tQTask);
        P()->isSwimming = 0;
        P()->isLockAction = 0;
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_STAND);
    }
}

TEST_F(PlayerMoveTest, BothKeysSwimForwardsAndTheDepthHoldLeavesANearBodyAlone) {
    Floor();
    Lake(1.4 + 0.0005);  // within 0.001 m of the swimming depth
    Place(0, 0, 0);
    Tick({}, 3);
    ASSERT_EQ(State(), HUMANPLAYER_STATE_SWIM_TREAD_WATER);
    // The depth is off by 0.0005 m, about 2 units, which is inside the hold's tolerance of 0.001
    // m, so this height must come through the strokes unchanged.
    const double vZ = Pos().vZ;
    Tick({{HUMANINPUT_MOVE_FORWARDS, 1}});
    ASSERT_EQ(State(), HUMANPLAYER_STATE_SWIM);
    const double vY = Pos().vY;
    Tick({{HUMANINPUT_MOVE_FORWARDS, 1}, {HUMANINPUT_MOVE_BACKWARDS, 1}}, 5);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_SWIM);
    // A stroke moves 163.84 units, or 0.04 m, in a tick. Five would give 819.2; asking for a
    // little under four, 648.8, leaves room for one tick that falls short.
    EXPECT_GT(Pos().vY, vY + 4 * 163.84 * 0.99) << "five strokes forwards";
    EXPECT_NEAR(Pos().vZ, vZ, 1e-6) << "not moved by the depth hold";
    Tick({{HUMANINPUT_MOVE_BACKWARDS, 1}});
    EXPECT_EQ(State(), HUMANPLAYER_STATE_SWIM_BACKWARD);
}

/*
==============================================================================
CLIMBING
==============================================================================
*/
TEST_F(PlayerMoveTest, FromBelowALadderStartsOnTheRungOfTheHeightOneMoreWhenSwimming) {
    Floor();
    const struct {
        double vHeight;  // rungs above the foot
        int isSwimming;
        int32 nStep;
    } at[] = {{2.5, 0, 2}, {2.5, 1, 3}, {0.0, 0, 0}, {9.5, 0, 4}, {30.0, 0, 4}};
    // The step is the height in whole rungs, 2.5 giving 2, and one more when swimming. It is
    // capped at 4 for these ten rungs, the count less six, so 9.5 and 30 both start there.
    for (const auto& c : at) {
        SCOPED_TRACE(c.vHeight);
        Ladder* l = NewLadder(10);
        ASSERT_EQ(l->nRungs, 10);
        Place(0, -0.5, c.vHeight * LADDER_RUNG_HEIGHT / M);
        P()->isSwimming = (uint8)c.isSwimming;
        Climb(l);
        EXPECT_EQ(P()->isClimbLadder, 1);
        EXPECT_EQ(P()->nCurrentStep, c.nStep);
        EXPECT_EQ(State(), HUMANPLAYER_STATE_CLIMB_LADDER);
        EXPECT_NEAR(Pos().vZ, c.nStep * (10 * LADDER_RUNG_HEIGHT + 1.0) / 10.0, 0.01);
        // Backwards at the foot steps off; above it a step down starts.
        for (int i = 0; i < 200 && State() == HUMANPLAYER_STATE_CLIMB_LADDER; i++) Tick({{HUMANINPUT_MOVE_BACKWARDS, 1}});
        EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
        EXPECT_EQ(P()->isClimbLadder, 0);
        EXPECT_EQ(H()->ptAttachObject, nullptr);
        EXPECT_EQ(H()->isDisableCollision, 0);
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
        QTask_Delete(reinterpret_cast<QTask*>(l));
    }
}

TEST_F(PlayerMoveTest, ALadderOfFewerThanSixRungsIsNotClimbedAndSixLeaveAtTheTopAtOnce) {
    Floor();
    for (int32 nRungs : {0, 5, 6}) {
        SCOPED_TRACE(nRungs);
        Place(0, -0.5, 0);
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_STAND);
        Ladder* l = NewLadder(nRungs);
        Climb(l);
        // Below six rungs the start is refused and the activation lock is released with it. With
        // exactly six the highest starting step is 6 - 6 = 0, which is already the last one before
        // the top, so the first tick forwards leaves the ladder.
        if (nRungs < 6) {
            EXPECT_EQ(P()->isClimbLadder, 0);
            EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
            EXPECT_EQ(H()->isLockActivate, 0);
        } else {
            ASSERT_EQ(P()->isClimbLadder, 1);
            EXPECT_EQ(P()->nSteps, 6);
            EXPECT_EQ(P()->nCurrentStep, 0);
            Tick({{HUMANINPUT_MOVE_FORWARDS, 1}});
            EXPECT_EQ(State(), HUMANPLAYER_STATE_LEAVE_LADDER_TOP);
        }
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
        QTask_Delete(reinterpret_cast<QTask*>(l));
    }
}

TEST_F(PlayerMoveTest, EveryLadderStepRisesSixtyCentimetresWalkingSlowerThanRunning) {
    Floor();
    for (int isWalk : {0, 1}) {
        SCOPED_TRACE(isWalk);
        Ladder* l = NewLadder(20);
        Place(0, -0.5, 0);
        Climb(l);
        ASSERT_EQ(State(), HUMANPLAYER_STATE_CLIMB_LADDER);
        P()->isWalk = (uint8)isWalk;
        const double vStart = Pos().vZ;
        int nTicks = 0;
        // The count is seen to reach 2 on the first tick of the third step, which is why one
        // tick's extra rise and one extra tick are expected below.
        while (P()->nCurrentStep < 2 && nTicks < 200) {
            Tick({{HUMANINPUT_MOVE_FORWARDS, 1}});
            nTicks++;
        }
        EXPECT_EQ(P()->nCurrentStep, 2);
        // Two steps, and the first tick of the third.
        EXPECT_NEAR(Pos().vZ - vStart, 2 * 0.6 * M + 0.3 * (isWalk ? 2.0 : 3.5) * M / 35, 1.0);
        // A step takes 35 ticks walking and 20 running, so two come to 71 and 41 ticks with the
        // extra one. The rise of the two steps is the same 4915.2 units for both, plus 70.2
        // walking or 122.9 running from the third.
        EXPECT_EQ(nTicks, isWalk ? 2 * 35 + 1 : 2 * 20 + 1);
        // He is still in mid-climb here. The flag makes UpdateClimb take him off the ladder, which
        // must happen before the ladder is deleted.
        P()->isDeInitClimbLadder = 1;
        HumanPlayer_UpdateClimb(P());
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_STAND);
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
        QTask_Delete(reinterpret_cast<QTask*>(l));
    }
}

TEST_F(PlayerMoveTest, AWireClimbWithBothKeysMovesBackAndEndsNearAnEndInAFall) {
    Floor();
    Wire* w = reinterpret_cast<Wire*>(QTask_New(ptRoot, Wire_GetTypeId(), nullptr, __FILE__, __LINE__));
    w->tStart = {0, 0, 5 * M};
    w->tStop = {0, 10 * M, 5 * M};
    // He starts 2 m below a wire that runs along y at 5 m. Starting the climb keeps his 1.5 m
    // along it and lifts him to its height.
    Place(0, 1.5, 3.0);
    Human_SetActivateObject(H(), &w->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    HumanPlayer_ActivateObject(P(), LEVELOBJECT_ACTIVATE_WIRE);
    HumanPlayer_UpdateClimb(P());
    ASSERT_EQ(State(), HUMANPLAYER_STATE_CLIMB_WIRE);
    EXPECT_NEAR(Pos().vY, 1.5 * M, 1.0);
    EXPECT_NEAR(Pos().vZ, 5 * M, 1.0);
    Tick({{HUMANINPUT_MOVE_FORWARDS, 1}, {HUMANINPUT_MOVE_BACKWARDS, 1}});
    EXPECT_LT(Pos().vY, 1.5 * M) << "backwards wins";
    // Backwards leads to the near end at y = 0. The climb ends shortly before that end and not at
    // it, so his last place is checked against 0.75 m with a margin of 222 units.
    for (int i = 0; i < 40 && State() == HUMANPLAYER_STATE_CLIMB_WIRE; i++)
        Tick({{HUMANINPUT_MOVE_FORWARDS, 1}, {HUMANINPUT_MOVE_BACKWARDS, 1}});
    EXPECT_EQ(State(), HUMANPLAYER_STATE_FALL);
    EXPECT_LT(Pos().vY, 0.75 * M + 222.0);
    EXPECT_EQ(w->isInUse, 0);
    EXPECT_EQ(P()->isClimbWire, 0);
}

TEST_F(PlayerMoveTest, OverAFenceThePlayerFacesItClimbsAndComesDownOnTheOtherSide) {
    Floor();
    Fence* f = reinterpret_cast<Fence*>(QTask_New(ptRoot, Fence_GetTypeId(), nullptr, __FILE__, __LINE__));
    f->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = {0, 0, 0};
    Matrix3_Identity(&f->tRigid.tModelObj.tOrientation);  // along x
    // He stands on the -y side, 1 m from the fence, so the climb must turn him to +y and bring him
    // down at y = 1.5 m.
    Place(1.0, -1.0, 0);
    Tick({}, 20);
    Human_SetActivateObject(H(), &f->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    HumanPlayer_ActivateObject(P(), LEVELOBJECT_ACTIVATE_FENCE);
    HumanPlayer_UpdateClimb(P());
    ASSERT_EQ(State(), HUMANPLAYER_STATE_CLIMB_FENCE);
    EXPECT_NEAR(Pos().vX, 1.0 * M, 1.0) << "along the fence he stays";
    EXPECT_NEAR(Pos().vY, 0.0, 1.0) << "onto its line";
    EXPECT_NEAR(Human_GetOrientation(H())->avM[4], 1.0f, 1e-4f) << "facing across it, away from his side";
    EXPECT_EQ(H()->isLockOrientation, 1);
    for (int i = 0; i < 90 && State() != HUMANPLAYER_STATE_STAND; i++) Tick();
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    // The climb does not pass straight to standing: he is let go beyond the fence, falls, and
    // lands from there.
    EXPECT_EQ(H()->State.nStatePreviousState, HUMANPLAYER_STATE_FALL);
    EXPECT_NEAR(Pos().vY, 1.5 * M, 1.0) << "1.5 m beyond the fence";
    EXPECT_NEAR(Pos().vZ, 0.0, 1.0) << "on the floor again";
    EXPECT_EQ(P()->isClimbFence, 0);
    EXPECT_EQ(H()->isLockOrientation, 0);
    EXPECT_EQ(Human_GetUseObject(H()), nullptr);
}

/*
==============================================================================
DISPATCH
==============================================================================
*/
TEST_F(PlayerMoveTest, ABombAreaAndAGuardNeedNoFreshPressOtherKindsDo) {
    Settle();
    const struct {
        int32 eKind, nState;  // -1: stays
        int isReleased;
    } at[] = {{11, 43, 0}, {13, HUMANPLAYER_STATE_SILENT_KILL, 0}, {3, -1, 1}, {9, -1, 1}, {6, -1, 0}, {99, -1, 0}};
    // Three outcomes are told apart. Kinds 11 and 13 change the state although the key was already
    // down. Kinds 3 and 9 need a fresh press and let go of both the lock and the object. Kinds 6
    // and 99 start no state, yet the lock and the object stay.
    for (const auto& c : at) {
        SCOPED_TRACE(c.eKind);
        HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_STAND);
        Human_SetActivateObject(H(), ptRoot);
        H()->avLastChannel[HUMANINPUT_ACTIVATE] = 1.0f;  // held from before
        HumanPlayer_ActivateObject(P(), c.eKind);
        EXPECT_EQ(State(), c.nState < 0 ? HUMANPLAYER_STATE_STAND : c.nState);
        EXPECT_EQ(H()->isLockActivate, c.isReleased ? 0 : 1);
        EXPECT_EQ(Human_GetUseObject(H()) == nullptr, c.isReleased != 0);
        EXPECT_EQ(P()->isInitClimbFence, 0);
    }
}

// Two processes on 127.0.0.1: a client's player presses Activate at a closed door (level task id
// 7) and the server receives the activation message at once: 24 bytes, kind 2, the door's id, the
// client's network id and the value 1. The client reports its side through its exit status.
class PlayerActivateNetTest : public PlayerMoveTest {
protected:
    static std::vector<uint8>& Received() {
        static std::vector<uint8> a;
        return a;
    }
    void RegisterBeforeWeapons() override {
        NetLog_SetQuiet(1);
        NetConfig_SetDefaults();
        NetManager_RegisterTaskType();
        NetworkRows_Register();
        NetManager_SetMapId(3);
    }
    void UnregisterBeforeWeapons() override {
        NetworkRows_Unregister();
        NetManager_UnregisterTaskType();
        NetLog_SetQuiet(0);
    }
    void RegisterAfterWeapons() override {
        PlayerMoveTest::RegisterAfterWeapons();
        Door_RegisterTaskType();
    }
    void UnregisterAfterWeapons() override {
        Door_UnregisterTaskType();
        PlayerMoveTest::UnregisterAfterWeapons();
    }
    // The manager task has to go before the base class unregisters its type. The test may already
    // have deleted it, in which case there is none to find.
    void TearDown() override {
        if (NetManager_Get()) QTask_Delete(NetManager_Get());
        PlayerMoveTest::TearDown();
    }
    // The client: 0 when it sent the message and the server took it, else the step it stopped at.
    int RunClient(uint16_t nPort, int nDone) {
        // Runs in the forked process, where a failed expectation would not reach the server's test
        // result. Each step returns its own number instead, which the parent prints.
        NetManager_ResetForSearch();
        if (!NetManager_FindSession("127.0.0.1", nPort, 10000)) return 2;
        NetManager_InitClockSync();
        NetManager_StartClientInterface();
        if (!NetManager_ClientConnect(20, 200)) return 3;
        NetManager_SetGameStarted(1);
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        QTask* ptDoor = QTask_New(ptRoot, Door_GetTaskType(), nullptr, __FILE__, __LINE__);
        if (!ptDoor) return 4;
        const int32 eState = Door_GetState(Door_From(ptDoor));
        if (eState != DOOR_STATE_OPEN && eState != DOOR_STATE_CLOSED) return 5;
        LevelQTaskID_Set(7, ptDoor);
        Human_SetActivateObject(H(), ptDoor);
        H()->avLastChannel[HUMANINPUT_ACTIVATE] = 0.0f;
        HumanPlayer_ActivateObject(P(), LEVELOBJECT_ACTIVATE_DOOR);
        if (H()->isLockActivate || Human_GetUseObject(H())) return 6;  // the dispatch let go
        // The client stays alive until the server is done; ending earlier could close the
        // connection with the message still under way.
        return ForkedClient_WaitForServer(nDone) ? 0 : 7;
    }
};

TEST_F(PlayerActivateNetTest, ActivateAtADoorSendsTheDoorMessageAtOnce) {
    const uint32 nCode = ((uint32)'A' << 24) | ((uint32)'C' << 16) | ((uint32)'T' << 8) | (uint32)'I';
    Network_InitSockLib();
    QTask* ptManager = QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    // A listener under the manager, which raises the message's event on its children too.
    const uint16 eEvent = NetManager_GetGameMessageEvent(nCode);
    ASSERT_NE(eEvent, 512);
    const uint16 eSink = QTaskType_New("TestActivateSink", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    // The handler skips the first 8 bytes of the message and keeps the rest, so offset 0 in
    // Received is the activation message's own code.
    const QTaskHandlerRow atRows[] = {{eEvent, [](QTask*, void* pxContext) {
                                           const NetManagerGameMessage* m = static_cast<const NetManagerGameMessage*>(pxContext);
                                           Received().assign(m->pMessage + 8, m->pMessage + m->nLength);
                                       }}};
    QTASK_LINK_HANDLERS(eSink, atRows);
    QTask_New(ptManager, eSink, nullptr, __FILE__, __LINE__);
    Received().clear();
    uint16_t nPort = FreePort_Take();
    ASSERT_NE(nPort, 0);
    const int nResult = ForkedClient_Serve(
        nPort, [this](uint16_t nClientPort, int nDone) { return RunClient(nClientPort, nDone); },
        [] { return !Received().empty(); });
    // The sink is a child of the manager, so the manager goes first; the sink's type is deleted
    // once no task of it is left.
    QTask_Delete(ptManager);
    QTaskType_Delete(eSink);
    EXPECT_EQ(nResult, 0) << "the client stopped at step " << nResult << " (-1: it did not end)";
    // Six words of four bytes: the code at 0, the kind at 8, the door at 12, the client at 16 and
    // the value at 20. The word at 4 is not compared.
    ASSERT_EQ(Received().size(), 24u);
    const uint8* b = Received().data();
    EXPECT_EQ(Bytes_Get32(b), nCode);
    EXPECT_EQ((int32)Bytes_Get32(b + 8), LEVELOBJECT_ACTIVATE_DOOR);
    EXPECT_EQ((int32)Bytes_Get32(b + 12), 7) << "the door's level task id";
    EXPECT_EQ((int32)Bytes_Get32(b + 16), 1) << "the client's network id";
    EXPECT_EQ((int32)Bytes_Get32(b + 20), 1);
}

}  // namespace
