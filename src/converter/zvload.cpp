// The shared library's start when a process loads it. It must run after every static object of
// the library is constructed (the modules' lists and tables that the start fills), and a
// library's constructors run in link order: so this file is linked last, after the converter and
// the engine libraries (src/converter/CMakeLists.txt), never into the static converter library.
#include "converter/zvmain.h"

__attribute__((constructor)) static void Zarvel_OnLoad(void) { Zarvel_Init(); }
