// Sound definition scripts and the definition types: reading a sounds.qsc, finding and creating
// sounds, writing definitions back, and instances driven by their owner's channels and the
// listener.
#include "base/appcontext.h"
#include "sound_fixture.h"
#include "task/qtasklist.h"
#include "world/modelobj.h"

namespace {

// A fixture script: single sounds, a group with two members, a trigger-once and a graph sound.
const char* const sounddefs_zScript =
    "DefineSound(\"door\", \"creak\", 1.5, 2, 3, 0.75, 0, 25, -1, -1, -1, -1, FALSE);\r\n"
    "DefineSound(\"a_name_that_is_longer_than_31_characters\", \"creak\", 0, 0, 0, 1, 1, 10, 0, 1, 2, 3, TRUE);\r\n"
    "DefineGroup(\"alarm\",\r\n"
    "  DefineSound(\"bell\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE),\r\n"
    "  DefineSound(\"siren\", \"creak\", 4, 0, 0, 1, 1, 30, -1, -1, -1, -1, TRUE));\r\n"
    "DefineGroup(\"empty\");\r\n"
    "DefineTriggerOnce(\"gunfire\", \"creak\", 0, 0, 0, 1, 0, 10, 2, 0, -1, -1, -1, FALSE, FALSE);\r\n"
    "DefineGraph(\"motor\", \"creak\", 0, 0, 0, 1, 0, 50, 0, -1, -1, -1,"
    " 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1,"
    " 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\r\n";

// The owner of sounds in the tests: answers "UpdateSoundParameterList" with its channel array and
// position.
struct FakeOwner {
    QTask tQTask;
    SoundChannelValue* ptChannels;
    double avPosition[3];
    Vector3d tPosition;  // what "Attach" answers: the owner's place, orientation and a bone's
    Matrix3 tOrientation;
    Vector3 vBoneOffset;
    Matrix3 tBoneOrientation;
};

// The owner's answer to "Attach", filled whole as a skinned model answers it (its root bone's
// offset and orientation too): its position is what its sounds follow.
void FakeOwner_Attach(QTask* ptQTask, void* pxContext) {
    FakeOwner* ptOwner = reinterpret_cast<FakeOwner*>(ptQTask);
    ModelAttachment* ptRecord = static_cast<ModelAttachment*>(pxContext);
    ptRecord->pvParentPosition = &ptOwner->tPosition;
    ptRecord->ptParentOrientation = &ptOwner->tOrientation;
    ptRecord->pvPointOffset = &ptOwner->vBoneOffset;
    ptRecord->ptPointOrientation = &ptOwner->tBoneOrientation;
}

void FakeOwner_ParameterList(QTask* ptQTask, void* pxContext) {
    FakeOwner* ptOwner = reinterpret_cast<FakeOwner*>(ptQTask);
    SoundParamListData* ptList = static_cast<SoundParamListData*>(pxContext);
    ptList->ptChannels = ptOwner->ptChannels;
    ptList->pvPosition = ptOwner->avPosition;
}

class SoundDefTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        eOwner = QTaskType_New("FakeOwner", (int32)sizeof(FakeOwner), QTask_GetBaseType(), 0, 0);
        QTask_LinkQTaskEventHandler(eOwner, SoundSys_GetUpdateParameterListEvent(), FakeOwner_ParameterList, __FILE__,
                                    __LINE__);
        QTask_LinkQTaskEventHandler(eOwner, eAttach, FakeOwner_Attach, __FILE__, __LINE__);
        ptChannels = SoundSys_NewChannelArray(2);
        ptOwner = reinterpret_cast<FakeOwner*>(QTask_New(ptRoot, eOwner, nullptr, __FILE__, __LINE__));
        ptOwner->ptChannels = ptChannels;
        double avOrigin[3] = {0, 0, 0};
        static const float avIdentity[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        ptMicrophone = SoundSysMicrophone_Create(ptRoot, avMicPosition, avIdentity, nullptr);
        (void)avOrigin;
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        SoundSys_FreeChannelArray(ptChannels);
        QTaskType_Delete(eOwner);
        SoundTest::TearDown();
    }
    // One game tick: the owners' sounds run, the listener triggers, the voices are updated.
    void GameTick() {
        Tick(&ptOwner->tQTask);
        QTask_TriggerOptionalEventOnEachChildNoContext(&ptOwner->tQTask, QTASK_EVENT_RUN);
        SoundSysMicrophone_Update(ptMicrophone);
        SoundSys_UpdateVoices();
    }

    uint16 eOwner = 0;
    FakeOwner* ptOwner = nullptr;
    SoundChannelValue* ptChannels = nullptr;
    QTask* ptMicrophone = nullptr;
    double avMicPosition[3] = {0, 0, 0};
};

}  // namespace

// The script's definitions exist once it is loaded, in both script forms; names are cut at 31
// characters; a fall-off begin of 0 becomes fall-off end x 0.02; a group's members are its
// children, in order.
TEST_F(SoundDefTest, ScriptDefinesEverythingInBothScriptForms) {
    AddSample("creak", 16, 1, 2.0);
    for (int isCompiled : {0, 1}) {
        SCOPED_TRACE(isCompiled ? "compiled" : "interpreted");
        AppContext_SetUseCompiledScripts(isCompiled);
        QTask* ptDefs = LoadScript(sounddefs_zScript, isCompiled ? "compiled" : "interpreted");
        SoundDefSound* ptDoor = reinterpret_cast<SoundDefSound*>(SoundSys_FindDef("door"));
        ASSERT_NE(ptDoor, nullptr);
        EXPECT_FLOAT_EQ(ptDoor->tLevels.vFalloffBegin, 0.5f);
        EXPECT_FLOAT_EQ(ptDoor->tLevels.vVolume, 0.75f);
        EXPECT_DOUBLE_EQ(ptDoor->avDefPosition[0], 1.5);
        EXPECT_EQ(ptDoor->isDefinition, 1);
        EXPECT_NE(SoundSys_FindDef("a_name_that_is_longer_than_31_c"), nullptr);
        QTask* ptAlarm = SoundSys_FindDef("alarm");
        ASSERT_NE(ptAlarm, nullptr);
        EXPECT_EQ(QTask_GetType(ptAlarm), SoundDefGroup_GetType());
        QTask* ptBell = QTask_GetFirstChild(ptAlarm);
        ASSERT_NE(ptBell, nullptr);
        EXPECT_STREQ(reinterpret_cast<SoundDefSound*>(ptBell)->zName, "bell");
        EXPECT_STREQ(reinterpret_cast<SoundDefSound*>(QTask_GetNextSibling(ptBell))->zName, "siren");
        EXPECT_EQ(SoundSys_FindDef("siren"), QTask_GetNextSibling(ptBell));
        EXPECT_NE(SoundSys_FindDef("motor"), nullptr);
        EXPECT_NE(SoundSys_FindDef("gunfire"), nullptr);
        EXPECT_EQ(SoundSys_FindDef("Door"), nullptr);
        EXPECT_EQ(SoundSys_FindDef(""), nullptr);
        QTask_Delete(ptDefs);
        EXPECT_EQ(SoundSys_FindDef("door"), nullptr);
    }
    // Outside a script's run a native still answers its count but creates nothing anywhere.
    QTask* ptDefs = LoadScript("DefineGroup(\"g\");\r\n");
    EXPECT_EQ(Script_EvaluateInt("DefineSound(\"late\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE)"), 13);
    EXPECT_EQ(SoundSys_FindDef("late"), nullptr);
    QTask* ptGroup = QTask_GetFirstChild(QTask_GetFirstChild(ptDefs));
    EXPECT_EQ(ptGroup, SoundSys_FindDef("g"));
    EXPECT_EQ(QTask_GetNextSibling(ptGroup), nullptr);
    AppContext_SetUseCompiledScripts(0);
}

// What the writers produce reads back into the same definitions; a group of two sounds is the
// nested form; an empty group is closed at once.
TEST_F(SoundDefTest, WrittenDefinitionsReadBackTheSame) {
    QTask* ptDefs = LoadScript(sounddefs_zScript);
    QTask* ptScript = QTask_GetFirstChild(ptDefs);
    int32 nCapacity = 1;
    char* zText = (char*)MEM_ALLOC(1, 1);
    zText[0] = '\0';
    SoundSaveData tData{&zText, &nCapacity, 0};
    QTask_TriggerOptionalEventOnEachChild(ptScript, SoundSys_GetSaveSoundsEvent(), &tData);
    std::string zWritten = zText;
    Mem_Free(zText);
    EXPECT_NE(zWritten.find("DefineSound(\"door\", \"creak\", 1.50000000, 2.00000000, 3.00000000, 0.75000000, "
                            "0.50000000, 25.00000000, -1, -1, -1, -1.00000000, FALSE);\r\n"),
              std::string::npos)
        << zWritten;
    EXPECT_NE(zWritten.find("DefineGroup(\"alarm\",\r\n  DefineSound(\"bell\""), std::string::npos) << zWritten;
    EXPECT_NE(zWritten.find("FALSE),\r\n  DefineSound(\"siren\""), std::string::npos) << zWritten;
    EXPECT_NE(zWritten.find("TRUE));\r\n"), std::string::npos) << zWritten;
    EXPECT_NE(zWritten.find("DefineGroup(\"empty\");\r\n"), std::string::npos) << zWritten;
    QTask_Delete(ptDefs);

    // Read back, and written again: the same text.
    ptDefs = LoadScript(zWritten, "again");
    ptScript = QTask_GetFirstChild(ptDefs);
    nCapacity = 1;
    zText = (char*)MEM_ALLOC(1, 1);
    zText[0] = '\0';
    QTask_TriggerOptionalEventOnEachChild(ptScript, SoundSys_GetSaveSoundsEvent(), &tData);
    EXPECT_EQ(std::string(zText), zWritten);
    Mem_Free(zText);
}

// Creating a group's sound makes the group instance and one instance per member, in order; its
// radius is the largest of its members'; it ends once its one-shot members have ended.
TEST_F(SoundDefTest, GroupInstanceHoldsItsMembers) {
    AddSample("creak", 16, 1, 0.1);
    LoadScript(sounddefs_zScript);
    QTask* ptAlarm = SoundSys_CreateSound("alarm", &ptOwner->tQTask);
    ASSERT_NE(ptAlarm, nullptr);
    QTask* ptBell = QTask_GetFirstChild(ptAlarm);
    ASSERT_NE(ptBell, nullptr);
    EXPECT_EQ(reinterpret_cast<SoundDefSound*>(ptBell)->isDefinition, 0);
    EXPECT_FLOAT_EQ(Sound_GetRadius(ptAlarm), 30.0f * 4096.0f);
    EXPECT_EQ(Sound_GetLength(ptAlarm), 3);
    EXPECT_EQ(SoundSys_GetDefLists()->ptActive->nCount, 2);
    // "SetSoundVolume" with (-1, 0.5) keeps the volume and halves the result.
    Sound_SetVolume(ptAlarm, -1.0f, 0.5f);
    EXPECT_FLOAT_EQ(reinterpret_cast<SoundDefSound*>(ptBell)->tLevels.vVolume, 1.0f);
    EXPECT_FLOAT_EQ(reinterpret_cast<SoundDefSound*>(ptBell)->tLevels.vVolume2, 0.5f);
    QTask_Delete(QTask_GetLastChild(ptAlarm));  // the looped siren would never end
    for (int i = 0; i < 10 && QTask_GetFirstChild(&ptOwner->tQTask); i++) {
        GameTick();
        usleep(30000);
    }
    EXPECT_EQ(QTask_GetFirstChild(&ptOwner->tQTask), nullptr);
    EXPECT_EQ(SoundSys_GetDefLists()->ptActive->nCount, 0);
    EXPECT_EQ(SoundSys_CreateSound("nothing", &ptOwner->tQTask), nullptr);
}

// A 3-D instance is heard only within its radius of the listener; relative to the listener it
// plays at any distance.
TEST_F(SoundDefTest, ListenerTriggersInstancesInRange) {
    AddSample("creak", 16, 1, 2.0);
    LoadScript(sounddefs_zScript);
    QTask* ptDoor = SoundSys_CreateSound("door", &ptOwner->tQTask);
    ASSERT_NE(ptDoor, nullptr);
    double avFar[3] = {25.0 * 4096.0 * 1.5, 0, 0};
    Sound_SetPosition(ptDoor, avFar);
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    Sound_SetRelativeToMicrophone(ptDoor, 1);
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    Sound_SetRelativeToMicrophone(ptDoor, 0);
    double avNear[3] = {10.0 * 4096.0, 0, 0};
    Sound_SetPosition(ptDoor, avNear);
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    // A frozen listener keeps its old place.
    SoundSysMicrophone_SetFrozen(ptMicrophone, 1);
    avMicPosition[0] = 1e9;
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
}

// A one-shot instance of a 2-second sample ends after 60 ticks at 30 ticks a second, even out of
// hearing range.
TEST_F(SoundDefTest, OneShotInstanceEndsAfterItsLength) {
    AddSample("creak", 16, 1, 2.0);
    LoadScript(sounddefs_zScript);
    QTask* ptDoor = SoundSys_CreateSound("door", &ptOwner->tQTask);
    double avFar[3] = {1e9, 0, 0};
    Sound_SetPosition(ptDoor, avFar);
    int nTicks = 0;
    while (QTask_GetFirstChild(&ptOwner->tQTask) && nTicks < 100) {
        GameTick();
        nTicks++;
    }
    // 60 ticks of 1/30 s sum to just under 2 s in 32-bit floats, so the end may take one more.
    EXPECT_GE(nTicks, 61);
    EXPECT_LE(nTicks, 62);
}

// A trigger-once sound with a minimum play length of 2 s whose trigger is on for one tick plays
// for 2 s; reversed, it plays while the trigger channel is 0.
TEST_F(SoundDefTest, TriggerOnceFollowsItsTriggerChannel) {
    AddSample("creak", 16, 1, 5.0);
    LoadScript(sounddefs_zScript);
    SoundDefTriggerOnce* ptShot = reinterpret_cast<SoundDefTriggerOnce*>(SoundSys_CreateSound("gunfire", &ptOwner->tQTask));
    ASSERT_NE(ptShot, nullptr);
    GameTick();
    EXPECT_EQ(ptShot->isTriggered, 0);
    ptChannels[1].vValue = 1.0f;
    GameTick();
    ptChannels[1].vValue = 0.0f;
    int nTicks = 0;
    while (ptShot->isTriggered && nTicks < 200) {
        EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
        GameTick();
        nTicks++;
    }
    EXPECT_GE(nTicks, 60);
    EXPECT_LE(nTicks, 61);
    GameTick();
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    ptShot->isReversed = 1;
    GameTick();
    EXPECT_EQ(ptShot->isTriggered, 1);
}

// The graph's envelope: 0, 0.1, ..., 1.0 gives 0.25 at 0.25 and 1 at 1 and above; its volume
// channel drives the voice through it.
TEST_F(SoundDefTest, GraphFollowsItsEnvelopes) {
    const float avRamp[11] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    struct Case {
        float vInput, vExpected;
    };
    for (Case t : {Case{0.25f, 0.25f}, Case{1.0f, 1.0f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.5f, 0.5f}}) {
        float vValue = -1.0f;
        SoundGraph_Interpolate(avRamp, t.vInput, &vValue);
        EXPECT_NEAR(vValue, t.vExpected, 1e-6f) << t.vInput;
    }
    AddSample("creak", 16, 1, 1.0);
    LoadScript(sounddefs_zScript);
    SoundDefGraph* ptMotor = reinterpret_cast<SoundDefGraph*>(SoundSys_CreateSound("motor", &ptOwner->tQTask));
    ptChannels[1].vValue = 0.25f;
    GameTick();
    EXPECT_NEAR(ptMotor->tHandle.tParams.vVolume, 0.25f, 1e-6f);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    ptChannels[1].vValue = -1.0f;
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
}

// The listener follows its camera: a jump of 4096 units between two ticks is a velocity of 4096
// units per tick for one tick.
TEST_F(SoundDefTest, ListenerVelocityIsTheLastTicksMove) {
    double avVelocity[3];
    SoundSysMicrophone_Update(ptMicrophone);
    avMicPosition[1] = 4096.0;
    SoundSysMicrophone_Update(ptMicrophone);
    SoundDevice_GetListener(nullptr, nullptr, avVelocity);
    EXPECT_DOUBLE_EQ(avVelocity[1], 4096.0);
    SoundSysMicrophone_Update(ptMicrophone);
    SoundDevice_GetListener(nullptr, nullptr, avVelocity);
    EXPECT_DOUBLE_EQ(avVelocity[1], 0.0);
    EXPECT_DOUBLE_EQ(SoundSysMicrophone_GetPosition(ptMicrophone)[1], 4096.0);
}

// An instance follows its owner: created at the owner's place, and an owner that moves 4096 units
// in one tick gives the voice a velocity of 4096 units per tick at the next update. The owner's
// whole answer fits the instance's record: nothing after it (the sector) is written.
TEST_F(SoundDefTest, InstanceFollowsItsOwner) {
    AddSample("creak", 16, 1, 2.0);
    LoadScript(sounddefs_zScript);
    ptOwner->tPosition.vX = 8192.0;
    SoundDefSound* ptDoor = reinterpret_cast<SoundDefSound*>(SoundSys_CreateSound("door", &ptOwner->tQTask));
    ASSERT_NE(ptDoor, nullptr);
    EXPECT_EQ(ptDoor->ptSector, nullptr);
    EXPECT_DOUBLE_EQ(ptDoor->avPosition[0], 8192.0);
    EXPECT_DOUBLE_EQ(ptDoor->tHandle.tParams.avPosition[0], 8192.0);
    ptOwner->tPosition.vX += 4096.0;
    QTask_TriggerOptionalQTaskEventNoContext(&ptDoor->tBase.tQTask, eUpdateAttachment);
    Tick(&ptDoor->tBase.tQTask);
    EXPECT_DOUBLE_EQ(ptDoor->tHandle.tParams.avVelocity[0], 4096.0);
    EXPECT_DOUBLE_EQ(ptDoor->avPosition[0], 12288.0);
    Tick(&ptDoor->tBase.tQTask);
    EXPECT_DOUBLE_EQ(ptDoor->tHandle.tParams.avVelocity[0], 0.0);
}
