// Bullet impacts: parses the material scripts' effect blocks and answers the gun shot's
// "CreateEffect". The effect container is held through a task reference, so when the level's
// dynamic container goes the reference empties and the next use makes a new container.
#include "gameplay/weapons/effects/gunshoteffect.h"

#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "environment/water.h"
#include "game/data/material.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/weapons/effects/bullethole.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "render/font.h"
#include "world/bonemodelobj.h"
#include "world/particle2d.h"
#include "world/world.h"
#include "game/game.h"
#include "script/script.h"
#include "world/worldquery.h"

// Turns a bullet's hit into what is seen on the struck surface, and owns the container that loose
// effect objects hang under. Parsing a material fills a parameter block from script arguments; a
// later hit brings that block back with its trace, and the create handler picks debris, a splash
// or a bullet hole, and dust. The handlers run without a task of their own, so what outlasts a
// call is kept in this one static record. Registration fills in the type and the dust sprite,
// while the container is made on first use.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    QTaskRef* ptContainerRef;
    GameSprite* ptDustSprite;  // "concrete1.spr"
} gunshoteffect;

#define GUNSHOTEFFECT_DEBRIS_RADIUS 2048.0f    // half a metre: the debris' spread of sizes
#define GUNSHOTEFFECT_DEBRIS_SPREAD 0.5235988f  // 30 degrees
#define GUNSHOTEFFECT_DUST_LIFT 491.52f         // 12 cm off the surface

/*
==============================================================================
EFFECT CONTAINER
==============================================================================
*/
QTask* EffectContainer_Get(void) {
    // The reference can be missing (no container asked for yet) or present but empty (its
    // container is gone), so both pointers are tested.
    QTask* ptContainer = gunshoteffect.ptContainerRef ? static_cast<QTask*>(gunshoteffect.ptContainerRef->pxObject) : nullptr;
    if (ptContainer) return ptContainer;
    QTask* ptDynamic = Level_GetCurrentDynamic();
    // Callers must expect null: there is no container without a level's dynamic container or
    // before the container type is registered.
    if (!ptDynamic || Container_GetTypeId() == QTASK_TYPE_UNDEFINED) return nullptr;
    Container* ptNew = Container_New(ptDynamic);
    if (!ptNew) return nullptr;
    ptContainer = reinterpret_cast<QTask*>(ptNew);
    // An emptied reference is aimed at the new container; a second one is allocated only when none
    // exists.
    if (gunshoteffect.ptContainerRef)
        QTaskRef_Set(gunshoteffect.ptContainerRef, ptContainer);
    else
        gunshoteffect.ptContainerRef = QTaskRef_New(ptContainer, __FILE__, __LINE__);
    return ptContainer;
}

void EffectContainer_Release(void) {
    if (gunshoteffect.ptContainerRef) QTaskRef_DeleteTask(&gunshoteffect.ptContainerRef);
}

/*
==============================================================================
PARAMETERS
==============================================================================
*/
static void GunShotEffect_OnSize(QTask*, void* pxContext) { *static_cast<int32*>(pxContext) = (int32)sizeof(GunShotEffectParameters); }

// An empty name gives null, which the create handler relies on to fall back to the other texture
// or to skip the decal.
static GameTexture* GunShotEffect_Texture(const char* zName) { return zName[0] ? GameTexture_Request(zName) : nullptr; }

// Reads start at the caller's index and advance by one each, so the order of these statements is
// the script's argument order.
static void GunShotEffect_OnParse(QTask*, void* pxContext) {
    DataScriptParseRequest* r = static_cast<DataScriptParseRequest*>(pxContext);
    GunShotEffectParameters* p = static_cast<GunShotEffectParameters*>(r->pxBlock);
    int32 i = r->nIndex;
    p->isDust = Script_GetIntArg(r->ptArgs, i++) != 0;
    p->isDebris = Script_GetIntArg(r->ptArgs, i++) != 0;
    Script_GetStringArg(r->ptArgs, i++, p->zHoleTexture, GUNSHOTEFFECT_NAME);
    Script_GetStringArg(r->ptArgs, i++, p->zStopTexture, GUNSHOTEFFECT_NAME);
    // The script's metres become world units at 4096 to the metre: 0.05 gives 204.8.
    p->vHoleSize = (float)Script_GetFloatArg(r->ptArgs, i++) * 4096.0f;
    Script_GetStringArg(r->ptArgs, i++, p->zDebrisModel, GUNSHOTEFFECT_MODEL);
    p->ptHoleTexture = GunShotEffect_Texture(p->zHoleTexture);
    p->ptStopTexture = GunShotEffect_Texture(p->zStopTexture);
    // Must equal the number of arguments read above; adding or removing a read means changing this
    // too.
    r->nConsumed = 6;
}

/*
==============================================================================
CREATE EFFECT
==============================================================================
*/
// One step of the game's generator, the full first word; without a game the weapons' own.
static uint32 GunShotEffect_Random(void) {
    // Both callers test only the lowest bit, so the fallback merely has to turn a fraction into a
    // whole number whose low bit varies.
    return Game_GetRandomState() ? Game_Random() : (uint32)(Weapon_RandomFloat() * 65536.0f);
}

// A spray of one or two small pieces back off the surface, within 30 degrees of the effect
// direction: an explosion that hurts nothing, leaves no mark, makes no fire and alerts no one.
static void GunShotEffect_Debris(const GunShotEffectRecord* r, const GunShotEffectParameters* p) {
    const uint32 u = GunShotEffect_Random();
    ExplosionParams e{};
    e.ptPosition = &r->ptTrace->tHitPoint;
    e.nExplosions = 1;
    e.vRadius = GUNSHOTEFFECT_DEBRIS_RADIUS;
    // The low bit picks the count: an even draw gives one piece, an odd draw two.
    e.nFragments = (int32)(u & 1u) + 1;
    e.zFragmentModel = p->zDebrisModel;
    e.zSound = "";
    e.eAIEvent = -1;
    e.nAIPriority = 1026;
    e.vAIRange = 49152.0f;
    const Vector3 tDirection = {r->avEffectDirection[0], r->avEffectDirection[1], r->avEffectDirection[2]};
    Explosion_CreateInternal(&e, &tDirection, GUNSHOTEFFECT_DEBRIS_SPREAD, 340.0f, 680.0f);
}

// A puff of two dust particles rising from just off the surface, the second a quarter size above
// the first and rising a quarter faster.
static void GunShotEffect_Dust(const GunShotEffectRecord* r) {
    QTask* ptContainer = EffectContainer_Get();
    if (!ptContainer) return;
    const float S = r->vSmokeSize;
    const Vector3 tNone = {0.0f, 0.0f, 0.0f}, tColour = {127.0f, 127.0f, 127.0f};
    const Font* ptFont = gunshoteffect.ptDustSprite ? gunshoteffect.ptDustSprite->ptFont : nullptr;
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    Particle2DDynCubeObjTask* ptDust = Particle2D_CreateSystem(ptContainer, ptWorld, ptFont, &tNone, &tColour, S, S,
                                                               4096000.0f, 0x1080000u, 0, 0.0888889f, 0.0f, 2, nullptr);
    if (!ptDust) return;
    Vector3 n = r->ptTrace->tNormal;
    const float vLength = sqrtf(n.vX * n.vX + n.vY * n.vY + n.vZ * n.vZ);
    // A zero normal is left as it is, which avoids dividing by zero; the puff then starts at the
    // hit point itself.
    if (vLength > 0.0f && vLength != 1.0f) n = {n.vX / vLength, n.vY / vLength, n.vZ / vLength};
    const Vector3d& h = r->ptTrace->tHitPoint;
    const Vector3d B = {h.vX + GUNSHOTEFFECT_DUST_LIFT * n.vX, h.vY + GUNSHOTEFFECT_DUST_LIFT * n.vY,
                        h.vZ + GUNSHOTEFFECT_DUST_LIFT * n.vZ};
    // The offset is along world z, not along the normal: with S at 400 the second particle starts
    // 100 units higher, even on a wall.
    const Vector3d B2 = {B.vX, B.vY, B.vZ + S / 4.0f};
    // The constants multiply to about 37.93, so a draw of 0.5 gives 0.525 * 37.93, about 19.9
    // upward, and about 24.9 for the second particle.
    const float w = (0.15f + 0.75f * Weapon_RandomFloat()) * 4096000.0f * 0.000009259259f;
    const float k = 0.75f + 0.25f * Weapon_RandomFloat();
    // The draw is centred on zero and scaled to 3 degrees either way, then shifted by 0.0128, so
    // the spins lean towards the positive side.
    const float vSpin1 = (Weapon_RandomFloat() - 0.5f) * 2.0f * 0.05235988f + 0.012799081f;
    const Vector3 v1 = {0.0f, 0.0f, w}, v2 = {0.0f, 0.0f, 1.25f * w};
    Particle2D_AddParticle(&v1, ptDust, &B, k, vSpin1, 0.0f, 1.0f, 15, 30);
    // Spin is drawn afresh so the two particles turn differently, while k is shared by both.
    const float vSpin2 = (Weapon_RandomFloat() - 0.5f) * 2.0f * 0.05235988f + 0.012799081f;
    Particle2D_AddParticle(&v2, ptDust, &B2, k, vSpin2, 0.0f, 1.0f, 15, 30);
}

static void GunShotEffect_OnCreate(QTask*, void* pxContext) {
    const GunShotEffectRecord* r = static_cast<const GunShotEffectRecord*>(pxContext);
    const GunShotEffectParameters* p = static_cast<const GunShotEffectParameters*>(r->pxEffectParameters);
    // A missing trace and a trace that struck no task both end as null here, and the handler then
    // does nothing.
    QTask* h = r->ptTrace ? r->ptTrace->ptHitTask : nullptr;
    if (!p || !h) return;
    // Skinned models (humans) bleed instead: no debris, no dust.
    const uint16 eBone = BoneDynCubeObj_GetType();
    // The type is checked for being registered before it is used in the derivation test.
    const int isBone = eBone != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(h), eBone);
    if (p->isDebris && !isBone) GunShotEffect_Debris(r, p);
    uint16 eWater = Water_GetType();
    if (eWater != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(h), eWater)) {
        int32 nIndex = -1;
        // On water the hole texture serves as the splash's picture, and null is passed when there
        // is none. If no water is found at the point, no splash is made.
        if (Water_FindAtPosition(&r->ptTrace->tHitPoint, nullptr, &nIndex))
            Water_AddImpactSplash(0, &r->ptTrace->tHitPoint, r->ptTrace, r->vPowerLeft,
                                  p->ptHoleTexture ? &p->ptHoleTexture->tTexture : nullptr, nIndex);
        // Water leaves before the decal and the dust, but debris has already been made above if
        // the material asks for it.
        return;
    }
    // A bullet that passed through falls back to the stop texture when no hole texture is set. The
    // reverse does not hold: a stopped bullet without a stop texture leaves no decal.
    GameTexture* t = r->isPassed && p->ptHoleTexture ? p->ptHoleTexture : p->ptStopTexture;
    uint16 eHole = BulletHole_GetCreateEvent();
    if (t && eHole != QTASK_MAX_EVENTS) {
        BulletHoleRecord tHole = {r->ptTrace, 0, t, p->vHoleSize};
        // Skinned models are sent this event too; the bone test holds back only debris and dust.
        QTask_TriggerOptionalQTaskEvent(h, eHole, &tHole);
    }
    // Half of the eligible hits raise dust. The generator is stepped only after the first two
    // tests pass, so reordering them would change the sequence later draws see.
    if (p->isDust && !isBone && (GunShotEffect_Random() & 1u)) GunShotEffect_Dust(r);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots gunshoteffect_tGameSlots = [] {
    // Static because the same address is given to install and to remove; the slots not set here
    // stay empty.
    GameSlots t{};
    t.pfDeleteGunshotEffect = EffectContainer_Release;
    return t;
}();

void GunShotEffect_RegisterTaskType(void) {
    // The event ids are asked for at run time, so the rows are built on each registration.
    const QTaskHandlerRow atRows[] = {
        {Material_GetCreateEffectEvent(), GunShotEffect_OnCreate},
        {Material_GetParseEffectEvent(), GunShotEffect_OnParse},
        {Material_GetEffectSizeEvent(), GunShotEffect_OnSize},
    };
    // It has no instances: the materials send its events with a null task.
    const TaskTypeDesc tType = {"GunShotEffect", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    gunshoteffect.eType = TaskTypeDesc_Register(&tType);
    // Needs the id returned just above, so it must follow the type's registration.
    Script_RegisterIntConstant("TASKTYPE_GUNSHOTEFFECT", gunshoteffect.eType);
    gunshoteffect.ptDustSprite = GameSprite_Request("concrete1.spr");
    GameSprite_Request("concrete2.spr");
    Game_InstallSlots(&gunshoteffect_tGameSlots);
}

void GunShotEffect_UnregisterTaskType(void) {
    // Without a registered type there is nothing to undo, so the call does nothing.
    if (gunshoteffect.eType == QTASK_TYPE_UNDEFINED) return;
    Game_RemoveSlots(&gunshoteffect_tGameSlots);
    EffectContainer_Release();
    Script_UnregisterSymbol("TASKTYPE_GUNSHOTEFFECT");
    TaskTypeDesc_Unregister(&gunshoteffect.eType);
}

uint16 GunShotEffect_GetTaskType(void) { return gunshoteffect.eType; }
