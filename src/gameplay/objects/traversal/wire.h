// Zip wires: a wire stretched between a start and a stop position that the player grabs and
// travels along, sliding when the wire slopes and hand over hand when it is level. The wire offers
// its activation point at the place along it nearest to the player; a "Useable expression" of 0
// takes it out of the choice. The travelling is a set of states of the player's body, which reads
// the wire's direction (Wire_GetSlidePosition) and slope (Wire_IsMoving).
//
// Model points: 0 at the start (upper) end, 1 at the other; travel runs from point 0 to point 1.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

#define WIRE_MODEL_SIZE 16
// The slope above which a wire is slid rather than travelled hand over hand: 2 degrees.
#define WIRE_SLIDE_SLOPE 0.034906585f

struct Wire {
    RigidDynCubeObj tRigid;
    Vector3d tStart;
    Vector3d tStop;
    char zModel[WIRE_MODEL_SIZE];
    uint8 isInUse;  // set by Activate, cleared by the player's wire states on letting go
    uint8 isLastInUse;
    uint8 isSymbolsRegistered;
    LevelExpression tUseable;
};

void Wire_RegisterTaskType(void);
void Wire_UnregisterTaskType(void);
uint16 Wire_GetTypeId(void);

// The orientation whose forward (second) axis runs from model point 0 to model point 1.
void Wire_GetSlidePosition(Wire* ptWire, Matrix3* ptOut);
// 1 when the wire slopes by more than 2 degrees either way (slid), 0 when it is level enough to be
// travelled hand over hand.
int Wire_IsMoving(Wire* ptWire);
