// The mission computer's log list: copies of the texts of the status messages the player was
// shown during the mission, oldest first. The status-message screen appends to it; a level
// restart, a game load and a new status-message screen empty it. The log page that lists it is
// built on top of this list. Main thread only.
#pragma once

#include "base/qtypes.h"

// Appends a copy of the text (null is ignored).
void ComputerLog_Add(const char* zText);
// Frees every entry and empties the list.
void ComputerLog_Clear(void);
int32 ComputerLog_GetCount(void);
// The entry at nIndex (0 the oldest), or null outside the list.
const char* ComputerLog_Get(int32 nIndex);
