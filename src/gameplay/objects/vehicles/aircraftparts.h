// Parts at the magic points of an aircraft's model:
// - HeliWheel: where a helicopter touches the ground: its wheel radius and spring radius (the
//   helicopter traces below each wheel and holds itself up on them).
// - HeliDoor: a helicopter's sliding door: while open it slides along its axis up to its distance,
//   while shut back to 0; the helicopter opens it by its "Open door" expression.
// - Rotor: a helicopter rotor. Each tick a main rotor adds the lift (the weight at throttle 1) and
//   a main or tail rotor its torque while the helicopter is in the air; its spin angle grows with
//   the throttle. When the view draws it, it queues a render node of its own method
//   "RotorPrimitive", which draws its blade model once per blade copy, the copies spread over the
//   angle swept in one tick and the blades bent by the flap angle.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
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

// The render node of a rotor or an afterburner: the part, its colour (0x00RRGGBB) and the camera
// that saw it.
struct AircraftPartNode {
    RenderNode tNode;
    int32 nColour;
    QTask* ptPart;
    TransContext tContext;
};

// Queues a node of the method for the part with the active camera at the head of the current
// view's list of the part's depth bucket (eight buckets per doubling of the depth, at least 1, at
// most the view's last list). Null when no camera is active, the view has no lists or the frame's
// buffer is full.
AircraftPartNode* AircraftPart_QueueNode(int32 nMethod, QTask* ptPart, const Vector3d* ptAt, int32 nColour);
// Draws the part's model with the orientation (the rest of its placement as it is) through the
// current mode's rigid-model method, transparent parts at once.
void AircraftPart_DrawModel(ModelObj* ptModel, const Matrix3* ptOrientation);
// "MagicObjEnter" with the part's placement to its children.
void AircraftPart_EnterChildren(QTask* ptPart);
// "MagicObjEnter" from the owner that was drawn: a part outside the world octree (which the view
// never visits) takes it as the view's Enter; one in the octree waits for the view's own.
void AircraftPart_OwnerEnterHandler(QTask* ptPart, void* pxContext);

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
int32 Rotor_GetRenderMethod(void);
// The blades' flap angle at the throttle, the helicopter's speed along its up axis (world units a
// tick), the largest flap angle and real 0 of its type (0: no speed term).
float Rotor_FlapAngle(float vThrottle, float vClimb, float vMaxFlap, float vReal0);
// "RotorPrimitive": the blade copies of the node's rotor under the node's camera.
int32 RotorPrimitive(void* pxNode);
