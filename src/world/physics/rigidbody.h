// Rigid bodies: the small dynamics record every simulated object carries - mass, principal
// inertia, velocities, angular momentum and the forces gathered during one game tick - with the
// inertia of simple solid shapes, one tick of integration, the velocity of a body point and the
// flat-surface force model of drag and lift.
//
// Units: world units (4096 a metre) and game ticks (30 a second); velocities per tick, angular
// velocities in radians per tick, forces as mass times those accelerations. The body's orientation
// (a Matrix3, body vector b -> world vector R b) and position belong to its owner and are passed in.
// Forces live for one tick: added during it, consumed by RigidBody_Integrate.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

// One force of the tick, both vectors in body axes, vPoint relative to the centre of mass.
struct RigidBodyForce {
    Vector3 vForce;
    Vector3 vPoint;
};

struct RigidBody {
    float vMass;
    float vInvMass;
    float vSpeed;               // fast length of vVelocity
    float avInvInertia[3];      // inverse principal moments about body x, y, z
    Vector3 vVelocity;          // world axes
    Vector3 vDirection;         // vVelocity normalised; zero while vSpeed is not positive
    Vector3 vAngularMomentum;   // body axes
    Vector3 vLastForce;         // sum of the last integration's forces, body axes
    Vector3 vAngularVelocity;   // world axes
    RigidBodyForce* ptForces;
    int32 nForceCapacity;
    int32 nForces;
    int32 nLastForces;
};

// A flat surface of the drag and lift model: factor (area times coefficient), unit normal and point
// in body axes.
struct PhysicsSurface {
    float vFactor;
    Vector3 vNormal;
    Vector3 vPoint;
};

// Shape initialisers: mass, inverse mass and inverse principal moments; velocities, momentum, last
// force and both force counts cleared; the force list kept. The ...WithForces forms also allocate a
// list of nForces entries (none below 1) in place of the one held.
void RigidBody_Init(RigidBody* ptBody, float vMass, float vIx, float vIy, float vIz);
void RigidBody_InitBox(RigidBody* ptBody, float vMass, float vA, float vB, float vC);
void RigidBody_InitEllipsoid(RigidBody* ptBody, float vMass, float vA, float vB, float vC);
void RigidBody_InitSphere(RigidBody* ptBody, float vMass, float vRadius);
// Axis 0, 1 or 2 (x, y, z); any other is fatal "Illegal cylinder direction" / "Illegal cone direction".
void RigidBody_InitCylinder(RigidBody* ptBody, float vMass, float vLength, float vRadius, int32 nAxis);
void RigidBody_InitCone(RigidBody* ptBody, float vMass, float vHeight, float vRadius, int32 nAxis);
void RigidBody_InitCylinderX(RigidBody* ptBody, float vMass, float vLength, float vRadius);
void RigidBody_InitCylinderY(RigidBody* ptBody, float vMass, float vLength, float vRadius);
void RigidBody_InitCylinderZ(RigidBody* ptBody, float vMass, float vLength, float vRadius);
void RigidBody_InitConeX(RigidBody* ptBody, float vMass, float vHeight, float vRadius);
void RigidBody_InitConeY(RigidBody* ptBody, float vMass, float vHeight, float vRadius);
void RigidBody_InitConeZ(RigidBody* ptBody, float vMass, float vHeight, float vRadius);
void RigidBody_InitWithForces(RigidBody* ptBody, float vMass, float vIx, float vIy, float vIz, int32 nForces);
void RigidBody_InitBoxWithForces(RigidBody* ptBody, float vMass, float vA, float vB, float vC, int32 nForces);
void RigidBody_InitEllipsoidWithForces(RigidBody* ptBody, float vMass, float vA, float vB, float vC, int32 nForces);
void RigidBody_InitSphereWithForces(RigidBody* ptBody, float vMass, float vRadius, int32 nForces);
void RigidBody_InitCylinderWithForces(RigidBody* ptBody, float vMass, float vLength, float vRadius, int32 nAxis,
                                      int32 nForces);
void RigidBody_InitConeWithForces(RigidBody* ptBody, float vMass, float vHeight, float vRadius, int32 nAxis,
                                  int32 nForces);

// Frees the force list and clears the whole record.
void RigidBody_Free(RigidBody* ptBody);
// Clears velocities, momentum, last force and both force counts; mass, inertia and list stay.
void RigidBody_Clear(RigidBody* ptBody);
// Appends one force; 0 (and a warning) when the list is full, so nothing is written past its end.
int RigidBody_AddForce(RigidBody* ptBody, const RigidBodyForce* ptForce);
// vSpeed and vDirection from vVelocity.
void RigidBody_UpdateSpinAxis(RigidBody* ptBody);
// vVelocity + vAngularVelocity x vOffset (vOffset in world axes from the centre of mass).
void RigidBody_AngularPointVelocity(const RigidBody* ptBody, const Vector3* pvOffset, Vector3* pvOut);
// One tick: forces to velocities, angular velocity to orientation (product count reset to 0).
void RigidBody_Integrate(Matrix3* ptOrientation, RigidBody* ptBody);
// One force per surface facing the flow (vFlow: world velocity of the object relative to the medium).
void RigidBody_AddSurfaceForces(const Vector3* pvFlow, const Matrix3* ptOrientation, RigidBody* ptBody,
                                const PhysicsSurface* patSurfaces, int32 nSurfaces, float vCoefficient);
// The contact response of a vehicle's surfaces to a flow: for each surface of positive factor, its
// factor x |direction|^2 x vFactor x (unit direction . normal) along its normal at its point. The
// vehicles hand their negated velocity for air resistance and the fins' response.
inline void Physics_ResolveContact(const Vector3* pvDirection, const Matrix3* ptOrientation, RigidBody* ptBody,
                                   const PhysicsSurface* patPoints, int32 nPoints, float vFactor) {
    RigidBody_AddSurfaceForces(pvDirection, ptOrientation, ptBody, patPoints, nPoints, vFactor);
}
// Fills a surface; the direction is normalised unless it is zero.
void PhysicsSurface_Set(PhysicsSurface* ptSurface, float vFactor, const Vector3* pvPoint, const Vector3* pvDirection);
