// AI gun positions: the gun's wanted angles and its turn within speeds and limits, the fire
// decision (held while the session says so) and the hold after a target goes, recorded through
// the gun's fire slot; the holder's sight (on and team expressions, its eye at the gun) against
// real Humans; sight lines past the gun and the holder; a carrier that gives no parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "base/mem.h"
#include "gameplay/ai/guns/aigunnet.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/senses_fixture.h"

namespace {

// Pi / 180. The cases are written in degrees, while the gun keeps its angles in radians.
constexpr float kDegree = 0.017453292f;

// What the gun asked of its weapon.
struct FireRecord {
    std::vector<std::string> azWeapons;
    int32 nFire = 0, nReload = 0, nLetGo = 0, nRelease = 0;
    int32 nStatus = 0;
    // One shared record, since the slot's functions are plain function pointers and can carry no
    // state of their own. It outlives a test, so each test has to start from an empty one.
    static FireRecord& Get() {
        static FireRecord t;
        return t;
    }
};

// The entries follow the order of the slot's fields. The second one answers with the status the
// test has set; the others count or note the call, and the last ignores it.
const AIStationaryGunFireSlot kRecorder = {
    [](AIStationaryGun*, const char* z, int32, float) { FireRecord::Get().azWeapons.push_back(z); },
    [](AIStationaryGun*) { return FireRecord::Get().nStatus; },
    [](AIStationaryGun*) { FireRecord::Get().nFire++; },
    [](AIStationaryGun*) { FireRecord::Get().nReload++; },
    [](AIStationaryGun*) { FireRecord::Get().nLetGo++; },
    [](AIStationaryGun*) { FireRecord::Get().nRelease++; },
    [](AIStationaryGun*, int32) {},
};

class AIStationaryGunTest : public SensesTest {
protected:
    uint16 eCarrier = QTASK_TYPE_UNDEFINED;

    void SetUp() override {
        SensesTest::SetUp();
        // The record is static and still holds the counts of the test before.
        FireRecord::Get() = FireRecord();
        AIStationaryGun_RegisterTaskType();
        AIStationaryGunHolder_RegisterTaskType();
        // Installed before any gun is made, because a gun asks for its weapon as soon as it is
        // created.
        AIStationaryGun_SetFireSlot(&kRecorder);
        // A carrier that gives its sight (the holder's list of the first holder made) but no block.
        eCarrier = QTaskType_New("TestGunCarrier", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        // Answers a request for the carrier's sight with the static list. The type gets no handler
        // for gun parameters, which is what the carrier test relies on.
        QTask_LinkQTaskEventHandler(
            eCarrier, AIDetection_GetAIDetectionEvent(),
            [](QTask*, void* px) { static_cast<AIDetectionSource*>(px)->ptList = &CarrierList(); }, __FILE__, __LINE__);
        AIDetection_InitDetector(&CarrierList(), 1, AIDETECTION_FILTER_ENEMIES_ALIVE, AIDetection_GetHumanBit(), 4, 8);
    }
    void TearDown() override {
        // The tasks go first, while their types and the fire slot are still there for them. The
        // pointer is then cleared so that the base class does not delete the root again.
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        // The list is static, so an entry left in it would point to a deleted Human in the next
        // test.
        AIDetection_ClearList(&CarrierList());
        QTaskType_Delete(eCarrier);
        AIStationaryGun_SetFireSlot(nullptr);
        AIStationaryGunHolder_UnregisterTaskType();
        AIStationaryGun_UnregisterTaskType();
        SensesTest::TearDown();
    }
    // Static because the event handler above captures nothing and has to reach the list by name.
    static AIDetectionList& CarrierList() {
        static AIDetectionList t;
        return t;
    }
    // A holder at (x, y, z) metres facing +Y; its gun sits 1 m above it (the holder has no model).
    AIStationaryGunHolder* Holder(const Vector3d& tAt, float vMinAlpha, float vMaxAlpha, float vMaxGamma,
                                  const char* zOn = nullptr) {
        QTask* p = QTask_New(ptRoot, AIStationaryGunHolder_GetType(), nullptr, __FILE__, __LINE__);
        AIStationaryGunHolder* h = AIStationaryGunHolder_From(p);
        h->tPosition = tAt;
        h->tParams.vMinAlpha = vMinAlpha;
        h->tParams.vMaxAlpha = vMaxAlpha;
        h->tParams.vMaxGamma = vMaxGamma;
        // Without a text the on expression stays empty. The extra byte is for the closing zero.
        if (zOn) {
            h->tOnExpression.zSource = static_cast<char*>(MEM_ALLOC((int32)strlen(zOn) + 1, 1));
            strcpy(h->tOnExpression.zSource, zOn);
        }
        // Sent last, after the position, limits and expression are filled in, so that the holder
        // handles the event with the final values.
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return h;
    }
    static AIStationaryGun* Gun(AIStationaryGunHolder* h) {
        return AIStationaryGun_From(AIStationaryGunHolder_GetGun(&h->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask));
    }
    static Vector3d AimPoint(Human* ptTarget) {
        AIDetectionInfo tInfo;
        EXPECT_TRUE(AIDetection_GetInfo(T(ptTarget), &tInfo));
        // Has to be the same point the gun aims at: the fire cases at 4.9 and 5.0 degrees leave
        // only a tenth of a degree between them.
        return tInfo.atPoint[2];
    }
    // The target put in sight of the list by hand.
    static void Sees(AIDetectionList* ptList, Human* ptTarget) {
        // Marks the target as seen at once, so the test need not wait for a real sight check to
        // find it.
        AIDetectionEntry* e = AIDetection_GetEntry(ptList, T(ptTarget), AIDETECTION_ENEMY_LIST);
        e->aisInSight[0] = 1;
    }
    // A holder whose gun, at elevation and turn (degrees) from its base, has the target at 10 m.
    AIStationaryGunHolder* HolderAiming(Human* ptTarget, double vAlpha, double vBeta, float vMinAlpha, float vMaxAlpha,
                                        float vMaxGamma) {
        const Vector3d p = AimPoint(ptTarget);
        const double a = vAlpha * M_PI / 180.0, b = vBeta * M_PI / 180.0, d = 10.0 * kMetre;
        // Works back from the target to the gun. With elevation 0 and turn 90 the base lies 10 m
        // along +X from the target, so the gun, facing +Y, has the target on its left; a positive
        // turn is to the left. With a positive elevation the base lies below the target.
        const Vector3d tBase = {p.vX + d * std::cos(a) * std::sin(b), p.vY - d * std::cos(a) * std::cos(b),
                                p.vZ - d * std::sin(a)};
        // The gun sits 1 m above its holder, so the holder is placed 1 m below the wanted base.
        AIStationaryGunHolder* h = Holder({tBase.vX, tBase.vY, tBase.vZ - kMetre}, vMinAlpha, vMaxAlpha, vMaxGamma);
        Sees(&h->tDetection, ptTarget);
        return h;
    }
    // A gun with limits only, for the functions that work on the angles without a task. Both
    // speeds are the same and count per tick.
    static AIStationaryGun Bare(float vMinAlpha, float vMaxAlpha, float vMaxGamma, float vSpeed) {
        AIStationaryGun g{};
        g.tLimits = {vMaxAlpha * kDegree, vMinAlpha * kDegree, vMaxGamma * kDegree, vSpeed * kDegree,
                     vSpeed * kDegree, 0.0f, 0.3f};
        return g;
    }
};

TEST_F(AIStationaryGunTest, WantedAnglesAreTheTurnFromForwardAndTheElevation) {
    AIStationaryGun g = Bare(-90, 90, 360, 10);
    Matrix3_Identity(&g.tBaseOrientation);
    // Away from the origin, so that the angles come out right only if the base is subtracted from
    // the target.
    g.tBasePosition = {kMetre, 2.0 * kMetre, 0.0};
    // A target to the right gives a negative turn and one to the left a positive one. Straight up
    // gives elevation 90 with turn 0, and a target on the base itself gives 0 for both.
    const struct {
        double x, y, z;
        float vAlpha, vBeta;  // degrees
    } atCase[] = {{0, 10, 0, 0, 0}, {10, 0, 0, 0, -90}, {-10, 0, 0, 0, 90}, {0, -10, 0, 0, 180},
                  {0, 10, 10, 45, 0}, {0, 0, 10, 90, 0}, {0, 0, 0, 0, 0}};
    for (const auto& c : atCase) {
        const Vector3d t = {g.tBasePosition.vX + c.x * kMetre, g.tBasePosition.vY + c.y * kMetre, c.z * kMetre};
        // Start at 1, so that a case which expects 0 fails if the function leaves them unwritten.
        float a = 1.0f, b = 1.0f;
        AIStationaryGun_WantedAngles(&g, &t, &a, &b);
        EXPECT_NEAR(a, c.vAlpha * kDegree, 1e-5) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(std::fabs(b), std::fabs(c.vBeta * kDegree), 1e-5) << c.x << " " << c.y << " " << c.z;
        // Straight behind may come out as +180 or -180, which is the same direction, so the sign
        // is checked only for the others.
        if (c.vBeta != 180.0f) {
            EXPECT_NEAR(b, c.vBeta * kDegree, 1e-5);
        }
    }
}

TEST_F(AIStationaryGunTest, AllRoundTurnsTheShortWayAndNinetyStopsAtNinety) {
    // From 170 to -170 the short way is 20 degrees across the back, not 340 through the front.
    // With a limit of 90 a wanted 120 stops at 90 after one step from 80.
    const struct {
        float vMaxGamma, vStart, vWanted, vAfterOne, vEnd;  // degrees; 10 degrees a tick
    } atCase[] = {
        {360, 170, -170, -180, -170},  // across the back, both ways
        {360, -170, 170, 180, 170},
        {90, 80, 120, 90, 90},         // stops at its limit
        {90, -60, -135, -70, -90},
    };
    for (const auto& c : atCase) {
        AIStationaryGun g = Bare(-90, 90, c.vMaxGamma, 10);
        g.vBeta = c.vStart * kDegree;
        AIStationaryGun_Turn(&g, 0.0f, c.vWanted * kDegree);
        // Only the size is compared, since a gun that points straight back may hold either sign of
        // 180.
        EXPECT_NEAR(std::fabs(g.vBeta), std::fabs(c.vAfterOne * kDegree), 1e-4) << c.vStart << " -> " << c.vWanted;
        // Forty more steps of 10 degrees are more than a full turn, so every case has time to
        // settle, and one that swung past its goal would show.
        for (int32 i = 0; i < 40; i++) AIStationaryGun_Turn(&g, 0.0f, c.vWanted * kDegree);
        EXPECT_NEAR(g.vBeta, c.vEnd * kDegree, 1e-4) << c.vStart << " -> " << c.vWanted;
    }
}

TEST_F(AIStationaryGunTest, TheDefaultLimitsPointTheBarrelDownWhateverTheTarget) {
    Human* t = Target(0, 20, 5);
    AIStationaryGunHolder* h = HolderAiming(t, 10.0, 20.0, -90, -90, 360);  // the holder's defaults
    EXPECT_EQ(h->tParams.vMinAlpha, -90.0f);
    // The target asks for an elevation of 10, but both limits are -90, so the only elevation left
    // is straight down.
    for (int32 i = 0; i < 60; i++) Tick();
    AIStationaryGun* g = Gun(h);
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->vAlpha, -90.0f * kDegree, 1e-5);
    // Index 7 is the third row and second column of the matrix: the Z part of the Y axis, along
    // which the barrel points.
    EXPECT_NEAR(g->tAimOrientation.avM[7], -1.0f, 1e-4);  // the barrel's forward axis points down
    EXPECT_EQ(FireRecord::Get().nFire, 0);
}

TEST_F(AIStationaryGunTest, ATargetFiveDegreesOffIsNotFiredAt) {
    // Just under 5 degrees is fired at and 5 itself is not, for elevation and for turn to either
    // side.
    const struct {
        double vAlpha, vBeta;
        bool isFired;
    } atCase[] = {{5.0, 0.0, false}, {0.0, 5.0, false}, {0.0, -5.0, false}, {4.9, 0.0, true}, {0.0, -4.9, true}};
    for (const auto& c : atCase) {
        FireRecord::Get() = FireRecord();
        Human* t = Target(0, 0, 0);
        // With all limits at 0 the gun stays at its base angles, so the offset of the target is
        // exactly the error of its aim.
        AIStationaryGunHolder* h = HolderAiming(t, c.vAlpha, c.vBeta, 0, 0, 0);  // the gun cannot turn
        for (int32 i = 0; i < 5; i++) Tick();
        EXPECT_EQ(FireRecord::Get().nFire > 0, c.isFired) << c.vAlpha << " " << c.vBeta;
        // Holder and target both go before the next case, so that an old gun or target cannot add
        // to the count.
        QTask_Delete(&h->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
        QTask_Delete(T(t));
    }
    // An empty gun asks for a reload instead.
    FireRecord::Get() = FireRecord();
    FireRecord::Get().nStatus = 4;
    HolderAiming(Target(0, 0, 0), 0.0, 0.0, -10, 10, 360);
    Tick(3);
    EXPECT_EQ(FireRecord::Get().nFire, 0);
    // One reload is asked for in each of the three ticks, as the status stays at 4 throughout.
    EXPECT_EQ(FireRecord::Get().nReload, 3);
}

// While the session says the guns hold their fire, a gun on its target aims but does not fire.
TEST_F(AIStationaryGunTest, AGunOnItsTargetHoldsFireWhileTheSessionSaysSo) {
    // Static, so that the lambda can read it without a capture and still be a plain function
    // pointer.
    static int isHold;
    isHold = 1;
    AIGunNetSlots tNet{};
    tNet.pfIsHoldFire = [] { return isHold; };
    AIGunNet_InstallSlots(&tNet);
    HolderAiming(Target(0, 0, 0), 0.0, 0.0, 0, 0, 0);
    Tick(5);
    EXPECT_EQ(FireRecord::Get().nFire, 0);
    isHold = 0;
    Tick(2);
    // One shot for each of the two ticks: the gun was on its target all along and fires in the
    // first tick after the hold.
    EXPECT_EQ(FireRecord::Get().nFire, 2);
    // The slots are a local of this test, so they are removed before it returns.
    AIGunNet_RemoveSlots(&tNet);
}

TEST_F(AIStationaryGunTest, ALostTargetHoldsTheAimNinetyTicksThenTheGunTurnsBackToRest) {
    Human* t = Target(0, 0, 0);
    AIStationaryGunHolder* h = HolderAiming(t, 0.0, 30.0, -10, 10, 360);
    AIStationaryGun* g = Gun(h);
    // The turn of 30 degrees takes three ticks (12, 24, 30), so the gun is on its target and
    // firing for the rest.
    Tick(10);  // 12 degrees a tick
    EXPECT_NEAR(g->vBeta, 30.0f * kDegree, 1e-4);
    EXPECT_GT(FireRecord::Get().nFire, 0);
    AIDetection_RemoveTarget(&h->tDetection, T(t));
    // Noted after the target is gone, so that a single shot during the hold or the way back would
    // show at the end.
    const int32 nFired = FireRecord::Get().nFire;
    for (int32 i = 0; i < 90; i++) {
        Tick();
        ASSERT_NEAR(g->vBeta, 30.0f * kDegree, 1e-4) << "tick " << i + 1;
    }
    Tick();
    // The first tick after the hold takes off 12 degrees, from 30 to 18. The next two give 6 and
    // then 0, where the gun stops without swinging past.
    EXPECT_NEAR(g->vBeta, 18.0f * kDegree, 1e-4);
    Tick(2);
    EXPECT_NEAR(g->vBeta, 0.0f, 1e-4);
    EXPECT_EQ(FireRecord::Get().nFire, nFired);
    EXPECT_GE(FireRecord::Get().nLetGo, 1);  // the trigger let go once the firing stopped
}

TEST_F(AIStationaryGunTest, TheGunNeverBlocksSightAndTheHolderDoes) {
    AIStationaryGunHolder* h = Holder({0.0, 0.0, 0.0}, -10, 10, 360);
    QTask* ptHolder = &h->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    QTask* ptGun = AIStationaryGunHolder_GetGun(ptHolder);
    ASSERT_NE(ptGun, nullptr);
    QTask* ptOther = T(Target(0, 5, 0));
    // The gun gives 0 whoever is left out. The holder gives 0 only if it is itself one of the two
    // tasks the line leaves out, in either place.
    const struct {
        QTask* ptVisited;
        QTask* aptLeaveOut[2];
        uint8 bBlocks;
    } atCase[] = {{ptGun, {ptOther, nullptr}, 0}, {ptGun, {ptGun, nullptr}, 0}, {ptHolder, {ptOther, nullptr}, 1},
                  {ptHolder, {ptHolder, nullptr}, 0}, {ptHolder, {ptOther, ptHolder}, 0}};
    for (const auto& c : atCase) {
        // The result starts at 1, so a 0 shows that the visited task cleared it.
        SightFilterRecord r = {1, {c.aptLeaveOut[0], c.aptLeaveOut[1]}};
        QTask_TriggerQTaskEvent(c.ptVisited, AIDetection_GetLineOfSightEvent(), &r);
        EXPECT_EQ(r.bResult, c.bBlocks);
    }
}

TEST_F(AIStationaryGunTest, AHolderWithAnEmptyOnExpressionNeverDetectsOrFires) {
    // Nothing is put in sight by hand here: the holder has to find the player through its own
    // detection.
    Target(0, 5, 0);  // a player 5 m ahead of both guns, in their cones
    const struct {
        const char* zOn;
        bool isFiring;
    } atCase[] = {{nullptr, false}, {"0", false}, {"1", true}};
    // An empty expression counts the same as "0". Only the holder with "1" is on, finds the player
    // and fires.
    for (const auto& c : atCase) {
        FireRecord::Get() = FireRecord();
        AIStationaryGunHolder* h = Holder({0.0, 0.0, 0.0}, -30, 30, 360, c.zOn);
        // Several ticks, because the detection has to find the target before the gun can fire.
        Tick(40);
        EXPECT_EQ(h->isOn != 0, c.isFiring) << (c.zOn ? c.zOn : "empty");
        EXPECT_EQ(AIDetection_FirstEntry(&h->tDetection, AIDETECTION_ENEMY_LIST) != nullptr, c.isFiring);
        EXPECT_EQ(FireRecord::Get().nFire > 0, c.isFiring) << (c.zOn ? c.zOn : "empty");
        // Deleted so that the next holder, at the same place, does not share it with this one.
        QTask_Delete(&h->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    }
}

TEST_F(AIStationaryGunTest, ACarrierWithoutGunParametersGivesTheDefaultWeaponAndTheGunNeverTurns) {
    QTask* ptCarrier = QTask_New(ptRoot, eCarrier, nullptr, __FILE__, __LINE__);
    Human* t = Target(5, 5, 0);
    // The carrier's list does have a target in sight, so a gun that stays still does so for want
    // of parameters and not of a target.
    Sees(&CarrierList(), t);
    RigidCreateInfo tInfo{};
    tInfo.pzModel = "";
    tInfo.ptWorld = World_ptCurrentWorld;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    tInfo.tLocalOrientation = tInfo.tWorldOrientation;
    // The gun is made directly under the carrier, without a holder, so the create info is filled
    // in by hand and names the carrier as owner.
    tInfo.ptOwner = ptCarrier;
    tInfo.nParentBone = -1;
    tInfo.isNoCollision = 1;
    AIStationaryGun* g =
        AIStationaryGun_From(QTask_New(ptCarrier, AIStationaryGun_GetType(), &tInfo, __FILE__, __LINE__));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ptParams, nullptr);
    // The weapon is asked for during creation, before any event or tick. The size is asserted
    // first because the next line reads the first entry.
    ASSERT_EQ(FireRecord::Get().azWeapons.size(), 1u);
    EXPECT_EQ(FireRecord::Get().azWeapons[0], "WEAPON_ID_M2HB");
    QTask* ptGun = &g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    QTask_TriggerQTaskEvent(ptGun, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    // The run event goes straight to the gun, so nothing else is ticked.
    for (int32 i = 0; i < 30; i++) QTask_TriggerOptionalQTaskEventNoContext(ptGun, QTASK_EVENT_RUN);
    EXPECT_EQ(g->vAlpha, 0.0f);
    // The target stands at (5, 5), about 45 degrees to the right, so a gun that followed it would
    // have left 0.
    EXPECT_EQ(g->vBeta, 0.0f);
    EXPECT_EQ(FireRecord::Get().nFire, 0);
}

}  // namespace

// The map computer's pass of the notified objects reaches every holder: each draws the map's
// sentry-gun sprite at its place (a highlight's sprite wins); a holder gone draws nothing.
TEST_F(AIStationaryGunTest, EveryHolderDrawsTheSentryGunMarkerOnTheMap) {
    struct Drawn {
        const Font* ptSprite;
        float x, y;
    };
    // Static for the same reason as the fire record: the draw function captures nothing. It is
    // cleared because it outlives the test body.
    static std::vector<Drawn> aDrawn;
    aDrawn.clear();
    // Serve only as addresses that can be told apart. The test compares the sprite pointers and
    // does not read through them.
    static const int anSprites[2] = {1, 2};
    const Font* ptSentry = reinterpret_cast<const Font*>(&anSprites[0]);
    ComputerObject_SetSpriteLookup([](const char* z) {
        return std::strcmp(z, "h_sentrygun") == 0 ? reinterpret_cast<const Font*>(&anSprites[0]) : nullptr;
    });
    // A copy of the current target with one function replaced, so the other draw calls stay as
    // they were.
    ComputerDrawTarget tTarget = *ComputerObject_GetDrawTarget();
    tTarget.pfSpriteRect = [](const Font* f, int32, float x, float y, float, float, float, float, float, uint32) {
        aDrawn.push_back({f, x, y});
    };
    ComputerObject_SetDrawTarget(&tTarget);
    AIStationaryGunHolder* a = Holder({-20.0 * kMetre, 0.0, 0.0}, -10, 10, 360);
    AIStationaryGunHolder* b = Holder({20.0 * kMetre, 0.0, 0.0}, -10, 10, 360);
    const Vector3d tOrigin = {0.0, 0.0, 225.0 * kMetre};
    // The second and third axes are turned round, so the view looks along -Z from 225 m up, with
    // +X still to the right of the screen.
    const Matrix3 tAxes = {{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};  // straight down
    ComputerDrawRecord r{};
    r.ptOrigin = &tOrigin;
    r.ptAxes = &tAxes;
    r.vZoom = 1.0f;
    r.nDetail = 1;
    r.vScreenWidth = 640.0f;
    r.vScreenHeight = 480.0f;
    ComputerObject_DrawPass(COMPUTEROBJECT_NOTIFY, &r);
    // Asserted, since the lines below read both entries. They come in the order the holders were
    // made: the one at -20 m first.
    ASSERT_EQ(aDrawn.size(), 2u);
    EXPECT_EQ(aDrawn[0].ptSprite, ptSentry);
    EXPECT_LT(aDrawn[0].x, 320.0f);  // west of the centre
    EXPECT_GT(aDrawn[1].x, 320.0f);
    // Both holders are at Y 0, right under the view, so they land on the middle row of a screen
    // 480 high.
    EXPECT_NEAR(aDrawn[0].y, 240.0f, 1.0f);
    // Other groups leave them out; a deleted holder is gone from the pass.
    aDrawn.clear();
    ComputerObject_DrawPass(COMPUTEROBJECT_HILIGHTS, &r);
    EXPECT_TRUE(aDrawn.empty());
    QTask_Delete(&a->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    ComputerObject_DrawPass(COMPUTEROBJECT_NOTIFY, &r);
    ASSERT_EQ(aDrawn.size(), 1u);
    // The marker that is left is on the right half, so it belongs to the second holder.
    EXPECT_GT(aDrawn[0].x, 320.0f);
    (void)b;
    // The draw target is a local, so the pointer to it is taken back before the test returns.
    ComputerObject_SetDrawTarget(nullptr);
    ComputerObject_SetSpriteLookup(nullptr);
}
