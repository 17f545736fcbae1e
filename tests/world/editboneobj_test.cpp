// Editor bone objects on the converted two-bone "arm" of the collision package, with animations for
// its skeleton written by animgen.py and converted in the test: the defaults and the parameters, the
// animation list played in order (once, or again from the start), blended transitions, a model
// without bones, the time factor, the blinking, the variant picker, following the parent, a level
// file round trip, and a shadow volume whose part follows the limb's bone as the animation swings it.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "modelobj_fixture.h"
#include "render/d3d/d3dshadow.h"
#include "render/shadow_fixture.h"
#include "world/editboneobj.h"
#include "world/shadowvolume.h"
#include "support/slot_fake.h"
#include "world/worldslots.h"

SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

// The arm's parts as the collision package makes them (tests/world/CMakeLists.txt).
const char* kArmParts = "--swing 30 box:0.2,0.2,0.2@0,0,0:root_m03 box:1,0.2,0.2@1,0,0:limb_m03";

class EditBoneObjTest : public ModelObjTest {
protected:
    // The game's start-up on to the editing bone object's type, past the animators (over the bone
    // model's services), the parameter, task-file and serialize modules.
    EditBoneObjTest() { zLastRow = "EditBoneObj_RegisterTaskType"; }
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        // The arm's skeleton as the model loader caches it, so that its animations are found.
        const ModelFileMesh& F = MTP_FindModelResource("arm")->ptHeader->tFile;
        ptSkeleton = AnimRes_Acquire(nullptr, F.anChildren.data(), nullptr);
        isReady = true;
    }
    void TearDown() override {
        if (isReady) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            for (AnimHeader* a : aptAnim) AnimRes_Release(a);
            AnimRes_ReleaseEntry(ptSkeleton);
            LevelQTaskID_Exit();
        }
        ModelObjTest::TearDown();
    }
    // Animations "wave1" .. "waveN" of the arm's skeleton, nFrames frames each (1/30 s a frame).
    void Animations(int32 nCount, int32 nFrames = 4) {
        for (int32 i = 1; i <= nCount; i++) {
            std::string zName = "wave" + std::to_string(i);
            ASSERT_EQ(AnimTest_Generate(zName, "--frames " + std::to_string(nFrames) + " " + kArmParts), "");
            aptAnim.push_back(AnimRes_LoadFile(("out/" + zName + ".iff").c_str()));
            ASSERT_EQ(aptAnim.back()->ptSkeleton, ptSkeleton);
        }
    }
    EditBoneObj* New(QTask* ptParent = nullptr) {
        return reinterpret_cast<EditBoneObj*>(QTask_New(ptParent ? ptParent : ptRoot, EditBoneObj_GetType(), nullptr, __FILE__, __LINE__));
    }
    static void SetText(EditBoneObj* o, const char* zLabel, const char* zValue) {
        ParamListEntry* e = ParamList_Find(EditBoneObj_GetParameterList(), zLabel);
        ASSERT_NE(e, nullptr) << zLabel;
        ParamType_CallEvent(e->eType, reinterpret_cast<uint8*>(o) + e->nOffset, PARAM_EVENT_SET, &zValue);
    }
    static void Update(EditBoneObj* o) {
        int32 isLoading = 0;
        QTask_TriggerQTaskEvent(T(o), TaskParams_GetUpdateInternalDataEvent(), &isLoading);
    }
    static void Tick(EditBoneObj* o) { QTask_TriggerQTaskEventNoContext(T(o), QTASK_EVENT_RUN); }
    static std::string Playing(EditBoneObj* o) {
        return o->ptCurrent && o->ptCurrent->ptAnim ? AnimController_GetAnimName(o->ptCurrent) : "";
    }
    // The animation of each tick while the list plays, each name once, for up to nTicks ticks.
    static std::vector<std::string> PlayedNames(EditBoneObj* o, int32 nTicks) {
        std::vector<std::string> azNames{Playing(o)};
        for (int32 t = 0; t < nTicks; t++) {
            Tick(o);
            if (Playing(o) != azNames.back()) azNames.push_back(Playing(o));
        }
        return azNames;
    }
    const uint8* ptSkeleton = nullptr;
    std::vector<AnimHeader*> aptAnim;
    bool isReady = false;
};

TEST_F(EditBoneObjTest, StartsWithItsDefaultsAndListsItsParameters) {
    EditBoneObj* o = New();
    EXPECT_EQ(o->vPositionParam.vX + o->vPositionParam.vY + o->vPositionParam.vZ, 0.0);
    const float* m = o->tOrientationParam.avM;
    EXPECT_EQ(std::vector<float>(m, m + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(o->isLoopList, 0);
    EXPECT_EQ(o->isSpline, 1);
    EXPECT_EQ(o->isBlinking, 1);
    EXPECT_STREQ(o->zModel, "");
    EXPECT_STREQ(o->zWeaponModel, "");
    EXPECT_EQ(o->zWeaponModelExpression, nullptr);
    EXPECT_EQ(o->zAnimationList, nullptr);
    EXPECT_FLOAT_EQ(o->vTimeFactor, 1.0f);
    EXPECT_FLOAT_EQ(o->vTransitionTime, 0.0f);
    ParamList* ptList = nullptr;
    QTask_TriggerQTaskEvent(T(o), TaskParams_GetParameterListEvent(), &ptList);
    ASSERT_EQ(ptList, EditBoneObj_GetParameterList());
    struct Row {
        const char* zLabel;
        const char* zType;
    } atRows[] = {{"Position", "ObjectPos"},       {"Orientation", "Real32x9"},     {"Loop animation list", "bool8"},
                  {"Use spline interpolation", "bool8"}, {"Model", "String16"},     {"Blinking", "bool8"},
                  {"WeaponModel", "String16"},     {"WeaponModel Expression", "VarString"}, {"Animation list", "VarString"},
                  {"Time factor", "Real32"},       {"Transition time", "Real32"}};
    ASSERT_EQ(ptList->nCount, 11);
    for (int32 i = 0; i < 11; i++) {
        EXPECT_STREQ(ptList->ptEntries[i].zLabel, atRows[i].zLabel);
        EXPECT_STREQ(ParamType_GetName(ptList->ptEntries[i].eType), atRows[i].zType) << atRows[i].zLabel;
        EXPECT_EQ(ptList->ptEntries[i].bFlags, 7);
    }
    const ParamRange* r = static_cast<const ParamRange*>(ptList->ptEntries[9].pxExtra);
    EXPECT_EQ(r->vLowest, 0.1);
    EXPECT_EQ(r->vHighest, 2.0);
    r = static_cast<const ParamRange*>(ptList->ptEntries[10].pxExtra);
    EXPECT_EQ(r->vLowest, 0.0);
    EXPECT_EQ(r->vHighest, 1.0);
}

// The generator restarts with each registration: the first object drew 147, the next draws follow.
TEST_F(EditBoneObjTest, BlinkCountdownsAreReproducible) {
    EXPECT_EQ(New()->nBlinkCountdown, 147);
    EXPECT_EQ(EditBoneObj_DrawBlinkCountdown(), 36);
    EXPECT_EQ(EditBoneObj_DrawBlinkCountdown(), 55);
    EditBoneObj_UnregisterTaskType();
    EditBoneObj_RegisterTaskType();
    EXPECT_EQ(EditBoneObj_DrawBlinkCountdown(), 147);
}

TEST_F(EditBoneObjTest, EyesCloseAndOpenWhenTheCountdownRunsOut) {
    EditBoneObj* o = New();
    o->nBlinkCountdown = 1;
    float& w = o->tBone.avMorphWeight[EDITBONEOBJ_BLINK_CHANNEL];
    std::vector<float> av;
    for (int32 t = 0; t < 6; t++) {
        Tick(o);
        av.push_back(w);
    }
    EXPECT_EQ(av, (std::vector<float>{0.0f, 1.0f, 0.6f, 0.2f, 0.0f, 0.0f}));
    EXPECT_GE(o->nBlinkCountdown, 0);
    // Not blinking: the countdown stands.
    o->isBlinking = 0;
    int32 n = o->nBlinkCountdown;
    Tick(o);
    EXPECT_EQ(o->nBlinkCountdown, n);
}

TEST_F(EditBoneObjTest, ListPlaysEachAnimationOnceInOrder) {
    Animations(3);
    EditBoneObj* o = New();
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave1, wave2,wave3");
    Update(o);
    ASSERT_NE(o->tBone.tModelObj.ptModel, nullptr);
    EXPECT_EQ(o->ptSkeleton, ptSkeleton);
    ASSERT_NE(o->aptPlayer[0], nullptr);
    EXPECT_EQ(o->ptBlender, nullptr);
    EXPECT_EQ(AnimController_GetFlags(o->ptCurrent) & (ANIMCONTROLLER_SMOOTH | ANIMCONTROLLER_NOTRIGGERS),
              (uint32)(ANIMCONTROLLER_SMOOTH | ANIMCONTROLLER_NOTRIGGERS));
    EXPECT_EQ(PlayedNames(o, 40), (std::vector<std::string>{"wave1", "wave2", "wave3"}));
    EXPECT_EQ(o->nListPos, -1);
    EXPECT_NE(AnimController_GetFlags(o->ptCurrent) & ANIMCONTROLLER_ENDED, 0u);
}

TEST_F(EditBoneObjTest, LoopedListStartsAgainAndUnknownNamesAreSkipped) {
    Animations(2);
    EditBoneObj* o = New();
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave1\t\nwave2");
    o->isLoopList = 1;
    o->isSpline = 0;
    Update(o);
    EXPECT_EQ(AnimController_GetFlags(o->ptCurrent) & ANIMCONTROLLER_SMOOTH, 0u);
    EXPECT_EQ(PlayedNames(o, 14), (std::vector<std::string>{"wave1", "wave2", "wave1", "wave2", "wave1"}));
    // A name the model has no animation of leaves the player where it was.
    SetText(o, "Animation list", "nosuch");
    Update(o);
    EXPECT_EQ(Playing(o), "");
}

TEST_F(EditBoneObjTest, TimeFactorSetsThePlayersSpeed) {
    Animations(1);
    EditBoneObj* o = New();
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave1");
    struct Case {
        float vFactor;
        int32 nSpeed;
    } atCases[] = {{1.0f, 160}, {1.5f, 240}, {0.33f, 53}, {2.0f, 320}};
    for (const Case& c : atCases) {
        o->vTimeFactor = c.vFactor;
        Update(o);
        EXPECT_EQ(o->ptCurrent->nSpeed, c.nSpeed) << c.vFactor;
    }
}

TEST_F(EditBoneObjTest, TransitionsBlendBetweenTwoPlayers) {
    Animations(2, 31);
    EditBoneObj* o = New();
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave1,wave2");
    o->vTransitionTime = 0.5f;
    Update(o);
    ASSERT_NE(o->ptBlender, nullptr);
    ASSERT_NE(o->aptPlayer[1], nullptr);
    EXPECT_EQ(o->ptCurrent, o->aptPlayer[1]);  // the first play already swapped
    EXPECT_EQ(Playing(o), "wave1");
    EXPECT_EQ(o->ptBlender->nDuration, 2400);
    AnimController* ptFirst = o->ptCurrent;
    for (int32 t = 0; t < 40 && Playing(o) == "wave1"; t++) Tick(o);
    EXPECT_EQ(Playing(o), "wave2");
    EXPECT_NE(o->ptCurrent, ptFirst);
    EXPECT_EQ(o->ptBlender->ptTarget, &o->ptCurrent->tAnimator);
    EXPECT_EQ(o->ptBlender->ptSource, &ptFirst->tAnimator);
    EXPECT_EQ(o->ptBlender->nDuration, 2400);
    // Transitions off again: one player, no blender.
    o->vTransitionTime = 0.0f;
    Update(o);
    EXPECT_EQ(o->ptBlender, nullptr);
    EXPECT_EQ(o->aptPlayer[1], nullptr);
    EXPECT_EQ(QTask_GetFirstChild(T(o)), &o->aptPlayer[0]->tAnimator.tQTask);
    EXPECT_EQ(QTask_GetNextSibling(QTask_GetFirstChild(T(o))), nullptr);
}

TEST_F(EditBoneObjTest, ModelWithoutBonesIsNotShown) {
    EditBoneObj* o = New();
    SetText(o, "Model", "wall");
    SetText(o, "Animation list", "wave1");
    Update(o);
    EXPECT_EQ(o->tBone.tModelObj.ptModel, nullptr);
    EXPECT_EQ(o->aptPlayer[0], nullptr);
    EXPECT_EQ(o->ptSkeleton, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(T(o)), nullptr);
    SetText(o, "Model", "nosuchmodel");
    Update(o);
    EXPECT_EQ(o->tBone.tModelObj.ptModel, nullptr);
}

TEST_F(EditBoneObjTest, FollowsItsParentAndRewritesThePlacement) {
    RigidDynCubeObj* ptParent = Rigid("wall", 0, 0, 10);
    EditBoneObj* o = New(T(ptParent));
    SetText(o, "Model", "arm");
    o->vPositionParam = At(1, 0, 10);
    Update(o);
    ASSERT_EQ(o->tBone.tModelObj.tAttachment.pvParentPosition, &ptParent->tModelObj.tDynCubeObj.tQObj.tPosition);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&o->tBone.tModelObj.tDynCubeObj));
    ModelPlacement tMove{At(0, 5, 10), TurnY(90)};
    QTask_TriggerQTaskEvent(T(ptParent), QTASK_EVENT_SETPOSITION, &tMove);
    // One metre along the parent's turned x axis.
    EXPECT_NEAR(o->vPositionParam.vX, TurnY(90).avM[0] * M_UNITS, 1.0);
    EXPECT_NEAR(o->vPositionParam.vY, 5 * M_UNITS, 1.0);
    EXPECT_NEAR(o->vPositionParam.vZ, 10 * M_UNITS + TurnY(90).avM[6] * M_UNITS, 1.0);
    EXPECT_NEAR(o->tOrientationParam.avM[2], TurnY(90).avM[2], 1e-6);
    EXPECT_EQ(o->tBone.tModelObj.tDynCubeObj.tQObj.tPosition.vY, o->vPositionParam.vY);
}

void PickArm(char* zName, int32 nSize) {
    if (strcmp(zName, "armvariant") == 0) snprintf(zName, (size_t)nSize, "arm");
}

TEST_F(EditBoneObjTest, ModelNameGoesThroughTheVariantPicker) {
    WorldSlotsFake tSlots;
    tSlots.pfPickModelVariant = PickArm;
    tSlots.Install();
    EditBoneObj* o = New();
    SetText(o, "Model", "armvariant");
    Update(o);
    EXPECT_EQ(o->tBone.tModelObj.ptModel, MTP_GetVirModel("arm"));
    EXPECT_STREQ(o->zModel, "armvariant");  // the parameter keeps the name given
}

TEST_F(EditBoneObjTest, LevelFileKeepsTheParametersAndRebuildsThePlayers) {
    Animations(2);
    QTask* ptLevel = QTask_New(ptRoot, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    EditBoneObj* o = New(ptLevel);
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave2 wave1");
    SetText(o, "WeaponModel Expression", "\"rifle_with_a_long_name\"");
    o->vPositionParam = At(1, 2, 3);
    o->isLoopList = 1;
    o->isBlinking = 0;
    o->vTimeFactor = 1.5f;
    o->vTransitionTime = 0.25f;
    Update(o);
    ASSERT_TRUE(ObjectFile_Save("objects.qsc", ptLevel, 0, 0)) << ObjectFile_GetLastError();
    QTask* ptCopy = QTask_New(ptRoot, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(Level_RunScript("objects.qsc", ptCopy, 0), nullptr) << Level_GetLastError();
    EditBoneObj* c = reinterpret_cast<EditBoneObj*>(QTask_GetFirstChild(ptCopy));
    ASSERT_EQ(QTask_GetType(T(c)), EditBoneObj_GetType());
    EXPECT_EQ(c->vPositionParam.vX, At(1, 2, 3).vX);
    EXPECT_EQ(c->vPositionParam.vZ, At(1, 2, 3).vZ);
    EXPECT_EQ(c->tBone.tModelObj.tDynCubeObj.tQObj.tPosition.vY, At(1, 2, 3).vY);
    EXPECT_STREQ(c->zModel, "arm");
    EXPECT_STREQ(c->zAnimationList, "wave2 wave1");
    EXPECT_EQ(c->isLoopList, 1);
    EXPECT_EQ(c->isBlinking, 0);
    EXPECT_FLOAT_EQ(c->vTimeFactor, 1.5f);
    EXPECT_FLOAT_EQ(c->vTransitionTime, 0.25f);
    // The expression gave the weapon model, cut to 15 characters.
    EXPECT_STREQ(c->zWeaponModel, "rifle_with_a_lo");
    ASSERT_NE(c->ptBlender, nullptr);
    EXPECT_EQ(c->ptBlender->nDuration, 1200);
    EXPECT_EQ(Playing(c), "wave2");
    EXPECT_EQ(c->ptCurrent->nSpeed, 240);
    // After a save game the list starts again from its start.
    for (int32 t = 0; t < 10; t++) Tick(c);
    EXPECT_EQ(Playing(c), "wave1");
    QTask_TriggerQTaskEventNoContext(T(c), Serialize_GetDeSerializeDoneEvent());
    EXPECT_EQ(Playing(c), "wave2");
    EXPECT_EQ(c->nListPos, 0);
}

// The shadow's part rides on bone 1 (the limb): each drawn frame extrudes it where the animation
// has put the bone, not where the object stands.
TEST_F(EditBoneObjTest, AShadowPartOnTheLimbFollowsTheBoneAsTheAnimationSwingsIt) {
    Animations(1, 12);
    EditBoneObj* o = New();
    SetText(o, "Model", "arm");
    SetText(o, "Animation list", "wave1");
    o->vPositionParam = At(0, 0, 5);
    Update(o);
    ASSERT_NE(o->ptCurrent, nullptr);
    ASSERT_EQ(o->tBone.nBones, 2);
    // A 20 cm box half a metre out along the limb's bone, in the bone's own frame.
    ShadowMeshBuilder tShape;
    tShape.BeginPart(1);
    tShape.AddBox(2048, 0, 0, 409.6f);
    tShape.EndPart();
    MeshHeader tHeader{};
    tHeader.tFile = tShape.tMesh;
    MTPShadowVolume tResource{&tHeader, 1};
    const Vector3 tLight{0, 1, 0};
    ShadowVolume_SetLight(&tLight);
    ShadowVolume_SetEnabled(1, 0.5f);
    ASSERT_EQ(ShadowVolume_IsEnabled(), 1);
    ShadowVolumeCreateInfo tInfo{};
    tInfo.ptWorld = ptWorld;
    Matrix3_Identity(&tInfo.tStartOrientation);
    Matrix3_Identity(&tInfo.tRelativeOrientation);
    tInfo.ptOwner = T(o);
    tInfo.isValid = 1;
    ShadowVolume* v = reinterpret_cast<ShadowVolume*>(QTask_New(T(o), ShadowVolume_GetType(), &tInfo, __FILE__, __LINE__));
    v->ptResource = &tResource;
    v->tObj.nRenderList = o->tBone.tModelObj.tDynCubeObj.nRenderList - 1;
    // One drawn frame: the centre of the part's eight corners as written (camera-relative, render
    // units), against where the bone carries the box's centre.
    auto Drawn = [&](Vector3d* ptExpected) {
        ShadowVolume_Place(v, 1);
        EXPECT_EQ(v->tInfo.ptBoneModel, T(o));  // the arm answered with itself
        v->tInfo.isCasting = 1;  // the arm's answer leaves the cast to the caller
        D3DShadow_ResetCounts();
        QTask_TriggerQTaskEvent(T(v), QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(D3DShadow_GetVertexCount(), 16);
        const float* pv = D3DShadow_GetVertices();
        Vector3d tCentre{0, 0, 0};
        for (int32 i = 0; pv && i < 8; i++) {
            tCentre.vX += pv[6 * i] / 8.0;
            tCentre.vY += pv[6 * i + 1] / 8.0;
            tCentre.vZ += pv[6 * i + 2] / 8.0;
        }
        Vector3d p;
        Matrix3 m;
        BoneDynCubeObj_GetBonePosition(1, &o->tBone, &p);
        BoneDynCubeObj_GetBoneMatrix(1, &o->tBone, &m);
        const Vector3d& c = tContext.tPosition;
        *ptExpected = Vector3d{(p.vX + m.avM[0] * 2048 - c.vX) * D3DSHADOW_UNIT_SCALE,
                               (p.vY + m.avM[3] * 2048 - c.vY) * D3DSHADOW_UNIT_SCALE,
                               (p.vZ + m.avM[6] * 2048 - c.vZ) * D3DSHADOW_UNIT_SCALE};
        return tCentre;
    };
    Vector3d tExpected;
    const Vector3d tBefore = Drawn(&tExpected);
    EXPECT_NEAR(tBefore.vX, tExpected.vX, 1e-3);
    EXPECT_NEAR(tBefore.vY, tExpected.vY, 1e-3);
    EXPECT_NEAR(tBefore.vZ, tExpected.vZ, 1e-3);
    for (int32 t = 0; t < 3; t++) Tick(o);  // a quarter of the swing: the limb turned by about 30 degrees
    const Vector3d tAfter = Drawn(&tExpected);
    EXPECT_NEAR(tAfter.vX, tExpected.vX, 1e-3);
    EXPECT_NEAR(tAfter.vY, tExpected.vY, 1e-3);
    EXPECT_NEAR(tAfter.vZ, tExpected.vZ, 1e-3);
    // The swing moved it (render units: a metre is 4.096 of them).
    const double dx = tAfter.vX - tBefore.vX, dy = tAfter.vY - tBefore.vY, dz = tAfter.vZ - tBefore.vZ;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.4);
    ShadowVolume_SetEnabled(0, 0.5f);
    ShadowVolume_SetLight(nullptr);
}

}  // namespace
