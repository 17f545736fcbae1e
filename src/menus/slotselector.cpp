// The slot selector and its categories: the program's functions that fill and select them, and the
// script natives through which a menu's texts show them and a click reaches the program.
#include "menus/slotselector.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "game/options/language.h"
#include "menus/menutext.h"
#include "script/script.h"

// Keeps one current selector whose child categories hold a fixed row of integer slots, with -1
// marking an empty one. The program creates a selector, picks or creates a category by key and
// fills its slots; script natives then read the selected category to show it, and a click is
// passed to that category's callback. Everything goes through the current selector and its
// selected category, and most functions quietly do nothing when either is absent. Both task types
// have to be registered before a category is made or looked up.
static struct {
    uint16 eSelector = QTASK_TYPE_UNDEFINED, eCategory = QTASK_TYPE_UNDEFINED;
    SlotSelector* ptCurrent;
} slotselector;

static int SlotSelector_IsSlot(int32 nSlot) { return nSlot >= 0 && nSlot < SLOTSELECTOR_SLOTS; }

SlotSelector* SlotSelector_GetCurrent(void) { return slotselector.ptCurrent; }
// Does not take ownership. The pointer is cleared when that selector is deleted.
void SlotSelector_SetCurrent(SlotSelector* ptSelector) { slotselector.ptCurrent = ptSelector; }

// Affects only categories created afterwards, because SetCategory copies the callbacks into a new
// category. Call it before the categories are set up.
void SlotSelector_SetCallbacks(SlotOnClick pfOnClick, SlotIsEnabled pfIsEnabled, SlotGetText pfGetText) {
    SlotSelector* ptSelector = slotselector.ptCurrent;
    if (!ptSelector) return;
    ptSelector->pfOnClick = pfOnClick;
    ptSelector->pfIsEnabled = pfIsEnabled;
    ptSelector->pfGetText = pfGetText;
}

/*
==============================================================================
CATEGORIES
==============================================================================
*/
int32* SlotCategory_GetSlot(SlotCategory* ptCategory, int32 nSlot) {
    // The pointer leads into the category itself, so a caller can change the slot through it. Null
    // covers a missing category, an index out of range and an empty slot alike.
    if (!ptCategory || !SlotSelector_IsSlot(nSlot) || ptCategory->anSlots[nSlot] == -1) return nullptr;
    return &ptCategory->anSlots[nSlot];
}

int SlotCategory_IsSlotEmpty(const SlotCategory* ptCategory, int32 nSlot) {
    // A missing category counts as empty, which lets the natives pass the selection on without
    // testing it first.
    return !ptCategory || !SlotSelector_IsSlot(nSlot) || ptCategory->anSlots[nSlot] == -1;
}

int SlotCategory_IsSlotEnabled(const SlotCategory* ptCategory, int32 nSlot) {
    if (SlotCategory_IsSlotEmpty(ptCategory, nSlot)) return 0;
    // An empty slot was ruled out above, so the callback never sees -1. Without a callback a
    // filled slot is enabled.
    return !ptCategory->pfIsEnabled || ptCategory->pfIsEnabled(ptCategory->anSlots[nSlot]) ? 1 : 0;
}

int SlotCategory_IsEmpty(const SlotCategory* ptCategory) {
    // Also ends with 1 for a null category, since all its slots then count as empty.
    for (int32 i = 0; i < SLOTSELECTOR_SLOTS; i++)
        if (!SlotCategory_IsSlotEmpty(ptCategory, i)) return 0;
    return 1;
}

void SlotCategory_SetSlot(SlotCategory* ptCategory, int32 nSlot, int32 nValue) {
    // Writing -1 empties the slot, so -1 cannot be used as a real value. An index out of range is
    // ignored.
    if (ptCategory && SlotSelector_IsSlot(nSlot)) ptCategory->anSlots[nSlot] = nValue;
}

static void SlotCategory_Create(QTask* ptQTask, void* pxContext) {
    SlotCategory* ptCategory = reinterpret_cast<SlotCategory*>(ptQTask);
    // Done before the early return, because 0 is a valid value: slots left at zero would look
    // filled.
    for (int32 i = 0; i < SLOTSELECTOR_SLOTS; i++) ptCategory->anSlots[i] = -1;
    const SlotCategoryInit* ptInit = static_cast<const SlotCategoryInit*>(pxContext);
    if (!ptInit) return;
    ptCategory->nKey = ptInit->nKey;
    // The precision bounds the read as well as the write, so a name that fills its array without a
    // terminator is cut, not overrun.
    snprintf(ptCategory->zName, sizeof(ptCategory->zName), "%.*s", SLOTSELECTOR_NAME - 1, ptInit->zName);
    ptCategory->pfOnClick = ptInit->pfOnClick;
    ptCategory->pfIsEnabled = ptInit->pfIsEnabled;
    ptCategory->pfGetText = ptInit->pfGetText;
}

// The init data must not be null. The create handler takes its values out of the local copy while
// QTask_New runs, so the caller's struct need not outlive the call.
SlotCategory* SlotCategory_New(QTask* ptParent, const SlotCategoryInit* ptInit) {
    SlotCategoryInit tInit = *ptInit;
    return reinterpret_cast<SlotCategory*>(
        QTask_New(ptParent, slotselector.eCategory, &tInit, __FILE__, __LINE__));
}

SlotCategory* SlotSelector_FindCategory(int32 nKey) {
    SlotSelector* ptSelector = slotselector.ptCurrent;
    if (!ptSelector) return nullptr;
    // Looks only at direct children of the current selector and returns the first match.
    // SetCategory never adds a second category with the same key, but SlotCategory_New does not
    // check for one.
    for (QTask* ptChild = QTask_GetFirstChildOfType(&ptSelector->tQTask, slotselector.eCategory); ptChild;
         ptChild = QTask_GetNextSiblingOfType(ptChild, slotselector.eCategory)) {
        SlotCategory* ptCategory = reinterpret_cast<SlotCategory*>(ptChild);
        if (ptCategory->nKey == nKey) return ptCategory;
    }
    return nullptr;
}

int SlotSelector_HasCategory(int32 nKey) { return SlotSelector_FindCategory(nKey) != nullptr; }

/*
==============================================================================
SELECTOR
==============================================================================
*/
static SlotCategory* SlotSelector_Selected(void) {
    return slotselector.ptCurrent ? slotselector.ptCurrent->ptSelected : nullptr;
}

// Finds or creates the category, then selects it. For a key that exists already, the name is
// ignored and the category keeps its slots and the callbacks it was created with.
void SlotSelector_SetCategory(int32 nKey, const char* zName) {
    SlotSelector* ptSelector = slotselector.ptCurrent;
    if (!ptSelector) return;
    SlotCategory* ptCategory = SlotSelector_FindCategory(nKey);
    if (!ptCategory) {
        SlotCategoryInit tInit{};
        // A null name becomes an empty one.
        snprintf(tInit.zName, sizeof(tInit.zName), "%s", zName ? zName : "");
        tInit.nKey = nKey;
        // Copied, not shared: later changes to the selector's callbacks do not reach this
        // category.
        tInit.pfOnClick = ptSelector->pfOnClick;
        tInit.pfIsEnabled = ptSelector->pfIsEnabled;
        tInit.pfGetText = ptSelector->pfGetText;
        ptCategory = SlotCategory_New(&ptSelector->tQTask, &tInit);
    }
    ptSelector->ptSelected = ptCategory;
}

// Never creates a category. An unknown key leaves the present selection as it is.
void SlotSelector_SelectCategory(int32 nKey) {
    SlotSelector* ptSelector = slotselector.ptCurrent;
    if (!ptSelector || (ptSelector->ptSelected && ptSelector->ptSelected->nKey == nKey)) return;
    SlotCategory* ptCategory = SlotSelector_FindCategory(nKey);
    if (ptCategory) ptSelector->ptSelected = ptCategory;
}

int32 SlotSelector_GetSelectedCategory(void) {
    SlotCategory* ptCategory = SlotSelector_Selected();
    // With no selection the result is -1, so a category should not use -1 as its key.
    return ptCategory ? ptCategory->nKey : -1;
}

// Only the selection goes; the categories and their slots remain and can be selected again.
void SlotSelector_Deselect(void) {
    if (slotselector.ptCurrent) slotselector.ptCurrent->ptSelected = nullptr;
}

// Without a selection the value is dropped, since SlotCategory_SetSlot ignores a null category.
void SlotSelector_SetSlot(int32 nSlot, int32 nValue) { SlotCategory_SetSlot(SlotSelector_Selected(), nSlot, nValue); }

// A ready-made click callback that only logs the category's key and the slot, and leaves the
// slot's value alone.
void SlotSelector_BasicClickHandler(SlotSelector* ptSelector, SlotCategory* ptCategory, int32* pnSlotValue,
                                    int32 nSlot) {
    (void)ptSelector;
    (void)pnSlotValue;
    Error_Debug("SlotSelector_BasicClickHandler(): cat=%d,slot=%d\n", ptCategory ? (int)ptCategory->nKey : -1,
                (int)nSlot);
}

static void SlotSelector_Create(QTask* ptQTask, void* pxContext) {
    SlotSelector* ptSelector = reinterpret_cast<SlotSelector*>(ptQTask);
    const SlotSelectorInit* ptInit = static_cast<const SlotSelectorInit*>(pxContext);
    ptSelector->ptSelected = nullptr;
    if (ptInit) {
        ptSelector->pfOnClick = ptInit->pfOnClick;
        ptSelector->pfIsEnabled = ptInit->pfIsEnabled;
        ptSelector->pfGetText = ptInit->pfGetText;
    }
    // The newest selector becomes the current one, and the one before it is not remembered.
    slotselector.ptCurrent = ptSelector;
}

// A selector that goes is no longer the current one.
static void SlotSelector_Delete(QTask* ptQTask) {
    // The test matters when a newer selector has taken over: deleting the older one must not clear
    // the newer. Deleting the current one leaves none current, even if an older one still exists.
    if (slotselector.ptCurrent == reinterpret_cast<SlotSelector*>(ptQTask)) slotselector.ptCurrent = nullptr;
}

static void SlotSelector_Nothing(QTask* ptQTask) { (void)ptQTask; }

SlotSelector* SlotSelector_New(QTask* ptParent, const SlotSelectorInit* ptInit) {
    // Null init data gives a selector without callbacks; its filled slots then count as enabled
    // and clicks reach nobody.
    SlotSelectorInit tInit = ptInit ? *ptInit : SlotSelectorInit{};
    return reinterpret_cast<SlotSelector*>(QTask_New(ptParent, slotselector.eSelector, &tInit, __FILE__, __LINE__));
}

/*
==============================================================================
NATIVES
==============================================================================
*/
#define SLOTSELECTOR_NATIVE(name) static ScriptValue* name(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs)

// Shows a message in place of the slot's text when there is no category, the index is out of range
// or the slot is empty. These cases pass -1 as the value, the same mark as an empty slot.
SLOTSELECTOR_NATIVE(SlotSelector_NativeSetSlotText) {
    (void)pxData;
    int32 nSlot = Script_GetIntArg(ptArgs, 1);
    SlotCategory* ptCategory = SlotSelector_Selected();
    char zText[300];
    if (!ptCategory) {
        MenuText_SetCurrentText("No active category", -1);
    } else if (!SlotSelector_IsSlot(nSlot)) {
        snprintf(zText, sizeof(zText), "Out of range:%d", (int)nSlot);
        MenuText_SetCurrentText(zText, -1);
    } else if (ptCategory->anSlots[nSlot] == -1) {
        MenuText_SetCurrentText("----EMPTY----", -1);
    } else {
        char zSlot[256] = "";
        // The callback is not told the size of the buffer, so it must keep within 256 bytes.
        // Without a callback the text stays empty and only the number is shown.
        if (ptCategory->pfGetText) ptCategory->pfGetText(ptCategory->anSlots[nSlot], zSlot);
        // Ends the text even if the callback filled the buffer to its last byte.
        zSlot[sizeof(zSlot) - 1] = 0;
        // Slot 3 with the text "Rope" shows "3. Rope". A full 255 characters plus the number still
        // fit the 300 bytes.
        snprintf(zText, sizeof(zText), "%d. %s", (int)nSlot, zSlot);
        // The slot's value goes along with the text, unlike in the cases above.
        MenuText_SetCurrentText(zText, ptCategory->anSlots[nSlot]);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeSetSlotCategoryName) {
    (void)pxData;
    (void)ptArgs;
    SlotCategory* ptCategory = SlotSelector_Selected();
    // The category's name serves as the key of a language string. If no string is found, the name
    // itself is shown.
    const char* zName = ptCategory ? Language_GetString(ptCategory->zName, Config_GetLanguage(), 1) : nullptr;
    MenuText_SetCurrentText(ptCategory ? (zName ? zName : ptCategory->zName) : "(No category selected)", -1);
    return ScriptValue_SetInt(ptResult, 0);
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeIsSlotEnabled) {
    (void)pxData;
    // Gives 0 without a selection or for an index out of range, as both count as an empty slot.
    return ScriptValue_SetInt(ptResult, SlotCategory_IsSlotEnabled(SlotSelector_Selected(), Script_GetIntArg(ptArgs, 1)));
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeIsSlotVisible) {
    (void)pxData;
    // Visible means filled, whether enabled or not.
    return ScriptValue_SetInt(ptResult, !SlotCategory_IsSlotEmpty(SlotSelector_Selected(), Script_GetIntArg(ptArgs, 1)));
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeIsCategorySelected) {
    (void)pxData;
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, SlotSelector_Selected() != nullptr);
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeIsThisCategorySelected) {
    (void)pxData;
    SlotCategory* ptCategory = SlotSelector_Selected();
    // Takes the key from argument 0, where the other natives that read a key or a slot use
    // argument 1. The count is tested first, so the argument is read only if it is there.
    int isThis = Script_GetNumberOfArguments(ptArgs) == 1 && ptCategory && ptCategory->nKey == Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, isThis ? 1 : 0);
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeIsCategoryEmpty) {
    (void)pxData;
    // Looks the category up by key, independent of the selection. An unknown key counts as empty
    // and gives 1.
    SlotCategory* ptCategory = SlotSelector_FindCategory(Script_GetIntArg(ptArgs, 1));
    return ScriptValue_SetInt(ptResult, SlotCategory_IsEmpty(ptCategory));
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeSetActiveCategory) {
    (void)pxData;
    SlotCategory* ptCategory = SlotSelector_FindCategory(Script_GetIntArg(ptArgs, 1));
    // An unknown key keeps the present selection.
    if (ptCategory && slotselector.ptCurrent) slotselector.ptCurrent->ptSelected = ptCategory;
    return ScriptValue_SetInt(ptResult, 0);
}

// The click reaches the program only for a slot with a value; the selection ends either way.
SLOTSELECTOR_NATIVE(SlotSelector_NativeItemClicked) {
    (void)pxData;
    int32 nSlot = Script_GetIntArg(ptArgs, 1);
    // Fetched before the callback runs, as the callback may change the selection.
    SlotCategory* ptCategory = SlotSelector_Selected();
    int32* pnSlot = SlotCategory_GetSlot(ptCategory, nSlot);
    // A slot pointer that is not null implies a category, so only the callback needs a test. The
    // callback can change the slot through the pointer, for instance set it to -1 to empty it.
    if (pnSlot && ptCategory->pfOnClick) ptCategory->pfOnClick(slotselector.ptCurrent, ptCategory, pnSlot, nSlot);
    // Comes after the callback, so a category that the callback selects on the current selector is
    // deselected again.
    SlotSelector_Deselect();
    return ScriptValue_SetInt(ptResult, 0);
}

SLOTSELECTOR_NATIVE(SlotSelector_NativeDeactivate) {
    (void)pxData;
    (void)ptArgs;
    SlotSelector_Deselect();
    return ScriptValue_SetInt(ptResult, 0);
}

// Registering and unregistering both walk this table, so a new native needs only a row here. The
// number of arguments must cover the highest index the function reads: 2 for one that reads
// argument 1.
static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} slotselector_atNatives[] = {
    {"SlotSelector_SetSlotText", SlotSelector_NativeSetSlotText, 2},
    {"SlotSelector_SetSlotCategoryName", SlotSelector_NativeSetSlotCategoryName, 1},
    {"SlotSelector_isSlotEnabled", SlotSelector_NativeIsSlotEnabled, 2},
    {"SlotSelector_isSlotVisible", SlotSelector_NativeIsSlotVisible, 2},
    {"SlotSelector_isCategorySelected", SlotSelector_NativeIsCategorySelected, 2},
    {"SlotSelector_isThisCategorySelected", SlotSelector_NativeIsThisCategorySelected, 1},
    {"SlotSelector_isCategoryEmpty", SlotSelector_NativeIsCategoryEmpty, 2},
    {"SlotSelector_SetActiveCategory", SlotSelector_NativeSetActiveCategory, 2},
    {"SlotSelector_ItemClicked", SlotSelector_NativeItemClicked, 2},
    {"SlotSelector_Deactivate", SlotSelector_NativeDeactivate, 1},
};

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void SlotSelector_RegisterTaskType(void) {
    slotselector.eSelector = QTaskType_New("SlotSelector", (int32)sizeof(SlotSelector), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SlotSelector_Create},
        {QTASK_EVENT_RUN, SlotSelector_Nothing},
        {QTASK_EVENT_DELETE, SlotSelector_Delete},
    };
    QTASK_LINK_HANDLERS(slotselector.eSelector, atHandlers);
    // The natives get no data of their own; they find their selector through the shared state.
    for (const auto& t : slotselector_atNatives) Script_RegisterIntFunction(t.zName, t.pfNative, nullptr, t.nArguments);
}

void SlotSelector_UnregisterTaskType(void) {
    // The natives go before the type whose tasks they work on.
    for (const auto& t : slotselector_atNatives) Script_UnregisterSymbol(t.zName);
    QTaskType_Delete(slotselector.eSelector);
    slotselector.eSelector = QTASK_TYPE_UNDEFINED;
    // The natives and functions then find no selector and fall back to their empty results.
    slotselector.ptCurrent = nullptr;
}

void SlotCategory_RegisterTaskType(void) {
    // Separate from the selector's registration, but FindCategory and SlotCategory_New both depend
    // on this type.
    slotselector.eCategory = QTaskType_New("SlotCategory", (int32)sizeof(SlotCategory), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SlotCategory_Create},
        {QTASK_EVENT_RUN, SlotSelector_Nothing},
    };
    QTASK_LINK_HANDLERS(slotselector.eCategory, atHandlers);
}

void SlotCategory_UnregisterTaskType(void) {
    QTaskType_Delete(slotselector.eCategory);
    slotselector.eCategory = QTASK_TYPE_UNDEFINED;
}
