// Mines, mine fields, bombs and bomb areas on the doors' test world: what a player sees of them is
// when they arm, when they go off and whether they go off at all; and the explosives' network
// records, which must refuse whatever a peer could send that does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "doors_fixture.h"
#include "game/game.h"
#include "app/tagitem.h"
#include "game/data/magicobjconfig.h"
#include "gameplay/humans/humanmove.h"
#include "world/magicobj.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/proximitymine.h"
#include "gameplay/weapons/projectiles/explodemagicobj.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "gameplay/weapons/projectiles/explosiverecords.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "world/worldquery.h"
#include "net/gamemsg.h"
#include "net/netgameslots.h"
#include "zul2/netactbodies.h"

/*
==============================================================================
NETWORK RECORDS
==============================================================================
*/
static BombRecord PlacedRecord() {
    // Each field here is one BombRecord_Read accepts, so a test that damages a single field knows
    // which one caused the refusal. The fractions, such as -8192.5 and 12.25, are exact in binary,
    // which lets the round trip be checked with plain equality.
    BombRecord r{};
    r.nTime = 1234;
    r.nSenderId = 2;
    r.nAreaId = 17;
    r.eKind = BOMBRECORD_PLACED;
    strcpy(r.zName, "113_01_1");
    r.tPosition = Vector3d{4096.0, -8192.5, 12.25};
    // A quarter turn, not the identity: element 1 is 1 and element 3 is -1, so a matrix transposed
    // on the way through the bytes would show up in the check of element 3.
    r.tOrientation = Matrix3{{0, 1, 0, -1, 0, 0, 0, 0, 1}, 3};
    r.vArmSeconds = 0.0f;
    r.vExplodeSeconds = 90.0f;
    r.vRange = 1.0f;
    r.vFalloff = 3.0f;
    return r;
}

TEST(BombRecordTest, RoundTripsFieldByField) {
    const BombRecord r = PlacedRecord();
    uint8 a[BOMBRECORD_SIZE];
    BombRecord_Write(&r, a);
    EXPECT_EQ(memcmp(a, "BMOB", 4), 0);  // the code's first character is its most significant byte
    BombRecord t;
    ASSERT_TRUE(BombRecord_Read(a, BOMBRECORD_SIZE, &t));
    EXPECT_EQ(t.nTime, 1234);
    EXPECT_EQ(t.nSenderId, 2);
    EXPECT_EQ(t.nAreaId, 17);
    EXPECT_STREQ(t.zName, "113_01_1");
    EXPECT_EQ(t.tPosition.vY, -8192.5);
    EXPECT_EQ(t.tOrientation.avM[3], -1.0f);
    EXPECT_EQ(t.tOrientation.nCount, 3);
    EXPECT_EQ(t.vExplodeSeconds, 90.0f);
    EXPECT_EQ(t.vFalloff, 3.0f);
}

// With no zero byte in the name or in the padding behind it, the reader must stop by the field's
// width. The result is BOMBRECORD_NAME_SIZE characters long, so the record's own buffer has to
// hold one more for the terminator.
TEST(BombRecordTest, AnUnterminatedNameIsCutAtItsWidth) {
    uint8 a[BOMBRECORD_SIZE];
    const BombRecord r = PlacedRecord();
    BombRecord_Write(&r, a);
    memset(a + 20, 'x', BOMBRECORD_NAME_SIZE);
    memset(a + 52, 'y', 4);  // the padding before the position
    BombRecord t;
    ASSERT_TRUE(BombRecord_Read(a, BOMBRECORD_SIZE, &t));
    EXPECT_EQ(strlen(t.zName), (size_t)BOMBRECORD_NAME_SIZE);
    EXPECT_EQ(std::string(t.zName), std::string(BOMBRECORD_NAME_SIZE, 'x'));
}

// One change to an otherwise good body. vValue is written at nOffset in the type that field has;
// with nOffset -1 it is the byte count handed to the reader.
struct BadBomb {
    const char* zName;
    int32 nOffset;  // -1: the size is cut instead
    float vValue;
    bool isTaken;
};
class BombRecordCases : public ::testing::TestWithParam<BadBomb> {};
// The kind at 16 is an integer and the position at 56 is made of doubles, so those two offsets
// need their own writers; the remaining offsets in the table hold floats. The body is written
// whole first, then damaged in one place.
TEST_P(BombRecordCases, RefusesWhatDoesNotFit) {
    const BadBomb& c = GetParam();
    uint8 a[BOMBRECORD_SIZE];
    const BombRecord r = PlacedRecord();
    BombRecord_Write(&r, a);
    int32 nSize = BOMBRECORD_SIZE;
    if (c.nOffset < 0) {
        nSize = (int32)c.vValue;
    } else if (c.nOffset == 16) {
        Bytes_Put32(a + 16, (uint32)(int32)c.vValue);
    } else if (c.nOffset == 56) {
        Bytes_PutF64(a + 56, c.vValue);
    } else {
        Bytes_PutF32(a + c.nOffset, c.vValue);
    }
    BombRecord t;
    // A marker that no body here carries. If the reader filled the record before it had finished
    // checking, a refused body would leave 17 here.
    t.nAreaId = -99;
    EXPECT_EQ(BombRecord_Read(a, nSize, &t) != 0, c.isTaken);
    if (!c.isTaken) {
        EXPECT_EQ(t.nAreaId, -99);  // nothing written
    }
}
// NaN needs cases of its own because each ordered comparison with it is false: a check that merely
// refuses values below zero or above the maximum would let it through.
static const float kNaN = std::numeric_limits<float>::quiet_NaN();
static const float kInf = std::numeric_limits<float>::infinity();
// The offsets follow from the layout: the position's three doubles run from 56 to 80, the
// orientation's nine floats and its count from 80 to 120, then come arming time, explode time,
// range and falloff at 120, 124, 128 and 132, ending at 136. So 135 is one byte short. "Whole"
// rewrites the arming time with the 0 it already had, and "LongestTime" shows that the maximum
// itself is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Fields, BombRecordCases,
    ::testing::Values(BadBomb{"Whole", 120, 0.0f, true}, BadBomb{"OneByteShort", -1, 135.0f, false},
                      BadBomb{"UnknownKind", 16, 2.0f, false}, BadBomb{"NegativeArmTime", 120, -1.0f, false},
                      BadBomb{"NaNExplodeTime", 124, kNaN, false}, BadBomb{"InfiniteRange", 128, kInf, false},
                      BadBomb{"NegativeFalloff", 132, -0.5f, false}, BadBomb{"HugeTime", 124, 1.0e9f, false},
                      BadBomb{"NaNPosition", 56, kNaN, false}, BadBomb{"NaNOrientation", 80, kNaN, false},
                      BadBomb{"LongestTime", 124, BOMBRECORD_MAX_SECONDS, true}),
    [](const ::testing::TestParamInfo<BadBomb>& i) { return std::string(i.param.zName); });

// The same NaN at 124 gets a placed record refused in the cases above. For a defuse the times are
// not checked, so the record is taken and its kind and area id can be used; a caller must not rely
// on its other fields.
TEST(BombRecordTest, ADefuseNeedsOnlyItsHead) {
    BombRecord r = PlacedRecord();
    r.eKind = BOMBRECORD_DEFUSED;
    uint8 a[BOMBRECORD_SIZE];
    BombRecord_Write(&r, a);
    Bytes_PutF32(a + 124, kNaN);
    BombRecord t;
    ASSERT_TRUE(BombRecord_Read(a, BOMBRECORD_SIZE, &t));
    EXPECT_EQ(t.eKind, BOMBRECORD_DEFUSED);
    EXPECT_EQ(t.nAreaId, 17);
}

// The second value, 33, is the item's type, and the reader is told which type to expect. Both
// bodies are first read successfully, so each refusal further down comes from the one thing
// changed for it.
TEST(ExplosiveItemTest, BombAndMineItemsRoundTripAndRefuseBadOnes) {
    ExplosiveItem t{7, 33, {100.0, -200.0, 300.5}, {0.0f, 0.0f, 1.0f}, 1.5f, 42.0f};
    uint8 aBomb[BOMBITEM_BYTES], aMine[MINEITEM_BYTES];
    BombItem_Write(&t, aBomb);
    MineItem_Write(&t, aMine);
    EXPECT_EQ(Bytes_Get16(aBomb + 2), 48);
    EXPECT_EQ(Bytes_Get16(aMine + 2), 40);
    ExplosiveItem b, m;
    ASSERT_TRUE(BombItem_Read(aBomb, BOMBITEM_BYTES, 33, &b));
    ASSERT_TRUE(MineItem_Read(aMine, MINEITEM_BYTES, 33, &m));
    EXPECT_EQ(b.nItemId, 7);
    EXPECT_EQ(b.tPosition.vZ, 300.5);
    EXPECT_EQ(b.vExplodeSeconds, 42.0f);
    EXPECT_EQ(m.tDirection.vZ, 1.0f);
    // Short by one byte, another type, a size word that lies, a bad number: refused.
    EXPECT_FALSE(BombItem_Read(aBomb, BOMBITEM_BYTES - 1, 33, &b));
    EXPECT_FALSE(MineItem_Read(aMine, MINEITEM_BYTES - 1, 33, &m));
    EXPECT_FALSE(MineItem_Read(aMine, MINEITEM_BYTES, 34, &m));
    // The type matches and the buffer is given the bomb item's full length, but the size word says
    // 48 where a mine item has 40, so the mine reader has to turn it down.
    EXPECT_FALSE(MineItem_Read(aBomb, BOMBITEM_BYTES, 33, &m));
    Bytes_PutF32(aBomb + 46, -3.0f);
    EXPECT_FALSE(BombItem_Read(aBomb, BOMBITEM_BYTES, 33, &b));
    Bytes_PutF32(aMine + 34, kNaN);
    EXPECT_FALSE(MineItem_Read(aMine, MINEITEM_BYTES, 33, &m));
}

/*
==============================================================================
THE OBJECTS
==============================================================================
*/
class ExplosivesTest : public DoorsTest {
protected:
    // A skip raised in the base SetUp returns from that function alone, so it has to be tested
    // here before types are registered on a world that was not set up. TearDown makes the same
    // test to stay in step.
    void SetUp() override {
        DoorsTest::SetUp();
        if (IsSkipped()) return;
        Mine_RegisterTaskType();
        MineField_RegisterTaskType();
        Bomb_RegisterTaskType();
        C4Bomb_RegisterTaskTypes();
        ExplodeMagicObj_RegisterTaskType();
    }
    // The tasks go first, while their types are still registered, and the types are then withdrawn
    // in the reverse order of their registration. The next sibling is fetched before each delete
    // because the deleted task can't be asked for it afterwards.
    void TearDown() override {
        if (!IsSkipped()) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            for (QTask* q = QTask_GetFirstChild(ptDynamic); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            ExplodeMagicObj_UnregisterTaskType();
            C4Bomb_UnregisterTaskTypes();
            Bomb_UnregisterTaskType();
            MineField_UnregisterTaskType();
            Mine_UnregisterTaskType();
        }
        DoorsTest::TearDown();
    }
    // A human's notification at (x, y, z) metres from the origin, radius 0.3 m.
    static void Notify(Mine* m, double x, double y, double z) {
        // The world has 4096 units to the metre, so 0.3 m is 1228.8. The record goes straight to
        // the mine without any human task, which means range and side are judged from this
        // position and radius.
        HumanNotifyRecord r{nullptr, {x * 4096.0, y * 4096.0, z * 4096.0}, 1228.8f};
        QTask_TriggerQTaskEvent(Mine_Task(m), ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY), &r);
    }
    Mine* LaidMine() {
        const Vector3d tAt{0, 0, 0};
        // The mine faces along the matrix's second column, elements 1, 4 and 7. For the identity
        // that is +Y, so a positive y in Notify is in front and a negative one behind.
        const Matrix3 tFacingY{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        // The proximity mine's defaults: 2 s arming, 0.5 s countdown, 1.5 m, 3 m.
        return Mine_New(ptRoot, &tAt, &tFacingY, "", 60, 0.5f, 1.5f, 3.0f, 0);
    }
};

// At 30 ticks a second the 0.5 s countdown is 15 ticks. The arming delay is used up in 60 runs and
// the 61st makes the mine armable. After the trigger, 14 runs leave the explode flag clear and the
// 15th sets it; the blast comes one run later still. The mine deletes itself on that run, so m
// must not be read after the last tick.
TEST_F(ExplosivesTest, ALaidMineArmsAfterSixtyTicksAndGoesOffFifteenAfterATrigger) {
    if (IsSkipped()) return;
    Mine* m = LaidMine();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nTimeBeforeExplode, 15);
    Tick(60);
    EXPECT_EQ(m->isArmable, 0);
    Tick();
    EXPECT_EQ(m->isArmable, 1);  // "proxy_arm" plays on this Run
    Notify(m, 0.0, 1.7, 0.0);    // 1.5 m plus his radius in front
    EXPECT_EQ(m->isArmed, 1);
    Tick(14);
    EXPECT_EQ(m->tExplode.isExplode, 0);
    Tick();
    EXPECT_EQ(m->tExplode.isExplode, 1);
    EXPECT_EQ(Explosions(), 0);
    Tick();
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(Mine_GetCount(), 0);  // deleted itself
}

// The proximity mine's fire, with its defaults, at a trace that met a plain surface: the mine lies
// at the hit facing along the surface normal and arms after 2 s; a miss lays nothing.
TEST_F(ExplosivesTest, AProximityMineLaysAMineAtTheHitThatArmsAfterItsDelay) {
    // The parameters are cleared and then filled by hand, with seconds and metres as the mine's
    // defaults have them. LayAt turns the seconds into ticks: 2.0 becomes 60 and 0.5 becomes 15.
    if (IsSkipped()) return;
    ProximityMine p;
    memset(&p, 0, sizeof(p));
    p.nAmmoType = -1;
    p.nRoundsPerMinute = 1;
    p.vEffectiveRange = 1.0f;
    p.vTimeBeforeArm = 2.0f;
    p.vCountdown = 0.5f;
    p.vActivateRadius = 1.5f;
    p.vExplosionRadius = 3.0f;
    WeaponFireRecord r;
    memset(&r, 0, sizeof(r));
    TraceResult tHit;
    memset(&tHit, 0, sizeof(tHit));
    tHit.ptHitTask = ptFlow;
    tHit.tHitPoint = Vector3d{4096.0, 0.0, 0.0};
    // Deliberately of length 2. The facing read back below has length 1, so the normal must be
    // normalised before the orientation is built from it.
    tHit.tNormal = Vector3{0.0f, 0.0f, 2.0f};
    EXPECT_EQ(ProximityMine_LayAt(&p, &r, &tHit, 0), nullptr);  // no hit
    tHit.isHit = 1;
    Mine* m = ProximityMine_LayAt(&p, &r, &tHit, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Mine_GetCount(), 1);
    EXPECT_EQ(m->nTimeBeforeExplode, 15);
    // Elements 1, 4 and 7 are the facing column, which has to equal the surface normal (0, 0, 1).
    const float* o = m->tExplode.tOrientationParam.avM;
    EXPECT_NEAR(o[1], 0.0f, 1e-5f);
    EXPECT_NEAR(o[4], 0.0f, 1e-5f);
    EXPECT_NEAR(o[7], 1.0f, 1e-5f);
    EXPECT_EQ(m->nTimeBeforeArm, 60);  // 2 s of ticks
    EXPECT_EQ(m->isArmable, 0);
}

struct MinePlace {
    const char* zName;
    double y;     // metres along the mine's facing
    bool isArmed;
};
class MineNotifyCases : public ExplosivesTest, public ::testing::WithParamInterface<MinePlace> {};
// The reach is the 1.5 m activation radius plus the human's 0.3 m, so 1.79 and 1.81 lie on either
// side of the 1.8 m limit. At y = 0 he is level with the mine and not in front of it, which does
// not count however close he is.
TEST_P(MineNotifyCases, OnlyAHumanInRangeInFrontTriggersIt) {
    if (IsSkipped()) return;
    Mine* m = LaidMine();
    // The 61st run is the one that makes it armable. One tick fewer and the refusing cases would
    // pass for the wrong reason.
    Tick(61);
    ASSERT_EQ(m->isArmable, 1);
    Notify(m, 0.0, GetParam().y, 0.0);
    EXPECT_EQ(m->isArmed, GetParam().isArmed);
}
INSTANTIATE_TEST_SUITE_P(Places, MineNotifyCases,
                         ::testing::Values(MinePlace{"InFront", 1.0, true}, MinePlace{"JustInRange", 1.79, true},
                                           MinePlace{"OutOfRange", 1.81, false}, MinePlace{"Behind", -0.1, false},
                                           MinePlace{"LevelWithTheSurface", 0.0, false}),
                         [](const ::testing::TestParamInfo<MinePlace>& i) { return std::string(i.param.zName); });

// A notification before each run holds the arming back, here for 30 ticks past the 60 of the
// delay, and does not start the countdown either. The first run without one makes the mine
// armable. Without this rule whoever laid a mine at his feet would set it off as soon as it armed.
TEST_F(ExplosivesTest, AHumanOnAMineWhenItsDelayEndsKeepsItUnarmableUntilHeLeaves) {
    if (IsSkipped()) return;
    Mine* m = LaidMine();
    for (int i = 0; i < 90; i++) {
        Notify(m, 0.0, 0.2, 0.0);
        Tick();
    }
    EXPECT_EQ(m->isArmable, 0);
    EXPECT_EQ(m->isArmed, 0);
    Tick();
    EXPECT_EQ(m->isArmable, 1);
}

// The last argument makes it a remote mine. The human is 0.5 m in front, well inside the 1.8 m
// that sets off the other kind. The 0.5 s passed in would be 15 ticks, yet the flag is up after 9,
// so the remote trigger uses a shorter countdown than the one given.
TEST_F(ExplosivesTest, ARemoteMineIgnoresHumansAndGoesOffNineTicksAfterItsTrigger) {
    if (IsSkipped()) return;
    const Vector3d tAt{0, 0, 0};
    Mine* m = Mine_New(ptRoot, &tAt, nullptr, "", 0, 0.5f, 1.5f, 3.0f, 1);
    Tick();
    Notify(m, 0.0, 0.5, 0.0);
    EXPECT_EQ(m->isArmed, 0);
    Mine_TriggerRemote(m);
    Tick(9);
    EXPECT_EQ(m->tExplode.isExplode, 1);
}

// The proximity list has to be emptied along with the count: an entry left behind would refer to a
// deleted mine the next time the list is walked.
TEST_F(ExplosivesTest, DeletingAllMinesEmptiesTheLists) {
    if (IsSkipped()) return;
    for (int i = 0; i < 5; i++) LaidMine();
    EXPECT_EQ(Mine_GetCount(), 5);
    Slots_Call(Game_GetSlots()->pfDeleteMines);
    EXPECT_EQ(Mine_GetCount(), 0);
    EXPECT_EQ(ObjectEvents_GetList(OBJECTLIST_PROXIMITY)->nCount, 0);
}

struct FieldCase {
    const char* zName;
    float vRepeat;
    int32 nTarget;  // 5: the target below, else an id without a task
    const char* zExpression;
    int32 nTicks;
    int32 nExplosions;
    int32 nCounter;  // the cool-down left after the ticks
};
class MineFieldCases : public ExplosivesTest, public ::testing::WithParamInterface<FieldCase> {};
// A repeat of 5 s is 150 ticks. Tick 1 explodes and sets the counter to 150, ticks 2 to 151 bring
// it down to 0, and tick 152 explodes again; at tick 302 it is back at 0 and the third blast is
// due on the next one. A repeat of -1 sets the counter to -30, which keeps falling and is never 0
// again: after 399 more ticks it stands at -429.
TEST_P(MineFieldCases, ExplodesAtItsTargetAndCoolsDown) {
    if (IsSkipped()) return;
    const FieldCase& c = GetParam();
    ExplodeObject* ptTarget = New<ExplodeObject>(ExplodeObject_GetTaskType());
    ptTarget->tPositionParam = At(10, 0, 1);
    ptTarget->vDamageScale = -1.0f;  // the blasts do not set it off
    Apply(ptTarget);
    // Id 5 now leads to the target, while 77 and -1 lead to no task. With those two the field
    // makes no blast but starts its cool-down all the same. A false or absent expression leaves
    // the counter at 0.
    LevelQTaskID_Set(5, reinterpret_cast<QTask*>(ptTarget));
    MineField* f = New<MineField>(MineField_GetTaskType());
    f->vRepeatDelay = c.vRepeat;
    f->nTargetId = c.nTarget;
    f->isSnapToGround = 0;
    if (c.zExpression) SetExpression(&f->tExplode, c.zExpression);
    Apply(f);
    Tick(c.nTicks);
    EXPECT_EQ(Explosions(), c.nExplosions);
    EXPECT_EQ(f->nDelayBetweenExplosions, c.nCounter);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, MineFieldCases,
    ::testing::Values(FieldCase{"FirstTick", 5.0f, 5, "1", 1, 1, 150},
                      FieldCase{"Every151Ticks", 5.0f, 5, "1", 152, 2, 150},
                      FieldCase{"JustBeforeTheThird", 5.0f, 5, "1", 302, 2, 0},
                      FieldCase{"OnceWithMinusOne", -1.0f, 5, "1", 400, 1, -429},
                      FieldCase{"BadTargetStillCoolsDown", 5.0f, -1, "1", 152, 0, 150},
                      FieldCase{"TargetWithoutTask", 5.0f, 77, "1", 1, 0, 150},
                      FieldCase{"FalseExpression", 5.0f, 5, "0", 50, 0, 0},
                      FieldCase{"NoExpression", 5.0f, 5, nullptr, 50, 0, 0}),
    [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.zName); });

class C4Test : public ExplosivesTest {
protected:
    // Ticks of the level with the bombs, which live under the dynamic container.
    void TickWithBombs(int32 nTicks = 1) {
        // The level runs before the bombs, so an area learns what happened to its bomb one tick
        // later. Other children of the container, such as blasts, are not run here and therefore
        // stay to be counted. The sibling is taken first because a bomb can delete itself in its
        // run.
        for (int32 i = 0; i < nTicks; i++) {
            Tick();
            for (QTask* q = QTask_GetFirstChild(ptDynamic); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                if (QTask_GetType(q) == Bomb_GetTaskType()) QTask_TriggerOptionalQTaskEventNoContext(q, QTASK_EVENT_RUN);
                q = ptNext;
            }
        }
    }
    C4BombArea* Area(double x, const char* zActive) {
        // A box of 4 m a side, which holds bombs placed at 0.5 m or 1 m from the centre. Without
        // zActive the area has no expression at all, which is not the same as one that is true.
        C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
        a->tPosition = At(x, 0, 0);
        a->tDimensions = Vector3{4.0f * 4096.0f, 4.0f * 4096.0f, 4.0f * 4096.0f};
        if (zActive) SetExpression(&a->tActiveExpression, zActive);
        Apply(a);
        return a;
    }
    static BombRecord Placed(double x) {
        // The record keeps area id 17, which these tests give to no task, so it is the position
        // that picks the area. Arming time 0 and explode time 90 s also stay as they were.
        BombRecord r = PlacedRecord();
        r.tPosition = At(x, 0, 0);
        strcpy(r.zName, "");
        return r;
    }
};

TEST_F(C4Test, AnAreaWithoutAnExpressionNeverBecomesActive) {
    if (IsSkipped()) return;
    C4BombArea* a = Area(0, nullptr);
    C4BombArea* b = Area(20, "1");
    Tick(3);
    EXPECT_EQ(a->isActive, 0);
    EXPECT_EQ(b->isActive, 1);
}

// 90 s at 30 ticks a second are 2700 ticks. The flag must stay clear up to tick 2699 and be set on
// the last one. The list holds the whole seconds left at each beep, so 900 ticks left are noted as
// 30; comparing the whole list also proves that no second beeps twice.
TEST_F(C4Test, ABombArmedAtZeroWithNinetySecondsExplodes2700TicksLaterAndBeeps) {
    if (IsSkipped()) return;
    C4BombArea* a = Area(0, "1");
    const BombRecord r = Placed(0.5);
    ASSERT_EQ(C4Bomb_ArmInArea(&r), a);
    Bomb* b = C4BombArea_GetLiveBomb(a);
    ASSERT_NE(b, nullptr);
    std::vector<int32> anBeeps;
    for (int32 n = 1; n <= 2700; n++) {
        TickWithBombs();
        if (b->isArmed && Bomb_IsBeepTick(b->nExplodeTicks)) anBeeps.push_back(b->nExplodeTicks / 30);
        if (n < 2700) {
            ASSERT_EQ(b->tExplode.isExplode, 0) << n;
        }
    }
    EXPECT_EQ(b->tExplode.isExplode, 1);
    EXPECT_EQ(anBeeps, (std::vector<int32>{30, 20, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // This run turns the flag into a blast and the bomb is gone, so b must not be used from here
    // on. The area had its turn earlier in the same tick and needs the extra Tick to set
    // isExploded.
    TickWithBombs();
    Tick();  // the area sees it gone
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(a->isExploded, 1);
    EXPECT_EQ(C4BombArea_GetLiveBomb(a), nullptr);
    EXPECT_EQ(C4Bomb_IsAnyActive(), 1);  // stays set after the explosion
}

TEST_F(C4Test, ADefusedBombNeverExplodes) {
    if (IsSkipped()) return;
    C4BombArea* a = Area(0, "1");
    const BombRecord r = Placed(0.0);
    ASSERT_NE(C4Bomb_ArmInArea(&r), nullptr);
    TickWithBombs(100);
    // A defuse finds its area by id and not by place: the position is left as PlacedRecord has it,
    // and id 9 is tied to the area just below.
    BombRecord d = PlacedRecord();
    d.eKind = BOMBRECORD_DEFUSED;
    d.nAreaId = 9;
    LevelQTaskID_Set(9, &a->tQTask);
    uint8 aBody[BOMBRECORD_SIZE];
    BombRecord_Write(&d, aBody);
    ASSERT_TRUE(C4Bomb_ApplyMessage(aBody, BOMBRECORD_SIZE));
    EXPECT_EQ(a->isDisarmed, 1);
    // Far more than the 2600 ticks that were left, so a countdown merely paused or restarted would
    // have run out by now.
    TickWithBombs(6000);
    EXPECT_EQ(Explosions(), 0);
    EXPECT_EQ(C4Bomb_IsAnyActive(), 1);
}

// The bad bodies come first, while both areas are empty, so that one wrongly accepted would be
// noticed. A bomb at 100 m is in neither box and falls to the area created last. An area holds one
// live bomb: the repeat is refused, but a bomb at 1 m still goes into the first box.
TEST_F(C4Test, ABombOutsideEveryBoxGoesToTheLastAreaOnceAndBadMessagesAreDropped) {
    if (IsSkipped()) return;
    C4BombArea* a = Area(0, "1");
    C4BombArea* b = Area(20, "1");
    BombRecord r = Placed(100.0);
    uint8 aBody[BOMBRECORD_SIZE];
    BombRecord_Write(&r, aBody);
    Bytes_PutF32(aBody + 124, -5.0f);
    EXPECT_FALSE(C4Bomb_ApplyMessage(aBody, BOMBRECORD_SIZE));  // a negative time: dropped
    EXPECT_FALSE(C4Bomb_ApplyMessage(aBody, 100));
    // Written afresh, because the negative time is still in the body.
    BombRecord_Write(&r, aBody);
    EXPECT_TRUE(C4Bomb_ApplyMessage(aBody, BOMBRECORD_SIZE));
    EXPECT_EQ(C4BombArea_GetLiveBomb(a), nullptr);
    EXPECT_NE(C4BombArea_GetLiveBomb(b), nullptr);
    EXPECT_FALSE(C4Bomb_ApplyMessage(aBody, BOMBRECORD_SIZE));  // that area holds one already
    r.tPosition = At(1, 0, 0);
    BombRecord_Write(&r, aBody);
    EXPECT_TRUE(C4Bomb_ApplyMessage(aBody, BOMBRECORD_SIZE));
    EXPECT_NE(C4BombArea_GetLiveBomb(a), nullptr);
}

class ExplodeMagicObjTest : public ExplosivesTest {
protected:
    ExplodeMagicObjParameters tRecord;
    ExplodeMagicObj* Drum(double x) {
        // One record serves the drums of a test, and each call fills it with the same values. It
        // belongs to the fixture, so it is still there when TearDown deletes them.
        ExplodeMagicObj_SetDefaults(&tRecord);
        EXPECT_EQ(tRecord.vMaxDamage, 3.0f);
        strcpy(tRecord.zDamagedModel, "wall");
        tRecord.nFireballs = tRecord.nFragments = 0;  // no fireball model in this world
        MagicObjCreateInfo tInfo{};
        tInfo.pxParameters = &tRecord;
        tInfo.ptWorld = World_ptCurrentWorld;
        tInfo.vWorldPosition = At(x, 0, 1);
        tInfo.tWorldOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        tInfo.tLocalOrientation = tInfo.tWorldOrientation;
        ExplodeMagicObj* x0 = reinterpret_cast<ExplodeMagicObj*>(
            QTask_New(ptRoot, ExplodeMagicObj_GetTaskType(), &tInfo, __FILE__, __LINE__));
        x0->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = At(x, 0, 1);
        return x0;
    }
    static void Shoot(ExplodeMagicObj* x, float vDamage) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = vDamage;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(x), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
    std::unique_ptr<Game> ptGame{new Game()};
    void SetUp() override {
        ExplosivesTest::SetUp();
        // Fixed starting values make the draws the same on each run of the test.
        ptGame->anRandom[0] = 1, ptGame->anRandom[1] = 2, ptGame->anRandom[2] = 3;
        ptGame->ptWorld = World_ptCurrentWorld;
        Game_ptGame = ptGame.get();  // the blasts draw from the game's generator
    }
    // The drums and blasts are deleted by the base while the game pointer is still good. It is
    // cleared afterwards, before the fixture's destructor frees the game it points to.
    void TearDown() override {
        ExplosivesTest::TearDown();
        Game_ptGame = nullptr;
    }
    // A tick of the level and of its blasts.
    void TickAll(int32 n = 1) {
        // The blasts run after the level, so a drum that explodes in this tick has its blast go
        // off in the same tick. A neighbour hit by it has already had its run and has to wait for
        // the next one.
        for (int32 i = 0; i < n; i++) {
            Tick();
            QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
        }
    }
};

// The limit is 3: two shots of 1 leave the drum whole and the third, which just reaches it, is
// enough. The hit handler only adds up; the blast is made in the drum's run. Plain Tick leaves
// that blast unrun, so it is still there to be counted when the later shot of 5 must add no second
// one.
TEST_F(ExplodeMagicObjTest, ShotsAddUpAndItExplodesOnItsNextRunOnlyOnce) {
    if (IsSkipped()) return;
    ExplodeMagicObj* x = Drum(0);
    Shoot(x, 1.0f);
    Shoot(x, 1.0f);
    Tick();
    EXPECT_EQ(x->isExploded, 0);
    Shoot(x, 1.0f);
    EXPECT_EQ(x->isExploded, 0);  // not inside the hit
    Tick();
    EXPECT_EQ(x->isExploded, 1);
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(x->tMagic.tRigid.tModelObj.ptModel, MTP_GetVirModel("wall"));
    Shoot(x, 5.0f);
    Tick(3);
    EXPECT_EQ(Explosions(), 1);
}

TEST_F(ExplodeMagicObjTest, ABlastSetsOffItsNeighboursInTurn) {
    if (IsSkipped()) return;
    ExplodeMagicObj* a = Drum(0);
    ExplodeMagicObj* b = Drum(2);
    ExplodeMagicObj* c = Drum(40);  // out of reach
    const Vector3d tAt = At(0, 0, 1);
    // Sent to the first drum alone and centred on it, so the full 3 points arrive, just as much as
    // it can take. The other two can be harmed only by the blast that the first drum makes itself.
    ExplosionHitRecord tBlast{nullptr, 512, &tAt, 3.0f, 4096.0f, 4096.0f, 90, nullptr, -1, 0};
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(a), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &tBlast);
    EXPECT_GE(a->vDamageTaken, 3.0f);
    EXPECT_EQ(a->isExploded, 0);
    TickAll();  // a explodes and its blast goes off
    EXPECT_EQ(a->isExploded, 1);
    EXPECT_EQ(b->isExploded, 0);
    TickAll();
    EXPECT_EQ(b->isExploded, 1);
    EXPECT_EQ(c->isExploded, 0);
    EXPECT_EQ(c->vDamageTaken, 0.0f);
}

// A magic-object definition in the editor choosing the exploding object: its block is made from its
// tag items, an item it has keeps its value and every missing one is created with its default.
TEST_F(ExplodeMagicObjTest, AnEditedDefinitionTakesItsTagItemsAndGetsTheMissingOnes) {
    if (IsSkipped()) return;
    QTask* ptConfig = QTask_New(ptRoot, MagicObjConfig_GetType(), nullptr, __FILE__, __LINE__);
    TagItem_CreateReal32("EXPLODEMAGICOBJ - Max damage before destruction", ptConfig, 7.5f);
    TagItem_CreateString16("EXPLODEMAGICOBJ - Damaged model", ptConfig, "barrel_burnt");
    // The handler is looked up on the exploding object's type but called with the definition as
    // its task, because no exploding object exists while a definition is being edited.
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(ExplodeMagicObj_GetTaskType(), MagicObjConfig_GetUpdateTagItemsEvent());
    ASSERT_NE(pf, nullptr);
    MagicObjTagInfo tInfo{ptConfig, ptConfig};
    pf(ptConfig, &tInfo);
    pf(ptConfig, &tInfo);  // again: the old block is freed, no item doubled
    // Read after the second call on purpose: the block made by the first has been freed, and a
    // pointer kept from it would dangle.
    const auto* r = static_cast<const ExplodeMagicObjParameters*>(reinterpret_cast<MagicObjConfig*>(ptConfig)->pxParameters);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->vMaxDamage, 7.5f);
    EXPECT_STREQ(r->zDamagedModel, "barrel_burnt");
    EXPECT_EQ(r->vExplosionRadius, 5.0f);
    EXPECT_EQ(r->nFireballs, 6);
    EXPECT_STREQ(r->zSound, "explosion0");
    int32 nItems = 0;
    for (QTask* q = QTask_GetFirstChild(ptConfig); q; q = QTask_GetNextSibling(q)) nItems++;
    // The two items given above and seven created with their defaults. If the second call had
    // failed to find the existing ones, the count would be higher.
    EXPECT_EQ(nItems, 9);
    TagItem* t = TagItem_Find(ptConfig, "EXPLODEMAGICOBJ - Fragments");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->uValue.nValue, 5);
}

// The bomb message of a placing as a player's machine writes it, read by the server, which fills
// in its bomb words (the charge's seconds before arming and blast radius) and "bombtime", and by
// every machine from the server's body: the bomb is armed in the area with those times; the
// defuse that follows disarms it.
class C4NetTest : public C4Test {
protected:
    void SetUp() override {
        C4Test::SetUp();
        if (!IsSkipped()) NetActBodies_ProvideSlots();
    }
    void TearDown() override {
        if (!IsSkipped()) NetActBodies_WithdrawSlots();
        C4Test::TearDown();
    }
    // A body through the server and back: what a client's machine gets of it.
    static GMBomb Relayed(const BombRecord& r, float vArm, float vRadius, double vBombTime) {
        // The body is written by the explosives' own writer and read by the message decoder, then
        // goes the other way round after the server's changes, so the two have to agree on the
        // layout. EXPECT is used because ASSERT can't be used in a function that returns a value.
        uint8 a[BOMBRECORD_SIZE];
        BombRecord_Write(&r, a);
        GMBomb t;
        EXPECT_TRUE(GameMsg_Decode(&t, a, BOMBRECORD_SIZE));
        // Preset to -1 so that the 0 found afterwards must have been written by the slot.
        int32 anWords[2] = {-1, -1};
        NetGame_GetSlots()->pfBombWords(anWords);
        EXPECT_EQ(anWords[0], 0) << "no charge's parameters: no time before arming";
        // The words carry the bits of a float. Plain assignment would store the integer 2, which
        // read back as a float is almost zero, and the bomb would arm at once.
        memcpy(&t.nBomb1, &vArm, 4);
        memcpy(&t.nBomb2, &vRadius, 4);
        t.vBombTime = vBombTime;
        uint8 b[BOMBRECORD_SIZE];
        GameMsg_Encode(t, GAMEMSG_CODE('B', 'O', 'M', 'B'), b, sizeof(b));
        GMBomb u;
        EXPECT_TRUE(GameMsg_Decode(&u, b, BOMBRECORD_SIZE));
        return u;
    }
};

TEST_F(C4NetTest, APlacingThroughTheServerArmsTheAreasBombWithTheServersTimesAndItsDefuseDisarmsIt) {
    if (IsSkipped()) return;
    C4BombArea* a = Area(0, "1");
    LevelQTaskID_Set(9, &a->tQTask);
    BombRecord r = Placed(0.5);
    r.nAreaId = 9;
    // The record says 0 s, 90 s and a falloff of 3; the server's 2 s and 45 s must replace the
    // first two. The radius word comes out as the falloff checked below.
    const GMBomb t = Relayed(r, 2.0f, 3.0f, 45.0);
    EXPECT_EQ(t.nArea, 9);
    NetGame_GetSlots()->pfArmBomb(nullptr, &t);
    Bomb* b = C4BombArea_GetLiveBomb(a);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->vArmTime, 2.0f);
    EXPECT_FLOAT_EQ(b->vExplodeTime, 45.0f);
    EXPECT_NEAR(a->tBombRecord.tPosition.vX, 0.5 * 4096.0, 1e-6);
    EXPECT_FLOAT_EQ(a->tBombRecord.vFalloff, 3.0f);
    TickWithBombs(30);
    r.eKind = BOMBRECORD_DEFUSED;
    const GMBomb d = Relayed(r, 2.0f, 3.0f, 45.0);
    EXPECT_TRUE(d.isDefused);
    NetGame_GetSlots()->pfDefuseBomb(nullptr, &d);
    EXPECT_EQ(a->isDisarmed, 1);
    // 2 s of arming and 45 s of countdown make 1410 ticks. With the 30 already run this comes to
    // 1500, so a bomb still counting would have gone off.
    TickWithBombs(45 * 30 + 120);
    EXPECT_EQ(Explosions(), 0);
}
