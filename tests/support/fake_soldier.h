// Test support: a stand-in for the AI-driven body. A task type of its own (not a Human) that
// carries what a brain reads of its body - team, dead, active, damage and limit, visibility
// factor, body state and pose, position and heading - answers the brain's "HumanAIGetBody" with them,
// walks by the input record it gets with "HumanUpdate" as a real body does (word 0 turns it by
// -word x pi radians, so a positive word turns it towards its right side; words 4/5 step it forward/backward and 3/2 right/left, 1 m/s each) and passes "HumanAISendEvent"
// on to its brain child. Saved with its children, so a save game keeps its brain.
#pragma once

#include <cmath>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/squad/aisquad.h"
#include "game/gameservices.h"
#include "gameplay/objects/level/ambientarea.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "task/qtask.h"
#include "world/qobj.h"

struct FakeSoldier {
    QTask tQTask;
    int32 eTeam;
    uint8 isDead, isActive, isBodyAtRest, isRemoved;
    float vDamage, vDamageLimit, vVisibilityFactor;
    int32 nBodyState;
    int32 ePose;           // HUMAN_POSE_
    Vector3d tPosition;
    float vYaw;            // radians; 0 faces +Y, positive turns left
    Matrix3 tOrientation;  // of vYaw: columns right, forward, up
    int32 nUpdates;        // "HumanUpdate"s taken
    int32 nMovingUpdates;  // ... with a non-zero word among 0 to 5
    float vAim;            // the aim value the brain reads
};

class FakeSoldierType {
public:
    static constexpr double kStep = 4096.0 / 30.0;  // 1 m/s in world units per tick

    FakeSoldierType() {
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, Create},
            {QTASK_EVENT_RUN, Run},
            {Human_GetUpdateEvent(), Update},
            {HumanAI_GetBodyEvent(), GetBody},
            {HumanAI_GetSetDamageLimitEvent(), SetDamageLimit},
            {HumanAI_GetSendEvent(), PassEvent},
            {DynCubeObj_GetRemoveEvent(), Remove},
        };
        const TaskTypeDesc tDesc = {"FakeSoldier", (int32)sizeof(FakeSoldier), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        Type() = TaskTypeDesc_Register(&tDesc);
    }
    ~FakeSoldierType() { TaskTypeDesc_Unregister(&Type()); }
    FakeSoldierType(const FakeSoldierType&) = delete;
    FakeSoldierType& operator=(const FakeSoldierType&) = delete;

    static uint16& Type() {
        static uint16 e = QTASK_TYPE_UNDEFINED;
        return e;
    }
    static FakeSoldier* New(QTask* ptParent) {
        return reinterpret_cast<FakeSoldier*>(QTask_New(ptParent, Type(), nullptr, __FILE__, __LINE__));
    }

private:
    static FakeSoldier* Of(QTask* p) { return reinterpret_cast<FakeSoldier*>(p); }
    static void Create(QTask* p, void*) {
        FakeSoldier* s = Of(p);
        s->eTeam = HUMAN_TEAM_BAD;
        s->isDead = s->isBodyAtRest = s->isRemoved = 0;
        s->isActive = 1;
        s->vDamage = 0.0f;
        s->vDamageLimit = 100.0f;
        s->vVisibilityFactor = 1.0f;
        s->nBodyState = 0;
        s->ePose = HUMAN_POSE_STAND;
        s->tPosition = {0.0, 0.0, 0.0};
        s->vYaw = 0.0f;
        s->tOrientation = Orientation(0.0f);
        s->nUpdates = s->nMovingUpdates = 0;
        s->vAim = 0.0f;
    }
    static Matrix3 Orientation(float vYaw) {
        const float c = std::cos(vYaw), n = std::sin(vYaw);
        return Matrix3{{c, -n, 0.0f, n, c, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    }
    static void Run(QTask* p) { QTask_TriggerOptionalEventOnEachChildNoContext(p, QTASK_EVENT_RUN); }
    static void Update(QTask* p, void* pxContext) {
        FakeSoldier* s = Of(p);
        const float* av = static_cast<HumanUpdateContext*>(pxContext)->avChannels;
        s->nUpdates++;
        bool isMoving = false;
        for (int i = 0; i <= 5; i++) isMoving = isMoving || av[i] != 0.0f;
        if (!isMoving) return;
        s->nMovingUpdates++;
        s->vYaw -= av[0] * 3.14159265358979f;
        s->tOrientation = Orientation(s->vYaw);
        const double c = std::cos(s->vYaw), n = std::sin(s->vYaw);
        const double vForward = (av[4] - av[5]) * kStep, vRight = (av[3] - av[2]) * kStep;
        s->tPosition.vX += -n * vForward + c * vRight;
        s->tPosition.vY += c * vForward + n * vRight;
    }
    static void GetBody(QTask* p, void* pxContext) {
        FakeSoldier* s = Of(p);
        HumanAIBody* b = static_cast<HumanAIBody*>(pxContext);
        b->eTeam = s->eTeam;
        b->isDead = s->isDead;
        b->isActive = s->isActive;
        b->isBodyAtRest = s->isBodyAtRest;
        b->vDamage = s->vDamage;
        b->vDamageLimit = s->vDamageLimit;
        b->vVisibilityFactor = s->vVisibilityFactor;
        b->nBodyState = s->nBodyState;
        b->ePose = s->ePose;
        b->tPosition = s->tPosition;
        b->tOrientation = s->tOrientation;
        b->tEyePosition = {s->tPosition.vX, s->tPosition.vY, s->tPosition.vZ + 1.69 * 4096.0};
        b->tViewOrientation = b->tOrientation;
        b->vAim = s->vAim;
    }
    static void SetDamageLimit(QTask* p, void* pxContext) { Of(p)->vDamageLimit = *static_cast<float*>(pxContext); }
    static void PassEvent(QTask* p, void* pxContext) {
        if (HumanAI* ptAI = HumanAI_From(p)) HumanAI_SendEvent(&ptAI->tQTask, static_cast<AIEvent*>(pxContext));
    }
    static void Remove(QTask* p, void*) { Of(p)->isRemoved = 1; }
};

// The types a brain needs around it, after a start-up prefix that stops before the game's own
// hubs: the object events, the humans (for "HumanUpdate"), the graphs, the brain and the ambient
// areas (the hearing's noise); and their removal in reverse.
// With isSquads the squad type comes first (the brain looks for it when it registers).
struct BrainTypes {
    static void Register(bool isSquads = false) {
        ObjectEvents_Register();
        Human_RegisterTaskTypes();
        AIGraph_RegisterTaskType();
        if (isSquads) AISquad_RegisterTaskType();
        HumanAI_RegisterTaskType();
        AmbientArea_RegisterTaskType();
    }
    static void Unregister() {
        AmbientArea_UnregisterTaskType();
        HumanAI_UnregisterTaskType();
        if (AISquad_GetType() != QTASK_TYPE_UNDEFINED) AISquad_UnregisterTaskType();
        AIGraph_UnregisterTaskType();
        Human_UnregisterTaskTypes();
        ObjectEvents_Unregister();
    }
};
