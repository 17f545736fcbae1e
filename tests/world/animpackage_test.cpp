// Animations that come with a model package, as the program runs them: the package of
// tests/fixtures/models/animated.qsc (a bone model converted by the converter and an animation of
// its skeleton that the package lists) loads with the engine the program starts, the bone model
// registers its skeleton so that its bones and animations are found by its key, an editor bone
// object plays the animation, a played animation's triggers reach the game's trigger table, and
// freeing the package takes its animations and skeleton out of the cache again.
#include <cstring>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "game/data/animtrigger.h"
#include "script/script.h"
#include "startup_fixture.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/bonemodelobj.h"
#include "world/editboneobj.h"
#include "world/modelobj.h"

namespace {

struct FiredTrigger {
    int32 nKey;
    QTask* ptObject;
    Vector3d tPosition;
};
std::vector<FiredTrigger> g_atFired;

class AnimPackageTest : public StartupWorldTest {
protected:
    void SetUp() override {
        StartUpTo(kEngine);
        ptPackage = LoadPackage(ZUL_ANIMATED_MODELS, "animated");
        ptModel = MTP_GetBoneVirModel("arm");
        ASSERT_NE(ptModel, nullptr);
    }
    static QTask* T(void* p) { return static_cast<QTask*>(p); }
    static const uint8* KeyOf(const LODVirModel* ptModel) { return ModelObj_GetFirstHeader(ptModel)->ptSkeleton; }

    MTPFile* ptPackage = nullptr;
    LODVirModel* ptModel = nullptr;
};

TEST_F(AnimPackageTest, PackageAnimationsLoadForTheSkeletonOfItsBoneModel) {
    const uint8* ptKey = KeyOf(ptModel);
    ASSERT_NE(ptKey, nullptr);
    ASSERT_EQ(ptPackage->atAnim.size(), 1u);
    AnimHeader* ptAnim = ptPackage->atAnim[0];
    EXPECT_EQ(ptAnim->zName, "wave");
    EXPECT_EQ(ptAnim->ptSkeleton, ptKey);
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "wave"), ptAnim);
    // The bone names came with the model.
    EXPECT_EQ(AnimRes_FindBone(ptKey, "part0"), 0);
    EXPECT_EQ(AnimRes_FindBone(ptKey, "part1"), 1);
    // A bone model object of it holds that key.
    BoneDynCubeObj* b = reinterpret_cast<BoneDynCubeObj*>(QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
    BoneDynCubeObj_InitInstance(b, ptWorld);
    BoneDynCubeObj_SetBoneModel(b, ptModel);
    EXPECT_EQ(b->ptSkeleton, ptKey);
    BoneDynCubeObj_ClearBoneModel(b);
    // The level's end frees the package: nothing of it stays in the cache, and it loads again.
    MTP_FreeFile(ptPackage);
    apPackages.clear();
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 0);
    ptPackage = LoadPackage(ZUL_ANIMATED_MODELS, "animated");
    ASSERT_EQ(ptPackage->atAnim.size(), 1u);
    EXPECT_EQ(AnimRes_FindAnimation(KeyOf(MTP_GetBoneVirModel("arm")), "wave"), ptPackage->atAnim[0]);
}

TEST_F(AnimPackageTest, EditorBoneObjectPlaysThePackagesAnimation) {
    EditBoneObj* o = reinterpret_cast<EditBoneObj*>(QTask_New(ptRoot, EditBoneObj_GetType(), nullptr, __FILE__, __LINE__));
    for (const char* const* az : {(const char* const[]){"Model", "arm"}, (const char* const[]){"Animation list", "wave"}}) {
        ParamListEntry* e = ParamList_Find(EditBoneObj_GetParameterList(), az[0]);
        ASSERT_NE(e, nullptr);
        const char* zValue = az[1];
        ParamType_CallEvent(e->eType, reinterpret_cast<uint8*>(o) + e->nOffset, PARAM_EVENT_SET, &zValue);
    }
    int32 isLoading = 0;
    QTask_TriggerQTaskEvent(T(o), TaskParams_GetUpdateInternalDataEvent(), &isLoading);
    ASSERT_NE(o->ptCurrent, nullptr);
    ASSERT_NE(o->ptCurrent->ptAnim, nullptr);
    EXPECT_STREQ(AnimController_GetAnimName(o->ptCurrent), "wave");
    // A quarter of a second in, the limb has turned about z and the root has not yet moved.
    for (int32 t = 0; t < 8; t++) QTask_TriggerQTaskEventNoContext(T(o), QTASK_EVENT_RUN);
    BoneDynCubeObj_UpdateBoneTransforms(&o->tBone);
    const Quaternion& q = o->tBone.ptBones[1].tRotation;
    EXPECT_GT(std::fabs(q.vZ), 0.1f) << "the limb swings";
    EXPECT_NEAR(q.vX, 0.0f, 1e-5f);
    EXPECT_NEAR(q.vY, 0.0f, 1e-5f);
}

TEST_F(AnimPackageTest, PlayedTriggersReachTheGamesTriggerTable) {
    uint16 eReaction = QTaskType_New("TestStepReaction", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eReaction, AnimTrigger_GetTriggerEvent(), [](QTask*, void* px) {
        const AnimTriggerRequest* r = static_cast<const AnimTriggerRequest*>(px);
        g_atFired.push_back({r->nKey, r->ptQTask, *static_cast<const Vector3d*>(r->pxData)});
    }, __FILE__, __LINE__);
    char zDefine[64];
    snprintf(zDefine, sizeof(zDefine), "DefineAnimTrigger(1, %d)", (int)eReaction);
    EXPECT_EQ(Script_EvaluateInt(zDefine), 1);
    g_atFired.clear();

    BoneDynCubeObj* b = reinterpret_cast<BoneDynCubeObj*>(QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
    BoneDynCubeObj_InitInstance(b, ptWorld);
    b->tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{4096.0, 0.0, 0.0};
    BoneDynCubeObj_SetBoneModel(b, ptModel);
    AnimController* c = AnimController_New(T(b), T(b), b->ptSkeleton);
    AnimController_SetAnimation(c, AnimRes_FindAnimation(b->ptSkeleton, "wave"), 0);
    AnimController_RunEvents(c, AnimController_GetLastFrame(c));
    // Both steps land on the root bone, which stands at the object's place.
    ASSERT_EQ(g_atFired.size(), 2u);
    for (const FiredTrigger& t : g_atFired) {
        EXPECT_EQ(t.nKey, 1);
        EXPECT_EQ(t.ptObject, T(b));
        EXPECT_NEAR(t.tPosition.vX, 4096.0, 2.0) << t.tPosition.vX;
        EXPECT_NEAR(t.tPosition.vY, 0.0, 2.0) << t.tPosition.vY;
    }
    QTask_Delete(T(b));
    QTaskType_Delete(eReaction);
}

}  // namespace
