// The proximity mine fire type (see proximitymine.h): its parameters, its animations, its
// ammunition answer and the laying of a mine where the holder aims.
#include "gameplay/weapons/fire/proximitymine.h"

#include <cmath>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "script/script.h"
#include "world/worldquery.h"

// Answers a weapon's events for two fire types that lay charges. Registration stores both type ids
// and parameter lists here, and the handlers read the ids back when a parameter task is asked for.
// A fire event carries a WeaponFireRecord: the handler traces from it to a surface within range,
// hands the hit to ProximityMine_LayAt and writes rounds, delay and kick back into the same
// record. The remote type uses the same struct and laying code, but in multiplayer it answers zero
// rounds. The plain type has to be registered first, because the remote one names it as its
// parent.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eRemote = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptRemoteList = nullptr;
} proximitymine;

uint16 ProximityMine_GetTaskType(void) { return proximitymine.eType; }
uint16 RemoteMine_GetTaskType(void) { return proximitymine.eRemote; }

static ProximityMine* AsMine(QTask* ptQTask) { return reinterpret_cast<ProximityMine*>(ptQTask); }

// Clears what lies behind the QTask header and leaves the header itself alone, since the task
// system owns it. The animation and sound names become empty strings. The ammunition type needs
// its own assignment because the zero left by memset is not the value for none.
static void ProximityMine_Create(QTask* ptQTask, void*) {
    ProximityMine* m = AsMine(ptQTask);
    memset(reinterpret_cast<uint8*>(m) + sizeof(QTask), 0, sizeof(ProximityMine) - sizeof(QTask));
    m->nAmmoType = -1;
    m->nRoundsPerMinute = 1;
    m->vEffectiveRange = 1.0f;
    m->vTimeBeforeArm = 2.0f;
    m->vCountdown = 0.5f;
    m->vActivateRadius = 1.5f;
    m->vExplosionRadius = 3.0f;
}

static void ProximityMine_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(proximitymine.eType, pxContext);
}

// Slot 4 is the first-person placing, 17 the third-person one.
static void ProximityMine_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    // Without a task of its own, the handler falls back to the parameter task named in the
    // request.
    ProximityMine* m = AsMine(ptQTask ? ptQTask : r->ptParameters);
    if (m) FireType_AnswerChargeAnim(r, m->zFireAnim1st, m->zFireAnim3rd, PROXIMITYMINE_NAME);
}

static void RemoteMine_GetAnim(QTask* ptQTask, void* pxContext) {
    // Leaves the request unanswered, in step with RemoteMine_Fire, which lays nothing in
    // multiplayer.
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) return;
    ProximityMine_GetAnim(ptQTask, pxContext);
}

static void ProximityMine_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    ProximityMine* m = AsMine(ptQTask ? ptQTask : ptSlot->ptParameters);
    if (m) FireType_AnswerChargeAmmo(ptSlot, m->nAmmoType);
}

// Turns a trace hit into a Mine under the current dynamic level. The refusals come before anything
// is built, so null means no mine was made. A null record is accepted and just gives an empty
// model name.
Mine* ProximityMine_LayAt(const ProximityMine* p, const WeaponFireRecord* ptRecord, const TraceResult* ptHit,
                          int isRemote) {
    if (!p || !ptHit || !ptHit->isHit || !FireType_IsChargeSurface(ptHit->ptHitTask)) return nullptr;
    Matrix3 tOrientation;
    FireType_OrientationFromNormal(&ptHit->tNormal, &tOrientation);
    // One byte longer than the weapon type's field and zero-filled, so the copy stays terminated
    // even when the name fills that field completely. The sizeof is not evaluated, so a null
    // record does no harm on this line.
    char zModel[sizeof(ptRecord->ptWeaponType->zFixedModel) + 1] = {};
    if (ptRecord && ptRecord->ptWeaponType)
        memcpy(zModel, ptRecord->ptWeaponType->zFixedModel, sizeof(ptRecord->ptWeaponType->zFixedModel));
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic) return nullptr;
    // The arming time goes over in ticks, 30 to the second and truncated: 2.0 seconds become 60
    // ticks, 0.55 become 16. The countdown stays in seconds.
    return Mine_New(ptDynamic, &ptHit->tHitPoint, &tOrientation, zModel, Q_TruncToInt(p->vTimeBeforeArm * 30.0f),
                    p->vCountdown, p->vActivateRadius, p->vExplosionRadius, isRemote);
}

// One round a shot, the fire delay of the rate and the kick of a charge laid by hand.
static void ProximityMine_Answer(const ProximityMine* p, WeaponFireRecord* r, int32 nRounds) {
    // A rate below one counts as one, which keeps the division below away from zero and negative
    // delays.
    const int32 nRate = p->nRoundsPerMinute < 1 ? 1 : p->nRoundsPerMinute;
    r->nRoundsFired = nRounds;
    // Seconds per round times 30 ticks: a rate of 1 gives 1800 ticks, a rate of 40 gives 45. With
    // no round fired there is no delay to wait out.
    r->nFireDelay = nRounds ? Q_TruncToInt(60.0f / (float)nRate * 30.0f) : 0;
    r->vKickC = 0.1f;
    r->vKickAlpha = r->vKickGamma = 0.01f;
}

static void ProximityMine_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    ProximityMine* p = AsMine(r->ptParameters);
    if (!p) return;
    TraceResult tHit;
    // The range is in metres and the trace wants world units, 4096 to the metre, so the default
    // range of 1.0 reaches 4096 units.
    FireType_TraceChargeSurface(r, &r->tOrientation, (double)p->vEffectiveRange * 4096.0, &tHit);
    ProximityMine_LayAt(p, r, &tHit, 0);
    // The answer does not depend on the result of LayAt: one round and the full delay are reported
    // even when the trace found no surface to lay on.
    ProximityMine_Answer(p, r, 1);
    if (r->ptHandler) Weapon_PlaySound(p->zFireSound, 0, r->ptHandler);
}

// A remote mine is laid in single player only (the map computer sets it off) and makes no sound.
static void RemoteMine_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    ProximityMine* p = AsMine(r->ptParameters);
    if (!p) return;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        // Zero rounds also mean zero delay, so the record is filled in without a mine being laid.
        ProximityMine_Answer(p, r, 0);
        return;
    }
    TraceResult tHit;
    FireType_TraceChargeSurface(r, &r->tOrientation, (double)p->vEffectiveRange * 4096.0, &tHit);
    ProximityMine_LayAt(p, r, &tHit, 1);
    ProximityMine_Answer(p, r, 1);
}

static void ProximityMine_Release(QTask*, void*) {}

void ProximityMine_RegisterTaskTypes(void) {
    // Not static: the ammunition choices exist only once the ammunition types do.
    const ParamField atFields[] = {
        PARAM_FIELD_EXTRA("AmmoType", EnumInt32, ProximityMine, nAmmoType, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        PARAM_FIELD("Rounds Per Minute", Int32, ProximityMine, nRoundsPerMinute, PARAM_FLAGS_ALL),
        PARAM_FIELD("Effective Range (meters)", Real32, ProximityMine, vEffectiveRange, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time before arming (seconds)", Real32, ProximityMine, vTimeBeforeArm, PARAM_FLAGS_ALL),
        PARAM_FIELD("Countdown time (seconds)", Real32, ProximityMine, vCountdown, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate radius (meters)", Real32, ProximityMine, vActivateRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion radius (meters)", Real32, ProximityMine, vExplosionRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Anim", String32, ProximityMine, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, ProximityMine, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, ProximityMine, zFireSound, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ProximityMine_Create},
        {WeaponType_GetCreateParametersEvent(), ProximityMine_CreateParameters},
        {WeaponType_GetAnimEvent(), ProximityMine_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), ProximityMine_GetAmmoInfo},
        {Weapon_GetFireEvent(), ProximityMine_Fire},
        {Weapon_GetReleaseEvent(), ProximityMine_Release},
    };
    // The descriptor takes the fire type's id by value, so that type must be registered before
    // this function runs.
    const TaskTypeDesc tType = {"ProximityMine", (int32)sizeof(ProximityMine), FireType_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &proximitymine.ptList};
    proximitymine.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_PROXIMITYMINE", proximitymine.eType);
    // The remote mine: the same parameters (the parent's list), its own parameter task, fire and
    // animations.
    const QTaskHandlerRow atRemoteRows[] = {
        {WeaponType_GetCreateParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             FireType_AnswerCreate(proximitymine.eRemote, px);
         })},
        {WeaponType_GetAnimEvent(), RemoteMine_GetAnim},
        {Weapon_GetFireEvent(), RemoteMine_Fire},
    };
    // Reads the parent's id, so it must follow the registration above. It has no fields of its own
    // and the same size, which is what lets AsMine and the inherited handlers work on both types.
    TaskTypeDesc tRemote = {"RemoteMine", (int32)sizeof(ProximityMine), proximitymine.eType, nullptr, 0,
                            TASKTYPEDESC_TABLE(atRemoteRows), TASKFILES_SAVE_ALL, &proximitymine.ptRemoteList};
    tRemote.isParentList = 1;
    proximitymine.eRemote = TaskTypeDesc_Register(&tRemote);
    Script_RegisterIntConstant("TASKTYPE_REMOTEMINE", proximitymine.eRemote);
}

// Goes in reverse order of registration: the child type leaves before its parent, and each script
// constant before the type it names.
void ProximityMine_UnregisterTaskTypes(void) {
    Script_UnregisterSymbol("TASKTYPE_REMOTEMINE");
    TaskTypeDesc_Unregister(&proximitymine.eRemote);
    Script_UnregisterSymbol("TASKTYPE_PROXIMITYMINE");
    TaskTypeDesc_Unregister(&proximitymine.eType);
}
