// Parts at the magic points of an aircraft's model:
// - HeliWheel: where a helicopter touches the ground: its wheel radius and spring radius (the
//   helicopter traces below each wheel and holds itself up on them).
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
void Rotor_RegisterTaskType(void);
void Rotor_UnregisterTaskType(void);
uint16 Rotor_GetTaskType(void);
const RotorPhysicsType* Rotor_GetPhysicsType(const Rotor* ptRotor);
