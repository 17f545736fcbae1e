// The state machine record of a human's body and of the player's weapon actions: the current
// state's function (its init first, which replaces itself with the state's update), the init and
// exit tables by state id, the signal word of this tick and the watched input sequences (the
// engine's StateSequence steps). The humans own the record; the state tables and the runner
// belong to the child types.
#pragma once

#include "base/qtypes.h"
#include "world/statesequence.h"

struct QTask;
struct StateMachine;

#define STATEMACHINE_MAX_SEQUENCES STATESEQUENCE_MAX_SEQUENCES

typedef void (*StateMachineFunction)(StateMachine* ptMachine, QTask* ptOwner);

// The progress of one sequence.
struct StateSequenceWork {
    uint8 nStep;
    uint8 nCountdown;
};

struct StateMachine {
    StateMachineFunction pfPreUpdate;  // run first every tick; computes bStateSignal
    const StateMachineFunction* pInitTable;
    const StateMachineFunction* pExitTable;  // entries may be null
    int32 bStateSignal;
    int32 nStatePreviousState;  // -1 at the start
    int32 nStateState;
    StateMachineFunction pfCurrent;
    int32 nStateSequence;           // watched sequences, at most STATEMACHINE_MAX_SEQUENCES
    int32 nStateCompletedSequence;  // -1: none completed this tick
    const StateSequence* ptSequenceTable;
    StateSequenceWork atStateSequenceWork[STATEMACHINE_MAX_SEQUENCES];
};
static_assert(sizeof(StateSequenceWork) * STATEMACHINE_MAX_SEQUENCES == 40, "the saved work block is 40 bytes");

// One tick of a machine: the pre-update computes the signal word, the watched sequences advance
// on it, then the current function runs (an init the tick a state is entered, its update after).
void StateMachine_Run(StateMachine* ptMachine, QTask* ptOwner);
// The transition to state nState: the old state's exit (when it has one), the previous and new
// ids recorded, the new state's init installed and called at once. The init installs the
// state's update, so a state entered this tick starts updating next tick. A state outside the
// table or without an init is refused (nothing changes, 0 returned).
int StateMachine_SetState(StateMachine* ptMachine, QTask* ptOwner, int32 nState, int32 nStates);
// The sequences advance on bStateSignal; nStateCompletedSequence is the one completed this tick
// or -1.
void StateMachine_AdvanceSequences(StateMachine* ptMachine);
