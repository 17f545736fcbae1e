// The game's people as content/humans/humans.py makes them and the converter converts them, loaded
// from their package with the engine the program starts: both figures carry the skeleton the human
// code reads (its bones found by name, the torso and the legs apart) and the model's points (the
// grip and the groin) on their bones, the shadow form, and the animations, each with the weapon
// point in the right hand; the walk swings legs and arms in opposition and tells the game each
// footstep with the humans' footstep trigger at the foot that lands.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/data/animtrigger.h"
#include "script/script.h"
#include "startup_fixture.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/bonemodelobj.h"
#include "world/modelobj.h"

namespace {

// The bones the human code looks up, with the body zone each stands for (the torso's four bones are
// the upper body's zone).
const struct {
    const char* zBone;
    int32 nZone;
} kBones[] = {{"center", 12},          {"lower body", 12},      {"upper body", 12},      {"shoulders", 12},
              {"head", 16},            {"upper left arm", 11},  {"lower left arm", 10},  {"left hand", 9},
              {"upper right arm", 5},  {"lower right arm", 4},  {"right hand", 3},       {"upper left leg", 8},
              {"lower left leg", 7},   {"left foot", 6},        {"upper right leg", 2},  {"lower right leg", 1},
              {"right foot", 0}};
const int32 kFootstep = 1010;

struct Fired {
    int32 nKey;
    Vector3d tPosition;
};
std::vector<Fired> g_atFired;

class HumanModelsTest : public StartupWorldTest {
protected:
    void SetUp() override {
        StartUpTo(kEngine);
        ptPackage = LoadPackage(ZUL_HUMAN_MODELS, "humans");
        ASSERT_NE(ptPackage, nullptr);
    }
    static const ModelFileMesh& File(const char* zModel) { return MTP_FindModelResource(zModel)->ptHeader->tFile; }
    static const uint8* KeyOf(const char* zModel) {
        return ModelObj_GetFirstHeader(MTP_GetBoneVirModel(zModel))->ptSkeleton;
    }
    // A bone object of the hero at the origin, unturned, playing an animation from its start.
    AnimController* Play(const char* zAnim) {
        ptBody = reinterpret_cast<BoneDynCubeObj*>(QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
        BoneDynCubeObj_InitInstance(ptBody, ptWorld);
        BoneDynCubeObj_SetBoneModel(ptBody, MTP_GetBoneVirModel("holst_1"));
        AnimController* c = AnimController_New(T(ptBody), T(ptBody), ptBody->ptSkeleton);
        AnimController_SetAnimation(c, AnimRes_FindAnimation(ptBody->ptSkeleton, zAnim), 0);
        return c;
    }
    // The rotation of a bone of the body at the controller's time.
    const Quaternion& Rotation(AnimController* c, const char* zBone) {
        QTask_TriggerQTaskEventNoContext(&c->tAnimator.tQTask, AnimController_GetInterpolateEvent());
        BoneDynCubeObj_UpdateBoneTransforms(ptBody);
        return ptBody->ptBones[AnimRes_FindBone(ptBody->ptSkeleton, zBone)].tRotation;
    }
    static QTask* T(void* p) { return static_cast<QTask*>(p); }

    MTPFile* ptPackage = nullptr;
    BoneDynCubeObj* ptBody = nullptr;
};

TEST_F(HumanModelsTest, BothFiguresHaveTheNamedSkeletonOfTheHumanCode) {
    for (const char* zModel : {"000_01_1", "holst_1"}) {
        SCOPED_TRACE(zModel);
        ASSERT_NE(MTP_GetBoneVirModel(zModel), nullptr);
        const uint8* ptKey = KeyOf(zModel);
        ASSERT_NE(ptKey, nullptr);
        EXPECT_EQ(AnimRes_GetHierarchySize(ptKey), (int32)Q_ARRAYSIZE(kBones));
        std::vector<int32> anSeen;
        for (const auto& b : kBones) {
            int32 n = AnimRes_FindBone(ptKey, b.zBone);
            EXPECT_GE(n, 0) << b.zBone;
            EXPECT_EQ(std::count(anSeen.begin(), anSeen.end(), n), 0) << b.zBone;
            anSeen.push_back(n);
        }
        EXPECT_EQ(AnimRes_FindBone(ptKey, "center"), 0) << "the pelvis is the root";
        // The upper body's channel plays on the subtree of "lower body": the torso, head and arms,
        // never the legs.
        uint8 aTorso[ANIMRES_MAX_BONES];
        AnimRes_BuildBoneMask(aTorso, ptKey, AnimRes_FindBone(ptKey, "lower body"));
        for (const char* z : {"upper body", "shoulders", "head", "left hand", "right hand"})
            EXPECT_TRUE(aTorso[AnimRes_FindBone(ptKey, z)]) << z;
        for (const char* z : {"center", "upper left leg", "left foot", "right foot"})
            EXPECT_FALSE(aTorso[AnimRes_FindBone(ptKey, z)]) << z;
    }
    // The model's points, where a body standing at rest at the origin has them: 0 the right hand's
    // grip, 1 the groin at the front of the pelvis (the hit test's point 1).
    Play("stand");
    Vector3d tGrip, tGroin;
    ModelObj_GetBonePointPosition(0, ptBody, &tGrip);
    ModelObj_GetBonePointPosition(1, ptBody, &tGroin);
    const double k = 1.84 / 1.8 * 4096.0;
    EXPECT_NEAR(tGroin.vX, 0.0, 20.0);
    EXPECT_NEAR(tGroin.vY, 0.08 * 4096.0, 20.0);
    EXPECT_NEAR(tGroin.vZ, 0.92 * k, 20.0);
    EXPECT_GT(tGrip.vX, 0.15 * 4096.0) << "on the right";
    EXPECT_NEAR(tGrip.vZ, 0.79 * k, 0.05 * 4096.0) << "at the hand, a little bent at rest";
    // One skeleton for both, so that the same animations play on either; the hero is the taller.
    EXPECT_EQ(KeyOf("000_01_1"), KeyOf("holst_1"));
    EXPECT_GT(File("holst_1").vRadius, File("000_01_1").vRadius);
    MTPShadowVolume* ptShadow = MTP_FindShadowVolume("shadowhi_1");
    ASSERT_NE(ptShadow, nullptr);
    EXPECT_TRUE(ptShadow->ptHeader->tFile.isShadow);
    EXPECT_GE(ptShadow->ptHeader->tFile.atShadowMesh.size(), Q_ARRAYSIZE(kBones)) << "a closed part on every bone";
}

TEST_F(HumanModelsTest, TheFiguresAnimationsComeWithThePackage) {
    const uint8* ptKey = KeyOf("holst_1");
    for (const char* zAnim : {"stand", "stand_lowerbody", "stand_walk_forward"}) {
        AnimHeader* ptAnim = AnimRes_FindAnimation(ptKey, zAnim);
        ASSERT_NE(ptAnim, nullptr) << zAnim;
        EXPECT_EQ(ptAnim->ptSkeleton, ptKey);
        EXPECT_TRUE(ptAnim->isRepeating) << zAnim << " loops";
        // Each brings the weapon point with it, riding on the right hand.
        ASSERT_EQ(ptAnim->nAttachObjects, 1) << zAnim;
        EXPECT_STREQ(reinterpret_cast<const char*>(ptAnim->ptAttachObjects[0].axMagicPoint), "weapon");
        EXPECT_EQ(ptAnim->ptAttachObjects[0].nBone, AnimRes_FindBone(ptKey, "right hand")) << zAnim;
    }
}

// The moves the humans' weapon animation tables look up, the plain ones and those of the rifle
// and the pistol (the weapon kind's suffix); the stances and movements loop, a shot, a reload, a
// raise and a death play once.
TEST_F(HumanModelsTest, ThePackageHasTheMovesOfTheWeaponTables) {
    const uint8* ptKey = KeyOf("000_01_1");
    const struct {
        const char* zAnim;
        int isRepeating;
    } atMoves[] = {
        {"stand", 1}, {"stand_lowerbody", 1}, {"stand_walk_left", 1}, {"stand_walk_backward_right", 1},
        {"stand_run_forward", 1}, {"stand_run_backward_left", 1}, {"tense", 1}, {"kneel", 1}, {"lieflat", 1},
        {"crawl", 1}, {"stand_rifle", 1}, {"tense_pistol", 1}, {"fire", 0}, {"fire_rifle", 0}, {"fire_pistol", 0},
        {"reload", 0}, {"reload_rifle", 0}, {"reload_pistol", 0}, {"weaponraise", 0}, {"weaponraise_pistol", 0},
        {"lieflat_weaponraise", 0}, {"stand_die_normal", 0}, {"stand_die_headshot", 0}, {"kneel_die_normal1", 0},
        {"lieflat_die_normal", 0},
    };
    for (const auto& m : atMoves) {
        AnimHeader* ptAnim = AnimRes_FindAnimation(ptKey, m.zAnim);
        ASSERT_NE(ptAnim, nullptr) << m.zAnim;
        EXPECT_EQ(ptAnim->isRepeating != 0, m.isRepeating != 0) << m.zAnim;
        EXPECT_EQ(ptAnim->nAttachObjects, 1) << m.zAnim << " brings the weapon point";
    }
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "reload_shotgun"), nullptr) << "only the rifle and the pistol have their own";
}

// The weapon point an animation brings rides on the right hand: while the raise turns the arm up,
// the point stays at the hand's grip (the model's point 0, where the hero's hand holds a weapon)
// and turns with the hand.
TEST_F(HumanModelsTest, TheWeaponPointRidesOnTheHandWhileTheArmTurns) {
    AnimController* c = Play("weaponraise");
    QTask* ptPoint = QTask_GetFirstChild(&c->tAnimator.tQTask);
    ASSERT_NE(ptPoint, nullptr) << "the animation's weapon point";
    ModelObj* ptWeapon = reinterpret_cast<ModelObj*>(ptPoint);
    const int32 nHand = AnimRes_FindBone(ptBody->ptSkeleton, "right hand");
    Vector3d tFirst{};
    for (int32 nFrame : {0, 4, 7, 10}) {
        SCOPED_TRACE(nFrame);
        AnimController_RunEvents(c, nFrame * 160);
        Rotation(c, "right hand");
        QTask_TriggerOptionalQTaskEventNoContext(T(ptBody), ModelObj_GetUpdateAttachmentEvent());
        Vector3d tGrip;
        ModelObj_GetBonePointPosition(0, ptBody, &tGrip);
        const Vector3d& p = ptWeapon->tDynCubeObj.tQObj.tPosition;
        EXPECT_NEAR(p.vX, tGrip.vX, 4.0);
        EXPECT_NEAR(p.vY, tGrip.vY, 4.0);
        EXPECT_NEAR(p.vZ, tGrip.vZ, 4.0);
        // Turned as the hand is (the point is unturned on the hand at rest).
        Matrix3 tHand;
        BoneDynCubeObj_GetBoneMatrix(nHand, ptBody, &tHand);
        for (int32 k = 0; k < 9; k++) EXPECT_NEAR(ptWeapon->tOrientation.avM[k], tHand.avM[k], 1e-4f) << k;
        if (nFrame == 0) tFirst = p;
    }
    const Vector3d& p = ptWeapon->tDynCubeObj.tQObj.tPosition;
    EXPECT_GT(std::hypot(p.vY - tFirst.vY, p.vZ - tFirst.vZ), 0.3 * 4096.0) << "the raise moved the hand";
}

TEST_F(HumanModelsTest, TheWalkSwingsLegsAndArmsInOpposition) {
    AnimController* c = Play("stand_walk_forward");
    // At the start the left leg is forward (turned about x towards +y) and the right one back; the
    // arms swing the other way; half a stride later all four have changed sides.
    for (int32 nHalf = 0; nHalf < 2; nHalf++) {
        SCOPED_TRACE(nHalf ? "half a stride in" : "at the start");
        float vSign = nHalf ? -1.0f : 1.0f;
        EXPECT_GT(vSign * Rotation(c, "upper left leg").vX, 0.15f);
        EXPECT_LT(vSign * Rotation(c, "upper right leg").vX, -0.15f);
        EXPECT_LT(vSign * Rotation(c, "upper left arm").vX, -0.1f);
        EXPECT_GT(vSign * Rotation(c, "upper right arm").vX, 0.1f);
        EXPECT_NEAR(Rotation(c, "upper left leg").vY, 0.0f, 1e-4f) << "the legs swing about the side axis only";
        for (int32 t = 0; t < 15; t++) QTask_TriggerQTaskEventNoContext(&c->tAnimator.tQTask, QTASK_EVENT_RUN);
    }
}

TEST_F(HumanModelsTest, TheWalkTellsEachFootstepAtTheFootThatLands) {
    uint16 eReaction = QTaskType_New("TestFootstep", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eReaction, AnimTrigger_GetTriggerEvent(), [](QTask*, void* px) {
        const AnimTriggerRequest* r = static_cast<const AnimTriggerRequest*>(px);
        g_atFired.push_back({r->nKey, *static_cast<const Vector3d*>(r->pxData)});
    }, __FILE__, __LINE__);
    char zDefine[64];
    snprintf(zDefine, sizeof(zDefine), "DefineAnimTrigger(%d, %d)", (int)kFootstep, (int)eReaction);
    EXPECT_EQ(Script_EvaluateInt(zDefine), 1);
    g_atFired.clear();
    AnimController* c = Play("stand_walk_forward");
    AnimController_RunEvents(c, AnimController_GetLastFrame(c));
    // One stride: the left foot lands first, then the right, each on the ground at its own side.
    ASSERT_EQ(g_atFired.size(), 2u);
    for (const Fired& f : g_atFired) {
        EXPECT_EQ(f.nKey, kFootstep);
        EXPECT_LT(f.tPosition.vZ, 0.2 * 4096.0) << "at the foot, near the ground";
    }
    EXPECT_LT(g_atFired[0].tPosition.vX, -0.05 * 4096.0) << "left";
    EXPECT_GT(g_atFired[1].tPosition.vX, 0.05 * 4096.0) << "right";
    QTaskType_Delete(eReaction);
}

}  // namespace
