// State sequences: a small matcher over a set of state flags that the player and soldier code update
// every tick. Each sequence is a list of steps (all mask bits set, or all clear); a step may wait a
// few failed updates for the next one, and a completed sequence is reported to the after-callback.
// Also the attachment events of the model objects.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

#define STATESEQUENCE_MAX_SEQUENCES 20

struct StateSequenceStep {
    int32 nMode;   // non-zero: every mask bit set; zero: every mask bit clear
    uint8 bWait;   // failed updates the sequence may wait before this step is reached
    uint32 nMask;
};

struct StateSequence {
    uint8 nLength;
    const StateSequenceStep* ptSteps;
};

struct StateSequenceSet;
typedef void (*StateSequenceCallback)(StateSequenceSet* ptSet, void* pxOwner);

struct StateSequenceSet {
    StateSequenceCallback pfBefore;
    const StateSequenceCallback* apfAfterTable;
    int32 nUserWord;
    uint32 nFlags;
    int32 nMinusOne;
    int32 nAfterIndex;
    StateSequenceCallback pfAfter;
    int32 nSequences;
    int32 nCompleted;  // -1 for none
    const StateSequence* ptSequences;
    uint8 abProgress[STATESEQUENCE_MAX_SEQUENCES][2];  // current step, remaining wait
};

// More sequences than the progress table holds is a fatal error.
void StateSequence_Init(int32 nAfterIndex, StateSequenceSet* ptSet, const StateSequenceCallback* apfAfterTable,
                        StateSequenceCallback pfBefore, int32 nUserWord, int32 nSequences,
                        const StateSequence* ptSequences);
void StateSequence_Update(StateSequenceSet* ptSet, void* pxOwner);
void StateSequence_DefineEvents(void);
void StateSequence_DeleteEvents(void);
uint16 StateSequence_GetStateEvent(void);

// The context of Attach (one per attached object): the ancestor that handles it fills the
// pointers; the attach index is -1 and the sub-index 0 when it is sent.
struct AttachmentRecord {
    int32 nAttachIndex;
    int32 nSubIndex;
    const Vector3d* ptParentPosition;     // non-null while attached
    const Matrix3* ptParentOrientation;
    const void* pxPointOffset;
    const void* pxPointOrientation;
    int32 nTrack;                         // the placement track word of an animation controller
};

void Attachment_DefineEvents(void);
void Attachment_DeleteEvents(void);
uint16 Attachment_GetAttachEvent(void);
uint16 Attachment_GetUpdateEvent(void);
