// What the gameplay layer asks of the action menu, which lives with the HUD above it: the objects
// near the player offer their actions once a tick, the player's update refreshes the row, the
// zoom keys rotate it, the climbing states hide it, the player's status display draws it and the
// objects' "DrawActionItem" handlers draw their icons with its common icon drawer. One slot
// record, declared once below; the action menu installs it at its start-up row. An empty slot
// skips its step, as its text says.
#pragma once

#include <cstdint>

#include "base/qtypes.h"
#include "base/slots.h"

struct Font;
struct QTask;

// The record sent with "DrawActionItem": the slot, the icon's centre x and top y; the handler
// returns the drawn icon's width and height; an optional background sprite goes under the icon.
struct ActionMenuDrawRecord {
    int32 nSlot;
    float vX;
    float vY;
    float vWidth;
    float vHeight;
    const Font* ptBackground;
};

// An action code: a number of the offerer's own, or the weapon type that a pickup swap names.
typedef intptr_t ActionMenuAction;

// SLOT(name, what an empty slot means, function type)
#define ACTIONMENU_SLOTS(SLOT)                                                                                         \
    /* Offers an action for this tick: object, the task that draws its icon (null: the menu), the action. */         \
    SLOT(pfSetItem, "no action menu: nothing is offered", void(QTask* ptObject, QTask* ptDrawer, ActionMenuAction nAction)) \
    /* Once a tick after the offers: the visible row rebuilt. */                                                      \
    SLOT(pfUpdate, "no action menu: the row is not refreshed", void(void))                                           \
    /* 1 when the row is shown and its selected item holds the object and action. */                                  \
    SLOT(pfIsSelected, "no action menu: nothing is selected", int(QTask* ptObject, ActionMenuAction nAction))        \
    /* Slot 0..5: 1 with its object, drawer and action when in use and offered. */                                    \
    SLOT(pfGetItem, "no action menu: no slot is in use",                                                              \
         int(int32 nSlot, QTask** pptObject, QTask** pptDrawer, ActionMenuAction* pnAction))                          \
    /* Rotation steps for the next refresh: positive left, negative right. */                                         \
    SLOT(pfSetRotation, "no action menu: the row does not rotate", void(int32 nSteps))                               \
    /* The row hidden for that many refreshes. */                                                                     \
    SLOT(pfSetHidden, "no action menu: the row is never hidden", void(int32 nTicks))                                  \
    /* The row drawn at the bottom left of the screen. */                                                             \
    SLOT(pfDraw, "no action menu: no row is drawn", void(void))                                                       \
    /* The common icon drawer of "DrawActionItem" handlers. */                                                        \
    SLOT(pfDrawItem, "no action menu: no icon is drawn", void(const Font* ptIcon, ActionMenuDrawRecord* ptRecord))   \
    /* Every slot dropped (the player's deletion and restore). */                                                     \
    SLOT(pfClear, "no action menu: nothing to clear", void(void))

struct ActionMenuSlots {
    ACTIONMENU_SLOTS(SLOT_FIELD)
};
// ActionMenu_GetSlots (never null), ActionMenu_InstallSlots and ActionMenu_RemoveSlots (the
// menu's part), ActionMenu_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(ActionMenu, ActionMenuSlots);
