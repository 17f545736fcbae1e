// The glass task type (see fence.h): a pane's damage and breaking limit, its breaking by shots,
// explosions, physics objects and the network, its leaving the world at the glass collection's
// tick, and its network game item. The shattering and the collection go through the traversal
// slots; without them a broken pane just disappears.
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "base/error.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

// Breaks panes in two stages. A shot, explosion, physics object or network update sets isBroken,
// and the GlassRun event later takes the pane off the explosion list and out of the world and sets
// isRemoved. The hit handlers also ask the traversal slots for the splinters, while a network
// break goes without them. The struct holds the type and event ids that Glass_RegisterTaskType
// fills in; the item bytes carry eType, so registration has to come before any item is written or
// compared.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eGlassRun = QTASK_TYPE_UNDEFINED;
    uint16 eGetItemData = QTASK_TYPE_UNDEFINED;
    uint16 eUpdate = QTASK_TYPE_UNDEFINED;
    uint16 ePhysicsHit = QTASK_TYPE_UNDEFINED;
    int isShatterMissingLogged = 0;
} glass;

uint16 Glass_GetTypeId(void) { return glass.eType; }

static Glass* G(QTask* ptQTask) { return reinterpret_cast<Glass*>(ptQTask); }
static QTask* T(Glass* g) { return &g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Glass* g) { return &g->tMagic.tRigid.tModelObj; }

// The mask leaves 0 to 65535, so the result stays below 1.5: 0 gives 0.75 and 0x8000 gives 1.125.
float Glass_DrawLimit(void) { return 0.75f + 0.75f * (float)(Game_Random() & 0xFFFF) / 65536.0f; }

// Without the glass effects a broken pane just disappears; that is said once.
static void Glass_NoteMissingShatter(void) {
    if (glass.isShatterMissingLogged) return;
    glass.isShatterMissingLogged = 1;
    Error_Warning("Glass: no shattering is built; broken panes disappear without splinters");
}

// Used where only a point is known, by explosions and physics objects; a shot calls pfBreakPane
// instead because it also has a direction. The caller sets isBroken itself.
static void Glass_Crack(Glass* g, const Vector3d* ptPoint) {
    const TraversalSlots* s = Traversal_GetSlots();
    if (s->pfHitPane)
        s->pfHitPane(T(g), ptPoint);
    else
        Glass_NoteMissingShatter();
}

static void Glass_LeaveWorld(Glass* g) {
    LevelObject_LeaveLists(T(g), LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    // The registration check skips a pane that is already out of the world, and a pane without a
    // world has nothing to leave.
    if (M(g)->ptWorld && DynCubeObj_IsRegistered(&M(g)->tDynCubeObj)) World_RemoveObject(M(g)->ptWorld, &M(g)->tDynCubeObj);
}

void Glass_Run(Glass* g) {
    // isRemoved makes the removal happen once, however many ticks a broken pane sees.
    if (!g->isBroken || g->isRemoved) return;
    Glass_LeaveWorld(g);
    g->isRemoved = 1;
}

void Glass_SetBroken(Glass* g, int isBroken) {
    if (isBroken) {
        // Only the flag changes here, so the pane stays in the world and its lists until
        // Glass_Run.
        g->isBroken = 1;
        return;
    }
    // A pane mended before its Glass_Run never left the list or the world, so clearing isBroken is
    // enough for it.
    if (g->isRemoved) {
        LevelObject_JoinLists(T(g), LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
        if (M(g)->ptWorld && !DynCubeObj_IsRegistered(&M(g)->tDynCubeObj))
            World_AddObject(M(g)->ptWorld, &M(g)->tDynCubeObj, &M(g)->tDynCubeObj.tQObj.tPosition,
                            RigidDynCubeObj_GetRadius(&g->tMagic.tRigid), g->tMagic.tRigid.nRegisterKind);
        g->isRemoved = 0;
    }
    g->isBroken = 0;
}

// Nothing is checked here: p must have room for GLASS_ITEM_SIZE bytes. An nItemId of -1 is written
// as 0xFFFF.
void Glass_GetItemData(const Glass* g, uint8* p) {
    Bytes_Put16(p, (uint16)g->nItemId);
    Bytes_Put16(p + 2, GLASS_ITEM_KIND);
    Bytes_Put16(p + 4, glass.eType);
    p[6] = g->isBroken;
}

// The size is tested before any byte is read. The item id in the first two bytes is not compared,
// so the caller must already have picked the right pane.
int Glass_ApplyItemData(Glass* g, const uint8* p, int32 nSize) {
    if (!p || nSize < GLASS_ITEM_SIZE || Bytes_Get16(p + 2) != GLASS_ITEM_KIND || Bytes_Get16(p + 4) != glass.eType)
        return 0;
    // Broken through the network: removed at the next GlassRun, without splinters.
    if (p[6]) g->isBroken = 1;
    // A clear broken byte is accepted too but changes nothing: this path can break a pane, not
    // mend one.
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Glass_CreateHandler(QTask* ptQTask, void* pxContext) {
    Glass* g = G(ptQTask);
    const MagicObjCreateInfo* R = static_cast<const MagicObjCreateInfo*>(pxContext);
    // A context means the pane sits at a magic point and the MagicObj type sets up the base part.
    // Without one, ptOwner is cleared by hand because Glass_DeleteHandler picks its clean-up by
    // that pointer.
    if (R) {
        PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    } else {
        g->tMagic.ptOwner = nullptr;
        PlacedModel_Init(&g->tMagic.tRigid);
    }
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    g->vDamage = 0.0f;
    g->vLimit = Glass_DrawLimit();
    g->isBroken = g->isRemoved = 0;
    // The pointer itself is kept, not a copy of what it points to.
    g->pxParameters = R ? R->pxParameters : nullptr;
    // Stays -1 outside multiplayer or without the slot; Glass_DeleteHandler frees only ids from 0
    // up.
    g->nItemId = -1;
    const TraversalSlots* s = Traversal_GetSlots();
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && s->pfTakeGameItem)
        g->nItemId = s->pfTakeGameItem(ptQTask, GLASS_ITEM_KIND, GLASS_ITEM_SIZE);
    // Emptied first, so that a pane the collection gave no path is recognised on deletion as
    // having none.
    g->zPath[0] = 0;
    if (s->pfAddPane) s->pfAddPane(ptQTask, g->zPath, GLASS_PATH_SIZE);
    // Ends the string whatever the slot wrote into the buffer.
    g->zPath[GLASS_PATH_SIZE - 1] = 0;
}

static void Glass_DeleteHandler(QTask* ptQTask) {
    Glass* g = G(ptQTask);
    const TraversalSlots* s = Traversal_GetSlots();
    // An empty path means there is no entry to take out of the collection.
    if (s->pfRemovePane && g->zPath[0]) s->pfRemovePane(g->zPath);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    if (g->nItemId >= 0 && s->pfFreeGameItem) s->pfFreeGameItem(g->nItemId);
    if (g->tMagic.ptOwner)
        PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
    else
        PlacedModel_Delete(&g->tMagic.tRigid);
}

static void Glass_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    Glass* g = G(ptQTask);
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (!h) return;
    // Damage adds up over hits: with a limit of 1.0, a first hit of 0.6 leaves the pane whole and
    // a second brings it to 1.2 and breaks it.
    g->vDamage += h->vDamageFactor;
    if (!(g->vDamage >= g->vLimit) || g->isBroken) return;
    // Set before the slot is called, so a further hit arriving during the call finds the pane
    // broken and does not shatter it twice.
    g->isBroken = 1;
    const TraversalSlots* s = Traversal_GetSlots();
    if (!s->pfBreakPane) {
        Glass_NoteMissingShatter();
        return;
    }
    const Vector3 tVelocity = {h->avDirection[0] * 0.007f, h->avDirection[1] * 0.007f, h->avDirection[2] * 0.007f};
    // A hit without a trace counts as striking the pane's own position.
    const Vector3d tHit = h->ptTrace ? h->ptTrace->tHitPoint : M(g)->tDynCubeObj.tQObj.tPosition;
    s->pfBreakPane(ptQTask, &tVelocity, &M(g)->tDynCubeObj.tQObj.tPosition, &tHit);
}

static void Glass_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    Glass* g = G(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!h || !h->ptPosition) return;
    const GameEffect tEffect = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    const float vShare = Game_ObjectDistanceFactor(&tEffect, &M(g)->tDynCubeObj.tQObj.tPosition, ptQTask, 0.0f);
    // The share is added even to a broken pane; only the breaking below is skipped for it.
    g->vDamage += vShare;
    // Whatever reaches the pane breaks it, whatever its limit.
    if (vShare == 0.0f || g->isBroken) return;
    g->isBroken = 1;
    Glass_Crack(g, h->ptPosition);
}

static void Glass_PhysicsHitHandler(QTask* ptQTask, void* pxContext) {
    Glass* g = G(ptQTask);
    GlassPhysicsHit* h = static_cast<GlassPhysicsHit*>(pxContext);
    if (!h) return;
    // Answered before the broken test, so a broken pane still waiting for its GlassRun also
    // reports itself as a pane.
    h->nResult = 1;
    if (g->isBroken) return;
    g->isBroken = 1;
    // Brings the damage to the limit, as if shots had used it up.
    g->vDamage = g->vLimit;
    // The striking object's position stands in for the contact point, which the record does not
    // carry.
    const Vector3d tPoint = h->ptObject ? reinterpret_cast<QObj*>(h->ptObject)->tPosition : M(g)->tDynCubeObj.tQObj.tPosition;
    Glass_Crack(g, &tPoint);
}

static void Glass_GlassRunHandler(QTask* ptQTask) { Glass_Run(G(ptQTask)); }

static void Glass_EnterHandler(QTask* ptQTask, void* pxContext) {
    // A broken pane is still passed on until Glass_Run has removed it.
    if (G(ptQTask)->isRemoved) return;
    PlacedModel_CallTypeHandler(MagicObj_GetType(), MagicObj_GetEnterEvent(), ptQTask, pxContext);
}

// Glass never blocks the AI's sight.
static void Glass_SightHandler(QTask*, void* pxContext) { static_cast<SightFilterRecord*>(pxContext)->bResult = 0; }

static void Glass_GetItemDataHandler(QTask* ptQTask, void* pxContext) {
    GlassItemBytes* b = static_cast<GlassItemBytes*>(pxContext);
    // nSize is the room in the buffer on entry and the bytes written on return; when the room is
    // too small, both buffer and size stay untouched.
    if (!b || !b->pData || b->nSize < GLASS_ITEM_SIZE) return;
    Glass_GetItemData(G(ptQTask), b->pData);
    b->nSize = GLASS_ITEM_SIZE;
}

static void Glass_UpdateHandler(QTask* ptQTask, void* pxContext) {
    const GlassItemBytes* b = static_cast<const GlassItemBytes*>(pxContext);
    // Null data and short sizes are refused inside Glass_ApplyItemData.
    if (b) Glass_ApplyItemData(G(ptQTask), b->pData, b->nSize);
}

static void Glass_NoParameters(QTask*, void*) {}
static void Glass_ParameterSize(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = 4;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// An event the session or the glass effects also use: found by name, else made here.
static uint16 Glass_Event(const char* zName, int isContext) {
    // A negative result means the event does not exist yet. isContext goes into both the search
    // and the creation, so the two agree on the kind of event.
    const int32 n = QTask_FindEvent(zName, isContext);
    if (n >= 0) return (uint16)n;
    return isContext ? QTask_NewQTaskEvent(0, zName) : QTask_NewQTaskEventNoContext(0, zName);
}

void Glass_RegisterTaskType(void) {
    // The ids must be known before atRows is built, because the table copies their values.
    glass.eGlassRun = Glass_Event("GlassRun", 0);
    glass.eGetItemData = Glass_Event("NetworkGI-GetItemData", 1);
    glass.eUpdate = Glass_Event("NetworkGI-Update", 1);
    glass.ePhysicsHit = Glass_Event("PhysicsObjHit", 1);
    // Lets the warning about missing splinters appear once more after each registration.
    glass.isShatterMissingLogged = 0;
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Glass_CreateHandler},
        {QTASK_EVENT_RUN, (QTaskEventHandlerNoContext) nullptr},
        {QTASK_EVENT_DELETE, Glass_DeleteHandler},
        {glass.eGlassRun, Glass_GlassRunHandler},
        {MagicObj_GetEnterEvent(), Glass_EnterHandler},
        {MagicObj_GetParseParametersEvent(), Glass_NoParameters},
        {MagicObj_GetParameterSizeEvent(), Glass_ParameterSize},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Glass_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Glass_ExplosionHitHandler},
        {glass.ePhysicsHit, Glass_PhysicsHitHandler},
        {SightFilter_GetEvent(), Glass_SightHandler},
        {glass.eGetItemData, Glass_GetItemDataHandler},
        {glass.eUpdate, Glass_UpdateHandler},
    };
    const TaskTypeDesc tDesc = {"Glass", (int32)sizeof(Glass), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    glass.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_GLASS", glass.eType);
}

void Glass_UnregisterTaskType(void) {
    // The constant goes first, so that it does not outlive the type it names.
    Script_UnregisterSymbol("TASKTYPE_GLASS");
    TaskTypeDesc_Unregister(&glass.eType);
}
