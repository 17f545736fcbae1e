// What the gun pickups ask of the multiplayer session, which stands above the gameplay layer: one
// slot record, declared once below and filled by the session at its start-up row. An empty slot
// skips its step, as its text says; a single-player game needs none of them.
//
// Game items. In a multiplayer game every gun pickup holds one entry of the session's table of
// networked game items from its Create to its Delete: the level's own pickups, the dropped ones and
// (on a client) the copies of the server's. The session sends "NetworkGI-GetItemData" to the
// pickup with its GUNPICKUP_ITEM_DATA_SIZE bytes to fill: i32 weapon id, i32 rounds loaded, i32
// spare rounds of fire types 0 and 1, 3 f64 position (world units), little-endian. A pickup takes
// no "NetworkGI-Update": a copy on a client is made once and deleted when the server's table no
// longer lists it.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;

// SLOT(name, what an empty slot means, function type)
#define PICKUPNET_SLOTS(SLOT)                                                                                          \
    /* An entry of the game-item table for the task and its data size: nId, or the next free id when nId is 0; */     \
    /* 0 when the table is full. */                                                                                    \
    SLOT(pfCreateGameItem, "gun pickups are no game items: the server's table lists none",                             \
         uint16(uint16 nId, QTask* ptPickup, int32 nSize))                                                             \
    SLOT(pfFreeGameItem, "a pickup's game item is not given back", void(uint16 nId))

struct PickupNetSlots {
    PICKUPNET_SLOTS(SLOT_FIELD)
};
// PickupNet_GetSlots (never null), PickupNet_InstallSlots and PickupNet_RemoveSlots (the session's
// part), PickupNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(PickupNet, PickupNetSlots);

// The context of "NetworkGI-GetItemData": where the item's data goes and how many bytes it has. A
// record shorter than GUNPICKUP_ITEM_DATA_SIZE is not written.
struct PickupNetItemBytes {
    uint8* pData;
    int32 nSize;
};
