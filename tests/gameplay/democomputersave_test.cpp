// The mission computer's headquarters page in the demo mission: an upload made on the page is
// written as the slot's save once it completes, and a download of that slot brings the level back
// to what was saved - the player where he stood with the damage he had - however far he went since.
#include <cmath>
#include <filesystem>

#include "game/options/config.h"
#include "game/savegame.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/player/humanplayer.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computersave.h"
#include "menus/menuitem.h"

namespace {

class DemoComputerSave : public DemoFlow {
protected:
    void SetUp() override {
        DemoFlow::SetUp();
        std::filesystem::create_directories("savegames");
        ComputerMenu_SetInputReader(ReadInput);
        nDifficulty = Config_GetActiveProfile()->eDifficulty;
        Config_GetActiveProfile()->eDifficulty = 0;  // five uploads in the battery
    }
    void TearDown() override {
        Config_GetActiveProfile()->eDifficulty = nDifficulty;
        ComputerMenu_SetInputReader(nullptr);
        DemoFlow::TearDown();
    }
    // Enter goes down for the one tick that reads it.
    static void ReadInput(ComputerMenuInput* ptInput) {
        *ptInput = ComputerMenuInput{};
        ptInput->isEnterPressed = isEnter;
        isEnter = 0;
    }
    // The item made active as a key move does, then selected with Enter.
    static void Select(int32 nId) {
        MenuItem_SendMenuEvent(ComputerMenu_GetItemTask(), nId);
        RunTicks(LevelFlow_Get(), 1);
        isEnter = 1;
        RunTicks(LevelFlow_Get(), 2);
    }
    static ComputerSaveMenu* Page() { return ComputerSaveMenu_Get(); }
    static void CloseComputer() {
        if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
        RunTicks(LevelFlow_Get(), 1);
    }
    static inline uint8 isEnter = 0;
    int32 nDifficulty = 0;
};

}  // namespace

TEST_F(DemoComputerSave, AnUploadIsWrittenAndItsDownloadRestoresTheLevel) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanPlayer* p = HumanPlayer_GetCurrent();
    ASSERT_NE(p, nullptr);
    char zFile[64];
    SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_GetMission(), 0);
    ASSERT_FALSE(std::filesystem::exists(zFile));

    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    RunTicks(LevelFlow_Get(), 2);
    ASSERT_NE(Page(), nullptr);
    ASSERT_EQ(Page()->eState, COMPUTERSAVE_MAIN);
    Select(COMPUTERSAVE_ID_UPLOAD);  // slot 0 is the first empty one
    ASSERT_EQ(Page()->eState, COMPUTERSAVE_UPLOADING);
    RunTicks(LevelFlow_Get(), COMPUTERSAVE_UPLOAD_TICKS + COMPUTERSAVE_COMPLETE_TICKS + 5);
    ASSERT_EQ(Page()->eState, COMPUTERSAVE_COMPLETE);
    EXPECT_TRUE(std::filesystem::exists(zFile)) << "the upload was saved";
    EXPECT_EQ(p->nSaveSlotRequest, 0);
    EXPECT_EQ(p->nSaveSlotPending, 0);
    EXPECT_EQ(p->nQuickLoadSlot, 1);
    const Vector3d tSaved = *Human_GetPosition(&p->tHuman);
    const float vSavedDamage = p->tHuman.Damage.vTotal;
    const int32 nSavesUsed = p->nSavesUsed;
    EXPECT_EQ(nSavesUsed, 1);
    const auto tWritten = std::filesystem::last_write_time(zFile);
    RunTicks(LevelFlow_Get(), 60);
    EXPECT_EQ(std::filesystem::last_write_time(zFile), tWritten) << "saved once";
    CloseComputer();

    // Somewhere else, hurt, with the upload spent.
    Human_GetPosition(&p->tHuman)->vX += 8.0 * 4096.0;
    p->tHuman.Damage.vTotal = vSavedDamage + 0.25f * p->tHuman.Damage.vLimit;
    p->nSavesUsed = 4;
    RunTicks(LevelFlow_Get(), 30);

    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    RunTicks(LevelFlow_Get(), 2);
    ASSERT_NE(Page(), nullptr);
    Select(COMPUTERSAVE_ID_DOWNLOAD);
    ASSERT_EQ(Page()->eState, COMPUTERSAVE_DOWNLOAD);
    Select(COMPUTERSAVE_ID_SLOT + 0);
    p = HumanPlayer_GetCurrent();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nLoadSlotRequest, 0) << "the load was carried out";
    const Vector3d* ptNow = Human_GetPosition(&p->tHuman);
    EXPECT_LT(std::fabs(ptNow->vX - tSaved.vX), 0.25 * 4096.0);
    EXPECT_LT(std::fabs(ptNow->vY - tSaved.vY), 0.25 * 4096.0);
    EXPECT_FLOAT_EQ(p->tHuman.Damage.vTotal, vSavedDamage);
    EXPECT_EQ(p->nSavesUsed, nSavesUsed);
    CloseComputer();
    EXPECT_EQ(p->tHuman.isDead, 0);
}
