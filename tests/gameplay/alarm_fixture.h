// Test support of the alarms and cameras: the doors fixture (house, models, object events, level
// flow, explosions, terminals) with the detection module, the human types, the alarm module's
// types, real Humans as a camera's targets, and a listener in the human list that records every AI
// event the level broadcasts (its type and position); the detection's clocks follow the ticks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/options/config.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/doors_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/alarm/alarmlight.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera.h"
#include "base/resource.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "sound/soundsys.h"
#include "support/scratch_folder.h"
#include "support/wave_capture.h"
#include "task/qtasklist.h"

struct HeardEvent {
    int32 eType;
    Vector3d tPosition;
    int32 nTick;
};

class AlarmTest : public DoorsTest {
protected:
    static std::vector<HeardEvent>& Heard() {
        static std::vector<HeardEvent> v;
        return v;
    }
    void SetUp() override {
        DoorsTest::SetUp();
        if (IsSkipped()) return;
        Heard().clear();
        AIDetection_Register();
        Clock() = 0;
        AIDetection_SetClocks(ReadClock, ReadClock);
        Human_RegisterTaskTypes();
        AIDetection_RegisterHuman(Human_GetTaskType());
        ComputerObject_RegisterTaskType();
        AlarmControl_RegisterTaskType();
        Generator_RegisterTaskType();
        Radio_RegisterTaskType();
        AlarmLight_RegisterTaskType();
        SCamera_RegisterTaskType();
        ComputerHilight_RegisterTaskType();
        DefineComputerLimit_RegisterTaskType();
        isAlarmRegistered = true;
        const QTaskHandlerRow atRows[] = {
            {HumanAI_GetSendEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
                 const AIEvent* e = static_cast<const AIEvent*>(px);
                 Heard().push_back({e->eType, e->tPosition, LevelFlow_Get() ? LevelFlow_Get()->nTick : 0});
             })},
        };
        const TaskTypeDesc tDesc = {"AlarmListener", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
        eListener = TaskTypeDesc_Register(&tDesc);
        ptListener = QTask_New(nullptr, eListener, nullptr, __FILE__, __LINE__);
        QTaskList_Add(Human_GetHumanList(), ptListener);
        ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        nDifficulty = Config_GetActiveProfile()->eDifficulty;
    }
    void TearDown() override {
        if (isAlarmRegistered) {
            Config_GetActiveProfile()->eDifficulty = nDifficulty;
            Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
            DeleteLevelObjects();
            QTask_Delete(ptTargets);
            QTaskList_RemoveIfPresent(Human_GetHumanList(), ptListener);
            QTask_Delete(ptListener);
            TaskTypeDesc_Unregister(&eListener);
            DefineComputerLimit_UnregisterTaskType();
            ComputerHilight_UnregisterTaskType();
            SCamera_UnregisterTaskType();
            AlarmLight_UnregisterTaskType();
            Radio_UnregisterTaskType();
            Generator_UnregisterTaskType();
            AlarmControl_UnregisterTaskType();
            ComputerObject_UnregisterTaskType();
            Human_UnregisterTaskTypes();
            AIDetection_SetClocks(nullptr, nullptr);
            AIDetection_Unregister();
        }
        DoorsTest::TearDown();
    }
    // Every object under the level's root but its flow.
    void DeleteLevelObjects() {
        for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
            QTask* ptNext = QTask_GetNextSibling(q);
            if (q != ptFlow) QTask_Delete(q);
            q = ptNext;
        }
    }
    // The detection's clocks, stepped with the level's ticks.
    static int32& Clock() {
        static int32 n = 0;
        return n;
    }
    static int32 ReadClock() { return Clock(); }
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            DoorsTest::Tick();
            Clock()++;
        }
    }
    int32 Count(int32 eType) const {
        int32 n = 0;
        for (const HeardEvent& e : Heard()) n += e.eType == eType;
        return n;
    }
    std::vector<int32> TicksOf(int32 eType) const {
        std::vector<int32> v;
        for (const HeardEvent& e : Heard())
            if (e.eType == eType) v.push_back(e.nTick);
        return v;
    }
    // A Human standing at (x, y, z) metres, in the world, of a team.
    Human* Target(double x, double y, double z, int32 eTeam = HUMAN_TEAM_GOOD) {
        Human* h = reinterpret_cast<Human*>(QTask_New(ptTargets, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        *Human_GetPosition(h) = {x * M_UNITS, y * M_UNITS, z * M_UNITS};
        h->isInWorld = 1;
        h->isDead = 0;  // a multiplayer human starts dead until it spawns
        h->eTeam = eTeam;
        return h;
    }

    uint16 eListener = QTASK_TYPE_UNDEFINED;
    QTask* ptListener = nullptr;
    QTask* ptTargets = nullptr;
    int32 nDifficulty = 1;
    bool isAlarmRegistered = false;
};

// Sound definitions of the given names, each playing one short tone, for tests of which sounds an
// installation starts (the suite puts the sound out on OpenAL Soft's wave-file output).
class AlarmSoundDefinitions {
public:
    // False when the device or the definitions are missing.
    bool Load(const std::vector<std::string>& azNames) {
        if (!SoundDevice_IsOpen()) return false;
        SoundSys_SetTickRate(30);
        atData.push_back(WaveCapture_Rgsf(16, 1, 22050, 22050 / 20));
        Resource_AddROM("LOCAL:sounds/ding.wav", (int32)atData.back().size(), atData.back().data());
        if (!SoundDevice_LoadSample("LOCAL:sounds/ding.wav", (int32)atData.back().size(), 1)) return false;
        std::filesystem::create_directories("defs");
        std::string zDefinitions;
        for (const std::string& z : azNames)
            zDefinitions += "DefineSound(\"" + z + "\", \"ding\", 0, 0, 0, 1, 1, 50, -1, -1, -1, -1, FALSE);\n";
        ScratchFolder::Put("defs/sounds.qsc", zDefinitions);
        ptDefinitions = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        return SoundSys_LoadDefinitions(ptDefinitions, "LOCAL:defs") != nullptr;
    }
    void Free() {
        if (ptDefinitions) QTask_Delete(ptDefinitions);
        ptDefinitions = nullptr;
        SoundSys_StopAll();
    }
    // The sounds playing under an owner.
    static int32 Sounds(QTask* ptOwner) {
        int32 n = 0;
        for (QTask* p = QTask_GetFirstChild(ptOwner); p; p = QTask_GetNextSibling(p))
            n += QTask_IsQTaskTypeDerived(QTask_GetType(p), SoundDefBase_GetType());
        return n;
    }

private:
    std::vector<std::vector<uint8_t>> atData;
    QTask* ptDefinitions = nullptr;
};
