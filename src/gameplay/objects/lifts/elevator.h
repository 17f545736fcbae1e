// Elevators and floor indicators. An Elevator is a model that travels along a spline (SplineObj)
// whose waypoints are its floors: waypoint i is floor i. Level expressions call it to a floor
// ("Wanted floor 0" .. "Wanted floor 9", the highest set one wins), send it one floor up or down
// on a rising edge of "Floor up" or "Floor down" (up first when both rise on one tick) and allow
// or forbid it to move ("Can start"). It accelerates by a fixed step up to its maximum speed,
// slows down in proportion over the last 4 metres and snaps onto the floor; it follows the
// spline's curve and frame (or the straight line from the first to the last waypoint), plays
// start, move and stop sounds and shows its position in floors to level scripts ("%s.vFloor").
//
// An ElevatorFloorIndicator shows its "On model" or its "Off model" by a level expression and
// plays a sound on every tick another expression holds; hits leave it alone.
//
// Life cycle: Create sets the defaults; "UpdateInternalData" compiles the expressions and puts the
// elevator at "Pos" along its spline; Run works once per game tick.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"

#define ELEVATOR_FLOORS 10
#define ELEVATOR_MODEL_SIZE 16
#define ELEVATOR_SOUND_SIZE 32
// The last stretch of a trip over which the speed falls in proportion: 4 metres.
#define ELEVATOR_SLOWDOWN_DISTANCE 16384.0f

struct Elevator {
    RigidDynCubeObj tRigid;
    Vector3d tPositionParam;  // "Position", rewritten by every placement
    Vector3d tLastPosition;
    Matrix3 tOrientationParam;  // "Orientation", combined with the spline's frame
    Matrix3 tLastOrientation;
    char zModel[ELEVATOR_MODEL_SIZE];
    int32 nSplineId;  // level task id of the spline; -1 for none
    float vDistance;  // along the spline, world units
    float vPosParam;  // "Pos": the starting distance
    uint8 isLinear;
    uint8 isForceOrientation;
    float vSpeed;         // metres per second
    float vMaxSpeed;      // metres per second
    float vSpeedInertia;  // metres per second per tick
    int32 nWantedFloor;
    double vFloor;
    double vLastFloor;
    uint8 isWantedFloor[ELEVATOR_FLOORS];
    int32 nInactive;
    uint8 isSymbolsRegistered;
    LevelExpression atWantedFloor[ELEVATOR_FLOORS];
    LevelExpression tFloorUp, tFloorDown, tCanStart;
    uint8 isLastUp, isLastDown;
    uint8 isMoving, isStart, isStop;
    char zStartSound[ELEVATOR_SOUND_SIZE];
    char zStopSound[ELEVATOR_SOUND_SIZE];
    char zMoveSound[ELEVATOR_SOUND_SIZE];
    QTaskRef* ptMoveSound;
    uint8 isLastCanStart;
    int32 nLastRunTick;  // -1 at creation
};

struct ElevatorFloorIndicator {
    RigidDynCubeObj tRigid;
    Vector3d tPositionParam;
    Matrix3 tOrientationParam;
    char zOnModel[ELEVATOR_MODEL_SIZE];
    char zOffModel[ELEVATOR_MODEL_SIZE];
    char zSound[ELEVATOR_MODEL_SIZE];
    LevelExpression tOn;
    LevelExpression tSoundOn;
    uint8 isShowingOn;  // the on model was chosen at the last tick
};

void Elevator_RegisterTaskType(void);
void Elevator_UnregisterTaskType(void);
uint16 Elevator_GetTypeId(void);
void ElevatorFloorIndicator_RegisterTaskType(void);
void ElevatorFloorIndicator_UnregisterTaskType(void);
uint16 ElevatorFloorIndicator_GetTypeId(void);

// One step towards the wanted floor (speed, distance, placement); nothing without a spline or
// waypoints.
void Elevator_TravelStep(Elevator* ptElevator);
// The elevator at its distance along the spline (clamped to it), or on the straight line.
void Elevator_Place(Elevator* ptElevator);
// The upper end of the editor's "Pos" range: the length of the spline of the elevator updated last.
double Elevator_GetPosRangeHigh(void);
