// What the weapon handler asks of the multiplayer session, which stands above the gameplay layer:
// one slot record, declared once below and filled by the session at its start-up row. An empty
// slot skips its step, as its text says; a single-player game needs none of them.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;

// SLOT(name, what an empty slot means, function type)
#define WEAPONNET_SLOTS(SLOT)                                                                                          \
    /* The game-message registry: a code raises the event on the session's manager. */                                \
    SLOT(pfRegisterMessage, "the weapon messages are not received", void(uint32 nCode, uint16 eEvent))                 \
    SLOT(pfUnregisterMessage, "the weapon messages stay registered", void(uint32 nCode))                               \
    /* A body (from its code) to the server, guaranteed. */                                                            \
    SLOT(pfSendToServer, "no weapon request reaches the server", void(const uint8* pBody, int32 nSize))                \
    SLOT(pfGetLocalId, "this machine counts as the server (network id 0)", int32(void))                                \
    SLOT(pfGetNetTime, "weapon messages carry a network time of 0", uint32(void))                                      \
    SLOT(pfLog, "weapon messages are dropped without a line in the multiplayer log", void(const char* zText))          \
    /* The human of the player with that network id, or null. */                                                       \
    SLOT(pfGetClientHuman, "no player's human is found for a weapon message", QTask*(int32 nClientId))                 \
    /* The network id of the player whose human this is, -1 for none. */                                               \
    SLOT(pfGetHumanClientId, "the weapon messages name no player (-1)", int32(QTask* ptHuman))                         \
    /* The sender, the message (from its sender field) and its length of a game-message event's data; 0 */            \
    /* when the data is not the manager's. */                                                                          \
    SLOT(pfReadEvent, "the weapon messages the manager raises are not read",                                           \
         int(const void* pxData, int32* pnSender, const uint8** ppMessage, int32* pnLength))                          \
    /* The server's judgement of a player's request (the message from its sender field): 1 when it is refused, */   \
    /* which the server logs; the request then runs nowhere. */                                                        \
    SLOT(pfIsRefused, "the server runs every weapon request the handler's own checks pass",                            \
         int(int32 nSender, const uint8* pMessage, int32 nLength))                                                     \
    /* On the server: the player (network id) threw a grenade; his team hears it on the radio. */                      \
    SLOT(pfGrenadeThrown, "a thrown grenade is not told to the thrower's team", void(int32 nClientId))

struct WeaponNetSlots {
    WEAPONNET_SLOTS(SLOT_FIELD)
};
// WeaponNet_GetSlots (never null), WeaponNet_InstallSlots and WeaponNet_RemoveSlots (the session's
// part), WeaponNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(WeaponNet, WeaponNetSlots);
