// AI gun positions: guns that aim and fire at the first enemy in sight with nobody behind them.
//
// AIStationaryGunHolder is the placed gun position: it owns the sight (a detection list and an eye),
// switches on and off and takes its team from level expressions, and holds the gun's parameter
// block. AIStationaryGun is the turning gun itself, a magic object on the model of its carrier (a
// holder, a car, a helicopter): it asks the carrier for the block ("AIStationaryGunGetGunParams")
// and for its sight (AIDetection's "get detection" event), turns at limited speeds within limited
// angles, and fires through a weapon handler of its own.
//
// Life cycle: the holder is off until its "On expression" gives non-zero (an empty expression
// leaves it off); the gun rests at angle 0, aims while a target is in sight, holds its aim 90 ticks
// after losing it and then turns back to rest.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "app/levelexpression.h"
#include "gameplay/ai/senses/aidetection.h"
#include "task/qtask.h"
#include "world/magicobj.h"
#include "world/sector.h"

struct WeaponHandler;

#define AISTATIONARYGUN_NAME_SIZE 32
#define AISTATIONARYGUN_HOLD_TICKS 90

// The gun parameter block (128 bytes): editor units (degrees, degrees per second) as the editor
// shows it; AIStationaryGun_ConvertParams gives radians and radians per tick.
struct AIStationaryGunParams {
    char zBarrelModel[AISTATIONARYGUN_NAME_SIZE];
    float vMaxAlpha, vMinAlpha;  // vertical limits
    float vMaxGamma;             // horizontal limit either way; near 360 degrees: all round
    int32 nAmmo;
    float vAlphaSpeed, vGammaSpeed;
    char zRotationSound[AISTATIONARYGUN_NAME_SIZE];
    char zWeaponID[AISTATIONARYGUN_NAME_SIZE];
    float vBetaSpeed;            // barrel spin while firing
    float vAccuracy;             // 0..1
};

// Gun parameters as the gun reads them: the block's values in radians and radians per tick.
struct AIStationaryGunLimits {
    float vMaxAlpha, vMinAlpha, vMaxGamma;
    float vAlphaSpeed, vGammaSpeed, vBetaSpeed;
    float vAccuracy;
};

struct AIStationaryGun {
    MagicObj tMagic;
    Vector3d tBasePosition;      // the frame the gun turns from
    Matrix3 tBaseOrientation;
    Vector3d tMuzzlePosition;
    Matrix3 tAimOrientation;     // of the barrel
    AIStationaryGunParams* ptParams;  // the carrier's block (editor units), null without one
    AIStationaryGunLimits tLimits;    // converted from the block by UpdateInternalData
    uint8 hasLimits;
    float vAlpha, vBeta;         // current elevation and horizontal turn, radians
    QTaskRef* ptRotationSound;
    int32 nHoldCounter;          // ticks the last aim is held after the target went
    uint8 hadTarget, hasFired;   // of the previous tick
    float vLastWantedAlpha, vLastWantedBeta;
    float vBarrelSpin;
    WeaponHandler* ptHandler;
    RigidDynCubeObj* ptBarrel;   // child with the barrel model, null without one
    QTask* ptCarrier;            // the task whose model the gun sits on
};

struct AIStationaryGunHolder {
    SectorInteriorObject tInterior;
    Vector3d tPosition;          // "Position"
    Matrix3 tOrientation;        // "Orientation"
    char zHolderModel[AISTATIONARYGUN_NAME_SIZE];
    float vViewAlpha, vViewGamma;  // degrees
    float vViewLength;             // metres
    LevelExpression tOnExpression;
    LevelExpression tTeamExpression;
    AIStationaryGunParams tParams;
    uint8 isOn;
    int32 nTeam;
    AIDetectionView tView;
    AIDetectionList tDetection;
    QTaskRef* ptGunRef;
};

// What the gun's firing goes through: its weapon handler's requests by default (nothing without a
// handler); a test puts a recorder in place (null restores the handler's own).
struct AIStationaryGunFireSlot {
    void (*pfGiveWeapon)(AIStationaryGun* ptGun, const char* zWeaponID, int32 nAmmo, float vAccuracy);
    int32 (*pfGetStatus)(AIStationaryGun* ptGun);     // the handler's state: 2 trigger down, 4 empty
    void (*pfRequestFire)(AIStationaryGun* ptGun);
    void (*pfRequestReload)(AIStationaryGun* ptGun);  // the 'WSRL' request of an empty gun
    void (*pfLetGo)(AIStationaryGun* ptGun);          // trigger released, state 0
    void (*pfRequestRelease)(AIStationaryGun* ptGun);
    void (*pfSetTeam)(AIStationaryGun* ptGun, int32 nTeam);
};
void AIStationaryGun_SetFireSlot(const AIStationaryGunFireSlot* ptSlot);

// The angles the gun wants for a point: beta the signed horizontal angle from the base's forward
// axis (negative towards its side axis), alpha the elevation.
void AIStationaryGun_WantedAngles(const AIStationaryGun* ptGun, const Vector3d* ptPoint, float* pvAlpha, float* pvBeta);
// One tick of turning towards the wanted angles within the speeds and limits.
void AIStationaryGun_Turn(AIStationaryGun* ptGun, float vWantedAlpha, float vWantedBeta);
AIStationaryGun* AIStationaryGun_From(QTask* ptQTask);
AIStationaryGunHolder* AIStationaryGunHolder_From(QTask* ptQTask);

// The register functions of the two task types (start-up rows).
void AIStationaryGun_RegisterTaskType(void);
void AIStationaryGun_UnregisterTaskType(void);
void AIStationaryGunHolder_RegisterTaskType(void);
void AIStationaryGunHolder_UnregisterTaskType(void);
uint16 AIStationaryGun_GetType(void);
uint16 AIStationaryGunHolder_GetType(void);
// "AIStationaryGunGetGunParams": a carrier answers with a pointer to its block (context:
// AIStationaryGunParams**). Cars and helicopters answer it too.
uint16 AIStationaryGun_GetGunParamsEvent(void);

// The muzzle: model point 2 of the barrel, or the stored muzzle position without a barrel.
void AIStationaryGun_GetMuzzlePosition(Vector3d* ptPoint, QTask* ptGun);
// The aim orientation of the barrel.
void AIStationaryGun_GetAimOrientation(Matrix3* ptOut, QTask* ptGun);
// The gun's weapon handler, or null.
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* ptGun);
// The holder's gun (null without one).
QTask* AIStationaryGunHolder_GetGun(QTask* ptHolder);
// Every existing holder (the map computer draws their markers).
int32 AIStationaryGunHolder_GetCount(void);
QTask* AIStationaryGunHolder_Get(int32 nIndex);
