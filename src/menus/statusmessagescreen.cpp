// The status messages' language pack (see statusmessagescreen.h), loaded whole when a game starts:
// it is small, so the network is not pumped while it is read.
#include "menus/statusmessagescreen.h"

#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"

#define STATUSMESSAGESCREEN_PACK "LANGUAGE:messages.res"

void StatusMessageScreen_LoadMessages(void) {
    if (Resource_IsLoaded(STATUSMESSAGESCREEN_PACK)) return;
    int32 nSize = 0;
    void* pxData = File_Exists(STATUSMESSAGESCREEN_PACK) ? File_Load(STATUSMESSAGESCREEN_PACK, &nSize) : nullptr;
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", STATUSMESSAGESCREEN_PACK);
    Resource_ParseFile(STATUSMESSAGESCREEN_PACK, pxData, nSize);
}

void StatusMessageScreen_FreeMessages(void) { Resource_Unload(STATUSMESSAGESCREEN_PACK); }
