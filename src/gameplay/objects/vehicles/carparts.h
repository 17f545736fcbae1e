// The moving parts of vehicles, made by the vehicle's magic-object container from the magic points
// of its model: the road Wheel (spins with the ground speed, steers, follows its suspension), the
// hinged CarDoor (swings open and shut on the car's command) and the landing-gear leg Gear (folds
// and unfolds with an aircraft's gear and hatch). The aircraft share Wheel and Gear with the cars.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/magicobj.h"

struct PhysicsObjType;

struct Wheel {
    MagicObj tMagic;
    QTask* ptVehicle;
    float vSpinSpeed;  // radians a tick
    float vSpinAngle;
    float vSteerAngle;
    int32 nIndex;      // within the car, -1 when the vehicle is no car
    PhysicsObjType* ptType;
};

// The wheel part of a physics type (752 bytes).
struct WheelPhysicsType {
    char zName[16];
    float vRadius;   // world units
    float vLength;   // world units; read, not used
    uint8 abSpare[728];
};
static_assert(sizeof(WheelPhysicsType) == 752, "the wheel block is 752 bytes");

// A door's record: axis, speed in radians a tick, maximum angle in radians.
struct CarDoorParameters {
    int32 eAxis;  // CARDOOR_AXIS_X 0, _Y 1, _Z 2
    float vSpeed;
    float vMaxAngle;
};

struct CarDoor {
    MagicObj tMagic;
    const CarDoorParameters* ptParameters;
    CarDoorParameters tOwn;  // the record used when the creation gave none
    float vAngle;
    uint8 isOpen;
};

// A gear leg's record: maximum angle in degrees, steering leg, two frictions and bounce (kept, not
// read).
struct GearParameters {
    float vMaxAngle;
    uint8 isSteering;
    float vFrictionX;
    float vFrictionY;
    float vBounce;
};

// What an aircraft tells its legs ("GetGearState", context GearState*): gear down, hatch state
// (1 open), its current steering; the legs write the leg state (1 down, 0 up, -1 moving).
struct GearState {
    uint8 isGearDown;
    int32 nHatchState;
    float vSteering;
    int32* pnLegState;  // null: nobody listens
    int32 nLegState = 1;  // what the legs last wrote, for the hatches
    int32* pnHatchState = nullptr;  // the hatches write the hatch state (1 open, 0 shut, -1 moving); null: nobody listens
};

struct Gear {
    MagicObj tMagic;
    const GearParameters* ptParameters;
    GearParameters tOwn;
    float vAngle;  // radians
};

void Wheel_RegisterTaskType(void);
void Wheel_UnregisterTaskType(void);
// The wheel part of the physics types: GetPhysicsObjTypeSize and ParsePhysicsObjType on "Wheel".
void Wheel_ParsePhysicsObjType(void);
void CarDoor_RegisterTaskType(void);
void CarDoor_UnregisterTaskType(void);
void Gear_RegisterTaskType(void);
void Gear_UnregisterTaskType(void);
uint16 Wheel_GetTaskType(void);
uint16 CarDoor_GetTaskType(void);
uint16 Gear_GetTaskType(void);
uint16 Gear_GetStateEvent(void);

// What the parts of the other vehicles share. A part at its parent: the offset turned by the
// parent's orientation plus the parent's position; the orientation the parent's times the point's
// times the part's own turn.
void Part_Place(QTask* ptQTask, const Vector3d* ptParentAt, const Matrix3* ptParentOrientation,
                const Vector3* ptOffset, const Matrix3* ptTurn);
// A tagged real of the configuration, created with its default when absent.
float Part_TagReal(QTask* ptTagOwner, const char* zName, float vDefault, float vLow, float vHigh);
int32 Part_TagInt(QTask* ptTagOwner, const char* zName, int32 nDefault, int32 nLow, int32 nHigh);
// The configuration's parameter block made anew (nSize bytes, zeroed); null when the context names
// none. *pptTagOwner is the task whose tag items hold the values.
void* Part_NewConfigBlock(void* pxContext, int32 nSize, QTask** pptTagOwner);

// The door's angle one tick on (towards the maximum while open, else towards 0), stopping exactly.
float CarDoor_Step(float vAngle, int isOpen, const CarDoorParameters* ptParameters);
// The leg's angle one tick on towards its goal (snapped within 0.01) and its leg state.
float Gear_Step(float vAngle, float vGoal);
int32 Gear_LegState(float vAngle, float vMaxAngle);
