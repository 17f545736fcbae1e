// The command-line front end zvParseCommandLine (declared in zarvelapi.h): options from the
// option table, a script name, the usage listing and the totals.
#pragma once

// The name the library shows itself by: at the head of the usage, and to the engine as the
// application's name.
#define ZARVEL_APPNAME "Zarvel 3.4"

// Forgets that the command-line flags are in the option table; for a table emptied at start.
void ZvCommandLine_Init(void);
