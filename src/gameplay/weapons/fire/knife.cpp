// The knife fire type (see knife.h): its parameters, its ammunition answer (none) and the stab,
// which traces its fan through the game's world and sends "WeaponHit" to what it meets first.
#include "gameplay/weapons/fire/knife.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/worldquery.h"

// Turns one fire event into at most one melee hit. The event's record names the knife's parameter
// task, from which the fan of angles is computed; a trace runs along each angle in turn until one
// meets a task, which then gets the hit event and a sound. The same record carries the answers
// back to the caller: rounds used, delay and kick. The static struct holds the type number, which
// registration fills in and the create-parameters answer passes on, so registration has to come
// first.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList;
} knife;

static Knife* AsKnife(QTask* ptQTask) { return reinterpret_cast<Knife*>(ptQTask); }

static void Knife_Create(QTask* ptQTask, void*) {
    Knife* ptKnife = AsKnife(ptQTask);
    // Clearing starts after the QTask base, which must stay as it is. The names not set below are
    // empty, so their sounds and animations count as absent.
    memset(reinterpret_cast<uint8*>(ptKnife) + sizeof(QTask), 0, sizeof(Knife) - sizeof(QTask));
    ptKnife->nTraces = 3;
    ptKnife->vTraceFOV = 30.0f;
    ptKnife->vDamageFactor = 0.3f;
    ptKnife->vDelay = 0.5f;
    // Matches the three names written below; the update handler counts them again from the names
    // themselves.
    ptKnife->nFireAnims = 3;
    snprintf(ptKnife->azFireAnim1st[0], KNIFE_NAME, "fire_knife_1st");
    snprintf(ptKnife->azFireAnim1st[1], KNIFE_NAME, "fire_knife%d_1st", 1);
    snprintf(ptKnife->azFireAnim1st[2], KNIFE_NAME, "fire_knife%d_1st", 2);
}

static void Knife_UpdateInternalData(QTask* ptQTask, void*) {
    Knife* ptKnife = AsKnife(ptQTask);
    // The count stops at the first empty name, so names in slots 0 and 2 with slot 1 empty give 1.
    // The names in use must therefore be packed from slot 0.
    ptKnife->nFireAnims = 0;
    while (ptKnife->nFireAnims < KNIFE_ANIMS && ptKnife->azFireAnim1st[ptKnife->nFireAnims][0]) ptKnife->nFireAnims++;
}

static void Knife_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(knife.eType, pxContext); }

int32 Knife_GetTraceAngles(const Knife* ptKnife, float* avAngles, int32 nMax) {
    int32 n = ptKnife->nTraces < nMax ? ptKnife->nTraces : nMax;
    // Also keeps a trace count of zero or less away from the division below.
    if (n <= 0) return 0;
    const float vDegree = 3.14159265358979f / 180.0f;
    // The step comes from the full trace count, not the clamped one, so a small nMax cuts the fan
    // short instead of spreading it wider. Three traces over 30 degrees give -15, -5 and 5
    // degrees, converted to radians.
    float vStep = ptKnife->vTraceFOV / (float)ptKnife->nTraces;
    for (int32 i = 0; i < n; i++) avAngles[i] = (-ptKnife->vTraceFOV * 0.5f + vStep * (float)i) * vDegree;
    return n;
}

// The hit's sound at the hit point: a stab or one of two punches on a human, else the surface's.
static void Knife_HitSound(WeaponFireRecord* ptRecord, const TraceResult* ptHit) {
    const char* zName = nullptr;
    // The slot may be unset; the type is then undefined and the hit makes no sound here.
    uint16 eHuman = Game_GetSlots()->pfGetHumanType ? Game_GetSlots()->pfGetHumanType() : QTASK_TYPE_UNDEFINED;
    if (eHuman != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptHit->ptHitTask), eHuman)) {
        if (ptRecord->ptWeaponType && ptRecord->ptWeaponType->eWeaponType == 3)
            zName = "stab_01";
        else
            zName = Weapon_RandomFloat() < 0.5f ? "punched_01" : "punched_02";
    }
    // A surface's own hit sound comes with the bullet-impact effects of the materials.
    if (!zName || !zName[0]) return;
    // The sound is created against the weapon handler but placed at the hit point, which may be up
    // to the knife's reach away.
    QTask* ptSound = SoundSys_CreateSound(zName, &ptRecord->ptHandler->tQTask);
    if (ptSound) Sound_SetPosition(ptSound, &ptHit->tHitPoint.vX);
}

static void Knife_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* ptRecord = static_cast<WeaponFireRecord*>(pxContext);
    Knife* ptKnife = AsKnife(ptRecord->ptParameters);
    // Without a parameter task the record's answers stay as the caller left them.
    if (!ptKnife) return;
    float avAngles[KNIFE_MAX_TRACES];
    int32 nTraces = Knife_GetTraceAngles(ptKnife, avAngles, KNIFE_MAX_TRACES);
    World* ptWorld = Game_GetWorld();
    for (int32 i = 0; i < nTraces && ptWorld; i++) {
        // The aim turned about its up axis by the angle: the first two columns rotate.
        const Matrix3* m = &ptRecord->tOrientation;
        float c = cosf(avAngles[i]), s = sinf(avAngles[i]);
        // At angle 0 this is the aim's second column, the forward axis; a positive angle leans it
        // away from the first column.
        Vector3 tDir = {m->avM[1] * c - m->avM[0] * s, m->avM[4] * c - m->avM[3] * s, m->avM[7] * c - m->avM[6] * s};
        Vector3d tStart = {ptRecord->avOrigin[0], ptRecord->avOrigin[1], ptRecord->avOrigin[2]};
        Vector3d tEnd = {tStart.vX + tDir.vX * KNIFE_REACH, tStart.vY + tDir.vY * KNIFE_REACH, tStart.vZ + tDir.vZ * KNIFE_REACH};
        TraceResult tHit;
        memset(&tHit, 0, sizeof(tHit));
        // The filter handlers write their answer into a filter record, never into the owner.
        WorldFilterRecord tFilter = {1, ptRecord->ptOwner};
        World_TraceLines(ptWorld, &tStart, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        // A hit that names no task counts as a miss, and the next angle is tried.
        if (!tHit.isHit || !tHit.ptHitTask) continue;
        WeaponHitRecord tRecord = {&tHit, ptKnife->vDamageFactor, {tDir.vX, tDir.vY, tDir.vZ}, ptRecord->ptOwner,
                                   ptRecord->ptWeaponType, 0, nullptr};
        QTask_TriggerOptionalQTaskEvent(tHit.ptHitTask, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tRecord);
        Knife_HitSound(ptRecord, &tHit);
        // One stab hurts one target at most, so the order of the angles decides which when several
        // are in reach.
        break;
    }
    // These answers are given for a hit and a miss alike. A stab uses no rounds, and the delay is
    // cut to whole ticks at 30 a second: 0.5 s gives 15, 0.55 s gives 16.
    ptRecord->nRoundsFired = 0;
    ptRecord->nFireDelay = Q_TruncToInt(ptKnife->vDelay * 30.0f);
    ptRecord->vKickAlpha = ptRecord->vKickGamma = 0.01f;
    ptRecord->vKickC = 0.1f;
    Weapon_PlaySound(ptKnife->zFireSound, 0, ptRecord->ptHandler);
}

// The parent type and the event numbers are read while the tables are built, so they must have
// their values before this runs.
void Knife_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Traces", Int32, Knife, nTraces, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Trace FOV", Real32, Knife, vTraceFOV, PARAM_FLAGS_ALL, 0, 180),
        PARAM_FIELD("Delay (seconds)", Real32, Knife, vDelay, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Damage Factor", Real32, Knife, vDamageFactor, PARAM_FLAGS_ALL, 0, 10),
        PARAM_FIELD_ARRAY(3, "1st Fire Anim", String32, Knife, azFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, Knife, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, Knife, zFireSound, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Knife_Create},
        {TaskParams_GetUpdateInternalDataEvent(), Knife_UpdateInternalData},
        {WeaponType_GetCreateParametersEvent(), Knife_CreateParameters},
        {Weapon_GetFireEvent(), Knife_Fire},
    };
    const TaskTypeDesc tType = {"Knife", (int32)sizeof(Knife), FireType_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &knife.ptList};
    knife.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_KNIFE", knife.eType);
}

void Knife_UnregisterTaskType(void) {
    // The script constant goes before the type whose number it carries.
    Script_UnregisterSymbol("TASKTYPE_KNIFE");
    TaskTypeDesc_Unregister(&knife.eType);
}

uint16 Knife_GetTaskType(void) { return knife.eType; }
