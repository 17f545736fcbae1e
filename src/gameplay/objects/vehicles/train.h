// Trains: a locomotive (a Train whose parent is no Train) and its wagons (Train children) running
// along a spline rail. An animation task plays the thrust into the locomotive; the train turns it
// into speed along the rail and places every car between two points of the rail at the cars'
// coupling lengths. Not a simulated body: the rail decides where it is.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

#define TRAIN_KEYFRAME_SIZE 20
#define TRAIN_MAX_CARS 32
// km/h at thrust 1 to world units a tick: 4096000 / 108000.
#define TRAIN_KMH_TO_UNITS 37.925926f

struct Train {
    Vehicle tVehicle;
    float vRealThrust;
    float vIdealThrust;
    float vAcceleration;
    float vMaxSpeed;  // km/h
    float vOriginalThrust;
    float vSpeed;     // world units a tick
    float vPos;       // world units along the rail
    float vPosition;  // start distance
    float vDisplacementX, vDisplacementZ;  // metres
    int32 nWagons;
    int32 nRailID;
    char zModel[256];
    float vLength;  // coupling length, world units
    int32 isPlaced;
    uint8 isFlip;
    float* pvSoundParams;  // {2, volume, moving}
    int32 nLastTick;
    QTaskRef* ptSoundRef;
    LevelExpression tPlaySound;
    LODVirModel* ptShownModel;
};

void Train_RegisterTaskType(void);
void Train_UnregisterTaskType(void);
uint16 Train_GetTaskType(void);
// Places the locomotive and its wagons on the rail; 0 when the rail is missing.
int Train_Place(Train* ptLocomotive);
// One advancing animation step with the channel's thrust (-1: unchanged).
void Train_Advance(Train* ptTrain, float vThrust);
// The reset of an animation jump to its start.
void Train_Reset(Train* ptTrain);
