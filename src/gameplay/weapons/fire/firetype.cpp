// The base fire type and the fire-mode switch. `FireType` gives every fire type the default
// ammunition answer (none) and the calling convention: a slot's fire type is called with a null
// task and a request record, and a type without a handler for an event is skipped.
#include "gameplay/weapons/fire/firetype.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"
#include "world/physics/vehicle.h"
#include "world/worldquery.h"

// Helpers shared by the fire types, plus the two smallest of them: a base type that answers
// ammunition queries with nothing used, and a type whose shot only steps the weapon's fire mode.
// FireType_Send is the way in: it looks up the handler for a type and event and calls it without a
// task, so handlers must take their data from the request record. The charge helpers trace a
// surface, orient to it and answer animation and ammunition queries. The registered type numbers
// are kept here, and the base type must be registered first because the fire-mode type reads its
// number as parent.
static struct {
    uint16 eFireType = QTASK_TYPE_UNDEFINED;
    uint16 eFireMode = QTASK_TYPE_UNDEFINED;
} firetype;

int FireType_Send(int32 eFireType, uint16 eEvent, void* pxRecord) {
    // The range is tested on the full 32-bit value before it is narrowed: 65536 cast to uint16
    // would become type 0 and reach the wrong handler. A negative value becomes a huge unsigned
    // one and is refused too.
    if (eFireType == TASKTYPE_NONE || (uint32)eFireType >= QTASK_MAX_QTASK_TYPES || !QTaskType_IsUsed((uint16)eFireType))
        return 0;
    QTaskEventHandler pf = QTask_GetQTaskEventHandler((uint16)eFireType, eEvent);
    if (!pf) return 0;
    pf(nullptr, pxRecord);
    return 1;
}

void FireType_AnswerCreate(uint16 eType, void* pxContext) {
    WeaponTypeParametersRequest* ptRequest = static_cast<WeaponTypeParametersRequest*>(pxContext);
    ptRequest->ptResult = QTask_New(ptRequest->ptContainer, eType, nullptr, __FILE__, __LINE__);
}

static bool FireType_IsDerived(const QTask* ptQTask, uint16 eType) {
    return eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eType);
}

int FireType_IsChargeSurface(QTask* ptHit) {
    if (!ptHit || Human_IsHuman(ptHit)) return 0;
    // The hit may be a part attached below a human rather than the human itself, so the parents
    // are searched as well. This needs the human type to be registered, hence the test before it.
    if (Human_GetTaskType() != QTASK_TYPE_UNDEFINED && QTask_GetParentDerivedFrom(ptHit, Human_GetTaskType())) return 0;
    return !FireType_IsDerived(ptHit, Glass_GetTypeId()) && !FireType_IsDerived(ptHit, Door_GetTaskType()) &&
           !FireType_IsDerived(ptHit, Vehicle_GetTaskType());
}

int FireType_TraceChargeSurface(const WeaponFireRecord* r, const Matrix3* m, double vReach, TraceResult* ptHit) {
    // Cleared first so that a caller reading the hit after a return of 0 without a world finds no
    // hit.
    memset(ptHit, 0, sizeof(*ptHit));
    World* ptWorld = Game_GetWorld();
    if (!ptWorld) return 0;
    Vector3d tStart = {r->avOrigin[0], r->avOrigin[1], r->avOrigin[2]};
    // Elements 1, 4 and 7 are the second column, the aim. With an aim of (0, 1, 0) and a reach of
    // 6144 the end lies 6144 units further along Y.
    Vector3d tEnd = {tStart.vX + m->avM[1] * vReach, tStart.vY + m->avM[4] * vReach, tStart.vZ + m->avM[7] * vReach};
    WorldFilterRecord tFilter = {1, r->ptOwner};
    World_TraceLines(ptWorld, &tStart, &tEnd, ptHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    return ptHit->isHit && FireType_IsChargeSurface(ptHit->ptHitTask);
}

void FireType_OrientationFromNormal(const Vector3* ptNormal, Matrix3* ptOut) {
    Vector3 n = *ptNormal;
    const float vLength = sqrtf(n.vX * n.vX + n.vY * n.vY + n.vZ * n.vZ);
    // A zero normal would divide by zero and fill the matrix with NaN, so it is passed on
    // unscaled.
    if (vLength != 0.0f) {
        n.vX /= vLength;
        n.vY /= vLength;
        n.vZ /= vLength;
    }
    memset(ptOut, 0, sizeof(*ptOut));
    Math_OrientationFromDirection(&n, ptOut->avM);
}

void FireType_AnswerChargeAnim(WeaponTypeAnimRequest* r, const char* zFirst, const char* zThird, int32 nSize) {
    const char* zName = r->eKind == 4 ? zFirst : r->eKind == 17 ? zThird : nullptr;
    if (!zName || nSize <= 0) return;
    char z[64] = {};
    // Copies at most 63 bytes into a zeroed buffer of 64, so the name ends in a zero even when a
    // 32-byte field is filled to its last byte. The source must have nSize readable bytes, as
    // memcpy does not stop at a terminator.
    memcpy(z, zName, (size_t)(nSize < (int32)sizeof(z) - 1 ? nSize : (int32)sizeof(z) - 1));
    const GameDataSlots* s = GameData_GetSlots();
    if (z[0] && s->pfFindAnimation) s->pfFindAnimation(r->pxSkeleton, z, &r->pxAnim);
}

void FireType_AnswerChargeAmmo(WeaponTypeAmmoSlot* ptSlot, int32 nAmmoType) {
    ptSlot->pxAmmoType = AmmoType_Get(nAmmoType);
    ptSlot->anWord[0] = 1;
    ptSlot->anWord[1] = 1;
    ptSlot->nAmount = 1;
}

// No ammunition: nothing used per shot, no bullets, a clip of one.
static void FireType_GetAmmoInfo(QTask*, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    ptSlot->pxAmmoType = nullptr;
    ptSlot->anWord[0] = 0;
    ptSlot->anWord[1] = 0;
    ptSlot->nAmount = 1;
}

void FireType_RegisterTaskType(void) {
    uint16 eParent = QTaskType_Find("WeaponTypeParameters");
    // The parent's number is needed to build the description below, so a wrong start-up order
    // stops the program here.
    if (eParent == QTASK_TYPE_UNDEFINED) Error_Fatal("FireType: \"WeaponTypeParameters\" is not registered");
    const QTaskHandlerRow atRows[] = {
        {WeaponType_GetAmmoInfoEvent(), FireType_GetAmmoInfo},
    };
    const TaskTypeDesc tType = {"FireType", (int32)sizeof(QTask), eParent, TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    firetype.eFireType = TaskTypeDesc_Register(&tType);
}

void FireType_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&firetype.eFireType); }

uint16 FireType_GetTaskType(void) { return firetype.eFireType; }

/*
==============================================================================
FIRE MODE
==============================================================================
*/
// Once per pull: in multiplayer the first shot of the pull (no ticks held), in single player a
// request after the last one was done (status 0); the mode wraps at the type's number of modes.
static void FireMode_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* ptRecord = static_cast<WeaponFireRecord*>(pxContext);
    WeaponHandler* ptHandler = ptRecord->ptHandler;
    int isDue = Weapon_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER ? ptRecord->nTicksHeld == 0
                                                                   : Weapon_GetStatus(ptHandler) == WEAPONSTATUS_IDLE;
    WeaponItem* ptItem = Weapon_GetActiveItem(ptHandler);
    if (!isDue || !ptItem || !ptItem->ptWeaponType) return;
    int32 nModes = ptItem->ptWeaponType->nFireModes;
    ptItem->nFireMode++;
    // The cap of 3 holds whatever the weapon type says, because the mode indexes arrays of three,
    // such as a gun's fire sounds. With two modes it runs 0, 1, 0; with one or none it stays at 0.
    if (ptItem->nFireMode >= nModes || ptItem->nFireMode >= 3) ptItem->nFireMode = 0;
}

static void FireMode_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(firetype.eFireMode, pxContext); }

void FireMode_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {WeaponType_GetCreateParametersEvent(), FireMode_CreateParameters},
        {Weapon_GetFireEvent(), FireMode_Fire},
    };
    // There is no ammunition row here; the default answer comes from the parent type.
    const TaskTypeDesc tType = {"FireMode", (int32)sizeof(QTask), firetype.eFireType, TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
    firetype.eFireMode = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_FIREMODE", firetype.eFireMode);
}

void FireMode_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_FIREMODE");
    TaskTypeDesc_Unregister(&firetype.eFireMode);
}

uint16 FireMode_GetTaskType(void) { return firetype.eFireMode; }
