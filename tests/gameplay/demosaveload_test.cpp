// A save game of the demo mission taken while the guards patrol, loaded again after the level has
// moved on: each guard is back on the walk he was on, and the doors, the alarm, the player's
// health and weapons and the terminal are as they were saved, though all but the terminal were
// changed since.
#include <filesystem>

#include "game/savegame.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humandamage.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/gunpickup.h"

namespace {

const int32 kBrains[] = {152, 153, 192};

class DemoSaveLoad : public DemoFlow {
protected:
    static LevelFlow* Flow() { return LevelFlow_Get(); }
    static HumanAI* Brain(int32 nId) { return HumanAI_From(LevelQTaskID_GetTask(nId)); }
    static Human* Player() { return Human_From(LevelQTaskID_GetTask(0)); }
    static Door* DoorOf(int32 nId) { return Door_From(LevelQTaskID_GetTask(nId)); }
    // The node the guard's current walk goes to, -1 without one.
    static int32 WalkNode(HumanAI* a) {
        if (!a || a->nPatrolPathStackPos <= 0) return -1;
        const PatrolPathCommand* k = PatrolPathCommand_From(a->atPatrol[a->nPatrolPathStackPos - 1].ptCurrentCommand);
        return k ? k->nCommandParameter : -1;
    }
    static bool HasRifle() {
        WeaponHandler* w = Weapon_FindHandlerOf(LevelQTaskID_GetTask(0));
        return w && Weapon_IsCarried("WEAPON_ID_RIFLE", w);
    }
    struct State {
        int32 anNode[3];
        int32 aeDoor[2];
        int isAlarm, isRifle, isHacked;
        float vDamage;
        bool operator==(const State& o) const {
            for (int i = 0; i < 3; i++)
                if (anNode[i] != o.anNode[i]) return false;
            return aeDoor[0] == o.aeDoor[0] && aeDoor[1] == o.aeDoor[1] && isAlarm == o.isAlarm &&
                   isRifle == o.isRifle && isHacked == o.isHacked && vDamage == o.vDamage;
        }
    };
    static State Read() {
        State t{};
        for (int i = 0; i < 3; i++) t.anNode[i] = WalkNode(Brain(kBrains[i]));
        t.aeDoor[0] = DoorOf(60) ? (int32)Door_GetState(DoorOf(60)) : -1;
        t.aeDoor[1] = DoorOf(61) ? (int32)Door_GetState(DoorOf(61)) : -1;
        t.isAlarm = AlarmControl_Get() ? AlarmControl_Get()->isAlarm : -1;
        t.isRifle = HasRifle();
        Terminal* ptTerminal = Terminal_From(LevelQTaskID_GetTask(64));
        t.isHacked = ptTerminal ? ptTerminal->isHacked : -1;
        t.vDamage = Player() ? Player()->Damage.vTotal : -1.0f;
        return t;
    }
};

TEST_F(DemoSaveLoad, ALoadedSaveBringsBackTheGuardsWalksDoorsAlarmHealthWeaponsAndTerminal) {
    ASSERT_TRUE(IsLevelLoaded());
    std::filesystem::create_directory("savegames");
    Human* h = Player();
    GunPickup* ptRifle = GunPickup_From(LevelQTaskID_GetTask(110));
    ASSERT_TRUE(h && ptRifle && AlarmControl_Get() && Terminal_From(LevelQTaskID_GetTask(64)));
    RunTicks(Flow(), 120);  // the guards on their way, each in the middle of a walk
    Human_AddDamage(h, BODYZONE_CHEST, 5.0f);
    RunTicks(Flow(), 1);
    const State tSaved = Read();
    for (int i = 0; i < 2; i++) ASSERT_GE(tSaved.anNode[i], 0) << "guard " << i + 1 << " walks";
    ASSERT_GT(tSaved.vDamage, 0.0f);
    ASSERT_EQ(tSaved.isAlarm, 0);
    ASSERT_EQ(tSaved.isRifle, 0);
    ASSERT_EQ(tSaved.isHacked, 0);
    Game_SaveGame(1);

    // On from there: the guards walk on, the player is hurt again and takes the rifle where it
    // lies and the alarm comes on (a hacked terminal would end the mission).
    RunTicks(Flow(), 400);
    Human_AddDamage(h, BODYZONE_CHEST, 5.0f);
    Human_SetPosition(h, &ptRifle->Position);
    for (int32 i = 0; i < 60 && !HasRifle(); i++) RunTicks(Flow(), 1);
    AlarmControl_Get()->isAlarm = 1;
    RunTicks(Flow(), 1);
    const State tChanged = Read();
    EXPECT_FALSE(tChanged == tSaved) << "nothing changed after the save";
    EXPECT_EQ(tChanged.isRifle, 1) << "the player did not take the rifle";

    ASSERT_EQ(Game_LoadGame(1), 1);
    RunTicks(Flow(), 1);
    const State tLoaded = Read();
    for (int i = 0; i < 3; i++) EXPECT_EQ(tLoaded.anNode[i], tSaved.anNode[i]) << "guard " << i + 1;
    EXPECT_EQ(tLoaded.aeDoor[0], tSaved.aeDoor[0]) << "the outer door";
    EXPECT_EQ(tLoaded.aeDoor[1], tSaved.aeDoor[1]) << "the inner door";
    EXPECT_EQ(tLoaded.isAlarm, tSaved.isAlarm) << "the alarm";
    EXPECT_EQ(tLoaded.isRifle, tSaved.isRifle) << "the player's weapons";
    EXPECT_EQ(tLoaded.isHacked, tSaved.isHacked) << "the terminal";
    EXPECT_EQ(tLoaded.vDamage, tSaved.vDamage) << "the player's health";
    // The guards go on: each reaches a walk past the one he was saved on.
    int32 anNode[3] = {tLoaded.anNode[0], tLoaded.anNode[1], tLoaded.anNode[2]};
    bool aisOn[2] = {false, false};
    for (int32 t = 0; t < 3000 && !(aisOn[0] && aisOn[1]); t++) {
        RunTicks(Flow(), 1);
        for (int i = 0; i < 2; i++)
            if (WalkNode(Brain(kBrains[i])) != anNode[i] && WalkNode(Brain(kBrains[i])) >= 0) aisOn[i] = true;
    }
    EXPECT_TRUE(aisOn[0]) << "guard 1 did not go on with his path";
    EXPECT_TRUE(aisOn[1]) << "guard 2 did not go on with his path";
}

}  // namespace
