// The gun shot's traces through generated walls: penetration through surfaces entered and left,
// the damage after range and penetration, what "WeaponHit" carries, the near misses a listener
// hears, the bound of 15 bullets a tick and its counter, and a tracer's flight.
#include <cmath>
#include <vector>

#include "game/data/material.h"
#include "game/game.h"
#include "gameplay/weapons/effects/bullethole.h"
#include "gameplay/weapons/effects/gunshoteffect.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "gameplay/weapons/projectiles/tracerbullet.h"
#include "support/test_wall.h"
#include "weapons_fixture.h"
#include "base/qreference.h"
#include "game/gameservices.h"

namespace {

struct Hit {
    QTask* ptWall;
    WeaponHitRecord tRecord;
    Vector3d tPoint;
};
std::vector<Hit>& Hits() {
    static std::vector<Hit> v;
    return v;
}

void Wall_WeaponHit(QTask* ptQTask, void* pxContext) {
    const WeaponHitRecord* r = static_cast<const WeaponHitRecord*>(pxContext);
    Hits().push_back({ptQTask, *r, r->ptTrace->tHitPoint});
}

// The walls keep their decals in the world's frame.
void Wall_Hole(QTask* ptQTask, void* pxContext) {
    const Vector3d tOrigin = {0, 0, 0};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    BulletHole_Add(ptQTask, static_cast<const BulletHoleRecord*>(pxContext), &tOrigin, &tIdentity);
}

class GunShotTest : public WeaponsTest {
protected:
    World* ptWorld = nullptr;
    Game tGame{};
    uint16 eWall = QTASK_TYPE_UNDEFINED;
    std::vector<TestWall*> aptWalls;
    QTaskList* ptWalls = nullptr;
    GameMaterial tWood{}, tThin{};
    const double S[3] = {0.0, 0.0, 4096.0};  // the muzzle
    Matrix3 tAim;                            // along +x: the aim's second column

    void SetUp() override {
        WeaponsTest::SetUp();
        ptWorld = World_Create(64);
        ptWorld->ptOutOfTreeObjects = ptWalls = QTaskList_New(16);
        tGame.ptWorld = ptWorld;
        Game_ptGame = &tGame;
        const QTaskHandlerRow atHit[] = {{ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Wall_WeaponHit}};
        eWall = TestWall_NewType(atHit, 1);
        tWood.vPenetrationPower = 0.6f;
        tThin.vPenetrationPower = 0.1f;
        const float a[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
        memcpy(tAim.avM, a, sizeof(a));
        tAim.nCount = 0;
        Hits().clear();
    }
    void TearDown() override {
        for (TestWall* w : aptWalls) QTask_Delete(&w->tObj.tQObj.tQTask);
        ptWorld->ptOutOfTreeObjects = nullptr;
        QTaskList_Free(ptWalls);
        World_Delete(ptWorld);
        Game_ptGame = nullptr;
        WeaponsTest::TearDown();
    }
    GunShot* Shot() { return reinterpret_cast<GunShot*>(Weapon_GetGunShot(ptHandler)); }
    QTask* Wall(double vMetres, GameMaterial* ptMaterial, int isLeaving = 0) {
        aptWalls.push_back(TestWall_New(ptRoot, eWall, ptWalls, vMetres, ptMaterial, isLeaving));
        return &aptWalls.back()->tObj.tQObj.tQTask;
    }
    // One bullet of vPower over vRange metres, the way a gun asks for it.
    void Fire(float vPower, float vRange = 100.0f, float vDamage = 1.0f) {
        GunShotParameters* p = reinterpret_cast<GunShotParameters*>(
            QTask_New(ptRoot, GunShot_GetParametersType(), nullptr, __FILE__, __LINE__));
        p->vPenetrationPower = vPower;
        p->vDamageFactor = vDamage;
        WeaponProjectileRequest r{};
        r.ptHandler = ptHandler;
        r.ptOwner = ptHuman;
        r.pvOrigin = S;
        r.ptAim = r.ptAim2 = &tAim;
        r.vRange = vRange;
        r.ptWeaponType = WeaponType_GetByName("WEAPON_ID_PISTOL");
        r.ptParameters = &p->tQTask;
        QTaskType_TriggerOptionalEvent(GunShot_GetTaskType(), Weapon_GetCreateProjectileEvent(), &r);
    }
    GunShotPath Follow(int32 i = 0) {
        GunShotPath t;
        int isSounded = 0;
        GunShot_FollowTrace(ptWorld, Shot(), Shot()->aptTraces[i], &t, &isSounded);
        return t;
    }
};

TEST_F(GunShotTest, HandlerOwnsOneShot) {
    ASSERT_NE(Shot(), nullptr);
    EXPECT_EQ(QTask_GetParent(&Shot()->tQTask), &ptHandler->tQTask);
    EXPECT_EQ(Shot()->nMaxHits, 10);
    EXPECT_EQ(Shot()->nTracerCountdown, 5);
}

TEST_F(GunShotTest, FullPowerPassesOneOfTwoStrongSurfacesAndStopsInTheSecond) {
    QTask* ptFirst = Wall(10.0, &tWood);
    QTask* ptSecond = Wall(20.0, &tWood);
    Fire(1.0f);
    GunShotPath t = Follow();
    ASSERT_EQ(t.nSurfaces, 2);
    EXPECT_EQ(t.atSurfaces[0].isPassed, 1);
    EXPECT_NEAR(t.atSurfaces[0].vPowerLeft, 0.4f, 1e-6f);
    EXPECT_EQ(t.atSurfaces[1].isPassed, 0);
    EXPECT_NEAR(t.atSurfaces[1].vPowerLeft, -0.2f, 1e-6f);
    EXPECT_DOUBLE_EQ(t.tLastPoint.vX, 20.0 * 4096.0);
    // The effect leaves the first surface along the shot reflected about its normal: back towards -x.
    EXPECT_NEAR(t.atSurfaces[0].avEffectDirection[0], -1.0f, 1e-6f);
    // Both got their hit: damage after range, then after the power the first surface took.
    ASSERT_EQ(Hits().size(), 2u);
    const double R = 100.0 * 4096.0;
    EXPECT_EQ(Hits()[0].ptWall, ptFirst);
    EXPECT_NEAR(Hits()[0].tRecord.vDamageFactor, 1.0 - 0.3 * 10.0 * 4096.0 / R, 1e-5);
    EXPECT_EQ(Hits()[1].ptWall, ptSecond);
    EXPECT_NEAR(Hits()[1].tRecord.vDamageFactor, (1.0 - 0.3 * (20.0 * 4096.0 - GUNSHOT_STEP) / R) * 0.4, 1e-5);
    // The shot vector runs from where this part of the trace began to the end of the range.
    EXPECT_NEAR(Hits()[0].tRecord.avDirection[0], R, 1e-2);
    EXPECT_NEAR(Hits()[1].tRecord.avDirection[0], R - (10.0 * 4096.0 + GUNSHOT_STEP), 1e-2);
    EXPECT_EQ(Hits()[1].tRecord.ptOwner, ptHuman);  // no weapon object: the human fired
    EXPECT_EQ(Hits()[1].tRecord.ptWeaponType, WeaponType_GetByName("WEAPON_ID_PISTOL"));
}

TEST_F(GunShotTest, WeakBulletLeavingAStrongSurfaceStopsWithoutARecord) {
    Wall(5.0, &tWood, 1);
    Wall(8.0, &tThin);
    Fire(0.4f);
    GunShotPath t = Follow();
    EXPECT_EQ(t.nSurfaces, 0);
    EXPECT_DOUBLE_EQ(t.tLastPoint.vX, 5.0 * 4096.0);
    EXPECT_TRUE(Hits().empty());  // a surface left is not hit
}

TEST_F(GunShotTest, DamageAtFullRangeIsSeventyPercent) {
    Wall(50.0, &tThin);
    Fire(1.0f, 50.0f, 0.8f);
    Follow();
    ASSERT_EQ(Hits().size(), 1u);  // once: the flight ends there, never traced back into the wall
    EXPECT_NEAR(Hits()[0].tRecord.vDamageFactor, 0.7f * 0.8f, 1e-6f);
}

TEST_F(GunShotTest, EleventhSurfaceStopsTheBulletUnrecordedAndPowerZeroHitsNothing) {
    for (int i = 1; i <= 12; i++) Wall(i, &tThin);
    Fire(5.0f);
    GunShotPath t = Follow();
    EXPECT_EQ(t.nSurfaces, 10);
    EXPECT_EQ(Hits().size(), 11u);  // the eleventh is hit, then the bullet stops in it
    EXPECT_DOUBLE_EQ(t.tLastPoint.vX, 11.0 * 4096.0);
    Hits().clear();
    Fire(0.0f);
    t = Follow(1);
    EXPECT_EQ(t.nSurfaces, 0);
    EXPECT_TRUE(Hits().empty());
    EXPECT_DOUBLE_EQ(t.tLastPoint.vX, 100.0 * 4096.0);
}

TEST_F(GunShotTest, TwentyPelletsKeepFifteenAndCountTheRest) {
    Wall(10.0, &tThin);
    int32 nDropped = GunShot_GetDroppedTraces();
    for (int i = 0; i < 20; i++) Fire(0.05f);
    EXPECT_EQ(Shot()->nTraces, 15);
    EXPECT_EQ(GunShot_GetDroppedTraces() - nDropped, 5);
    QTask_TriggerOptionalQTaskEventNoContext(&Shot()->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Hits().size(), 15u);
    EXPECT_EQ(Shot()->nTraces, 0);  // traces never outlive their tick
    for (const GunShotTrace& t : Shot()->atTraceSlots) EXPECT_EQ(t.isUsed, 0);
}

TEST_F(GunShotTest, ImpactsLeaveTheHoleTextureWherePassedAndTheStopTextureWhereStopped) {
    Material_RegisterNatives();
    BulletHole_RegisterTaskType();
    GunShotEffect_RegisterTaskType();
    QTask_LinkQTaskEventHandler(eWall, BulletHole_GetCreateEvent(), Wall_Hole, __FILE__, __LINE__);
    static GameTexture tHole, tStop;
    GunShotEffectParameters tFx{};
    tFx.ptHoleTexture = &tHole;
    tFx.ptStopTexture = &tStop;
    tFx.vHoleSize = 40.96f;
    tWood.atEffect[0] = {GunShotEffect_GetTaskType(), &tFx};
    QTask* ptFirst = Wall(10.0, &tWood);
    QTask* ptSecond = Wall(20.0, &tWood);
    Fire(1.0f);
    QTask_TriggerOptionalQTaskEventNoContext(&Shot()->tQTask, QTASK_EVENT_RUN);
    BulletHole* ptA = BulletHole_Find(ptFirst);
    BulletHole* ptB = BulletHole_Find(ptSecond);
    EXPECT_TRUE(ptA && ptB);
    if (ptA && ptB) {
        EXPECT_EQ(ptA->atDecal[0].ptTexture, &tHole);
        EXPECT_EQ(ptB->atDecal[0].ptTexture, &tStop);
        EXPECT_EQ(ptA->atDecal[0].eState, 0);  // the wall is behind every corner
        EXPECT_NEAR(ptA->atDecal[0].avCentre[0], 10.0 * 4096.0, 1e-2);
    }
    // Without a hole texture every hit takes the stop texture.
    BulletHole_RemoveAll();
    tFx.ptHoleTexture = nullptr;
    Fire(1.0f);
    QTask_TriggerOptionalQTaskEventNoContext(&Shot()->tQTask, QTASK_EVENT_RUN);
    ptA = BulletHole_Find(ptFirst);
    EXPECT_TRUE(ptA && ptA->atDecal[0].ptTexture == &tStop);
    GunShotEffect_UnregisterTaskType();
    BulletHole_UnregisterTaskType();
    Material_UnregisterNatives();
}

TEST_F(GunShotTest, NearMissesAreTheStartTheEndOrTheClosestPoint) {
    struct Case {
        double avListener[3];
        int32 nPoints;
        double vX;  // of the point given
    };
    const double M = 4096.0;
    const Case at[] = {
        {{1.0 * M, 0.0, 1.5 * M}, 1, 0.0},            // near the muzzle: the start
        {{100.5 * M, 0.0, M}, 1, 100.0 * M},          // near the end of the range
        {{40.0 * M, 1.5 * M, M}, 1, 40.0 * M},        // beside the path: its closest point
        {{40.0 * M, 3.0 * M, M}, 0, 0.0},             // too far beside it
        {{103.0 * M, 0.0, M}, 0, 0.0},                // beyond the end, off the segment
    };
    Fire(1.0f);
    for (const Case& c : at) {
        double av[3 * 4];
        int32 n = GunShot_Evaluate(av, 4, Shot(), c.avListener);
        ASSERT_EQ(n, c.nPoints) << c.avListener[0] / M << " " << c.avListener[1] / M;
        if (n) {
            EXPECT_NEAR(av[0], c.vX, 1e-6);
        }
    }
    double av[3];
    Fire(1.0f);
    EXPECT_EQ(GunShot_Evaluate(av, 1, Shot(), at[0].avListener), 1);  // the capacity holds
}

TEST_F(GunShotTest, TracerFliesItsLengthAtItsSpeed) {
    const Vector3d tStart = {0, 0, 0}, tEnd = {30.0 * 4096.0, 0, 0};
    EXPECT_EQ(Tracerbullet_Create(&tStart, ptRoot, &tStart, nullptr, 75.0f), nullptr);
    Tracerbullet* ptTracer = Tracerbullet_Create(&tEnd, ptRoot, &tStart, nullptr, 75.0f);
    ASSERT_NE(ptTracer, nullptr);
    EXPECT_NEAR(ptTracer->vSpeed, 75.0f * 4096.0f / 30.0f, 1e-2f);
    EXPECT_NEAR(ptTracer->tOrientation.avM[2], 1.0f, 1e-6f);  // third axis along the flight
    EXPECT_NEAR(ptTracer->tOrientation.avM[8] * ptTracer->tOrientation.avM[8] +
                    ptTracer->tOrientation.avM[6] * ptTracer->tOrientation.avM[6], 0.0f, 1e-6f);
    QTaskRef* ptRef = QTaskRef_New(&ptTracer->tObj.tQObj.tQTask, __FILE__, __LINE__);
    int32 nRuns = 0;
    while (ptRef->pxObject && nRuns < 100) {
        if (nRuns == 3) {
            EXPECT_FALSE(Tracerbullet_IsShown(ptTracer));  // 7.5 m flown
        }
        if (nRuns == 5) {
            EXPECT_TRUE(Tracerbullet_IsShown(ptTracer));
        }
        QTask_TriggerOptionalQTaskEventNoContext(&ptTracer->tObj.tQObj.tQTask, QTASK_EVENT_RUN);
        nRuns++;
    }
    EXPECT_EQ(nRuns, 12);  // 30 m at 2.5 m a tick
    QTaskRef_DeleteTask(&ptRef);
}

}  // namespace
