// The network manager's services for the shell (see app/neighbours.h): the program hands this
// table to the shell with the others.
#pragma once

#include "app/neighbours.h"

extern const AppNetServices NetManager_tServices;

// The port a server hosts on: the command line's (or the server browser's) when above 0, else the
// setting "svport". The listing tasks report the same.
int32 NetManager_GetPort(void);
