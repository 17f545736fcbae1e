// The multiplayer mission and its objectives (see netmission.h): the two task types, their
// parameters, the stage and the teams it makes attack and defend.
#include "gameplay/objects/mission/netmission.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "script/script.h"

static struct {
    uint16 eMissionType = QTASK_TYPE_UNDEFINED;
    uint16 eObjectiveType = QTASK_TYPE_UNDEFINED;
    NetMission* ptMission = nullptr;
    int32 nCurrentObjective = 1;  // "NetMission_eCurrentObjective"
    int32 nNextOrder = 1;
    int32 nAllStagesTeam = -1;
    int32 nAttackingTeam = 0;
} netmission;

uint16 NetMission_GetTaskType(void) { return netmission.eMissionType; }
uint16 NetObjective_GetTaskType(void) { return netmission.eObjectiveType; }

NetObjective* NetObjective_From(QTask* ptQTask) {
    if (!ptQTask || netmission.eObjectiveType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetType(ptQTask) == netmission.eObjectiveType ? reinterpret_cast<NetObjective*>(ptQTask) : nullptr;
}

NetMission* NetMission_Get(void) { return netmission.ptMission; }

NetObjective* NetMission_FindObjective(int32 nOrder) {
    if (!netmission.ptMission) return nullptr;
    for (QTask* c = QTask_GetFirstChild(&netmission.ptMission->tQTask); c; c = QTask_GetNextSibling(c)) {
        NetObjective* o = NetObjective_From(c);
        if (o && o->nOrder == nOrder) return o;
    }
    return nullptr;
}

int32 NetMission_GetCurrentObjective(void) { return netmission.nCurrentObjective; }
void NetMission_SetCurrentObjective(int32 nOrder) { netmission.nCurrentObjective = nOrder; }
int32 NetMission_GetAllStagesTeam(void) { return netmission.nAllStagesTeam; }
void NetMission_SetAllStagesTeam(int32 nTeam) { netmission.nAllStagesTeam = nTeam; }
int32 NetMission_GetAttackingTeam(void) { return netmission.nAttackingTeam; }
int32 NetMission_GetDefendingTeam(void) { return netmission.nAttackingTeam == 0 ? 1 : 0; }

/*
==============================================================================
OBJECTIVES
==============================================================================
*/
static void NetObjective_CreateHandler(QTask* ptQTask, void*) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    memset(reinterpret_cast<uint8*>(o) + sizeof(QTask), 0, sizeof(NetObjective) - sizeof(QTask));
    o->nOrder = netmission.nNextOrder++;
    o->nTeam = -1;
    o->nWhoDidIt = -1;
    SpawnArea_ResetNumbers();
}

static void NetObjective_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    if (o->nOrder == 1 && o->nTeam >= 0) netmission.nAttackingTeam = o->nTeam;
    if (netmission.ptMission && o->isBombRequired) netmission.ptMission->isBombRequired = 1;
    LevelExpression_Compile(&o->tExpression, ptQTask);
    LevelExpression_Compile(&o->tFailedExpression, ptQTask);
}

static void NetObjective_DeleteHandler(QTask* ptQTask) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    LevelExpression_Free(&o->tExpression);
    LevelExpression_Free(&o->tFailedExpression);
}

/*
==============================================================================
THE MISSION
==============================================================================
*/
static void NetMission_CreateHandler(QTask* ptQTask, void*) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    memset(reinterpret_cast<uint8*>(m) + sizeof(QTask), 0, sizeof(NetMission) - sizeof(QTask));
    m->tStartCameraOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    netmission.nCurrentObjective = 1;
    netmission.nNextOrder = 1;
    netmission.ptMission = m;
}

static void NetMission_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    LevelExpression_Compile(&m->tViolated, ptQTask);
}

static void NetMission_DeleteHandler(QTask* ptQTask) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    LevelExpression_Free(&m->tViolated);
    if (netmission.ptMission == m) netmission.ptMission = nullptr;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void NetMission_RegisterTaskType(void) {
    static const ParamField atMissionFields[] = {
        PARAM_FIELD("Start Camera Position", Real64x3, NetMission, tStartCameraPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start Camera Orientation", Real32x9, NetMission, tStartCameraOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Mission Violated Expression", VarString, NetMission, tViolated, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atMissionRows[] = {
        {QTASK_EVENT_CREATE, NetMission_CreateHandler},
        {QTASK_EVENT_DELETE, NetMission_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), NetMission_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tMission = {"Network_Mission", (int32)sizeof(NetMission), QTask_GetBaseType(),
                                   TASKTYPEDESC_TABLE(atMissionFields), TASKTYPEDESC_TABLE(atMissionRows)};
    netmission.eMissionType = TaskTypeDesc_Register(&tMission);

    static const ParamField atObjectiveFields[] = {
        PARAM_FIELD("Objective Expression", VarString, NetObjective, tExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Objective Failed Expression", VarString, NetObjective, tFailedExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Order number for objective", Int32, NetObjective, nOrder, PARAM_FLAGS_ALL),
        PARAM_FIELD("Team this objective is for", Int32, NetObjective, nTeam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time for objective", Int32, NetObjective, nTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Is the c4 bomb required for this objective", Bool8, NetObjective, isBombRequired, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atObjectiveRows[] = {
        {QTASK_EVENT_CREATE, NetObjective_CreateHandler},
        {QTASK_EVENT_DELETE, NetObjective_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), NetObjective_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tObjective = {"Network_Objective", (int32)sizeof(NetObjective), QTask_GetBaseType(),
                                     TASKTYPEDESC_TABLE(atObjectiveFields), TASKTYPEDESC_TABLE(atObjectiveRows)};
    netmission.eObjectiveType = TaskTypeDesc_Register(&tObjective);
    Script_RegisterIntVariable("NetMission_eCurrentObjective", &netmission.nCurrentObjective);
}

void NetMission_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&netmission.eObjectiveType);
    TaskTypeDesc_Unregister(&netmission.eMissionType);
    netmission.ptMission = nullptr;
    netmission.nCurrentObjective = 1;
    netmission.nAllStagesTeam = -1;
}
