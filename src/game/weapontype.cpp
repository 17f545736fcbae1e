// Weapon types: the WeaponType, WeaponTypeContainer and WeaponTypeParameterContainer task types,
// their constants and choice lists, the look-ups by id and model, the fire slots' parameter tasks
// and the answers forwarded to the fire types. A type's index is its creation order and the value
// of its WEAPON_ID_ constant; the cache holds one answer per valid id. The HUD's crosshair is
// drawn here from the sight display type.
#include "game/weapontype.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/file.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "game/config.h"
#include "game/language.h"
#include "game/weaponsprite.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/screentext.h"
#include "script/script.h"

// These values index both weapontype_azPatterns and weapontype.atChoices, so an entry added here
// needs its pattern at the same position. WEAPONTYPE_CHOICES must stay last, since it is the size
// of both arrays.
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
// Each pattern goes to EnumType_AddPattern for the choice list of the same index. A script
// constant appears as a choice by its name, so the prefixes here must match those in
// weapontype_atConstants.
static const char* const weapontype_azPatterns[WEAPONTYPE_CHOICES] = {
    "WEAPONCATEGORY_.*", "WEAPONTYPE_.*", "SIGHTDISPLAYTYPE_.*", "AMMODISPLAYTYPE_.*",
    "WEAPON_ID_.*",      "TASKTYPE_.*",   "HUMANAI_DETECTIONEVENT_.*_RANGE",
};

// State shared by the whole module. The type and event numbers are valid from
// WeaponType_RegisterTaskTypes to WeaponType_UnregisterTaskTypes; the parameter lists are owned
// here and freed by the latter.
static struct {
    uint16 eType, eContainer, eParameterContainer;
    uint16 eCreateParameters, eDeleteParameters, eGet, eCheckForDuplicate, eEnumTypes, eLoadSprite,
        eUnloadSprite, eDrawIcon, eGetAnim, eGetAmmoInfo, eStatusDisplay;
    // Created and deleted by the NoContext calls, apart from the other events, and its handlers
    // belong in the third column of the handler tables.
    uint16 eFindChildren;  // no context
    ParamList* ptList;
    ParamList* ptContainerList;
    ParamList* ptParameterContainerList;
    ParamEnum atChoices[WEAPONTYPE_CHOICES];
    // Counts up with each created WeaponType and returns to 0 only at registration, so deleting a
    // type does not free its number for the next one.
    int32 nNextIndex;
    // Set by WeaponType_Load and cleared when that container is deleted. While it is null the
    // look-up by model, the enumeration and the sprite calls do nothing.
    QTask* ptContainer;
    // 1 once this module has loaded the pack itself. A pack that was already present does not set
    // it, so unregistering leaves that one to whoever loaded it.
    int32 isResourceLoaded;
} weapontype;

#define WEAPONTYPE_RESOURCE "LOCAL:weapons/weapons.res"


// The answers point straight at tasks. Creating or deleting a type must therefore forget its
// entry, and the deletion of a container clears them all.
GAMEDATA_CACHE(weapontype_tCache, WEAPONTYPE_CACHE_SIZE);

// An event has a single context pointer, so this carries the callback and its data together from
// WeaponType_EnumerateTypes to WeaponType_OnEnumTypes.
struct WeaponTypeEnumRequest {
    WeaponTypeCallback pfCallback;
    void* pxData;
};

// The QTask must stay the first member: the handlers get a QTask pointer and cast it to this type.
struct WeaponTypeParameterContainer {
    QTask tQTask;
    int32 nParameterId;  // the fire slot it serves, -1 without one
};

// Relies on the QTask lying at the start of WeaponType. It does not check the task's type, so
// callers must know it; a null pointer stays null, which lets the look-ups pass a failed search
// through.
static WeaponType* AsWeapon(QTask* ptQTask) { return reinterpret_cast<WeaponType*>(ptQTask); }

// The constants, in their order.
static const struct {
    const char* zName;
    // Values are not unique within a prefix. WEAPONCATEGORY_EXPLOSIVE, _RPG and _OTHER share 0
    // with _NONE, as SIGHTDISPLAYTYPE_CROSSHAIR and _CIRCLE do with theirs, so a value does not
    // lead back to one name.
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
#define WT_FIELD(zLabel, Type, field) GAMEDATA_FIELD(zLabel, Type, WeaponType, field)
#define WT_RANGE(zLabel, Type, field, vLow, vHigh) GAMEDATA_RANGE(zLabel, Type, WeaponType, field, vLow, vHigh)
// The field must be an int32, as the value is stored as ParamType_EnumInt32. The entry keeps the
// address of the choice list, not a copy, so atChoices has to live as long as the parameter lists.
#define WT_CHOICE(zLabel, field, nChoice)                                                  \
    {zLabel, ParamType_EnumInt32, (int32)offsetof(WeaponType, field), 7, 0.0, 0.0, \
     &weapontype.atChoices[nChoice]}

// The fields that come before the per-fire-mode arrays. The split into head and tail exists
// because the arrays are added by other calls and must land between the two.
static const GameDataField weapontype_atHead[] = {
    WT_FIELD("Weapon ID", String32, tId.zId),
    WT_FIELD("Weapon Name", String256, zName),
    WT_FIELD("Weapon Animation Name", String256, zAnimName),
    WT_FIELD("Weapon Sprite", String256, zSprite),
    WT_CHOICE("Weapon Type", eWeaponType, WEAPONTYPE_CHOICE_TYPE),
    WT_CHOICE("Weapon Category", eCategory, WEAPONTYPE_CHOICE_CATEGORY),
    WT_CHOICE("Sight Display Type", eSightDisplay, WEAPONTYPE_CHOICE_SIGHT),
    WT_FIELD("Fixed Model (Used by GunPickup)", String32, zFixedModel),
    WT_RANGE("Available FireModes", Int32, nFireModes, 0, 3),
};

// The array positions used here carry meaning elsewhere. azAnim holds first person names at 0 to
// 3, third person names at 4 to 10 and sounds at 11 and 12; WeaponType_AnimField computes
// positions from that order, so moving a name changes which animation a request finds.
static const GameDataField weapontype_atTail[] = {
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

// Adds the head, then three arrays of three entries, then the tail, which fixes the order of the
// parameters. The caller owns the list and releases it with ParamList_Free.
static ParamList* WeaponType_NewList(void) {
    ParamList* ptList = GAMEDATA_LIST(weapontype_atHead, 9 + (int32)Q_ARRAYSIZE(weapontype_atTail));
    // One entry per fire mode, labelled "x", "x1", "x2".
    ParamList_AddExArray(3, ptList, (int32)offsetof(WeaponType, anRounds), ParamType_Int32(),
                         "Firemode Rounds In Succession", 7, 0, 100000, (int32)sizeof(int32));
    ParamList_AddArray(3, ptList, (int32)offsetof(WeaponType, azFireModeName), ParamType_String32(), "Firemode Name",
                       7, nullptr, 32);
    ParamList_AddArray(3, ptList, (int32)offsetof(WeaponType, avFireSoundStop), ParamType_Real32(),
                       "Firemode Firesound Stop Time", 7, nullptr, (int32)sizeof(float));
    GameData_AddFields(ptList, weapontype_atTail, (int32)Q_ARRAYSIZE(weapontype_atTail));
    return ptList;
}

/*
==============================================================================
FIRE SLOTS
==============================================================================
*/
static QTask* WeaponType_RefTask(QReference* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }

// A fire type's handler of an event, called without a task of its own; null when the type is not
// in use or has none.
static QTaskEventHandler WeaponType_FireHandler(int32 eFireType, uint16 eEvent) {
    return eFireType == TASKTYPE_NONE ? nullptr : GameData_TypeHandler(eFireType, eEvent);
}

// No task of the fire type exists yet, so its handler is called with a null task and leaves the
// new one in ptResult. The caller owns the returned reference and gives it up through
// WeaponType_DeleteParameters. Null means that the type is TASKTYPE_NONE, has no handler for the
// event or made no task.
QReference* WeaponType_CreateParameters(QTask* ptContainer, int32 eFireType) {
    QTaskEventHandler pfCreate = WeaponType_FireHandler(eFireType, weapontype.eCreateParameters);
    if (!pfCreate) return nullptr;
    WeaponTypeParametersRequest tRequest = {-1, ptContainer, nullptr};
    pfCreate(nullptr, &tRequest);
    return tRequest.ptResult ? QTaskRef_New(tRequest.ptResult, __FILE__, __LINE__) : nullptr;
}

// The fire type hears of the deletion while its task still exists; only then do the task and the
// reference go. The pointer ends up null, so a second call does nothing. pptParameters itself must
// not be null, but what it points to may be.
void WeaponType_DeleteParameters(QReference** pptParameters) {
    QTask* ptParameters = WeaponType_RefTask(*pptParameters);
    if (ptParameters) {
        // The handler is looked up by the task's own type and not by the slot's eFireType, because
        // WeaponType_RefreshSlots calls this after eFireType has already changed to the new type.
        QTaskEventHandler pfDelete = QTask_GetQTaskEventHandler(QTask_GetType(ptParameters), weapontype.eDeleteParameters);
        if (pfDelete) pfDelete(ptParameters, nullptr);
    }
    // Tested apart from the task: a reference whose object is already gone still has to be
    // released.
    if (*pptParameters) QTaskRef_DeleteTask(pptParameters);
    *pptParameters = nullptr;
}

// Puts an existing parameter task into a slot. A reference already there is pointed at the new
// task instead of being replaced, and the former task is not deleted. The unsigned comparison
// rejects negative slots too, since -1 becomes 4294967295.
void WeaponType_BindParameters(WeaponType* ptType, int32 nSlot, QTask* ptParameters) {
    if ((uint32)nSlot >= 2 || !ptParameters) return;
    WeaponTypeFireSlot* ptSlot = &ptType->atSlot[nSlot];
    // Both types are set together so that WeaponType_RefreshSlots sees no change; otherwise it
    // would delete the task just bound and create a fresh one.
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
        // Equal types mean that the parameters already fit. This holds for an unused slot, where
        // both are TASKTYPE_NONE, and for one filled by WeaponType_BindParameters.
        if (ptSlot->eFireType == ptSlot->eCurrentType) continue;
        WeaponType_DeleteParameters(&ptSlot->ptParameters);
        // The container is made once and kept when the fire type changes again. The address of
        // nSlot becomes the context of WeaponTypeParameterContainer_Create, which stores the
        // number as its parameter id.
        if (!ptSlot->ptContainer)
            ptSlot->ptContainer = QTask_New(&ptType->tQTask, weapontype.eParameterContainer, &nSlot, __FILE__, __LINE__);
        // Gives null when the slot was switched to TASKTYPE_NONE; the container then stays behind
        // empty, ready for the next type.
        ptSlot->ptParameters = WeaponType_CreateParameters(ptSlot->ptContainer, ptSlot->eFireType);
        // Set even when no parameters were made, so a fire type without them is not tried again on
        // each update.
        ptSlot->eCurrentType = ptSlot->eFireType;
    }
}

/*
==============================================================================
WEAPONTYPE HANDLERS
==============================================================================
*/
static void WeaponType_ReleaseSprites(WeaponType* ptType) {
    // Handles the weapon's sprite and the pickup sprite alike. The memset also resets isLoaded, so
    // calling this twice releases a font only once.
    for (WeaponTypeSprite* ptSprite : {&ptType->tSprite, &ptType->tPickupSprite}) {
        if (ptSprite->isLoaded) Font_Release(&ptSprite->tFont);
        memset(ptSprite, 0, sizeof(*ptSprite));
    }
}

// Sets the defaults that apply until parameters are read or edited. The slots start without
// parameters; those come from WeaponType_BindParameters or WeaponType_RefreshSlots.
static void WeaponType_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    WeaponType* ptType = AsWeapon(ptQTask);
    // Only the part behind the QTask is cleared, as the base already holds the task's own data.
    // The slots' null references, isLoaded at 0 and the empty sprite sets all rest on this.
    memset(reinterpret_cast<uint8*>(ptType) + sizeof(QTask), 0, sizeof(WeaponType) - sizeof(QTask));
    ptType->vTracerVelocity = 75.0f;
    snprintf(ptType->tId.zId, sizeof(ptType->tId.zId), "WEAPON_ID_UNDEFINED");
    // The position in the creation order becomes the id, so the order in which the weapons are
    // created decides which weapon a WEAPON_ID_ constant means. The first one after registration
    // gets 0.
    ptType->tId.nIndex = weapontype.nNextIndex++;
    // An answer cached under this number from earlier would hide the new type from WeaponType_Get.
    GameData_ForgetId(&weapontype_tCache, ptType->tId.nIndex);
    ptType->eCategory = 1;
    ptType->eSightDisplay = 1;
    for (int32& n : ptType->anRounds) n = 1;
    ptType->nFireModes = 1;
    ptType->vActivateTime = 0.5f;
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) {
        // Equal on purpose: a difference between the two is the sign for WeaponType_RefreshSlots
        // to build parameters.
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
    // The tables are created as children of the weapon. Without the type the pointers stay null
    // from the memset above, which is why WeaponType_BoundTable and WeaponType_BindOne test each
    // one.
    if (eAnimTable != QTASK_TYPE_UNDEFINED)
        for (QTask*& ptTable : ptType->aptAnimTable) ptTable = QTask_New(ptQTask, eAnimTable, nullptr, __FILE__, __LINE__);
}

// Releases what the weapon holds outside its own memory: the parameter tasks, the fonts and the
// id. The slots' containers and the animation tables are child tasks and are not touched here.
static void WeaponType_Delete(QTask* ptQTask) {
    WeaponType* ptType = AsWeapon(ptQTask);
    // Done while tId still holds the index, before GameData_RemoveId gets it, so that no look-up
    // returns the deleted task.
    GameData_ForgetId(&weapontype_tCache, ptType->tId.nIndex);
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) WeaponType_DeleteParameters(&tSlot.ptParameters);
    WeaponType_ReleaseSprites(ptType);
    GameData_RemoveId(&ptType->tId);
}

// Runs after a parameter has changed. The id text is brought up to date each time, the slots only
// once loading is over.
static void WeaponType_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    WeaponType* ptType = AsWeapon(ptQTask);
    GameData_UpdateId(&ptType->tId, "WEAPON_ID_UNDEFINED");
    // Before WeaponType_AfterLoad the slots do not know their containers yet. A refresh at that
    // point would create new containers and parameters beside the children that come from the
    // file.
    if (ptType->isLoaded) WeaponType_RefreshSlots(ptType);
}

// The order matters: first the children enter themselves into the slots, then the slots still
// lacking parameters get them, and last isLoaded allows refreshes on later updates.
static void WeaponType_AfterLoad(QTask* ptQTask) {
    WeaponType* ptType = AsWeapon(ptQTask);
    // WeaponTypeParameterContainer_FindChildren answers this by storing itself in its slot's
    // ptContainer, so the refresh below uses that container instead of adding a second.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, weapontype.eFindChildren);
    WeaponType_RefreshSlots(ptType);
    ptType->isLoaded = 1;
    // The shared game textures are not built: the tracer texture's name is kept, nothing requested.
}

static void WeaponType_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(weapontype.ptList, pxContext);
}

// Serves two searches with one event: by model when zModel is set, otherwise by index. The id in
// the request plays no part in a search by model.
static void WeaponType_OnGet(QTask* ptQTask, void* pxContext) {
    GameDataIdRequest* ptRequest = static_cast<GameDataIdRequest*>(pxContext);
    WeaponType* ptType = AsWeapon(ptQTask);
    if (ptRequest->zModel) {
        // The test of ptResult keeps the first weapon found when several share a model. The
        // comparison is exact, including upper and lower case.
        if (!ptRequest->ptResult && strcmp(ptType->zFixedModel, ptRequest->zModel) == 0) ptRequest->ptResult = ptQTask;
        return;
    }
    GameData_AnswerId(ptRequest, ptQTask, ptType->tId.nIndex);
}

// Runs once for each weapon type in the container and hands it to the caller's callback.
static void WeaponType_OnEnumTypes(QTask* ptQTask, void* pxContext) {
    WeaponTypeEnumRequest* ptRequest = static_cast<WeaponTypeEnumRequest*>(pxContext);
    ptRequest->pfCallback(AsWeapon(ptQTask), ptRequest->pxData);
}

// The event goes on to each slot's fire type with the slot's parameter task.
static void WeaponType_ForwardToSlots(WeaponType* ptType, uint16 eEvent, void* pxContext) {
    // The fire type's handler is called even when the slot has no parameter task; it then gets
    // null as its task and must cope with that.
    for (WeaponTypeFireSlot& tSlot : ptType->atSlot) {
        QTaskEventHandler pf = WeaponType_FireHandler(tSlot.eFireType, eEvent);
        if (pf) pf(WeaponType_RefTask(tSlot.ptParameters), pxContext);
    }
}

// Leaves the set unloaded, without an error, when the name is empty or is neither a resource nor a
// file. Drawing checks isLoaded, so a weapon without a sprite still shows its text.
static void WeaponType_LoadSpriteSet(WeaponTypeSprite* ptSprite, const char* zName) {
    if (!zName[0]) return;
    Resource* ptResource = nullptr;
    // Tested before Font_LoadFile so that a missing sprite never reaches the font loader.
    if (!Resource_Find(zName, &ptResource) && !File_Exists(zName)) return;
    if (Font_LoadFile(&ptSprite->tFont, zName)) ptSprite->isLoaded = 1;
}

static void WeaponType_OnLoadSprite(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    // Released first, since loading again would otherwise overwrite fonts that are still held.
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

// Fills one entry per slot. ptParameters is set even if the fire type has no handler for the
// event; the other fields are left to that handler and keep the caller's values when it is not
// called.
static void WeaponType_OnGetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    WeaponTypeAmmoInfo* ptInfo = static_cast<WeaponTypeAmmoInfo*>(pxContext);
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        WeaponTypeAmmoSlot* ptOut = &ptInfo->atSlot[nSlot];
        ptOut->ptParameters = WeaponType_RefTask(ptType->atSlot[nSlot].ptParameters);
        QTaskEventHandler pf = WeaponType_FireHandler(ptType->atSlot[nSlot].eFireType, weapontype.eGetAmmoInfo);
        // Unlike the sprite events, this one is sent only when there is a parameter task to take
        // the numbers from.
        if (pf && ptOut->ptParameters) pf(ptOut->ptParameters, ptOut);
    }
}

static void WeaponType_OnGetAnim(QTask* ptQTask, void* pxContext) {
    WeaponType_GetAnim(AsWeapon(ptQTask), static_cast<WeaponTypeAnimRequest*>(pxContext));
}

static void WeaponType_OnStatusDisplay(QTask* ptQTask, void* pxContext) {
    WeaponType_StatusDisplay(AsWeapon(ptQTask), static_cast<WeaponTypeStatusRequest*>(pxContext));
}

/*
==============================================================================
WEAPON PANEL
==============================================================================
*/
// The text of a key under "weapons/strings/", or the name itself.
static const char* WeaponType_PanelString(const char* zName) {
    // An empty name comes back as it is, so the bare prefix is never looked up and
    // WeaponType_GetIconText can recognise an unnamed fire mode.
    if (!zName[0]) return zName;
    char zKey[320];
    // The prefix has 16 characters; with a name of 255 and the terminator the key takes 272 bytes
    // and fits.
    snprintf(zKey, sizeof(zKey), "weapons/strings/%s", zName);
    const char* zText = Language_FindString(zKey);
    return zText ? zText : zName;
}

// Joins the translated weapon name and fire mode name: "Knife" and "Stab" give "Knife : Stab".
// With an empty mode name the weapon name stands alone, without the colon.
void WeaponType_GetIconText(const WeaponType* ptType, int32 nFireMode, char* zOut, int32 nSize) {
    const char* zName = WeaponType_PanelString(ptType->zName);
    // A fire mode outside 0 to 2, negative ones included, counts as having no name instead of
    // reading past the array.
    const char* zMode = (uint32)nFireMode < 3 ? WeaponType_PanelString(ptType->azFireModeName[nFireMode]) : "";
    if (zMode[0])
        snprintf(zOut, (size_t)nSize, "%s : %s", zName, zMode);
    else
        snprintf(zOut, (size_t)nSize, "%s", zName);
}

// The separator keeps 2 pixels to the text and 2 to the sprite.
void WeaponType_LayoutIcon(float vScreenWidth, float vScreenHeight, float vTextWidth, float vTextHeight,
                           float vSpriteWidth, float vSpriteHeight, WeaponTypeIconLayout* ptLayout) {
    // Everything is aligned to this right edge and stacked upwards from the bottom. On a 640 x 480
    // screen the edge is 630 and the base 460; a text of 100 x 12 starts at (530, 446), the line
    // lies at 444, and a sprite of 64 x 32 starts at (566, 410).
    float vRight = vScreenWidth * 0.984375f;
    ptLayout->vTextX = vRight - vTextWidth;
    ptLayout->vTextY = vScreenHeight * 0.9583333f - 2.0f - vTextHeight;
    ptLayout->vLineY = ptLayout->vTextY - 2.0f;
    ptLayout->vSpriteX = vRight - vSpriteWidth;
    ptLayout->vSpriteY = ptLayout->vLineY - 2.0f - vSpriteHeight;
    // The line is as long as the wider of text and sprite: in the same example it runs from 530 to
    // 630.
    ptLayout->vLineX0 = vRight - (vTextWidth > vSpriteWidth ? vTextWidth : vSpriteWidth);
    ptLayout->vLineX1 = vRight;
}

// Draws the weapon's text, separator line and sprite. The text is set first because the layout
// needs its measured size, and it can be placed only once the layout is known.
static void WeaponType_OnDrawIcon(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    const WeaponTypeIconRequest* ptRequest = static_cast<const WeaponTypeIconRequest*>(pxContext);
    const DisplayMode* ptMode = Display_GetMode();
    // Without a request, a text object or a display mode there is nothing to draw with or to
    // measure against, so the event is passed over.
    if (!ptRequest || !ptRequest->ptText || !ptMode) return;
    char zText[600];
    WeaponType_GetIconText(ptType, ptRequest->nFireMode, zText, (int32)sizeof(zText));
    ScreenText* ptText = ptRequest->ptText;
    ScreenText_SetString(ptText, zText);
    ScreenText_SetColour(ptText, 1.0f, 0.4f, 0.6f, 1.0f);
    // Glyph 1 serves for the size of the sprite. Without a loaded font or that glyph the size
    // counts as 0 and the sprite is left out, while text and line are still drawn.
    const FontGlyph* ptGlyph = ptType->tSprite.isLoaded ? Font_GetGlyph(&ptType->tSprite.tFont, 1) : nullptr;
    WeaponTypeIconLayout tLayout;
    WeaponType_LayoutIcon((float)ptMode->nWidth, (float)ptMode->nHeight, (float)ScreenText_GetMaxRowWidth(ptText),
                          (float)ScreenText_GetHeight(ptText), ptGlyph ? (float)ptGlyph->nWidth : 0.0f,
                          ptGlyph ? (float)ptGlyph->nHeight : 0.0f, &tLayout);
    ScreenText_SetPosition(ptText, tLayout.vTextX, tLayout.vTextY);
    ScreenText_Draw(ptText);
    if (ptGlyph)
        Draw2D_Sprite(0, &ptType->tSprite.tFont, tLayout.vSpriteX, tLayout.vSpriteY, 128.0f, 128.0f, 128.0f, 0, -1);
    // Both ends have the same colour, the parts 0.4, 0.6 and 1 scaled by 128: 51.2, 76.8 and 128.
    Draw2D_Line(tLayout.vLineX0, tLayout.vLineY, 0.0f, tLayout.vLineX1, tLayout.vLineY, 0.0f, 0.4f * 128.0f,
                0.6f * 128.0f, 128.0f, 0.4f * 128.0f, 0.6f * 128.0f, 128.0f, 0.5f, 1.0f, 0, -1);
}

/*
==============================================================================
CONTAINERS
==============================================================================
*/
static void WeaponTypeContainer_Delete(QTask* ptQTask) {
    // Compared first, as the container being deleted need not be the current one; the pointer to
    // another container must survive.
    if (weapontype.ptContainer == ptQTask) weapontype.ptContainer = nullptr;
    // The cached answers point at weapons that lived under a container. Clearing too many costs
    // only a new search, while keeping one could leave a pointer to a deleted task.
    GameData_ClearCache(&weapontype_tCache);
}

static void WeaponTypeContainer_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(weapontype.ptContainerList, pxContext);
}

// WeaponType_RefreshSlots passes the slot number as context. A container created without context
// starts at -1 and gets its number from the "Parameter ID" parameter.
static void WeaponTypeParameterContainer_Create(QTask* ptQTask, void* pxContext) {
    reinterpret_cast<WeaponTypeParameterContainer*>(ptQTask)->nParameterId =
        pxContext ? *static_cast<int32*>(pxContext) : -1;
}

static void WeaponTypeParameterContainer_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(weapontype.ptParameterContainerList, pxContext);
}

// Connects a container to the slot of its weapon after loading. It acts only on its own parent, so
// it has to be a direct child of the weapon it serves.
static void WeaponTypeParameterContainer_FindChildren(QTask* ptQTask) {
    int32 nSlot = reinterpret_cast<WeaponTypeParameterContainer*>(ptQTask)->nParameterId;
    QTask* ptParent = QTask_GetParent(ptQTask);
    // An id of -1 turns into a large unsigned number and fails the first test. The parent's type
    // is checked because AsWeapon casts without a check, and writing a slot into another kind of
    // task would damage it.
    if ((uint32)nSlot < 2 && ptParent && QTask_GetType(ptParent) == weapontype.eType)
        AsWeapon(ptParent)->atSlot[nSlot].ptContainer = ptQTask;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void WeaponType_RegisterTaskTypes(void) {
    uint16 eBase = QTask_GetBaseType();
    weapontype.eType = QTaskType_New("WeaponType", (int32)sizeof(WeaponType), eBase, 0, 0);
    // The int32 behind the QTask gives the "Save" button of the container's parameter list a field
    // to refer to.
    weapontype.eContainer = QTaskType_New("WeaponTypeContainer", (int32)(sizeof(QTask) + sizeof(int32)), eBase, 0, 0);
    weapontype.eParameterContainer = QTaskType_New("WeaponTypeParameterContainer",
                                                   (int32)sizeof(WeaponTypeParameterContainer), eBase, 0, 0);
    // All the events belong to the weapon type, including those handled by the fire types and the
    // parameter containers.
    uint16 eOwner = weapontype.eType;
    weapontype.eCreateParameters = QTask_NewQTaskEvent(eOwner, "WeaponType-CreateParameters");
    weapontype.eDeleteParameters = QTask_NewQTaskEvent(eOwner, "WeaponType-DeleteParameters");
    weapontype.eGet = QTask_NewQTaskEvent(eOwner, "WeaponType-Get");
    weapontype.eCheckForDuplicate = QTask_NewQTaskEvent(eOwner, "WeaponType-CheckForDuplicate");
    weapontype.eEnumTypes = QTask_NewQTaskEvent(eOwner, "WeaponType-EnumTypes");
    weapontype.eLoadSprite = QTask_NewQTaskEvent(eOwner, "WeaponType-LoadSprite");
    weapontype.eUnloadSprite = QTask_NewQTaskEvent(eOwner, "WeaponType-UnLoadSprite");
    weapontype.eDrawIcon = QTask_NewQTaskEvent(eOwner, "WeaponType-DrawIcon");
    weapontype.eFindChildren = QTask_NewQTaskEventNoContext(eOwner, "WeaponType-FindChildren");
    weapontype.eGetAnim = QTask_NewQTaskEvent(eOwner, "WeaponType_GetAnim");
    weapontype.eGetAmmoInfo = QTask_NewQTaskEvent(eOwner, "WeaponType_GetAmmoInfo");
    weapontype.eStatusDisplay = QTask_NewQTaskEvent(eOwner, "StatusDisplay");
    // The second column takes handlers that expect a context, the third those that get only the
    // task. A handler in the wrong column would not match the way its event is called.
    const GameDataHandler atType[] = {
        {QTASK_EVENT_CREATE, WeaponType_Create, nullptr},
        {QTASK_EVENT_DELETE, nullptr, WeaponType_Delete},
        {TaskParams_GetParameterListEvent(), WeaponType_GetParameterList, nullptr},
        {TaskParams_GetUpdateInternalDataEvent(), WeaponType_UpdateInternalData, nullptr},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), nullptr, WeaponType_AfterLoad},
        {weapontype.eStatusDisplay, WeaponType_OnStatusDisplay, nullptr},
        {weapontype.eGet, WeaponType_OnGet, nullptr},
        {weapontype.eGetAnim, WeaponType_OnGetAnim, nullptr},
        {weapontype.eGetAmmoInfo, WeaponType_OnGetAmmoInfo, nullptr},
        {weapontype.eLoadSprite, WeaponType_OnLoadSprite, nullptr},
        {weapontype.eUnloadSprite, WeaponType_OnUnloadSprite, nullptr},
        {weapontype.eEnumTypes, WeaponType_OnEnumTypes, nullptr},
        {weapontype.eDrawIcon, WeaponType_OnDrawIcon, nullptr},
    };
    GAMEDATA_LINK(weapontype.eType, atType);
    TaskFiles_LinkAllowSaveAll(weapontype.eType);
    const GameDataHandler atContainer[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore, nullptr},
        {QTASK_EVENT_DELETE, nullptr, WeaponTypeContainer_Delete},
        {TaskParams_GetParameterListEvent(), WeaponTypeContainer_GetParameterList, nullptr},
        {TaskParams_GetUpdateInternalDataEvent(), GameData_Ignore, nullptr},
    };
    GAMEDATA_LINK(weapontype.eContainer, atContainer);
    TaskFiles_LinkAllowSaveNone(weapontype.eContainer);
    const GameDataHandler atParameterContainer[] = {
        {QTASK_EVENT_CREATE, WeaponTypeParameterContainer_Create, nullptr},
        {TaskParams_GetParameterListEvent(), WeaponTypeParameterContainer_GetParameterList, nullptr},
        {TaskParams_GetUpdateInternalDataEvent(), GameData_Ignore, nullptr},
        {weapontype.eFindChildren, nullptr, WeaponTypeParameterContainer_FindChildren},
    };
    GAMEDATA_LINK(weapontype.eParameterContainer, atParameterContainer);
    TaskFiles_LinkAllowSaveAll(weapontype.eParameterContainer);
    // Prepares the lists before WeaponType_NewList, whose entries point at them.
    for (int32 i = 0; i < WEAPONTYPE_CHOICES; i++) {
        EnumType_Init(&weapontype.atChoices[i]);
        EnumType_AddPattern(&weapontype.atChoices[i], weapontype_azPatterns[i]);
    }
    weapontype.ptList = WeaponType_NewList();
    weapontype.ptContainerList = ParamList_New(1);
    // The offset sizeof(QTask) is the int32 reserved by the size given to the container's type
    // above.
    ParamList_Add(weapontype.ptContainerList, ParamType_PushButton(), "Save", (int32)sizeof(QTask), 6, nullptr);
    weapontype.ptParameterContainerList = ParamList_New(1);
    ParamList_Add(weapontype.ptParameterContainerList, ParamType_Int32(), "Parameter ID",
                  (int32)offsetof(WeaponTypeParameterContainer, nParameterId), 5, nullptr);
    // The same table is used to remove the constants in WeaponType_UnregisterTaskTypes, so a
    // constant added there is cleaned up without further code.
    for (const auto& t : weapontype_atConstants) Script_RegisterIntConstant(t.zName, t.nValue);
    // The weapons' own files (sprites, textures) are found under this alias.
    File_RegisterAlias("WEAPONS:", "LOCAL:weapons/");
    // Counting starts over so that the first weapon created gets index 0 again. The container
    // pointer and the cache are reset with it, as they would refer to an earlier registration's
    // tasks.
    weapontype.nNextIndex = 0;
    weapontype.ptContainer = nullptr;
    GameData_ClearCache(&weapontype_tCache);
    WeaponSprite_ReleaseAll();
}

// Takes down what registration and loading set up. Sprites go first, while the alias and the pack
// are still there; the events go before the types, because they belong to the weapon type.
void WeaponType_UnregisterTaskTypes(void) {
    WeaponSprite_ReleaseAll();
    File_UnregisterAlias("WEAPONS:");
    // Unloads the pack only when WeaponType_LoadResource loaded it here; clearing the flag keeps a
    // later call from unloading it again.
    if (weapontype.isResourceLoaded) Resource_Unload(WEAPONTYPE_RESOURCE);
    weapontype.isResourceLoaded = 0;
    for (const auto& t : weapontype_atConstants) Script_UnregisterSymbol(t.zName);
    for (ParamEnum& tChoices : weapontype.atChoices) EnumType_FreeList(&tChoices);
    ParamList_Free(weapontype.ptParameterContainerList);
    ParamList_Free(weapontype.ptContainerList);
    ParamList_Free(weapontype.ptList);
    weapontype.ptParameterContainerList = weapontype.ptContainerList = weapontype.ptList = nullptr;
    // eFindChildren is missing from this list because it was made without a context and needs its
    // own delete call below.
    for (uint16 e : {weapontype.eCreateParameters, weapontype.eDeleteParameters, weapontype.eGet,
                     weapontype.eCheckForDuplicate, weapontype.eEnumTypes, weapontype.eLoadSprite,
                     weapontype.eUnloadSprite, weapontype.eDrawIcon, weapontype.eGetAnim, weapontype.eGetAmmoInfo,
                     weapontype.eStatusDisplay})
        QTask_DeleteEvent(e);
    QTask_DeleteEventNoContext(weapontype.eFindChildren);
    QTaskType_Delete(weapontype.eParameterContainer);
    weapontype.eParameterContainer = QTASK_TYPE_UNDEFINED;  // a later type may take the id
    QTaskType_Delete(weapontype.eContainer);
    weapontype.eContainer = QTASK_TYPE_UNDEFINED;  // a later type may take the id
    QTaskType_Delete(weapontype.eType);
    weapontype.eType = QTASK_TYPE_UNDEFINED;  // a later type may take the id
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
    // A pack that is already loaded is only marked as requested and is not read a second time.
    // isResourceLoaded keeps its value, so ownership does not change.
    if (Resource_Find(WEAPONTYPE_RESOURCE, &ptResource)) {
        ptResource->isRequested = 1;
        return;
    }
    int32 nSize = 0;
    void* pxData = File_Load(WEAPONTYPE_RESOURCE, &nSize);
    if (!pxData) {
        Error_Fatal("Failed to load resource: '%s'", WEAPONTYPE_RESOURCE);
        // Keeps a null pointer out of Resource_ParseFile and leaves the flag at 0 should
        // Error_Fatal come back.
        return;
    }
    Resource_ParseFile(WEAPONTYPE_RESOURCE, pxData, nSize);
    weapontype.isResourceLoaded = 1;
}

// The pack is loaded first, so its contents are available while the container's file is read. The
// new container becomes the one all look-ups use; it is also the return value.
QTask* WeaponType_Load(QTask* ptParent, const char* zFile) {
    WeaponType_LoadResource();
    weapontype.ptContainer = GameData_NewContainer(ptParent, weapontype.eContainer, zFile);
    return weapontype.ptContainer;
}

// Asks the cache first and otherwise the container's children through eGet, which WeaponType_OnGet
// answers. The result may be null, so callers have to check it.
WeaponType* WeaponType_Get(int32 nId) {
    return AsWeapon(GameData_FindById(&weapontype_tCache, nId, weapontype.ptContainer, weapontype.eGet));
}

// The text is evaluated as a script expression, so the name of a WEAPON_ID_ constant works as well
// as a plain number.
WeaponType* WeaponType_GetByName(const char* zText) { return WeaponType_Get(Script_EvaluateInt(zText)); }

// Not cached: each call asks the container's children again, which makes it dearer than
// WeaponType_Get. The result is null without a container or when no fixed model matches.
WeaponType* WeaponType_GetByModel(const char* zModel) {
    if (!weapontype.ptContainer) return nullptr;
    GameDataIdRequest tRequest = {-1, nullptr, zModel};
    QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eGet, &tRequest);
    return AsWeapon(tRequest.ptResult);
}

// Calls back once per weapon in the current container; before WeaponType_Load there is none and
// the callback is not called.
void WeaponType_EnumerateTypes(WeaponTypeCallback pfCallback, void* pxData) {
    if (!weapontype.ptContainer) return;
    WeaponTypeEnumRequest tRequest = {pfCallback, pxData};
    QTask_TriggerOptionalEventOnEachChild(weapontype.ptContainer, weapontype.eEnumTypes, &tRequest);
}

void WeaponType_GetAmmoInfo(WeaponTypeAmmoInfo* ptInfo, WeaponType* ptType) {
    // Cleared first because WeaponType_OnGetAmmoInfo skips slots without a handler or parameters;
    // those then read as zero and null.
    memset(ptInfo, 0, sizeof(*ptInfo));
    QTask_TriggerOptionalQTaskEvent(&ptType->tQTask, weapontype.eGetAmmoInfo, ptInfo);
}

// Returns only the pointer, which stays valid after the local info is gone. Null stands for a slot
// other than 0 or 1, or for one whose fire type gave no ammunition type.
void* WeaponType_GetAmmoTypeInfo(WeaponType* ptType, int32 nSlot) {
    if ((uint32)nSlot >= 2) return nullptr;
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    return tInfo.atSlot[nSlot].pxAmmoType;
}

// anOut needs room for two numbers, one per fire slot.
void WeaponType_GetScaledAmmoInfo(WeaponType* ptType, int32* anOut, float vFactor) {
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    for (int32 i = 0; i < 2; i++) {
        // lroundf rounds halves away from zero, and the result is at least 1: 30 with a factor of
        // 0.5 gives 15, 5 gives 3, and 0 gives 1. A slot without ammunition therefore also yields
        // 1.
        int32 n = (int32)lroundf((float)tInfo.atSlot[i].nAmount * vFactor);
        anOut[i] = n < 1 ? 1 : n;
    }
}

// Takes eMode, nWidth and nInset from the same struct it writes to. At 640 x 480 the base is (620,
// 464): mode 0 with width 100 and inset 20 gives 520 to 600 across and 464 to 474 down, while mode
// 1 gives an empty width at 620.
void WeaponType_GetAmmoDisplayRect(WeaponTypeAmmoRect* ptRect, float vScreenWidth, float vScreenHeight) {
    float vX = vScreenWidth * 0.984375f - 10.0f;
    float vY = vScreenHeight * 0.9583333f + 4.0f;
    if (ptRect->eMode == 0) {
        ptRect->vLeft = vX - (float)ptRect->nWidth;
        ptRect->vRight = vX - (float)ptRect->nInset;
    } else if (ptRect->eMode == 1) {
        ptRect->vLeft = ptRect->vRight = vX;
    } else {
        // An unknown mode leaves the whole rectangle as the caller passed it, top and bottom
        // included.
        return;
    }
    ptRect->vTop = vY;
    ptRect->vBottom = vY + 10.0f;
}

// Safe to repeat, since WeaponType_OnLoadSprite releases what a weapon holds before loading. The
// slots' fire types get the event too, with a null context.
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
    if (eKind >= 0 && eKind <= 3) return eKind;
    // Third person names follow the first person ones and the two next fields in azAnim: kind 10
    // becomes 4, the standing animation, and kind 14 becomes 8, crouched walking.
    if (eKind >= 10 && eKind <= 14) return eKind - 6;
    return -1;
}

// Tries three sources in turn: the weapon's own animation name, the animation tables for four
// special kinds, and last the fire type of the requested slot. pxAnim stays null when none has
// one.
void WeaponType_GetAnim(WeaponType* ptType, WeaponTypeAnimRequest* ptRequest) {
    ptRequest->pxAnim = nullptr;
    ptRequest->vSpeed = 1.0f;
    const GameDataServices* ptServices = GameData_GetServices();
    int32 nField = WeaponType_AnimField(ptRequest->eKind);
    int32 nLength = 0;
    // The service is optional and the name may be empty; in both cases the search goes on with the
    // next source.
    if (nField >= 0 && ptServices->pfFindAnimation && ptType->azAnim[nField][0])
        nLength = ptServices->pfFindAnimation(ptRequest->pxSkeleton, ptType->azAnim[nField], &ptRequest->pxAnim);
    // Kinds 15, 16, 26 and 27 are entries 233 to 236 of the animation tables.
    static const int32 anTableKind[] = {15, 16, 26, 27};
    // WeaponType_FindAnim adds 10 to its number, hence 223 here: kind 26 is at i = 2, asks for 225
    // and gets entry 235. These kinds have no name field, so nothing found above is overwritten.
    for (int32 i = 0; i < 4; i++)
        if (ptRequest->eKind == anTableKind[i])
            ptRequest->pxAnim = WeaponType_FindAnim(ptRequest->pxSkeleton, ptType, 223 + i, &nLength);
    // Covers activating and deactivating in first person and the kinds taken from the tables. The
    // other named kinds, such as standing and walking, keep the speed 1.
    int isTimed = ptRequest->eKind == 2 || ptRequest->eKind == 3 || nField < 0;
    // Sets the speed so that the animation fills the weapon's activate time: a length of 4800 with
    // a time of 0.5 gives 2, a length of 2400 gives 1. A time of 0 keeps the speed 1 and avoids
    // the division.
    if (ptRequest->pxAnim && isTimed && ptType->vActivateTime != 0.0f)
        ptRequest->vSpeed = (float)nLength * (1.0f / 4800.0f) / ptType->vActivateTime;
    // An animation found so far has priority over the fire type. A slot outside 0 and 1 means that
    // there is no fire type to ask.
    if (ptRequest->pxAnim || (uint32)ptRequest->nFireSlot >= 2) return;
    WeaponTypeFireSlot* ptSlot = &ptType->atSlot[ptRequest->nFireSlot];
    QTaskEventHandler pf = WeaponType_FireHandler(ptSlot->eFireType, weapontype.eGetAnim);
    if (!pf) return;
    // The fire type's handler may need the weapon as well as its own parameters, so both are
    // entered before the call. From here on the handler decides on pxAnim and vSpeed.
    ptRequest->ptWeaponType = &ptType->tQTask;
    ptRequest->ptParameters = WeaponType_RefTask(ptSlot->ptParameters);
    pf(ptRequest->ptParameters, ptRequest);
}

/*
==============================================================================
CROSSHAIR
==============================================================================
*/
static const float weapontype_vPi = 3.14159265358979f;

// A shape turned by each quarter, starting at vFirst.
static void WeaponType_FourTimes(WeaponCrosshairShape* ptShape, float vFirst, WeaponCrosshairCallback pfShape,
                                 void* pxData) {
    // With vFirst at 0 the angles are 0, 90, 180 and 270 degrees. The shape keeps the last one,
    // and WeaponType_SetPoints sets it back to 0 for the next shape.
    for (int32 i = 0; i < 4; i++) {
        ptShape->vAngle = vFirst + (float)i * weapontype_vPi * 0.5f;
        pfShape(ptShape, pxData);
    }
}

// Takes x and y in turn and resets everything else, so nothing carries over from the previous
// shape. A thickness of 0 means that the pen's is used.
static void WeaponType_SetPoints(WeaponCrosshairShape* ptShape, std::initializer_list<float> avXY, float vAlpha) {
    ptShape->nPoints = 0;
    for (float v : avXY) ptShape->avPoint[ptShape->nPoints++] = v;
    // The loop counted single numbers; half of them is the number of points, so four numbers make
    // one stroke with two points.
    ptShape->nPoints /= 2;
    ptShape->vAngle = 0.0f;
    ptShape->vAlpha = vAlpha;
    ptShape->vThickness = 0.0f;
}

// Produces the shapes around the origin and leaves placing and drawing to pfShape, which must use
// the shape during the call, as the same one is refilled afterwards. vRadius must be above 0
// because some types divide by it. A type that is not handled produces no shapes.
void WeaponType_BuildCrosshair(int32 eSightDisplay, float vRadius, int isSight, float vScreenWidth,
                               WeaponCrosshairCallback pfShape, void* pxData) {
    float r = vRadius;
    WeaponCrosshairShape tShape{};
    switch (eSightDisplay) {
        case SIGHTDISPLAYTYPE_SHOTGUN: {
            // One dash for about every 6 units of the circumference: a radius of 30 gives 188.5 /
            // 6, rounded to 31. At least one is kept for small circles, which also avoids dividing
            // by 0 below.
            int32 n = (int32)lroundf(2.0f * weapontype_vPi * r / 6.0f);
            if (n < 1) n = 1;
            for (int32 i = 0; i < n; i++) {
                // Dividing by r keeps each dash about 2 units long whatever the radius.
                float a = (float)i * 2.0f * weapontype_vPi / (float)n, b = a + 2.0f / r;
                WeaponType_SetPoints(&tShape, {r * cosf(a), r * sinf(a), r * cosf(b), r * sinf(b)}, 0.5f);
                pfShape(&tShape, pxData);
            }
            break;
        }
        case SIGHTDISPLAYTYPE_SMG: {
            // The arc keeps its length while the radius grows. On a screen 640 wide it is 11
            // units, so a radius of 30 gives 0.37 radians; below a radius of about 14 the limit of
            // 45 degrees applies, so the four arcs never meet.
            float vSpan = fminf(vScreenWidth * 0.0171875f / r, weapontype_vPi / 4.0f);
            WeaponType_SetPoints(&tShape, {}, 0.2f);
            // Set by hand because the empty list left the count at 0; Draw2D_SpreadAngles then
            // fills in the 16 points.
            tShape.nPoints = 16;
            Draw2D_SpreadAngles(16, tShape.avPoint, -vSpan * 0.5f, vSpan * 0.5f, r);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        }
        case SIGHTDISPLAYTYPE_MINIMI:
            // Three points form a corner bracket with arms of 8 units; the four turns put one in
            // each corner of a square.
            WeaponType_SetPoints(&tShape, {r, r + 8, r + 8, r + 8, r + 8, r}, 0.8f);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        case SIGHTDISPLAYTYPE_RPG: {
            // The factor is the cosine of 45 degrees, which puts the middle of the stroke at
            // distance r on the diagonal. The stroke itself runs across the diagonal.
            float k = r * 0.707106f;
            WeaponType_SetPoints(&tShape, {k - 4, k + 4, k + 4, k - 4}, 0.8f);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        }
        case SIGHTDISPLAYTYPE_GRENADE:
            // Start and end coincide at the centre, so the radius plays no part here. The fixed
            // thickness takes the place of the player's setting.
            WeaponType_SetPoints(&tShape, {0, 0, 0, 0}, 0.8f);
            tShape.vThickness = 2.0f;
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        default: break;
    }
    // These types get four straight ticks: SMG in addition to its arcs, the sniper rifle only
    // while isSight is set, pistol and assault rifle as their whole crosshair.
    int isTicks = eSightDisplay == SIGHTDISPLAYTYPE_PISTOL || eSightDisplay == SIGHTDISPLAYTYPE_SMG ||
                  eSightDisplay == SIGHTDISPLAYTYPE_ASSAULTRIFLE || (eSightDisplay == SIGHTDISPLAYTYPE_SNIPERRIFLE && isSight);
    if (!isTicks) return;
    // The tick points outwards from the circle, 8 units long, so the gap in the middle shows the
    // current spread.
    WeaponType_SetPoints(&tShape, {0, r + 8, 0, r}, 0.8f);
    // The assault rifle's ticks are turned by 45 degrees and form an X, the others a plus.
    WeaponType_FourTimes(&tShape, eSightDisplay == SIGHTDISPLAYTYPE_ASSAULTRIFLE ? weapontype_vPi / 4.0f : 0.0f,
                         pfShape, pxData);
}

// What all shapes of one crosshair have in common: the centre on the screen and the player's
// settings. It reaches WeaponType_DrawShape as pxData.
struct WeaponTypeCrosshairPen {
    float vX, vY;
    float avColour[3];
    float vAlpha;
    float vThickness;
};

static void WeaponType_DrawShape(const WeaponCrosshairShape* ptShape, void* pxData) {
    const WeaponTypeCrosshairPen* ptPen = static_cast<const WeaponTypeCrosshairPen*>(pxData);
    // A shape's own thickness wins, and 0 falls back to the player's. The alphas are multiplied
    // instead: a setting of 0.5 and a shape of 0.8 draw at 0.4.
    float vThickness = ptShape->vThickness != 0.0f ? ptShape->vThickness : ptPen->vThickness;
    Draw2D_Polyline(ptShape->nPoints, ptShape->avPoint, ptPen->vX, ptPen->vY, 0.0f, ptPen->avColour[0],
                    ptPen->avColour[1], ptPen->avColour[2], ptPen->vAlpha * ptShape->vAlpha, vThickness,
                    ptShape->vAngle, 1.0f, 1.0f, 0, -1);
}

// Draws the crosshair and then lets both fire slots draw their displays. With no weapon in hand
// neither happens.
void WeaponType_StatusDisplay(WeaponType* ptType, WeaponTypeStatusRequest* ptRequest) {
    if (!ptRequest->isWeaponInHand) return;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    const DisplayMode* ptMode = Display_GetMode();
    // Only the crosshair needs the profile and the display mode; the slots below are served
    // without them.
    if (ptProfile && ptMode) {
        float W = (float)ptMode->nWidth, H = (float)ptMode->nHeight;
        // A zoom of 0 counts as no zoom, which keeps it out of the division below.
        float vZoom = ptRequest->vZoom != 0.0f ? ptRequest->vZoom : 1.0f;
        // The radius grows with the spread and the screen height and shrinks with zoom: a height
        // of 480 and a precision of 2 give 12.6, with a zoom of 4 only 3.1. The lower limit of 1
        // protects the divisions by the radius in WeaponType_BuildCrosshair.
        float r = fmaxf(1.0f, H * ptRequest->vPrecision * weapontype_vPi / 240.0f / vZoom);
        // Half the line thickness, rounded, shifts the centre back so that thick lines stay
        // centred: at a width of 640, thickness 2 gives 320 and thickness 4 gives 319.
        float t = roundf(ptProfile->vCrossHairThickness * 0.5f);
        WeaponTypeCrosshairPen tPen = {W * 0.5f + 1.0f - t,
                                       H * 0.5f + 1.0f - t,
                                       {ptProfile->avCrossHairColour[0] * 128.0f, ptProfile->avCrossHairColour[1] * 128.0f,
                                        ptProfile->avCrossHairColour[2] * 128.0f},
                                       ptProfile->vCrossHairAlpha,
                                       ptProfile->vCrossHairThickness};
        WeaponType_BuildCrosshair(ptType->eSightDisplay, r, ptRequest->isSight, W, WeaponType_DrawShape, &tPen);
    }
    // The fire types draw their ammunition displays.
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        WeaponTypeFireSlot* ptSlot = &ptType->atSlot[nSlot];
        QTaskEventHandler pf = WeaponType_FireHandler(ptSlot->eFireType, weapontype.eStatusDisplay);
        if (!pf) continue;
        // Each slot gets its own number and its own row of the display data. The parameter task
        // may be null and is passed on as such.
        WeaponTypeSlotStatusRequest tSlotRequest = {nSlot, ptRequest->aanAmmoDisplay[nSlot], WeaponType_RefTask(ptSlot->ptParameters)};
        pf(tSlotRequest.ptParameters, &tSlotRequest);
    }
}

/*
==============================================================================
ANIMATION TABLES
==============================================================================
*/
// The table of the type bound to the skeleton: the soldier's first, then the player's.
static QTask* WeaponType_BoundTable(void* pxSkeleton, WeaponType* ptType) {
    const GameDataServices* ptServices = GameData_GetServices();
    // Optional service: without it no table counts as bound, and both look-ups below answer as if
    // there were no table.
    if (!ptServices->pfWeaponAnimIsBoundTo) return nullptr;
    for (QTask* ptTable : ptType->aptAnimTable)
        if (ptTable && ptServices->pfWeaponAnimIsBoundTo(ptTable, pxSkeleton)) return ptTable;
    return nullptr;
}

// n counts from the eleventh entry of the table, as 10 is added to it. The result is null when no
// table is bound to the skeleton or the service is not set.
void* WeaponType_FindAnim(void* pxSkeleton, WeaponType* ptType, int32 n, int32* pnLength) {
    const GameDataServices* ptServices = GameData_GetServices();
    QTask* ptTable = WeaponType_BoundTable(pxSkeleton, ptType);
    int32 nLength = 0;
    void* pxAnim = ptTable && ptServices->pfWeaponAnimEntry ? ptServices->pfWeaponAnimEntry(ptTable, n + 10, &nLength)
                                                             : nullptr;
    // Written on failure too, then as 0, so the caller need not set it beforehand. Callers without
    // interest in the length may pass null.
    if (pnLength) *pnLength = nLength;
    return pxAnim;
}

// Returns 0 when no table is bound to the skeleton or the service is missing.
int32 WeaponType_FindAnimIndex(void* pxSkeleton, WeaponType* ptType, const char* zName) {
    const GameDataServices* ptServices = GameData_GetServices();
    QTask* ptTable = WeaponType_BoundTable(pxSkeleton, ptType);
    return ptTable && ptServices->pfWeaponAnimFindIndex ? ptServices->pfWeaponAnimFindIndex(ptTable, zName) : 0;
}

// Context of one run over all weapons: nTable is the position in aptAnimTable, and pxSkeleton is
// what the tables there are bound to.
struct WeaponTypeBindPass {
    int32 nTable;
    void* pxSkeleton;
};

static void WeaponType_BindOne(WeaponType* ptType, void* pxData) {
    const WeaponTypeBindPass* ptPass = static_cast<const WeaponTypeBindPass*>(pxData);
    QTask* ptTable = ptType->aptAnimTable[ptPass->nTable];
    // The bind service is not tested here, since WeaponType_BindAnimations does so before it
    // starts the run.
    if (ptTable) GameData_GetServices()->pfWeaponAnimBind(ptTable, ptPass->pxSkeleton);
}

// Binds the first table of each weapon to one skeleton and the second to another. It has to follow
// WeaponType_Load, as the enumeration finds no weapons without a container.
void WeaponType_BindAnimations(void) {
    const GameDataServices* ptServices = GameData_GetServices();
    if (!ptServices->pfFindModelSkeleton || !ptServices->pfWeaponAnimBind) return;
    WeaponTypeBindPass tPass = {0, ptServices->pfFindModelSkeleton("000_01_1")};
    // A missing first model is passed over and its tables stay unbound, whereas a missing second
    // model is a fatal error.
    if (tPass.pxSkeleton) WeaponType_EnumerateTypes(WeaponType_BindOne, &tPass);
    tPass = {1, ptServices->pfFindModelSkeleton("holst_1")};
    if (!tPass.pxSkeleton) {
        Error_Fatal("No holst_1 model found");
        return;
    }
    WeaponType_EnumerateTypes(WeaponType_BindOne, &tPass);
}

// The three type numbers read QTASK_TYPE_UNDEFINED after unregistering, so they should be asked
// for when needed and not kept beyond that.
uint16 WeaponType_GetType(void) { return weapontype.eType; }
uint16 WeaponType_GetContainerType(void) { return weapontype.eContainer; }
uint16 WeaponType_GetParameterContainerType(void) { return weapontype.eParameterContainer; }
// Fire types use these event numbers to link their own handlers, which WeaponType_FireHandler then
// finds. The events exist only after WeaponType_RegisterTaskTypes, so fire types must be
// registered later.
uint16 WeaponType_GetStatusDisplayEvent(void) { return weapontype.eStatusDisplay; }
uint16 WeaponType_GetCreateParametersEvent(void) { return weapontype.eCreateParameters; }
uint16 WeaponType_GetDeleteParametersEvent(void) { return weapontype.eDeleteParameters; }
uint16 WeaponType_GetAnimEvent(void) { return weapontype.eGetAnim; }
uint16 WeaponType_GetAmmoInfoEvent(void) { return weapontype.eGetAmmoInfo; }
uint16 WeaponType_GetDrawIconEvent(void) { return weapontype.eDrawIcon; }
