// Weapon types: the WeaponType, WeaponTypeContainer and WeaponTypeParameterContainer task types,
// their constants and choice lists, the look-ups by id and model, the fire slots' parameter tasks
// and the answers forwarded to the fire types. A type's index is its creation order and the value
// of its WEAPON_ID_ constant; the cache holds one answer per valid id. What a type draws on the
// HUD (crosshair, weapon panel) is the HUD's (menus/hud/weapontypehud.h), its human animation
// tables are weapontypeanim.cpp's.
#include "game/data/weapontype.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/file.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "game/data/weaponsprite.h"
#include "game/gameservices.h"
#include "script/script.h"

// Weapon definitions are loaded as tasks below one container, and look-ups work by sending events
// to its children. Each weapon has two fire slots; a slot names the task type that does the firing
// and refers to that type's parameter task, which sits in a container below the weapon. After a
// load, parameter tasks nested by the script are bound first, and only then are missing ones made;
// later edits go through the same refresh. Requests for sprites, ammunition, animations and status
// displays are passed on to the handlers of the slots' fire types. Registration must come before
// loading.
enum {
    WEAPONTYPE_CHOICE_CATEGORY,
    WEAPONTYPE_CHOICE_TYPE,
    WEAPONTYPE_CHOICE_SIGHT,
    WEAPONTYPE_CHOICE_AMMODISPLAY,
    WEAPONTYPE_CHOICE_ID,
    WEAPONTYPE_CHOICE_TASKTYPE,
    WEAPONTYPE_CHOICE_DETECTION,
    WEAPONTYPE_CHOICES
};
// The rows follow the order of the enum above, because registration pairs atChoices[i] with
// pattern i. A new choice needs its enum entry and its pattern at the same position, or fields
// would offer the wrong constants.
static const char* const weapontype_azPatterns[WEAPONTYPE_CHOICES] = {
    "WEAPONCATEGORY_.*", "WEAPONTYPE_.*", "SIGHTDISPLAYTYPE_.*", "AMMODISPLAYTYPE_.*",
    "WEAPON_ID_.*",      "TASKTYPE_.*",   "HUMANAI_DETECTIONEVENT_.*_RANGE",
};

static struct {
    uint16 eType, eContainer, eParameterContainer;
    uint16 eCreateParameters, eDeleteParameters, eGet, eCheckForDuplicate, eEnumTypes, eLoadSprite,
        eUnloadSprite, eDrawIcon, eGetAnim, eGetAmmoInfo, eStatusDisplay;
    uint16 eFindChildren;  // no context
    ParamList* ptList;
    ParamList* ptContainerList;
    ParamList* ptParameterContainerList;
    ParamEnum atChoices[WEAPONTYPE_CHOICES];
    // The index the next created weapon gets. It only goes up between registrations, so deleting a
    // weapon leaves a gap instead of giving its id to another.
    int32 nNextIndex;
    QTask* ptContainer;
    int32 isResourceLoaded;
} weapontype;

#define WEAPONTYPE_RESOURCE "LOCAL:weapons/weapons.res"


GAMEDATA_CACHE(weapontype_tCache, WEAPONTYPE_CACHE_SIZE);

// An event carries a single context pointer, so the callback and its data travel together in this
// record, which lives on the stack of WeaponType_EnumerateTypes for the length of the call.
struct WeaponTypeEnumRequest {
    WeaponTypeCallback pfCallback;
    void* pxData;
};

struct WeaponTypeParameterContainer {
    QTask tQTask;
    int32 nParameterId;  // the fire slot it serves, -1 without one
};

// Valid because the QTask is the first member of WeaponType. A null task gives a null weapon,
// which is what the look-ups return when nothing matched.
static WeaponType* AsWeapon(QTask* ptQTask) { return reinterpret_cast<WeaponType*>(ptQTask); }

// The constants, in their order.
static const struct {
    // Names may share a value: WEAPONCATEGORY_EXPLOSIVE, WEAPONCATEGORY_RPG and
    // WEAPONCATEGORY_OTHER are 0 like WEAPONCATEGORY_NONE, so a stored number cannot always be
    // turned back into one name.
    const char* zName;
    int32 nValue;
} weapontype_atConstants[] = {
    {"WEAPON_ID_UNDEFINED", WEAPON_ID_UNDEFINED},
    {"TASKTYPE_NONE", TASKTYPE_NONE},
    {"WEAPONCATEGORY_NONE", 0}, {"WEAPONCATEGORY_KNIFE", 1}, {"WEAPONCATEGORY_SIDEARM", 2},
    {"WEAPONCATEGORY_PRIMARY", 3}, {"WEAPONCATEGORY_GRENADE", 4}, {"WEAPONCATEGORY_PROXIMITYMINE", 5},
    {"WEAPONCATEGORY_FLASHBANG", 6}, {"WEAPONCATEGORY_SMOKEGRENADE", 7}, {"WEAPONCATEGORY_MEDIPACK", 8},
    {"WEAPONCATEGORY_C4", 9}, {"WEAPONCATEGORY_LASERDESIGNATOR", 10}, {"WEAPONCATEGORY_THERMOCHEMICAL", 11},
    {"WEAPONCATEGORY_BINOCULARS", 12}, {"WEAPONCATEGORY_EXPLOSIVE", 0}, {"WEAPONCATEGORY_RPG", 0},
    {"WEAPONCATEGORY_OTHER", 0},
    {"WEAPONTYPE_GUN", 0}, {"WEAPONTYPE_PISTOL", 1}, {"WEAPONTYPE_SHOTGUN", 2}, {"WEAPONTYPE_KNIFE", 3},
    {"WEAPONTYPE_GRENADE", 4}, {"WEAPONTYPE_BINOCULAR", 5}, {"WEAPONTYPE_MEDIPACK", 6},
    {"WEAPONTYPE_PROXIMITYMINE", 7}, {"WEAPONTYPE_C4BOMB", 8}, {"WEAPONTYPE_SPECIAL", 9},
    {"SIGHTDISPLAYTYPE_NONE", 0}, {"SIGHTDISPLAYTYPE_PISTOL", 1}, {"SIGHTDISPLAYTYPE_SHOTGUN", 2},
    {"SIGHTDISPLAYTYPE_SMG", 3}, {"SIGHTDISPLAYTYPE_ASSAULTRIFLE", 4}, {"SIGHTDISPLAYTYPE_MINIMI", 5},
    {"SIGHTDISPLAYTYPE_RPG", 6}, {"SIGHTDISPLAYTYPE_GRENADE", 7}, {"SIGHTDISPLAYTYPE_SNIPERRIFLE", 8},
    {"SIGHTDISPLAYTYPE_CROSSHAIR", 0}, {"SIGHTDISPLAYTYPE_CIRCLE", 0},
    {"AMMODISPLAYTYPE_NONE", 0}, {"AMMODISPLAYTYPE_NORMAL", 1}, {"AMMODISPLAYTYPE_CLIP", 2},
    {"AMMODISPLAYTYPE_BARREL", 3}, {"AMMODISPLAYTYPE_SHELL", 4}, {"AMMODISPLAYTYPE_GRENADE", 5},
};

/*
==============================================================================
PARAMETER LIST
==============================================================================
*/
#define WT_FIELD(zLabel, Type, field) PARAM_FIELD(zLabel, Type, WeaponType, field, PARAM_FLAGS_ALL)
#define WT_RANGE(zLabel, Type, field, vLow, vHigh) \
    PARAM_FIELD_RANGE(zLabel, Type, WeaponType, field, PARAM_FLAGS_ALL, vLow, vHigh)
#define WT_CHOICE(zLabel, field, nChoice) \
    PARAM_FIELD_EXTRA(zLabel, EnumInt32, WeaponType, field, PARAM_FLAGS_ALL, &weapontype.atChoices[nChoice])

// Some arrays are spread over single rows, so index and label have to stay in step: avPrecision 0
// to 6 run from standing to crawling, azAnim 0 to 3 are first person, 4 to 10 third person, and 11
// and 12 hold sounds. WeaponType_AnimField relies on the animation part of this order.
static const ParamField weapontype_atFields[] = {
    WT_FIELD("Weapon ID", String32, tId.zId),
    WT_FIELD("Weapon Name", String256, zName),
    WT_FIELD("Weapon Animation Name", String256, zAnimName),
    WT_FIELD("Weapon Sprite", String256, zSprite),
    WT_CHOICE("Weapon Type", eWeaponType, WEAPONTYPE_CHOICE_TYPE),
    WT_CHOICE("Weapon Category", eCategory, WEAPONTYPE_CHOICE_CATEGORY),
    WT_CHOICE("Sight Display Type", eSightDisplay, WEAPONTYPE_CHOICE_SIGHT),
    WT_FIELD("Fixed Model (Used by GunPickup)", String32, zFixedModel),
    WT_RANGE("Available FireModes", Int32, nFireModes, 0, 3),
    // One entry per fire mode, labelled "x", "x1", "x2".
    PARAM_FIELD_RANGE_ARRAY(3, "Firemode Rounds In Succession", Int32, WeaponType, anRounds, PARAM_FLAGS_ALL, 0,
                            100000),
    PARAM_FIELD_ARRAY(3, "Firemode Name", String32, WeaponType, azFireModeName, PARAM_FLAGS_ALL),
    PARAM_FIELD_ARRAY(3, "Firemode Firesound Stop Time", Real32, WeaponType, avFireSoundStop, PARAM_FLAGS_ALL),
    WT_FIELD("Standing Precision (Degrees)", Degrees, avPrecision[0]),
    WT_FIELD("Running Precision (Degrees)", Degrees, avPrecision[1]),
    WT_FIELD("Walking Precision (Degrees)", Degrees, avPrecision[2]),
    WT_FIELD("Crouching Precision (Degrees)", Degrees, avPrecision[3]),
    WT_FIELD("Crouch Walking Precision (Degrees)", Degrees, avPrecision[4]),
    WT_FIELD("Lying Flat Precision (Degrees)", Degrees, avPrecision[5]),
    WT_FIELD("Crawling Precision (Degrees)", Degrees, avPrecision[6]),
    WT_RANGE("Jumping Precision Modifier", Real32, vJumpPrecision, 0, 5),
    WT_RANGE("Turning Precision Modifier", Real32, vTurnPrecision, 0, 5),
    WT_RANGE("Movement Speed Modifier", Real32, vMoveSpeed, 0, 1),
    WT_RANGE("(De)Activate Time", Real32, vActivateTime, 0, 30),
    WT_FIELD("1st Person Stand Anim", String32, azAnim[0]),
    WT_FIELD("1st Person Move Anim", String32, azAnim[1]),
    WT_FIELD("1st Person Activate Anim", String32, azAnim[2]),
    WT_FIELD("1st Person DeActivate Anim", String32, azAnim[3]),
    WT_FIELD("3rd Person Stand Anim", String32, azAnim[4]),
    WT_FIELD("3rd Person Walk Anim", String32, azAnim[5]),
    WT_FIELD("3rd Person Run Anim", String32, azAnim[6]),
    WT_FIELD("3rd Person Crouch Stand Anim", String32, azAnim[7]),
    WT_FIELD("3rd Person Crouch Walk Anim", String32, azAnim[8]),
    WT_FIELD("3rd Person Activate Anim", String32, azAnim[9]),
    WT_FIELD("3rd Person DeActivate Anim", String32, azAnim[10]),
    WT_FIELD("Activate Sound", String32, azAnim[11]),
    WT_FIELD("DeActivate Sound", String32, azAnim[12]),
    WT_FIELD("TracerTexture", String16, zTracerTexture),
    WT_FIELD("TracerVelocity(m/s)", Real32, vTracerVelocity),
    WT_CHOICE("Primary Fire TaskType", atSlot[0].eFireType, WEAPONTYPE_CHOICE_TASKTYPE),
    WT_FIELD("Primary Force Reload", Bool8, atSlot[0].isForceReload),
    WT_FIELD("Primary Reload rounds individiually", Bool8, atSlot[0].isReloadIndividually),
    WT_CHOICE("Secondary Fire TaskType", atSlot[1].eFireType, WEAPONTYPE_CHOICE_TASKTYPE),
    WT_FIELD("Secondary Force Reload", Bool8, atSlot[1].isForceReload),
    WT_FIELD("Secondary Reload rounds individiually", Bool8, atSlot[1].isReloadIndividually),
    WT_FIELD("Selectable When Empty", Bool8, isSelectableWhenEmpty),
    WT_FIELD("Pickup sprite", String256, zPickupSprite),
    WT_FIELD("Laser Dot", Bool8, isLaserDot),
    WT_FIELD("Laser Dot Always On", Bool8, isLaserDotAlwaysOn),
    WT_FIELD("Netshop price", Int32, nShopPrice),
    WT_FIELD("Bad Guys can buy", Bool8, isBadGuysBuy),
    WT_FIELD("Good Guys can buy", Bool8, isGoodGuysBuy),
    WT_FIELD("Netshop category", Int32, nShopCategory),
    WT_FIELD("Netshop slot position", Int32, nShopSlot),
    WT_RANGE("Smoke Particle Size", Real32, vSmokeSize, 0.04, 10),
    WT_FIELD("Can weapon be dropped in 1P game", Bool8, isDroppable),
};

/*
==============================================================================
FIRE SLOTS
==============================================================================
*/
static QTask* WeaponType_RefTask(QReference* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }

// A fire type's handler of an event, called without a task of its own; null when the type is not
// in use or has none.
static QTaskEventHandler WeaponType_FireHandler(int32 eFireType, uint16 eEvent) {
    return eFireType == TASKTYPE_NONE ? nullptr : DataScript_TypeHandler(eFireType, eEvent);
}

// Makes a parameter task by asking the fire type: its handler gets the request without a task of
// its own and reports what it made in ptResult. The caller receives a new reference, or null when
// the type is not in use, has no such handler or made nothing.
QReference* WeaponType_CreateParameters(QTask* ptContainer, int32 eFireType) {
    QTaskEventHandler pfCreate = WeaponType_FireHandler(eFireType, weapontype.eCreateParameters);
    if (!pfCreate) return nullptr;
    WeaponTypeParametersRequest tRequest = {-1, ptContainer, nullptr};
    pfCreate(nullptr, &tRequest);
    return tRequest.ptResult ? QTaskRef_New(tRequest.ptResult, __FILE__, __LINE__) : nullptr;
}

void WeaponType_DeleteParameters(QReference** pptParameters) {
    QTask* ptParameters = WeaponType_RefTask(*pptParameters);
    if (ptParameters) {
        // The handler is looked up by the task's own type, not by the slot's eFireType, which
        // already names the new type when a slot is being refreshed. It runs while the task still
        // exists, before the reference goes.
        QTaskEventHandler pfDelete = QTask_GetQTaskEventHandler(QTask_GetType(ptParameters), weapontype.eDeleteParameters);
        if (pfDelete) pfDelete(ptParameters, nullptr);
    }
    // Tested apart from the task, since a reference can remain when its pxObject is already null;
    // it is given up in that case too.
    if (*pptParameters) QTaskRef_DeleteTask(pptParameters);
    *pptParameters = nullptr;
}

void WeaponType_BindParameters(WeaponType* ptType, int32 nSlot, QTask* ptParameters) {
    if ((uint32)nSlot >= 2 || !ptParameters) return;
    WeaponTypeFireSlot* ptSlot = &ptType->atSlot[nSlot];
    // Setting both types together marks the slot as up to date, so WeaponType_RefreshSlots does
    // not delete the task just bound and make a fresh one.
    ptSlot->eFireType = ptSlot->eCurrentType = QTask_GetType(ptParameters);
    if (ptSlot->ptParameters)
        QTaskRef_Set(ptSlot->ptParameters, ptParameters);
    else
        ptSlot->ptParameters = QTaskRef_New(ptParameters, __FILE__, __LINE__);
}

// A slot whose fire type changed loses the old parameters and gets the new type's in its container.
static void WeaponType_RefreshSlots(WeaponType* ptType) {
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        WeaponTypeFireSlot* ptSlot = &ptType->atSlot[nSlot];
        // Equal types mean nothing changed. With eCurrentType 12 and eFireType 40, the parameters
        // of 12 are deleted, those of 40 are made and eCurrentType becomes 40, so a second call
        // does nothing.
        if (ptSlot->eFireType == ptSlot->eCurrentType) continue;
        WeaponType_DeleteParameters(&ptSlot->ptParameters);
        // The container is made once and reused for later changes of the slot. The slot number
        // goes by address because the container's create handler reads an int32 from its context.
        if (!ptSlot->ptContainer)
            ptSlot->ptContainer = QTask_New(&ptType->tQTask, weapontype.eParameterContainer, &nSlot, __FILE__, __LINE__);
        ptSlot->ptParameters = WeaponType_CreateParameters(ptSlot->ptContainer, ptSlot->eFireType);
        // Recorded even when no parameters came back, so a fire type without them is not asked
        // again on each update.
        ptSlot->eCurrentType = ptSlot->eFireType;
    }
}

/*
==============================================================================
WEAPONTYPE HANDLERS
==============================================================================
*/
static void WeaponType_ReleaseSprites(WeaponType* ptType) {
    for (WeaponTypeSprite* ptSprite : {&ptType->tSprite, &ptType->tPickupSprite}) {
        if (ptSprite->isLoaded) Font_Release(&ptSprite->tFont);
        // Clearing the whole record also resets isLoaded, so a set is not released a second time
        // when a weapon is first unloaded and then deleted.
        memset(ptSprite, 0, sizeof(*ptSprite));
    }
}

static void WeaponType_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    WeaponType* ptType = AsWeapon(ptQTask);
    // The QTask at the front belongs to the task system and has to survive, so only the bytes
    // behind it are cleared. This also sets isLoaded to 0, which holds back slot refreshes until
    // the load is complete.
    memset(reinterpret_cast<uint8*>(ptType) + sizeof(QTask), 0, sizeof(WeaponType) - sizeof(QTask));
    ptType->vTracerVelocity = 75.0f;
    snprintf(ptType->tId.zId, sizeof(ptType->tId.zId), "WEAPON_ID_UNDEFINED");
    ptType->tId.nIndex = weapontype.nNextIndex++;
    // An answer kept for this index from before the weapon existed would hide the new weapon, so
    // it is dropped.
    GameData_ForgetId(&weapontype_tCache, ptType->tId.nIndex);
    ptType->eCategory = 1;
    ptType->eSightDisplay = 1;
    for (int32& n : ptType->anRounds) n = 1;
    ptType->nFireModes = 1;
    ptType->vActivateTime = 0.5f;
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) {
        // Both start as TASKTYPE_NONE, so a slot the script leaves alone counts as unchanged and
        // gets neither a container nor parameters.
        tSlot.eFireType = tSlot.eCurrentType = TASKTYPE_NONE;
        tSlot.isForceReload = 1;
    }
    ptType->nShopPrice = 90;
    ptType->nShopCategory = -1;
    ptType->nShopSlot = -1;
    ptType->vSmokeSize = 0.04f;
    ptType->isDroppable = 1;
    // The animation tables belong to the humans' animation binding; without it there are none.
    uint16 eAnimTable = QTaskType_Find("WeaponTypeAnim");
    if (eAnimTable != QTASK_TYPE_UNDEFINED)
        for (QTask*& ptTable : ptType->aptAnimTable) ptTable = QTask_New(ptQTask, eAnimTable, nullptr, __FILE__, __LINE__);
}

static void WeaponType_Delete(QTask* ptQTask) {
    WeaponType* ptType = AsWeapon(ptQTask);
    // The cache may hold this weapon's address, so the entry is dropped before the weapon goes.
    GameData_ForgetId(&weapontype_tCache, ptType->tId.nIndex);
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) WeaponType_DeleteParameters(&tSlot.ptParameters);
    WeaponType_ReleaseSprites(ptType);
    GameData_RemoveId(&ptType->tId);
}

static void WeaponType_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    WeaponType* ptType = AsWeapon(ptQTask);
    GameData_UpdateId(&ptType->tId, "WEAPON_ID_UNDEFINED");
    // Until the load is complete, a changed fire type may only mean that the nested parameter task
    // has not been bound yet. Refreshing then would make a second one, so the slots wait for
    // WeaponType_AfterLoad.
    if (ptType->isLoaded) WeaponType_RefreshSlots(ptType);
}

static void WeaponType_AfterLoad(QTask* ptQTask) {
    WeaponType* ptType = AsWeapon(ptQTask);
    // The order matters: the containers first bind the parameter tasks nested in them, the refresh
    // then makes parameters only for slots whose types still differ, and isLoaded finally opens
    // the slots to later edits.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, weapontype.eFindChildren);
    WeaponType_RefreshSlots(ptType);
    ptType->isLoaded = 1;
    // The tracers' texture loads with each level among the shared game textures.
    if (ptType->zTracerTexture[0]) {
        char zFile[GAMESERVICES_NAME_SIZE];
        // The precision caps the read at the size of the field, so a name that fills it without a
        // terminator is not read past its end. The field holds the bare name: "tracer" asks for
        // "tracer.tex".
        snprintf(zFile, sizeof(zFile), "%.*s.tex", (int)sizeof(ptType->zTracerTexture), ptType->zTracerTexture);
        ptType->pxTracerEntry = GameTexture_Request(zFile);
        ptType->isTracerRequested = 1;
    }
}

static void WeaponType_OnGet(QTask* ptQTask, void* pxContext) {
    GameDataIdRequest* ptRequest = static_cast<GameDataIdRequest*>(pxContext);
    WeaponType* ptType = AsWeapon(ptQTask);
    if (ptRequest->zModel) {
        // The event goes on to the remaining weapons after a match, so the test on ptResult keeps
        // the first one found. The comparison is case-sensitive.
        if (!ptRequest->ptResult && strcmp(ptType->zFixedModel, ptRequest->zModel) == 0) ptRequest->ptResult = ptQTask;
        return;
    }
    GameData_AnswerId(ptRequest, ptQTask, ptType->tId.nIndex);
}

static void WeaponType_OnEnumTypes(QTask* ptQTask, void* pxContext) {
    WeaponTypeEnumRequest* ptRequest = static_cast<WeaponTypeEnumRequest*>(pxContext);
    ptRequest->pfCallback(AsWeapon(ptQTask), ptRequest->pxData);
}

// The event goes on to each slot's fire type with the slot's parameter task.
static void WeaponType_ForwardToSlots(WeaponType* ptType, uint16 eEvent, void* pxContext) {
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) {
        QTaskEventHandler pf = WeaponType_FireHandler(tSlot.eFireType, eEvent);
        // A fire type with a handler but no parameter task still gets the call, with a null task,
        // so handlers of the forwarded events have to expect that.
        if (pf) pf(WeaponType_RefTask(tSlot.ptParameters), pxContext);
    }
}

static void WeaponType_LoadSpriteSet(WeaponTypeSprite* ptSprite, const char* zName) {
    if (!zName[0]) return;
    Resource* ptResource = nullptr;
    if (!Resource_Find(zName, &ptResource) && !File_Exists(zName)) return;
    if (Font_LoadFile(&ptSprite->tFont, zName)) ptSprite->isLoaded = 1;
}

static void WeaponType_OnLoadSprite(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    WeaponType_ReleaseSprites(ptType);
    WeaponType_LoadSpriteSet(&ptType->tSprite, ptType->zSprite);
    WeaponType_LoadSpriteSet(&ptType->tPickupSprite, ptType->zPickupSprite);
    WeaponType_ForwardToSlots(ptType, weapontype.eLoadSprite, pxContext);
}

static void WeaponType_OnUnloadSprite(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    WeaponType_ReleaseSprites(ptType);
    WeaponType_ForwardToSlots(ptType, weapontype.eUnloadSprite, pxContext);
}

static void WeaponType_OnGetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    WeaponTypeAmmoInfo* ptInfo = static_cast<WeaponTypeAmmoInfo*>(pxContext);
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        WeaponTypeAmmoSlot* ptOut = &ptInfo->atSlot[nSlot];
        ptOut->ptParameters = WeaponType_RefTask(ptType->atSlot[nSlot].ptParameters);
        QTaskEventHandler pf = WeaponType_FireHandler(ptType->atSlot[nSlot].eFireType, weapontype.eGetAmmoInfo);
        // Unlike the sprite events, this one is skipped without a parameter task. The slot's other
        // fields then stay as the sender left them, which is zero when the request came through
        // WeaponType_GetAmmoInfo.
        if (pf && ptOut->ptParameters) pf(ptOut->ptParameters, ptOut);
    }
}

static void WeaponType_OnGetAnim(QTask* ptQTask, void* pxContext) {
    WeaponType_GetAnim(AsWeapon(ptQTask), static_cast<WeaponTypeAnimRequest*>(pxContext));
}

/*
==============================================================================
CONTAINERS
==============================================================================
*/
static void WeaponTypeContainer_Delete(QTask* ptQTask) {
    // Only the current container clears the pointer; when an older one goes after a newer load,
    // the newer one stays in use. The cache is emptied either way, as its answers may point to
    // weapons below the container that is going.
    if (weapontype.ptContainer == ptQTask) weapontype.ptContainer = nullptr;
    GameData_ClearCache(&weapontype_tCache);
}

static void WeaponTypeParameterContainer_Create(QTask* ptQTask, void* pxContext) {
    // WeaponType_RefreshSlots passes the slot number. A container made without a context starts at
    // -1, and its "Parameter ID" field can supply the number.
    reinterpret_cast<WeaponTypeParameterContainer*>(ptQTask)->nParameterId =
        pxContext ? *static_cast<int32*>(pxContext) : -1;
}

static void WeaponTypeParameterContainer_FindChildren(QTask* ptQTask) {
    int32 nSlot = reinterpret_cast<WeaponTypeParameterContainer*>(ptQTask)->nParameterId;
    QTask* ptParent = QTask_GetParent(ptQTask);
    // A container numbered other than 0 or 1, or one not directly below a weapon, serves no slot.
    // The type check has to come before the parent is cast to WeaponType.
    if ((uint32)nSlot >= 2 || !ptParent || QTask_GetType(ptParent) != weapontype.eType) return;
    AsWeapon(ptParent)->atSlot[nSlot].ptContainer = ptQTask;
    // The parameter task the script nested here is the slot's: the slot is not made again.
    if (QTask* ptParameters = QTask_GetFirstChild(ptQTask)) WeaponType_BindParameters(AsWeapon(ptParent), nSlot, ptParameters);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void WeaponType_RegisterTaskTypes(void) {
    const uint16 eBase = QTask_GetBaseType(), eUpdate = TaskParams_GetUpdateInternalDataEvent();
    for (int32 i = 0; i < WEAPONTYPE_CHOICES; i++) {
        EnumType_Init(&weapontype.atChoices[i]);
        EnumType_AddPattern(&weapontype.atChoices[i], weapontype_azPatterns[i]);
    }
    static const TaskTypeEvent atEvents[] = {
        {&weapontype.eCreateParameters, "WeaponType-CreateParameters", 1},
        {&weapontype.eDeleteParameters, "WeaponType-DeleteParameters", 1},
        {&weapontype.eGet, "WeaponType-Get", 1, WeaponType_OnGet},
        {&weapontype.eCheckForDuplicate, "WeaponType-CheckForDuplicate", 1},
        {&weapontype.eEnumTypes, "WeaponType-EnumTypes", 1, WeaponType_OnEnumTypes},
        {&weapontype.eLoadSprite, "WeaponType-LoadSprite", 1, WeaponType_OnLoadSprite},
        {&weapontype.eUnloadSprite, "WeaponType-UnLoadSprite", 1, WeaponType_OnUnloadSprite},
        {&weapontype.eDrawIcon, "WeaponType-DrawIcon", 1},
        {&weapontype.eFindChildren, "WeaponType-FindChildren", 0},
        {&weapontype.eGetAnim, "WeaponType_GetAnim", 1, WeaponType_OnGetAnim},
        {&weapontype.eGetAmmoInfo, "WeaponType_GetAmmoInfo", 1, WeaponType_OnGetAmmoInfo},
        {&weapontype.eStatusDisplay, "StatusDisplay", 1},
    };
    // Not static, unlike the event table above: these rows copy event ids by value, and a static
    // table would keep the ids of the first registration if the types were registered again.
    const QTaskHandlerRow atType[] = {
        {QTASK_EVENT_CREATE, WeaponType_Create},
        {QTASK_EVENT_DELETE, WeaponType_Delete},
        {eUpdate, WeaponType_UpdateInternalData},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), WeaponType_AfterLoad},
    };
    const TaskTypeDesc tType = {"WeaponType", (int32)sizeof(WeaponType), eBase,
                                TASKTYPEDESC_TABLE(weapontype_atFields), TASKTYPEDESC_TABLE(atType),
                                TASKFILES_SAVE_ALL, &weapontype.ptList, TASKTYPEDESC_TABLE(atEvents)};
    // Has to run before the parameter container's handler table is built. That table copies
    // weapontype.eFindChildren by value, and the id is only filled in by this registration.
    weapontype.eType = TaskTypeDesc_Register(&tType);
    static const ParamField atContainerFields[] = {
        PARAM_FIELD_AT("Save", PushButton, sizeof(QTask), PARAM_FLAGS_EDITOR),
    };
    const QTaskHandlerRow atContainer[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore},
        {QTASK_EVENT_DELETE, WeaponTypeContainer_Delete},
        {eUpdate, GameData_Ignore},
    };
    // This type has no struct of its own: the size adds 4 bytes behind the QTask, which is where
    // the value of the "Save" button lies.
    const TaskTypeDesc tContainer = {"WeaponTypeContainer", (int32)(sizeof(QTask) + sizeof(int32)), eBase,
                                     TASKTYPEDESC_TABLE(atContainerFields), TASKTYPEDESC_TABLE(atContainer),
                                     TASKFILES_SAVE_NONE, &weapontype.ptContainerList};
    weapontype.eContainer = TaskTypeDesc_Register(&tContainer);
    static const ParamField atParameterContainerFields[] = {
        PARAM_FIELD("Parameter ID", Int32, WeaponTypeParameterContainer, nParameterId,
                    PARAM_FLAG_FILE | PARAM_FLAG_EDITABLE),
    };
    const QTaskHandlerRow atParameterContainer[] = {
        {QTASK_EVENT_CREATE, WeaponTypeParameterContainer_Create},
        {eUpdate, GameData_Ignore},
        {weapontype.eFindChildren, WeaponTypeParameterContainer_FindChildren},
    };
    const TaskTypeDesc tParameterContainer = {
        "WeaponTypeParameterContainer", (int32)sizeof(WeaponTypeParameterContainer), eBase,
        TASKTYPEDESC_TABLE(atParameterContainerFields), TASKTYPEDESC_TABLE(atParameterContainer),
        TASKFILES_SAVE_ALL, &weapontype.ptParameterContainerList};
    weapontype.eParameterContainer = TaskTypeDesc_Register(&tParameterContainer);
    for (const auto& t : weapontype_atConstants) Script_RegisterIntConstant(t.zName, t.nValue);
    // The weapons' own files (sprites, textures) are found under this alias.
    File_RegisterAlias("WEAPONS:", "LOCAL:weapons/");
    // Weapons created after a new registration count from 0 again, so a container or a cached
    // answer from before must not outlive this point.
    weapontype.nNextIndex = 0;
    weapontype.ptContainer = nullptr;
    GameData_ClearCache(&weapontype_tCache);
    WeaponSprite_ReleaseAll();
}

void WeaponType_UnregisterTaskTypes(void) {
    WeaponSprite_ReleaseAll();
    File_UnregisterAlias("WEAPONS:");
    // Unloaded only when WeaponType_LoadResource parsed the pack itself; a pack that was already
    // present is left to whoever loaded it.
    if (weapontype.isResourceLoaded) Resource_Unload(WEAPONTYPE_RESOURCE);
    weapontype.isResourceLoaded = 0;
    for (const auto& t : weapontype_atConstants) Script_UnregisterSymbol(t.zName);
    for (ParamEnum& tChoices : weapontype.atChoices) EnumType_FreeList(&tChoices);
    TaskTypeDesc_Unregister(&weapontype.eParameterContainer);
    TaskTypeDesc_Unregister(&weapontype.eContainer);
    TaskTypeDesc_Unregister(&weapontype.eType);
}

/*
==============================================================================
OPERATIONS
==============================================================================
*/
// The weapons' pack is taken when the weapon types are loaded, not when the types are registered:
// a program that only registers them (the editor's tools, tests) needs no pack.
static void WeaponType_LoadResource(void) {
    Resource* ptResource = nullptr;
    if (Resource_Find(WEAPONTYPE_RESOURCE, &ptResource)) {
        // The pack is already present, so it is only marked as requested. isResourceLoaded is left
        // as it is, which keeps a pack loaded elsewhere from being unloaded at unregistration.
        ptResource->isRequested = 1;
        return;
    }
    int32 nSize = 0;
    void* pxData = File_Load(WEAPONTYPE_RESOURCE, &nSize);
    if (!pxData) {
        Error_Fatal("Failed to load resource: '%s'", WEAPONTYPE_RESOURCE);
        return;
    }
    Resource_ParseFile(WEAPONTYPE_RESOURCE, pxData, nSize);
    weapontype.isResourceLoaded = 1;
}

QTask* WeaponType_Load(QTask* ptParent, const char* zFile) {
    WeaponType_LoadResource();
    // The container is recorded only once the call has returned, so during a first load the
    // look-ups by model and the enumeration still find nothing.
    weapontype.ptContainer = GameData_NewRequiredContainer(ptParent, weapontype.eContainer, zFile, "WeaponType_Load");
    return weapontype.ptContainer;
}

WeaponType* WeaponType_Get(int32 nId) {
    return AsWeapon(GameData_FindById(&weapontype_tCache, nId, weapontype.ptContainer, weapontype.eGet));
}

WeaponType* WeaponType_GetByName(const char* zText) { return WeaponType_Get(Script_EvaluateInt(zText)); }

WeaponType* WeaponType_GetByModel(const char* zModel) {
    if (!weapontype.ptContainer) return nullptr;
    // Nothing is cached here, so each call asks the weapons again. A model name in the request
    // makes WeaponType_OnGet ignore the id, which is why -1 will do.
    GameDataIdRequest tRequest = {-1, nullptr, zModel};
    QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eGet, &tRequest);
    return AsWeapon(tRequest.ptResult);
}

void WeaponType_EnumerateTypes(WeaponTypeCallback pfCallback, void* pxData) {
    if (!weapontype.ptContainer) return;
    WeaponTypeEnumRequest tRequest = {pfCallback, pxData};
    QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eEnumTypes, &tRequest);
}

void WeaponType_GetAmmoInfo(WeaponTypeAmmoInfo* ptInfo, WeaponType* ptType) {
    // Cleared first because a slot that is not in use gets no answer from a fire type; callers
    // then read zeros and null pointers instead of stack contents.
    memset(ptInfo, 0, sizeof(*ptInfo));
    QTask_TriggerOptionalQTaskEvent(&ptType->tQTask, weapontype.eGetAmmoInfo, ptInfo);
}

void* WeaponType_GetAmmoTypeInfo(WeaponType* ptType, int32 nSlot) {
    if ((uint32)nSlot >= 2) return nullptr;
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    return tInfo.atSlot[nSlot].pxAmmoType;
}

void WeaponType_GetScaledAmmoInfo(WeaponType* ptType, int32* anOut, float vFactor) {
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    for (int32 i = 0; i < 2; i++) {
        // lroundf rounds halves away from zero: 30 times 0.25 is 7.5 and gives 8. The result is at
        // least 1, so 1 times 0.25 gives 1 rather than 0, and so does a slot whose amount is 0.
        int32 n = (int32)lroundf((float)tInfo.atSlot[i].nAmount * vFactor);
        anOut[i] = n < 1 ? 1 : n;
    }
}

void WeaponType_LoadAllSprites(void) {
    if (weapontype.ptContainer)
        QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eLoadSprite, nullptr);
}

void WeaponType_UnloadAllSprites(void) {
    if (weapontype.ptContainer)
        QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eUnloadSprite, nullptr);
}

// Kinds by the name field they use: 0 to 3 first person, 10 to 14 third person.
static int32 WeaponType_AnimField(int32 eKind) {
    // Kinds 10 to 14 map to azAnim 4 to 8: kind 12 gives field 6, the third person run. A result
    // of -1 means that the kind has no name field and has to be found in another way.
    if (eKind >= 0 && eKind <= 3) return eKind;
    if (eKind >= 10 && eKind <= 14) return eKind - 6;
    return -1;
}

void WeaponType_GetAnim(WeaponType* ptType, WeaponTypeAnimRequest* ptRequest) {
    ptRequest->pxAnim = nullptr;
    ptRequest->vSpeed = 1.0f;
    const GameDataSlots* ptSlots = GameData_GetSlots();
    int32 nField = WeaponType_AnimField(ptRequest->eKind);
    int32 nLength = 0;
    // The animation named by the weapon itself is tried first. An empty name, or no finder in the
    // slots, leaves pxAnim null and lets the steps below go on looking.
    if (nField >= 0 && ptSlots->pfFindAnimation && ptType->azAnim[nField][0])
        nLength = ptSlots->pfFindAnimation(ptRequest->pxSkeleton, ptType->azAnim[nField], &ptRequest->pxAnim);
    // Kinds 15, 16, 26 and 27 are entries 233 to 236 of the animation tables.
    static const int32 anTableKind[] = {15, 16, 26, 27};
    for (int32 i = 0; i < 4; i++)
        if (ptRequest->eKind == anTableKind[i])
            ptRequest->pxAnim = WeaponType_FindAnim(ptRequest->pxSkeleton, ptType, 223 + i, &nLength);
    // Only kinds 2 and 3, activating and deactivating, and kinds without a name field are fitted
    // to the activate time. Standing and moving keep the speed of 1.0 set above.
    int isTimed = ptRequest->eKind == 2 || ptRequest->eKind == 3 || nField < 0;
    // The zero test guards the division, as the field's range allows 0. With nLength 9600 and
    // vActivateTime 0.5 the speed is 2.0 / 0.5 = 4.0.
    if (ptRequest->pxAnim && isTimed && ptType->vActivateTime != 0.0f)
        ptRequest->vSpeed = (float)nLength * (1.0f / 4800.0f) / ptType->vActivateTime;
    // The fire type is asked only when nothing was found so far and the caller named slot 0 or 1.
    // With any other slot number pxAnim stays null.
    if (ptRequest->pxAnim || (uint32)ptRequest->nFireSlot >= 2) return;
    WeaponTypeFireSlot* ptSlot = &ptType->atSlot[ptRequest->nFireSlot];
    QTaskEventHandler pf = WeaponType_FireHandler(ptSlot->eFireType, weapontype.eGetAnim);
    if (!pf) return;
    ptRequest->ptWeaponType = &ptType->tQTask;
    ptRequest->ptParameters = WeaponType_RefTask(ptSlot->ptParameters);
    pf(ptRequest->ptParameters, ptRequest);
}

// The fire types of both slots draw their ammunition displays for the weapon in hand.
void WeaponType_StatusDisplaySlots(WeaponType* ptType, WeaponTypeStatusRequest* ptRequest) {
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        WeaponTypeFireSlot* ptSlot = &ptType->atSlot[nSlot];
        QTaskEventHandler pf = WeaponType_FireHandler(ptSlot->eFireType, weapontype.eStatusDisplay);
        if (!pf) continue;
        // Lives for one call and picks this slot's entries out of the caller's request, so a fire
        // type is handed its own ammunition display and shown rounds. The parameter task in it may
        // be null, since only the handler was tested.
        WeaponTypeSlotStatusRequest tSlotRequest = {nSlot, ptRequest->aanAmmoDisplay[nSlot], WeaponType_RefTask(ptSlot->ptParameters),
                                                    ptRequest->ptHandler, ptRequest->anShownRounds[nSlot]};
        pf(tSlotRequest.ptParameters, &tSlotRequest);
    }
}

// The ids returned from here on are 0 until WeaponType_RegisterTaskTypes has run, so a handler
// table that copies one of them must be built after that.
uint16 WeaponType_GetType(void) { return weapontype.eType; }
uint16 WeaponType_GetContainerType(void) { return weapontype.eContainer; }
uint16 WeaponType_GetParameterContainerType(void) { return weapontype.eParameterContainer; }
uint16 WeaponType_GetStatusDisplayEvent(void) { return weapontype.eStatusDisplay; }
uint16 WeaponType_GetCreateParametersEvent(void) { return weapontype.eCreateParameters; }
uint16 WeaponType_GetDeleteParametersEvent(void) { return weapontype.eDeleteParameters; }
uint16 WeaponType_GetAnimEvent(void) { return weapontype.eGetAnim; }
uint16 WeaponType_GetAmmoInfoEvent(void) { return weapontype.eGetAmmoInfo; }
uint16 WeaponType_GetDrawIconEvent(void) { return weapontype.eDrawIcon; }
