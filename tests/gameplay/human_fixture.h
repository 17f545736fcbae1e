// Test support for humans: the engine started by the game's own engine hub, then the object events
// and the human types registered as the game's hub registers them, a world to stand in, a level clock (a level task ticked beside the objects), object files
// run below a root task, and a skeleton whose bone-to-zone table a test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/humans/human.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"
#include "world/qobj.h"
#include "world/world.h"

class HumanTest : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    QTask* ptRoot = nullptr;
    QTask* ptLevel = nullptr;
    std::vector<const uint8*> aptSkeletons;
    bool isRegistered = false;

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        ObjectEvents_Register();
        RegisterBeforeHumans();
        Human_RegisterTaskTypes();
        isRegistered = true;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot);
        if (ptLevel) QTask_Delete(ptLevel);
        LevelQTaskID_ClearAll();
        for (const uint8* p : aptSkeletons) {
            HumanAnim_FindAnimatedInfo(p)->pxSkeletonKey = nullptr;
            AnimRes_ReleaseEntry(p);
        }
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        if (isRegistered) {
            Human_UnregisterTaskTypes();
            UnregisterAfterHumans();
            ObjectEvents_Unregister();
        }
        StartupPrefix::Stop();
    }

    // The types the game registers before the humans' (their view and camera).
    virtual void RegisterBeforeHumans() {}
    virtual void UnregisterAfterHumans() {}

    // A human made as a script or the session makes one: Create only.
    Human* NewHuman(QTask* ptParent = nullptr) {
        return reinterpret_cast<Human*>(
            QTask_New(ptParent ? ptParent : ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
    }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }

    // Runs an object file of the declarations of the types and the text below the root.
    void Run(const std::vector<const char*>& azTypes, const std::string& zText) {
        std::string z;
        for (const char* zType : azTypes) z += LevelObjects_Declare(zType);
        ScratchFolder::Put("humans.qsc", z + zText);
        Level_RunScript("LOCAL:humans.qsc", ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
    }
    // The level clock alone.
    void TickClock(int32 nTicks) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerOptionalQTaskEventNoContext(ptLevel, QTASK_EVENT_RUN);
    }
    // One game tick: the level clock, then the objects.
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            QTask_TriggerOptionalQTaskEventNoContext(ptLevel, QTASK_EVENT_RUN);
            QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN);
        }
    }
    // A skeleton of nBones bones in a row for the human, every bone in zone 12 until a test sets it.
    const uint8* GiveSkeleton(Human* h, int32 nBones) {
        std::vector<uint8> aHier((size_t)nBones, 0);  // every bone a child of the root
        aHier[0] = (uint8)(nBones - 1);
        std::vector<char> axNames(16 * nBones, 0);
        for (int32 b = 0; b < nBones; b++) snprintf(axNames.data() + 16 * b, 16, "bone %d", b);
        const uint8* ptSkeleton = AnimRes_Acquire(nullptr, aHier.data(), axNames.data());
        aptSkeletons.push_back(ptSkeleton);
        AnimatedInfo* ptInfo = HumanAnim_FindAnimatedInfo(ptSkeleton);
        ptInfo->pxSkeletonKey = ptSkeleton;
        for (int32 b = 0; b < nBones; b++) ptInfo->anBodyZone[b] = BODYZONE_UPPER_BODY;
        h->tBoneDynCubeObj.ptSkeleton = ptSkeleton;
        return ptSkeleton;
    }
};
