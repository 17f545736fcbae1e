// The game's common sounds as the content build makes them (content/sounds/sounds.py into the levels'
// "common/sounds"): the bank of generated samples and the compiled definitions load as a level load
// takes them, and every name the game data and the people's and weapons' code play has a definition
// whose sample is in the bank: the footsteps of each ground sound set, walking and running, the body
// falls, the cough, the pain cries, and the weapons' fire, reload and blow sounds; the demo's spoken
// note comes with a lip-sync curve that opens and closes the mouth while the line is said.
#include <filesystem>

#include "sound_fixture.h"

namespace {

class CommonSoundsTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        std::filesystem::create_directories("common");
        std::filesystem::copy(std::string(ZUL_LEVEL_CONTENT) + "/common/sounds", "common/sounds",
                              std::filesystem::copy_options::recursive);
        AppContext_SetUseCompiledScripts(1);  // the game runs the compiled definitions
        ASSERT_NE(SoundSys_LoadResBank("LOCAL:common/sounds/sounds.res"), 0);
        SoundSys_LoadDefinitions(ptRoot, "LOCAL:common/sounds/");
    }
    // The definition of a name, with its sample loaded from the bank; null when either is missing.
    static const SoundDefSound* Playable(const std::string& zName) {
        const SoundDefSound* ptSound = reinterpret_cast<const SoundDefSound*>(SoundSys_FindDef(zName.c_str()));
        return ptSound && ptSound->tHandle.ptSample ? ptSound : nullptr;
    }
};

TEST_F(CommonSoundsTest, EveryFootstepOfEachGroundSoundSetPlaysItsOwnSample) {
    for (const char* zSet : {"concrete", "grass", "wood"})
        for (int n = 1; n <= 4; n++) {
            char zWalk[32], zRun[32];
            snprintf(zWalk, sizeof zWalk, "step_%s_%02d", zSet, n);
            snprintf(zRun, sizeof zRun, "run_%s_%02d", zSet, n);
            const SoundDefSound* ptWalk = Playable(zWalk);
            const SoundDefSound* ptRun = Playable(zRun);
            ASSERT_NE(ptWalk, nullptr) << zWalk;
            ASSERT_NE(ptRun, nullptr) << zRun;
            EXPECT_EQ(ptWalk->tHandle.ptSample, ptRun->tHandle.ptSample) << "the run is the walk's step, louder";
            EXPECT_GT(ptRun->tLevels.vVolume, ptWalk->tLevels.vVolume) << zRun;
        }
    EXPECT_NE(Playable("step_grass_01")->tHandle.ptSample, Playable("step_wood_01")->tHandle.ptSample);
}

TEST_F(CommonSoundsTest, ThePeoplesAndTheWeaponsSoundsAreDefined) {
    for (const char* zName : {"bodyfall_01", "bodyfall_02", "bodyfall_03", "cough", "player_hit_1", "player_hit_2",
                              "player_hit_3", "GV_69_03", "GV_70_03", "GV_71_03", "GV_72_03", "pistol_fire",
                              "rifle_fire", "pistol_reload", "rifle_reload", "knife_swing", "stab_01", "punched_01",
                              "punched_02"})
        EXPECT_NE(Playable(zName), nullptr) << zName;
    EXPECT_FALSE(Playable("cough")->isLooped);
    EXPECT_GT(Playable("rifle_fire")->tLevels.vFalloffEnd, Playable("step_concrete_01")->tLevels.vFalloffEnd)
        << "a shot is heard from farther than a step";
}

TEST_F(CommonSoundsTest, TheSpokenNoteHasALipSyncCurveThatMovesDuringTheLine) {
    const SoundDefSound* ptVoice = Playable("voice_note");
    ASSERT_NE(ptVoice, nullptr);
    const SoundSampleHeader& tHeader = ptVoice->tHandle.ptSample->tHeader;
    ASSERT_GT(tHeader.nRate, 0u);
    double vSeconds = (double)tHeader.nLength / tHeader.nRate;
    EXPECT_GT(vSeconds, 1.0) << "a spoken sentence, not a chime";

    int32* pnValues = nullptr;
    int32 nValues = SoundSys_FindData("voice_note", &pnValues);
    ASSERT_NE(pnValues, nullptr) << "the curve is found by the definition's name";
    EXPECT_EQ(nValues, (int32)(tHeader.nLength * 30ull / tHeader.nRate)) << "one value a tick of the line";
    // The mouth opens fully at the loudest syllable, shuts in the pauses and moves between them.
    float vMin = 1.0f, vMax = 0.0f;
    int nOpenings = 0;
    bool isOpen = false;
    for (int32 i = 0; i < nValues; i++) {
        float v;
        memcpy(&v, &pnValues[i], sizeof v);
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "tick " << i << ": " << v;
        vMin = v < vMin ? v : vMin;
        vMax = v > vMax ? v : vMax;
        if (!isOpen && v > 0.5f) nOpenings++;
        if (v > 0.5f) isOpen = true;
        else if (v < 0.2f) isOpen = false;
    }
    EXPECT_FLOAT_EQ(vMax, 1.0f);
    EXPECT_EQ(vMin, 0.0f);
    EXPECT_GE(nOpenings, 3) << "the mouth opens again and again through the line";
}

}  // namespace
