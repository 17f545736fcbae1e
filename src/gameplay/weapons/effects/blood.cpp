// Blood hit effects: the spray, the two bursts of drops, the splash behind the human and the
// stains of landed drops. Called by the human types' hit handlers inside the tick; every random
// number comes from the game's generator in the order written here.
#include "gameplay/weapons/effects/blood.h"

#include <cmath>

#include "app/levelqtaskid.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/options/config.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humandamage.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "render/font.h"
#include "task/qtask.h"
#include "app/textgrid.h"
#include "world/particle2d.h"
#include "world/world.h"
#include "world/worldquery.h"

#define BLOOD_DECAL_REACH 12288.0  // 3 m behind the hit
#define BLOOD_RANGE 409600.0f
#define BLOOD_PI 3.1415927f

static struct {
    GameTexture* aptSplash[2];  // behind the human
    GameTexture* ptStainEven;   // landed drops
    GameTexture* ptStainOdd;
    GameSprite* ptSpray;
    GameSprite* ptDrops;
} blood;

void Blood_LoadResources(void) {
    blood.aptSplash[0] = GameTexture_Request("hole_blood1.tex");
    blood.aptSplash[1] = GameTexture_Request("hole_blood2.tex");
    blood.ptStainEven = GameTexture_Request("hole_blood3.tex");
    blood.ptStainOdd = GameTexture_Request("hole_blood4.tex");
    blood.ptSpray = GameSprite_Request("blood1.spr");
    blood.ptDrops = GameSprite_Request("blood2.spr");
}

static float Blood_Random(void) { return (float)(Game_Random() & 0xFFFF) / 65536.0f; }

static World* Blood_GetWorld(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }

float Blood_GetColour(QTask* ptHitTask) {
    const uint16 eHuman = Human_GetTaskType();
    if (!ptHitTask || eHuman == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptHitTask), eHuman))
        return 127.0f;
    // Darker in dark places.
    const float v = reinterpret_cast<Human*>(ptHitTask)->vGroundLight * 128.0f;
    return v < 128.0f ? v : 128.0f;
}

// The system of the weak reference, made anew when it is gone (a stale reference is replaced).
static Particle2DDynCubeObjTask* Blood_GetSystem(QTaskRef** pptRef, const GameSprite* ptSprite, const Vector3& tSpeed,
                                                 const Vector3& tColour, float vSize, uint32 nFlags, int32 nCapacity,
                                                 Particle2DCollisionFunction pfLanded) {
    QTask* ptLive = *pptRef ? static_cast<QTask*>(QReference_GetObject(*pptRef)) : nullptr;
    if (ptLive) return reinterpret_cast<Particle2DDynCubeObjTask*>(ptLive);
    const Font* ptFont = ptSprite ? ptSprite->ptFont : nullptr;
    const int32 nFrames = ptFont && ptFont->ptCharMap ? (int32)ptFont->ptCharMap->nColumns : 1;
    QTask* ptRoot = Level_GetCurrentDynamic();
    Particle2DDynCubeObjTask* p = Particle2D_CreateSystem(ptRoot, Blood_GetWorld(), ptFont, &tSpeed, &tColour, vSize,
                                                          vSize, BLOOD_RANGE, nFlags, 15 / (nFrames > 0 ? nFrames : 1),
                                                          0.0f, 0.0f, nCapacity, pfLanded);
    if (!p) return nullptr;
    QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool);
    *pptRef = QTaskRef_New(reinterpret_cast<QTask*>(p), __FILE__, __LINE__);
    return p;
}

// One burst of drops: the count, then per drop the angle's own draw after the burst's.
static void Blood_EmitDrops(Particle2DDynCubeObjTask* ptDrops, const Vector3& tDirection, const Vector3d* ptAt,
                            int32 nBase, float vSpread, float vMinSpeed, float vMaxSpeed) {
    const int32 n = nBase + (int32)(Game_Random() % 3u);
    for (int32 i = 0; i < n; i++) {
        const float vAngle = 0.012799081f + (Blood_Random() - 0.5f) * 2.0f * 0.05235988f;
        Particle2D_EmitBurst(&tDirection, ptDrops, ptAt, vSpread, vMinSpeed, vMaxSpeed, 1.0f, 0.0f, vAngle, 1.0f, 30, 22);
    }
}

void Blood_CreateHitEffects(HumanDamage* ptDamage, const Vector3* ptDirection, const Vector3d* ptHitPoint,
                            QTask* ptHitTask) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    if (ptProfile && !ptProfile->isBlood) return;
    Vector3 d = *ptDirection;
    const float l = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    if (l > 0.0f) d = {d.vX / l, d.vY / l, d.vZ / l};

    // The splash behind the human, when the 3 m trace meets a surface that takes decals.
    World* ptWorld = Blood_GetWorld();
    if (ptWorld) {
        const Vector3d tEnd = {ptHitPoint->vX + d.vX * BLOOD_DECAL_REACH, ptHitPoint->vY + d.vY * BLOOD_DECAL_REACH,
                               ptHitPoint->vZ + d.vZ * BLOOD_DECAL_REACH};
        TraceResult tHit{};
        WorldFilterRecord tFilter = {1, ptHitTask};  // the hit human does not catch its own blood
        World_TraceLines(ptWorld, ptHitPoint, &tEnd, &tHit, 1,
                         ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), &tFilter, 0xFFFFFFFFu);
        if (tHit.isHit && BulletHole_IsAccepted(tHit.ptHitTask)) {
            const float vSize = (Blood_Random() + 1.0f) * 614.4f;
            const BulletHoleRequest tSplash = {&tHit, 0, blood.aptSplash[Game_Random() % 2u], vSize};
            BulletHole_Request(&tSplash);
        }
    }

    const float c = Blood_GetColour(ptHitTask);
    const Vector3 tColour = {c, c, c};
    Particle2DDynCubeObjTask* ptSpray = Blood_GetSystem(&ptDamage->ptBloodSprayRef, blood.ptSpray, {0.0f, 0.0f, 0.0f},
                                                        tColour, 1228.8f, 0x1080000u, 2, nullptr);
    if (ptSpray) {
        const Vector3 tStill = {0.0f, 0.0f, 0.0f};
        Particle2D_AddParticle(&tStill, ptSpray, ptHitPoint, 1.0f, 0.0f, 0.0f, 1.0f, 15, 0);
    }
    Particle2DDynCubeObjTask* ptDrops =
        Blood_GetSystem(&ptDamage->ptBloodMistRef, blood.ptDrops, {0.0f, 0.0f, -14.866963f}, tColour, 143.36f,
                        0x80000u, 20, Blood_DropLandedHandler);
    if (!ptDrops) return;
    Blood_EmitDrops(ptDrops, d, ptHitPoint, 12, 0.7853982f, 379.0f, 606.0f);
    const Vector3 tBack = {-d.vX, -d.vY, -d.vZ};
    Blood_EmitDrops(ptDrops, tBack, ptHitPoint, 16, BLOOD_PI, 37.0f, 113.0f);
}

void Blood_DropLandedHandler(Particle2DDynCubeObjTask*, const Particle2DCollision* ptHit) {
    if (!ptHit || !ptHit->ptTrace || !BulletHole_IsAccepted(ptHit->ptTrace->ptHitTask)) return;
    // The drop's travel from its last trace; a drop that moved away from the surface leaves nothing.
    const Vector3d& a = *ptHit->ptStart;
    const Vector3d& b = *ptHit->ptEnd;
    const Vector3& n = ptHit->ptTrace->tNormal;
    const double vAlong = (b.vX - a.vX) * n.vX + (b.vY - a.vY) * n.vY + (b.vZ - a.vZ) * n.vZ;
    if (vAlong >= 0.0) return;
    const float r = Blood_Random();
    GameTexture* ptTexture = (Game_Random() & 1u) ? blood.ptStainOdd : blood.ptStainEven;
    const BulletHoleRequest tStain = {ptHit->ptTrace, 0, ptTexture, r * 204.8f + 102.4f};
    BulletHole_Request(&tStain);
}
