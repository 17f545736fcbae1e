// Parts at the magic points of an aircraft's model:
// - HeliWheel: where a helicopter touches the ground: its wheel radius and spring radius (the
//   helicopter traces below each wheel and holds itself up on them).
// - HeliDoor: a helicopter's sliding door: while open it slides along its axis up to its distance,
//   while shut back to 0; the helicopter opens it by its "Open door" expression.
// - Rotor: a helicopter rotor. Each tick a main rotor adds the lift (the weight at throttle 1) and
//   a main or tail rotor its torque while the helicopter is in the air; its spin angle grows with
//   the throttle.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/magicobj.h"

struct PhysicsObjType;

struct HeliWheelParameters {
    float vRadius;        // world units
    float vSpringRadius;  // world units
};

struct HeliWheel {
    MagicObj tMagic;
    const HeliWheelParameters* ptParameters;
    HeliWheelParameters tOwn;
};

struct HeliDoorParameters {
    int32 eAxis;      // 0 x, 1 y, 2 z
    float vSpeed;     // world units a tick
    float vDistance;  // world units
};

struct HeliDoor {
    MagicObj tMagic;
    const HeliDoorParameters* ptParameters;
    HeliDoorParameters tOwn;
    float vOffset;  // world units, 0 shut
    uint8 isOpen;
};

// The rotor part of a physics type (its block is the whole of it).
struct RotorPhysicsType {
    uint8 isMain;
    uint8 isTail;
    int32 nCopies;
    float vMaxFlap;  // radians
    float vSpinStep;
    char zName[16];
};
static_assert(sizeof(RotorPhysicsType) == 32, "the rotor block is 32 bytes");

struct Rotor {
    MagicObj tMagic;
    PhysicsObjType* ptType;
    float vSpinAngle;
};

void HeliWheel_RegisterTaskType(void);
void HeliWheel_UnregisterTaskType(void);
uint16 HeliWheel_GetTaskType(void);
void HeliDoor_RegisterTaskType(void);
void HeliDoor_UnregisterTaskType(void);
uint16 HeliDoor_GetTaskType(void);
void HeliDoor_SetOpen(HeliDoor* ptDoor, uint8 isOpen);
// The door's offset one tick on towards the distance (open) or 0 (shut), stopping exactly.
float HeliDoor_Step(float vOffset, int isOpen, const HeliDoorParameters* ptParameters);
void Rotor_RegisterTaskType(void);
void Rotor_UnregisterTaskType(void);
uint16 Rotor_GetTaskType(void);
const RotorPhysicsType* Rotor_GetPhysicsType(const Rotor* ptRotor);
