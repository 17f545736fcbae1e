// Physics objects: the abstract task type of everything that moves under simulated rigid-body
// physics (thrown grenades, loose props, wheels, cars, boats, helicopters). A PhysicsObj is a rigid
// model object with a RigidBody, a physics type from the game data and up to 22 contact points on
// its model. The derived type's Create calls PhysicsObj_InitBody and PhysicsObj_SetPhysicsType, its
// Run calls PhysicsObj_Step once a tick unless PhysicsObj_IsAtRest says it sleeps, its Delete
// calls PhysicsObj_Release. A step applies gravity and damping, integrates, traces the contact
// points through the world and answers the hits together with impulses shared out over them and
// friction, keeps the object on the ground and moves it in the octree. The step searches the
// world tree once for its contact traces and ground probes.
//
// The physics type's values are read as follows: vValue2 is the mass; a contact point's two
// integers are copied untouched, its three floats are restitution, second friction and friction;
// the two floats after the points are the rest speed and the squared rest spin.
#pragma once

#include "base/matrix3.h"
#include "base/quaternion.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/physics/rigidbody.h"
#include "world/rigidmodelobj.h"

struct PhysicsObjType;
struct TraceResult;
struct World;
struct WorldCandidates;

#define PHYSICSOBJ_MAX_CONTACTS 22
#define PHYSICSOBJ_MAX_FORCES 32
// Gravity in world units per tick squared: 9.8 m/s^2 at 30 ticks a second.
#define PHYSICSOBJ_GRAVITY 44.600887f
// Slower objects (1 cm a tick or less) do not move by their velocity.
#define PHYSICSOBJ_MIN_MOVE_SPEED 40.96f
// Ground probes start this far above each contact point (0.5 m).
#define PHYSICSOBJ_PROBE_HEIGHT 2048.0

struct PhysicsContact {
    int32 anTypeValue[2];  // copied from the type, not read by the step
    float vRestitution;
    Vector3 vModelPoint;   // model frame, scaled by the object's scale
    uint8 isEnabled;
    uint8 isUsed;
    uint8 isHit;           // resolved this step
    float vFriction2;      // copied from the type, not read by the step
    float vFriction;
    Vector3 vHitNormal;    // unit normal of the last hit
    float vHitDistance;
    float vCleared;
};

struct PhysicsObj {
    RigidDynCubeObj tRigid;
    RigidBody tBody;
    // For the derived types; the set-up clears the floats and the last word and sets the
    // quaternions to the identity.
    int32 anDerived[5];
    float avDerived[6];
    Quaternion atDerivedQuat[3];
    int32 nDerivedWord;
    PhysicsObjType* ptPhysicsType;  // null until set
    int32 nContactsLastStep;
    uint32 nTraceMask;              // group mask of the world queries; all after a type is set
    PhysicsContact atContact[PHYSICSOBJ_MAX_CONTACTS];
    int32 nContactPoints;
    uint8 isDisturbed;              // set by whoever pushes the object: the next rest test fails
    Matrix3 tLastOrientation;
    Vector3d tLastPosition;
    uint8 isContactsEnabled;
    uint8 isUpright;                // turns only about the vertical, never moves vertically by its velocity
    Matrix3 tMotionRotation;        // R_now * R_before^T of the last step
    Vector3d vMotionDelta;          // position change of the last step
};

// The context of "PhysicsObjHit", sent to the task a contact trace hit: a non-zero answer lets the
// hit pass.
struct PhysicsObjHitContext {
    PhysicsObj* ptObj;
    const TraceResult* ptTrace;
    int32 nAnswer;
};

// The filter context the derived types hand PhysicsObj_Step with CollisionEval: the traces ignore
// ptExcluded.
struct PhysicsObjFilterContext {
    uint8 bResult;
    QTask* ptExcluded;
};

void PhysicsObj_RegisterTaskType(void);
void PhysicsObj_UnregisterTaskType(void);
uint16 PhysicsObj_GetTaskType(void);
uint16 PhysicsObj_GetHitEvent(void);
uint16 PhysicsObj_GetMoveEvent(void);
uint16 PhysicsObj_GetUpdateOrientationEvent(void);

// Set-up from the derived type's Create: the default box of mass 1000, a force list of 32, no
// contact points, the last pose from the object.
void PhysicsObj_InitBody(PhysicsObj* ptObj);
// Applies a physics type; null gives the default box without contact points.
void PhysicsObj_SetPhysicsType(PhysicsObjType* ptType, PhysicsObj* ptObj);
// Clears the type and frees the body.
void PhysicsObj_Release(PhysicsObj* ptObj);
// One tick of simulation. Without a physics type the body's own mass is pulled down.
void PhysicsObj_Step(PhysicsObj* ptObj, float vGravity, float vLinearDamping, float vAngularDamping, World* ptWorld,
                     uint16 eFilterEvent, void* pxFilterContext);
// The same tick with the objects of a search made by PhysicsObj_CollectNear earlier in the tick,
// for a derived type that traces near the body before its step (a batch reaching outside them
// searches the tree itself); ptNear is used up.
void PhysicsObj_StepAmong(PhysicsObj* ptObj, float vGravity, float vLinearDamping, float vAngularDamping,
                          WorldCandidates* ptNear, uint16 eFilterEvent, void* pxFilterContext);
// The one search of the world tree for a step: round the body as far as its contact traces, move
// and ground probes reach, and over the given box too (null: none) for the derived type's own
// traces. Nothing may move between it and the step but the body itself.
void PhysicsObj_CollectNear(PhysicsObj* ptObj, World* ptWorld, const Vector3d* ptAlsoMin, const Vector3d* ptAlsoMax,
                            WorldCandidates* ptNear);
// True when the object sleeps; reads and clears isDisturbed. An object without a type never sleeps.
int PhysicsObj_IsAtRest(PhysicsObj* ptObj);

// The impulse of a contact at offset r (world axes) with normal n, restitution e and approach J.
void PhysicsObj_ApplyImpulse(PhysicsObj* ptObj, const Vector3* pvOffset, const Vector3* pvNormal, float vRestitution,
                             float vApproach);
// Friction against the motion in the plane of the normal.
void PhysicsObj_ApplyFriction(PhysicsObj* ptObj, const Vector3* pvNormal, float vGravity, float vFriction,
                              float vAngularDamping);

// The type's values as the step reads them.
float PhysicsObjType_GetMass(const PhysicsObjType* ptType);
float PhysicsObjType_GetRestSpeed(const PhysicsObjType* ptType);
float PhysicsObjType_GetRestSpinSquared(const PhysicsObjType* ptType);
