// Test support: what a brain knows of its enemies, set up in its real detection list. The
// detection module is registered with Humans as the detectable type and a test clock for both of
// its clocks; an enemy is a real Human (under a task of its own, never ticked) whose entry is
// planted the way a reported sighting is, seen now or only known (no point in sight), and tracked
// for as many ticks as asked.
#pragma once

#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/humans/human.h"
#include "task/qtask.h"

class SeenTargets {
public:
    static constexpr double kMetre = 4096.0;

    // After the human and brain types are registered.
    void Register() {
        AIDetection_Register();
        AIDetection_RegisterHuman(Human_GetTaskType());
        Clock() = 1000;
        AIDetection_SetClocks(ReadClock, ReadClock);
        ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    // After the brains are deleted.
    void Unregister() {
        QTask_Delete(ptTargets);
        ptTargets = nullptr;
        AIDetection_SetClocks(nullptr, nullptr);
        AIDetection_Unregister();
    }
    // An enemy Human standing at the point (world units) that the brain has an entry for: in sight
    // (isVisible) or only known, first seen nTracked ticks ago.
    Human* Enemy(HumanAI* ptAI, const Vector3d& tAt, bool isVisible = true, int32 nTracked = 0) {
        Human* h = reinterpret_cast<Human*>(QTask_New(ptTargets, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        *Human_GetPosition(h) = tAt;
        h->isInWorld = 1;
        h->eTeam = HUMAN_TEAM_GOOD;
        h->ePose = HUMAN_POSE_STAND;
        QTask* t = reinterpret_cast<QTask*>(h);
        HumanAI_ReportTarget(ptAI, t, &tAt);
        AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, t);
        if (e) {
            e->nSightingTime = Clock() - nTracked;
            if (!isVisible)
                for (int32 i = 0; i < AIDETECTION_POINTS; i++) e->aisInSight[i] = 0;
        }
        return h;
    }
    // Every enemy gone and the brain's list made anew.
    void Clear(HumanAI* ptAI) {
        HumanAI_InitDetection(ptAI);
        QTask_Delete(ptTargets);
        ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }

private:
    QTask* ptTargets = nullptr;
    static int32& Clock() {
        static int32 n = 0;
        return n;
    }
    static int32 ReadClock() { return Clock(); }
};
