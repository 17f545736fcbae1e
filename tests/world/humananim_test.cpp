// Human animation on a fake human (a bone model with the animation state, an index table and two
// weapon sets) and animations converted from animgen.py for its 17-bone skeleton.
#include "anim_fixture.h"
#include "world/anim/humananim.h"

namespace {

// The bones the human animation looks up, then spare ones; bone 0 ("center") is the root.
const char* const kBoneNames[] = {"center",          "lower body",      "upper body",      "shoulders",
                                  "head",            "upper left arm",  "lower left arm",  "left hand",
                                  "upper right arm", "lower right arm", "right hand",      "upper left leg",
                                  "lower left leg",  "left foot",       "upper right leg", "lower right leg",
                                  "right foot",      "spare 1",         "spare 2",         "spare 3"};
// The number of bones looked up by name. The three spare names allow skeletons of up to 20 bones,
// which the slot test needs to get different ones.
const int32 kHumanBones = 17;

// A human task as the animation code sees it: it gets only a QTask pointer and asks for the rest
// through the slots. tModel must stay first, since the functions below cast that pointer back to
// FakeHuman.
struct FakeHuman {
    FakeBoneModel tModel;
    HumanAnimState tState;
    // Maps an animation index to an entry of a weapon set. There is no range check, so an index
    // must be below 8.
    int32 anSetOfIndex[8];
    // Both sets null stands for a human without a weapon.
    HumanAnimSet* ptFirst;
    HumanAnimSet* ptSecond;
};

HumanAnimState* GetState(QTask* ptHuman) { return &((FakeHuman*)ptHuman)->tState; }
const uint8* GetSkeleton(QTask* ptHuman) { return ((FakeHuman*)ptHuman)->tModel.ptSkeleton; }
int32 GetSetNumber(QTask* ptHuman, int32 nIndex) { return ((FakeHuman*)ptHuman)->anSetOfIndex[nIndex]; }
void GetWeaponSets(QTask* ptHuman, const HumanAnimSet** pptFirst, const HumanAnimSet** pptSecond) {
    *pptFirst = ((FakeHuman*)ptHuman)->ptFirst;
    *pptSecond = ((FakeHuman*)ptHuman)->ptSecond;
}

SLOTS_FAKE(HumanAnim, HumanAnimSlots, HUMANANIM_SLOTS);

class HumanAnimTest : public AnimTest {
protected:
    HumanAnimSlotsFake tHumanSlots;
    void SetUp() override {
        AnimTest::SetUp();
        // The slots are filled and installed before the first NewHuman, whose HumanAnim_Init
        // already works on the human's state and skeleton.
        tHumanSlots.pfGetState = GetState;
        tHumanSlots.pfGetSkeleton = GetSkeleton;
        tHumanSlots.pfGetSetNumber = GetSetNumber;
        tHumanSlots.pfGetWeaponSets = GetWeaponSets;
        tHumanSlots.InstallAlone();
        eHuman = QTaskType_New("FakeHuman", (int32)sizeof(FakeHuman), QTask_GetBaseType(), 0, 0);
        // Each name has a cell of 16 bytes. The longest, such as "upper right arm", has 15
        // letters, so the cleared array leaves every name a closing zero.
        memset(axNames, 0, sizeof(axNames));
        for (size_t i = 0; i < Q_ARRAYSIZE(kBoneNames); i++) memcpy(axNames + 16 * i, kBoneNames[i], strlen(kBoneNames[i]));
        ptHuman = NewHuman(kHumanBones);
        // Generate answers with an empty string on success. Both files must exist before they are
        // loaded below.
        ASSERT_EQ(Generate("step", "--step 1 " + AnimTest_Parts(kHumanBones)), "");
        ASSERT_EQ(Generate("stand", "--loop --swing 10 " + AnimTest_Parts(kHumanBones)), "");
        ptStep = AnimRes_LoadFile("out/step.iff");
        ptStand = AnimRes_LoadFile("out/stand.iff");
    }
    void TearDown() override {
        // Animation state is released while the tasks still exist. A human without a full-body
        // controller is passed over, such as the one whose Init failed and whose state was then
        // cleared.
        for (FakeHuman* p : aptHumans)
            if (GetState(H(p))->ptFullBody) HumanAnim_Release(H(p));
        for (FakeHuman* p : aptHumans) QTask_Delete(H(p));
        QTaskType_Delete(eHuman);
        tHumanSlots.Remove();
        AnimTest::TearDown();
    }
    // A human of a flat skeleton of nBones bones, set up with both channels.
    FakeHuman* NewHuman(int32 nBones) {
        // The order counts: the skeleton is in place before HumanAnim_Init looks up its bones, and
        // the human is in aptHumans before Init can throw, so that TearDown still deletes it.
        // nBones may be at most 20, the number of names.
        FakeHuman* ptFake = (FakeHuman*)QTask_New(nullptr, eHuman, nullptr, __FILE__, __LINE__);
        std::vector<uint8> aHier = FlatHierarchy(nBones);
        ptFake->tModel.ptSkeleton = AnimRes_Acquire(nullptr, aHier.data(), axNames);
        aptSkeletons.push_back(ptFake->tModel.ptSkeleton);
        ptFake->tModel.nBones = nBones;
        aptHumans.push_back(ptFake);
        HumanAnim_Init(H(ptFake), 1);
        return ptFake;
    }
    // The way back from the casts above: the task at the very start of the human.
    static QTask* H(FakeHuman* p) { return &p->tModel.tObj.tQTask; }
    // One game tick: the child tasks run first, then the full-body animation, which moves only
    // through its own call. A tick is 160 units of animation time.
    void RunHuman(FakeHuman* p) {
        QTask_TriggerEventOnEachChildNoContext(H(p), QTASK_EVENT_RUN);
        HumanAnim_AdvanceFullBody(H(p));
    }
    uint16 eHuman = QTASK_TYPE_UNDEFINED;
    char axNames[16 * Q_ARRAYSIZE(kBoneNames)];
    std::vector<FakeHuman*> aptHumans;
    FakeHuman* ptHuman = nullptr;
    AnimHeader *ptStep = nullptr, *ptStand = nullptr;
};

TEST_F(HumanAnimTest, SetUpBuildsTheTreeMasksAndZones) {
    HumanAnimState* ptState = &ptHuman->tState;
    EXPECT_EQ(ptState->nCenterBone, 0);
    EXPECT_EQ(ptState->nHeadBone, 4);
    EXPECT_EQ(QTask_GetFirstChild(H(ptHuman)), &ptState->ptOverlayBlender->tAnimator.tQTask);
    // The two full-body controllers take turns. Set-up makes the first of the pair current, so the
    // first animation played goes to the second.
    EXPECT_EQ(ptState->ptFullBody, ptState->aptFullBodyPair[0]);
    EXPECT_EQ(ptState->ptUpperBody, nullptr);
    EXPECT_EQ(ptState->nFullBodyAnimIndex, -1);
    const uint8* ptKey = ptHuman->tModel.ptSkeleton;
    struct Zone {
        const char* zBone;
        int32 nZone;
    } atZone[] = {{"center", 12}, {"lower body", 12}, {"head", 16}, {"left hand", 9}, {"right foot", 0}, {"upper right leg", 2}};
    for (const Zone& t : atZone) EXPECT_EQ(HumanAnim_GetBodyZone(ptKey, AnimRes_FindBone(ptKey, t.zBone)), t.nZone) << t.zBone;
    // The info belongs to the skeleton, not to the human, and counts its users; so far there is
    // one.
    AnimatedInfo* ptInfo = HumanAnim_FindAnimatedInfo(ptKey);
    EXPECT_EQ(ptInfo->nRefCount, 1);
    EXPECT_EQ(ptInfo->aTorsoMask[1], 1);  // the subtree of "lower body"
    EXPECT_EQ(ptInfo->aTorsoMask[0], 0);
    EXPECT_EQ(ptInfo->aLegsMask[1], 0);
    // For these two bones the masks are opposites: the root belongs to the legs, "lower body" to
    // the torso.
    EXPECT_EQ(ptInfo->aLegsMask[0], 1);
}

TEST_F(HumanAnimTest, FullBodyPlaysAlternateAndStopTheOldWhenBlended) {
    HumanAnimState* ptState = &ptHuman->tState;
    HumanAnim_PlayFullBody(H(ptHuman), ptStep, 0, 0.1f);  // 480 ticks: three game ticks
    AnimController* ptFirst = ptState->ptFullBody;
    EXPECT_EQ(ptFirst, ptState->aptFullBodyPair[1]);
    // The current full-body controller doesn't run by itself; HumanAnim_AdvanceFullBody moves it.
    EXPECT_FALSE(AnimController_GetFlags(ptFirst) & ANIMCONTROLLER_AUTORUN);
    HumanAnim_PlayFullBody(H(ptHuman), ptStand, 0, 0.1f);
    EXPECT_EQ(ptState->ptFullBody, ptState->aptFullBodyPair[0]);
    EXPECT_STREQ(HumanAnim_GetFullBodyAnimName(H(ptHuman)), "stand");
    EXPECT_TRUE(AnimController_GetFlags(ptFirst) & (ANIMCONTROLLER_AUTORUN | ANIMCONTROLLER_NOTRIGGERS));
    EXPECT_FALSE(HumanAnim_IsBlendDone(H(ptHuman)));
    // Three ticks of 160 are the 480 of the blend, so it ends exactly here and the old controller
    // stops.
    for (int32 i = 0; i < 3; i++) RunHuman(ptHuman);
    EXPECT_TRUE(HumanAnim_IsBlendDone(H(ptHuman)));
    EXPECT_TRUE(AnimController_GetFlags(ptFirst) & ANIMCONTROLLER_STOPPED);
    HumanAnim_PlayFullBody(H(ptHuman), ptStep, 0, 0.0f);
    EXPECT_TRUE(HumanAnim_IsBlendDone(H(ptHuman)));  // a blend of 0 switches at once
    // The third play is back on the second controller of the pair, the one stopped above.
    EXPECT_EQ(ptState->ptFullBody, ptFirst);
}

TEST_F(HumanAnimTest, OneAnimationOnBothChannelsFiresItsTriggersOnce) {
    HumanAnim_PlayFullBody(H(ptHuman), ptStep, 0, 0.0f);
    HumanAnim_PlayUpperBody(H(ptHuman), ptStep, 0, 0.0f);
    // Both channels play the same animation at the same time, so the upper body's triggers are
    // silenced; otherwise a landing would fire twice.
    EXPECT_TRUE(HumanAnim_GetUpperBodyFlags(H(ptHuman)) & ANIMCONTROLLER_NOTRIGGERS);
    for (int32 i = 0; i < 15; i++) RunHuman(ptHuman);  // to 2400, the first landing
    EXPECT_EQ(AnimController_GetTime(ptHuman->tState.ptFullBody), 2400);
    // 15 ticks of 160 reach 2400, and the landing there was counted once, not once per channel.
    EXPECT_EQ(AnimTriggers().size(), 1u);
    // Another animation on the upper body fires its own.
    HumanAnim_PlayUpperBody(H(ptHuman), ptStand, 0, 0.0f);
    EXPECT_FALSE(HumanAnim_GetUpperBodyFlags(H(ptHuman)) & ANIMCONTROLLER_NOTRIGGERS);
}

TEST_F(HumanAnimTest, BlendOutWithoutUpperBodyDoesNothing) {
    AnimBlender* ptOverlay = ptHuman->tState.ptOverlayBlender;
    // A marker value: starting a blend would overwrite it, so finding 77 again shows that the call
    // left the blender alone.
    ptOverlay->nElapsed = 77;
    HumanAnim_BlendOutUpperBody(H(ptHuman), 0.5f);
    EXPECT_EQ(ptOverlay->nElapsed, 77);
    HumanAnim_PlayUpperBodyByName(H(ptHuman), "stand", 0, 0.5f);
    EXPECT_STREQ(HumanAnim_GetUpperBodyAnimName(H(ptHuman)), "stand");
    HumanAnim_BlendOutUpperBody(H(ptHuman), 0.5f);
    EXPECT_EQ(ptHuman->tState.ptUpperBody, nullptr);
    // Half a second at 4800 units a second.
    EXPECT_EQ(ptOverlay->nDuration, 2400);
    ptOverlay->nElapsed = 77;
    HumanAnim_BlendOutUpperBody(H(ptHuman), 0.5f);  // the second call
    EXPECT_EQ(ptOverlay->nElapsed, 77);
    // An unknown name leaves the channel empty and raises no error.
    HumanAnim_PlayUpperBodyByName(H(ptHuman), "no such animation", 0, 0.5f);
    EXPECT_EQ(ptHuman->tState.ptUpperBody, nullptr);
}

TEST_F(HumanAnimTest, SetNumbersChooseTheSetAndPlayBackwards) {
    static HumanAnimSet tFirst, tSecond;
    memset(&tFirst, 0, sizeof(tFirst));
    memset(&tSecond, 0, sizeof(tSecond));
    tFirst.ptSkeleton = nullptr;  // made for another skeleton: the second set is used
    tSecond.ptSkeleton = ptHuman->tModel.ptSkeleton;
    // The same animation stands in two entries, so only the entry's number decides whether it
    // plays backwards.
    tSecond.aptAnim[HUMANANIM_SET_BACKWARD_A] = ptStep;
    tSecond.aptAnim[5] = ptStep;
    ptHuman->anSetOfIndex[0] = HUMANANIM_SET_BACKWARD_A;
    ptHuman->anSetOfIndex[1] = 5;
    ptHuman->anSetOfIndex[2] = 6;  // an empty entry
    ptHuman->ptFirst = &tFirst;
    ptHuman->ptSecond = &tSecond;
    // Index 0 leads to the backward entry, so the animation starts at its end, 4800, although the
    // start time given is 0.
    HumanAnim_PlayFullBodyByIndex(H(ptHuman), 0, 0, 0.0f);
    AnimController* ptController = ptHuman->tState.ptFullBody;
    EXPECT_EQ(AnimController_GetTime(ptController), 4800);
    EXPECT_EQ(ptController->nSpeed, -160);
    // The index asked for is kept, not the number of the set entry it leads to.
    EXPECT_EQ(ptHuman->tState.nFullBodyAnimIndex, 0);
    HumanAnim_AdvanceFullBody(H(ptHuman));
    // One step backwards: 4800 - 160.
    EXPECT_EQ(AnimController_GetTime(ptHuman->tState.ptFullBody), 4640);
    // Entry 5 is not a backward one: the start time of 160 is taken as it is and the speed is
    // positive.
    HumanAnim_PlayFullBodyByIndex(H(ptHuman), 1, 160, 0.0f);
    EXPECT_EQ(AnimController_GetTime(ptHuman->tState.ptFullBody), 160);
    EXPECT_EQ(ptHuman->tState.ptFullBody->nSpeed, 160);
    // Entry 6 was cleared to null, so nothing plays and there is no name to report.
    HumanAnim_PlayFullBodyByIndex(H(ptHuman), 2, 0, 0.0f);
    EXPECT_EQ(HumanAnim_GetFullBodyAnimName(H(ptHuman)), nullptr);
    // Without a weapon: "stand".
    ptHuman->ptFirst = ptHuman->ptSecond = nullptr;
    HumanAnim_PlayFullBodyFromEnd(H(ptHuman), 1, 0.0f);
    EXPECT_STREQ(HumanAnim_GetFullBodyAnimName(H(ptHuman)), "stand");
    // The index is recorded even though no set was there to look it up in.
    EXPECT_EQ(ptHuman->tState.nFullBodyAnimIndex, 1);
}

TEST_F(HumanAnimTest, WeaponPointWithoutAPointIsOneMetreUp) {
    ptHuman->tModel.tObj.tPosition = Vector3d{10.0, 20.0, 30.0};
    Vector3d tPosition;
    Matrix3 tOrientation;
    HumanAnim_GetWeaponPoint(H(ptHuman), &tPosition, &tOrientation);
    EXPECT_EQ(tPosition.vX, 10.0);
    // Up is z here, and one metre is 4096 world units.
    EXPECT_EQ(tPosition.vZ, 30.0 + 4096.0);
    EXPECT_EQ(tOrientation.avM[0], 1.0f);
}

TEST_F(HumanAnimTest, FourthSkeletonIsFatalAndReleasedSlotsAreReused) {
    // The human of SetUp holds the first slot. These two share the second, having equal skeletons,
    // and the one with 19 bones takes the third.
    FakeHuman* ptSecond = NewHuman(kHumanBones + 1);
    FakeHuman* ptSame = NewHuman(kHumanBones + 1);
    NewHuman(kHumanBones + 2);
    EXPECT_EQ(HumanAnim_FindAnimatedInfo(ptSecond->tModel.ptSkeleton)->nRefCount, 2);
    // A skeleton of 20 bones is the fourth different one and finds no slot.
    EXPECT_THROW(NewHuman(kHumanBones + 3), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nNo more AnimatedInfo slots free in HumanAnim module");
    // The failed human never got its animation state.
    memset(&aptHumans.back()->tState, 0, sizeof(HumanAnimState));
    HumanAnim_Release(H(ptSecond));
    // ptSame still uses the slot, so the count only went from 2 to 1 and the key stays.
    EXPECT_NE(HumanAnim_FindAnimatedInfo(ptSecond->tModel.ptSkeleton)->pxSkeletonKey, nullptr);
    HumanAnim_Release(H(ptSame));
    // The last user has gone: the slot is free, and the 20-bone skeleton that failed before now
    // fits.
    EXPECT_EQ(HumanAnim_FindAnimatedInfo(ptSecond->tModel.ptSkeleton)->pxSkeletonKey, nullptr);
    FakeHuman* ptOther = NewHuman(kHumanBones + 3);
    EXPECT_EQ(HumanAnim_FindAnimatedInfo(ptOther->tModel.ptSkeleton)->nRefCount, 1);
    EXPECT_EQ(ptSecond->tState.nCenterBone, -1);
}

}  // namespace
