// The table of every converter-script command and the converter modules that build them. A new
// converter module adds its row to the module list in zvcommands.cpp; the commands it registers
// are then no longer answered as not built.
#pragma once

#include "base/qtypes.h"

// The number of commands in the table, and the name and argument count (-1 any) of one of them
// (null past the end).
int32 Zarvel_GetCommandCount(void);
const char* Zarvel_GetCommandName(int32 nCommand, int32* pnArguments);

// Registers the library's own commands, then every module in its order, then a stand-in for each
// command of the table that no module registered. The script system must be started.
void ZvCommands_Register(void);
// Ends every module, in the reverse order of registration.
void ZvCommands_Exit(void);
