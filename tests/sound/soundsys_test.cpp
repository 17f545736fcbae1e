// The voices of the sound system: keep-alive, the voice limit, volume 0, mute, one-shots, and
// the sound data arrays.
#include <unistd.h>

#include "sound_fixture.h"
#include "support/resource_pack.h"

namespace {

SoundParams Params(float vVolume) {
    SoundParams t;
    SoundParams_Init(&t);
    t.vVolume = vVolume;
    return t;
}

}  // namespace

// A continuous voice replayed between every two updates keeps playing; the first update after an
// update without a replay stops it.
TEST_F(SoundTest, ContinuousVoiceLivesOnlyWhileReplayed) {
    SoundSample* ptSample = AddSample("engine", 16, 1, 1.0);
    SoundParams t = Params(1.0f);
    SoundSys_PlayVoice(7, ptSample, SOUND_FLAG_REPEAT, &t);
    for (int i = 0; i < 3; i++) {
        SoundSys_UpdateVoices();
        SoundSys_PlayVoice(7, ptSample, SOUND_FLAG_REPEAT, &t);
    }
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    SoundSys_UpdateVoices();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    SoundSys_UpdateVoices();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 0);
}

// Every device channel busy: a further request does nothing and disturbs nobody (no stealing).
TEST_F(SoundTest, VoiceLimitDropsTheNewRequest) {
    SoundSample* ptSample = AddSample("step", 16, 1, 1.0);
    SoundParams t = Params(1.0f);
    for (uint32 nKey = 1; nKey <= 32; nKey++) SoundSys_PlayVoice(nKey, ptSample, 0, &t);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 32);
    SoundSys_PlayVoice(100, ptSample, 0, &t);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 32);
    SoundHandle tHandle{ptSample, 100, 0, t};
    EXPECT_EQ(SoundSys_IsHandlePlaying(&tHandle), 0);
    tHandle.nKey = 1;
    EXPECT_EQ(SoundSys_IsHandlePlaying(&tHandle), 1);
}

// Volume 0 never starts; a playing voice whose volume drops to 0 is stopped and freed.
TEST_F(SoundTest, VolumeZeroNeverSounds) {
    SoundSample* ptSample = AddSample("hum", 16, 1, 1.0);
    SoundParams tSilent = Params(0.0f);
    SoundSys_PlayVoice(1, ptSample, 0, &tSilent);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 0);
    SoundParams tLoud = Params(1.0f);
    SoundSys_PlayVoice(2, ptSample, 0, &tLoud);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    SoundSys_PlayVoice(2, ptSample, 0, &tSilent);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 0);
    SoundSys_PlayVoice(3, nullptr, 0, &tLoud);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
}

// Muted, voices are kept without channels and count as playing.
TEST_F(SoundTest, MutedVoicesAreBookkeptWithoutChannels) {
    SoundSample* ptSample = AddSample("radio", 16, 1, 1.0);
    SoundSys_SetMute(1);
    SoundHandle tHandle;
    SoundSys_InitHandle("radio", &tHandle, SOUND_FLAG_3D);
    EXPECT_EQ(tHandle.ptSample, ptSample);
    SoundSys_PlayHandle(&tHandle);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 0);
    EXPECT_EQ(SoundSys_IsHandlePlaying(&tHandle), 1);
    SoundSys_StopHandle(&tHandle);
    EXPECT_EQ(SoundSys_IsHandlePlaying(&tHandle), 0);
    SoundSys_SetMute(0);
}

// A one-shot needs no replay: it lives until its sample has played, then its voice is freed.
TEST_F(SoundTest, OneShotEndsWithItsSample) {
    AddSample("blip", 16, 1, 0.05);
    SoundSys_PlaySample("BLIP", 0, nullptr);
    SoundSys_PlaySample("unknown", 0, nullptr);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    SoundSys_UpdateVoices();
    SoundSys_UpdateVoices();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    usleep(250000);
    SoundSys_UpdateVoices();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
}

// .SYN arrays are found by a name in any letter case; their size is the bytes really there.
TEST_F(SoundTest, SoundDataArraysAreFoundIgnoringCase) {
    static const int32 anValues[3] = {10, 20, 30};
    Resource_AddROM("LOCAL:speech/Intro.syn", 12, (void*)anValues);
    SoundSys_LoadSynBank("LOCAL:speech/Intro.syn", 400);
    int32* pnValues = nullptr;
    ASSERT_EQ(SoundSys_FindData("intro", &pnValues), 3);
    EXPECT_EQ(pnValues[2], 30);
    SoundSys_FreeSynBank("LOCAL:speech/INTRO.SYN");
    EXPECT_EQ(SoundSys_FindData("intro", &pnValues), 0);
    EXPECT_EQ(pnValues, nullptr);
}

// Sample files in a folder load under their base names; other files are left alone.
TEST_F(SoundTest, SoundDirectoryLoadsWaveAndMp3Files) {
    std::filesystem::create_directories("level/snd");
    ScratchFolder::Put("level/snd/door.wav", WaveCapture_WaveFile(2205, 1, 16));
    ScratchFolder::Put("level/snd/notes.txt", "x");
    SoundSys_LoadSoundDirectory("LOCAL:level/snd");
    SoundSample* ptDoor = SoundDevice_FindSample("door");
    ASSERT_NE(ptDoor, nullptr);
    EXPECT_EQ(ptDoor->tHeader.eKind, SOUNDSAMPLE_KIND_FILE);
    SoundSys_PlaySample("door", 0, nullptr);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 1);
    SoundSys_StopAll();
    SoundSys_FreeSoundDirectory("LOCAL:level/snd");
    EXPECT_EQ(SoundDevice_FindSample("door"), nullptr);
}

// A sound bank: its .WAV entries become samples, its .SYN entries data arrays; an entry whose
// header does not describe its bytes is left out; freeing the bank undoes it all.
TEST_F(SoundTest, SoundBankLoadsItsEntries) {
    std::vector<uint8_t> anShot = WaveCapture_Rgsf(16, 1, 22050, 100);
    std::vector<uint8_t> anBad = WaveCapture_Rgsf(16, 1, 22050, 100);
    anBad.resize(anBad.size() - 2);
    // A pack of the three entries and the folder that lists them.
    std::string zShot(anShot.begin(), anShot.end()), zBad(anBad.begin(), anBad.end()), zSyn("\1\0\0\0\2\0\0\0", 8);
    std::filesystem::create_directories("level/snd");
    ASSERT_TRUE(ResourcePack_Write("LOCAL:level/snd/bank.res",
                                   {{"LOCAL:level/snd/shot.wav", zShot},
                                    {"LOCAL:level/snd/bad.wav", zBad},
                                    {"LOCAL:level/snd/lips.syn", zSyn}},
                                   "LOCAL:level/snd/"));
    EXPECT_EQ(SoundSys_LoadResBank("LOCAL:level/snd/missing.res"), 0);
    ASSERT_EQ(SoundSys_LoadResBank("LOCAL:level/snd/bank.res"), 1);
    SoundSample* ptShot = SoundDevice_FindSample("shot");
    ASSERT_NE(ptShot, nullptr);
    EXPECT_EQ(ptShot->tHeader.eKind, SOUNDSAMPLE_KIND_PCM);
    EXPECT_EQ(SoundDevice_FindSample("bad"), nullptr);
    int32* pnValues = nullptr;
    EXPECT_EQ(SoundSys_FindData("Lips", &pnValues), 2);
    SoundSys_PlaySample("shot", 0, nullptr);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    EXPECT_EQ(SoundSys_FreeResBank("LOCAL:level/snd/bank.res"), 1);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 0);
    EXPECT_EQ(SoundDevice_FindSample("shot"), nullptr);
    EXPECT_EQ(SoundSys_FindData("lips", &pnValues), 0);
}
