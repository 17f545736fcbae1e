// The game's common sounds as the content build makes them (content/sounds/sounds.py into the levels'
// "common/sounds"): the bank of generated samples and the compiled definitions load as a level load
// takes them, and every name the game data and the people's and weapons' code play has a definition
// whose sample is in the bank: the footsteps of each ground sound set, walking and running, the body
// falls, the cough, the pain cries, and the weapons' fire, reload and blow sounds.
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

}  // namespace
