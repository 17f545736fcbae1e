// An animation converted in the test plays on the converted two-bone lamp through the gl backend:
// a controller runs it on a stand-in bone model (its pose behind the animators' model services),
// the pose is turned into the bone transforms that "DrawBoneMesh" takes, and the frames at two
// times are compared with their reference pictures (tests/fixtures/render).
#include "render/d3d/d3dbonemesh.h"
#include "render/gl/meshdraw_gl_fixture.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/anim_fixture.h"
#include "world/qobj.h"

// LeakSanitizer's tracer can crash on this program's thread state at exit (after every test has
// passed), which fails the run with no leak found; the leak check is left to the same code's
// null-device tests, which run under it.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

// The lamp's parts as the render tests' model package makes it (tests/render/CMakeLists.txt): the
// animation is made for the same skeleton, a pole with the shade under it.
const char* kLampParts = "cyl:0.1,2,12@0,1,0:pole box:0.6,0.3,0.6@0,2.15,0:shade";

class AnimDrawGlTest : public MeshDrawGlTest {
protected:
    void SetUp() override {
        MeshDrawGlTest::SetUp();
        if (IsSkipped()) return;
        // The start-up registered the animators over the bone model's services: the stand-in's
        // replace them.
        eModel = QTaskType_New("FakeBoneModel", (int32)sizeof(FakeBoneModel), QTask_GetBaseType(), 0, 0);
        tModelSlots.pfGetPose = AnimTest_GetPose;
        tModelSlots.InstallAlone();
        isReady = true;
    }
    void TearDown() override {
        if (isReady) {
            tModelSlots.Remove();
            if (ptAnim) AnimRes_Release(ptAnim);
            if (ptModel) {
                AnimRes_ReleaseEntry(ptModel->ptSkeleton);
                QTask_Delete(&ptModel->tObj.tQTask);
            }
            QTaskType_Delete(eModel);
        }
        MeshDrawGlTest::TearDown();
    }
    // The bone records' rotations (each local to its parent bone) and the root's place as model-space
    // transforms about the rest pivots of the mesh: a bone turns about its own pivot and carries its
    // children with it.
    std::vector<MeshBoneTransform> Transforms(const std::vector<uint8>& anChildren, const float* tRest) const {
        int32 nBones = ptModel->nBones;
        std::vector<int32> anParent((size_t)nBones, -1);
        for (int32 b = 0, nNext = 1; b < nBones; b++)
            for (int32 c = 0; c < anChildren[(size_t)b]; c++) anParent[(size_t)nNext++] = b;
        std::vector<MeshBoneTransform> at((size_t)nBones);
        for (int32 b = 0; b < nBones; b++) {
            Matrix3 tLocal;
            Matrix3_FromQuaternion(&tLocal, &ptModel->atBone[b].tRotation);
            MeshBoneTransform& t = at[(size_t)b];
            int32 p = anParent[(size_t)b];
            if (p < 0) {
                memcpy(t.tRotation, tLocal.avM, sizeof(t.tRotation));
                // The root stands where the animation places it (its rest joint moved), as on a bone object.
                const Vector3& r = ptModel->vRootOffset;
                t.tTranslation[0] = r.vX, t.tTranslation[1] = r.vY, t.tTranslation[2] = r.vZ;
                continue;
            }
            const MeshBoneTransform& q = at[(size_t)p];
            for (int32 i = 0; i < 3; i++) {
                for (int32 k = 0; k < 3; k++)
                    t.tRotation[3 * i + k] = q.tRotation[3 * i] * tLocal.avM[k] + q.tRotation[3 * i + 1] * tLocal.avM[3 + k] +
                                             q.tRotation[3 * i + 2] * tLocal.avM[6 + k];
                t.tTranslation[i] = q.tTranslation[i];
                for (int32 k = 0; k < 3; k++) t.tTranslation[i] += q.tRotation[3 * i + k] * (tRest[3 * b + k] - tRest[3 * p + k]);
            }
        }
        return at;
    }
    uint16 eModel = QTASK_TYPE_UNDEFINED;
    AnimModelSlotsFake tModelSlots;
    FakeBoneModel* ptModel = nullptr;
    AnimHeader* ptAnim = nullptr;
    bool isReady = false;
};

}  // namespace

TEST_F(AnimDrawGlTest, ConvertedSwingPlaysOnTheConvertedLamp) {
    // One second looping, the shade swinging to and fro by up to 60 degrees about z.
    ASSERT_EQ(AnimTest_Generate("lampswing", std::string("--loop --swing 60 ") + kLampParts), "");
    // The skeleton as the model loader acquires it from the converted lamp, then the animation.
    const ModelFileMesh& tFile = MTP_FindModelResource("lamp")->ptHeader->tFile;
    ASSERT_EQ(tFile.anChildren, (std::vector<uint8>{1, 0}));
    ptModel = (FakeBoneModel*)QTask_New(nullptr, eModel, nullptr, __FILE__, __LINE__);
    ptModel->ptSkeleton = AnimRes_Acquire(nullptr, tFile.anChildren.data(),
                                          tFile.tBoneNames.isPresent ? (const char*)tFile.tBoneNames.anData.data() : nullptr);
    ptModel->nBones = 2;
    ptAnim = AnimRes_LoadFile("out/lampswing.iff");
    ASSERT_NE(ptAnim, nullptr);
    ASSERT_EQ(ptAnim->ptSkeleton, ptModel->ptSkeleton);
    EXPECT_EQ(AnimRes_FindAnimation(ptModel->ptSkeleton, "lampswing"), ptAnim);

    AnimController* ptController = AnimController_New(&ptModel->tObj.tQTask, &ptModel->tObj.tQTask, ptModel->ptSkeleton);
    AnimController_SetAnimation(ptController, ptAnim, 0);
    AnimController_SetAutoRun(ptController, 1);
    const D3DModelData* ptData = Direct3DRender_GetModelData(MTP_FindModelResource("lamp")->ptHeader);
    ASSERT_NE(ptData, nullptr);
    const float* tRest = ptData->ptBone->avBonePosition.data();
    // A quarter of a second in (the shade's key at its widest), then about 0.6 s (between keys,
    // on its way back through the rest pose to the other side).
    struct Shot {
        int32 nTicks;  // game ticks played since the start
        const char* zReference;
    } atShots[] = {{8, "anim_lamp_quarter.png"}, {19, "anim_lamp_between.png"}};
    std::vector<PngImage> atImages;
    int32 nPlayed = 0;
    for (const Shot& s : atShots) {
        SCOPED_TRACE(s.zReference);
        ptModel->isPoseChanged = 0;
        for (; nPlayed < s.nTicks; nPlayed++) QTask_TriggerQTaskEventNoContext(&ptController->tAnimator.tQTask, QTASK_EVENT_RUN);
        EXPECT_NEAR(AnimController_GetTime(ptController), s.nTicks * ANIMCONTROLLER_DEFAULT_SPEED, 1);
        EXPECT_EQ(ptModel->isPoseChanged, 1);
        QTask_TriggerQTaskEventNoContext(&ptController->tAnimator.tQTask, AnimController_GetInterpolateEvent());
        std::vector<MeshBoneTransform> atPose = Transforms(tFile.anChildren, tRest);
        MeshDrawObject tLamp = Object("lamp", 0, 0.6, 3);
        tLamp.atBone = atPose.data();
        tLamp.nBones = (int32)atPose.size();
        tLamp.anVertexColour.assign(ptData->ptBone->atSkinVertices.size(), 0xFFFFFFFFu);
        tLamp = Upright(tLamp);
        atImages.push_back(Frame([&] {
            MeshDrawRequest q = Request(&tLamp);
            CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &q);
        }));
        Expect(atImages.back(), s.zReference, {{4, 4, 0, 0, 64, 0}});
    }
    // The shade has moved between the two frames.
    EXPECT_GT(Png_CountOff(atImages[0], atImages[1]), 500);
}
