// Another player's body on a ladder: while his use of the ladder holds and his entries say he
// climbs, the climbing animation's frame follows the body's height above the ladder's foot (on
// when he goes up, back when he goes down, still while he stays); once he steps off the entries'
// standing state plays again by the clock.
#include <SDL.h>

#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "gameplay/gl/human_gl_fixture.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/traversal/ladder.h"
#include "support/point_model.h"
#include "support/slot_fake.h"
#include "task/delayedrun.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"

SLOTS_FAKE(HumanAnim, HumanAnimSlots, HUMANANIM_SLOTS);

namespace {

constexpr double kMetre = 4096.0;
constexpr int32 kLadderId = 721;
constexpr uint8 kStand = 0;  // the standing state of the player's table

class RemoteLadderGlTest : public HumanGlTest {
protected:
    void SetUp() override {
        StartHumans("RemoteLadderGlTest");
        HumanRemote_RegisterTaskType();
        Ladder_RegisterTaskType();
        isLadder = true;
        // The body holds a weapon whose animation set has the skin's ladder animations in the
        // ladder's slots and its standing one in every other.
        tAnim.pfGetWeaponSets = [](QTask* ptHuman, const HumanAnimSet** pptFirst, const HumanAnimSet** pptSecond) {
            static HumanAnimSet tSet;
            const uint8* ptSkeleton = HumanAnim_GetSlots()->pfGetSkeleton(ptHuman);
            if (tSet.ptSkeleton != ptSkeleton) {
                for (AnimHeader*& a : tSet.aptAnim) a = AnimRes_FindAnimation(ptSkeleton, "stand");
                const int32* anAnim = HumanPlayer_GetBodyAnimTable();
                tSet.aptAnim[anAnim[HUMANREMOTE_MOVE_CLIMB_LADDER]] = AnimRes_FindAnimation(ptSkeleton, "climb_ladder");
                tSet.aptAnim[anAnim[HUMANREMOTE_MOVE_ENTER_LADDER_TOP]] =
                    AnimRes_FindAnimation(ptSkeleton, "get_off_ladder_top");
                tSet.ptSkeleton = ptSkeleton;
            }
            *pptFirst = &tSet;
            *pptSecond = nullptr;
        };
        tAnim.pfGetSetNumber = HumanRemote_GetSetNumber;
        tAnim.Install();
    }
    void TearDown() override {
        tAnim.Remove();
        if (ptLadder) {
            RigidDynCubeObj_SelectModel(&ptLadder->tMagic.tRigid, nullptr);
            QTask_Delete(reinterpret_cast<QTask*>(ptLadder));
            ptLadder = nullptr;
        }
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        if (isLadder) Ladder_UnregisterTaskType();
        if (isRegistered) HumanRemote_UnregisterTaskType();
        HumanGlTest::TearDown();
    }
    // A ladder of three metres standing at the origin, its foot (point 2) at the ground, under the
    // level task id the activations name.
    void PutLadder() {
        ptLadder = reinterpret_cast<Ladder*>(QTask_New(ptRoot, Ladder_GetTypeId(), nullptr, __FILE__, __LINE__));
        ASSERT_NE(ptLadder, nullptr);
        RigidDynCubeObj_SelectModel(&ptLadder->tMagic.tRigid, tLadderModel.Get());
        Ladder_UpdateRungs(ptLadder);
        LevelQTaskID_Set(kLadderId, reinterpret_cast<QTask*>(ptLadder));
    }
    // An entry at the height (metres) in the movement state, at rest, without smoothing, reached
    // once the program's clock has moved on; then a tick.
    static void At(HumanRemote* r, double vZ, uint8 nMove, uint8 nWeapon = 0) {
        HumanRemoteState s{};
        HumanRemoteEntry e{};
        NetState_PackHumanSmall(&s, &e);
        e.anPosition[2] = (int32)(vZ * 100.0);
        e.nMoveState = nMove, e.nWeaponState = nWeapon, e.isInGame = 1;
        const int32 nNow = (int32)Timer_GetTime() + 1;
        HumanRemote_ApplyUpdate(r, &e, 1000, 1000, nNow, 30, 0);
        for (int i = 0; i < 1000 && (int32)Timer_GetTime() <= nNow + 1; i++) SDL_Delay(1);
        QTask_TriggerQTaskEventNoContext(T(&r->tHuman), DelayedRun_GetEvent());
    }
    static std::string Playing(HumanRemote* r) {
        const char* z = HumanAnim_GetFullBodyAnimName(T(&r->tHuman));
        return z ? z : "";
    }
    static int32 Frame(HumanRemote* r) { return r->tHuman.tAnimState.ptFullBody->nTime; }

    PointModel tLadderModel{{{0, 0, 0}, {0, 0, 3.0f * 4096.0f}, {0, 0, 0}, {0, 0, 3.0f * 4096.0f}}};
    Ladder* ptLadder = nullptr;
    bool isLadder = false;
    HumanAnimSlotsFake tAnim;
};

TEST_F(RemoteLadderGlTest, ABodyOnALadderClimbsByItsHeightAndWalksAgainAfter) {
    PutLadder();
    const Vector3d tAt{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "holst1_1", 0, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->tHuman.tAnimState.ptFullBody, nullptr);
    At(r, 0.0, kStand);
    At(r, 0.0, kStand);
    const std::string zStanding = Playing(r);
    ASSERT_NE(zStanding, "");

    // The use of the ladder holds (as its activation sets it) and the entries climb.
    r->nLadder = kLadderId;
    At(r, 0.0, HUMANREMOTE_MOVE_CLIMB_LADDER);
    At(r, 0.0, HUMANREMOTE_MOVE_CLIMB_LADDER);
    EXPECT_EQ(Playing(r), "climb_ladder");
    const int32 nLast = r->tHuman.tAnimState.ptFullBody->ptAnim->nLastFrame;
    ASSERT_GT(nLast, 0);
    EXPECT_EQ(Frame(r), 0) << "at the foot the first frame";

    // Going up plays the climb forwards, by the height.
    int32 nBefore = Frame(r);
    for (double vZ : {0.1, 0.2, 0.3, 0.4}) {
        At(r, vZ, HUMANREMOTE_MOVE_CLIMB_LADDER);
        EXPECT_GT(Frame(r), nBefore) << "up at " << vZ << " m";
        EXPECT_NEAR(Frame(r), vZ * kMetre * nLast / HUMANREMOTE_LADDER_CYCLE, 2.0) << vZ;
        nBefore = Frame(r);
    }
    // Staying where he is holds the frame however many ticks pass.
    for (int i = 0; i < 5; i++) At(r, 0.4, HUMANREMOTE_MOVE_CLIMB_LADDER);
    EXPECT_EQ(Frame(r), nBefore) << "still on the ladder";
    // Going down plays it backwards.
    for (double vZ : {0.35, 0.25, 0.15}) {
        At(r, vZ, HUMANREMOTE_MOVE_CLIMB_LADDER);
        EXPECT_LT(Frame(r), nBefore) << "down at " << vZ << " m";
        nBefore = Frame(r);
    }
    EXPECT_EQ(Playing(r), "climb_ladder");

    // Off the ladder: the use ends and the entries stand; the standing animation runs again.
    r->nLadder = -1;
    At(r, 0.0, kStand);
    At(r, 0.0, kStand);
    EXPECT_EQ(Playing(r), zStanding);
}

// Climbing without a ladder in use (its activation unheard, or the id names no ladder): the
// climbing animation runs by the clock.
TEST_F(RemoteLadderGlTest, WithoutALadderInUseTheClimbRunsByTheClock) {
    PutLadder();
    const Vector3d tAt{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "holst1_1", 0, 1);
    ASSERT_NE(r, nullptr);
    for (int32 nLadder : {-1, 5}) {
        r->nLadder = nLadder;
        At(r, 0.0, kStand);
        At(r, 0.0, HUMANREMOTE_MOVE_CLIMB_LADDER);
        At(r, 0.0, HUMANREMOTE_MOVE_CLIMB_LADDER);
        ASSERT_EQ(Playing(r), "climb_ladder");
        const int32 nBefore = Frame(r);
        At(r, 0.0, HUMANREMOTE_MOVE_CLIMB_LADDER);
        EXPECT_NE(Frame(r), nBefore) << "ladder " << nLadder;
    }
}

// The movement states received are the player's body states: each plays the animation the
// player's table gives it, and the pose (applied with the weapon state) and the flags follow the
// state id.
TEST_F(RemoteLadderGlTest, EachReceivedBodyStatePlaysItsAnimationAndSetsItsPose) {
    const Vector3d tAt{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "holst1_1", 0, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->tHuman.tAnimState.ptFullBody, nullptr);
    const int32* anAnim = HumanPlayer_GetBodyAnimTable();
    const struct {
        uint8 nState;
        int32 ePose;
        int isRunning, isLowStance;
        const char* zAnim;  // the animation the set holds for it (every other number: standing)
    } atRows[] = {
        {23, HUMAN_POSE_CROUCH, 0, 0, nullptr},  // crouching
        {76, HUMAN_POSE_PRONE, 0, 0, nullptr},   // lying
        {5, HUMAN_POSE_STAND, 1, 0, nullptr},    // running
        {19, HUMAN_POSE_STAND, 0, 1, nullptr},   // swimming: the low stance
        {36, HUMAN_POSE_STAND, 0, 0, nullptr},   // jumping
        {45, HUMAN_POSE_STAND, 0, 0, "climb_ladder"},
        {46, HUMAN_POSE_STAND, 0, 0, "get_off_ladder_top"},
        {0, HUMAN_POSE_STAND, 0, 0, nullptr},
    };
    uint8 nWeapon = 0;
    for (const auto& w : atRows) {
        nWeapon ^= 1;  // a new weapon state applies the pose
        At(r, 0.0, w.nState, nWeapon);
        EXPECT_EQ(r->tHuman.tAnimState.nFullBodyAnimIndex, anAnim[w.nState]) << (int)w.nState;
        EXPECT_EQ(r->tHuman.ePose, w.ePose) << (int)w.nState;
        EXPECT_EQ(r->tHuman.isRunning, w.isRunning) << (int)w.nState;
        EXPECT_EQ(r->isLowStance, w.isLowStance) << (int)w.nState;
        if (w.zAnim) {
            EXPECT_EQ(Playing(r), w.zAnim) << (int)w.nState;
        }
        if (w.nState != HUMANREMOTE_MOVE_ENTER_LADDER_TOP) continue;
        // Getting on at the top plays the animation backwards from its end.
        const int32 nLast = r->tHuman.tAnimState.ptFullBody->ptAnim->nLastFrame;
        EXPECT_EQ(Frame(r), nLast);
        At(r, 0.0, w.nState, nWeapon);
        EXPECT_LT(Frame(r), nLast) << "backwards";
    }
    // A state past the table is refused: the last animation goes on.
    At(r, 0.0, HUMANPLAYER_BODY_STATES, nWeapon);
    EXPECT_EQ(r->nMoveState, -1);
    EXPECT_EQ(r->tHuman.tAnimState.nFullBodyAnimIndex, anAnim[0]);
}

}  // namespace
