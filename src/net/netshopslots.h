// What the shop and the radio ask of a player's body and its weapons, which live in the gameplay
// layer: where the body stands among the spawn areas, what its inventory can still take and what
// it holds, and the radio indicator over it. One
// slot record; the game fills it at start-up from the gameplay layer, tests fill it with fakes. An
// empty slot answers zero: no body stands in a spawn area, no inventory takes anything, nothing is
// held, so a shop without bodies sells only to players who have not spawned.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct NetworkClient;

#define SHOPNET_SLOTS(SLOT)                                                                                         \
    /* The player's body stands inside a spawn area open to the team at the mission's current stage. */           \
    SLOT(pfIsInOwnSpawnArea, "no body stands in a spawn area", int(NetworkClient* ptClient))                        \
    /* The inventory can still take the weapon (its category is not full of others). */                           \
    SLOT(pfCanTakeWeapon, "no inventory takes a weapon", int(NetworkClient* ptClient, int32 nWeapon))               \
    /* The weapon's pool of the fire mode is not full yet. */                                                      \
    SLOT(pfCanTakeAmmo, "no pool takes ammunition", int(NetworkClient* ptClient, int32 nWeapon, int32 nFireMode))  \
    /* A dead body's weapons of the bought weapon's category that differ from it go. */                            \
    SLOT(pfRemoveOthersOfCategory, "no weapon is removed", void(NetworkClient* ptClient, int32 nWeapon))           \
    /* The text of the inventory slot (0 to 12); 0 without an inventory. */                                       \
    SLOT(pfInventoryText, "no inventory has texts", int(NetworkClient* ptClient, int32 nSlot, char* zOut, int32 nSize)) \
    /* The radio indicator over the player's remote body runs for the ticks. */                                   \
    SLOT(pfStartRadio, "no radio indicator shows", void(NetworkClient* ptClient, int32 nTicks))

struct ShopNetSlots {
    SHOPNET_SLOTS(SLOT_FIELD)
};
// ShopNet_GetSlots, ShopNet_InstallSlots, ShopNet_RemoveSlots, ShopNet_GetSlotTable.
SLOTS_DECLARE(ShopNet, ShopNetSlots);
