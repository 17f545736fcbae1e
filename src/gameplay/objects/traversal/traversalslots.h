// What the fences and panes of glass ask of modules that are not theirs to call: the shattering
// and the collection of all panes (the glass effects), the network game items of a multiplayer
// session (which stands above the gameplay layer), and the hum of an electric fence (the ambient
// sound areas). One slot record, declared once below; each provider installs its part at its
// start-up row. An empty slot skips its step, as its text says.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"

struct QTask;

// SLOT(name, what an empty slot means, function type)
#define TRAVERSAL_SLOTS(SLOT)                                                                                          \
    /* A pane broken by a shot shatters: its model, the hit's direction times 0.007, its position, the hit point. */   \
    SLOT(pfBreakPane, "a pane broken by a shot disappears without shattering",                                         \
         void(QTask* ptPane, const Vector3* ptVelocity, const Vector3d* ptPosition, const Vector3d* ptHitPoint))       \
    /* A pane broken by an explosion or a physics object cracks from that point. */                                    \
    SLOT(pfHitPane, "a pane broken by an explosion or an object disappears without cracking",                         \
         void(QTask* ptPane, const Vector3d* ptPoint))                                                                 \
    /* The pane joins the glass collection, which names it by its path (written into zPath). */                        \
    SLOT(pfAddPane, "the panes are not collected (a save game does not restore broken ones)",                          \
         void(QTask* ptPane, char* zPath, int32 nSize))                                                                \
    SLOT(pfRemovePane, "the glass collection is not told that a pane went", void(const char* zPath))                  \
    /* A game-item slot of a multiplayer game: the item id, or -1 when none is free. */                               \
    SLOT(pfTakeGameItem, "panes are no network game items (their state does not travel)",                             \
         int32(QTask* ptItem, int32 nKind, int32 nSize))                                                               \
    SLOT(pfFreeGameItem, "a pane's game-item slot is not given back", void(int32 nItemId))                            \
    /* The hum of an electric fence: an ambient area under the fence, set up and updated. */                           \
    SLOT(pfCreateHum, "an electric fence does not hum",                                                                \
         QTask*(QTask * ptFence, const char* zSound, float vFalloff, const Matrix3* ptOrientation,                     \
                const Vector3d* ptCentre, const Vector3* ptSize))

struct TraversalSlots {
    TRAVERSAL_SLOTS(SLOT_FIELD)
};
// Traversal_GetSlots (never null), Traversal_InstallSlots and Traversal_RemoveSlots (each
// provider's part), Traversal_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(Traversal, TraversalSlots);
