// Helicopters: a Vehicle body that flies by recorded controls. An animation task plays five
// channels into it with "UpdateAnimData" (pitch, roll, yaw, thrust, pilot animation; a thrust of
// -1 keeps the wanted throttle, play value 0 puts it back at its start); each played tick its
// rotors add lift and torque, the helicopter adds its control forces, banks into turns, stands on
// its wheels and steps the body. Its mounted guns look through its eye, which points straight
// down; it ignores bullets and explosions and is blown up only by Heli_Destroy.
//
// The helicopter part of a physics type follows the vehicle part: a list of at most 3 integers
// (unused) and a list of at most 10 model points at which it explodes. A longer list is read past
// with a warning naming the model, and only the first entries are kept.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/senses/aidetection.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

struct ScriptArgList;
struct World;

#define HELI_MAX_UNUSED 3
#define HELI_MAX_EXPLOSION_POINTS 10
#define HELI_MAX_WHEELS 4
#define HELI_MODEL_SIZE 16
#define HELI_CHANNELS 5
#define HELI_KEYFRAME_SIZE 120

struct HeliPhysicsType {
    VehiclePhysicsType tVehicle;  // reals 1-6 force factors and smoothing, 8 and 9 the throttle steps
    int32 nUnused;
    int32 anUnused[HELI_MAX_UNUSED];
    int32 nExplosionPoints;
    int32 anExplosionPoint[HELI_MAX_EXPLOSION_POINTS];
};
static_assert(sizeof(HeliPhysicsType) == 340, "the helicopter block is 340 bytes");

struct Heli {
    Vehicle tVehicle;
    float* pvSoundParams;  // {2, throttle, engine on}
    QTaskRef* ptEngineSoundRef;
    uint8 isDestroyed;
    uint8 isCanFire;
    int32 nExplosionTimer;  // -1 until it explodes, then ticks until it goes
    LevelExpression tOpenDoorExpression, tCanFireExpression, tPlaySoundExpression;
    AIDetectionView tEye;
    AIDetectionList tDetection;
    float vViewAlpha, vViewGamma, vViewLength;
    // The controls.
    float vThrottle, vWantedThrottle, vOriginalThrust;
    float vPitch, vRoll, vYaw;
    float vSmoothPitch, vSmoothRoll, vSmoothYaw;
    // The parameters.
    Vector3d tStartPosition;
    Matrix3 tStartOrientation;
    float avSpeed[3];
    char zModel[HELI_MODEL_SIZE];
    uint8 isCollision;
    uint8 isForceZ;
    uint8 isNoTypeSaid;
    int32 nLastTick;
};

void Heli_RegisterTaskType(void);
void Heli_UnregisterTaskType(void);
uint16 Heli_GetTaskType(void);
// The helicopter of a task, or null.
Heli* Heli_From(QTask* ptQTask);

int Heli_ParseType(ScriptArgList* ptArgs, HeliPhysicsType* ptBlock, int32* pnIndex, const char* zModel);
const HeliPhysicsType* Heli_GetPhysicsType(const Heli* ptHeli);
// Sets the destroyed byte: the next Run blows the helicopter up and it goes 30 ticks later.
void Heli_Destroy(Heli* ptHeli);
// One flight step of a played tick (nothing without a physics type).
void Heli_FlightStep(Heli* ptHeli, World* ptWorld);
