// Stand-ins for what the squad asks of modules built elsewhere: the members' squad-command
// actions and the alarm control's state. Each reports once that it is missing. The command
// stand-in still puts the order on the member's stack by its command type (the action's first
// word), with the command's delay and the squad command's priority, so the squad sees which
// member carries out which order; a move uses the brain's own walk and run actions.
#include <cstdio>

#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aisquadactions.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/squad/aisquad.h"

static void SquadStandIn_Note(int* pisNoted, const char* zWhat) {
    if (*pisNoted) return;
    *pisNoted = 1;
    fprintf(stderr, "%s not built\n", zWhat);
}

void HumanAI_ExecuteSquadCommand(const AISquadCommand* ptCommand, HumanAI* ptAI) {
    static int isNoted = 0;
    SquadStandIn_Note(&isNoted, "Squad command actions");
    if (!ptCommand || !ptAI || ptCommand->eType < AISQUADCMD_LOOKATNODE || ptCommand->eType > AISQUADCMD_LOOKAROUND ||
        ptCommand->eType == AISQUADCMD_SHARETARGET)
        return;
    AIActionData* ptData = HumanAI_AllocActionData(ptAI);
    AIAction* a = HumanAI_AllocAction(ptAI);
    a->nWord = ptCommand->eType == AISQUADCMD_LOOKAROUND ? 0 : ptCommand->eType;
    a->nDelay = ptCommand->nDelay;
    a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_SQUADCOMMAND);
    a->ptData = ptData;
    if (ptData) {
        AIActionData_SetVector(ptData, 0, &ptCommand->tPosition);
        if (ptCommand->eType == AISQUADCMD_MOVE) {
            ptData->anWord[0] = ptCommand->nNode;
            ptData->anWord[1] = ptCommand->isRun;
        } else if (ptCommand->eType == AISQUADCMD_ACTIVATE || ptCommand->eType == AISQUADCMD_PATROL) {
            ptData->anWord[0] = ptCommand->nLevelTaskID;
        }
    }
    if (ptCommand->eType == AISQUADCMD_MOVE) a->pfStart = ptCommand->isRun ? AIAction_StartRunToNode : AIAction_StartWalkToNode;
    HumanAI_PushAction(a, ptAI);
}

int AISquad_GetAlarmControlState(QTask*, int32*) {
    static int isNoted = 0;
    SquadStandIn_Note(&isNoted, "AlarmControl state");
    return 0;
}
