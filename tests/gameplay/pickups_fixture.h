// Test support for the player's hands and the pickups: the weapons fixture with a real player (its
// view registered before the humans, as the game's hub does) on a floor, the pickup types, a game
// record whose generator the drops draw from, a level's dynamic container for the dropped weapons,
// the player's tick steps alone (no recoil recovery, no camera) but its pickup walk, and a
// recording action menu.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/levelqtaskid.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/pickups/ammopickup.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "support/box_world.h"
#include "task/qtasklist.h"
#include "world/sector.h"
#include "weapons_fixture.h"

SLOTS_FAKE(PlayerStep, PlayerStepSlots, PLAYERSTEP_SLOTS);
SLOTS_FAKE(PlayerHands, PlayerHandsSlots, PLAYERHANDS_SLOTS);

// The action menu: six entries of {pickup, weapon}, the selected one, and what was offered.
struct RecordingActionMenu {
    struct Entry {
        QTask* ptPickup;
        WeaponType* ptWeapon;
    };
    std::vector<Entry> atEntries;
    int32 nSelected = -1;
};

class PlayerPickupsTest : public WeaponsTest {
protected:
    PlayerStepSlotsFake tSteps;
    PlayerHandsSlotsFake tHands;
    TestBoxTypes tBoxes;
    Game tGame{};
    QTask* ptDynamic = nullptr;
    bool isAnimEnded = true;
    RecordingActionMenu tMenu;
    float av[HUMANINPUT_CHANNELS] = {};

    static PlayerPickupsTest*& Current() {
        static PlayerPickupsTest* p = nullptr;
        return p;
    }

    void RegisterAfterWeapons() override {
        HumanView_RegisterTaskType();
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        GunPickup_RegisterTaskType();
        AmmoPickup_RegisterTaskType();
        GenericPickup_RegisterTaskType();
        AddAmmo_RegisterTaskType();
        tBoxes.Register();
        // The boxes stand for a building's objects: what a falling weapon lands on and slides along.
        QTaskType_SetGroup(tBoxes.eStatic, SECTORINTERIOR_GROUP_BIT);
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        tGame.ptWorld = World_ptCurrentWorld;
        tGame.anRandom[0] = 1, tGame.anRandom[1] = 2, tGame.anRandom[2] = 3;
        Game_ptGame = &tGame;
        Current() = this;
        tSteps.pfUpdatePickups = HumanPlayer_UpdatePickups;
        tSteps.InstallAlone();
        tHands.pfIsWeaponAnimEnded = [](HumanPlayer*) { return (int)Current()->isAnimEnded; };
        tHands.pfGetMenuEntry = [](int32 n, QTask** pptPickup, WeaponType** pptWeapon, int* pisSelected) {
            const RecordingActionMenu& m = Current()->tMenu;
            if (n < 0 || n >= (int32)m.atEntries.size()) return 0;
            // As the game's menu does, an entry whose pickup is gone (taken, deleted) offers nothing.
            if (!QTaskList_Find(Current()->List(), m.atEntries[n].ptPickup, nullptr)) return 0;
            *pptPickup = m.atEntries[n].ptPickup;
            *pptWeapon = m.atEntries[n].ptWeapon;
            *pisSelected = n == m.nSelected;
            return 1;
        };
        tHands.pfSetMenuItem = [](QTask* ptPickup, QTask*, WeaponType* ptWeapon) {
            Current()->tMenu.atEntries.push_back({ptPickup, ptWeapon});
        };
        tHands.Install();
    }
    void UnregisterAfterWeapons() override {
        tHands.Remove();
        tSteps.Remove();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Game_ptGame = nullptr;
        tBoxes.Unregister();
        AddAmmo_UnregisterTaskType();
        GenericPickup_UnregisterTaskType();
        AmmoPickup_UnregisterTaskType();
        GunPickup_UnregisterTaskType();
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
        HumanView_UnregisterTaskType();
        Current() = nullptr;
    }
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        ptDynamic = QTask_New(ptRoot, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
        // A floor of 40 m by 40 m with its top at z = 0 round the player at the origin.
        const double m = 4096.0;
        tBoxes.Add(ptRoot, World_ptCurrentWorld, Vector3d{-20 * m, -20 * m, -1 * m}, Vector3d{20 * m, 20 * m, 0.0});
        QTask* ptPlayer = QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
        // The game data's player settings are not loaded here: the player gets a damage limit of
        // its own so that the death test leaves it alive.
        if (HumanPlayer* p = HumanPlayer_From(ptPlayer)) p->tHuman.Damage.vLimit = 100.0f;
        return ptPlayer;
    }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    int32 Id(const char* zId) { return WeaponType_GetByName(zId)->tId.nIndex; }
    // One tick's record with the channels set (the others 0, WeaponSelect none); the pickups run
    // after the player, as their Run handlers follow the player's tick.
    void Tick(std::initializer_list<std::pair<int32, float>> atSet = {}) {
        for (float& v : av) v = 0.0f;
        av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        for (const auto& t : atSet) av[t.first] = t.second;
        HumanUpdateContext tContext = {av};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
        RunPickups();
    }
    void RunPickups() {
        std::vector<QTask*> aptAll;
        for (QTask* p = QTask_GetFirstChild(ptDynamic); p; p = QTask_GetNextSibling(p)) aptAll.push_back(p);
        for (QTask* p : aptAll) QTask_TriggerOptionalQTaskEventNoContext(p, QTASK_EVENT_RUN);
    }
    QTaskList* List() { return ObjectEvents_GetList(OBJECTLIST_PICKUPS); }
    int32 PickupCount() { return List()->nCount; }
    GunPickup* LastPickup() { return List()->nCount ? GunPickup_From(List()->aptQTask[List()->nCount - 1]) : nullptr; }
    // A weapon lying at rest at the position (metres from the player's feet).
    GunPickup* Place(const char* zId, double x = 0.0, double y = 0.0, double z = 0.0) {
        Vector3d tAt = *Human_GetPosition(&P()->tHuman);
        tAt.vX += x * 4096.0, tAt.vY += y * 4096.0, tAt.vZ += z * 4096.0;
        Matrix3 tIdentity;
        Matrix3_Identity(&tIdentity);
        return GunPickup_From(GunPickup_Create(WeaponType_GetByName(zId), &tAt, &tIdentity, 0.0f, 0, 0, 30, nullptr));
    }
};
