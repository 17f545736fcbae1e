// Test support for the weapons: the engine started by a prefix of the game's own hubs, the game
// data's ammunition and weapon types loaded from small scripts of the test's own, the handler and
// the fire types registered as the game's hub registers them, a fake owner (a "TestHuman" at level
// task id 5) with its handler, or a real Human from a level file (WithRealHuman), and the recording
// projectile type.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/levelqtaskid.h"
#include "base/appcontext.h"
#include "game/gameslots.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "support/weapon_owner_fake.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"
#include "app/taskfiles.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/levelobjects_fixture.h"
#include "world/world.h"

SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);

class WeaponsTest : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    WeaponOwnerFake tOwner;
    GameSlotsFake tSlots;
    QTask* ptRoot = nullptr;
    QTask* ptHuman = nullptr;
    WeaponHandler* ptHandler = nullptr;

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        RegisterBeforeWeapons();
        WeaponRows_Register();
        tOwner.Register();
        RegisterAfterWeapons();
        tSlots.pfGetHumanType = [this] { return tOwner.eHuman; };
        tSlots.Install();
        Weapon_SetGameMode(0);
        Weapon_InitHandlers(0);
        Weapon_SeedRandom(0);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        WeaponScripts_Load(ptRoot);
        ASSERT_NE(WeaponType_GetByName("WEAPON_ID_SMALLCLIP"), nullptr);
        ptHuman = NewOwner();
        ASSERT_NE(ptHuman, nullptr);
        ptHandler = Weapon_FindHandlerOf(ptHuman);
        ASSERT_NE(ptHandler, nullptr);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        Weapon_SetGameMode(WEAPON_GAMEMODE_OF_GAME);
        UnregisterAfterWeapons();
        tSlots.Remove();
        tOwner.Unregister();
        WeaponRows_Unregister();
        UnregisterBeforeWeapons();
        StartupPrefix::Stop();
    }
    // The rows the game registers before the weapons' (the session's, for the network tests).
    virtual void RegisterBeforeWeapons() {}
    virtual void UnregisterBeforeWeapons() {}
    // The types that build on the weapons' (the real human's), and the owner at level task id 5.
    virtual void RegisterAfterWeapons() {}
    virtual void UnregisterAfterWeapons() {}
    virtual QTask* NewOwner() { return tOwner.NewHuman(ptRoot, 5); }
    WeaponItem* Item(const char* zId) { return Weapon_FindWeaponItem(zId, ptHandler); }
    AmmoItem* Pool(const char* zId) { return Weapon_FindAmmoItem(zId, ptHandler); }
    // Carried with ammunition and active.
    WeaponItem* Arm(const char* zId) {
        Weapon_Add(ptHandler, zId, 1);
        Weapon_RequestActivate(zId, ptHandler, 0);
        return Item(zId);
    }
    // n delayed runs, as n ticks.
    void Ticks(int n) {
        for (int i = 0; i < n; i++) Weapon_RunDelayed(ptHandler);
    }
};

// A weapons fixture whose owner is a real Human from a level file (level task id 5, standing at
// the fake owner's position on the floor, team 1) instead of the stand-in; the game's slot names
// the Human type. Its model does not load, so no test ticks it.
template <class Base>
class WithRealHuman : public Base {
protected:
    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
    }
    void UnregisterAfterWeapons() override {
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Human_UnregisterTaskTypes();
    }
    QTask* NewOwner() override {
        this->tSlots.pfGetHumanType = Human_GetTaskType;
        this->tSlots.Install();
        return NewLevelHuman(this->ptRoot, 5);
    }
    // A Human of an object file under the parent, with the level task id, where the fake stands.
    QTask* NewLevelHuman(QTask* ptParent, int32 nId) {
        char zText[256];
        snprintf(zText, sizeof(zText), "Task_New(%d, \"Human\", \"\", %.2f, %.2f, 0, 0, \"\", 1, \"\");\n", nId,
                 this->tOwner.avPosition[0], this->tOwner.avPosition[1]);
        ScratchFolder::Put("owner.qsc", LevelObjects_Declare("Human") + zText);
        Level_RunScript("LOCAL:owner.qsc", ptParent, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        return LevelQTaskID_GetTask(nId);
    }
};
