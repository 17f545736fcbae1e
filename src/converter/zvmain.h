// The hub of the converter library: start-up and exit of the engine services and of every
// converter module, run when the library is loaded and unloaded.
#pragma once

#define ZARVEL_LOGFILE "zarvel.log"

// Starts the engine services and every converter module; run when the library is loaded.
void Zarvel_Init(void);
// Ends them in the mirrored order; run when the library is unloaded.
void Zarvel_ExitModules(void);
