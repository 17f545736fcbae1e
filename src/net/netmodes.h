// The local player's session modes as the shop and the radio use them: what entering a mode does
// to the menus (the shop's screen 907, the radio's screen 908, whether the menus take input), and
// the multiplayer keys of one tick that open and close them. The input companion of the local
// player hands the tick's pressed keys over (the gameplay layer's slot pfTakePressedKeys).
//
// Main thread only.
#pragma once

#include "base/qtypes.h"

enum {
    NETMODE_SELECTTEAM = 0,
    NETMODE_SELECTSKIN = 1,
    NETMODE_SPECTATE = 2,
    NETMODE_SHOP = 3,
    NETMODE_RADIO = 4,
    NETMODE_SPAWN = 5,
    NETMODE_WARMUP = 6,
    NETMODE_PLAY = 7,
    NETMODE_DEAD = 8,
    NETMODE_OVER = 9,
    NETMODE_BRIEFING = 10,
};
#define NETMODE_SHOP_SCREEN 907
#define NETMODE_RADIO_SCREEN 908
#define NETMODE_TEAM_SCREEN 995
#define NETMODE_SKIN_SCREEN 996
#define NETMODE_SPECTATE_SCREEN 984
#define NETMODE_DEAD_TICKS 150  // ticks in the dead mode before the spectator's bar

// The keys of the two words (the input record's flags and bits).
#define NETMODE_KEY_RADIO 0x20000000u   // first word: the radio, category 1
#define NETMODE_KEY2_SHOP 0x200u        // second word
#define NETMODE_KEY2_SQUADRADIO 0x200000u  // second word: the radio, category 2

// The effects of entering eMode and the mode that is entered in the end (a dead local player
// asking for play goes to spectating). With the menus idle, the team choice (0) opens screen 995,
// the outfit choice (1) screen 996 (a living local player leaves play first: KILL), spectating (2)
// screen 984; the spawn-area choice (5) counts the local player dead for the session.
int32 NetManager_EnterMode(int32 eMode);
// The ticks spent in the dead mode so far (the body's wait before it may spectate).
int32 NetManager_GetDeadTicks(void);
// The network manager's periodic step: once the game has started, a local player who came to the
// team choice after the map loaded (mode 10) finds its screen up, once.
void NetModes_PeriodicStep(int isGameStarted);
// One tick of the local player's multiplayer keys: pressed flags of the first and second word,
// and the digit (1 to 9) pressed this tick, 0 none. In the dead mode, after NETMODE_DEAD_TICKS
// ticks and once no menu is open, the mode becomes spectating.
void NetManager_HandleInput(uint32 nPressedLow, uint32 nPressedHigh, int32 nDigit);
// The digit key 1 to 9 that went down since the last call, 0 none.
int32 NetManager_TakeDigit(void);

void NetModes_ProvideSlots(void);
void NetModes_WithdrawSlots(void);
