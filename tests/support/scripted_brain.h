// Test support: a real brain for soldiers. "RecordingBrain" is a HumanAI type of its own (the
// brain's record and handlers) whose "HumanAISendEvent" handler first records the event and then
// hands it to the brain's own; a test sets what the soldier reads of it (AI type, invulnerability,
// instant death, target, grenade) in the brain's fields and drives the soldier tick by tick with
// prepared 63-channel records ("HumanUpdate"), or lets the brain run a tiny mission script.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "support/scratch_folder.h"
#include "task/qtask.h"

class ScriptedBrain {
public:
    // An event as it reached the brain (the record's pointers are not kept).
    struct Heard {
        int32 eType, eTeam, nFlags;
        float vRange;
    };
    std::vector<Heard> atHeard;
    HumanAI* ptAI = nullptr;

    ScriptedBrain() {
        HumanAI_RegisterTaskType();
        Current() = this;
        static const QTaskHandlerRow atRows[] = {{HumanAI_GetSendEvent(), Record}};
        const TaskTypeDesc tDesc = {"RecordingBrain", (int32)sizeof(HumanAI), HumanAI_GetType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
        eType = TaskTypeDesc_Register(&tDesc);
    }
    ~ScriptedBrain() {
        TaskTypeDesc_Unregister(&eType);
        Current() = nullptr;
        HumanAI_UnregisterTaskType();
    }
    ScriptedBrain(const ScriptedBrain&) = delete;
    ScriptedBrain& operator=(const ScriptedBrain&) = delete;

    // The brain of the soldier: a task below it (its creation stores it in the human).
    void Attach(Human* ptSoldier) {
        QTask* b = QTask_New(reinterpret_cast<QTask*>(ptSoldier), eType, nullptr, __FILE__, __LINE__);
        ptAI = HumanAI_From(b);
        if (!ptSoldier->ptHumanAI) Human_SetHumanAI(ptSoldier, b);
    }
    // The brain thinks for itself: its mission script ("MISSION:AI/<id>.qsc", in the scratch
    // folder) is loaded under the level task id, and its graph is the one of level task id nGraph.
    void Think(int32 nId, const std::string& zScript, int32 nGraph) {
        std::filesystem::create_directories("AI");
        ScratchFolder::Put("AI/" + std::to_string(nId) + ".qsc", zScript);
        File_RegisterAlias("MISSION:", "LOCAL:");
        LevelQTaskID_ClearInUse(nId);
        LevelQTaskID_Set(nId, &ptAI->tQTask);
        ptAI->nGraphID = nGraph;
        QTask_TriggerQTaskEvent(&ptAI->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        QTask_TriggerOptionalQTaskEventNoContext(&ptAI->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
        File_UnregisterAlias("MISSION:");
    }
    // A target the brain has detected (or none).
    void SetTarget(const Vector3d* ptTarget) {
        ptAI->isDetection = ptTarget != nullptr;
        if (ptTarget) ptAI->tFireTarget = *ptTarget;
    }
    void SetGrenade(int32 nWeaponID) {
        ptAI->hasGrenade = nWeaponID >= 0;
        ptAI->nGrenadeWeaponID = nWeaponID;
    }
    // One tick: "HumanUpdate" with the channels set (the others 0).
    static void Send(Human* ptSoldier, std::initializer_list<std::pair<int32, float>> atSet = {}) {
        float av[HUMAN_CHANNELS] = {};
        for (const auto& t : atSet) av[t.first] = t.second;
        HumanUpdateContext tContext = {av};
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(ptSoldier), Human_GetUpdateEvent(), &tContext);
    }
    int Count(int32 eType) const {
        int n = 0;
        for (const Heard& h : atHeard) n += h.eType == eType;
        return n;
    }

private:
    uint16 eType = QTASK_TYPE_UNDEFINED;
    static ScriptedBrain*& Current() {
        static ScriptedBrain* p = nullptr;
        return p;
    }
    static void Record(QTask* ptQTask, void* pxContext) {
        const AIEvent* e = static_cast<const AIEvent*>(pxContext);
        if (e && Current()) Current()->atHeard.push_back({e->eType, e->eSenderTeam, e->nPriority, e->vRange});
        QTask_CallBaseHandler(ptQTask, Current()->eType, HumanAI_GetSendEvent(), pxContext);
    }
};
