// The game flow's part of the shell's slots (the game module's registration hub and Game task, the
// game data the Flow loads, the options and settings files and display mode, localized text), with
// a stand-in for what the game program does not have yet: the AI's soldier-type constants. The
// stand-in goes when the AI arrives.
#pragma once

// Installs that part before the shell starts (main; the tests' start of the program) and
// withdraws it.
void StandIns_ProvideSlots(void);
void StandIns_WithdrawSlots(void);
