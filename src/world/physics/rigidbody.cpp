// Rigid bodies: shape inertia, one tick of integration and the surface force model. Called by the
// physics objects' step and by the vehicles; main thread only. Invariant: nForces never exceeds
// nForceCapacity (RigidBody_AddForce refuses a force the list has no room for).
#include "world/physics/rigidbody.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "base/quaternion.h"

// R v and R^T v for a row-major orientation.
static inline Vector3 RigidBody_Rotate(const Matrix3* R, const Vector3& v) {
    // Takes a vector from body axes to world axes when R is the body's orientation.
    const float* m = R->avM;
    return Vector3{m[0] * v.vX + m[1] * v.vY + m[2] * v.vZ, m[3] * v.vX + m[4] * v.vY + m[5] * v.vZ,
                   m[6] * v.vX + m[7] * v.vY + m[8] * v.vZ};
}
static inline Vector3 RigidBody_RotateBack(const Matrix3* R, const Vector3& v) {
    // Multiplies by the transpose, which for a pure rotation is the inverse, so it takes world
    // axes back to body axes.
    const float* m = R->avM;
    return Vector3{m[0] * v.vX + m[3] * v.vY + m[6] * v.vZ, m[1] * v.vX + m[4] * v.vY + m[7] * v.vZ,
                   m[2] * v.vX + m[5] * v.vY + m[8] * v.vZ};
}

/*
==============================================================================
SHAPES
==============================================================================
*/

void RigidBody_Clear(RigidBody* ptBody) {
    // Brings the body to rest and drops pending forces, but keeps mass, inertia, the force list's
    // memory and its capacity.
    ptBody->vSpeed = 0.0f;
    Vector3_Zero(&ptBody->vVelocity);
    Vector3_Zero(&ptBody->vDirection);
    Vector3_Zero(&ptBody->vAngularMomentum);
    Vector3_Zero(&ptBody->vLastForce);
    Vector3_Zero(&ptBody->vAngularVelocity);
    ptBody->nForces = 0;
    ptBody->nLastForces = 0;
}

// Mass and moments are stored as inverses, so none of them may be 0; a mass of 1000 gives 0.001.
// The moments are about the body's own x, y and z axes. Any motion the body had is lost.
void RigidBody_Init(RigidBody* ptBody, float vMass, float vIx, float vIy, float vIz) {
    ptBody->vMass = vMass;
    ptBody->vInvMass = 1.0f / vMass;
    ptBody->avInvInertia[0] = 1.0f / vIx;
    ptBody->avInvInertia[1] = 1.0f / vIy;
    ptBody->avInvInertia[2] = 1.0f / vIz;
    RigidBody_Clear(ptBody);
}

// a, b and c are the full edge lengths along x, y and z. With m = 12 and edges 1, 2, 3 the moments
// are 13, 10 and 5.
void RigidBody_InitBox(RigidBody* ptBody, float m, float a, float b, float c) {
    RigidBody_Init(ptBody, m, m * (b * b + c * c) / 12.0f, m * (a * a + c * c) / 12.0f, m * (a * a + b * b) / 12.0f);
}

// Here a, b and c are half axes, not full lengths as for the box; with all three equal to r the
// result is that of the sphere.
void RigidBody_InitEllipsoid(RigidBody* ptBody, float m, float a, float b, float c) {
    RigidBody_Init(ptBody, m, m * (b * b + c * c) / 5.0f, m * (a * a + c * c) / 5.0f, m * (a * a + b * b) / 5.0f);
}

void RigidBody_InitSphere(RigidBody* ptBody, float m, float r) {
    float I = 2.0f * m * r * r / 5.0f;
    RigidBody_Init(ptBody, m, I, I, I);
}

// The moments of a solid of revolution: vAxial about the axis, vOther about the two others.
static void RigidBody_InitAxial(RigidBody* ptBody, float m, float vAxial, float vOther, int32 nAxis) {
    float av[3] = {vOther, vOther, vOther};
    // The axis index is used unchecked here; the cylinder and cone set-ups have to refuse anything
    // outside 0 to 2 first.
    av[nAxis] = vAxial;
    RigidBody_Init(ptBody, m, av[0], av[1], av[2]);
}

// h is the full height. With m = 12, h = 2, r = 1 and axis 0 the moments are 6 about x and 7 about
// y and z.
void RigidBody_InitCylinder(RigidBody* ptBody, float m, float h, float r, int32 nAxis) {
    if ((uint32)nAxis > 2) Error_FatalExit("Illegal cylinder direction");
    RigidBody_InitAxial(ptBody, m, m * r * r / 2.0f, m * (h * h + 3.0f * r * r) / 12.0f, nAxis);
}

// The moments are taken about the centre of mass, which in a solid cone lies a quarter of the
// height above the base, not at its middle.
void RigidBody_InitCone(RigidBody* ptBody, float m, float h, float r, int32 nAxis) {
    if ((uint32)nAxis > 2) Error_FatalExit("Illegal cone direction");
    RigidBody_InitAxial(ptBody, m, 3.0f * m * r * r / 10.0f, 3.0f * m * (h * h + 4.0f * r * r) / 80.0f, nAxis);
}

void RigidBody_InitCylinderX(RigidBody* p, float m, float h, float r) { RigidBody_InitCylinder(p, m, h, r, 0); }
void RigidBody_InitCylinderY(RigidBody* p, float m, float h, float r) { RigidBody_InitCylinder(p, m, h, r, 1); }
void RigidBody_InitCylinderZ(RigidBody* p, float m, float h, float r) { RigidBody_InitCylinder(p, m, h, r, 2); }
void RigidBody_InitConeX(RigidBody* p, float m, float h, float r) { RigidBody_InitCone(p, m, h, r, 0); }
void RigidBody_InitConeY(RigidBody* p, float m, float h, float r) { RigidBody_InitCone(p, m, h, r, 1); }
void RigidBody_InitConeZ(RigidBody* p, float m, float h, float r) { RigidBody_InitCone(p, m, h, r, 2); }

// A new force list of nForces entries in place of the one held (none below 1).
static void RigidBody_AllocForces(RigidBody* ptBody, int32 nForces) {
    // Frees whatever the body held, so ptForces must already be valid or null: zero a new body
    // before its first set-up with forces.
    Mem_Free(ptBody->ptForces);
    ptBody->ptForces = nullptr;
    ptBody->nForceCapacity = 0;
    if (nForces < 1) return;
    ptBody->ptForces = static_cast<RigidBodyForce*>(MEM_ALLOC(nForces * (int32)sizeof(RigidBodyForce), 4));
    ptBody->nForceCapacity = nForces;
}

// The list is replaced first and the shape set second, because only the clearing inside
// RigidBody_Init resets nForces. With 20 forces pending and a new list of 8, the count would
// otherwise exceed the capacity. The other set-ups with forces rely on the same order.
void RigidBody_InitWithForces(RigidBody* p, float m, float x, float y, float z, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_Init(p, m, x, y, z);
}
void RigidBody_InitBoxWithForces(RigidBody* p, float m, float a, float b, float c, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_InitBox(p, m, a, b, c);
}
void RigidBody_InitEllipsoidWithForces(RigidBody* p, float m, float a, float b, float c, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_InitEllipsoid(p, m, a, b, c);
}
void RigidBody_InitSphereWithForces(RigidBody* p, float m, float r, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_InitSphere(p, m, r);
}
void RigidBody_InitCylinderWithForces(RigidBody* p, float m, float h, float r, int32 nAxis, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_InitCylinder(p, m, h, r, nAxis);
}
void RigidBody_InitConeWithForces(RigidBody* p, float m, float h, float r, int32 nAxis, int32 n) {
    RigidBody_AllocForces(p, n);
    RigidBody_InitCone(p, m, h, r, nAxis);
}

// Zeroes mass and inertia along with the list, so the body needs a full set-up before it is used
// again.
void RigidBody_Free(RigidBody* ptBody) {
    Mem_Free(ptBody->ptForces);
    memset(ptBody, 0, sizeof(*ptBody));
}

/*
==============================================================================
FORCES AND INTEGRATION
==============================================================================
*/

// A vector copied a float at a time (the compiler would otherwise join the loads into one).
static inline void RigidBody_CopyVector(Vector3* ptTo, const Vector3* ptFrom) {
    float x = ptFrom->vX, y = ptFrom->vY, z = ptFrom->vZ;
#if defined(__GNUC__) && defined(__x86_64__)
    // Emits no instruction; it only tells the compiler that each float may have changed in its
    // register, which keeps it from merging the three copies.
    __asm__("" : "+x"(x), "+x"(y), "+x"(z));
#endif
    ptTo->vX = x, ptTo->vY = y, ptTo->vZ = z;
}

// Force and point are in body axes, the point relative to the centre of mass. The force is copied,
// so the caller may pass a local. Returns 1 when it was taken; with a capacity of 32 the 33rd
// force of a tick is dropped and gives 0.
int RigidBody_AddForce(RigidBody* ptBody, const RigidBodyForce* ptForce) {
    if (ptBody->nForces >= ptBody->nForceCapacity) {
        Error_Warning("RigidBody: the force list holds %d forces a tick; force dropped", ptBody->nForceCapacity);
        return 0;
    }
    // Copied by its parts: the callers build the force a float at a time, and a wide copy of it
    // stalled waiting for those stores.
    RigidBodyForce* ptTo = &ptBody->ptForces[ptBody->nForces++];
    RigidBody_CopyVector(&ptTo->vForce, &ptForce->vForce);
    RigidBody_CopyVector(&ptTo->vPoint, &ptForce->vPoint);
    return 1;
}

// Works on the linear velocity, not the spin: it derives vSpeed and the unit vector vDirection
// from vVelocity. Both go stale when vVelocity is written directly, until this runs again. A body
// at rest gets a zero direction.
void RigidBody_UpdateSpinAxis(RigidBody* ptBody) {
    ptBody->vSpeed = Math_Vec3fFastLength(&ptBody->vVelocity);
    if (ptBody->vSpeed > 0.0f) {
        float vLength = Vector3_Length(&ptBody->vVelocity);
        ptBody->vDirection = ptBody->vVelocity;
        if (vLength > 0.0f) Vector3_Scale(&ptBody->vDirection, 1.0f / vLength);
    } else {
        Vector3_Zero(&ptBody->vDirection);
    }
}

// Gives the whole velocity of a point on the body, linear part included. The offset is in world
// axes like the angular velocity: with velocity (1, 0, 0), spin (0, 0, 2) and offset (3, 0, 0) the
// result is (1, 6, 0).
void RigidBody_AngularPointVelocity(const RigidBody* ptBody, const Vector3* pvOffset, Vector3* pvOut) {
    Vector3 w;
    Vector3_Cross(&w, &ptBody->vAngularVelocity, pvOffset);
    Vector3_Add(pvOut, &ptBody->vVelocity, &w);
}

// Turns the tick's collected forces into new velocity and orientation; moving the position is left
// to the caller. The time step is one tick, so no factor for it appears: a force of 5000 on a mass
// of 1000 adds 5 to the velocity.
void RigidBody_Integrate(Matrix3* ptOrientation, RigidBody* ptBody) {
    Vector3 F{0, 0, 0}, T{0, 0, 0};
    for (int32 i = 0; i < ptBody->nForces; i++) {
        const RigidBodyForce* f = &ptBody->ptForces[i];
        Vector3_Add(&F, &F, &f->vForce);
        // A force at the centre of mass, or a zero force, has no torque, so the cross product is
        // skipped.
        if (!Vector3_IsZero(&f->vForce) && !Vector3_IsZero(&f->vPoint)) {
            Vector3 t;
            Vector3_Cross(&t, &f->vPoint, &f->vForce);
            Vector3_Add(&T, &T, &t);
        }
    }
    ptBody->nLastForces = ptBody->nForces;
    // Saved before the scaling below overwrites F, so it holds the total force in body axes, not
    // the acceleration.
    ptBody->vLastForce = F;
    // A force acts for one tick only; a lasting one has to be added again before each call.
    ptBody->nForces = 0;
    Vector3_Scale(&F, ptBody->vInvMass);
    // Forces are summed in body axes but the velocity is in world axes. This uses the orientation
    // from before this tick's turn.
    Vector3 a = RigidBody_Rotate(ptOrientation, F);
    Vector3_Add(&ptBody->vVelocity, &ptBody->vVelocity, &a);
    Vector3_Add(&ptBody->vAngularMomentum, &ptBody->vAngularMomentum, &T);
    // Without angular momentum the orientation is left exactly as it is (no renormalisation).
    if (!Vector3_IsZero(&ptBody->vAngularMomentum)) {
        const Vector3& L = ptBody->vAngularMomentum;
        // The momentum is kept in body axes, where the inertia is just three values; only the
        // resulting spin is turned into world axes.
        Vector3 wBody{ptBody->avInvInertia[0] * L.vX, ptBody->avInvInertia[1] * L.vY, ptBody->avInvInertia[2] * L.vZ};
        Vector3 w = RigidBody_Rotate(ptOrientation, wBody);
        ptBody->vAngularVelocity = w;
        // q <- q + 1/2 (0, w) q with w in world axes: the world-frame derivative of the orientation.
        Quaternion q, d;
        Math_QuatFromMatrix(&q, ptOrientation);
        // All four changes are computed from the old q before any is added. From the identity, a
        // spin of 0.2 about z gives z = 0.1 and w = 1, which after normalising is a turn of about
        // 0.199.
        d.vW = -0.5f * (w.vX * q.vX + w.vY * q.vY + w.vZ * q.vZ);
        d.vX = 0.5f * (w.vX * q.vW + w.vY * q.vZ - w.vZ * q.vY);
        d.vY = 0.5f * (w.vY * q.vW + w.vZ * q.vX - w.vX * q.vZ);
        d.vZ = 0.5f * (w.vZ * q.vW + w.vX * q.vY - w.vY * q.vX);
        q.vX += d.vX;
        q.vY += d.vY;
        q.vZ += d.vZ;
        q.vW += d.vW;
        // Twice in single precision: the second pass takes out what the first one's rounding left.
        Math_QuatNormalize(&q, &q);
        Math_QuatNormalize(&q, &q);
        Matrix3_FromQuaternion(ptOrientation, &q);
        ptOrientation->nCount = 0;
    }
    RigidBody_UpdateSpinAxis(ptBody);
}

// The flow comes in world axes and is turned into body axes, where the surfaces' points and
// normals are given. Strength grows with the square of the flow speed.
void RigidBody_AddSurfaceForces(const Vector3* pvFlow, const Matrix3* ptOrientation, RigidBody* ptBody,
                                const PhysicsSurface* patSurfaces, int32 nSurfaces, float vCoefficient) {
    Vector3 d = RigidBody_RotateBack(ptOrientation, *pvFlow);
    float vFast = Math_Vec3fFastLength(&d);
    float k = vFast * vFast * vCoefficient;
    // Written as a negation so that a NaN leaves here too, along with a zero flow and a
    // coefficient of 0 or less.
    if (!(k > 0.0f)) return;
    float vLength = Vector3_Length(&d);
    if (vLength > 0.0f) Vector3_Scale(&d, 1.0f / vLength);
    for (int32 i = 0; i < nSurfaces; i++) {
        const PhysicsSurface* s = &patSurfaces[i];
        if (!(s->vFactor > 0.0f)) continue;
        RigidBodyForce f;
        f.vForce = s->vNormal;
        // The dot product gives strength and sign, so either face is pushed along with the flow
        // and an edge-on surface gets nothing. A flow of 10 with coefficient 0.5 makes k = 50; a
        // dot product of -0.5 and factor 2 then give -50 times the normal.
        Vector3_Scale(&f.vForce, k * Vector3_Dot(&d, &s->vNormal) * s->vFactor);
        f.vPoint = s->vPoint;
        // Each surface with a positive factor takes one entry of the force list, so the capacity
        // must leave room for them beside the tick's other forces.
        RigidBody_AddForce(ptBody, &f);
    }
}

void PhysicsSurface_Set(PhysicsSurface* ptSurface, float vFactor, const Vector3* pvPoint, const Vector3* pvDirection) {
    ptSurface->vFactor = vFactor;
    ptSurface->vPoint = *pvPoint;
    ptSurface->vNormal = *pvDirection;
    // A zero direction stays zero, and the surface then yields a zero force.
    if (!Vector3_IsZero(&ptSurface->vNormal)) Vector3_Normalize(&ptSurface->vNormal);
}
