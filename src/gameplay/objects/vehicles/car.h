// Cars: the drivable ground vehicles of a level (jeeps, trucks, armoured cars). A car is a Vehicle
// (a simulated rigid body) whose thrust, steering and brake come from animation channels played
// into it ("UpdateAnimData") by an animation task or by its driver. Its wheels are traced down to
// the ground each advancing step; springs hold it up, driven wheels push it along the ground and
// the tyres grip or slide. A car may carry a mounted gun whose eye feeds the car's detection list,
// a door and wheels as magic objects of its model; rocket hits blow it up into its wreck.
//
// The car part of a physics type follows the vehicle part in the type's block (Car_ParseType):
// wheel records (steered, driven, steering angle, contact slot, suspension, spring), the wheel
// height offset, the two switches, the engine sound, the explosion points and the wreck's model.
// The block holds 16 wheels and 10 explosion points; a longer list is read past with a warning
// naming the model, and only the first ones are kept.
//
// Wheel slots. A wheel's contact slot is one of the body's contact records (PhysicsContact):
// its side value is anTypeValue[0], its position in car axes vModelPoint (the lowest point of the
// wheel's travel), the contact byte isHit, the lateral and longitudinal friction factors vFriction and
// vFriction2, the smoothed compression vCleared. A negative slot -10-k names slot k for the
// wheel's model only; such a wheel is not traced. Whether a wheel is traced is the car's
// atWheel[i].isEnabled; the body step never traces a wheel slot (isEnabled 0), as the wheel's own
// trace and spring hold the car up.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/senses/aidetection.h"
#include "app/levelexpression.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

struct ScriptArgList;
struct World;

#define CAR_MAX_WHEELS 16
#define CAR_MAX_EXPLOSION_POINTS 10
#define CAR_SOUND_NAME_SIZE 32
#define CAR_MODEL_NAME_SIZE 16
#define CAR_KEYFRAME_SIZE 120
#define CAR_CHANNELS 5
// Units a tick squared of the fall (9.8 m/s^2).
#define CAR_GRAVITY 44.600887f

struct CarWheelType {
    uint8 isSteered;
    uint8 isDriven;
    float vMaxSteer;     // degrees at full steering
    int32 nSlot;         // contact slot; -10-k: slot k for the model only, not traced
    float vSuspension;   // world units
    float vSpring;       // stiffness relative to the car's weight
};

struct CarPhysicsType {
    VehiclePhysicsType tVehicle;  // real 6 steering blend, real 7 engine force, real 8 thrust blend
    int32 nWheels;
    CarWheelType atWheel[CAR_MAX_WHEELS];
    float vHeightOffset;          // world units
    uint8 isSeparateWheels;
    uint8 isDifferential;
    char zEngineSound[CAR_SOUND_NAME_SIZE];
    int32 nExplosionPoints;
    int32 anExplosionPoint[CAR_MAX_EXPLOSION_POINTS];
    char zDestroyedModel[CAR_MODEL_NAME_SIZE];
};
static_assert(sizeof(CarPhysicsType) == 704, "the car block is 704 bytes");

struct CarWheelState {
    uint8 isEnabled;
    uint8 isContact;
    Vector3 vNormal;  // world
    Vector3 vPoint;   // car axes
};

// The mounted gun's parameters as the gun on the car reads them.
struct CarGunParams {
    char zBarrelModel[16];
    float vMaxAlpha, vMinAlpha, vMaxGamma;
    int32 nAmmo;
    float vAlphaSpeed, vGammaSpeed;
    char zRotationSound[16];
    char zWeaponID[32];
    float vBetaSpeed;
    float vAccuracy;
};

struct Car {
    Vehicle tVehicle;
    float vRealThrust;
    float vSteering;
    float vIdealThrust;
    float vIdealSteering;
    float vOriginalThrust;
    uint8 isBrake;
    QTaskRef* ptEngineSoundRef;
    float* pvSoundParams;  // {3, thrust, moving, speed}
    int32 nWheels;         // traced wheels
    int32 nSteeredWheels;
    int32 nDrivenWheels;
    CarWheelState atWheel[CAR_MAX_WHEELS];
    uint8 isDestroyed;
    uint8 isCanFire;
    int32 nExplosionTimer;  // -1 idle, else ticks to the wreck
    int32 nLastTick;
    LevelExpression tOpenDoorExpression, tCanFireExpression, tPlaySoundExpression;
    AIDetectionView tGunEye;
    AIDetectionList tDetection;
    float vViewAlpha, vViewGamma, vViewLength;
    uint8 isStepped;
    QTaskRef* ptWreckRef;
    uint8 isSymbolsRegistered;
    uint8 isExploded;
    CarGunParams tGun;
    // The parameters.
    Vector3d tStartPosition;
    Matrix3 tStartOrientation;
    float avSpeed[3];
    char zModel[CAR_MODEL_NAME_SIZE];
    uint8 isCollision;
    uint8 isForceZ;
    LODVirModel* ptShownModel;  // the model the last UpdateInternalData applied
};

// ---- registration (start-up rows) -------------------------------------------------------------
void Car_RegisterTaskType(void);
void Car_UnregisterTaskType(void);
// The car part of the physics types: GetPhysicsObjTypeSize and ParsePhysicsObjType on "Car".
void Car_ParsePhysicsObjType(void);
uint16 Car_GetTaskType(void);
uint16 Car_GetStationaryGunParamsEvent(void);

// ---- the physics type --------------------------------------------------------------------------
// Reads the car part from the arguments at *pnIndex (after the vehicle part); 0 when they ran out.
// zModel names the type in warnings.
int Car_ParseType(ScriptArgList* ptArgs, CarPhysicsType* ptBlock, int32* pnIndex, const char* zModel);
// The car block of the car's physics type, or null.
const CarPhysicsType* Car_GetPhysicsType(const Car* ptCar);

// ---- driving -----------------------------------------------------------------------------------
// The wheel counts and enabled bytes from the type.
void Car_CountWheels(Car* ptCar);
// Lowers every traced wheel slot by the type's height offset.
void Car_ApplyHeightOffset(Car* ptCar);
// The drive factor of a contact slot's side under the current steering.
float Car_DifferentialFactor(float vSteering, int32 nSide);
// A wheel's contact from the distance d of its hit below the trace's top (isHit 0: no hit): the
// compression and whether it bottomed out; returns the contact.
int Car_WheelCompression(int isHit, float d, float vSuspension, float* pvCompression, int* pisBottomed);
// The smoothed compression after a new compression.
float Car_SmoothCompression(float vOld, float vNew);
// One physics step of an advancing animation tick (nothing without a physics type).
void Car_PhysicsStep(Car* ptCar, World* ptWorld);
// The contact slot a wheel record names (negative slots decoded), -1 for none in range.
int32 Car_WheelSlot(const CarWheelType* ptWheel);
