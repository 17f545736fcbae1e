// Screen grabs in the whole program on the null device: a sequence writes numbered Targa files
// with their header, each take on a fresh block of numbers; a destination outside the working
// folder writes nothing.
#include "game/screengrab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "base/mem.h"
#include "game/options/config.h"
#include "render/display.h"
#include "task/qtask.h"

namespace {

// Holds one grab task and steers it through its parameters. The tests look up each field's offset
// by parameter name in the type's list and write straight into the task, so they need no
// definition of its struct. ScreenGrab_AfterDraw is then called by hand, once for each frame that
// a test wants.
class ScreenGrabTest : public ::testing::Test {
protected:
    ScopedWorkFolder tFolder;
    void SetUp() override {
        // The file devices make no folders: the grab folders are there, as in an installed game.
        std::filesystem::create_directory("grab");
        std::filesystem::create_directory("shots");
        StartProgram("Window");
        Config_ApplyDisplayMode();  // the mode a game request sets: the active profile's
        ptList = TaskParams_GetList(ScreenGrab_GetTaskType());
        ASSERT_NE(ptList, nullptr);
        // Made without a parent, so the fixture deletes it itself, before the program shuts down.
        ptGrab = QTask_New(nullptr, ScreenGrab_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptGrab);
        App_Shutdown();
    }
    // The task holds the path as a heap string. The old one is freed and the pointer nulled before
    // a new one is stored; a null argument leaves no path set.
    void SetPath(const char* zPath) {
        char** pz = (char**)((char*)ptGrab + ParamList_Find(ptList, "Destination Path")->nOffset);
        Mem_Free(*pz);
        *pz = nullptr;
        if (zPath) {
            *pz = (char*)MEM_ALLOC((int32)strlen(zPath) + 1, 1);
            strcpy(*pz, zPath);
        }
    }
    void SetSequence(int isOn) {
        *((uint8*)ptGrab + ParamList_Find(ptList, "Save sequence from start")->nOffset) = (uint8)isOn;
        // Tells the task that its parameters were changed from outside, so it has to come after
        // the flag is written.
        QTask_TriggerOptionalQTaskEvent(ptGrab, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static std::string Read(const std::string& zFile) {
        std::ifstream tIn(zFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(tIn), {});
    }
    ParamList* ptList = nullptr;
    QTask* ptGrab = nullptr;
};

TEST_F(ScreenGrabTest, SequenceWritesNumberedTargaFilesInBlocks) {
    DisplayMode* ptMode = Display_GetMode();
    ASSERT_NE(ptMode, nullptr);
    ASSERT_GT(ptMode->nWidth, 0);
    SetPath(nullptr);
    SetSequence(1);
    // Two frames in one take get the numbers 0 and 1. Switching the sequence off and on starts a
    // new take, whose first file is number 100000.
    ScreenGrab_AfterDraw(ptGrab);
    ScreenGrab_AfterDraw(ptGrab);
    SetSequence(0);
    ScreenGrab_AfterDraw(ptGrab);  // no sequence, no request: nothing
    SetSequence(1);
    ScreenGrab_AfterDraw(ptGrab);
    SetSequence(0);
    for (const char* zName : {"grab/A0000000.tga", "grab/A0000001.tga", "grab/A0100000.tga"}) {
        std::string zData = Read(zName);
        // 18 bytes of header and three bytes for each pixel, with nothing after them.
        ASSERT_EQ(zData.size(), 18u + (size_t)ptMode->nWidth * ptMode->nHeight * 3) << zName;
        // Type 2 is uncompressed true colour. Width and height are stored low byte first, so 640
        // (0x280) becomes 0x80, 0x02. The last two bytes are 24 bits per pixel and 32, the flag
        // for rows running from the top down.
        const uint8 anHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    (uint8)(ptMode->nWidth & 0xFF), (uint8)(ptMode->nWidth >> 8),
                                    (uint8)(ptMode->nHeight & 0xFF), (uint8)(ptMode->nHeight >> 8), 24, 32};
        // The length is given because the header contains zero bytes, which would otherwise end
        // the string.
        EXPECT_EQ(zData.substr(0, 18), std::string((const char*)anHeader, 18)) << zName;
    }
    int32 nFiles = 0;
    for (auto& t : std::filesystem::directory_iterator("grab")) nFiles += t.is_regular_file();
    EXPECT_EQ(nFiles, 4);  // the three grabs and the folder's marker
}

TEST_F(ScreenGrabTest, DestinationOutsideTheWorkingFolderWritesNothing) {
    SetPath("../outside/");
    SetSequence(1);
    ScreenGrab_AfterDraw(ptGrab);
    SetSequence(0);
    EXPECT_FALSE(std::filesystem::exists("../outside"));
    // A folder inside the working folder, with a backslash at its end, shows that the same task
    // does write once its path is allowed.
    SetPath("shots\\");
    SetSequence(1);
    ScreenGrab_AfterDraw(ptGrab);
    SetSequence(0);
    EXPECT_TRUE(std::filesystem::exists("shots/A0000000.tga"));
}

TEST(ScreenGrabFolder, OnlyFoldersInsideTheWorkingFolder) {
    // An empty path or a lone slash becomes the default grab folder, and a slash or backslash at
    // the end is dropped. Two dots are refused only as a whole path part: "a/..b/c" passes and
    // "a/../../b" does not. Absolute paths, drive letters and devices other than LOCAL are refused
    // too.
    const struct {
        const char* zPath;
        const char* zFolder;
        int isInside;
    } atCases[] = {
        {"", "LOCAL:grab", 1},           {"LOCAL:shots/", "LOCAL:shots", 1}, {"a\\b\\", "a\\b", 1},
        {"a/..b/c", "a/..b/c", 1},       {"/", "LOCAL:grab", 1},             {"/tmp/x", "/tmp/x", 0},
        {"LOCAL:/etc", "LOCAL:/etc", 0}, {"C:\\grab", "C:\\grab", 0},         {"a/../../b", "a/../../b", 0},
        {"..", "..", 0},                 {"MISSION:x", "MISSION:x", 0},
    };
    for (const auto& t : atCases) {
        char zFolder[260];
        EXPECT_EQ(ScreenGrab_MakeFolder(zFolder, sizeof(zFolder), t.zPath), t.isInside) << t.zPath;
        // The folder text is checked for refused paths as well, where it is expected to equal the
        // input.
        EXPECT_STREQ(zFolder, t.zFolder) << t.zPath;
    }
}

}  // namespace
