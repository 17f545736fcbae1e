// The game flow's part of the shell's slots (the game module's registration hub and Game task, the
// game data the Flow loads, the options and settings files and display mode, localized text).
#pragma once

// Installs that part before the shell starts (main; the tests' start of the program) and
// withdraws it.
void StandIns_ProvideSlots(void);
void StandIns_WithdrawSlots(void);
