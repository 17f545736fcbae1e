// The debug font's registration; its bytes come from the build (content/CMakeLists.txt).
#include "zul2/debugfont.h"

#include "base/resource.h"

extern const int debugfont_nSize;
extern unsigned char debugfont_anData[];

void DebugFont_AddResource(void) { Resource_AddROM("LOCAL:debug.fnt", debugfont_nSize, debugfont_anData); }

void DebugFont_RemoveResource(void) { Resource_UnloadROM("LOCAL:debug.fnt"); }
