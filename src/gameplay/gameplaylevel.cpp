// The gameplay layer's level start (gameplaylevel.h).
#include "gameplay/gameplaylevel.h"

#include "game/gameslots.h"
#include "gameplay/ai/senses/aidetection.h"

void GameplayLevel_Start(void) { AIDetection_StartLevel(); }

// Slots other than pfStartLevel keep their defaults, so the level start is the one hook this table
// offers the game.
static const GameSlots gameplaylevel_tSlots = [] {
    GameSlots t = {};
    t.pfStartLevel = GameplayLevel_Start;
    return t;
}();

void GameplayLevel_InstallSlots(void) { Game_InstallSlots(&gameplaylevel_tSlots); }
void GameplayLevel_RemoveSlots(void) { Game_RemoveSlots(&gameplaylevel_tSlots); }
