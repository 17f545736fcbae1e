// The start of libZUL_Dll.so, run when the library is mapped into a process (the launcher that
// links it, and the game that loads it): the translation table of the working folder is read.
// Linked last into the library, after the static objects the start fills (src/texthook/
// CMakeLists.txt), and kept out of the texthook library so that tests start it where they choose.
#include "texthook/texthook.h"

__attribute__((constructor)) static void ZulDll_Attach(void) { TextHook_Start(nullptr); }
