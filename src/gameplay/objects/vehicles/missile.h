// Missiles: the self-propelled projectiles (rockets of launchers and pods, guided missiles, dropped
// bombs). A missile is a Vehicle body whose guidance, thrust, burn and smoke come from the physics
// type of its model (the vehicle part, then the missile part read by Missile_ParseType). It is made
// by Missile_Create, flies by its Run, explodes at its first contact, is deleted when no ground is
// found within 1000 m below it and never survives the loading of a save game. Its smoke trails
// outlive it: each fades and deletes itself, and Missile_FlushDeleted removes what is left.
//
// Guidance by kind: 0 flies straight along its launch line, 1 pursues along the launch line, 2
// aims above the target by an eighth of the distance, 3 climbs to 25 m above the target and dives
// from within 30 m, 4 follows the arrow keys, 5 (a bomb) is not steered.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

struct GameSprite;
struct LODVirModel;
struct ScriptArgList;

#define MISSILE_MAX_FINS 8
#define MISSILE_MODEL_SIZE 16
#define MISSILE_SPRITE_SIZE 256
#define MISSILE_SOUND_SIZE 16
#define MISSILE_DEFAULT_MODEL "110_02_1"

enum {
    MISSILE_SMOKE_NONE = 0,
    MISSILE_SMOKE_NORMAL = 1,
};
enum {
    MISSILE_KIND_DIRECT = 0,
    MISSILE_KIND_HIND_HELICOPTER = 1,
    MISSILE_KIND_BALLISTIC = 2,
    MISSILE_KIND_ANTITANK = 3,
    MISSILE_KIND_KEYBOARD = 4,
    MISSILE_KIND_BOMB = 5,
};

// The missile part of a physics type follows the vehicle part. Vehicle reals: 1 pitch rate (degrees
// a tick at full command), 2 pitch smoothing, 4 roll smoothing, 5 yaw rate, 6 yaw smoothing, 7
// thrust in g, 8 and 9 the throttle steps at or above and below 0.7; the surfaces are the fins.
struct MissilePhysicsType {
    VehiclePhysicsType tVehicle;
    int32 eSmoke;
    int32 eKind;
    float vFuel;
    float vFuelPerTick;
    float vReserved;
    float vPuffStartSize;  // world units
    float vPuffEndSize;    // world units
    float vPuffInterval;   // ticks
    float vPuffLife;       // seconds
    char zSprite[MISSILE_SPRITE_SIZE];
    char zEngineSound[MISSILE_SOUND_SIZE];
    GameSprite* ptSprite;
};

struct Missile {
    Vehicle tVehicle;
    PhysicsSurface atFin[MISSILE_MAX_FINS];
    Vector3d tAim;
    Vector3d tLaunchOffset;
    QTaskRef* ptShooterRef;
    QTaskRef* ptLauncherRef;
    QTaskRef* ptTargetRef;
    float vFuel;
    QTaskRef* ptSmokeRef;
    int32 nPuffCounter;
    float vPuffInterval, vPuffStartSize, vPuffLife;
    QTaskRef* ptEngineSoundRef;
    int32 nExplosionValue;
    // The controls: throttle, wanted and initial throttle, the commands and their smoothed values.
    float vThrottle, vWantedThrottle, vInitialThrottle;
    float vPitch, vRoll, vYaw;
    float vSmoothPitch, vSmoothRoll, vSmoothYaw;
    // The parameters of a placed missile.
    Vector3d tEditorPosition;
    char zModel[MISSILE_MODEL_SIZE];
    uint8 isNoTypeSaid;
};

// The weapon type's missile model ("Missile - Model").
struct MissileParameters {
    QTask tQTask;
    char zModel[MISSILE_MODEL_SIZE];
    int32 anWord[2];
};

// What the missile's physics step hands the world with "WeaponCollisionEvaluate": laid out as the
// weapons' filter record (answer, asking task, asking object) so that every other type leaves the
// shooter and the launcher out as it does for a shot.
struct MissileCollisionFilter {
    uint8 bResult;
    QTask* ptShooter;
    QTask* ptLauncher;
    QTask* ptMissile;
    float vFactor;
};

void Missile_RegisterTaskType(void);
void Missile_UnregisterTaskType(void);
uint16 Missile_GetTaskType(void);
uint16 MissileParameters_GetTaskType(void);

// Launches a missile of the model: fatal "VirModel \"%s\" not available" when the model is
// unknown. ptAim and ptTarget may be null; the forward direction is the orientation's second column.
Missile* Missile_Create(const char* zModel, QTask* ptParent, QTask* ptShooter, QTask* ptLauncher,
                        const Vector3d* ptLaunch, const Matrix3* ptOrientation, float vSpeed, const Vector3d* ptAim,
                        QTask* ptTarget, int32 nExplosionValue);
// The same with the model already looked up (null: the missile has no model, only the physics type
// found by the name).
Missile* Missile_CreateWithModel(LODVirModel* ptModel, const char* zModel, QTask* ptParent, QTask* ptShooter,
                                 QTask* ptLauncher, const Vector3d* ptLaunch, const Matrix3* ptOrientation,
                                 float vSpeed, const Vector3d* ptAim, QTask* ptTarget, int32 nExplosionValue);
// The rocket pods' targets on a carrier: the enemies of the carrier's detection list (a car's, a
// helicopter's) with the in-sight flags of their three points; their number (at most nMax).
int32 Missile_GetCarrierTargets(QTask* ptCarrier, struct RocketPodTarget* atOut, int32 nMax);
// Deletes every smoke trail still alive and empties the queue.
void Missile_FlushDeleted(void);
int32 Missile_GetTrailCount(void);

// The missile part of a physics type from the arguments at *pnIndex (after the vehicle part).
int Missile_ParseType(ScriptArgList* ptArgs, MissilePhysicsType* ptBlock, int32* pnIndex);
// The missile block of its physics type, or null.
const MissilePhysicsType* Missile_GetPhysicsType(const Missile* ptMissile);
// The pitch and yaw commands (radians, clamped to -1..1) that turn the missile towards a point.
void Missile_SteerTowards(const Missile* ptMissile, const Vector3d* ptPoint, float* pvPitch, float* pvYaw);
// The point the guidance of the kind steers at for the aim point (kinds 1 to 3).
Vector3d Missile_SteeringPoint(const Missile* ptMissile, int32 eKind, const Vector3d* ptAim);
