// The network manager's services for the shell (see app/neighbours.h): the program hands this
// table to the shell with the others.
#pragma once

#include "app/neighbours.h"

extern const AppNetServices NetManager_tServices;
