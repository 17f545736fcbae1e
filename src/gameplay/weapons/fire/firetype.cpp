// The base fire type and the fire-mode switch. `FireType` gives every fire type the default
// ammunition answer (none) and the calling convention: a slot's fire type is called with a null
// task and a request record, and a type without a handler for an event is skipped.
#include "gameplay/weapons/fire/firetype.h"

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"

static struct {
    uint16 eFireType = QTASK_TYPE_UNDEFINED;
    uint16 eFireMode = QTASK_TYPE_UNDEFINED;
} firetype;

int FireType_Send(int32 eFireType, uint16 eEvent, void* pxRecord) {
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
    if (ptItem->nFireMode >= nModes || ptItem->nFireMode >= 3) ptItem->nFireMode = 0;
}

static void FireMode_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(firetype.eFireMode, pxContext); }

void FireMode_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {WeaponType_GetCreateParametersEvent(), FireMode_CreateParameters},
        {Weapon_GetFireEvent(), FireMode_Fire},
    };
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
