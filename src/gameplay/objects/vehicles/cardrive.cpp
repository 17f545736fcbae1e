// The car's driving physics: the car part of its physics type, the smoothing of thrust and
// steering, the wheels' ground traces, springs, drive and tyre friction, the air resistance and the
// body step. Runs inside the car's "UpdateAnimData" while the animation advances.
#include <cmath>
#include <cstring>

#include "gameplay/objects/vehicles/car.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// Moves a car by one physics step. Car_PhysicsStep smooths thrust and steering, lets
// Car_WheelContacts trace the wheels and add spring forces, adds air resistance and then has the
// body step act on the sum. Each grounded wheel goes on to Car_DriveWheel for engine force and
// tyre friction. Forces and their points are given in car axes, while ground normals and
// velocities are in world axes, so vectors are rotated between the two. The numbers come from the
// type block that Car_ParseType fills, and Car_CountWheels must have run before the first step.
static const float car_vPi = 3.14159265f;

static inline ModelObj* Car_Model(Car* c) { return &c->tVehicle.tPhysics.tRigid.tModelObj; }
static inline PhysicsObj* Car_Physics(Car* c) { return &c->tVehicle.tPhysics; }

static Vector3 Car_Rotate(const Matrix3* R, const Vector3& v) {
    Vector3 o;
    ModelObj_MulVector(&o, R, &v);
    return o;
}
// The transposed matrix undoes Car_Rotate because an orientation's axes are at right angles and of
// length 1.
static Vector3 Car_RotateBack(const Matrix3* R, const Vector3& v) {
    Vector3 o;
    ModelObj_MulVectorTransposed(&o, R, &v);
    return o;
}
// Turns a vector of the car's axes about its up axis.
static Vector3 Car_TurnZ(const Vector3& v, float a) {
    // A positive angle turns the side axis towards the forward axis: (1, 0, 0) turned by a quarter
    // circle becomes (0, 1, 0).
    const float c = cosf(a), s = sinf(a);
    return Vector3{v.vX * c - v.vY * s, v.vX * s + v.vY * c, v.vZ};
}

/*
==============================================================================
THE PHYSICS TYPE
==============================================================================
*/

int Car_ParseType(ScriptArgList* a, CarPhysicsType* b, int32* pnIndex, const char* zModel) {
    int32 i = *pnIndex;
    if (!Script_IsArgumentValid(a, i)) {
        Script_Warning("DefinePhysicsObjType: %s: the car values are missing", zModel);
        return 0;
    }
    int32 nWheels = Script_GetIntArg(a, i++);
    if (nWheels < 0) nWheels = 0;
    if (nWheels > CAR_MAX_WHEELS)
        Script_Warning("DefinePhysicsObjType: %s has %d wheels, the car keeps the first %d", zModel, nWheels,
                       CAR_MAX_WHEELS);
    // Tests the last value needed, the explosion point count: six values a wheel, then height
    // offset, two switches and the sound. With 4 wheels that is 28 places after the wheel count.
    if (!Script_IsArgumentValid(a, i + 6 * nWheels + 4)) {
        Script_Warning("DefinePhysicsObjType: %s: %d wheels announced, too few values follow", zModel, nWheels);
        *pnIndex = i;
        return 0;
    }
    b->nWheels = nWheels < CAR_MAX_WHEELS ? nWheels : CAR_MAX_WHEELS;
    // Runs over the announced number, not the number kept, so that i ends up behind the whole list
    // and the following values are read from the right places.
    for (int32 w = 0; w < nWheels; w++) {
        CarWheelType t;
        t.isSteered = (uint8)Script_GetIntArg(a, i++);
        t.isDriven = (uint8)Script_GetIntArg(a, i++);
        t.vMaxSteer = (float)Script_GetFloatArg(a, i++);
        t.nSlot = Script_GetIntArg(a, i++);
        t.vSuspension = (float)Script_GetFloatArg(a, i++) * 4096.0f;
        t.vSpring = (float)Script_GetFloatArg(a, i++);
        if (w < CAR_MAX_WHEELS) b->atWheel[w] = t;
    }
    b->vHeightOffset = (float)Script_GetFloatArg(a, i++) * 4096.0f;
    b->isSeparateWheels = (uint8)Script_GetIntArg(a, i++);
    b->isDifferential = (uint8)Script_GetIntArg(a, i++);
    Script_GetStringArg(a, i++, b->zEngineSound, CAR_SOUND_NAME_SIZE);
    int32 nPoints = Script_IsArgumentValid(a, i) ? Script_GetIntArg(a, i++) : 0;
    if (nPoints < 0) nPoints = 0;
    if (nPoints > CAR_MAX_EXPLOSION_POINTS)
        Script_Warning("DefinePhysicsObjType: %s has %d explosion points, the car keeps the first %d", zModel, nPoints,
                       CAR_MAX_EXPLOSION_POINTS);
    // The value after the points is the wreck's model name, so this one test covers both. On
    // failure the wheels already stored remain in the block, but no points do.
    if (!Script_IsArgumentValid(a, i + nPoints)) {
        Script_Warning("DefinePhysicsObjType: %s: %d explosion points announced, too few values follow", zModel,
                       nPoints);
        b->nExplosionPoints = 0;
        *pnIndex = i;
        return 0;
    }
    b->nExplosionPoints = nPoints < CAR_MAX_EXPLOSION_POINTS ? nPoints : CAR_MAX_EXPLOSION_POINTS;
    for (int32 k = 0; k < nPoints; k++) {
        int32 n = Script_GetIntArg(a, i++);
        if (k < CAR_MAX_EXPLOSION_POINTS) b->anExplosionPoint[k] = n;
    }
    Script_GetStringArg(a, i++, b->zDestroyedModel, CAR_MODEL_NAME_SIZE);
    *pnIndex = i;
    return 1;
}

const CarPhysicsType* Car_GetPhysicsType(const Car* c) {
    const PhysicsObjType* t = c->tVehicle.tPhysics.ptPhysicsType;
    return t ? static_cast<const CarPhysicsType*>(t->pxTypeBlock) : nullptr;
}

int32 Car_WheelSlot(const CarWheelType* w) {
    // A slot of -10 decodes to 0 and -13 to 3. One of -1 gives -9, which becomes huge as an
    // unsigned number, so a single comparison rejects both ends of the range.
    int32 k = w->nSlot < 0 ? -10 - w->nSlot : w->nSlot;
    return (uint32)k < (uint32)PHYSICSOBJ_MAX_CONTACTS ? k : -1;
}

void Car_CountWheels(Car* c) {
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    c->nWheels = c->nSteeredWheels = c->nDrivenWheels = 0;
    // All 16 bytes are cleared first, so a type with fewer wheels leaves none enabled from before.
    for (CarWheelState& s : c->atWheel) s.isEnabled = 0;
    if (!t) return;
    // With separate wheels no wheel is traced, yet the steered and driven ones are still counted.
    c->nWheels = t->isSeparateWheels ? 0 : t->nWheels;
    for (int32 i = 0; i < t->nWheels; i++) {
        c->nSteeredWheels += t->atWheel[i].isSteered != 0;
        c->nDrivenWheels += t->atWheel[i].isDriven != 0;
        c->atWheel[i].isEnabled = (uint8)!t->isSeparateWheels;
    }
}

void Car_ApplyHeightOffset(Car* c) {
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    if (!t) return;
    for (int32 i = 0; i < t->nWheels; i++) {
        if (t->atWheel[i].nSlot < 0 || t->atWheel[i].nSlot >= PHYSICSOBJ_MAX_CONTACTS) continue;
        // Subtracts from the stored point, so a second call would lower the wheels again; call it
        // once for each fresh set of contact points.
        Car_Physics(c)->atContact[t->atWheel[i].nSlot].vModelPoint.vZ -= t->vHeightOffset;
    }
}

// Weakens the drive on one side in a turn: for side 1, steering 0.25 gives 0.5, 0.5 gives 0 and
// full steering gives -1, which drives that wheel backwards. Side 0 mirrors this for negative
// steering.
float Car_DifferentialFactor(float x, int32 nSide) {
    if (x > 0.01f && nSide == 1) return (0.5f - x) * 2.0f;
    if (x < -0.01f && nSide == 0) return (x + 0.5f) * 2.0f;
    return 1.0f;
}

// The trace starts 4096 above the fully compressed wheel, so ground at the lowest point of travel
// lies at L + 4096. With L 2000, a distance of 5096 gives a compression of 1000, while 3000 gives
// the full 2000 and reports bottoming out.
int Car_WheelCompression(int isHit, float d, float L, float* pvCompression, int* pisBottomed) {
    *pisBottomed = 0;
    *pvCompression = 0.0f;
    if (!isHit || d == 4096.0f || d >= L + 4096.0f) return 0;
    if (d < 4096.0f) {
        *pvCompression = L;
        *pisBottomed = 1;
        return 1;
    }
    *pvCompression = L + 4096.0f - d;
    return 1;
}

float Car_SmoothCompression(float vOld, float vNew) {
    // Tiny changes are ignored so the value comes to rest. A rise is taken at once; a fall keeps 5
    // percent of the old value, so 100 dropping to 0 gives 5 first.
    if (fabsf(vNew - vOld) <= 0.001f) return vOld;
    return vNew > vOld ? vNew : 0.05f * vOld + 0.95f * vNew;
}

/*
==============================================================================
THE STEP
==============================================================================
*/

// Drive and tyre friction of one wheel on the ground.
static void Car_DriveWheel(Car* c, const CarPhysicsType* t, int32 i, int32 k) {
    // Needs a wheel whose contact was found in this step, as it reads the normal and point
    // Car_WheelContacts has just stored.
    PhysicsObj* P = Car_Physics(c);
    RigidBody* B = &P->tBody;
    const Matrix3* R = &Car_Model(c)->tOrientation;
    const CarWheelType* w = &t->atWheel[i];
    PhysicsContact* s = &P->atContact[k];
    const CarWheelState* ws = &c->atWheel[i];
    const float vMass = B->vMass;
    // The steering angle in radians: 30 degrees of lock at steering -0.5 gives -15 degrees.
    const float a = w->vMaxSteer * car_vPi / 180.0f * c->vSteering;
    const Vector3 n = ws->vNormal;
    if (w->isDriven && (c->vRealThrust != 0.0f || c->isForceZ) && c->nDrivenWheels > 0) {
        // The engine force is shared equally among the driven wheels, so the count must match the
        // type.
        float F = t->tVehicle.avParam[7] * c->vRealThrust * CAR_GRAVITY / (float)c->nDrivenWheels;
        if (t->isDifferential) F *= Car_DifferentialFactor(c->vSteering, s->anTypeValue[0]);
        const Vector3 f{R->avM[1], R->avM[4], R->avM[7]};
        Vector3 nf, dir;
        Vector3_Cross(&nf, &n, &f);
        // The two cross products leave the part of the forward axis that lies along the ground. It
        // is not stretched back to length 1, so a nose 30 degrees off the surface keeps about 0.87
        // of the force.
        Vector3_Cross(&dir, &nf, &n);
        // The car's speed is taken off the force, so the push fades as the car gets faster and
        // turns into a drag once speed exceeds it.
        Vector3_Scale(&dir, F - B->vSpeed);
        RigidBodyForce tForce;
        tForce.vForce = Car_TurnZ(Car_RotateBack(R, dir), -a);
        tForce.vPoint = ws->vPoint;
        RigidBody_AddForce(B, &tForce);
    }
    float g = s->vFriction, h = s->vFriction2;
    if (c->isBrake) {
        // Applied once for each grounded wheel, so four wheels leave about 0.81 of the thrust
        // after one step, and later wheels already drive with less.
        c->vRealThrust *= 0.95f;
        // Braking gives the rolling direction the same friction factor as the sideways one.
        h = g;
    }
    const float vSteer = w->isSteered ? a : 0.0f;
    Vector3 o = Car_Rotate(R, ws->vPoint), u;
    RigidBody_AngularPointVelocity(B, &o, &u);
    Vector3 un = n;
    // Takes out the motion along the normal; what is left is the wheel's slide over the ground.
    Vector3_Scale(&un, Vector3_Dot(&u, &n));
    Vector3_Sub(&u, &u, &un);
    const float vGround = Vector3_Length(&u);
    const float vLoad = vMass * CAR_GRAVITY * n.vZ;
    Vector3 d{0, 0, 0};
    // Friction points against the slide. A wheel at rest keeps the zero vector, which avoids a
    // division by zero.
    if (vGround > 0.0f) d = Vector3{-u.vX / vGround, -u.vY / vGround, -u.vZ / vGround};
    // The wheel's frame is the car's turned by -a (positive steering turns right, as the drive).
    d = Car_TurnZ(Car_RotateBack(R, d), vSteer);
    d.vX *= g;
    d.vY *= h;
    d = Car_TurnZ(d, -vSteer);
    RigidBodyForce tForce;
    tForce.vForce = d;
    // On flat ground the limit is about 178 units a tick. Above it friction is a fixed 0.24 of the
    // load; below it friction grows with the slide, so it fades out as the wheel comes to rest
    // instead of pushing it back.
    Vector3_Scale(&tForce.vForce, vGround > 4.0f * vLoad / vMass ? vLoad * 0.24f : vMass * vGround * 0.1f);
    tForce.vPoint = ws->vPoint;
    RigidBody_AddForce(B, &tForce);
}

static void Car_WheelContacts(Car* c, const CarPhysicsType* t, World* ptWorld) {
    PhysicsObj* P = Car_Physics(c);
    ModelObj* M = Car_Model(c);
    const Matrix3* R = &M->tOrientation;
    const Vector3d& tAt = M->tDynCubeObj.tQObj.tPosition;
    Vector3d atStart[CAR_MAX_WHEELS], atEnd[CAR_MAX_WHEELS];
    TraceResult atResult[CAR_MAX_WHEELS];
    // Traced wheels are packed without gaps, and anWheel leads from a trace back to its wheel
    // record.
    int32 anWheel[CAR_MAX_WHEELS], n = 0;
    for (int32 i = 0; i < t->nWheels; i++) {
        const CarWheelType* w = &t->atWheel[i];
        if (w->nSlot < 0 || w->nSlot >= PHYSICSOBJ_MAX_CONTACTS) continue;
        PhysicsContact* s = &P->atContact[w->nSlot];
        // The wheel's own trace holds the car up on its spring: the body step leaves the slot alone
        // (it would stand the car on the slot's point and the spring would never compress).
        s->isEnabled = 0;
        if (!c->atWheel[i].isEnabled) {
            // Clears the contact of a wheel that is no longer traced, so no old hit remains.
            s->isHit = c->atWheel[i].isContact = 0;
            continue;
        }
        const Vector3 o = Car_Rotate(R, s->vModelPoint);
        const Vector3d p{tAt.vX + o.vX, tAt.vY + o.vY, tAt.vZ + o.vZ};
        // The trace runs along the world's vertical, not the car's. Starting above the compressed
        // wheel lets it find ground that the wheel has already sunk into.
        atStart[n] = Vector3d{p.vX, p.vY, p.vZ + w->vSuspension + 4096.0};
        atEnd[n] = Vector3d{p.vX, p.vY, p.vZ - 2048.0};
        anWheel[n++] = i;
    }
    if (n == 0) return;
    memset(atResult, 0, sizeof(atResult[0]) * (size_t)n);
    // Names the car's own task to the collision evaluation.
    PhysicsObjFilterContext tFilter{1, &M->tDynCubeObj.tQObj.tQTask};
    World_TraceLines(ptWorld, atStart, atEnd, atResult, n, QTASK_EVENT_COLLISIONEVAL, &tFilter, P->nTraceMask);
    float vLift = 0.0f;
    int isBottomed = 0;
    const float vWeight = c->tVehicle.tPhysics.tBody.vMass * CAR_GRAVITY;
    for (int32 j = 0; j < n; j++) {
        const int32 i = anWheel[j];
        const CarWheelType* w = &t->atWheel[i];
        PhysicsContact* s = &P->atContact[w->nSlot];
        CarWheelState* ws = &c->atWheel[i];
        const TraceResult* r = &atResult[j];
        const float d = (float)r->vDistance;
        float vCompression;
        int isWheelBottomed;
        const int isContact = Car_WheelCompression(r->isHit, d, w->vSuspension, &vCompression, &isWheelBottomed);
        if (isContact && w->vSuspension > 0.0f) {
            // The spring carries a share of the weight: half compression with a spring value of
            // 0.5 gives a quarter of it. The test above keeps a suspension of 0 from being divided
            // by.
            float vForce = vCompression / w->vSuspension * w->vSpring * vWeight;
            if (isWheelBottomed) {
                // Stiffens the bottomed spring with depth, from the plain force at 4096 to one and
                // a half times at 2048 and double at 0.
                vForce *= 2.0f - d / 4096.0f;
                isBottomed = 1;
                if (4096.0f - d > vLift) vLift = 4096.0f - d;
            }
            RigidBodyForce tForce;
            tForce.vForce = Vector3{0.0f, 0.0f, vForce};
            tForce.vPoint = s->vModelPoint;
            RigidBody_AddForce(&P->tBody, &tForce);
        }
        // Also runs without contact, where the compression is 0, so a wheel in the air drops to
        // its lowest point.
        s->vCleared = Car_SmoothCompression(s->vCleared, vCompression);
        ws->isContact = s->isHit = (uint8)isContact;
        if (!isContact) continue;
        ws->vNormal = r->tNormal;
        if (!Vector3_IsZero(&ws->vNormal)) Vector3_Normalize(&ws->vNormal);
        ws->vPoint = s->vModelPoint;
        // Drive and friction act 1638.4 units above the lowest point of travel, unlike the spring
        // force, which acts at that point.
        ws->vPoint.vZ += 1638.4f;
        P->nContactsLastStep++;
        Car_DriveWheel(c, t, i, w->nSlot);
    }
    // The car is raised after the loop, by the deepest wheel's excess, so all wheels were judged
    // from one position. Distances of 4000 and 3900 raise it by 196.
    if (isBottomed) {
        Vector3d tUp = tAt;
        tUp.vZ += vLift;
        World_MoveObject(ptWorld, &M->tDynCubeObj, &tUp, RigidDynCubeObj_GetRadius(&P->tRigid));
    }
}

void Car_PhysicsStep(Car* c, World* ptWorld) {
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    if (!t) return;
    const float b = t->tVehicle.avParam[8], sb = t->tVehicle.avParam[6];
    // Keeps the share b of the old value: with b 0.9 and full thrust asked from rest, the steps
    // give 0.1, then 0.19.
    c->vRealThrust = (1.0f - b) * c->vIdealThrust + b * c->vRealThrust;
    // The blend alone would approach 0 without getting there, and Car_DriveWheel drives for any
    // thrust other than exactly 0.
    if (c->vIdealThrust == 0.0f && fabsf(c->vRealThrust) <= 0.01f) c->vRealThrust = 0.0f;
    c->vSteering = (1.0f - sb) * c->vIdealSteering + sb * c->vSteering;
    PhysicsObj* P = Car_Physics(c);
    if (!c->isExploded && ptWorld) {
        // Reset before the wheels are traced, as each grounded wheel adds one.
        P->nContactsLastStep = 0;
        Car_WheelContacts(c, t, ptWorld);
        if (t->tVehicle.nSurfaces > 0) {
            Vector3 v = P->tBody.vVelocity;
            // To the car's surfaces the air moves against the velocity, hence the reversed vector.
            Vector3_Scale(&v, -1.0f);
            Physics_ResolveContact(&v, &Car_Model(c)->tOrientation, &P->tBody, t->tVehicle.atSurface,
                                   t->tVehicle.nSurfaces, 0.000327f);
        }
        PhysicsObjFilterContext tFilter{1, &Car_Model(c)->tDynCubeObj.tQObj.tQTask};
        // Must follow the wheel and air forces, which are added to the body for this step to use.
        PhysicsObj_Step(P, CAR_GRAVITY, 0.97f, 0.9f, ptWorld, QTASK_EVENT_COLLISIONEVAL, &tFilter);
    }
    if (c->pvSoundParams) {
        // Updated even when the body step was skipped, so the engine sound follows the thrust of
        // an exploded car too. Negative thrust counts as not moving, and the speed value is full
        // at 1000 units a tick.
        c->pvSoundParams[1] = c->vRealThrust;
        c->pvSoundParams[2] = c->vRealThrust > 0.01f ? 1.0f : 0.0f;
        c->pvSoundParams[3] = fminf(P->tBody.vSpeed * 0.001f, 1.0f);
    }
}
