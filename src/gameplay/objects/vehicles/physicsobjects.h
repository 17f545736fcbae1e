// Loose physics objects of a level: GenericPhysicsObj (a crate or barrel that falls, tumbles and is
// knocked about by shots and explosions) and GenericPhysicsMagicObj (a simulated body in a magic
// point of its parent's model that reacts to hits). Both are PhysicsObj bodies whose type is found
// by the model's name; without one they take the default body.
#pragma once

#include "base/qtypes.h"
#include "world/physics/physicsobj.h"

#define GENERICPHYSICSOBJ_MODEL_SIZE 16

struct GenericPhysicsObj {
    PhysicsObj tPhysics;
    Vector3d tStartPosition;
    Matrix3 tStartOrientation;
    float avSpeed[3];
    char zModel[GENERICPHYSICSOBJ_MODEL_SIZE];
    uint8 isCollision;
    uint8 isForceZ;
};

void GenericPhysicsObj_RegisterTaskType(void);
void GenericPhysicsObj_UnregisterTaskType(void);
void GenericPhysicsMagicObj_RegisterTaskType(void);
void GenericPhysicsMagicObj_UnregisterTaskType(void);
uint16 GenericPhysicsObj_GetTaskType(void);
uint16 GenericPhysicsMagicObj_GetTaskType(void);
// An unknown model name as the editor shows it: "** name **", cut to the field of nSize bytes.
void PhysicsObjects_WrapUnknownModel(char* zModel, int32 nSize);
// The force a shot along vDirection (world) gives a body; the force an explosion at ptCentre gives
// it. Both in the body's axes, applied at its centre.
Vector3 GenericPhysicsObj_ShotForce(const PhysicsObj* ptObj, const Vector3* pvDirection);
Vector3 GenericPhysicsObj_ExplosionForce(const PhysicsObj* ptObj, const Vector3d* ptCentre, float vFactor);

// A physics body in a magic point of its parent's model: it follows its parent unsimulated.
struct PhysicsMagicObj {
    PhysicsObj tPhysics;
    QTask* ptOwner;
};
void PhysicsMagicObj_RegisterTaskType(void);
void PhysicsMagicObj_UnregisterTaskType(void);
uint16 PhysicsMagicObj_GetTaskType(void);
