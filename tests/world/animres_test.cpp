// Animation resources and controllers on animations made by animgen.py and the converter: what
// loads and how it is shared, the pose at the keys, the time at the ends, triggers and blends.
#include <cmath>

#include "anim_fixture.h"

namespace {

TEST(AnimResMask, HierarchyOfFourBones) {
    // Each byte is the number of children of a bone, level by level: bone 0 has bones 1 and 2, and
    // bone 1 has bone 3. A mask marks the bone and all below it, so bone 1 gives {0, 1, 0, 1}. The
    // case of -1 gives the rest, bones 0 and 2.
    const uint8 aHierarchy[] = {2, 1, 0, 0};
    EXPECT_EQ(AnimRes_GetHierarchySize(aHierarchy), 4);
    struct Case {
        int32 nBone;
        uint8 aExpected[4];
    } atCase[] = {{1, {0, 1, 0, 1}}, {-1, {1, 0, 1, 0}}, {0, {1, 1, 1, 1}}, {2, {0, 0, 1, 0}}};
    for (const Case& t : atCase) {
        uint8 aMask[ANIMRES_MAX_BONES];
        // The 7 is neither of the mask's values, so an entry that the call leaves unwritten fails
        // the comparison.
        memset(aMask, 7, sizeof(aMask));
        AnimRes_BuildBoneMask(aMask, aHierarchy, t.nBone);
        EXPECT_EQ(std::vector<uint8>(aMask, aMask + 4), std::vector<uint8>(t.aExpected, t.aExpected + 4)) << t.nBone;
    }
}

TEST(AnimResMask, HierarchySizeRefusesStringsPastTheirBytes) {
    // Three children need four entries, but two bytes are given. The checked size is then 0
    // instead of a count that leads past the array.
    const uint8 aShort[] = {3, 0};
    EXPECT_EQ(AnimRes_CheckHierarchySize(aShort, 2), 0);
    const uint8 aGood[] = {1, 0};
    EXPECT_EQ(AnimRes_CheckHierarchySize(aGood, 2), 2);
}

TEST_F(AnimTest, LoadsSharesAndCountsReferences) {
    ASSERT_EQ(Generate("swing", "--loop --swing 20 " + AnimTest_Parts(3)), "");
    std::vector<uint8> aHier = FlatHierarchy(3);
    // Loaded before any model of its skeleton: not registered, and releasing it does nothing.
    AnimHeader* ptEarly = AnimRes_LoadFile("out/swing.iff");
    EXPECT_EQ(ptEarly->ptSkeleton, nullptr);
    AnimRes_Release(ptEarly);

    // Names lie in fields of 16 bytes without separators, and shorter ones are filled up with
    // zeros. A name of full length has no room for a zero, so a search must stop at 16 bytes or
    // run into the next name.
    char axNames[3 * 16];
    memset(axNames, 0, sizeof(axNames));
    memcpy(axNames, "pole", 4);
    memcpy(axNames + 16, "exactly16chars!!", 16);  // no terminating zero
    memcpy(axNames + 32, "arm", 3);
    const uint8* ptKey = AnimRes_Acquire(nullptr, aHier.data(), axNames);
    // The same hierarchy gives the same key and one more reference, not a second skeleton. The
    // test therefore owes two AnimRes_ReleaseEntry calls for this key.
    const uint8* ptAgain = AnimRes_Acquire(nullptr, aHier.data(), nullptr);  // a second model, no names
    EXPECT_EQ(ptKey, ptAgain);
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 1);
    EXPECT_EQ(AnimRes_FindBone(ptKey, "exactly16chars!!"), 1);
    EXPECT_EQ(AnimRes_FindBone(ptKey, "arm"), 2);
    // A missing bone ends in a fatal error, which the capture turns into an exception, while a
    // missing animation further down is just a null result.
    EXPECT_THROW(AnimRes_FindBone(ptKey, "tail"), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nBone 'tail' could not be located\n");

    // The same file as in the early load, but its skeleton is now in the cache, so the header is
    // tied to the key and can be found by name.
    AnimHeader* ptAnim = AnimRes_LoadFile("out/swing.iff");
    EXPECT_EQ(ptAnim->ptSkeleton, ptKey);
    EXPECT_EQ(ptAnim->zName, "swing");
    EXPECT_EQ(ptAnim->nLastFrame, 4800);
    EXPECT_EQ(ptAnim->nBones, 3);
    EXPECT_NE(ptAnim->isRepeating, 0);
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "swing"), ptAnim);
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "walk"), nullptr);

    // Releasing one model keeps the entry findable; the last release frees it.
    AnimRes_ReleaseEntry(ptKey);
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "swing"), ptAnim);
    AnimRes_Release(ptAnim);
    EXPECT_EQ(AnimRes_FindAnimation(ptKey, "swing"), nullptr);
    AnimRes_ReleaseEntry(ptKey);
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 0);
}

// Two files of one animation name (two packages listing it): each release takes out its own.
TEST_F(AnimTest, ReleaseTakesOutOnlyItsOwnRegistration) {
    ASSERT_EQ(Generate("swing", "--swing 20 " + AnimTest_Parts(3)), "");
    FakeBoneModel* ptModel = NewModel(FlatHierarchy(3));
    AnimHeader* ptFirst = AnimRes_LoadFile("out/swing.iff");
    AnimHeader* ptSecond = AnimRes_LoadFile("out/swing.iff");
    AnimHeader* ptFound = AnimRes_FindAnimation(ptModel->ptSkeleton, "swing");
    // Which of two equal names a lookup returns is left open. The test takes the one it got as the
    // one to keep and unloads the other.
    ASSERT_TRUE(ptFound == ptFirst || ptFound == ptSecond);
    AnimRes_UnloadFile(ptFound == ptFirst ? ptSecond : ptFirst);
    EXPECT_EQ(AnimRes_FindAnimation(ptModel->ptSkeleton, "swing"), ptFound);
    AnimRes_Release(ptFound);
    EXPECT_EQ(AnimRes_FindAnimation(ptModel->ptSkeleton, "swing"), nullptr);
}

// The cache keeps its own copy of the bone names: the model that gave them may go first.
TEST_F(AnimTest, BoneNamesOutliveTheModelThatGaveThem) {
    std::vector<char> axNames(2 * 16, 0);
    memcpy(axNames.data(), "root", 4);
    memcpy(axNames.data() + 16, "tip", 3);
    const uint8* ptKey = NewModel(FlatHierarchy(2), axNames.data())->ptSkeleton;
    // Overwrites the caller's buffer. If the cache still pointed into it, the search for "tip"
    // would meet only 'x' and end in the fatal error.
    std::fill(axNames.begin(), axNames.end(), 'x');
    EXPECT_EQ(AnimRes_FindBone(ptKey, "tip"), 1);
}

TEST_F(AnimTest, SkeletonTableGrowsPastSixteen) {
    std::vector<std::vector<uint8>> aaHier;
    // The hierarchies differ in their first byte, 0 to 39, so none of them can share an entry.
    for (int32 n = 1; n <= 40; n++) aaHier.push_back(FlatHierarchy(n));
    std::vector<const uint8*> aptKey;
    for (const auto& a : aaHier) aptKey.push_back(AnimRes_Acquire(nullptr, a.data(), nullptr));
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 40);
    // Looks every hierarchy up again once the table has grown: keys handed out before the growth
    // must still be the same pointers, since models keep them. It also takes a second reference on
    // each, hence the two releases below.
    for (size_t i = 0; i < aaHier.size(); i++) EXPECT_EQ(AnimRes_Acquire(nullptr, aaHier[i].data(), nullptr), aptKey[i]);
    for (const uint8* ptKey : aptKey) {
        AnimRes_ReleaseEntry(ptKey);
        AnimRes_ReleaseEntry(ptKey);
    }
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 0);
    // Slots freed and reused over and over: lookups of absent strings still end.
    for (int32 i = 0; i < 100; i++) AnimRes_ReleaseEntry(AnimRes_Acquire(nullptr, aaHier[(size_t)i % 40].data(), nullptr));
    EXPECT_EQ(AnimRes_GetSkeletonCount(), 0);
}

TEST_F(AnimTest, ReaderRefusesDamage) {
    ASSERT_EQ(Generate("swing", "--loop --swing 20 " + AnimTest_Parts(2)), "");
    std::string zImage = ScratchFolder::Get("out/swing.iff");
    char zError[160];
    // The undamaged image has to be read first; otherwise the refusals below could come from
    // something other than the cut.
    AnimHeader* ptHeader = AnimRes_ReadImage(zImage.data(), (int32)zImage.size(), zError, (int32)sizeof(zError));
    ASSERT_NE(ptHeader, nullptr) << zError;
    AnimRes_FreeHeader(ptHeader);
    // The cuts leave nothing, 19 bytes, half of the image, and all but its last 4 bytes. Each must
    // give null, not a header that is partly filled.
    for (size_t nCut : {size_t(0), size_t(19), zImage.size() / 2, zImage.size() - 4}) {
        EXPECT_EQ(AnimRes_ReadImage(zImage.data(), (int32)nCut, zError, (int32)sizeof(zError)), nullptr) << nCut;
    }
}

// The pose written at each key time equals the key (animgen's swing has keys at each quarter).
TEST_F(AnimTest, PoseAtEachKeyEqualsTheKey) {
    ASSERT_EQ(Generate("swing", "--swing 30 " + AnimTest_Parts(3)), "");
    FakeBoneModel* ptModel = NewModel(FlatHierarchy(3));
    AnimHeader* ptAnim = AnimRes_LoadFile("out/swing.iff");
    AnimController* ptController = AnimController_New(T(ptModel), T(ptModel), ptModel->ptSkeleton);
    AnimController_SetAnimation(ptController, ptAnim, 0);
    int32 nKeys = 0;
    for (int32 i = 0; i < ptAnim->nEvents; i++) {
        const AnimEvent& tKey = ptAnim->ptEvents[i];
        if (tKey.nType != ANIMEVENT_TYPE_BONEKEY) continue;
        // The time is a position in the animation, not a step. Running the events moves the
        // controller there, and the model's bones are written by the call after it, so both are
        // needed before the comparison.
        AnimController_RunEvents(ptController, tKey.nTime);
        AnimController_WritePose(ptController);
        const Quaternion& q = ptModel->atBone[tKey.nArg].tRotation;
        // The swing turns about z, so z and w hold the whole rotation.
        EXPECT_NEAR(q.vZ, tKey.tValue.vZ, 1e-6) << tKey.nTime;
        EXPECT_NEAR(q.vW, tKey.tValue.vW, 1e-6) << tKey.nTime;
        nKeys++;
    }
    // Eleven keys in all. The count keeps the test from passing when the loop finds no keys to
    // compare.
    EXPECT_EQ(nKeys, 3 + 2 * 4);
    EXPECT_EQ(ptModel->isPoseChanged, 1);
}

// Adds one model with one controller to the animation tests. They are made by the first Load, so a
// test must call Load before it uses either of them.
class AnimControllerTest : public AnimTest {
protected:
    FakeBoneModel* ptModel = nullptr;
    AnimController* ptController = nullptr;
    AnimHeader* Load(const std::string& zName, const std::string& zArguments, int32 nParts = 2) {
        EXPECT_EQ(Generate(zName, zArguments + " " + AnimTest_Parts(nParts)), "");
        // Later calls keep the first model, so their nParts shapes just the generated file and
        // should match the first one's. Animations loaded this way can then be played on the same
        // controller.
        if (!ptModel) {
            ptModel = NewModel(FlatHierarchy(nParts));
            ptController = AnimController_New(T(ptModel), T(ptModel), ptModel->ptSkeleton);
            // The trigger log reads its times from this controller; without it they would be 0.
            AnimFiringController() = ptController;
        }
        return AnimRes_LoadFile(("out/" + zName + ".iff").c_str());
    }
    std::vector<int32> TriggerTimes() {
        std::vector<int32> a;
        for (const FiredTrigger& t : AnimTriggers()) a.push_back(t.nTime);
        return a;
    }
};

// animgen's step lands with a trigger at half and at the end (2400 and 4800 of 4800).
TEST_F(AnimControllerTest, LoopWrapsAndFiresBothRanges) {
    AnimHeader* ptAnim = Load("step", "--loop --step 1");
    AnimController_SetAnimation(ptController, ptAnim, 4700);
    AnimTriggers().clear();
    // 4900 is 100 past the last frame, so the time wraps to 100. Two ranges are searched, 4700 to
    // 4800 and 0 to 100, and the trigger at 2400 lies in neither. The ended flag is set by the
    // wrap too, not just by a halt.
    AnimController_RunEvents(ptController, 4900);
    EXPECT_EQ(AnimController_GetTime(ptController), 100);
    EXPECT_TRUE(AnimController_GetFlags(ptController) & ANIMCONTROLLER_ENDED);
    ASSERT_EQ(AnimTriggers().size(), 1u);  // the one at 4800 in the range to the end
    EXPECT_EQ(AnimTriggers()[0].nKey, 1);
    EXPECT_EQ(AnimTriggers()[0].tPosition.vX, 0.0);  // bone 0 of the fake model stands at 0
}

TEST_F(AnimControllerTest, NonLoopingStaysAtTheEnd) {
    AnimHeader* ptAnim = Load("step", "--step 1");
    AnimController_SetAnimation(ptController, ptAnim, 0);
    // A time past the end is held at 4800. Asking for 9000 again then moves nothing, so the pose
    // must not be marked as changed and the trigger at 4800 must not fire a second time.
    AnimController_RunEvents(ptController, 9000);
    EXPECT_EQ(AnimController_GetTime(ptController), 4800);
    EXPECT_TRUE(AnimController_GetFlags(ptController) & ANIMCONTROLLER_ENDED);
    ptModel->isPoseChanged = 0;
    AnimTriggers().clear();
    AnimController_RunEvents(ptController, 9000);
    EXPECT_EQ(ptModel->isPoseChanged, 0);
    EXPECT_TRUE(AnimTriggers().empty());
}

TEST_F(AnimControllerTest, BackwardsFiresBetweenNewAndOld) {
    AnimHeader* ptAnim = Load("step", "--step 1");
    AnimController_SetAnimation(ptController, ptAnim, 4000);
    AnimTriggers().clear();
    AnimController_SetSpeed(ptController, -10.0f);  // -1600 a tick
    // The controller is a child of the model and moves itself on the run event. A tick at speed 1
    // is 160, so two ticks at -10 go from 4000 to 2400 and on to 800.
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetTime(ptController), 2400);
    EXPECT_TRUE(AnimTriggers().empty());  // the trigger at 2400 is the new position itself
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetTime(ptController), 800);
    // The one trigger passed stands at 2400 but is logged with 800: the controller's time has
    // already moved when its triggers fire.
    EXPECT_EQ(TriggerTimes(), std::vector<int32>{800});
}

TEST_F(AnimControllerTest, StartPastTheLastFrameStartsAtZero) {
    AnimHeader* ptAnim = Load("step", "--step 1");
    // One past the last frame is out of range and falls back to 0, while 4800 itself is a valid
    // start.
    AnimController_SetAnimation(ptController, ptAnim, 4801);
    EXPECT_EQ(AnimController_GetTime(ptController), 0);
    EXPECT_FALSE(AnimController_GetFlags(ptController) & ANIMCONTROLLER_ENDED);
    AnimController_SetAnimation(ptController, ptAnim, 4800);  // starting on a trigger fires it
    EXPECT_EQ(AnimTriggers().size(), 1u);
}

TEST_F(AnimControllerTest, MaskedBoneTriggerDoesNotFire) {
    AnimHeader* ptAnim = Load("step", "--step 1");
    uint8 aMask[ANIMRES_MAX_BONES];
    memset(aMask, 1, sizeof(aMask));
    // The step's triggers belong to bone 0, so clearing this one entry is enough to silence them.
    aMask[0] = 0;
    AnimController_SetBoneMask(ptController, aMask);
    AnimController_SetAnimation(ptController, ptAnim, 0);
    // Passes 2400 but stops one short of 4800, so the way back has one trigger to cross, with the
    // default mask in place.
    AnimController_RunEvents(ptController, 4799);
    EXPECT_TRUE(AnimTriggers().empty());
    AnimController_SetBoneMask(ptController, AnimController_GetDefaultMask());
    AnimController_RunEvents(ptController, 0);  // backwards over 2400
    EXPECT_EQ(AnimTriggers().size(), 1u);
}

TEST_F(AnimControllerTest, LoopOfOneFrameDoesNotDivideByZero) {
    Load("step", "--step 1");  // the model and controller
    ScratchFolder::Put("still.bef",
                       "AnimInit(\"still\", 0, 1, 1);\nBone(0, \"part0\", -1, 0,0,0);\nBone(1, \"part1\", 0, 1,0,0);\n"
                       "BuildHierarchy();\nTranslationKeyFrameData(0, 0, 0, 0, 0, 0);\n"
                       "RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n"
                       "RotationKeyFrameData(1, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n");
    ASSERT_EQ(Convert("still"), "");
    AnimHeader* ptStill = AnimRes_LoadFile("out/still.iff");
    EXPECT_EQ(ptStill->nLastFrame, 0);
    AnimController_SetAnimation(ptController, ptStill, 0);
    // Steps past the end, before the start and onto the only frame. With a length of 0 there is
    // nothing to wrap by, and each must come out at 0.
    for (int32 nTime : {160, -160, 0}) {
        AnimController_RunEvents(ptController, nTime);
        EXPECT_EQ(AnimController_GetTime(ptController), 0);
    }
    // Zero divided by zero would give a NaN, which is equal to nothing and would fail here.
    EXPECT_EQ(AnimController_GetPosition(ptController), 0.0f);
}

// Two controllers under a blender: a swing against the rest pose of a step animation.
class AnimBlenderTest : public AnimControllerTest {
protected:
    void SetUp() override {
        AnimControllerTest::SetUp();
        // The base class has no controller until a Load has run, so the loads come before the
        // blender that needs both animators. The second controller works on the same model, and
        // bone 1 shows what the blender makes of the two.
        ptSwing = Load("swing", "--swing 40");
        ptRest = Load("step", "--step 1");
        ptOther = AnimController_New(T(ptModel), T(ptModel), ptModel->ptSkeleton);
        ptBlender = AnimBlender_New(T(ptModel), &ptController->tAnimator, &ptOther->tAnimator);
        AnimController_SetAnimation(ptController, ptRest, 0);
        AnimController_SetAnimation(ptOther, ptSwing, 1280);  // frame 8: bone 1 on its first key
    }
    // animgen's swing at frame 8 of 30.
    const float vKeyAngle = 40.0f * std::sin(2.0f * 3.14159265f * 8.0f / 30.0f);
    // For a turn about z, the quaternion's z is the sine of half the angle. A z of 0.3402 gives
    // 19.89 degrees, doubled to 39.78.
    float AngleOfBone1() { return 2.0f * std::asin(ptModel->atBone[1].tRotation.vZ) * 180.0f / 3.14159265f; }
    AnimHeader *ptSwing = nullptr, *ptRest = nullptr;
    AnimController* ptOther = nullptr;
    AnimBlender* ptBlender = nullptr;
};

TEST_F(AnimBlenderTest, ZeroTicksShowsTheTargetAndStopsTheSource) {
    // Set before the start, because a blend of zero ticks is over within AnimBlender_Start and
    // stops its source there.
    AnimBlender_SetStopSource(ptBlender, 1);
    AnimBlender_Start(ptBlender, &ptController->tAnimator, &ptOther->tAnimator, 0);
    EXPECT_TRUE(ptBlender->tAnimator.nFlags & ANIMBLENDER_DONE);
    EXPECT_TRUE(AnimController_GetFlags(ptController) & ANIMCONTROLLER_STOPPED);
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), AnimController_GetInterpolateEvent());
    EXPECT_NEAR(AngleOfBone1(), vKeyAngle, 0.01f);
}

TEST_F(AnimBlenderTest, HalfWayIsHalfTheAngle) {
    AnimBlender_Start(ptBlender, &ptController->tAnimator, &ptOther->tAnimator, 320);
    // With both controllers held, the swing stays on its key at 1280 and the run events move the
    // blend alone. Otherwise the expected angle would change with each tick.
    AnimController_SetAutoRun(ptController, 0);
    AnimController_SetAutoRun(ptOther, 0);
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), QTASK_EVENT_RUN);  // 160 of 320
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), AnimController_GetInterpolateEvent());
    // Bone 1 is unturned in the rest pose, so the middle of the blend is half the key's angle,
    // about 19.89 degrees. The second tick reaches 320 and completes it.
    EXPECT_NEAR(AngleOfBone1(), vKeyAngle / 2.0f, 0.01f);
    EXPECT_FALSE(ptBlender->tAnimator.nFlags & ANIMBLENDER_DONE);
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), QTASK_EVENT_RUN);
    EXPECT_TRUE(ptBlender->tAnimator.nFlags & ANIMBLENDER_DONE);
}

TEST_F(AnimBlenderTest, StoppedSourceShowsTheTargetAlone) {
    // No run event follows, so this long blend is still at its beginning, where the source would
    // count fully. The target's full angle can then come only from the stopped source being left
    // out.
    AnimBlender_Start(ptBlender, &ptController->tAnimator, &ptOther->tAnimator, 4800);
    AnimController_Stop(ptController);
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), AnimController_GetInterpolateEvent());
    EXPECT_NEAR(AngleOfBone1(), vKeyAngle, 0.01f);
    // A stopped target shows the identity for the blender's bones.
    AnimController_Stop(ptOther);
    QTask_TriggerEventOnEachChildNoContext(T(ptModel), AnimController_GetInterpolateEvent());
    // A w of 1 means no rotation. Both controllers are stopped by now, so the bone is reset and
    // does not keep the angle written before.
    EXPECT_EQ(ptModel->atBone[1].tRotation.vW, 1.0f);
}

}  // namespace
