// What the doors ask of the multiplayer session, which stands above the gameplay layer: one slot
// record, declared once below and filled by the session at its start-up row. An empty slot skips
// its step, as its text says; a single-player game needs none of them.
//
// Game items. In a multiplayer game each door holds one entry of the session's table of networked
// game items (256 entries). The session sends "NetworkGI-GetItemData" to an item's task with the
// item's bytes to fill, and "NetworkGI-Update" with the bytes received from the server; a door's
// bytes are DOORNET_ITEM_SIZE long: item id, kind and the door type id (16-bit each, little-endian),
// then isLocked and isOpen. A completed use that arrives as the activation message is applied with
// Door_ApplyUse by the session's handler.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;

#define DOORNET_ITEM_SIZE 8
#define DOORNET_ITEMS 256

// SLOT(name, what an empty slot means, function type)
#define DOORNET_SLOTS(SLOT)                                                                                            \
    SLOT(pfIsMultiplayer, "every door is a single-player door: it takes no game item", int(void))                      \
    /* A free entry of the game-item table for the task, kind and size: its item id, or -1 when all */                 \
    /* entries are taken. */                                                                                           \
    SLOT(pfAllocGameItem, "doors hold no game item", int32(QTask* ptObject, int32 eKind, int32 nSize))                 \
    SLOT(pfFreeGameItem, "a door's game item is not freed", void(int32 nItemId))

struct DoorNetSlots {
    DOORNET_SLOTS(SLOT_FIELD)
};
// DoorNet_GetSlots (never null), DoorNet_InstallSlots and DoorNet_RemoveSlots (the session's
// part), DoorNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(DoorNet, DoorNetSlots);

// The context of "NetworkGI-GetItemData" (the item's bytes to fill) and "NetworkGI-Update" (the
// bytes received): where the bytes are and how many there are. A record shorter than
// DOORNET_ITEM_SIZE is neither written nor read.
struct DoorNetItemBytes {
    uint8* pData;
    int32 nSize;
};

// "NetworkGI-GetItemData" and "NetworkGI-Update". The session owns them; made here when the doors
// are registered first.
uint16 DoorNet_GetItemDataEvent(void);
uint16 DoorNet_GetUpdateEvent(void);
