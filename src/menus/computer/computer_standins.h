// What the mission computer calls in modules not built yet, each one small function that says so
// once on stderr and does nothing. Deleted when those modules land.
#pragma once

struct HumanPlayer;

// The player's input ignores a button still held until it is let go (the player's input task).
void ComputerStandIns_SetInputResetFlag(HumanPlayer* ptPlayer);
