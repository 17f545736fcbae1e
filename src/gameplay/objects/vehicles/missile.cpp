// Missiles (see missile.h): the launch, the guidance, the burn with its smoke trail, the flight
// step, the explosion and the queue of trails that outlive their missiles.
#include "gameplay/objects/vehicles/missile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/datascript.h"
#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "gameplay/objects/vehicles/vehiclebody.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "gameplay/weapons/projectiles/rocketpod.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/magicobj.h"
#include "world/particle2d.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// Radians in one degree. The turn rates of the physics type are in degrees, the matrix rotations
// take radians.
#define MISSILE_DEGREE 0.017453292f
// 4096 / 30: with 4096 units to the metre and 30 ticks to the second, it turns metres per second
// into units per tick. 30 m/s gives 4096 units per tick.
#define MISSILE_MPS_TO_UNITS 136.53334f

// State shared by all missiles. The two types stay undefined until registration, and
// Missile_CreateWithModel refuses to work before that. The trail list owns its references,
// separate from the one each missile holds to its own smoke.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eParameters = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptParameterList = nullptr;
    uint32 anRandom[3] = {0, 0, 0};
    std::vector<QTaskRef*> aptTrails;
} missile;

uint16 Missile_GetTaskType(void) { return missile.eType; }
uint16 MissileParameters_GetTaskType(void) { return missile.eParameters; }
int32 Missile_GetTrailCount(void) { return (int32)missile.aptTrails.size(); }

static Missile* AsMissile(QTask* p) { return reinterpret_cast<Missile*>(p); }
static QTask* T(Missile* m) { return &m->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Missile* m) { return &m->tVehicle.tPhysics.tRigid.tModelObj; }
static const ModelObj* M(const Missile* m) { return &m->tVehicle.tPhysics.tRigid.tModelObj; }
static Vector3d& Pos(Missile* m) { return M(m)->tDynCubeObj.tQObj.tPosition; }
static const Vector3d& Pos(const Missile* m) { return M(m)->tDynCubeObj.tQObj.tPosition; }
static RigidBody* Body(Missile* m) { return &m->tVehicle.tPhysics.tBody; }
// Gives null both for a reference that was never made and for one whose task is gone, so callers
// need a single test.
static QTask* Ref(QTaskRef* r) { return r ? static_cast<QTask*>(QReference_GetObjectOrNull(r)) : nullptr; }
// Releases the reference and clears the pointer; the task it refers to lives on. Code that wants
// the task gone deletes it first, while the reference can still find it.
static void DropRef(QTaskRef** pp) { QReference_DeleteAndClear(pp, &QTask_tQTaskRefMemPool); }
// A model that has not been given a world falls back to the current one, which may itself be null;
// Missile_ProbeDown tests for that.
static World* Missile_World(Missile* m) { return M(m)->ptWorld ? M(m)->ptWorld : World_ptCurrentWorld; }

// One step of the module's generator: a value in [0, 1).
static float Missile_Random(void) {
    // The low 16 bits over 65536 keep the result below 1: 0x8000 gives 0.5 and 0xFFFF gives
    // 0.99998. Three zero words would yield 0 for ever, so the seeds set at registration matter.
    uint32* s = missile.anRandom;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return (float)(s[0] & 0xFFFFu) / 65536.0f;
}

// Null until a physics type has been applied. The callers take null to mean that the missile has
// no engine, smoke or flight values.
const MissilePhysicsType* Missile_GetPhysicsType(const Missile* m) {
    const PhysicsObjType* t = m->tVehicle.tPhysics.ptPhysicsType;
    return t ? static_cast<const MissilePhysicsType*>(t->pxTypeBlock) : nullptr;
}

static void Missile_MoveTo(Missile* m, const Vector3d* ptAt) { VehicleBody_MoveTo(&m->tVehicle, ptAt); }

/*
==============================================================================
THE PHYSICS TYPE
==============================================================================
*/

int Missile_ParseType(ScriptArgList* a, MissilePhysicsType* b, int32* pnIndex) {
    // Works on a copy of the index, so a failed parse leaves the caller's index where it was. On
    // success it has moved on by eleven values.
    int32 i = *pnIndex;
    // The eleventh and last value is tested once, before anything is written, so the block is
    // never left half filled by this function.
    if (!Script_IsArgumentValid(a, i + 10)) {
        Script_Warning("DefinePhysicsObjType: the missile values are missing");
        return 0;
    }
    b->eSmoke = Script_GetIntArg(a, i++);
    b->eKind = Script_GetIntArg(a, i++);
    b->vFuel = (float)Script_GetFloatArg(a, i++);
    // The script gives consumption per second, the flight step subtracts it per tick: 15 a second
    // becomes 0.5 a tick.
    b->vFuelPerTick = (float)Script_GetFloatArg(a, i++) / 30.0f;
    b->vReserved = (float)Script_GetFloatArg(a, i++);
    // Sizes are scripted in metres and kept in units: 0.5 becomes 2048. The interval and the life
    // below are stored unscaled; the interval counts ticks and the life counts seconds.
    b->vPuffStartSize = (float)Script_GetFloatArg(a, i++) * 4096.0f;
    b->vPuffEndSize = (float)Script_GetFloatArg(a, i++) * 4096.0f;
    b->vPuffInterval = (float)Script_GetFloatArg(a, i++);
    b->vPuffLife = (float)Script_GetFloatArg(a, i++);
    Script_GetStringArg(a, i++, b->zSprite, MISSILE_SPRITE_SIZE);
    Script_GetStringArg(a, i++, b->zEngineSound, MISSILE_SOUND_SIZE);
    // An empty name leaves the sprite null, and Missile_CreateTrail then passes on a null font.
    b->ptSprite = b->zSprite[0] ? GameSprite_Request(b->zSprite) : nullptr;
    *pnIndex = i;
    return 1;
}

static void Missile_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(MissilePhysicsType);
}

static void Missile_ParseTypeHandler(QTask*, void* pxContext) {
    // The missile values begin where the vehicle part stopped reading, so that part has to be
    // parsed first and has to succeed. The caller learns from nConsumed how many arguments both
    // parts took together.
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    MissilePhysicsType* b = static_cast<MissilePhysicsType*>(R->pxBlock);
    int32 n = R->nIndex;
    if (PhysicsObjType_ParseParameters(R->ptArgs, &b->tVehicle, &n)) Missile_ParseType(R->ptArgs, b, &n);
    R->nConsumed = n - R->nIndex;
}

// The type's fins in order; slots 3 and 4 then mirror slots 1 and 2.
static void Missile_CopyFins(Missile* m, const MissilePhysicsType* t) {
    // Cleared first because a type may have fewer surfaces than there are slots; those left over
    // stay zero.
    memset(m->atFin, 0, sizeof(m->atFin));
    // The surface count comes from the type, so it is capped at the size of the missile's own
    // array.
    const int32 n = t->tVehicle.nSurfaces < MISSILE_MAX_FINS ? t->tVehicle.nSurfaces : MISSILE_MAX_FINS;
    for (int32 i = 0; i < n; i++) m->atFin[i] = t->tVehicle.atSurface[i];
    // Runs after the copy, so whatever the type put into slots 3 and 4 is replaced. A normal of
    // (1, 0.2, 0) in slot 1 becomes (1, -0.2, 0) in slot 3.
    m->atFin[3] = m->atFin[1];
    m->atFin[4] = m->atFin[2];
    m->atFin[3].vNormal.vY = -m->atFin[3].vNormal.vY;
    m->atFin[4].vNormal.vY = -m->atFin[4].vNormal.vY;
}

// Used both by a launch and by an edit of a placed missile, so either one refills the tank.
// Without a missile block, fuel and fins keep their values.
static void Missile_ApplyType(Missile* m, PhysicsObjType* ptType) {
    PhysicsObj_SetPhysicsType(ptType, &m->tVehicle.tPhysics);
    const MissilePhysicsType* t = Missile_GetPhysicsType(m);
    if (!t) return;
    m->vFuel = t->vFuel;
    Missile_CopyFins(m, t);
}

/*
==============================================================================
THE SMOKE TRAIL
==============================================================================
*/

static void Missile_CreateTrail(Missile* m) {
    const MissilePhysicsType* t = Missile_GetPhysicsType(m);
    if (!t) return;
    m->vPuffInterval = t->vPuffInterval;
    m->vPuffStartSize = t->vPuffStartSize;
    m->vPuffLife = t->vPuffLife;
    // The trail hangs under the level and not under the missile; as a child it would go with the
    // missile, and the smoke would vanish at the moment of impact.
    QTask* ptParent = Level_GetCurrentDynamic();
    if (!ptParent) ptParent = QTask_GetParent(T(m));
    const Vector3 tRise{0.0f, 0.0f, 0.0217778f}, tSecond{12.7f, 12.7f, 12.7f};
    const float s = t->vPuffStartSize;
    // Growth per tick relative to the start size. From 4096 to 8192 units in 2 seconds it is (2 -
    // 1) / 60, about 0.0167. A zero size or life would divide by zero, so it gives no growth.
    const float vGrowth = s > 0.0f && t->vPuffLife > 0.0f ? (t->vPuffEndSize / s - 1.0f) / (t->vPuffLife * 30.0f) : 0.0f;
    Particle2DDynCubeObjTask* p =
        Particle2D_CreateSystem(ptParent, Missile_World(m), t->ptSprite ? t->ptSprite->ptFont : nullptr, &tRise,
                                &tSecond, s, s, 2048000.0f, 0x1080000u, 0, vGrowth, 0.0f, 2000, nullptr);
    if (!p) return;
    m->ptSmokeRef = QTaskRef_New(reinterpret_cast<QTask*>(p), __FILE__, __LINE__);
    // Sweeps out the references of trails that have ended, so the list does not grow with each
    // launch. It runs from the back, because an erase shifts the later entries down and a forward
    // walk would skip one.
    for (size_t i = missile.aptTrails.size(); i-- > 0;) {
        if (Ref(missile.aptTrails[i])) continue;
        DropRef(&missile.aptTrails[i]);
        missile.aptTrails.erase(missile.aptTrails.begin() + (std::ptrdiff_t)i);
    }
    // A second reference, since the missile drops its own when it is deleted. Through this one
    // Missile_FlushDeleted can still find the trail.
    missile.aptTrails.push_back(QTaskRef_New(reinterpret_cast<QTask*>(p), __FILE__, __LINE__));
    // Deleting a missile does not delete its trail, so the trail has to end by itself once its
    // puffs are gone.
    Particle2D_SetDeleteWhenEmpty(p, 1);
}

// Removes every listed trail that still exists, whether or not its missile does. The task goes
// before its reference, because the reference is what leads to it.
void Missile_FlushDeleted(void) {
    for (QTaskRef*& r : missile.aptTrails) {
        if (QTask* p = Ref(r)) QTask_Delete(p);
        DropRef(&r);
    }
    missile.aptTrails.clear();
}

// The grenades share the slot that clears the projectiles before a save loads.
static void Missile_FlushProjectiles(void) {
    Missile_FlushDeleted();
    Grenade_FlushAll();
}

// Called once per tick while fuel is left, and before the flight step, so the position and
// velocity are those the previous tick ended with.
static void Missile_EmitSmoke(Missile* m) {
    Particle2DDynCubeObjTask* p = reinterpret_cast<Particle2DDynCubeObjTask*>(Ref(m->ptSmokeRef));
    // Counts calls up to the rounded interval: 3 lets every third tick through, and 0 lets each
    // tick through.
    if (++m->nPuffCounter < Q_TruncToInt(m->vPuffInterval + 0.5f)) return;
    m->nPuffCounter = 0;
    const float vShade = Missile_Random() * 0.3f + 0.15f;
    (void)vShade;  // the trail's shade is the system's colour; the draw keeps the sequence
    if (!p) return;
    const RigidBody* B = Body(m);
    const float vStart = m->vPuffStartSize > 0.0f ? m->vPuffStartSize : 1.0f;
    // Fast missiles need several puffs to leave no gaps, about one per start size of travel. At
    // 9000 units per tick and a size of 4096 this is 2; at 1000 it rounds to 0 and is raised to 1.
    int32 n = Q_TruncToInt(B->vSpeed / vStart + 0.5f);
    if (n < 1) n = 1;
    const Vector3d& tAt = Pos(m);
    for (int32 i = 0; i < n; i++) {
        // Spreads the puffs over one tick of travel, starting at the missile. Two puffs lie at 0
        // and at half of the velocity.
        const double f = (double)i / (double)n;
        const Vector3d tPuff{tAt.vX + B->vVelocity.vX * f, tAt.vY + B->vVelocity.vY * f, tAt.vZ + B->vVelocity.vZ * f};
        // The draws are made in separate statements, which fixes their order; as arguments of one
        // call they could be evaluated in any order. The spin lies within about 0.019 either side
        // of zero, the angle within a full turn.
        const float vSpin = (0.5f - Missile_Random()) * 0.037699115f;
        const float vAngle = Missile_Random() * 6.2831855f;
        // Between 0.6 and 0.9 of the type's life, in ticks, so the puffs do not all vanish
        // together: a life of 2 seconds gives 36 to 54 ticks.
        const int32 nLife = Q_TruncToInt(m->vPuffLife * 30.0f * (0.6f + 0.3f * Missile_Random()) + 0.5f);
        // The int16 argument is a tenth of the full life in ticks, 6 for a life of 2 seconds. It
        // is not varied from puff to puff.
        Particle2D_AddParticle(&B->vDirection, p, &tPuff, 1.0f, vSpin, vAngle, 1.0f,
                               (int16)Q_TruncToInt(m->vPuffLife * 3.0f + 0.5f), nLife);
    }
}

/*
==============================================================================
GUIDANCE
==============================================================================
*/

static float Missile_Clamp(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// The angle whose cosine is a / |(a, b)|, 0 for a zero pair.
static float Missile_Angle(float a, float b) {
    const float l = sqrtf(a * a + b * b);
    if (l <= 0.0f) return 0.0f;
    // Rounding can push the quotient just past 1, and acosf would then return NaN, which would
    // spread into the orientation.
    float c = a / l;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return acosf(c);
}

// Brings the offset into the missile's own axes, where Y is forward, and measures pitch in the YZ
// plane and yaw in the XY plane. A point at local (0, 100, 100) gives pitch 0.785 and yaw 0; one
// at (100, 100, 0) gives pitch 0 and yaw -0.785. Angles beyond one radian are cut to full
// deflection.
void Missile_SteerTowards(const Missile* m, const Vector3d* ptPoint, float* pvPitch, float* pvYaw) {
    const Vector3d& p = Pos(m);
    // Subtracted in double and narrowed afterwards: world coordinates are large, and narrowing
    // them first would lose the small differences near the target.
    const Vector3 d{(float)(ptPoint->vX - p.vX), (float)(ptPoint->vY - p.vY), (float)(ptPoint->vZ - p.vZ)};
    Vector3 l;
    ModelObj_MulVectorTransposed(&l, &M(m)->tOrientation, &d);
    float vPitch = Missile_Angle(l.vY, l.vZ);
    if (l.vZ < 0.0f) vPitch = -vPitch;
    float vYaw = Missile_Angle(l.vY, l.vX);
    if (l.vX > 0.0f) vYaw = -vYaw;
    *pvPitch = Missile_Clamp(vPitch);
    *pvYaw = Missile_Clamp(vYaw);
}

// Turns the aim into the point the missile steers at in this tick. It is worked out anew from the
// current position, so the path bends as the distance shrinks.
Vector3d Missile_SteeringPoint(const Missile* m, int32 eKind, const Vector3d* a) {
    const Vector3d& p = Pos(m);
    const double dx = a->vX - p.vX, dy = a->vY - p.vY, dz = a->vZ - p.vZ;
    if (eKind == MISSILE_KIND_HIND_HELICOPTER) {
        const double d[3] = {-dx, -dy, -dz};
        const double s = d[0] * m->tLaunchOffset.vX + d[1] * m->tLaunchOffset.vY + d[2] * m->tLaunchOffset.vZ;
        const double u[3] = {s * d[0], s * d[1], s * d[2]};
        const double l = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // Length zero means that the missile is at the aim or that the two vectors are at right
        // angles. The aim itself is returned, as the next line divides by the length.
        if (l <= 0.0) return *a;
        return Vector3d{u[0] + 12288.0 * u[0] / l, u[1] + 12288.0 * u[1] / l, u[2] + 12288.0 * u[2] / l};
    }
    // Far out, beyond 122880 units on the ground plane, the antitank missile heads for a point
    // 102400 above the aim and so keeps high. Nearer than that it uses the formula below and comes
    // down.
    if (eKind == MISSILE_KIND_ANTITANK && sqrt(dx * dx + dy * dy) > 122880.0)
        return Vector3d{a->vX, a->vY, a->vZ + 102400.0};
    // Aims high by an eighth of the distance: 10000 units at a range of 80000, 1000 at 8000. The
    // lead shrinks to nothing as the missile closes in, so it still ends at the aim.
    return Vector3d{a->vX, a->vY, a->vZ + sqrt(dx * dx + dy * dy + dz * dz) / 8.0};
}

// Writes the pitch and yaw commands that Missile_PhysicsStep smooths and applies. A kind without a
// case here, such as the bomb, keeps the commands it has.
static void Missile_Guide(Missile* m, int32 eKind) {
    switch (eKind) {
        case MISSILE_KIND_DIRECT:
            m->vPitch = m->vYaw = 0.0f;
            return;
        case MISSILE_KIND_HIND_HELICOPTER:
        case MISSILE_KIND_BALLISTIC:
        case MISSILE_KIND_ANTITANK: {
            const Vector3d tPoint = Missile_SteeringPoint(m, eKind, &m->tAim);
            Missile_SteerTowards(m, &tPoint, &m->vPitch, &m->vYaw);
            return;
        }
        case MISSILE_KIND_KEYBOARD: {
            const uint8* k = Keyboard_GetState();
            if (!k) return;
            // The high bit of a key's byte says that it is down. Opposite keys are subtracted
            // below, so holding both gives 0.
            const auto held = [k](int32 n) { return (k[n] & 0x80) ? 1.0f : 0.0f; };
            m->vYaw = held(205) - held(203);
            m->vPitch = held(208) - held(200);
            return;
        }
        default:
            return;
    }
}

/*
==============================================================================
THE FLIGHT
==============================================================================
*/

static void Missile_PhysicsStep(Missile* m, const MissilePhysicsType* t) {
    const float* r = t->tVehicle.avParam;
    // The throttle moves towards the wanted value by parameter 9 while below 0.7 and by parameter
    // 8 from there on.
    m->vThrottle = VehicleBody_StepThrottle(m->vThrottle, m->vWantedThrottle, m->vThrottle < 0.7f ? r[9] : r[8]);
    // Snaps a fading throttle to exact zero, which the thrust test below compares against.
    if (m->vThrottle < 0.001f) m->vThrottle = 0.0f;
    // Blends the new command with the old value; the parameter is the share that is kept. With 0.9
    // a full command gives 0.1 after one tick and 0.19 after two, so higher values respond more
    // slowly.
    m->vSmoothPitch = m->vPitch * (1.0f - r[2]) + r[2] * m->vSmoothPitch;
    m->vSmoothRoll = m->vRoll * (1.0f - r[4]) + r[4] * m->vSmoothRoll;
    m->vSmoothYaw = m->vYaw * (1.0f - r[6]) + r[6] * m->vSmoothYaw;
    Matrix3* R = &M(m)->tOrientation;
    if (m->vSmoothPitch != 0.0f || m->vSmoothRoll != 0.0f || m->vSmoothYaw != 0.0f) {
        Matrix3 a, b;
        // Parameters 1 and 5 are the degrees turned per tick at full deflection. Pitch is applied
        // first and yaw works on its result; swapping them would give another orientation.
        Math_MatrixRotateX(&a, R, m->vSmoothPitch * r[1] * MISSILE_DEGREE);
        Math_MatrixRotateZ(&b, &a, m->vSmoothYaw * r[5] * MISSILE_DEGREE);
        *R = b;
    }
    // Out of fuel, the missile tumbles. The exact comparison works because the burn below stops at
    // 0. The offsets 0.5, 0.7 and 0.3 centre the first angle and bias the other two: the second
    // runs from -0.03 to 0.07, the third from -0.07 to 0.03.
    if (m->vFuel == 0.0f) {
        const float r1 = Missile_Random(), r2 = Missile_Random(), r3 = Missile_Random();
        Matrix3 e, o;
        Math_MatrixRotation(&e, (0.5f - r1) * 0.1f, (0.7f - r2) * 0.1f, (0.3f - r3) * 0.1f);
        Matrix3_Mul(&o, R, &e);
        *R = o;
    }
    RigidBody* B = Body(m);
    if (m->vThrottle != 0.0f && m->vFuel != 0.0f) {
        RigidBodyForce f{};
        // The mass is a factor of the force, so the acceleration does not depend on it: parameter
        // 7 at full throttle is thrust in multiples of gravity.
        f.vForce = Vector3{0.0f, r[7] * m->vThrottle * PHYSICSOBJ_GRAVITY * B->vMass, 0.0f};
        RigidBody_AddForce(B, &f);
    }
    // A last remainder smaller than one tick's use still buys a full tick of thrust: fuel 1 at 0.4
    // a tick burns for three ticks. A negative value would pass the tests for remaining fuel and
    // burn on, hence the floor at 0.
    m->vFuel = fmaxf(m->vFuel - t->vFuelPerTick, 0.0f);
    PhysicsObj* P = &m->tVehicle.tPhysics;
    if (!PhysicsObj_IsAtRest(P)) {
        if (t->tVehicle.nSurfaces > 0) {
            // The air meets the missile from the opposite direction, so the fins get the negated
            // velocity.
            Vector3 v = B->vVelocity;
            Vector3_Scale(&v, -1.0f);
            const int32 n = t->tVehicle.nSurfaces < MISSILE_MAX_FINS ? t->tVehicle.nSurfaces : MISSILE_MAX_FINS;
            Physics_ResolveContact(&v, R, B, m->atFin, n, 0.000327f);
        }
        // Hands the shooter, the launcher and the missile itself to the collision event, so that a
        // missile starting next to them can be told apart from one hitting something else. A
        // shooter that has gone since the launch is passed as null.
        MissileCollisionFilter tFilter{1, Ref(m->ptShooterRef), Ref(m->ptLauncherRef), T(m), 1.0f};
        PhysicsObj_Step(P, PHYSICSOBJ_GRAVITY, 0.95f, 0.92f, Missile_World(m),
                        ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), &tFilter);
    }
    VehicleBody_UpdateParts(&m->tVehicle);
}

// A vertical probe from the missile down by vLength; 1 when it met a surface.
static int Missile_ProbeDown(Missile* m, double vLength, TraceResult* ptResult) {
    // Cleared before the world is tested, so callers may read the result even when there is no
    // world and no probe was made.
    memset(ptResult, 0, sizeof(*ptResult));
    World* w = Missile_World(m);
    if (!w) return 0;
    // The probe takes a signed height, and down is negative. The filter names the missile, as the
    // probe starts inside it.
    const double vDown = -vLength;
    PhysicsObjFilterContext tFilter{1, T(m)};
    World_ProbeNextZ(w, &Pos(m), &vDown, ptResult, 1, QTASK_EVENT_COLLISIONEVAL, &tFilter, 0xFFFFFFFFu);
    return ptResult->isHit != 0;
}

static void Missile_Explode(Missile* m, int32 eKind) {
    TraceResult tHit;
    // Looks for ground within 12288 units below. The explosion gets the surface if there is one
    // and null if it goes off high in the air.
    Missile_ProbeDown(m, 12288.0, &tHit);
    const int isBallistic = eKind == MISSILE_KIND_BALLISTIC;
    const Vector3d tAt = Pos(m);
    ExplosionParams e{};
    e.ptPosition = &tAt;
    e.nExplosions = 1;
    e.nDelay = 1;
    // A ballistic missile does little damage over a wide area, 0.6 within 40960 units; the other
    // kinds do 5 within 8192.
    e.vDamage = isBallistic ? 0.6f : 5.0f;
    e.vRadius = isBallistic ? 40960.0f : 8192.0f;
    e.vFalloff = isBallistic ? 40960.0f : 12288.0f;
    e.vScorchSize = 6144.0f;
    e.nFragments = 10;
    e.nFireballs = 5;
    e.ptHit = tHit.isHit ? &tHit : nullptr;
    e.zFragmentModel = "1009_01_1";
    e.zSound = "explo_03_l";
    e.eAIEvent = 20;
    e.nAIPriority = 0x402;
    e.vAIRange = 307200.0f;
    // The shooter is named as the source, or null if it no longer exists.
    e.ptSource = Ref(m->ptShooterRef);
    Explosion_Create(&e);
    // Comes last, because the position and the shooter are read from the missile above. The caller
    // must not touch the missile afterwards.
    QTask_Delete(T(m));
}

// The clock of the out-of-world test: the level flow's, else the root task's.
static int32 Missile_Clock(void) {
    const LevelFlow* f = LevelFlow_Get();
    return f ? f->nTick : LiftClock_GetTick();
}

static void Missile_RunHandler(QTask* ptQTask) {
    Missile* m = AsMissile(ptQTask);
    const MissilePhysicsType* t = Missile_GetPhysicsType(m);
    if (!t) {
        // A placed missile whose model or physics type is unknown stays where it is.
        if (!m->isNoTypeSaid)
            Error_Warning("Missile \"%.*s\" has no physics type: it does not fly", MISSILE_MODEL_SIZE, m->zModel);
        m->isNoTypeSaid = 1;
        return;
    }
    // The aim is refreshed from a live target each tick. When the target goes, the aim stays at
    // its last position and the missile flies on to that.
    QTask* ptTarget = Ref(m->ptTargetRef);
    if (ptTarget && QTask_IsQTaskTypeDerived(QTask_GetType(ptTarget), QObj_GetType()))
        m->tAim = reinterpret_cast<QObj*>(ptTarget)->tPosition;
    Missile_Guide(m, t->eKind);
    // Smoke stops with the fuel, while the trail task keeps the puffs it already has.
    if (m->vFuel != 0.0f && t->eSmoke != MISSILE_SMOKE_NONE) Missile_EmitSmoke(m);
    Missile_PhysicsStep(m, t);
    // After the flight step, so the engine is heard from the new position.
    if (QTask* s = Ref(m->ptEngineSoundRef)) QTask_TriggerOptionalQTaskEvent(s, SoundSys_GetSetSoundPositionEvent(), &Pos(m));
    if (QTask* c = M(m)->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(c, QTASK_EVENT_RUN);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Contacts are counted by the flight step above. Missile_Explode deletes the missile, so the
    // handler has to return at once.
    if (m->tVehicle.tPhysics.nContactsLastStep != 0) {
        Missile_Explode(m, t->eKind);
        return;
    }
    // On every 32nd tick of the clock the missile looks 4096000 units down. With nothing below, it
    // has left the world and is deleted without an explosion. This stays last, as the task is gone
    // afterwards.
    if (Missile_Clock() % 32 == 0) {
        TraceResult tHit;
        if (!Missile_ProbeDown(m, 4096000.0, &tHit)) QTask_Delete(ptQTask);
    }
}

/*
==============================================================================
THE LAUNCH
==============================================================================
*/

Missile* Missile_CreateWithModel(LODVirModel* ptModel, const char* zModel, QTask* ptParent, QTask* ptShooter,
                                 QTask* ptLauncher, const Vector3d* ptLaunch, const Matrix3* ptOrientation,
                                 float vSpeed, const Vector3d* ptAim, QTask* ptTarget, int32 nExplosionValue) {
    // Makes and launches a missile in one call. Null comes back before registration or without a
    // launch point or orientation; an unknown physics type still gives a missile, but one that
    // Missile_RunHandler leaves in place.
    if (missile.eType == QTASK_TYPE_UNDEFINED || !ptLaunch || !ptOrientation) return nullptr;
    Missile* m = AsMissile(QTask_New(ptParent, missile.eType, nullptr, __FILE__, __LINE__));
    M(m)->tOrientation = *ptOrientation;
    if (ptModel && ptModel != M(m)->ptModel) ModelObj_SetModel(ptModel, M(m), 0);
    Missile_MoveTo(m, ptLaunch);
    snprintf(m->zModel, sizeof(m->zModel), "%s", zModel ? zModel : "");
    // Has to precede the trail, the sound and the choice of aim, which all read the physics type.
    Missile_ApplyType(m, zModel ? PhysicsObjType_Find(zModel) : nullptr);
    // A launched missile starts at full throttle instead of building up to it.
    m->vThrottle = m->vWantedThrottle = 1.0f;
    Missile_CreateTrail(m);
    const MissilePhysicsType* t = Missile_GetPhysicsType(m);
    if (t && t->zEngineSound[0]) {
        // One byte longer than the stored name, so a name that fills its field still ends in a
        // zero.
        char zSound[MISSILE_SOUND_SIZE + 1] = {};
        memcpy(zSound, t->zEngineSound, MISSILE_SOUND_SIZE);
        if (QTask* s = SoundSys_CreateSound(zSound, T(m))) {
            m->ptEngineSoundRef = QTaskRef_New(s, __FILE__, __LINE__);
            // Placed at once, since the next position update comes with the first Run.
            QTask_TriggerOptionalQTaskEvent(s, SoundSys_GetSetSoundPositionEvent(), &Pos(m));
        }
    }
    // Held as references because either task may be deleted while the missile is in the air.
    if (ptShooter) m->ptShooterRef = QTaskRef_New(ptShooter, __FILE__, __LINE__);
    if (ptLauncher) m->ptLauncherRef = QTaskRef_New(ptLauncher, __FILE__, __LINE__);
    Vector3 f;
    Matrix3_GetColumnY(&f, ptOrientation);
    // The kind decides which input wins. A direct missile ignores target and aim and points
    // straight ahead, and the helicopter kind prefers the aim. For the rest a target goes before a
    // fixed aim, and with neither the missile aims far along its launch direction.
    const int32 eKind = t ? t->eKind : MISSILE_KIND_DIRECT;
    if (eKind == MISSILE_KIND_DIRECT) {
        m->tAim = Vector3d{ptLaunch->vX + f.vX * 4096000.0, ptLaunch->vY + f.vY * 4096000.0,
                           ptLaunch->vZ + f.vZ * 4096000.0};
    } else if (eKind == MISSILE_KIND_HIND_HELICOPTER && ptAim) {
        // Kept from the launch for Missile_SteeringPoint, which compares it with the line to the
        // aim in later ticks.
        m->tLaunchOffset = Vector3d{ptAim->vX - ptLaunch->vX, ptAim->vY - ptLaunch->vY, ptAim->vZ - ptLaunch->vZ};
        m->tAim = *ptAim;
    } else if (ptTarget) {
        m->ptTargetRef = QTaskRef_New(ptTarget, __FILE__, __LINE__);
        if (QTask_IsQTaskTypeDerived(QTask_GetType(ptTarget), QObj_GetType()))
            m->tAim = reinterpret_cast<QObj*>(ptTarget)->tPosition;
    } else if (ptAim) {
        m->tAim = *ptAim;
    } else {
        const Vector3d& p = Pos(m);
        m->tAim = Vector3d{p.vX + f.vX * 40960000.0, p.vY + f.vY * 40960000.0, p.vZ + f.vZ * 40960000.0};
    }
    // The speed arrives in metres per second and the body works in units per tick: 300 becomes
    // 40960. It is laid along the launch orientation's Y column, the forward axis.
    const float v = vSpeed * MISSILE_MPS_TO_UNITS;
    Body(m)->vVelocity = Vector3{f.vX * v, f.vY * v, f.vZ * v};
    RigidBody_UpdateSpinAxis(Body(m));
    m->nExplosionValue = nExplosionValue;
    return m;
}

Missile* Missile_Create(const char* zModel, QTask* ptParent, QTask* ptShooter, QTask* ptLauncher,
                        const Vector3d* ptLaunch, const Matrix3* ptOrientation, float vSpeed, const Vector3d* ptAim,
                        QTask* ptTarget, int32 nExplosionValue) {
    // An empty name counts as a missing model. The null return matters if the fatal error comes
    // back to the caller.
    LODVirModel* ptModel = zModel && zModel[0] ? MTP_GetVirModel(zModel) : nullptr;
    if (!ptModel) {
        Error_Fatal("VirModel \"%s\" not available", zModel ? zModel : "");
        return nullptr;
    }
    return Missile_CreateWithModel(ptModel, zModel, ptParent, ptShooter, ptLauncher, ptLaunch, ptOrientation, vSpeed,
                                   ptAim, ptTarget, nExplosionValue);
}

// A rocket pod's launch: from the point towards its target, the pod's carrier the shooter.
static void Missile_LaunchFromPod(const char* zModel, const Vector3d* ptFrom, QTask* ptTarget, float vSpeed,
                                  QTask* ptPod) {
    if (!ptFrom) return;
    Matrix3 R;
    // Stays in force when there is no target with a position; the missile then leaves along the
    // world's Y axis.
    Matrix3_Identity(&R);
    if (ptTarget && QTask_IsQTaskTypeDerived(QTask_GetType(ptTarget), QObj_GetType())) {
        const Vector3d& a = reinterpret_cast<QObj*>(ptTarget)->tPosition;
        Vector3 d{(float)(a.vX - ptFrom->vX), (float)(a.vY - ptFrom->vY), (float)(a.vZ - ptFrom->vZ)};
        // A target exactly at the launch point gives no direction, and a zero vector cannot be
        // normalized.
        if (!Vector3_IsZero(&d)) {
            Vector3_Normalize(&d);
            float af[9];
            Math_OrientationFromDirection(&d, af);
            for (int32 i = 0; i < 9; i++) R.avM[i] = af[i];
        }
    }
    // The pod is passed as the launcher and its owner as the shooter, so both end up in the
    // collision filter and the carrier is blamed for the explosion.
    QTask* ptCarrier = ptPod ? reinterpret_cast<MagicObj*>(ptPod)->ptOwner : nullptr;
    QTask* ptParent = Level_GetCurrentDynamic();
    // Pod speeds are already in units per tick. Dividing here cancels the multiplication at the
    // launch: 13653.334 goes in as 100 and comes out as 13653.334 again.
    Missile_Create(zModel, ptParent ? ptParent : QTask_GetParent(ptPod), ptCarrier, ptPod, ptFrom, &R,
                   vSpeed / MISSILE_MPS_TO_UNITS, nullptr, ptTarget, 0);
}

// Fills the caller's array, which needs room for nMax entries, with the enemies the carrier has
// detected, and returns how many it wrote.
int32 Missile_GetCarrierTargets(QTask* ptCarrier, RocketPodTarget* atOut, int32 nMax) {
    AIDetectionSource tSource{};
    if (!ptCarrier) return 0;
    QTask_TriggerOptionalQTaskEvent(ptCarrier, AIDetection_GetAIDetectionEvent(), &tSource);
    // The list starts null and is set by whoever answers the event, so a carrier without detection
    // gives 0 targets.
    if (!tSource.ptList) return 0;
    int32 n = 0;
    for (AIDetectionEntry* e = AIDetection_FirstEntry(tSource.ptList, AIDETECTION_ENEMY_LIST); e && n < nMax;
         e = AIDetection_NextEntry(e)) {
        QTask* t = Ref(e->ptTarget);
        // An entry whose target is gone is passed over and takes no slot, so the array has no
        // gaps.
        if (!t) continue;
        atOut[n].ptTask = t;
        for (int32 k = 0; k < 3; k++) atOut[n].aisFlag[k] = e->aisInSight[k];
        n++;
    }
    return n;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void Missile_CreateHandler(QTask* ptQTask, void*) {
    Missile* m = AsMissile(ptQTask);
    VehicleBody_Enter(&m->tVehicle);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    Vehicle_Setup(&m->tVehicle);
    // Cleared so that deleting a missile that was never launched finds no references to release.
    m->ptShooterRef = m->ptLauncherRef = m->ptTargetRef = m->ptSmokeRef = m->ptEngineSoundRef = nullptr;
    m->vInitialThrottle = 0.0f;
    m->nExplosionValue = 0;
    m->tEditorPosition = tOrigin;
}

static void Missile_DeleteHandler(QTask* ptQTask) {
    Missile* m = AsMissile(ptQTask);
    // The smoke reference is merely dropped, so the trail stays to fade out. The engine sound is
    // the exception below: its task is deleted along with the reference.
    VehicleBody_Leave(&m->tVehicle);
    DropRef(&m->ptSmokeRef);
    DropRef(&m->ptShooterRef);
    DropRef(&m->ptLauncherRef);
    DropRef(&m->ptTargetRef);
    if (m->ptEngineSoundRef) QTaskRef_DeleteTask(&m->ptEngineSoundRef);
}

// Rebuilds a placed missile from its parameters: model, physics type, throttle, position and
// parts.
static void Missile_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Missile* m = AsMissile(ptQTask);
    // The extra byte ends a name that fills the whole field.
    char zName[MISSILE_MODEL_SIZE + 1] = {};
    memcpy(zName, m->zModel, MISSILE_MODEL_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // The old parts belong to the previous model and go first. New ones are built further down if
    // the steps between have not made a container.
    if (M(m)->ptMagicObjContainer) {
        QTask_Delete(M(m)->ptMagicObjContainer);
        M(m)->ptMagicObjContainer = nullptr;
    }
    if (ptModel) {
        if (ptModel != M(m)->ptModel) ModelObj_SetModel(ptModel, M(m), 0);
        Missile_ApplyType(m, PhysicsObjType_Find(zName));
    } else if (zName[0] && zName[1] != '*') {
        PhysicsObjects_WrapUnknownModel(m->zModel, (int32)sizeof(m->zModel));
    }
    // The initial throttle is 0 from creation, so a placed missile gets no thrust, unlike a
    // launched one.
    m->vThrottle = m->vWantedThrottle = m->vInitialThrottle;
    Vector3d tAt = m->tEditorPosition;
    Missile_MoveTo(m, &tAt);
    if (!M(m)->ptMagicObjContainer) VehicleBody_NewParts(&m->tVehicle);
    if (M(m)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(M(m)->ptMagicObjContainer, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

// Nothing collides with a missile but what it flies into: every missile (this one among them)
// answers no to another missile's step.
static void Missile_WeaponCollisionHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

// Probes that use the general collision event, as Missile_ProbeDown does, get the same answer, so
// a missile does not count as ground.
static void Missile_CollisionEvalHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

// Missiles are not kept across a load. The smoke is deleted first, because deleting the missile
// drops the reference that leads to it.
static void Missile_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    Missile* m = AsMissile(ptQTask);
    if (QTask* s = Ref(m->ptSmokeRef)) QTask_Delete(s);
    QTask_Delete(ptQTask);
}

static void Missile_OnCreateProjectile(QTask*, void* pxContext) {
    const WeaponProjectileRequest* r = static_cast<const WeaponProjectileRequest*>(pxContext);
    // ptAim is the launch orientation here, not a point; it goes to Missile_Create as the matrix,
    // which cannot do without it.
    if (!r || !r->pvOrigin || !r->ptAim) return;
    // The type is checked before the cast, as the request may carry another weapon's parameters.
    // Those are ignored and the default model is used.
    const MissileParameters* p = r->ptParameters && QTask_GetType(r->ptParameters) == missile.eParameters
                                     ? reinterpret_cast<const MissileParameters*>(r->ptParameters)
                                     : nullptr;
    char zModel[MISSILE_MODEL_SIZE + 1] = {};
    memcpy(zModel, p ? p->zModel : MISSILE_DEFAULT_MODEL, p ? MISSILE_MODEL_SIZE : sizeof(MISSILE_DEFAULT_MODEL));
    const Vector3d tFrom{r->pvOrigin[0], r->pvOrigin[1], r->pvOrigin[2]};
    QTask* ptParent = Level_GetCurrentDynamic();
    // Without a running level nothing is launched; there is no other parent to fall back on, as a
    // pod has.
    if (!ptParent) return;
    Missile_Create(zModel, ptParent, r->ptOwner, r->ptWeaponObject, &tFrom, r->ptAim, r->vSpeed, nullptr, r->ptTarget,
                   0);
}

static void MissileParameters_CreateHandler(QTask* ptQTask, void*) {
    MissileParameters* p = reinterpret_cast<MissileParameters*>(ptQTask);
    memset(p->zModel, 0, sizeof(p->zModel));
    p->anWord[0] = p->anWord[1] = 0;
}

// Answers a weapon type that asks for its parameter task. The task is made without a parent and
// handed over through ptResult, even if there is no container to read the model from.
static void Missile_CreateParametersHandler(QTask*, void* pxContext) {
    WeaponTypeParametersRequest* r = static_cast<WeaponTypeParametersRequest*>(pxContext);
    if (!r) return;
    MissileParameters* p =
        reinterpret_cast<MissileParameters*>(QTask_New(nullptr, missile.eParameters, nullptr, __FILE__, __LINE__));
    r->ptResult = &p->tQTask;
    QTask* c = r->ptContainer;
    if (!c) return;
    TagItem* t = TagItem_Find(c, "Missile - Model");
    // A container without the tag gets one holding the default, so the value is there to be found
    // the next time.
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateString16("Missile - Model", c, MISSILE_DEFAULT_MODEL));
    snprintf(p->zModel, sizeof(p->zModel), "%s", t ? t->uValue.zValue16 : MISSILE_DEFAULT_MODEL);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static const GameSlots missile_tGameSlots = [] {
    // Starts from a zeroed table and sets one slot; the others stay empty.
    GameSlots t{};
    t.pfFlushDeletedMissiles = Missile_FlushProjectiles;
    return t;
}();

void Missile_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Missile, tEditorPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Missile, tVehicle.tPhysics.tRigid.tModelObj.tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Missile, zModel, PARAM_FLAGS_ALL),
    };
    // Built at run time, because several event numbers come from functions of other modules, whose
    // events have to exist by now.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Missile_CreateHandler},
        {QTASK_EVENT_RUN, Missile_RunHandler},
        {QTASK_EVENT_DELETE, Missile_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Missile_UpdateInternalDataHandler},
        {PhysicsObjType_GetParseEvent(), Missile_ParseTypeHandler},
        {PhysicsObjType_GetSizeEvent(), Missile_TypeSizeHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Missile_WeaponCollisionHandler},
        {PhysicsObj_GetMoveEvent(), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {QTASK_EVENT_COLLISIONEVAL, Missile_CollisionEvalHandler},
        {Serialize_GetDeSerializeDoneEvent(), Missile_DeSerializeDoneHandler},
    };
    TaskTypeDesc tDesc = {"Missile", (int32)sizeof(Missile), Vehicle_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE, &missile.ptList};
    missile.eType = TaskTypeDesc_Register(&tDesc);
    // The weapons' events, when the weapons are in this program.
    const struct {
        const char* zName;
        QTaskEventHandler pfHandler;
    } atWeapon[] = {{"WeaponType-CreateParameters", Missile_CreateParametersHandler},
                    {"Weapon_CreateProjectile", Missile_OnCreateProjectile}};
    // Looked up by name, so missiles also register in a program without weapons: a negative number
    // means the event is absent and the link is skipped. The missile type must exist first, as the
    // handlers are linked to it.
    for (const auto& w : atWeapon) {
        const int32 e = QTask_FindEvent(w.zName, 1);
        if (e >= 0) QTask_LinkQTaskEventHandler(missile.eType, (uint16)e, w.pfHandler, __FILE__, __LINE__);
    }
    // Without the weapon module's parameter type, the plain base task type takes its place.
    const uint16 eBase = QTaskType_Find("WeaponTypeParameters");
    const QTaskHandlerRow atParameterRows[] = {{QTASK_EVENT_CREATE, MissileParameters_CreateHandler}};
    const TaskTypeDesc tParameters = {"MissileParameters", (int32)sizeof(MissileParameters),
                                      eBase != QTASK_TYPE_UNDEFINED ? eBase : QTask_GetBaseType(),
                                      TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atParameterRows),
                                      TASKFILES_SAVE_NO_CHILDREN};
    missile.eParameters = TaskTypeDesc_Register(&tParameters);
    // Fixed seeds, so the random sequence starts the same after every registration.
    missile.anRandom[0] = 0xC8FB1A07u;
    missile.anRandom[1] = 0x39EA7756u;
    missile.anRandom[2] = 0x7FF13CCDu;
    missile.aptTrails.clear();
    // Room for 32 trails up front; the list may still grow beyond that.
    missile.aptTrails.reserve(32);
    Script_RegisterIntConstant("TASKTYPE_MISSILE", missile.eType);
    Script_RegisterIntConstant("MISSILE_SMOKE_NONE", MISSILE_SMOKE_NONE);
    Script_RegisterIntConstant("MISSILE_SMOKE_NORMAL", MISSILE_SMOKE_NORMAL);
    Script_RegisterIntConstant("MISSILE_TYPE_MISSILE_DIRECT", MISSILE_KIND_DIRECT);
    Script_RegisterIntConstant("MISSILE_TYPE_MISSILE_BALLISTIC", MISSILE_KIND_BALLISTIC);
    Script_RegisterIntConstant("MISSILE_TYPE_MISSILE_ANTITANK", MISSILE_KIND_ANTITANK);
    Script_RegisterIntConstant("MISSILE_TYPE_MISSILE_KEYBOARD", MISSILE_KIND_KEYBOARD);
    Script_RegisterIntConstant("MISSILE_TYPE_BOMB", MISSILE_KIND_BOMB);
    Script_RegisterIntConstant("MISSILE_TYPE_HIND_HELICOPTER", MISSILE_KIND_HIND_HELICOPTER);
    // Rocket pods launch and find targets through these two functions.
    const RocketPodServices tPod = {Missile_LaunchFromPod, Missile_GetCarrierTargets};
    RocketPod_SetServices(&tPod);
    Game_InstallSlots(&missile_tGameSlots);
}

// Must name the same constants that registration adds; one missing here would stay defined after
// the module is gone.
static const char* const missile_azConstants[] = {
    "TASKTYPE_MISSILE", "MISSILE_SMOKE_NONE", "MISSILE_SMOKE_NORMAL", "MISSILE_TYPE_MISSILE_DIRECT",
    "MISSILE_TYPE_MISSILE_BALLISTIC", "MISSILE_TYPE_MISSILE_ANTITANK", "MISSILE_TYPE_MISSILE_KEYBOARD",
    "MISSILE_TYPE_BOMB", "MISSILE_TYPE_HIND_HELICOPTER"};

// Undoes the registration. The slots and pod services go first, so nothing calls in while the rest
// is taken down, and the trails are deleted before the types.
void Missile_UnregisterTaskType(void) {
    Game_RemoveSlots(&missile_tGameSlots);
    const RocketPodServices tNone = {nullptr, nullptr};
    RocketPod_SetServices(&tNone);
    Missile_FlushDeleted();
    // Swapping with an empty vector also gives the memory back, which clear alone does not do.
    std::vector<QTaskRef*>().swap(missile.aptTrails);
    for (const char* z : missile_azConstants) Script_UnregisterSymbol(z);
    TaskTypeDesc_Unregister(&missile.eParameters);
    TaskTypeDesc_Unregister(&missile.eType);
}
