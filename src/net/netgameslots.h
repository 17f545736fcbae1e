// What the network server and the player records ask of the bodies in the world: the humans, their
// weapons and the pickups, which live in the gameplay layer. One slot record; the game fills it at
// start-up from the gameplay layer, tests fill it with fakes. Every slot takes the player's record
// (its human is the gameplay layer's business). An empty slot answers zero: nothing is in the
// world, nothing is held, nothing is granted, so a server without bodies decides nothing for a
// client.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"
#include "net/gamemsg.h"

struct NetSession;
struct NetworkClient;
struct QTask;

// A weapon request as the server judges it (the weapon handler's message decoded).
struct NetWeaponRequest {
    int32 nActor;         // network id of the player whose weapon acts
    int32 nWeapon;        // weapon id
    int32 eWeaponType;    // "Weapon Type": 0 gun, 1 pistol, 2 shotgun, 4 grenade, 7 proximity mine, ...
    int32 eCategory;      // "Weapon Category"
    int32 nFireMode;
    int32 nRoundsInSuccession;  // of the weapon type's first fire mode
    float vEffectiveRange;      // metres, of the named fire mode
    int32 nItemAt;        // body offset of the game-item id a thrown mine gets, -1 none
    int32 isAtSet;        // a shot or a throw says where it leaves:
    double avAt[3];       // world units
};

// SLOT(name, what an empty slot means, function type)
#define NETGAME_SLOTS(SLOT)                                                                                          \
    /* The player's human is placed in the world ("in game"). */                                                     \
    SLOT(pfIsInWorld, "no player's body is in the world", int(NetworkClient* ptClient))                              \
    SLOT(pfIsAlive, "no player's body is alive", int(NetworkClient* ptClient))                                       \
    SLOT(pfGetPosition, "no player's body has a position", int(NetworkClient* ptClient, double avOut[3]))            \
    /* Sets the last hit zone, adds damage x the zone's factor to the zone and the total, checks death; returns */   \
    /* 1 when the total reached the human's damage limit. */                                                         \
    SLOT(pfApplyDamage, "damage reaches no body", int(NetworkClient* ptClient, int32 nZone, float vDamage))          \
    SLOT(pfGetDamageLimit, "a body takes no damage", float(NetworkClient* ptClient))                                 \
    /* The player's body: made (or found again after a map load), deleted with the player, placed at a spawn */    \
    /* point, and brought into or out of the world as it lives or has lain dead for 5 s. */                          \
    SLOT(pfCreateHuman, "no player gets a body", void(NetworkClient* ptClient))                                      \
    SLOT(pfDeleteHuman, "no player's body goes with him", void(NetworkClient* ptClient))                             \
    SLOT(pfSpawnBody, "no body is placed at its spawn point", void(NetworkClient* ptClient, int32 nSpawnPoint))      \
    SLOT(pfUpdatePresence, "no body enters or leaves the world", void(NetworkClient* ptClient))                      \
    /* A received update entry of that net time, with the expected interval between entries (ms). */                \
    SLOT(pfApplyEntry, "no update entry moves a body",                                                               \
         void(NetworkClient* ptClient, const GMHumanEntry* ptEntry, int32 nTime, int32 nInterval))                   \
    /* The 32-byte update entry of the player's human (first byte its id). */                                        \
    SLOT(pfPackEntry, "no update entry is made", int(NetworkClient* ptClient, GMHumanEntry* ptOut))                 \
    /* Whether the viewer sees the other player (near and far range in world units). */                             \
    SLOT(pfIsVisible, "no player sees another", int(NetworkClient* ptViewer, NetworkClient* ptOther, float vNear,     \
                                                    float vFar))                                                     \
    SLOT(pfHoldsWeapon, "no player holds a weapon", int(NetworkClient* ptClient, int32 nWeapon))                     \
    /* The weapon id of the category's weapon the human holds, -1 none. */                                           \
    SLOT(pfHeldOfCategory, "no player holds a weapon", int32(NetworkClient* ptClient, int32 eCategory))             \
    SLOT(pfWeaponCategory, "no weapon has a category", int32(int32 nWeapon))                                         \
    /* A weapon request decoded; 0 when the body is not one. */                                                      \
    SLOT(pfDecodeWeaponRequest, "no weapon request is understood",                                                   \
         int(const uint8* pBody, int32 nLength, NetWeaponRequest* ptOut))                                            \
    /* The pickup test of a game item for a position, a reach and a team. */                                         \
    SLOT(pfPickupAccepts, "no pickup is granted",                                                                    \
         int(QTask* ptItem, const double avPosition[3], float vReach, int32 nTeam))                                  \
    SLOT(pfGivePickup, "no pickup reaches a body", void(NetworkClient* ptClient, QTask* ptItem))                     \
    /* The server refused a pickup this client asked for: the item may be asked for again. */                        \
    SLOT(pfPickupRefused, "a refused pickup stays asked for", void(QTask* ptItem))                                   \
    SLOT(pfDropWeapon, "no weapon is dropped", void(NetworkClient* ptClient, int32 nWeapon, const GMDrop* ptDrop))   \
    /* The team of a spawn area by its level task id; 0 when there is no such area. */                              \
    SLOT(pfSpawnAreaTeam, "no spawn area exists", int(int32 nLevelId, int32* pnTeam))                                \
    /* The area (by its level task id) is open to the team at the mission's current stage. */                     \
    SLOT(pfIsSpawnAreaOpen, "no spawn area is open", int(int32 nLevelId, int32 nTeam))                               \
    /* The least recently used spawn point of the area, stamped; -1 none. */                                         \
    SLOT(pfTakeSpawnPoint, "no spawn point exists", int32(int32 nLevelId))                                           \
    SLOT(pfIsDefendingTeam, "no team defends", int(int32 nTeam))                                                     \
    /* A plant (or defuse) in the named bomb area by this player may happen. */                                      \
    SLOT(pfMayPlantBomb, "no bomb is planted", int(NetworkClient* ptClient, const GMBomb* ptBomb))                   \
    SLOT(pfMayDefuseBomb, "no bomb is defused", int(NetworkClient* ptClient, const GMBomb* ptBomb))                  \
    /* The mission's bomb record words (two) for a BOMB the server passes on. */                                     \
    SLOT(pfBombWords, "the bomb record is empty", void(int32 anOut[2]))                                              \
    /* A client's activation of a level task: the kind fits the task's type and the player reaches it. */            \
    SLOT(pfMayActivate, "no player activates anything", int(NetworkClient* ptClient, const GMActivate* ptActivate))  \
    /* The seconds a client's use of the level task by the kind must take (a locked door's lock), 0 none. */    \
    SLOT(pfUseSeconds, "no use takes time on the server", float(int32 eKind, int32 nTask))                          \
    /* Game items made from a table record: a GunPickup, a Mine or a Bomb of this type id; null otherwise. */        \
    SLOT(pfCreateItem, "no game item is made from the table",                                                        \
         QTask*(uint16 eTaskType, const uint8* pData, int32 nSize, uint16 nId))                                      \
    SLOT(pfPlaySample, "no sample is played", void(NetworkClient* ptClient, const char* zSample))                    \
    /* An objective's result from the server (OBJT) on a client: the level task, done or failed, by whom. */       \
    SLOT(pfApplyObjective, "no objective result is shown on a client",                                               \
         void(int32 nLevelId, int32 isComplete, int32 nWho, int32 nLocalTeam))                                       \
    /* A line for the HUD's message scroller. */                                                                     \
    SLOT(pfScroll, "the HUD shows no multiplayer line", void(const char* zText))                                     \
    /* A chat line printed to the status screen in its kind's colour (5 said to all, 7 to the team). */         \
    SLOT(pfPrint, "chat lines are shown nowhere", void(int32 eKind, const char* zText))                              \
    /* The local body's last displacement per tick (world units); 0 when there is none. */                          \
    SLOT(pfGetDisplacement, "the own position update goes by its interval alone",                                   \
         int(NetworkClient* ptClient, float avOut[3]))                                                               \
    /* The weapon id of a weapon name ("WEAPON_ID_KNIFE"), -1 for a name no weapon has. */                          \
    SLOT(pfWeaponId, "no weapon has a name", int32(const char* zName))                                               \
    /* The weapon id in the body's hands, -1 none. */                                                                \
    SLOT(pfHeldWeapon, "no body holds a weapon in its hands", int32(NetworkClient* ptClient))                        \
    /* Equipment from the server to the body: class 1 "AmmoPickup" (ammunition, medipack), class 0 "GunPickup". */  \
    SLOT(pfEquipBody, "no equipment reaches a body", void(NetworkClient* ptClient, int32 eClass, int32 nItem,       \
                                                          int32 nAmount))                                            \
    /* The local player keeps a new weapon pending and changes to the knife; the change takes it. */               \
    SLOT(pfSetPendingWeapon, "a new weapon is not kept pending", void(NetworkClient* ptClient, int32 nWeapon,        \
                                                                      int32 nAmount))                                \
    SLOT(pfRemoveWeapon, "no weapon leaves an inventory", void(NetworkClient* ptClient, int32 nWeapon))             \
    /* An activation of a level task by its kind; the acting player null when this machine does not know him. */    \
    SLOT(pfActivate, "no activation reaches a level task", void(NetworkClient* ptActor, const GMActivate* ptActivate)) \
    /* The bomb of the named area armed as the body says (bomb times from the body), or defused by the player. */   \
    SLOT(pfArmBomb, "no bomb is armed", void(NetworkClient* ptPlanter, const GMBomb* ptBomb))                       \
    SLOT(pfDefuseBomb, "no bomb is defused", void(NetworkClient* ptDefuser, const GMBomb* ptBomb))                  \
    /* The player's body in the world, null none. */                                                                 \
    SLOT(pfBodyOf, "no player has a body", QTask*(NetworkClient* ptClient))                                          \
    SLOT(pfRemoveZoomOverlay, "no zoom overlay is taken off", void(NetworkClient* ptClient))                        \
    /* The network mission takes the session's objectives as a joining client learns them (INIT). */               \
    SLOT(pfApplySessionMission, "a joining client's mission starts from its own level",                              \
         void(const NetSession* ptSession))                                                                          \
    /* The local player's say-all (1) or say-team (2) key went down this tick, 0 neither. */                        \
    SLOT(pfChatKeyPressed, "no key opens the chat line", int32(NetworkClient* ptClient))                             \
    /* The chat line as it stands while it is typed ("_" at its end while the cursor shows); null: no line. */    \
    SLOT(pfShowChatLine, "the chat line is typed unseen", void(const char* zLine))                                \
    /* The body's start weapons: its inventory emptied (weapons and rounds), a weapon added with its first */      \
    /* rounds, a carried weapon taken in hand on this machine alone. */                                            \
    SLOT(pfClearInventory, "no inventory is emptied", void(NetworkClient* ptClient))                                \
    SLOT(pfAddWeapon, "no weapon is added to an inventory", void(NetworkClient* ptClient, int32 nWeapon))           \
    SLOT(pfActivateWeapon, "no weapon is taken in hand", void(NetworkClient* ptClient, int32 nWeapon))

struct NetGameSlots {
    NETGAME_SLOTS(SLOT_FIELD)
};
// NetGame_GetSlots, NetGame_InstallSlots, NetGame_RemoveSlots, NetGame_GetSlotTable.
SLOTS_DECLARE(NetGame, NetGameSlots);
