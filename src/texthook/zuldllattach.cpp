// The start of libZUL_Dll.so, run when the library is mapped into a process (the launcher that
// links it, and the game that loads it): the translation table of the working folder is read.
// Kept out of the texthook library so that the tests start the library where they choose.
#include "texthook/texthook.h"

__attribute__((constructor)) static void ZulDll_Attach(void) { TextHook_Start(nullptr); }
