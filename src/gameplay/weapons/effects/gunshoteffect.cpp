// Bullet impacts: parses the material scripts' effect blocks and answers the gun shot's
// "CreateEffect". The effect container is held through a task reference, so when the level's
// dynamic container goes the reference empties and the next use makes a new container.
#include "gameplay/weapons/effects/gunshoteffect.h"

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
#include "gameplay/weapons/projectiles/gunshot.h"
#include "script/script.h"
#include "world/worldquery.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    QTaskRef* ptContainerRef;
} gunshoteffect;

/*
==============================================================================
EFFECT CONTAINER
==============================================================================
*/
QTask* EffectContainer_Get(void) {
    QTask* ptContainer = gunshoteffect.ptContainerRef ? static_cast<QTask*>(gunshoteffect.ptContainerRef->pxObject) : nullptr;
    if (ptContainer) return ptContainer;
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic || Container_GetTypeId() == QTASK_TYPE_UNDEFINED) return nullptr;
    Container* ptNew = Container_New(ptDynamic);
    if (!ptNew) return nullptr;
    ptContainer = reinterpret_cast<QTask*>(ptNew);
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

static GameTexture* GunShotEffect_Texture(const char* zName) { return zName[0] ? GameTexture_Request(zName) : nullptr; }

static void GunShotEffect_OnParse(QTask*, void* pxContext) {
    DataScriptParseRequest* r = static_cast<DataScriptParseRequest*>(pxContext);
    GunShotEffectParameters* p = static_cast<GunShotEffectParameters*>(r->pxBlock);
    int32 i = r->nIndex;
    p->isDust = Script_GetIntArg(r->ptArgs, i++) != 0;
    p->isDebris = Script_GetIntArg(r->ptArgs, i++) != 0;
    Script_GetStringArg(r->ptArgs, i++, p->zHoleTexture, GUNSHOTEFFECT_NAME);
    Script_GetStringArg(r->ptArgs, i++, p->zStopTexture, GUNSHOTEFFECT_NAME);
    p->vHoleSize = (float)Script_GetFloatArg(r->ptArgs, i++) * 4096.0f;
    Script_GetStringArg(r->ptArgs, i++, p->zDebrisModel, GUNSHOTEFFECT_MODEL);
    p->ptHoleTexture = GunShotEffect_Texture(p->zHoleTexture);
    p->ptStopTexture = GunShotEffect_Texture(p->zStopTexture);
    r->nConsumed = 6;
}

/*
==============================================================================
CREATE EFFECT
==============================================================================
*/
static void GunShotEffect_OnCreate(QTask*, void* pxContext) {
    const GunShotEffectRecord* r = static_cast<const GunShotEffectRecord*>(pxContext);
    const GunShotEffectParameters* p = static_cast<const GunShotEffectParameters*>(r->pxEffectParameters);
    QTask* h = r->ptTrace ? r->ptTrace->ptHitTask : nullptr;
    if (!p || !h) return;
    uint16 eWater = Water_GetType();
    if (eWater != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(h), eWater)) {
        int32 nIndex = -1;
        if (Water_FindAtPosition(&r->ptTrace->tHitPoint, nullptr, &nIndex))
            Water_AddImpactSplash(0, &r->ptTrace->tHitPoint, r->ptTrace, r->vPowerLeft,
                                  p->ptHoleTexture ? &p->ptHoleTexture->tTexture : nullptr, nIndex);
        return;
    }
    GameTexture* t = r->isPassed && p->ptHoleTexture ? p->ptHoleTexture : p->ptStopTexture;
    uint16 eHole = BulletHole_GetCreateEvent();
    if (!t || eHole == QTASK_MAX_EVENTS) return;
    BulletHoleRecord tHole = {r->ptTrace, 0, t, p->vHoleSize};
    QTask_TriggerOptionalQTaskEvent(h, eHole, &tHole);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots gunshoteffect_tGameSlots = [] {
    GameSlots t{};
    t.pfDeleteGunshotEffect = EffectContainer_Release;
    return t;
}();

void GunShotEffect_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {Material_GetCreateEffectEvent(), GunShotEffect_OnCreate},
        {Material_GetParseEffectEvent(), GunShotEffect_OnParse},
        {Material_GetEffectSizeEvent(), GunShotEffect_OnSize},
    };
    // It has no instances: the materials send its events with a null task.
    const TaskTypeDesc tType = {"GunShotEffect", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    gunshoteffect.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_GUNSHOTEFFECT", gunshoteffect.eType);
    Game_InstallSlots(&gunshoteffect_tGameSlots);
}

void GunShotEffect_UnregisterTaskType(void) {
    if (gunshoteffect.eType == QTASK_TYPE_UNDEFINED) return;
    Game_RemoveSlots(&gunshoteffect_tGameSlots);
    EffectContainer_Release();
    Script_UnregisterSymbol("TASKTYPE_GUNSHOTEFFECT");
    TaskTypeDesc_Unregister(&gunshoteffect.eType);
}

uint16 GunShotEffect_GetTaskType(void) { return gunshoteffect.eType; }
