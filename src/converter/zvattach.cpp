// The shared library's end when the process unloads it, so a front end needs no call after its
// last use. Functions marked as destructors run before the library's static objects are destroyed,
// so the modules' exit still finds their lists. The start is in zvload.cpp.
// Built only into libzarvelapi.so, never into the static converter library the tests link.
#include "converter/zvmain.h"

__attribute__((destructor)) static void Zarvel_OnUnload(void) { Zarvel_ExitModules(); }
