// The car driver: a body model placed below its car that drives the car along a patrol path whose
// walk and run commands name nodes of a navigation graph, finding its way between them by route
// search, and that heads for whom the car's mounted gun sees and stops beside him. Every tick it
// hands the car one animation step {steering, thrust, brake}, as a recorded animation would.
// Speeds are km/h: a world unit a tick is 0.0263671875 km/h.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "world/editboneobj.h"

struct Car;
struct Graph;

#define CARAI_TARGET_MEMORY 600
#define CARAI_KMH_PER_UNIT 0.0263671875f

struct CarAI {
    EditBoneObj tBone;
    float vDamage;  // "Damage"; the driver dies at 1
    char zDriverModel[16];
    int32 nGraphID;
    int32 nRouteID;
    Graph* ptGraph;
    PatrolPathCursor tCursor;
    int32 nCurrentCommandID, nLastEndCommandID;  // the cursor's commands as level task ids (saved)
    Car* ptCar;
    int32 nTime;
    uint8 isDead;
    uint8 isDriving;
    uint8 isSymbolsRegistered;
    uint8 isRouteStarted;
    char zAIType[32];
    char zDrivingAnimation[32], zIdleAnimation[32], zDeathAnimation[32];
    LevelExpression tDrivingExpression;
    float vThrust, vSteering, vBrake;
    float vTargetSpeed;
    int32 nTargetNode;
    float vSpeedLimit;
    float vStop;
    QTaskRef* ptGunTargetRef;
    int32 nTargetMemory;
    int32 nDelay;
    float vCommandSetSpeed;
    AIRoute tRoute;
    int32 nPathIndex, nStartNode, nEdgeNode0, nEdgeNode1, nDestNode;
};

void CarAI_RegisterTaskType(void);
void CarAI_UnregisterTaskType(void);
uint16 CarAI_GetTaskType(void);

// The steering towards a point h radians off the forward axis (positive to the left): full lock
// beyond 10 degrees, proportional within.
float CarAI_SteeringFromHeading(float h);
// The target speed on a curve of a radians ahead under the speed limit (km/h).
float CarAI_CurveSpeed(float a, float vLimit);
// One evaluation of the gun target: the first detection entry that has any detection flag and a
// task becomes the target (memory 600); without one the old target is kept while the memory lasts.
void CarAI_UpdateGunTarget(CarAI* ptDriver);
// One tick of the driver (the body of its Run).
void CarAI_Drive(CarAI* ptDriver);
