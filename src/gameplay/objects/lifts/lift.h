// Lifts and their floors. A Lift is a platform or cabin model that travels between the stops placed
// as its Floor children (floor n is the n-th Floor child, counted from 0). Level expressions send
// it one floor up or down ("Floor up", "Floor down") and allow or forbid it to move ("Can start");
// it glides with a speed that rises by a fixed step to its maximum and slows down over the last
// tenth of the trip, plays start, move and stop sounds and shows its state to level scripts
// ("%s.isMoving", "%s.nCurrentFloor" ...). A Floor is only a marker: the position and orientation
// the lift takes when it stops there.
//
// Life cycle: Create sets the defaults; the object file's parameters then "UpdateInternalData"
// put the lift on its start floor (the first Floor child, or the one "Start floor task ID"
// names); Run each tick takes requests while standing and steps the trip; editing a floor puts its
// lift back on its start floor. Both types register in one call.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"

#define LIFT_MODEL_SIZE 16
#define LIFT_SOUND_SIZE 32

struct Lift {
    RigidDynCubeObj tRigid;
    QTaskRef* ptActiveFloor;  // the floor it stands at or travels to; null without floors
    Vector3d tStartPos;       // where the trip starts; also "Start Position"
    Vector3d tStopPos;
    Vector3d tLastPosition;
    Matrix3 tOriginalOrientation;  // identity, never changed
    Matrix3 tStartOrientation;     // also "Start Orientation"
    Matrix3 tStopOrientation;
    Matrix3 tLastOrientation;
    float vSpeed;  // progress per tick, as a fraction of the whole trip
    float vPos;    // 0 at the start of the trip, 1 arrived
    int32 nInactive;
    uint8 isMovingLastFrame;
    uint8 isMoving;
    uint8 isStart;
    uint8 isStop;
    int32 nCurrentFloor;
    int32 nFloorCache;  // the floor of the current or last trip's destination
    uint8 isLastCanStart;
    float vMaxSpeed;      // metres per second
    float vSpeedInertia;  // speed step per tick, fraction of the trip
    char zModel[LIFT_MODEL_SIZE];
    uint8 isSymbolsRegistered;
    LevelExpression tFloorUp;
    LevelExpression tFloorDown;
    LevelExpression tCanStart;
    char zStartSound[LIFT_SOUND_SIZE];
    char zStopSound[LIFT_SOUND_SIZE];
    char zMoveSound[LIFT_SOUND_SIZE];
    QTaskRef* ptRunningSound;
    int32 nLastRunTick;       // -1 at creation
    int32 nStartFloorTaskId;  // below 1: the first Floor child
};

struct LiftFloor {
    QTask tQTask;
    Vector3d tPosition;
    Matrix3 tOrientation;
};

// Registers "Lift" and "Floor" (and unregisters both).
void Lift_RegisterTaskType(void);
void Lift_UnregisterTaskType(void);
uint16 Lift_GetTypeId(void);
uint16 LiftFloor_GetTypeId(void);

// One step of the trip: the speed follows the target (slowing over the last tenth, never below
// 0.001 of the trip), vPos advances, the lift is placed; 1 when vPos changed.
int Lift_TripStep(Lift* ptLift);
// The floor the lift stands at or travels to, or null.
LiftFloor* Lift_GetActiveFloor(const Lift* ptLift);
