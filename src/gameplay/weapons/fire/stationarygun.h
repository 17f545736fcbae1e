// Mounted guns: a base that turns sideways within its limit and a barrel that tilts within its up
// and down limits, with a weapon handler of its own (one weapon type and its ammunition) and at
// most one user. While a human uses it, the gun reads his turn, look and fire inputs, aims, fires
// through its handler (the shots start 2 m ahead of a player's view, spread by the gun's
// precision) and kicks; unmanned, the barrel droops to 90 % of its down limit. The barrel is the
// weapon type's model, turned about the mount's pivot (model point 1); a user's view is placed
// 0.5 m behind and 0.2 m above the pivot, looking along the barrel.
//
// Life cycle: free -> manned ("Activate" by a human behind it) -> free (StationaryGun_Release).
// StationaryGun_ClearUser leaves it marked in use while the player is away in the mission
// computer. Only the gun itself is written to the level's object file; "UpdateInternalData"
// rebuilds its weapon and ammunition.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/sector.h"

struct Human;
struct WeaponHandler;

#define STATIONARYGUN_NAME_SIZE 32
#define STATIONARYGUN_CLAMP_PITCH 0x1
#define STATIONARYGUN_CLAMP_YAW 0x2

struct StationaryGun {
    SectorInteriorObject tInterior;
    RigidDynCubeObj* ptWeaponModel;  // the barrel: the weapon type's model, a child; null without one
    Vector3d tPosition;     // "Position"
    Matrix3 tOrientation;   // "Orientation": the base frame
    Vector3d tBarrelPosition;
    Matrix3 tBarrelOrientation;
    char zHolderModel[STATIONARYGUN_NAME_SIZE];
    char zWeaponId[STATIONARYGUN_NAME_SIZE];
    float vMaxUp;        // degrees
    float vMaxDown;      // degrees, negative: the lower limit
    float vMaxSideways;  // degrees, the +- limit of the yaw
    int32 nAmmo;         // -1: unlimited
    float vBasePrecision;
    float vPrecision;    // degrees of spread
    float vKickRecovery;
    float vKickPitch, vKickYaw;
    float vDecayKickPitch, vDecayKickYaw;
    float vPitch, vYaw;  // the aim from the user's input, radians
    float vAppliedPitch, vAppliedYaw;
    QTask* ptUser;
    uint32 bClamp;       // STATIONARYGUN_CLAMP_*
    uint8 isInUse;
    WeaponHandler* ptHandler;
};

// The context of "Activate" at a gun: the activating human, and the flag that leaves the user as
// he is (the gun is only marked in use).
struct StationaryGunActivation {
    QTask* ptHuman;
    int32 isFlag;
};

void StationaryGun_RegisterTaskType(void);
void StationaryGun_UnregisterTaskType(void);
uint16 StationaryGun_GetTaskType(void);
StationaryGun* StationaryGun_From(QTask* ptQTask);
// The user leaves: the handler's references and a held trigger released.
void StationaryGun_Release(StationaryGun* ptGun);
// The user away for a while (the mission computer): the gun stays in use.
void StationaryGun_ClearUser(StationaryGun* ptGun);
void StationaryGun_SetUser(StationaryGun* ptGun, QTask* ptUser);
// The barrel's pivot: the mount's model point 1 when it has two points or more, else point 0.
Vector3d StationaryGun_GetPivot(StationaryGun* ptGun);
