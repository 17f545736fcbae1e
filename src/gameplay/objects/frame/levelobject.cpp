// The level-object frame's shared pieces: the activation search over the activation list, the
// nearest-object offer, the in-use trio, the object lists, guarded level script symbols, save lists
// on a base list, and the action-menu table. Every placed type calls these from its handlers; the
// frame keeps no state but the id of the AI's find event.
#include "gameplay/objects/frame/levelobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/level/levelflow.h"
#include "render/font.h"
#include "script/script.h"
#include "task/qtasklist.h"

static const char levelobject_zFindActivate[] = "HumanAIFindActivate";
// Kept between calls only to save the name search; LevelObject_GetFindActivateEvent is its one
// reader and writer. LEVELOBJECT_NO_EVENT marks it as not yet looked up, so the checks on a kept
// id are skipped the first time.
static uint16 levelobject_eFindActivate = LEVELOBJECT_NO_EVENT;

/*
==============================================================================
ACTIVATION
==============================================================================
*/
void LevelObject_InitActivateQuery(GameActivateSearch* ptQuery, const Vector3d* ptEye, const float* avOrientation) {
    ptQuery->tPosition = *ptEye;
    // The size comes from the query's own array, so the caller must hand over a matrix of at least
    // that many floats; a shorter one would be read past its end.
    memcpy(ptQuery->avOrientation, avOrientation, sizeof(ptQuery->avOrientation));
    ptQuery->nState = 0;
    // Pi is the widest angle two directions can form, so it stands for nothing found yet.
    ptQuery->vBestAngle = LEVELOBJECT_ACTIVATE_ANGLE;
    // 8192 units for 2 metres makes 4096 units to the metre, the scale to use when changing the
    // reach.
    ptQuery->vMaxDistance = LEVELOBJECT_ACTIVATE_DISTANCE;
    ptQuery->ptBest = nullptr;
}

// The query is both question and answer: each handler sees what the earlier ones left in it, and
// the result is read back from ptBest. It is not reset here, so a query used a second time must
// first go through LevelObject_InitActivateQuery, or an old choice could be returned as the new
// one.
QTask* LevelObject_FindActivation(GameActivateSearch* ptQuery) {
    const QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_ACTIVATABLE);
    const uint16 eEvaluate = ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE);
    // Without a list nobody can be asked, so the answer is null whatever the query held before.
    if (!ptList) return nullptr;
    // The handlers only offer points: none joins or leaves the list while it is walked.
    for (int32 i = 0; i < ptList->nCount; i++) QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], eEvaluate, ptQuery);
    return ptQuery->ptBest;
}

int LevelObject_OfferNearest(LevelObjectNearestQuery* ptQuery, const Vector3d* ptPosition, QTask* ptObject) {
    const double dx = ptPosition->vX - ptQuery->tPosition.vX;
    const double dy = ptPosition->vY - ptQuery->tPosition.vY;
    const double dz = ptPosition->vZ - ptQuery->tPosition.vZ;
    // Squared distances give the same order as real ones and spare the square root. An offset of
    // (3, 4, 0) gives 25, which is also the scale in which vBestSquared must be read.
    const double vSquared = dx * dx + dy * dy + dz * dz;
    // The sign test comes first because a negative best means none yet and no square could be
    // below it. With a best of 25, an offer of 25 is refused and one of 24 is taken, so on a tie
    // the order of the offers decides.
    if (ptQuery->vBestSquared >= 0.0 && !(vSquared < ptQuery->vBestSquared)) return 0;
    ptQuery->vBestSquared = vSquared;
    ptQuery->ptBest = ptObject;
    return 1;
}

uint16 LevelObject_GetFindActivateEvent(void) {
    // The id is checked against its name each time: the task system may have been restarted (and
    // the AI may have made the event) since it was kept.
    uint16 e = levelobject_eFindActivate;
    // The order matters: the name is asked for only once the id is known to be defined and to
    // carry a context. The name comparison then catches an id that now belongs to a different
    // event.
    if (e != LEVELOBJECT_NO_EVENT && QTask_IsQTaskEventDefined(e) && QTask_IsQTaskEventContext(e) &&
        strcmp(QTask_GetEventName(e), levelobject_zFindActivate) == 0)
        return e;
    // Searching by name before making the event keeps one id per name, whichever side asks first.
    // A negative result means not found, so it is tested before the cast to uint16 would hide the
    // sign.
    int32 nFound = QTask_FindEvent(levelobject_zFindActivate, 1);
    levelobject_eFindActivate = nFound >= 0 ? (uint16)nFound : QTask_NewQTaskEvent(0, levelobject_zFindActivate);
    return levelobject_eFindActivate;
}

/*
==============================================================================
IN USE
==============================================================================
*/
void LevelObject_BeginUse(LevelObjectInUse* ptInUse) {
    const LevelFlow* ptFlow = LevelFlow_Get();
    ptInUse->isInUse = 1;
    ptInUse->nLastInUseTick = ptFlow ? ptFlow->nTick : 0;
}

void LevelObject_TickInUse(LevelObjectInUse* ptInUse, int isStillInUse) {
    // The copy must come before the clearing. When a use ends, this tick leaves isInUse 0 and
    // isLastInUse 1, and the next leaves both 0, so the end can be seen for one tick; in the other
    // order it would never show.
    ptInUse->isLastInUse = ptInUse->isInUse;
    if (!isStillInUse) ptInUse->isInUse = 0;
}

/*
==============================================================================
OBJECT LISTS
==============================================================================
*/
void LevelObject_JoinLists(QTask* ptQTask, uint32 bLists) {
    // The loop index is both list number and bit position: bits 0x5 would join lists 0 and 2. Bits
    // at or above OBJECTLIST_COUNT are ignored.
    for (int32 i = 0; i < OBJECTLIST_COUNT; i++)
        if (bLists & LEVELOBJECT_LIST(i)) ObjectEvents_AddToList((ObjectList)i, ptQTask);
}

// Takes the same bits as LevelObject_JoinLists; a bit left out here would leave a pointer to a
// deleted task in that list. Lists that do not exist are passed over, so this can also run after
// they are gone.
void LevelObject_LeaveLists(QTask* ptQTask, uint32 bLists) {
    for (int32 i = 0; i < OBJECTLIST_COUNT; i++) {
        QTaskList* ptList = ObjectEvents_GetList((ObjectList)i);
        if ((bLists & LEVELOBJECT_LIST(i)) && ptList) QTaskList_RemoveIfPresent(ptList, ptQTask);
    }
}

/*
==============================================================================
LEVEL SCRIPT SYMBOLS
==============================================================================
*/
// "<task name>.<field>" into zOut (the script table keeps its own copy of a name).
static void LevelObject_SymbolName(QTask* ptQTask, const LevelObjectSymbol* ptSymbol, char* zOut, size_t nSize) {
    char zTask[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zTask);
    snprintf(zOut, nSize, "%s.%s", zTask, ptSymbol->zField);
}

// The script table receives the address of the field inside the instance, not a value, so scripts
// see the live field. The symbols must therefore be removed before the instance's memory goes.
void LevelObject_RegisterSymbols(QTask* ptQTask, uint8* pisRegistered, const LevelObjectSymbol* atSymbols,
                                 int32 nSymbols) {
    if (*pisRegistered) return;
    char zName[TASKNAME_SIZE + 64];
    for (int32 i = 0; i < nSymbols; i++) {
        LevelObject_SymbolName(ptQTask, &atSymbols[i], zName, sizeof(zName));
        // nOffset counts bytes from the start of the task, hence the byte pointer; the width below
        // then picks the type the script side uses.
        uint8* pxField = reinterpret_cast<uint8*>(ptQTask) + atSymbols[i].nOffset;
        // A width other than 8 or 4 falls to the char variable, so a 2-byte field would be bound
        // by its first byte alone.
        if (atSymbols[i].nWidth == 8)
            Script_RegisterDynamicDoubleVariable(zName, reinterpret_cast<double*>(pxField));
        else if (atSymbols[i].nWidth == 4)
            Script_RegisterDynamicIntVariable(zName, reinterpret_cast<int32*>(pxField));
        else
            Script_RegisterDynamicCharVariable(zName, reinterpret_cast<int8*>(pxField));
    }
    *pisRegistered = 1;
}

void LevelObject_RemoveSymbols(QTask* ptQTask, uint8* pisRegistered, const LevelObjectSymbol* atSymbols,
                               int32 nSymbols) {
    // The flag makes a second removal do nothing, which matters because the event may arrive both
    // on its own and from LevelObject_SendRemoveSymbols.
    if (!*pisRegistered) return;
    char zName[TASKNAME_SIZE + 64];
    for (int32 i = 0; i < nSymbols; i++) {
        LevelObject_SymbolName(ptQTask, &atSymbols[i], zName, sizeof(zName));
        Script_UnregisterDynamicVariable(zName);
    }
    *pisRegistered = 0;
}

// Goes through the event because only the type's own handler knows its symbol table and its
// registered flag. Call it while the task's name and fields are still intact, since the names are
// rebuilt from them.
void LevelObject_SendRemoveSymbols(QTask* ptQTask) {
    if (LevelQTaskID_Find(ptQTask) >= 0)
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
}

/*
==============================================================================
SAVE LISTS
==============================================================================
*/
ParamList* LevelObject_NewSaveList(const ParamList* ptBase, const ParamField* atFields, int32 nFields) {
    // The type's own entries are counted first because both ways of making the list take that
    // number; the rows themselves are added only afterwards.
    const int32 nOwn = ParamField_CountEntries(atFields, nFields);
    ParamList* ptList = ptBase ? ParamList_Copy(nOwn, ptBase) : ParamList_New(nOwn);
    return ParamList_AddFields(ptList, atFields, nFields);
}

/*
==============================================================================
ACTION-MENU PICTURES
==============================================================================
*/
const char* const LevelObject_azActionItems[LEVELOBJECT_ACTION_ITEMS] = {
    "STATUSSCREEN:action_searchcab.spr",  "STATUSSCREEN:action_comput.spr",      "STATUSSCREEN:action_picklock.spr",
    "STATUSSCREEN:a_gun.spr",             "STATUSSCREEN:action_pressbutton.spr", "STATUSSCREEN:a_door.spr",
    "STATUSSCREEN:a_fence.spr",           "STATUSSCREEN:a_ladder.spr",           "STATUSSCREEN:a_wire.spr",
    "STATUSSCREEN:a_c4.spr",              "STATUSSCREEN:action_throwaway.spr",   "STATUSSCREEN:a_sabotage.spr",
    "STATUSSCREEN:a_senddata.spr",        "STATUSSCREEN:a_turnwheel.spr",        "STATUSSCREEN:a_reload.spr",
    "STATUSSCREEN:a_codepad.spr",         "STATUSSCREEN:a_gps.spr",              "STATUSSCREEN:a_lasercutter.spr",
    "STATUSSCREEN:a_audioplayback.spr",   "STATUSSCREEN:a_silent.spr",           "STATUSSCREEN:a_drag.spr",
};

// Drawing reads aptPicture alone, while aptLoaded records ownership: a picture handed in by a
// caller has a null aptLoaded and is not freed here. aisTried is separate because a null picture
// can mean either not loaded yet or loading failed.
static struct {
    const Font* aptPicture[LEVELOBJECT_ACTION_ITEMS];
    Font* aptLoaded[LEVELOBJECT_ACTION_ITEMS];  // the ones loaded here and freed here
    uint8 aisTried[LEVELOBJECT_ACTION_ITEMS];
} levelobject_items;

// Returns the item to its untouched state, so its next drawing loads the picture again.
static void LevelObject_FreeActionItemPicture(int32 i) {
    if (levelobject_items.aptLoaded[i]) Font_Free(levelobject_items.aptLoaded[i]);
    levelobject_items.aptLoaded[i] = nullptr;
    levelobject_items.aptPicture[i] = nullptr;
    levelobject_items.aisTried[i] = 0;
}

uint16 LevelObject_GetDrawActionItemEvent(void) {
    const int32 e = QTask_FindEvent("DrawActionItem", 1);
    return e >= 0 ? (uint16)e : QTask_NewQTaskEvent(0, "DrawActionItem");
}

void LevelObject_DrawActionItem(int32 nItem, void* pxRecord) {
    if (nItem < 0 || nItem >= LEVELOBJECT_ACTION_ITEMS || !pxRecord) return;
    if (!levelobject_items.aisTried[nItem]) {
        // Marked before the result is known, so a failed load also counts as tried and the file is
        // not sought at every drawing.
        levelobject_items.aisTried[nItem] = 1;
        levelobject_items.aptLoaded[nItem] = Font_Load(LevelObject_azActionItems[nItem]);
        levelobject_items.aptPicture[nItem] = levelobject_items.aptLoaded[nItem];
    }
    Slots_Call(ActionMenu_GetSlots()->pfDrawItem, levelobject_items.aptPicture[nItem],
               static_cast<ActionMenuDrawRecord*>(pxRecord));
}

void LevelObject_SetActionItemPicture(int32 nItem, const Font* ptPicture) {
    if (nItem < 0 || nItem >= LEVELOBJECT_ACTION_ITEMS) return;
    // What was loaded here is released before the new pointer goes in; otherwise the old picture
    // would lose its owner or later be freed as if it were the new one.
    LevelObject_FreeActionItemPicture(nItem);
    levelobject_items.aptPicture[nItem] = ptPicture;
    // With a picture the item counts as tried, so drawing does not load over it; with null it is
    // open to loading again.
    levelobject_items.aisTried[nItem] = ptPicture ? 1 : 0;
}

// Pictures given by a caller are forgotten as well, though not freed, so no pointer to them stays
// behind once their owner lets them go.
void LevelObject_FreeActionItemPictures(void) {
    for (int32 i = 0; i < LEVELOBJECT_ACTION_ITEMS; i++) LevelObject_FreeActionItemPicture(i);
}

// The whole string must match, prefix and case included: "STATUSSCREEN:a_gun.spr" gives 3,
// "a_gun.spr" gives -1. LevelObject_DrawActionItem ignores -1, so the result can be passed on
// unchecked.
int32 LevelObject_FindActionItem(const char* zName) {
    if (!zName) return -1;
    for (int32 i = 0; i < LEVELOBJECT_ACTION_ITEMS; i++)
        if (strcmp(LevelObject_azActionItems[i], zName) == 0) return i;
    return -1;
}
