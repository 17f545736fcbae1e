// State sequences and the attachment events. The update tests the flags read before the
// before-callback ran: what that callback writes is seen in the next update.
#include "world/statesequence.h"

#include "base/error.h"
#include "task/qtask.h"

// Matches flag patterns over time: each update tests one step per sequence, so a sequence of three
// steps needs at least three updates. The cursors and waits live in the caller's set, and the step
// tables are only read. The event handles here are separate module state, filled by the define
// calls, which must run before the getters are of use.
static uint16 statesequence_eGetState;
static uint16 attachment_eAttach, attachment_eUpdate;

void StateSequence_Init(int32 nAfterIndex, StateSequenceSet* ptSet, const StateSequenceCallback* apfAfterTable,
                        StateSequenceCallback pfBefore, int32 nUserWord, int32 nSequences,
                        const StateSequence* ptSequences) {
    // The unsigned cast also rejects negative counts: -1 becomes 4294967295, above 20.
    if ((uint32)nSequences > STATESEQUENCE_MAX_SEQUENCES)
        Error_FatalExit("StateSequence_Init: %d sequences, at most %d", nSequences, STATESEQUENCE_MAX_SEQUENCES);
    ptSet->pfBefore = pfBefore;
    ptSet->apfAfterTable = apfAfterTable;
    ptSet->nUserWord = nUserWord;
    ptSet->nFlags = 0;
    ptSet->nMinusOne = -1;
    ptSet->nAfterIndex = nAfterIndex;
    // Looked up once; changing nAfterIndex later does not switch the callback.
    ptSet->pfAfter = apfAfterTable ? apfAfterTable[nAfterIndex] : nullptr;
    ptSet->nSequences = nSequences;
    ptSet->nCompleted = -1;
    ptSet->ptSequences = ptSequences;
    for (auto& ab : ptSet->abProgress) ab[0] = ab[1] = 0;
}

void StateSequence_Update(StateSequenceSet* ptSet, void* pxOwner) {
    uint32 nFlags = ptSet->nFlags;
    int32 nSequences = ptSet->nSequences;
    if (ptSet->pfBefore) ptSet->pfBefore(ptSet, pxOwner);
    // Cleared after the before-callback, which can therefore still read the previous update's
    // result.
    ptSet->nCompleted = -1;
    for (int32 i = 0; i < nSequences; i++) {
        const StateSequence* ptSeq = &ptSet->ptSequences[i];
        uint8* ab = ptSet->abProgress[i];
        const StateSequenceStep* ptStep = &ptSeq->ptSteps[ab[0]];
        uint32 nHit = nFlags & ptStep->nMask;
        // A partial match fails in both modes: mask 6 with flags 2 gives a hit of 2, neither 6 nor
        // 0.
        int isPass = ptStep->nMode ? nHit == ptStep->nMask : nHit == 0;
        if (isPass) {
            ab[0]++;
            if (ab[0] == ptSeq->nLength) {
                // If several sequences complete in one update, the highest index is reported.
                ptSet->nCompleted = i;
                ab[0] = ab[1] = 0;
            } else {
                // The wait belongs to the step now awaited. With 3, two failures are tolerated and
                // the third resets the sequence; 1 resets at the first, as 0 does.
                ab[1] = ptSeq->ptSteps[ab[0]].bWait;
            }
        } else if (ab[0] != 0) {
            // A step loaded with a wait of 0 gives up at the first failure rather than wrapping
            // the byte round to 255 updates.
            if (ab[1] == 0 || --ab[1] == 0) ab[0] = ab[1] = 0;
        }
    }
    // Runs on every update, even when nothing completed.
    if (ptSet->pfAfter) ptSet->pfAfter(ptSet, pxOwner);
}

void StateSequence_DefineEvents(void) { statesequence_eGetState = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetState"); }
void StateSequence_DeleteEvents(void) { QTask_DeleteEvent(statesequence_eGetState); }
uint16 StateSequence_GetStateEvent(void) { return statesequence_eGetState; }

void Attachment_DefineEvents(void) {
    attachment_eAttach = QTask_NewQTaskEvent(QTask_GetBaseType(), "Attach");
    attachment_eUpdate = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "UpdateAttachment");
}

void Attachment_DeleteEvents(void) {
    QTask_DeleteEventNoContext(attachment_eUpdate);
    QTask_DeleteEvent(attachment_eAttach);
}

uint16 Attachment_GetAttachEvent(void) { return attachment_eAttach; }
uint16 Attachment_GetUpdateEvent(void) { return attachment_eUpdate; }
