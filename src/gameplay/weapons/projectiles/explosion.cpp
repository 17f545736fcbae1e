// Explosions: Explosion_Create and the four task types of a blast (the blast, its fireballs, its
// fragments and its smoke). Called by grenades, mines, bombs and level objects; a blast sends
// "ExplosionHit" only to the explosion list, never through a spatial query. Every random number
// comes from the game's generator inside the tick, in the order written here, so a replayed game
// sees the same blasts.
#include "gameplay/weapons/projectiles/explosion.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/matrix3.h"
#include "base/qreference.h"
#include "environment/water.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/font.h"
#include "render/mtp.h"
#include "render/transcontext.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/modelobj.h"
#include "world/particle2d.h"
#include "world/world.h"
#include "world/worldquery.h"

// Turns one set of parameters into a group of short-lived tasks below the level's current dynamic
// task. Explosion_CreateInternal copies the parameters, asks for the scorch mark, makes the
// fragment container and broadcasts the AI event at once, while fireballs, smoke, fragments, sound
// and hits wait for the blast's own Run and come from Explosion_GoOff. Fireballs and smoke then
// live by their own tick counts, and the container is told to go when empty after the last
// explosion. Type ids and sprites share one static struct, so Explosion_RegisterTaskTypes has to
// run first; before that, creation returns null.
#define EXPLOSION_WATER_PROBE 2048.0        // half a metre below the centre
#define EXPLOSION_FIREBALL_MODEL "1006_01_1"
#define EXPLOSION_FIREBALL_TICKS 30
#define EXPLOSION_FRAGMENT_LIFE 15
#define EXPLOSION_FRAGMENT_SIZE 204.8f
#define EXPLOSION_SMOKE_RANGE 819200.0f
#define EXPLOSION_TWO_PI 6.2831853f

// The ids start undefined, which Explosion_CreateInternal tests to refuse a blast before
// registration. The scorch texture and the smoke sprite are requested once by registration and
// shared by later blasts.
static struct {
    uint16 eExplosion, eFireBall, eFragment, eSmoke;
    GameTexture* ptScorch;
    GameSprite* ptSmokeSprite;
    GameSprite* ptFireballSprite;
} explosion = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
               nullptr, nullptr, nullptr};

uint16 Explosion_GetTaskType(void) { return explosion.eExplosion; }
uint16 FireBall_GetTaskType(void) { return explosion.eFireBall; }
uint16 Fragment_GetTaskType(void) { return explosion.eFragment; }
uint16 ExplosionSmoke_GetTaskType(void) { return explosion.eSmoke; }

// One step of the game's generator as a number in [0, 1).
static float Explosion_Random(void) { return (float)(Game_Random() & 0xFFFF) / 65536.0f; }

static Vector3 Explosion_Normalise(const Vector3& v) {
    const float l = sqrtf(v.vX * v.vX + v.vY * v.vY + v.vZ * v.vZ);
    // A zero vector comes back unchanged instead of being divided by zero; FireBall_Enter relies
    // on this when there is no camera direction.
    return l > 0.0f ? Vector3{v.vX / l, v.vY / l, v.vZ / l} : v;
}

/*
==============================================================================
FIREBALLS
==============================================================================
*/
static void FireBall_Create(QTask* ptQTask, void* pxContext) {
    FireBall* f = reinterpret_cast<FireBall*>(ptQTask);
    RigidDynCubeObj_CreateHandler(ptQTask, pxContext);
    f->nFrame = -1;
}

static void FireBall_Run(QTask* ptQTask) {
    FireBall* f = reinterpret_cast<FireBall*>(ptQTask);
    // The start delay runs out before the life count begins, so a late fireball still gets its
    // full life. FireBall_Enter uses the same field to keep it hidden until then.
    if (f->nStartDelay > 0) {
        f->nStartDelay--;
        return;
    }
    // The fireball model carries no frame animation of its own: its look changes by its scale.
    f->nFrame = -1;
    // Tested before counting down: a life of 30 is used up by 30 Runs and the next one deletes the
    // fireball.
    if (f->nLifeLeft == 0) {
        QTask_Delete(ptQTask);
        return;
    }
    f->nLifeLeft--;
}

// The draw visit: a billboard whose third axis points at the camera and that grows towards it.
static void FireBall_Enter(QTask* ptQTask, void* pxContext) {
    FireBall* f = reinterpret_cast<FireBall*>(ptQTask);
    if (f->nStartDelay > 0) return;
    ModelObj* m = &f->tRigid.tModelObj;
    // Age runs from 0 to 1 over the life: with 15 of 30 ticks left it is 0.5. A life of 0 counts
    // as fully aged, which avoids the division.
    const float vAge = f->nLife > 0 ? 1.0f - (float)f->nLifeLeft / (float)f->nLife : 1.0f;
    // The width stays constant and the depth alone grows with age; the added 0.01 keeps the third
    // axis from being flat at age 0.
    m->vScale = {f->vSize, f->vSize, vAge * f->vSize + 0.01f};
    const TransContext* ptView = TransContext_GetActive();
    // Without an active view the fireball's own position stands in for the camera, the direction
    // becomes zero and the identity branch below is taken.
    const Vector3d tCamera = ptView ? ptView->tPosition : m->tDynCubeObj.tQObj.tPosition;
    const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    Vector3 c = Explosion_Normalise({(float)(tCamera.vX - p.vX), (float)(tCamera.vY - p.vY), (float)(tCamera.vZ - p.vZ)});
    Matrix3& R = m->tOrientation;
    // With the camera straight above or below there is no horizontal part to build the first axis
    // from, so the identity is used.
    if (c.vX == 0.0f && c.vY == 0.0f) {
        Matrix3_Identity(&R);
    } else {
        // First axis horizontal (perpendicular to the third and the vertical), second completes.
        const Vector3 a = Explosion_Normalise({c.vY, -c.vX, 0.0f});
        const Vector3 b = {c.vY * a.vZ - c.vZ * a.vY, c.vZ * a.vX - c.vX * a.vZ, c.vX * a.vY - c.vY * a.vX};
        // The axes lie in columns: a fills entries 0, 3 and 6, b fills 1, 4 and 7, and c, the one
        // towards the camera, fills 2, 5 and 8.
        const float av[9] = {a.vX, b.vX, c.vX, a.vY, b.vY, c.vY, a.vZ, b.vZ, c.vZ};
        for (int32 i = 0; i < 9; i++) R.avM[i] = av[i];
        R.nCount = 0;
    }
    RigidDynCubeObj_Draw(ptQTask, pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, QTASK_EVENT_ENTER, pxContext);
}

// Answers every collision question with no collision (the context's first byte is the answer).
static void FireBall_NoCollision(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

static void Explosion_DeleteSelf(QTask* ptQTask, void*) { QTask_Delete(ptQTask); }

// A fireball at the position; a missing model is fatal, as for every model the level names.
static FireBall* FireBall_New(const Vector3d* ptPosition, float vSize, int32 nLife, int32 nStartDelay,
                              int32 nAnimTicks) {
    QTask* ptDynamic = Level_GetCurrentDynamic();
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    LODVirModel* ptModel = MTP_GetVirModel(EXPLOSION_FIREBALL_MODEL);
    if (!ptModel) Error_FatalExit("VirModel is null");
    RigidCreateInfo tInfo{};
    tInfo.pzModel = EXPLOSION_FIREBALL_MODEL;
    tInfo.ptWorld = ptWorld;
    tInfo.vWorldPosition = *ptPosition;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    tInfo.isNoCollision = 1;
    // The create info reaches RigidDynCubeObj_CreateHandler through FireBall_Create during this
    // call; the life, delay and size can be set only after it has returned.
    FireBall* f = reinterpret_cast<FireBall*>(QTask_New(ptDynamic, explosion.eFireBall, &tInfo, __FILE__, __LINE__));
    if (!f) return nullptr;
    // Nearly invisible until the first draw visit after the start delay sets the real scale.
    f->tRigid.tModelObj.vScale = {0.001f, 0.001f, 0.001f};
    f->nLifeLeft = f->nLife = nLife;
    f->nStartDelay = nStartDelay;
    f->nAnimTicks = nAnimTicks;
    // World size to model scale: a blast with radius and falloff of 20480 each asks for 40960,
    // which gives a scale of 20.
    f->vSize = vSize / 2048.0f;
    return f;
}

/*
==============================================================================
SMOKE
==============================================================================
*/
int32 ExplosionSmoke_GetTicks(int32 nFireballs) {
    // More fireballs mean longer smoke, levelling off below 119 ticks: 2 give 89 and 6 give 109.
    // The result is at least 60, so the divisions by the tick count in the smoke code never meet a
    // zero.
    return nFireballs <= 1 ? 60 : Q_TruncToInt(119.0f - 60.0f / (float)nFireballs);
}

// One of the smoke's two particle systems, holding one particle, deleted when it has faded.
static Particle2DDynCubeObjTask* ExplosionSmoke_NewSystem(const ExplosionSmoke* s, uint32 nFlags) {
    const Font* ptFont = explosion.ptSmokeSprite ? explosion.ptSmokeSprite->ptFont : nullptr;
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    const Vector3 tAcceleration = {0.0f, 0.0f, 2.230044f}, tColour = {12.7f, 12.7f, 12.7f};
    Particle2DDynCubeObjTask* p = Particle2D_CreateSystem(Level_GetCurrentDynamic(), ptWorld, ptFont, &tAcceleration,
                                                          &tColour, s->vSize, s->vSize, EXPLOSION_SMOKE_RANGE, nFlags,
                                                          s->nTicks, 1.0f / (float)s->nTicks, 0.0f, 1, nullptr);
    // The system removes itself once its particle is gone, so nobody has to delete it; a holder
    // needs a reference, not a bare pointer.
    if (p) Particle2D_SetDeleteWhenEmpty(p, 1);
    return p;
}

static void ExplosionSmoke_Run(QTask* ptQTask) {
    ExplosionSmoke* s = reinterpret_cast<ExplosionSmoke*>(ptQTask);
    // T is the whole life and t counts down from it, so t == T holds on the first Run alone. Both
    // are read before the decrement at the end.
    const int32 T = s->nTicks, t = s->nTicksLeft;
    if (t <= 0) {
        QTask_Delete(ptQTask);
        return;
    }
    const Vector3 tUp = {0.0f, 0.0f, 1.0f};
    // The first puff. Its random numbers are drawn whether or not the system could be made, so a
    // failed creation does not shift the generator for the rest of the tick. With T = 109 its
    // length comes out between 87 and 108 ticks.
    if (t == T) {
        Particle2DDynCubeObjTask* ptPuff = ExplosionSmoke_NewSystem(s, 0x1000008u);
        const int32 N = Q_TruncToInt((0.8f + 0.2f * Explosion_Random()) * (float)T);
        const float vBrightness = (Explosion_Random() + 1.0f) * 0.1f;
        const float vAngle = Explosion_Random() * EXPLOSION_TWO_PI;
        const float vSpin = (0.5f - Explosion_Random()) * 0.01884956f;
        if (ptPuff)
            Particle2D_AddParticle(&tUp, ptPuff, &s->tPosition, vBrightness, vSpin, vAngle, 1.0f,
                                   (int16)Q_TruncToInt(0.1f * (float)T), N > 0 ? N : 1);
    }
    // The second, longer system starts after a tenth of the life: with T = 109 at t = 98, eleven
    // ticks after the puff. It starts almost dark, because the brightness is set each tick further
    // down.
    if (t == Q_TruncToInt(0.9f * (float)T)) {
        const float vAngle = Explosion_Random() * EXPLOSION_TWO_PI;
        const float vSpin = (0.5f - Explosion_Random()) * 0.01884956f;
        Particle2DDynCubeObjTask* ptSmoke = ExplosionSmoke_NewSystem(s, 0x1000010u);
        if (ptSmoke) {
            Particle2D_AddParticle(&tUp, ptSmoke, &s->tPosition, 0.001f, vSpin, vAngle, 1.0f, (int16)T, 1);
            // Kept as a reference because the system may delete itself before this task ends; the
            // lookup below then has to cope with null.
            QReference_DeleteAndClear(&s->ptSmokeRef, &QTask_tQTaskRefMemPool);
            s->ptSmokeRef = QTaskRef_New(reinterpret_cast<QTask*>(ptSmoke), __FILE__, __LINE__);
        }
    }
    Particle2DDynCubeObjTask* ptSmoke =
        s->ptSmokeRef ? static_cast<Particle2DDynCubeObjTask*>(QReference_GetObject(s->ptSmokeRef)) : nullptr;
    if (ptSmoke) {
        // Brightens to 0.3 at half time, then fades out.
        const float vHalf = (float)T / 2.0f, vStart = 0.9f * (float)T;
        // Two straight ramps that meet at half time. With T = 109, t = 98 gives about 0.002, t =
        // 54 gives 0.99 and t = 1 gives 0.02, each then multiplied by 0.3.
        const float f = (float)t <= vHalf ? (float)t / vHalf : 1.0f - ((float)t - vHalf) / (vStart - vHalf);
        Particle2D_SetAll(ptSmoke, 0.3f * f);
    }
    s->nTicksLeft--;
}

// The smoke type has no create handler, so the fields are set here right after the task is made.
// Both tick counts must start equal, since ExplosionSmoke_Run recognises its first tick by that.
static void ExplosionSmoke_New(const Vector3d* ptPosition, float vSize, int32 nTicks) {
    ExplosionSmoke* s = reinterpret_cast<ExplosionSmoke*>(
        QTask_New(Level_GetCurrentDynamic(), explosion.eSmoke, nullptr, __FILE__, __LINE__));
    if (!s) return;
    s->tPosition = *ptPosition;
    s->vSize = vSize;
    s->nTicks = s->nTicksLeft = nTicks;
    s->ptSmokeRef = nullptr;
}

static void ExplosionSmoke_Delete(QTask* ptQTask) {
    // Gives back the reference only; the particle system lives on until its own particle has
    // faded.
    QReference_DeleteAndClear(&reinterpret_cast<ExplosionSmoke*>(ptQTask)->ptSmokeRef, &QTask_tQTaskRefMemPool);
}

/*
==============================================================================
THE BLAST
==============================================================================
*/
static void Explosion_CreateHandler(QTask* ptQTask, void*) {
    Explosion0* e = reinterpret_cast<Explosion0*>(ptQTask);
    e->nDelay = 0;
    e->ptWeaponType = nullptr;
    e->ptSourceRef = nullptr;
    e->eSourceType = QTASK_TYPE_UNDEFINED;
    e->eFalloffType = 0;
    e->ptFragmentContainer = nullptr;
}

static void Explosion_DeleteHandler(QTask* ptQTask) {
    Explosion0* e = reinterpret_cast<Explosion0*>(ptQTask);
    QReference_DeleteAndClear(&e->ptSourceRef, &QTask_tQTaskRefMemPool);
}

static void Explosion_SendHits(Explosion0* e) {
    // The source may be gone by the time a delayed blast goes off, and it is then sent as null.
    // The type in the record was stored at creation, so receivers still learn what kind of task
    // caused the blast.
    QTask* ptSource = e->ptSourceRef ? static_cast<QTask*>(QReference_GetObject(e->ptSourceRef)) : nullptr;
    const uint16 eHuman = Human_GetTaskType();
    const int isHuman = ptSource && eHuman != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptSource), eHuman);
    ExplosionHitRecord tHit{};
    tHit.ptSource = ptSource;
    tHit.eSourceType = e->eSourceType;
    tHit.ptPosition = &e->tPosition;
    tHit.vDamage = e->vDamage;
    tHit.vRadius = e->vRadius;
    tHit.vFalloff = e->vFalloff;
    tHit.nShockTicks = EXPLOSION_SHOCK_TICKS;
    tHit.ptWeaponType = e->ptWeaponType;
    // The team can be read only from a source that still exists and is a human; for others the
    // record says -1.
    tHit.eSourceTeam = isHuman ? Human_GetTeam(reinterpret_cast<Human*>(ptSource)) : -1;
    tHit.eFalloffType = e->eFalloffType;
    const uint16 eEvent = ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT);
    // A receiver may leave the list (it died and was deleted) or make a new receiver, which may
    // also grow the list: the list and its count are read again after each one.
    for (int32 i = 0; i < ObjectEvents_GetList(OBJECTLIST_EXPLOSION)->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(ObjectEvents_GetList(OBJECTLIST_EXPLOSION)->aptQTask[i], eEvent, &tHit);
}

static void Explosion_GoOff(Explosion0* e) {
    const float E = e->vRadius + e->vFalloff;
    // Radius and falloff both zero make the whole blast silent: no fireballs, no sound and no
    // hits. Explosion_Run still counts it as one of its explosions.
    if (E == 0.0f) return;
    if (e->nFireballs != 0) {
        // The first fireball sits at the centre with full size and starts at once, without using a
        // random number. No fireballs also means no smoke, which is how a blast in water stays
        // free of both.
        FireBall_New(&e->tPosition, E, EXPLOSION_FIREBALL_TICKS, 0, EXPLOSION_FIREBALL_TICKS);
        for (int32 i = 1; i < e->nFireballs; i++) {
            // The others are 0.5 to 0.75 of the full size and lie up to half of E away along each
            // axis.
            const float s = (0.5f + 0.25f * Explosion_Random()) * E;
            Vector3d p = e->tPosition;
            p.vX += (Explosion_Random() - 0.5f) * E;
            p.vY += (Explosion_Random() - 0.5f) * E;
            p.vZ += (Explosion_Random() - 0.5f) * E;
            // Lives fall between 15 and 29 ticks. The starts are spread over the blast by index:
            // number 3 of 6 begins 15 to 20 ticks late.
            const int32 L = Q_TruncToInt((Explosion_Random() + 1.0f) * 30.0f * 0.5f);
            const int32 nStart = Q_TruncToInt((float)i / (float)e->nFireballs * 30.0f + 6.0f * Explosion_Random());
            FireBall_New(&p, s, L, nStart, L);
        }
        ExplosionSmoke_New(&e->tPosition, 0.9f * E, ExplosionSmoke_GetTicks(e->nFireballs));
    }
    const Vector3 tDirection = Explosion_Normalise(e->tDirection);
    // Without a container the loop ends before its first random number. Otherwise each fragment
    // takes its numbers in a fixed order: speed, direction, the unused step, then the three
    // angles.
    for (int32 i = 0; i < e->nFragments && e->ptFragmentContainer; i++) {
        const float vSpeed = e->vFragmentMinSpeed + Explosion_Random() * (e->vFragmentMaxSpeed - e->vFragmentMinSpeed);
        const Vector3 d = Game_RandomOffset(&tDirection, e->vFragmentSpread);
        const Vector3 v = {d.vX * vSpeed, d.vY * vSpeed, d.vZ * vSpeed};
        Game_Random();  // a step the fragments have always taken and not used
        // Separate declarators are evaluated from left to right; the same calls written as
        // arguments of Math_MatrixRotation would have no fixed order.
        const float ax = Explosion_Random() * 0.0314159f, ay = Explosion_Random() * 0.0314159f,
                    az = Explosion_Random() * 0.0314159f;
        Matrix3 R;
        Math_MatrixRotation(&R, ax, ay, az);
        SimpointObj* f = Simpoint_CreateObject(explosion.eFragment, e->ptFragmentContainer, &e->tPosition, &R, &v);
        if (f) {
            // 204.8 / 2048 gives fragments a tenth of the model's size.
            const float vScale = EXPLOSION_FRAGMENT_SIZE / 2048.0f;
            f->tRigid.tModelObj.vScale = {vScale, vScale, vScale};
            f->nTicksLeft = EXPLOSION_FRAGMENT_LIFE;
        }
    }
    QTask* ptSound = SoundSys_CreateSound(e->zSound, Level_GetCurrentDynamic());
    if (ptSound) Sound_SetPosition(ptSound, &e->tPosition.vX);
    // The hits go out last, after the blast has made its effects and drawn its random numbers, so
    // receivers that use the generator cannot disturb them. A blast without damage is for show
    // only and sends nothing.
    if (e->vDamage != 0.0f) Explosion_SendHits(e);
}

static void Explosion_Run(QTask* ptQTask) {
    Explosion0* e = reinterpret_cast<Explosion0*>(ptQTask);
    // The delay counts down and is tested in the same Run: a delay of 1 and a delay of 0 both go
    // off on the next Run, a delay of 5 on the fifth.
    if (e->nDelay != 0) e->nDelay--;
    if (e->nDelay != 0 || e->nExplosions == 0) return;
    Explosion_GoOff(e);
    if (--e->nExplosions == 0) {
        // After the last explosion the container may go, but not before its flying fragments have
        // ended; setting this earlier could remove it between two explosions of a series.
        if (e->ptFragmentContainer) Simpoint_SetDeleteWhenEmpty(e->ptFragmentContainer, 1);
        QTask_Delete(ptQTask);
        return;
    }
    // A random pause below the first delay, at least one tick: a delay of 10 gives 1 to 9. With no
    // delay the explosions follow on successive ticks and the generator is not used.
    const uint32 nNext = e->nMaxDelay > 0 ? Game_Random() % (uint32)e->nMaxDelay : 0;
    e->nDelay = nNext > 1 ? (int32)nNext : 1;
}

Explosion0* Explosion_Create(const ExplosionParams* ptParams) {
    // Three declarators fix the order of the draws. Subtracting 0.3 rather than 0.5 from the last
    // makes the vertical part run from -0.3 to 0.7, so fragments tend upwards.
    const float r1 = Explosion_Random(), r2 = Explosion_Random(), r3 = Explosion_Random();
    const Vector3 tDirection = {r1 - 0.5f, r2 - 0.5f, r3 - 0.3f};
    return Explosion_CreateInternal(ptParams, &tDirection, 1.5707964f, 272.0f, 1360.0f);
}

Explosion0* Explosion_CreateInternal(const ExplosionParams* P, const Vector3* ptDirection, float vSpread,
                                     float vMinSpeed, float vMaxSpeed) {
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic || explosion.eExplosion == QTASK_TYPE_UNDEFINED) return nullptr;
    Explosion0* e = reinterpret_cast<Explosion0*>(QTask_New(ptDynamic, explosion.eExplosion, nullptr, __FILE__, __LINE__));
    if (!e) return nullptr;
    if (P->ptSource) {
        // Held through a reference because the source can be deleted while the blast still waits;
        // the delete handler gives it back.
        e->ptSourceRef = QTaskRef_New(P->ptSource, __FILE__, __LINE__);
        e->eSourceType = QTask_GetType(P->ptSource);
    }
    float vDepth = 0.0f;
    int32 nWater = -1;
    Vector3d tProbe = *P->ptPosition;
    // Looking half a metre lower lets a blast just above the surface count as a water blast too.
    tProbe.vZ -= EXPLOSION_WATER_PROBE;
    const char* zSound = P->zSound ? P->zSound : "";
    e->nFireballs = P->nFireballs;
    // Tested for explosion events only. In water a splash and the water sound replace the caller's
    // sound, and the fireball count of 0 also suppresses the smoke; fragments and hits stay.
    if (P->eAIEvent == AIEVENT_EXPLOSION && Water_FindAtPosition(&tProbe, &vDepth, &nWater)) {
        Water_AddImpactSplash(1, P->ptPosition, nullptr, 1.0f, nullptr, nWater);
        zSound = "explo_water";
        e->nFireballs = 0;
    }
    // Copied, and cut to the field's size, so the caller's string may be a local buffer, as it is
    // in explodemagicobj.cpp.
    snprintf(e->zSound, sizeof(e->zSound), "%s", zSound);
    e->tPosition = *P->ptPosition;
    e->nExplosions = P->nExplosions;
    // nDelay is counted down, while nMaxDelay keeps the starting value as the upper limit for the
    // pauses between later explosions.
    e->nMaxDelay = e->nDelay = P->nDelay;
    e->vDamage = P->vDamage;
    e->vRadius = P->vRadius;
    e->vFalloff = P->vFalloff;
    e->tDirection = Explosion_Normalise(*ptDirection);
    e->vFragmentSpread = vSpread;
    e->vFragmentMinSpeed = vMinSpeed;
    e->vFragmentMaxSpeed = vMaxSpeed;
    e->nFragments = P->nFragments;
    e->eFalloffType = P->eFalloffType;
    // A scorch mark needs a surface, so it is requested only when the caller passes a hit.
    if (P->ptHit) {
        const BulletHoleRequest tScorch = {P->ptHit, 0, explosion.ptScorch, P->vScorchSize};
        BulletHole_Request(&tScorch);
    }
    const float r1 = Explosion_Random(), r2 = Explosion_Random(), r3 = Explosion_Random();
    const Vector3 tSpin = {r1 * 0.6283185f, r2 * 0.6283185f, r3 * 0.6283185f};
    // One container serves the whole series, so its spin is drawn once here and not for each
    // explosion. Explosion_Run releases it after the last one.
    e->ptFragmentContainer = Simpoint_New(P->zFragmentModel ? P->zFragmentModel : "", EXPLOSION_FRAGMENT_LIFE, "",
                                          0.98f, 0, 0.6f, 44.600887f, &tSpin, 0);
    // Sent at creation, not when the blast goes off: with a delay, the AI hears of it before any
    // damage is sent.
    if (P->eAIEvent != AIEVENT_NO_EVENT) {
        AIEvent tEvent{};
        tEvent.eType = P->eAIEvent;
        tEvent.eSenderTeam = 1;
        tEvent.nPriority = P->nAIPriority;
        tEvent.vRange = P->vAIRange;
        tEvent.tPosition = *P->ptPosition;
        tEvent.ptPayload = &e->tQTask;
        HumanAI_BroadcastEvent(&tEvent);
    }
    // The pointer is stored as it is and handed on with every hit, so the weapon type has to
    // outlive the blast.
    e->ptWeaponType = P->ptWeaponType;
    return e;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Explosion_RegisterTaskTypes(void) {
    // After a saved game has been read, this event makes the four types delete themselves, so a
    // blast is not carried on from a save.
    const uint16 eDone = Serialize_GetDeSerializeDoneEvent();
    const QTaskHandlerRow atExplosion[] = {
        {QTASK_EVENT_CREATE, Explosion_CreateHandler},
        {QTASK_EVENT_RUN, Explosion_Run},
        {QTASK_EVENT_DELETE, Explosion_DeleteHandler},
        {eDone, Explosion_DeleteSelf},
    };
    const TaskTypeDesc tExplosion = {"Explosion0", (int32)sizeof(Explosion0), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                     TASKTYPEDESC_TABLE(atExplosion)};
    explosion.eExplosion = TaskTypeDesc_Register(&tExplosion);

    const QTaskHandlerRow atFireBall[] = {
        {QTASK_EVENT_CREATE, FireBall_Create},
        {QTASK_EVENT_ENTER, FireBall_Enter},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), FireBall_NoCollision},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), FireBall_NoCollision},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), FireBall_NoCollision},
        {QTASK_EVENT_COLLISIONEVAL, FireBall_NoCollision},
        {QTASK_EVENT_RUN, FireBall_Run},
        {eDone, Explosion_DeleteSelf},
    };
    const TaskTypeDesc tFireBall = {"FireBall", (int32)sizeof(FireBall), RigidDynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atFireBall)};
    explosion.eFireBall = TaskTypeDesc_Register(&tFireBall);

    // Fragments move through the simpoint object type's own handlers; the two rows here only
    // refuse collisions and clean up after loading.
    const QTaskHandlerRow atFragment[] = {
        {QTASK_EVENT_COLLISIONEVAL, FireBall_NoCollision},
        {eDone, Explosion_DeleteSelf},
    };
    const TaskTypeDesc tFragment = {"Fragment", (int32)sizeof(Fragment), Simpoint_GetObjectType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atFragment)};
    explosion.eFragment = TaskTypeDesc_Register(&tFragment);

    const QTaskHandlerRow atSmoke[] = {
        {QTASK_EVENT_RUN, ExplosionSmoke_Run},
        {QTASK_EVENT_DELETE, ExplosionSmoke_Delete},
        {eDone, Explosion_DeleteSelf},
    };
    const TaskTypeDesc tSmoke = {"ExplosionSmoke", (int32)sizeof(ExplosionSmoke), QTask_GetBaseType(),
                                 TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atSmoke)};
    explosion.eSmoke = TaskTypeDesc_Register(&tSmoke);

    explosion.ptScorch = GameTexture_Request("burn1.tex");
    explosion.ptSmokeSprite = GameSprite_Request("smoke2.spr");
    explosion.ptFireballSprite = GameSprite_Request("fireball.spr");
}

void Explosion_UnregisterTaskTypes(void) {
    // The reverse of the order of registration. Once the blast's id is gone,
    // Explosion_CreateInternal refuses new blasts.
    TaskTypeDesc_Unregister(&explosion.eSmoke);
    TaskTypeDesc_Unregister(&explosion.eFragment);
    TaskTypeDesc_Unregister(&explosion.eFireBall);
    TaskTypeDesc_Unregister(&explosion.eExplosion);
    explosion.ptScorch = nullptr;
    explosion.ptSmokeSprite = explosion.ptFireballSprite = nullptr;
}
