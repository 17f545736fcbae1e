// The slot selector: a small picker of categories, each with ten numbered slots, that the program
// fills with slot values. A menu shows the selected category's name and slots as MenuText lines
// through the script natives, and a click on a slot calls the program back with its value. One
// selector is the current one (the last created).
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define SLOTSELECTOR_SLOTS 10
#define SLOTSELECTOR_NAME 32

struct SlotSelector;
struct SlotCategory;

typedef void (*SlotOnClick)(SlotSelector* ptSelector, SlotCategory* ptCategory, int32* pnSlotValue, int32 nSlot);
typedef int (*SlotIsEnabled)(int32 nSlotValue);
typedef void (*SlotGetText)(int32 nSlotValue, char* zBuffer);  // zBuffer holds 256 bytes

// The creation data of a selector: its three callbacks.
struct SlotSelectorInit {
    SlotOnClick pfOnClick;
    SlotIsEnabled pfIsEnabled;
    SlotGetText pfGetText;
};

struct SlotSelector {
    QTask tQTask;
    SlotCategory* ptSelected;  // a child category, or null
    SlotOnClick pfOnClick;
    SlotIsEnabled pfIsEnabled;
    SlotGetText pfGetText;
};

// The creation data of a category.
struct SlotCategoryInit {
    char zName[SLOTSELECTOR_NAME];
    int32 nKey;
    SlotOnClick pfOnClick;
    SlotIsEnabled pfIsEnabled;
    SlotGetText pfGetText;
};

struct SlotCategory {
    QTask tQTask;
    int32 nKey;
    char zName[SLOTSELECTOR_NAME];  // a language key
    int32 anSlots[SLOTSELECTOR_SLOTS];  // -1 empty
    SlotOnClick pfOnClick;
    SlotIsEnabled pfIsEnabled;
    SlotGetText pfGetText;
};

void SlotSelector_RegisterTaskType(void);
void SlotSelector_UnregisterTaskType(void);
void SlotCategory_RegisterTaskType(void);
void SlotCategory_UnregisterTaskType(void);

SlotSelector* SlotSelector_New(QTask* ptParent, const SlotSelectorInit* ptInit);
SlotCategory* SlotCategory_New(QTask* ptParent, const SlotCategoryInit* ptInit);
SlotSelector* SlotSelector_GetCurrent(void);
void SlotSelector_SetCurrent(SlotSelector* ptSelector);
void SlotSelector_SetCallbacks(SlotOnClick pfOnClick, SlotIsEnabled pfIsEnabled, SlotGetText pfGetText);

// Selects the current selector's category with the key, or creates it (name cut to 31 characters).
void SlotSelector_SetCategory(int32 nKey, const char* zName);
void SlotSelector_SelectCategory(int32 nKey);
int32 SlotSelector_GetSelectedCategory(void);  // -1 when none
void SlotSelector_Deselect(void);
void SlotSelector_SetSlot(int32 nSlot, int32 nValue);  // of the selected category
SlotCategory* SlotSelector_FindCategory(int32 nKey);
int SlotSelector_HasCategory(int32 nKey);

int32* SlotCategory_GetSlot(SlotCategory* ptCategory, int32 nSlot);  // null when empty or outside
int SlotCategory_IsSlotEmpty(const SlotCategory* ptCategory, int32 nSlot);
int SlotCategory_IsSlotEnabled(const SlotCategory* ptCategory, int32 nSlot);
int SlotCategory_IsEmpty(const SlotCategory* ptCategory);
void SlotCategory_SetSlot(SlotCategory* ptCategory, int32 nSlot, int32 nValue);

// The default click callback: a debug line with the category's key and the slot.
void SlotSelector_BasicClickHandler(SlotSelector* ptSelector, SlotCategory* ptCategory, int32* pnSlotValue, int32 nSlot);
