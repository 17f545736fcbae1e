// The action stack: allocation from the brain's 32 records and blocks, the pushing rules (over a
// pushable action, over a non-pushable one, from built-in code), the per-tick update and ending.
// Invariant: a used record is either on the stack (linked from ptActionTop) or collected in the
// running script's list, and holds the only reference to its parameter block.
#include "gameplay/ai/brain/actionstack.h"

#include <cstring>

#include "base/error.h"
#include "gameplay/ai/actions/aimove.h"

AIAction* HumanAI_AllocAction(HumanAI* ptAI) {
    for (AIAction& a : ptAI->atAction) {
        if (a.isUsed) continue;
        a = AIAction{};
        a.isUsed = 1;
        return &a;
    }
    // The script pushed more than the stack holds without ending any: a script fault that the
    // brain cannot run past.
    Error_FatalExit("ActionStack full");
}

AIActionData* HumanAI_AllocActionData(HumanAI* ptAI) {
    AIActionData* ptData = ptAI->ptFreeActionData;
    if (!ptData) return nullptr;
    ptAI->ptFreeActionData = ptData->ptNext;
    memset(ptData, 0, sizeof(*ptData));
    return ptData;
}

void HumanAI_FreeActionData(AIActionData* ptData, HumanAI* ptAI) {
    if (!ptData) return;
    ptData->ptNext = ptAI->ptFreeActionData;
    ptAI->ptFreeActionData = ptData;
}

AIAction* HumanAI_PushScriptAction(AIActionCallback pfStart, AIActionData* ptData, int32 eFlags) {
    HumanAIScriptRun* r = HumanAI_GetScriptRun();
    AIAction* a = HumanAI_AllocAction(r->ptAI);
    a->nPriority = r->nPosition;
    a->ptData = ptData;
    a->eFlags = eFlags;
    a->pfStart = pfStart;
    // The collecting list has room for every record: a 33rd action stopped above.
    r->aptCollected[r->nCollected++] = a;
    return a;
}

// Links the record on top.
static void HumanAI_LinkTop(HumanAI* ptAI, AIAction* a) {
    a->ptAbove = nullptr;
    a->ptBelow = ptAI->ptActionTop;
    if (ptAI->ptActionTop) ptAI->ptActionTop->ptAbove = a;
    ptAI->ptActionTop = a;
}

static void HumanAI_Unlink(HumanAI* ptAI, AIAction* a) {
    if (a->ptAbove) a->ptAbove->ptBelow = a->ptBelow;
    else if (ptAI->ptActionTop == a) ptAI->ptActionTop = a->ptBelow;
    if (a->ptBelow) a->ptBelow->ptAbove = a->ptAbove;
    a->ptAbove = a->ptBelow = nullptr;
}

static void HumanAI_CallStart(HumanAI* ptAI, AIAction* a) {
    if (a->pfStart) a->pfStart(ptAI, a);
}

void HumanAI_ResetRoute(HumanAI* ptAI) { HumanAI_StopRoute(ptAI); }

void HumanAI_EndAction(AIAction* ptAction, HumanAI* ptAI) {
    if (!ptAction || !ptAction->isUsed) return;
    if (ptAction->pfEnd) ptAction->pfEnd(ptAI, ptAction);
    HumanAI_Unlink(ptAI, ptAction);
    HumanAI_FreeActionData(ptAction->ptData, ptAI);
    ptAction->ptData = nullptr;
    ptAction->isUsed = 0;
}

void HumanAI_EndUnkeptActions(HumanAI* ptAI) {
    while (ptAI->ptActionTop && !(ptAI->ptActionTop->eFlags & AIACTIONFLAG_PUSHABLE))
        HumanAI_EndAction(ptAI->ptActionTop, ptAI);
}

void HumanAI_ClearActions(HumanAI* ptAI) {
    while (ptAI->ptActionTop) HumanAI_EndAction(ptAI->ptActionTop, ptAI);
}

void HumanAI_StartAction(HumanAI* ptAI, AIAction* ptAction) {
    AIAction* ptTop = ptAI->ptActionTop;
    if (ptTop && (ptTop->eFlags & AIACTIONFLAG_PUSHABLE) && ptTop->pfSuspend)
        ptTop->pfSuspend(ptAI, ptTop);
    else
        HumanAI_EndUnkeptActions(ptAI);
    HumanAI_LinkTop(ptAI, ptAction);
    HumanAI_ResetRoute(ptAI);
    HumanAI_CallStart(ptAI, ptAction);
}

void HumanAI_StartActions(HumanAI* ptAI, AIAction** aptActions, int32 nCount) {
    if (nCount <= 0) return;
    HumanAI_EndUnkeptActions(ptAI);
    const int32 eFlags = aptActions[nCount - 1]->eFlags;
    // From the last pushed to the first: the first the script pushed ends on top.
    for (int32 i = nCount - 1; i >= 0; i--) {
        AIAction* a = aptActions[i];
        a->eFlags = eFlags;
        HumanAI_LinkTop(ptAI, a);
        HumanAI_CallStart(ptAI, a);
    }
}

void HumanAI_PushAction(AIAction* ptAction, HumanAI* ptAI) {
    AIAction* ptTop = ptAI->ptActionTop;
    if (ptTop && ptTop->nPriority < ptAction->nPriority) {
        // It may not displace a more important action: it only gets its start.
        HumanAI_LinkTop(ptAI, ptAction);
        HumanAI_CallStart(ptAI, ptAction);
        if (ptAI->ptActionTop == ptAction) HumanAI_EndAction(ptAction, ptAI);
        return;
    }
    ptAI->nDestinationNode = ptAI->CurrentNode;
    HumanAI_StartAction(ptAI, ptAction);
}

void HumanAI_UpdateActions(HumanAI* ptAI) {
    int isDelayCounted = 0;
    for (AIAction* a = ptAI->ptActionTop; a; a = a->ptBelow) {
        if (a->nDelay > 0) {
            if (!isDelayCounted) {
                a->nDelay--;
                isDelayCounted = 1;
            }
            continue;
        }
        if (a->pfUpdate) {
            // The update may end the action (and others): nothing of the walk is read after it.
            a->pfUpdate(ptAI, a);
            return;
        }
    }
}

void HumanAI_PopPatrolPath(HumanAI* ptAI) {
    if (ptAI->nPatrolPathStackPos <= 0) return;
    HumanAIPatrolEntry* e = &ptAI->atPatrol[--ptAI->nPatrolPathStackPos];
    e->ptPatrolPath = e->ptCurrentCommand = e->ptLastEndCommand = nullptr;
}

/*
==============================================================================
PARAMETER WORDS
==============================================================================
*/
void AIActionData_SetVector(AIActionData* ptData, int32 nWord, const Vector3d* ptValue) {
    const double av[3] = {ptValue->vX, ptValue->vY, ptValue->vZ};
    memcpy(&ptData->anWord[nWord], av, sizeof(av));
}

Vector3d AIActionData_GetVector(const AIActionData* ptData, int32 nWord) {
    double av[3];
    memcpy(av, &ptData->anWord[nWord], sizeof(av));
    return {av[0], av[1], av[2]};
}

void AIActionData_SetReal(AIActionData* ptData, int32 nWord, double vValue) {
    memcpy(&ptData->anWord[nWord], &vValue, sizeof(vValue));
}

double AIActionData_GetReal(const AIActionData* ptData, int32 nWord) {
    double v;
    memcpy(&v, &ptData->anWord[nWord], sizeof(v));
    return v;
}

void AIActionData_SetFloat(AIActionData* ptData, int32 nWord, float vValue) {
    memcpy(&ptData->anWord[nWord], &vValue, sizeof(vValue));
}

float AIActionData_GetFloat(const AIActionData* ptData, int32 nWord) {
    float v;
    memcpy(&v, &ptData->anWord[nWord], sizeof(v));
    return v;
}
