// The session's parts of the slot records of the folders below it (the shell's, the game's, the
// world's, the menus') and of the connect-and-load sequence's steps, bound to the network
// manager: installed at the network manager's start-up row and withdrawn at its stop.
#pragma once

#include "base/qtypes.h"

void NetServices_ProvideSlots(void);
void NetServices_WithdrawSlots(void);

// The port a server hosts on: the command line's (or the server browser's) when above 0, else the
// setting "svport". The listing tasks report the same.
int32 NetManager_GetPort(void);
