// The parameter lists of the sound editor types and the SoundManager, read and written through
// level object files.
#include <functional>

#include "sound_fixture.h"

namespace {

// Checks the lists by exact comparison of text: entries are flattened to strings, and whole object
// files are loaded and formatted again. The declaration strings below serve twice, as the head of
// the files the tests feed in and as the output expected back, so one changed label, type or line
// ending fails both directions. RunLevel puts text into the scratch folder and loads it below
// ptLevel, and Format turns the tree back into text. Samples and sound definitions have to be
// loaded before a level whose managers look them up by name.
const char* const soundparams_zDefs =
    "DefineGroup(\"alarm\",\r\n"
    "  DefineSound(\"bell\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE),\r\n"
    "  DefineSound(\"siren\", \"creak\", 4, 0, 0, 1, 1, 30, -1, -1, -1, -1, TRUE));\r\n"
    "DefineSound(\"door\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, TRUE);\r\n";

// The declarations the writer gives the editor types, in their order of registration.
const char* const soundparams_zDeclareSysEdit = "Task_DeclareParameters(\"SoundSysEdit\", \"Save SoundDef\", \"PushButton\");\n";
// Declarations end in a bare \n, while the Task_New lines in the tests end in \r\n. Both endings
// are compared byte for byte.
const char* const soundparams_zDeclareGroup = "Task_DeclareParameters(\"SoundDefGroupEdit\", \"SoundDef\", \"String32\");\n";
// The \r\n and two spaces inside the literal are the writer's own line wrap. Here it comes after
// 19 arguments, in the trigger declaration after 18, between "VolumeChannel" and its "Int32", so a
// wrap can split a label from its type.
const char* const soundparams_zDeclareGraph =
    "Task_DeclareParameters(\"SoundDefGraphEdit\", \"SoundDef\", \"String32\", \"Sound\", \"String32\", \"Position\", "
    "\"ObjectPos\", \"Volume\", \"Real32\", \"Falloff Begin\", \"Real32\", \"Falloff End\", \"Real32\", "
    "\"VolumeChannel\", \"Int32\", \"PitchChannel\", \"Int32\", \"SoundChannel\", \"Int32\",\r\n  \"PitchOffsetChannel\", "
    "\"Int32\", \"Volume Envelope\", \"GraphEnvelope\", \"Pitch Envelope\", \"PitchGraph\");\n";
const char* const soundparams_zDeclareSound =
    "Task_DeclareParameters(\"SoundDefSoundEdit\", \"SoundDef\", \"String32\", \"Sound\", \"String32\", \"Position\", "
    "\"ObjectPos\", \"Volume\", \"Real32\", \"Falloff Begin\", \"Real32\", \"Falloff End\", \"Real32\", "
    "\"VolumeChannel\", \"Int32\", \"PitchChannel\", \"Int32\", \"SoundChannel\", \"Int32\",\r\n  \"MinPlayLength\", "
    "\"Real32\", \"Looped\", \"bool8\");\n";
// The order differs from the other two long types: MinPlayLength and TriggerChannel come before
// VolumeChannel. Task_New values are matched by position, so this order decides which field each
// number reaches.
const char* const soundparams_zDeclareTrigger =
    "Task_DeclareParameters(\"SoundDefTriggerOnceEdit\", \"SoundDef\", \"String32\", \"Sound\", \"String32\", "
    "\"Position\", \"ObjectPos\", \"Volume\", \"Real32\", \"Falloff Begin\", \"Real32\", \"Falloff End\", \"Real32\", "
    "\"MinPlayLength\", \"Real32\", \"TriggerChannel\", \"Int32\", \"VolumeChannel\",\r\n  \"Int32\", \"PitchChannel\", "
    "\"Int32\", \"SoundChannel\", \"Int32\", \"Looped\", \"bool8\", \"Reversed\", \"bool8\");\n";
const char* const soundparams_zDeclareManager = "Task_DeclareParameters(\"SoundManager\", \"SoundDef\", \"String32\");\n";

// One entry as "label:type:flags".
std::vector<std::string> Entries(const ParamList* ptList) {
    std::vector<std::string> az;
    // A null list gives an empty vector, so a type without a list shows up as a failed comparison
    // and not as a crash.
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        const ParamListEntry& t = ptList->ptEntries[i];
        az.push_back(std::string(t.zLabel) + ":" + ParamType_GetName(t.eType) + ":" + std::to_string(t.bFlags));
    }
    return az;
}

// Counts direct children only; the instances that managers hold below themselves are not included.
int32 CountChildren(QTask* p) {
    int32 n = 0;
    for (QTask* c = QTask_GetFirstChild(p); c; c = QTask_GetNextSibling(c)) n++;
    return n;
}

}  // namespace

// Gives each test an empty level task of its own below ptRoot, so that what a file loads can be
// counted and formatted apart from the rest of the tree.
class SoundParamsTest : public SoundEditorTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because ptLevel is created as a child of ptRoot, which this
        // class does not set up itself.
        SoundEditorTest::SetUp();
        ptLevel = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    // Runs a level object file below the level task.
    QTask* RunLevel(const std::string& zText, const char* zFile = "objects.qsc") {
        ScratchFolder::Put(zFile, zText);
        // The result is the first task of the file, from which the tests walk to the others by
        // sibling, or null when loading fails; Level_GetLastError then has the reason.
        return Level_RunScript(zFile, ptLevel, 0);
    }
    std::string Format(QTask* ptParent) {
        int32 nSize = 0;
        char* pc = ObjectFile_Format(ptParent, 0, 0, &nSize);
        // The text is copied by its reported size, so no terminator is needed, and the buffer
        // belongs to the caller, who returns it through Mem_Free.
        std::string z(pc, (size_t)nSize);
        Mem_Free(pc);
        return z;
    }
    QTask* ptLevel = nullptr;
};

// Every type answers "GetParameterList" (also for no task) with its labels, types and flags in
// order; the fall-off distances carry the editor's ranges.
TEST_F(SoundParamsTest, TypesPublishTheirParameterLists) {
    // These six entries open the lists of the sound, trigger and graph types, in this order;
    // withHead appends what is particular to each.
    const std::string zHead[] = {"SoundDef:String32:7", "Sound:String32:7",       "Position:ObjectPos:7",
                                 "Volume:Real32:7",     "Falloff Begin:Real32:7", "Falloff End:Real32:7"};
    auto withHead = [&](std::vector<std::string> azRest) {
        std::vector<std::string> az(std::begin(zHead), std::end(zHead));
        az.insert(az.end(), azRest.begin(), azRest.end());
        return az;
    };
    struct Case {
        uint16 (*pfType)(void);
        std::vector<std::string> azExpected;
    };
    const Case atCases[] = {
        {SoundSysEdit_GetType, {"Save SoundDef:PushButton:7"}},
        {SoundDefGroupEdit_GetType, {"SoundDef:String32:7"}},
        {SoundDefSoundEdit_GetType,
         withHead({"VolumeChannel:Int32:7", "PitchChannel:Int32:7", "SoundChannel:Int32:7", "MinPlayLength:Real32:7",
                   "Looped:bool8:7"})},
        {SoundDefTriggerOnceEdit_GetType,
         withHead({"MinPlayLength:Real32:7", "TriggerChannel:Int32:7", "VolumeChannel:Int32:7", "PitchChannel:Int32:7",
                   "SoundChannel:Int32:7", "Looped:bool8:7", "Reversed:bool8:7"})},
        {SoundDefGraphEdit_GetType,
         withHead({"VolumeChannel:Int32:7", "PitchChannel:Int32:7", "SoundChannel:Int32:7",
                   "PitchOffsetChannel:Int32:7", "Volume Envelope:GraphEnvelope:7", "Pitch Envelope:PitchGraph:7"})},
        {SoundManager_GetType, {"SoundDef:String32:7"}},
    };
    for (const Case& t : atCases) {
        uint16 eType = t.pfType();
        // All six cases fail on the same source lines, so the trace adds the type's name to the
        // message.
        SCOPED_TRACE(QTaskType_GetName(eType));
        ParamList* ptList = TaskParams_GetList(eType);
        EXPECT_EQ(Entries(ptList), t.azExpected);
        // More than 5 entries means the six common ones can be there: those lists have 11, 13 and
        // 12 entries, the others a single one. The guard keeps the two lookups below from being
        // dereferenced for types without fall-off distances.
        if (ptList && ptList->nCount > 5) {
            const ParamRange* ptBegin = (const ParamRange*)ParamList_Find(ptList, "Falloff Begin")->pxExtra;
            const ParamRange* ptEnd = (const ParamRange*)ParamList_Find(ptList, "Falloff End")->pxExtra;
            EXPECT_DOUBLE_EQ(ptBegin->vLowest, 0.01);
            EXPECT_DOUBLE_EQ(ptBegin->vHighest, 1000.0);
            EXPECT_DOUBLE_EQ(ptEnd->vLowest, 1.0);
            EXPECT_DOUBLE_EQ(ptEnd->vHighest, 10000.0);
        }
    }
}

// "Meter" is a "Real32" that lives as long as SoundSysEdit; the preview parameters are shown,
// not written to files.
TEST_F(SoundParamsTest, MeterAndPreviewParameters) {
    int32 eMeter = ParamType_Find("Meter");
    ASSERT_NE(eMeter, PARAMTYPE_NONE);
    EXPECT_EQ(eMeter, SoundSysEdit_GetMeterType());
    EXPECT_TRUE(ParamType_IsDerived(eMeter, ParamType_Real32()));
    float vDistance = 12.5f;
    char ac[32];
    ParamType_Write(eMeter, &vDistance, nullptr, 1, ac, sizeof ac);
    EXPECT_STREQ(ac, "12.5");

    // The 40 stands for where a SoundEditPreview sits inside its owner. Each entry's offset must
    // be that base plus the field's own offset in the struct. The flags are 6 here against 7 in
    // the published lists, so only the lowest bit differs.
    ParamList* ptList = SoundSysEdit_AddPreviewParameters(ParamList_New(3), 40);
    EXPECT_EQ(Entries(ptList), (std::vector<std::string>{"Distance to microphone:Meter:6", "Play:PushButton:6",
                                                         "Stop:PushButton:6"}));
    EXPECT_EQ(ptList->ptEntries[0].nOffset, 40 + (int32)offsetof(SoundEditPreview, vDistance));
    EXPECT_EQ(ptList->ptEntries[2].nOffset, 40 + (int32)offsetof(SoundEditPreview, isStop));
    ParamList_Free(ptList);

    SoundSysEdit_UnregisterTaskType();
    EXPECT_EQ(ParamType_Find("Meter"), PARAMTYPE_NONE);
    // Registering again leaves the type as the test found it. The new number is only checked
    // against PARAMTYPE_NONE, so it need not equal eMeter.
    SoundSysEdit_RegisterTaskType();
    EXPECT_NE(ParamType_Find("Meter"), PARAMTYPE_NONE);
}

// A level object file with SoundManagers loads (each makes its instance from the name) and saves
// back to the same text: the managers without their instances, the instances' types declared.
TEST_F(SoundParamsTest, SoundManagersRoundTripThroughAnObjectFile) {
    AddSample("creak", 16, 1, 1.0);
    // The definitions must exist before the level loads, since each manager makes its instance
    // from the name while loading.
    LoadScript(soundparams_zDefs);
    // The group and sound types are declared although no Task_New line uses them: they are the
    // types of the instances made for "alarm" and "door". Declarations follow registration order,
    // so the group comes first even though "door" is the first manager. The graph and trigger
    // types do not occur in the tree and are not declared.
    const std::string zFile = std::string(soundparams_zDeclareGroup) + soundparams_zDeclareSound +
                              soundparams_zDeclareManager +
                              "Task_New(3, \"SoundManager\", \"\", \"door\");\r\n"
                              "Task_New(4, \"SoundManager\", \"\", \"alarm\");\r\n"
                              "Task_New(-1, \"SoundManager\", \"\", \"nothing\");\r\n";
    QTask* ptFirst = RunLevel(zFile);
    ASSERT_NE(ptFirst, nullptr) << Level_GetLastError();
    ASSERT_EQ(CountChildren(ptLevel), 3);
    EXPECT_STREQ(SoundManager_GetSoundDef(ptFirst), "door");
    QTask* ptDoor = SoundManager_GetInstance(ptFirst);
    ASSERT_NE(ptDoor, nullptr);
    EXPECT_EQ(QTask_GetType(ptDoor), SoundDefSoundEdit_GetType());
    QTask* ptAlarm = SoundManager_GetInstance(QTask_GetNextSibling(ptFirst));
    ASSERT_NE(ptAlarm, nullptr);
    EXPECT_EQ(QTask_GetType(ptAlarm), SoundDefGroupEdit_GetType());
    // "nothing" matches no definition, so the third manager has no instance, yet it stays in the
    // tree and is saved with its name.
    EXPECT_EQ(SoundManager_GetInstance(QTask_GetNextSibling(QTask_GetNextSibling(ptFirst))), nullptr);

    EXPECT_EQ(Format(ptLevel), zFile);
    ASSERT_EQ(ObjectFile_Save("saved.qsc", ptLevel, 0, 0), 1) << ObjectFile_GetLastError();
    EXPECT_EQ(ScratchFolder::Get("saved.qsc"), zFile);

    // The saved file loads again to the same tree.
    QTask* ptOther = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(Level_RunScript("saved.qsc", ptOther, 0), nullptr) << Level_GetLastError();
    EXPECT_EQ(Format(ptOther), zFile);
}

// Editor tasks in a level object file are read into their fields (and their changed values
// applied); saving writes only their declarations, since definitions never go to object files.
TEST_F(SoundParamsTest, EditorTasksLoadIntoTheirFields) {
    AddSample("creak", 16, 1, 1.0);
    const std::string zDeclare = std::string(soundparams_zDeclareSysEdit) + soundparams_zDeclareGroup +
                                 soundparams_zDeclareGraph + soundparams_zDeclareSound + soundparams_zDeclareTrigger;
    // Values follow the declared order, and some types take several numbers: ObjectPos three, each
    // envelope eleven. For "hum", 1, 2, 3 is the position, 0.5 the volume, 2 and 40 the fall-off,
    // 1 to 4 the channels, then 0 to 1 the volume envelope and ten 2s with a final 1.5 the pitch
    // envelope.
    const std::string zTasks =
        "Task_New(-1, \"SoundSysEdit\", \"\", FALSE);\r\n"
        "Task_New(-1, \"SoundDefGroupEdit\", \"\", \"alarm\");\r\n"
        "Task_New(-1, \"SoundDefGraphEdit\", \"\", \"hum\", \"creak\", 1, 2, 3, 0.5, 2, 40, 1, 2, 3, 4,"
        " 0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1, 1,"
        " 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1.5);\r\n"
        "Task_New(-1, \"SoundDefSoundEdit\", \"\", \"door\", \"creak\", 4, 5, 6, 0.75, 0, 50, 7, 8, 9, 1.5, TRUE);\r\n"
        "Task_New(-1, \"SoundDefTriggerOnceEdit\", \"\", \"shot\", \"creak\", -1, 0, 1, 1, 3, 60, 0.25, 5, 6, 7, 8,"
        " FALSE, TRUE);\r\n";
    ASSERT_NE(RunLevel(zDeclare + zTasks), nullptr) << Level_GetLastError();
    ASSERT_EQ(CountChildren(ptLevel), 5);
    QTask* ptSysEdit = QTask_GetFirstChild(ptLevel);
    EXPECT_EQ(QTask_GetType(ptSysEdit), SoundSysEdit_GetType());
    // The casts rely on the QTask being at the start of each struct, and the walk relies on
    // siblings keeping the order of the file. Each step takes the embedded QTask of the previous
    // struct to reach the next one.
    SoundDefGroup* ptGroup = reinterpret_cast<SoundDefGroup*>(QTask_GetNextSibling(ptSysEdit));
    EXPECT_STREQ(ptGroup->zName, "alarm");
    SoundDefGraph* ptGraph = reinterpret_cast<SoundDefGraph*>(QTask_GetNextSibling(&ptGroup->tQTask));
    EXPECT_STREQ(ptGraph->zName, "hum");
    EXPECT_EQ(ptGraph->avLocal[2], 3.0);
    EXPECT_EQ(ptGraph->nPitchOffsetChannel, 4);
    EXPECT_FLOAT_EQ(ptGraph->avVolumeEnvelope[1], 0.125f);
    // Index 10 is the last of the eleven values, so this also shows that the envelope before it
    // took exactly its own eleven.
    EXPECT_FLOAT_EQ(ptGraph->avPitchEnvelope[10], 1.5f);
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(QTask_GetNextSibling(&ptGraph->tBase.tQTask));
    EXPECT_STREQ(ptSound->zName, "door");
    EXPECT_STREQ(ptSound->zSample, "creak");
    EXPECT_EQ(ptSound->avDefPosition[0], 4.0);
    EXPECT_FLOAT_EQ(ptSound->tLevels.vVolume, 0.75f);
    // "door" is given begin 0 and end 50, hence 0.02 x 50 = 1.
    EXPECT_FLOAT_EQ(ptSound->tLevels.vFalloffBegin, 1.0f);  // 0 became 0.02 x fall-off end
    EXPECT_EQ(ptSound->nSoundChannel, 9);
    EXPECT_FLOAT_EQ(ptSound->vMinPlayLength, 1.5f);
    EXPECT_EQ(ptSound->isLooped, 1);
    SoundDefTriggerOnce* ptTrigger = reinterpret_cast<SoundDefTriggerOnce*>(QTask_GetNextSibling(&ptSound->tBase.tQTask));
    EXPECT_STREQ(ptTrigger->zName, "shot");
    EXPECT_EQ(ptTrigger->avLocal[0], -1.0);
    // In "shot" the numbers after fall-off end 60 are 0.25 for MinPlayLength, then 5, 6, 7, 8 for
    // the trigger, volume, pitch and sound channels.
    EXPECT_EQ(ptTrigger->nTriggerChannel, 5);
    EXPECT_EQ(ptTrigger->nSoundChannel, 8);
    EXPECT_EQ(ptTrigger->isLooped, 0);
    EXPECT_EQ(ptTrigger->isReversed, 1);

    EXPECT_EQ(Format(ptLevel), zDeclare);
}
