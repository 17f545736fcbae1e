// The editor variants, "Save SoundDef", the SoundManager and the music front over the file-backed
// CD layer.
#include <unistd.h>

#include "sound/music.h"
#include "sound_fixture.h"

namespace {

const char* const soundedit_zScript =
    "DefineGroup(\"alarm\",\r\n"
    "  DefineSound(\"bell\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE),\r\n"
    "  DefineSound(\"siren\", \"creak\", 4, 0, 0, 1, 1, 30, -1, -1, -1, -1, TRUE));\r\n"
    "DefineSound(\"door\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, TRUE);\r\n";

void UpdateInternalData(QTask* ptQTask) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

}  // namespace

// Pressing "Save SoundDef" writes the script's definitions back in the nested form, through a
// temporary file renamed over the old one.
TEST_F(SoundEditorTest, SaveSoundDefWritesTheNestedForm) {
    QTask* ptDefs = LoadScript(soundedit_zScript);
    QTask* ptScript = QTask_GetFirstChild(ptDefs);
    ASSERT_EQ(QTask_GetType(ptScript), SoundSysEdit_GetType());
    QTask* ptAlarm = SoundSys_FindDef("alarm");
    ASSERT_NE(ptAlarm, nullptr);
    EXPECT_EQ(QTask_GetType(ptAlarm), SoundDefGroupEdit_GetType());
    ParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptScript, TaskParams_GetParameterListEvent(), &ptList);
    ASSERT_NE(ptList, nullptr);
    ParamListEntry* ptButton = ParamList_Find(ptList, "Save SoundDef");
    ASSERT_NE(ptButton, nullptr);
    ScratchFolder::Put("defs/sounds.qsc", "old");
    // The button is pressed through its parameter, as the editor does.
    *((uint8*)ptScript + ptButton->nOffset) = 1;
    UpdateInternalData(ptScript);
    std::string zText = ScratchFolder::Get("defs/sounds.qsc");
    EXPECT_EQ(zText.find("DefineGroup(\"alarm\",\r\n  DefineSound(\"bell\", \"creak\""), 0u) << zText;
    EXPECT_NE(zText.find("TRUE));\r\nDefineSound(\"door\""), std::string::npos) << zText;
    EXPECT_EQ(ScratchFolder::Names("defs"), std::vector<std::string>{"sounds.qsc"});
}

// A script with more definitions than a fixed buffer would hold is written whole.
TEST_F(SoundEditorTest, SaveSoundDefGrowsItsText) {
    std::string zScript;
    for (int i = 0; i < 4000; i++)
        zScript += "DefineSound(\"s" + std::to_string(i) + "\", \"creak\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\r\n";
    QTask* ptScript = QTask_GetFirstChild(LoadScript(zScript));
    SoundSysEdit_SetSaveButton(ptScript, 1);
    UpdateInternalData(ptScript);
    std::string zText = ScratchFolder::Get("defs/sounds.qsc");
    EXPECT_GT(zText.size(), 512u * 1024u);
    EXPECT_NE(zText.find("DefineSound(\"s3999\""), std::string::npos);
}

// Editor changes are applied: a fall-off begin of 0 becomes 0.02 x fall-off end; definitions
// shown in the editor never sound, their instances do.
TEST_F(SoundEditorTest, DefinitionsStaySilentAndChangesApply) {
    AddSample("creak", 16, 1, 1.0);
    LoadScript(soundedit_zScript);
    SoundDefSound* ptDoor = reinterpret_cast<SoundDefSound*>(SoundSys_FindDef("door"));
    ASSERT_EQ(QTask_GetType(&ptDoor->tBase.tQTask), SoundDefSoundEdit_GetType());
    ptDoor->tLevels.vFalloffBegin = 0.0f;
    ptDoor->tLevels.vFalloffEnd = 50.0f;
    UpdateInternalData(&ptDoor->tBase.tQTask);
    EXPECT_FLOAT_EQ(ptDoor->tLevels.vFalloffBegin, 1.0f);
    MicrophoneTriggerData tData{nullptr, 0};
    static const float avIdentity[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    double avZero[3] = {0, 0, 0};
    QTask* ptMic = SoundSysMicrophone_Create(ptRoot, avZero, avIdentity, nullptr);
    tData.ptMicrophone = ptMic;
    QTask_TriggerOptionalQTaskEvent(&ptDoor->tBase.tQTask, SoundSysMicrophone_GetTriggerEvent(), &tData);
    EXPECT_EQ(tData.nFlag, 1);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    QTask* ptInstance = SoundSys_CreateSound("door", ptRoot);
    ASSERT_EQ(QTask_GetType(ptInstance), SoundDefSoundEdit_GetType());
    SoundSysMicrophone_Update(ptMic);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
}

// The manager keeps one instance of its definition: a new name replaces it, the same name keeps
// it, an empty name deletes it, an unknown name leaves none.
TEST_F(SoundEditorTest, SoundManagerKeepsOneInstance) {
    AddSample("creak", 16, 1, 1.0);
    LoadScript(soundedit_zScript);
    QTask* ptManager = QTask_New(ptRoot, SoundManager_GetType(), nullptr, __FILE__, __LINE__);
    char* zName = SoundManager_GetSoundDef(ptManager);
    strcpy(zName, "door");
    UpdateInternalData(ptManager);
    QTask* ptFirst = SoundManager_GetInstance(ptManager);
    ASSERT_NE(ptFirst, nullptr);
    EXPECT_EQ(QTask_GetParent(ptFirst), ptManager);
    UpdateInternalData(ptManager);
    EXPECT_EQ(SoundManager_GetInstance(ptManager), ptFirst);
    strcpy(zName, "alarm");
    UpdateInternalData(ptManager);
    QTask* ptAlarm = SoundManager_GetInstance(ptManager);
    ASSERT_NE(ptAlarm, nullptr);
    EXPECT_EQ(QTask_GetType(ptAlarm), SoundDefGroupEdit_GetType());
    EXPECT_EQ(QTask_GetFirstChild(ptManager), ptAlarm);
    EXPECT_EQ(QTask_GetNextSibling(ptAlarm), nullptr);
    strcpy(zName, "nothing");
    UpdateInternalData(ptManager);
    EXPECT_EQ(SoundManager_GetInstance(ptManager), nullptr);
    strcpy(zName, "door");
    UpdateInternalData(ptManager);
    zName[0] = '\0';
    UpdateInternalData(ptManager);
    EXPECT_EQ(SoundManager_GetInstance(ptManager), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(ptManager), nullptr);
}

// Music: the front's volumes are clamped; CD tracks are files of the "music" folder, played,
// paused, resumed and stopped through the stream path; a missing track is silence, no error.
TEST_F(SoundTest, MusicTracksPlayFromTheMusicFolder) {
    Music_SetVolumeA(1.7f);
    EXPECT_FLOAT_EQ(Music_GetVolumeA(), 1.0f);
    Music_SetVolumeB(-2.0f);
    EXPECT_FLOAT_EQ(Music_GetVolumeB(), 0.0f);
    Music_SetVolumeB(1.0f);
    MusicTrack tTrack{2, "theme.mp3"};
    Music_SetDirectory("LOCAL:music/");
    EXPECT_EQ(Music_PlayTrack(&tTrack, 0), 0u);
    EXPECT_STREQ(Music_GetLastPath(), "LOCAL:music/theme.mp3");
    EXPECT_EQ(CDAudio_GetTrack(), -1);

    // The CD layer lists its folder when the device opens.
    SoundDevice_Exit();
    std::filesystem::create_directories("music");
    ScratchFolder::Put("music/01 intro.wav", WaveCapture_WaveFile(44100, 2, 16));
    ScratchFolder::Put("music/02 theme.WAV", WaveCapture_WaveFile(44100, 2, 16));
    SoundDevice_Init();
    Music_SetCDAudio(1);
    EXPECT_EQ(Music_PlayTrack(&tTrack, 0), 0u);
    EXPECT_EQ(CDAudio_GetTrack(), 2);
    EXPECT_EQ(CDAudio_GetTrackStart(2), CDAudio_GetTrackStart(1) + 3600000);
    usleep(200000);
    EXPECT_EQ(Music_Pause(), 0u);
    int32 nPosition = CDAudio_GetPosition() - CDAudio_GetTrackStart(2);
    EXPECT_GT(nPosition, 50);
    EXPECT_LT(nPosition, 1000);
    EXPECT_EQ(Music_Resume(), 0u);
    EXPECT_EQ(CDAudio_IsPaused(), 0);
    EXPECT_EQ(Music_Stop(), 0u);
    EXPECT_EQ(CDAudio_GetTrack(), -1);
    MusicTrack tMissing{7, "none.mp3"};
    EXPECT_EQ(Music_PlayTrack(&tMissing, 0), 0u);
    EXPECT_EQ(CDAudio_GetTrack(), -1);
    Music_SetCDAudio(0);
}
