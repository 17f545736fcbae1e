// The player's damage: the one damage step every hurt goes through (zone, view shake, the four
// screen-edge flashes, the push), the handlers of shots, explosions, close combat, electric
// fences, smoke, flash bangs and the server's damage messages, and the respawn of a multiplayer
// player. All of it runs in the tick on the main thread; the HUD only reads the flashes.
//
// What the player asks of the multiplayer session beyond the weapon handler's slots (weaponnet.h:
// local id, log, the human of a network id, the game-message reader) goes through PlayerNetSlots.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct HumanPlayer;

#define HUMANPLAYER_DAMAGE_MSG_SIZE 72  // a DAMG body from its code
#define HUMANPLAYER_KILL_MSG_SIZE 32    // a KILL body from its code
#define HUMANPLAYER_MODE_SPECTATE 2
#define HUMANPLAYER_MODE_SPAWN 5
#define HUMANPLAYER_MODE_WAITING 6  // the player takes no damage in this mode
#define HUMANPLAYER_MODE_PLAY 7
#define HUMANPLAYER_MODE_DEAD 8
#define HUMANPLAYER_MODE_LEAVING 9

// The damage kinds of a damage message.
enum HumanPlayerDamageKind {
    HUMANPLAYER_DAMAGE_AMMO = 0,
    HUMANPLAYER_DAMAGE_EXPLOSION = 1,
    HUMANPLAYER_DAMAGE_WEAPON = 3,
    HUMANPLAYER_DAMAGE_MINE = 4,
    HUMANPLAYER_DAMAGE_MINEFIELD = 5,
};

// SLOT(name, what an empty slot means, function type)
#define PLAYERNET_SLOTS(SLOT)                                                                                          \
    /* A game-message body (from its code) to every machine, guaranteed. */                                           \
    SLOT(pfSendToAll, "no damage or kill message leaves this machine", void(const uint8* pBody, int32 nSize))         \
    /* The same body to one client. */                                                                                 \
    SLOT(pfSendToClient, "the shooter's client hears nothing of its hit",                                              \
         void(int32 nClientId, const uint8* pBody, int32 nSize))                                                       \
    /* The local session mode (0..10), and its change as the session's mode setter does it. */                        \
    SLOT(pfGetLocalMode, "the local session mode reads 0", int32(void))                                                \
    SLOT(pfSetLocalMode, "the local session mode does not change", void(int32 nMode))                                  \
    /* The spawn point of the key: 1 with its position and yaw, 0 when no point has the key. */                       \
    SLOT(pfFindSpawnPoint, "no spawn point is found", int(int32 nKey, Vector3d* ptPosition, float* pvYaw))            \
    /* The waiting counter of the local player's network record. */                                                    \
    SLOT(pfGetWaitCounter, "the dead player's waiting counter reads 0", int32(void))                                   \
    /* Input port 0's pressed-key word. */                                                                             \
    SLOT(pfGetPressedKeys, "no key of the spawn and spectate choice is pressed", uint32(void))                         \
    /* The session's spawn setting received with the game settings. */                                                 \
    SLOT(pfGetSpawnSetting, "the session's spawn setting reads 0", int32(void))                                        \
    /* The session's friendly-fire setting. */                                                                         \
    SLOT(pfIsFriendlyFire, "friendly fire is off", int(void))

struct PlayerNetSlots {
    PLAYERNET_SLOTS(SLOT_FIELD)
};
// PlayerNet_GetSlots (never null), PlayerNet_InstallSlots and PlayerNet_RemoveSlots (the session's
// part), PlayerNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(PlayerNet, PlayerNetSlots);

// The context of "FlashBang": the flash's position, its range (world units) and the thrower's team.
struct HumanPlayerFlashBang {
    const Vector3d* ptPosition;
    float vRange;
    int32 eTeam;
};
// The context of "SmokeDamage": the smoke's centre, radius (world units) and the damage it does.
struct HumanPlayerSmokeDamage {
    Vector3d tCentre;
    double vRadius;
    float vAmount;
};
// The context of "HumanCloseCombatDamage": the damage and the attacker.
struct HumanPlayerCloseCombat {
    float vDamage;
    QTask* ptAttacker;
};
// A damage message as it travels (the body from its code on, HUMANPLAYER_DAMAGE_MSG_SIZE bytes).
struct HumanPlayerDamageMsg {
    uint32 nTime;
    float vDamage;
    int32 nHitZone, eKind, nVictim, nAttacker;
    double avPosition[3];
    float avDirection[3];
};

// The handlers of the player's damage events, added to the type's rows by its registration.
void HumanPlayer_AddDamageRows(std::vector<QTaskHandlerRow>* ptRows);
uint16 HumanPlayer_GetFlashBangEvent(void);    // made on first use
uint16 HumanPlayer_GetSmokeDamageEvent(void);  // made on first use

// The shared damage step: the zone booked, the hit signal, a pain sound, the view's shake, the
// four flashes by the direction (null: all four random) and the push.
void HumanPlayer_ApplyDamage(int32 eZone, HumanPlayer* ptPlayer, const float* pvDirection, float vAmount);
// A multiplayer fall: the damage goes to the server as a DAMG of the last zone, the player its own
// victim and attacker; nothing while the session waits (mode 6).
void HumanPlayer_SendFallDamage(HumanPlayer* ptPlayer, float vAmount);
// The active profile's difficulty factor on damage: 0.75, 1 or 1.25.
float HumanPlayer_GetDifficultyFactor(void);
// Places a multiplayer player at the spawn point of the key and brings it back to life.
void HumanPlayer_Spawn(int32 nKey, HumanPlayer* ptPlayer);

// A damage message's body encoded (HUMANPLAYER_DAMAGE_MSG_SIZE bytes), and read: 0 when the size,
// the code, the zone (0..16) or the amount (finite) is wrong, with the reason in *pzWhy.
void HumanPlayer_EncodeDamage(const HumanPlayerDamageMsg* ptMsg, uint8* pOut);
int HumanPlayer_DecodeDamage(const uint8* pBody, int32 nLength, HumanPlayerDamageMsg* ptMsg, const char** pzWhy);
// A received damage message applied to the player; 0 when it was dropped (with a line in the
// multiplayer log).
int HumanPlayer_ReceiveDamage(HumanPlayer* ptPlayer, const uint8* pBody, int32 nLength);
