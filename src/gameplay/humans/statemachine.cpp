// The runner and the transition of the state machines of the humans' bodies and the player's
// hands. The child types own the tables; this module only keeps the rule every machine shares:
// a state's init runs in the tick it is entered and installs the update for the ticks after.
#include "gameplay/humans/statemachine.h"

void StateMachine_AdvanceSequences(StateMachine* ptMachine) {
    ptMachine->nStateCompletedSequence = -1;
    const uint32 nSignal = (uint32)ptMachine->bStateSignal;
    int32 nCount = ptMachine->nStateSequence;
    if (nCount > STATEMACHINE_MAX_SEQUENCES) nCount = STATEMACHINE_MAX_SEQUENCES;
    if (!ptMachine->ptSequenceTable) return;
    for (int32 i = 0; i < nCount; i++) {
        const StateSequence* ptSequence = &ptMachine->ptSequenceTable[i];
        StateSequenceWork* ptWork = &ptMachine->atStateSequenceWork[i];
        // A saved step beyond the sequence (a damaged save) starts it again.
        if (ptWork->nStep >= ptSequence->nLength) ptWork->nStep = ptWork->nCountdown = 0;
        const StateSequenceStep* ptStep = &ptSequence->ptSteps[ptWork->nStep];
        const uint32 nHit = nSignal & ptStep->nMask;
        const int isPass = ptStep->nMode ? nHit == ptStep->nMask : nHit == 0;
        if (isPass) {
            ptWork->nStep++;
            if (ptWork->nStep == ptSequence->nLength) {
                ptMachine->nStateCompletedSequence = i;
                ptWork->nStep = ptWork->nCountdown = 0;
            } else {
                ptWork->nCountdown = ptSequence->ptSteps[ptWork->nStep].bWait;
            }
        } else if (ptWork->nStep != 0) {
            // The countdown is the ticks allowed to reach the step: at 0 the sequence starts again
            // (a countdown of 0 gives up at once instead of wrapping to 255 ticks).
            if (ptWork->nCountdown == 0 || --ptWork->nCountdown == 0) ptWork->nStep = ptWork->nCountdown = 0;
        }
    }
}

void StateMachine_Run(StateMachine* ptMachine, QTask* ptOwner) {
    if (ptMachine->pfPreUpdate) ptMachine->pfPreUpdate(ptMachine, ptOwner);
    StateMachine_AdvanceSequences(ptMachine);
    if (ptMachine->pfCurrent) ptMachine->pfCurrent(ptMachine, ptOwner);
}

int StateMachine_SetState(StateMachine* ptMachine, QTask* ptOwner, int32 nState, int32 nStates) {
    if ((uint32)nState >= (uint32)nStates || !ptMachine->pInitTable || !ptMachine->pInitTable[nState]) return 0;
    const int32 nOld = ptMachine->nStateState;
    if (ptMachine->pExitTable && (uint32)nOld < (uint32)nStates && ptMachine->pExitTable[nOld])
        ptMachine->pExitTable[nOld](ptMachine, ptOwner);
    ptMachine->nStatePreviousState = nOld;
    ptMachine->nStateState = nState;
    ptMachine->pfCurrent = ptMachine->pInitTable[nState];
    ptMachine->pfCurrent(ptMachine, ptOwner);
    return 1;
}
