// Test support: a scripted brain for soldiers. A task of its own type sits below the soldier as
// its brain (Human field ptHumanAI); the fake of the soldier's brain slots answers for it from the
// fields below and records every AI event the soldier sends to it or to all brains. A test drives
// the soldier tick by tick with prepared 63-channel records ("HumanUpdate").
#pragma once

#include <cstring>
#include <vector>

#include "app/tasktypedesc.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/soldier/humansoldierbrain.h"
#include "support/slot_fake.h"
#include "task/qtask.h"

SLOTS_FAKE(SoldierBrain, SoldierBrainSlots, SOLDIERBRAIN_SLOTS);

class ScriptedBrain {
public:
    // An event as the brain received it (the record's pointers are not kept).
    struct Heard {
        int32 eType, eTeam, nFlags;
        float vRange;
        bool isBroadcast;
    };
    int32 eAIType = 0;
    bool isInvulnerable = false, isInstantDeath = false, hasTarget = false;
    Vector3d tTarget{0, 0, 0};
    int32 nGrenade = -1;
    std::vector<Heard> atHeard;
    std::vector<const char*> azVoices;
    QTask* ptBrain = nullptr;

    ScriptedBrain() {
        const TaskTypeDesc tDesc = {"ScriptedBrain", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_NONE, TASKFILES_SAVE_NONE};
        eType = TaskTypeDesc_Register(&tDesc);
        tSlots.pfGetAIType = [this](QTask*) { return eAIType; };
        tSlots.pfIsInvulnerable = [this](QTask*) { return (int)isInvulnerable; };
        tSlots.pfIsInstantDeath = [this](QTask*) { return (int)isInstantDeath; };
        tSlots.pfGetTargetPoint = [this](QTask*, Vector3d* p, float* pv) {
            if (!hasTarget) return 0;
            *p = tTarget;
            *pv = 0.0f;
            return 1;
        };
        tSlots.pfGetGrenade = [this](QTask*) { return nGrenade; };
        tSlots.pfSendEvent = [this](QTask*, const AIEvent* e) { Record(e, false); };
        tSlots.pfBroadcastEvent = [this](const AIEvent* e) { Record(e, true); };
        tSlots.pfPlayRandomVoice = [this](QTask*, const char* const* az, int32) { azVoices.push_back(az[0]); };
        tSlots.Install();
    }
    ~ScriptedBrain() {
        tSlots.Remove();
        TaskTypeDesc_Unregister(&eType);
    }
    ScriptedBrain(const ScriptedBrain&) = delete;
    ScriptedBrain& operator=(const ScriptedBrain&) = delete;

    // The brain of the soldier: a task below it.
    void Attach(Human* ptSoldier) {
        ptBrain = QTask_New(reinterpret_cast<QTask*>(ptSoldier), eType, nullptr, __FILE__, __LINE__);
        Human_SetHumanAI(ptSoldier, ptBrain);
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
    SoldierBrainSlotsFake tSlots;
    void Record(const AIEvent* e, bool isBroadcast) {
        atHeard.push_back({e->eType, e->eSenderTeam, e->nPriority, e->vRange, isBroadcast});
    }
};
