// Explodable objects and doors on the sector tests' house: the edge cases of an explosion (by damage,
// by a blast's countdown, by expression, without fireballs, without a model); the door's slider,
// states, sliding, stop on a human, picking, reach, network item bytes and game-item limit; and the
// portal links: a closed door in the house's inner doorway closes its portal in both rooms, so the
// far room is not drawn, and the counts of two doors add up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/serialize.h"
#include "gameplay/doors_fixture.h"
#include "gameplay/objects/doors/doornet.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "base/bytes.h"
#include "net/gamemsg.h"
#include "net/netgameitem.h"
#include "support/fake_human.h"
#include "world/worldquery.h"

SLOTS_FAKE(DoorNet, DoorNetSlots, DOORNET_SLOTS);

namespace {

/*
==============================================================================
EXPLODABLE OBJECTS
==============================================================================
*/
struct ExplodeCase {
    const char* zName;
    float vDamageScale;
    int32 nFireballs;
    float vDelay;
    float vHit;           // a weapon hit of this damage, or none (< 0)
    float vBlast;         // a blast of this damage at the object, or none (< 0)
    const char* zExpression;
    const char* zModel;
    int32 nTicks;         // ticks run after the hit
    uint8 isExploded;
    int32 nExplosions;
    int32 nDelayAfterHit;
};

class ExplodeObjectCases : public DoorsTest, public ::testing::WithParamInterface<ExplodeCase> {};

TEST_P(ExplodeObjectCases, ExplodesAsItsDamageDelayAndExpressionSay) {
    if (IsSkipped()) return;
    const ExplodeCase& c = GetParam();
    ExplodeObject* e = New<ExplodeObject>(ExplodeObject_GetTaskType());
    e->tPositionParam = At(10, 0, 1);
    Name(e->zModel, c.zModel, sizeof(e->zModel));
    Name(e->zDestroyedModel, c.zModel[0] ? "wall" : "", sizeof(e->zDestroyedModel));
    e->vDamageScale = c.vDamageScale;
    e->nFireballs = c.nFireballs;
    e->vExplosionDelay = c.vDelay;
    if (c.zExpression) SetExpression(&e->tExplosionExpression, c.zExpression);
    Apply(e);
    QTask* p = &e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    if (c.vHit >= 0.0f) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = c.vHit;
        QTask_TriggerQTaskEvent(p, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
    if (c.vBlast >= 0.0f) {
        const Vector3d tAt = e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        ExplosionHitRecord tBlast{nullptr, 512, &tAt, c.vBlast, 4096.0f, 4096.0f, 90, nullptr, -1, 0};
        QTask_TriggerQTaskEvent(p, ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &tBlast);
    }
    EXPECT_EQ(e->nDelay, c.nDelayAfterHit);
    Tick(c.nTicks);
    EXPECT_EQ(e->isExploded, c.isExploded);
    EXPECT_EQ(Explosions(), c.nExplosions);
    if (c.isExploded && c.zModel[0]) {
        EXPECT_EQ(e->tInterior.tRigid.tModelObj.ptModel, MTP_GetVirModel("wall"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ExplodeObjectCases,
    ::testing::Values(
        ExplodeCase{"ScaleZeroFirstHit", 0.0f, 3, 1.0f, 0.01f, -1, nullptr, "thin", 1, 1, 1, 0},
        ExplodeCase{"DamageEqualToLimit", 2.0f, 3, 1.0f, 2.0f, -1, nullptr, "thin", 1, 1, 1, 0},
        ExplodeCase{"DamageBelowLimit", 2.0f, 3, 1.0f, 1.99f, -1, nullptr, "thin", 1, 0, 0, -1},
        ExplodeCase{"NoFireballsSwapsOnly", 1.0f, 0, 1.0f, 5.0f, -1, nullptr, "thin", 1, 1, 0, 0},
        ExplodeCase{"BlastCountsDownHalfASecond", 1.0f, 3, 0.5f, -1, 5.0f, nullptr, "thin", 15, 0, 0, 15},
        ExplodeCase{"BlastGoesOffAfterTheDelay", 1.0f, 3, 0.5f, -1, 5.0f, nullptr, "thin", 16, 1, 1, 15},
        ExplodeCase{"WeaponHitIgnoresTheDelay", 1.0f, 3, 0.5f, 5.0f, -1, nullptr, "thin", 1, 1, 1, 0},
        ExplodeCase{"ExpressionTruncates", 1.0f, 3, 1.0f, -1, -1, "0.9", "thin", 3, 0, 0, -1},
        ExplodeCase{"NoModelNoIdExpression", 1.0f, 3, 1.0f, -1, -1, "1", "", 1, 1, 1, -1}),
    [](const ::testing::TestParamInfo<ExplodeCase>& i) { return std::string(i.param.zName); });

TEST_F(DoorsTest, NegativeDamageLimitIsImmune) {
    if (IsSkipped()) return;
    ExplodeObject* e = New<ExplodeObject>(ExplodeObject_GetTaskType());
    Apply(e);
    e->vDamageLimit = -1.0f;
    WeaponHitRecord tHit{};
    tHit.vDamageFactor = 100.0f;
    QTask_TriggerQTaskEvent(&e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                            ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    Tick(2);
    EXPECT_EQ(e->isExploded, 0);
    EXPECT_EQ(e->vDamage, 0.0f);
}

// A trace's filter record holds the asking task alone (a knife's, a mine's): the object answers
// from that record and reads nothing past it; it lets every trace but its own asker meet it.
TEST_F(DoorsTest, AnExplodingObjectReadsOnlyTheAskerOfATracesFilter) {
    if (IsSkipped()) return;
    ExplodeObject* e = New<ExplodeObject>(ExplodeObject_GetTaskType());
    Apply(e);
    QTask* ptSelf = &e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    for (QTask* ptAsking : {static_cast<QTask*>(nullptr), ptSelf}) {
        auto ptFilter = std::make_unique<WorldFilterRecord>(WorldFilterRecord{0, ptAsking});
        QTask_TriggerQTaskEvent(ptSelf, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), ptFilter.get());
        EXPECT_EQ(ptFilter->bResult, ptAsking == ptSelf ? 0 : 1);
    }
}

/*
==============================================================================
DOORS
==============================================================================
*/
// A local second axis along world +x: the door of the house's inner doorway.
const Matrix3 kAlongX{{0, 1, 0, -1, 0, 0, 0, 0, 1}, 0};
const Matrix3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};

class DoorTest : public DoorsTest {
protected:
    Door* MakeDoor(const Vector3d& tAt, const Matrix3& tOrientation = kIdentity, const char* zModel = "thin") {
        Door* d = New<Door>(Door_GetTaskType());
        d->tStartPosition = tAt;
        d->tOrientationParam = tOrientation;
        Name(d->zModel, zModel, sizeof(d->zModel));
        Apply(d);
        return d;
    }
    static QTask* T(Door* d) { return &d->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
    static const Vector3d& Position(Door* d) { return d->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
};

TEST_F(DoorTest, OpensInFifteenTicksAndCountsOpenOnlyAtRest) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(10, 0, 1));
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_CLOSED);
    Door_ToggleOpen(d, nullptr);
    Tick(14);
    EXPECT_EQ(d->isOpen, 0);
    EXPECT_GT(d->vSlider, 0.6f);
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_OPENING);
    Tick();
    EXPECT_EQ(d->vSlider, 1.0f);
    EXPECT_EQ(d->isOpen, 1);
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_OPEN);
    Door_ToggleOpen(d, nullptr);
    Tick();
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_CLOSING);
    Tick(14);
    EXPECT_EQ(d->isClosed, 1);
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_CLOSED);
}

TEST_F(DoorTest, SlidingDoorMovesAlongItsFirstAxisAndStopsOnlyWhenClosing) {
    if (IsSkipped()) return;
    FakeHumanType tHumans;
    QTask* ptHuman = FakeHumanType::New(ptRoot);
    Door* d = New<Door>(Door_GetTaskType());
    d->tStartPosition = At(10, 0, 1);
    d->vSwingAngle = 0.0f;
    d->vStopX = 1.0f;
    Name(d->zModel, "thin", sizeof(d->zModel));
    Apply(d);
    Door_ToggleOpen(d, nullptr);
    Tick(5);
    // A probe through the moving leaf while it opens: a sliding door does not stop.
    const Vector3d p = Position(d);
    FakeHumanType::Probe(ptWorld, ptHuman, {p.vX, p.vY - 0.5 * M_UNITS, p.vZ + M_UNITS},
                         {p.vX + 1.0, p.vY - 0.5 * M_UNITS, p.vZ - M_UNITS});
    EXPECT_EQ(d->nStopCounter, 0);
    Tick(10);
    EXPECT_NEAR(Position(d).vX, 11.0 * M_UNITS, 1.0);
    EXPECT_EQ(d->tRigid.tModelObj.tOrientation.avM[0], 1.0f);
    Door_ToggleOpen(d, nullptr);
    Tick(3);
    const float vHeld = d->vSlider;
    const Vector3d q = Position(d);
    const TraceResult tHit = FakeHumanType::Probe(ptWorld, ptHuman, {q.vX, q.vY - 0.5 * M_UNITS, q.vZ + M_UNITS},
                                                  {q.vX + 1.0, q.vY - 0.5 * M_UNITS, q.vZ - M_UNITS});
    ASSERT_EQ(tHit.ptHitTask, T(d));
    EXPECT_EQ(d->nStopCounter, 15);
    EXPECT_TRUE(Door_GetStateOf(d));
    Tick(10);
    EXPECT_EQ(d->vSlider, vHeld);
}

TEST_F(DoorTest, SwingingDoorStopsWhenClosingIntoAHumanOnTheSideItSwingsTo) {
    if (IsSkipped()) return;
    FakeHumanType tHumans;
    QTask* ptHuman = FakeHumanType::New(ptRoot);
    Door* d = MakeDoor(At(10, 0, 1));
    Door_ToggleOpen(d, nullptr);
    Tick(15);
    Door_ToggleOpen(d, nullptr);
    Tick(3);
    // Straight down through the leaf at half a metre along its second axis, on either side.
    struct Side {
        double vSide;
        int32 nStop;
    } atSides[] = {{+0.5, 0}, {-0.5, 15}};
    for (const Side& s : atSides) {
        const Matrix3& o = d->tRigid.tModelObj.tOrientation;
        const Vector3d p = Position(d);
        const double x = p.vX + o.avM[1] * s.vSide * M_UNITS, y = p.vY + o.avM[4] * s.vSide * M_UNITS;
        const TraceResult tHit =
            FakeHumanType::Probe(ptWorld, ptHuman, {x, y, p.vZ + M_UNITS}, {x + 1.0, y, p.vZ - M_UNITS});
        ASSERT_EQ(tHit.ptHitTask, T(d)) << s.vSide;
        EXPECT_EQ(d->nStopCounter, s.nStop) << s.vSide;
    }
    // A probe of a task that is no human leaves the door moving.
    d->nStopCounter = 0;
    const Vector3d p = Position(d);
    FakeHumanType::Probe(ptWorld, ptRoot, {p.vX, p.vY, p.vZ + M_UNITS}, {p.vX + 1.0, p.vY, p.vZ - M_UNITS});
    EXPECT_EQ(d->nStopCounter, 0);
}

TEST_F(DoorTest, PickedLockOpensAndStaysUnlocked) {
    if (IsSkipped()) return;
    Door* d = New<Door>(Door_GetTaskType());
    d->tStartPosition = At(10, 0, 1);
    Name(d->zModel, "thin", sizeof(d->zModel));
    d->isPickable = 1;
    SetExpression(&d->tLockedExpression, "1");
    Apply(d);
    Tick();
    ASSERT_EQ(d->isLocked, 1);
    EXPECT_TRUE(Door_IsUsable(d));
    EXPECT_EQ(Q_TruncToInt(d->vPickTime * 30.0f), 120);
    const Vector3d P = Door_GetActivationPoint(d);
    EXPECT_TRUE(Offers(T(d), Query({P.vX - 0.3 * M_UNITS, P.vY, P.vZ})));
    Door_ApplyUse(d, nullptr);
    Tick(15);
    EXPECT_EQ(d->isPicked, 1);
    EXPECT_EQ(d->isLocked, 0);
    EXPECT_EQ(d->isOpen, 1);
}

TEST_F(DoorTest, ReachIsFromOneMetreBehindToNearlyHalfAMetreBefore) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(10, 0, 1));
    Tick();
    const Vector3d P = Door_GetActivationPoint(d);
    // Along the door's first axis (+x): 0.5 m before is out of reach, 0.9 m behind within it; the
    // activator looks along -x or +x at the point.
    static const float avAlongMinusX[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(Offers(T(d), Query({P.vX + 0.5 * M_UNITS, P.vY, P.vZ}, avAlongMinusX)));
    EXPECT_TRUE(Offers(T(d), Query({P.vX + 0.4 * M_UNITS, P.vY, P.vZ}, avAlongMinusX)));
    EXPECT_TRUE(Offers(T(d), Query({P.vX - 0.9 * M_UNITS, P.vY, P.vZ})));
    // Locked and not pickable, or locked and open: nothing is offered.
    d->isLocked = 1;
    EXPECT_FALSE(Offers(T(d), Query({P.vX - 0.3 * M_UNITS, P.vY, P.vZ})));
    d->isPickable = 1;
    d->isOpen = 1;
    d->vSlider = 1.0f;
    EXPECT_FALSE(Offers(T(d), Query({P.vX - 0.3 * M_UNITS, P.vY, P.vZ})));
}

// The events carry the record the session's game-item table passes: where the bytes are and how
// many.
TEST_F(DoorTest, NetworkItemBytesAndAnUpdateWhileMovingChangesOnlyTheLock) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(10, 0, 1));
    d->nItemId = 0x0102;
    d->isLocked = 1;
    uint8 ab[DOORNET_ITEM_SIZE] = {};
    NetGameItemData tOut{ab, DOORNET_ITEM_SIZE};
    QTask_TriggerQTaskEvent(T(d), DoorNet_GetItemDataEvent(), &tOut);
    EXPECT_EQ(ab[0], 0x02);
    EXPECT_EQ(ab[1], 0x01);
    EXPECT_EQ(ab[2] | ab[3] << 8, LEVELOBJECT_ACTIVATE_DOOR);
    EXPECT_EQ(ab[4] | ab[5] << 8, Door_GetTaskType());
    EXPECT_EQ(ab[6], 1);
    EXPECT_EQ(ab[7], 0);
    Door_ToggleOpen(d, nullptr);
    Tick(5);
    uint8 abServer[DOORNET_ITEM_SIZE] = {0x02, 0x01, 2, 0, 0, 0, 0, 0};
    NetGameItemData tServer{abServer, DOORNET_ITEM_SIZE};
    QTask_TriggerQTaskEvent(T(d), DoorNet_GetUpdateEvent(), &tServer);
    EXPECT_EQ(d->isLocked, 0);
    EXPECT_EQ(d->isOpenDoor, 1);
    // At rest, the server's "open" toggles a closed door.
    Door* e = MakeDoor(At(14, 0, 1));
    uint8 abOpen[DOORNET_ITEM_SIZE] = {0, 0, 2, 0, 0, 0, 0, 1};
    NetGameItemData tOpen{abOpen, DOORNET_ITEM_SIZE};
    QTask_TriggerQTaskEvent(T(e), DoorNet_GetUpdateEvent(), &tOpen);
    EXPECT_EQ(e->isOpenDoor, 1);
}

// A record shorter than a door's bytes is neither written past nor read: the bytes beyond it stay
// as they were and the door as it stands.
TEST_F(DoorTest, AShortGameItemRecordIsNeitherWrittenNorRead) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(10, 0, 1));
    d->nItemId = 7;
    d->isLocked = 1;
    uint8 ab[DOORNET_ITEM_SIZE] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    NetGameItemData tOut{ab, DOORNET_ITEM_SIZE - 1};
    QTask_TriggerQTaskEvent(T(d), DoorNet_GetItemDataEvent(), &tOut);
    for (uint8 b : ab) EXPECT_EQ(b, 0xEE);
    uint8 abOpen[DOORNET_ITEM_SIZE] = {7, 0, 2, 0, 0, 0, 0, 1};
    NetGameItemData tOpen{abOpen, DOORNET_ITEM_SIZE - 1};
    QTask_TriggerQTaskEvent(T(d), DoorNet_GetUpdateEvent(), &tOpen);
    EXPECT_EQ(d->isLocked, 1);
    EXPECT_EQ(d->isOpenDoor, 0);
}

// A door in the session's game-item table: the table a client applies opens it, and a table
// whose record for it is short of a door's bytes leaves it as it stands.
TEST_F(DoorTest, ADoorInTheGameItemTableOpensByTheTableTheServerSends) {
    if (IsSkipped()) return;
    NetworkGameItem_RegisterTaskType();
    Door* d = MakeDoor(At(10, 0, 1));
    const uint16 nId = NetworkGameItem_Create(0, T(d), DOORNET_ITEM_SIZE);
    ASSERT_NE(nId, 0);
    auto Table = [&](uint16 nSize, uint8 isOpen) {
        std::vector<uint8> a(NETGAMEITEM_BODY_HEAD + NETGAMEITEM_RECORD_HEAD + nSize);
        Bytes_Put32(a.data(), GAMEMSG_CODE('G', 'M', 'I', 'M'));
        Bytes_Put16(a.data() + 8, 1);
        uint8* p = a.data() + NETGAMEITEM_BODY_HEAD;
        Bytes_Put16(p, nId);
        Bytes_Put16(p + 2, nSize);
        Bytes_Put16(p + 4, Door_GetTaskType());
        const uint8 abDoor[DOORNET_ITEM_SIZE] = {(uint8)nId, 0, 2, 0, 0, 0, 0, isOpen};
        memcpy(p + NETGAMEITEM_RECORD_HEAD, abDoor, nSize);
        return a;
    };
    std::vector<uint8> tShort = Table(DOORNET_ITEM_SIZE - 1, 1);
    EXPECT_TRUE(NetworkGameItem_Apply(tShort.data(), (int32)tShort.size()));
    EXPECT_EQ(d->isOpenDoor, 0);
    std::vector<uint8> tOpen = Table(DOORNET_ITEM_SIZE, 1);
    EXPECT_TRUE(NetworkGameItem_Apply(tOpen.data(), (int32)tOpen.size()));
    EXPECT_EQ(d->isOpenDoor, 1);
    EXPECT_EQ(NetworkGameItem_Find(nId), T(d));  // a door stays in the table
    NetworkGameItem_Free(nId);
    NetworkGameItem_UnregisterTaskType();
}

TEST_F(DoorTest, TheTwoHundredFiftySeventhGameItemIsFatal) {
    if (IsSkipped()) return;
    EXPECT_DEATH(
        {
            Error_ClearHandlers();
            Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z); });
            DoorNetSlotsFake tNet;
            int32 nItems = 0;
            tNet.pfIsMultiplayer = [] { return 1; };
            tNet.pfAllocGameItem = [&nItems](QTask*, int32, int32) { return nItems < DOORNET_ITEMS ? nItems++ : -1; };
            tNet.Install();
            for (int32 i = 0; i <= DOORNET_ITEMS; i++) New<Door>(Door_GetTaskType());
        },
        "Too many game items!");
}

/*
==============================================================================
PORTAL LINKS
==============================================================================
*/
class DoorPortalTest : public DoorTest {
protected:
    SectorObject* ptHouse = nullptr;
    void SetUp() override {
        DoorTest::SetUp();
        if (IsSkipped()) return;
        ptHouse = Building("house");
    }
    // The inner doorway's portal bytes in rooms a and b.
    int32 Byte(int i) { return Room(ptHouse, i)->abPortalOpen[1]; }
};

TEST_F(DoorPortalTest, ClosedDoorClosesItsPortalAndTheByteFallsOnlyWhenClosed) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(0, 0, 1), kAlongX);
    ASSERT_TRUE(Door_IsLinked(d));
    EXPECT_EQ(Byte(0), 0);
    EXPECT_EQ(Byte(1), 0);
    Door_ToggleOpen(d, nullptr);
    Tick();
    EXPECT_EQ(Byte(0), 1);
    EXPECT_EQ(Byte(1), 1);
    Tick(14);
    ASSERT_EQ(Door_GetState(d), DOOR_STATE_OPEN);
    Door_ToggleOpen(d, nullptr);
    Tick();
    ASSERT_EQ(Door_GetState(d), DOOR_STATE_CLOSING);
    EXPECT_EQ(Byte(0), 1);
    Tick(14);
    ASSERT_EQ(Door_GetState(d), DOOR_STATE_CLOSED);
    EXPECT_EQ(Byte(0), 0);
    EXPECT_EQ(Byte(1), 0);
}

TEST_F(DoorPortalTest, TwoDoorsInOnePortalCountTogether) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(0, 0, 1), kAlongX);
    Door* e = MakeDoor(At(0, 0, 1), kAlongX);
    ASSERT_TRUE(Door_IsLinked(d) && Door_IsLinked(e));
    Door_ToggleOpen(d, nullptr);
    Door_ToggleOpen(e, nullptr);
    Tick(15);
    EXPECT_EQ(Byte(0), 2);
    EXPECT_EQ(Byte(1), 2);
    Door_ToggleOpen(e, nullptr);
    Tick(15);
    EXPECT_EQ(Byte(0), 1);
    EXPECT_EQ(Byte(1), 1);
}

TEST_F(DoorPortalTest, ClosedDoorHidesTheFarRoom) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(0, 0, 1), kAlongX);
    ASSERT_TRUE(Door_IsLinked(d));
    Look(-3.0, 0.0, 1.5, 0.0f);
    const int32 nClosed = Frame();
    const int isFarSeenClosed = Room(ptHouse, 1)->isVisited;
    Door_ToggleOpen(d, nullptr);
    Tick(15);
    Look(-3.0, 0.0, 1.5, 0.0f);
    const int32 nOpen = Frame();
    EXPECT_GT(nOpen, nClosed);
    EXPECT_FALSE(isFarSeenClosed);
}

TEST_F(DoorPortalTest, SaveGameLoadedWithTheDoorOpenRaisesThePortalInBothRooms) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(0, 0, 1), kAlongX);
    LevelQTaskID_Set(60, T(d));  // a save game names the objects by their level task ids
    Door_ToggleOpen(d, nullptr);
    Tick(15);
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    Door_ToggleOpen(d, nullptr);
    Tick(15);
    ASSERT_EQ(Byte(0), 0);
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_EQ(Door_GetState(d), DOOR_STATE_OPEN);
    EXPECT_EQ(Byte(0), 1);
    EXPECT_EQ(Byte(1), 1);
}

TEST_F(DoorPortalTest, DoorAwayFromAnyPortalOrWithoutLinkStaysUnlinked) {
    if (IsSkipped()) return;
    Door* d = MakeDoor(At(0, 1.5, 1), kAlongX);  // in the wall beside the doorway
    EXPECT_FALSE(Door_IsLinked(d));
    Door* e = New<Door>(Door_GetTaskType());
    e->tStartPosition = At(0, 0, 1);
    e->tOrientationParam = kAlongX;
    e->isLinkToPortal = 0;
    Name(e->zModel, "thin", sizeof(e->zModel));
    Apply(e);
    EXPECT_FALSE(Door_IsLinked(e));
    EXPECT_EQ(Byte(0), 1);
    Door_ToggleOpen(e, nullptr);
    Tick(15);
    EXPECT_EQ(Byte(0), 1);
}

}  // namespace
