// The shared library's load and unload: the library starts itself when a process loads it and
// ends itself when the process unloads it, so a front end needs no call before its first use.
// Built only into libzarvelapi.so, never into the static converter library the tests link.
#include "converter/zvmain.h"

__attribute__((constructor)) static void Zarvel_OnLoad(void) { Zarvel_Init(); }

__attribute__((destructor)) static void Zarvel_OnUnload(void) { Zarvel_ExitModules(); }
