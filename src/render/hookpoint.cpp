// The game's hook points: loading the hook library named by the environment and calling the sites
// it filled. A site the library left empty is skipped. Runs on the main thread.
#include "render/hookpoint.h"

#include <string>

#include "base/error.h"
#include "platform/process/process.h"
#include "platform/win32/win32_system.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"

static struct {
    ProcessLibrary hLibrary;
    GameHookSites tSites;
} hookpoint;

// The device goes (a mode change, the display's end, which comes before the library is unloaded):
// the library lets go of what it made on it while it still lives, and makes it anew on the next
// device an end of the 2-D pass hands it.
static void HookPoint_DeviceReleased(void) {
    if (hookpoint.tSites.pfDetach) hookpoint.tSites.pfDetach();
}

void HookPoint_Load(void) {
    if (hookpoint.hLibrary) return;
    DWORD nSize = GetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, nullptr, 0);
    if (nSize == 0) return;
    std::string zPath(nSize, '\0');
    DWORD nLength = GetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, &zPath[0], nSize);
    zPath.resize(nLength < nSize ? nLength : 0);
    if (zPath.empty()) return;
    ProcessLibrary hLibrary = Process_LoadLibrary(zPath.c_str());
    if (!hLibrary) {
        Error_Warning("Hook library '%s' could not be loaded: %s", zPath.c_str(), Process_GetLibraryError());
        return;
    }
    GameHookAttachFunction pfAttach = (GameHookAttachFunction)Process_GetProcAddress(hLibrary, GAMEHOOK_ATTACH_NAME);
    GameHookSites tSites{};
    tSites.nSize = sizeof(GameHookSites);
    if (!pfAttach || !pfAttach(&tSites)) {
        Error_Warning("Hook library '%s' does not attach to this game.", zPath.c_str());
        Process_FreeLibrary(hLibrary);
        return;
    }
    hookpoint.hLibrary = hLibrary;
    hookpoint.tSites = tSites;
    Direct3D_AddReleasedCallback(HookPoint_DeviceReleased);
}

void HookPoint_Unload(void) {
    if (!hookpoint.hLibrary) return;
    Direct3D_RemoveReleasedCallback(HookPoint_DeviceReleased);
    if (hookpoint.tSites.pfDetach) hookpoint.tSites.pfDetach();
    Process_FreeLibrary(hookpoint.hLibrary);
    hookpoint.hLibrary = nullptr;
    hookpoint.tSites = GameHookSites{};
}

int32 HookPoint_IsLoaded(void) { return hookpoint.hLibrary != nullptr; }

void HookPoint_StatusMessageAdded(const char* zText) {
    if (hookpoint.tSites.pfStatusMessageAdded) hookpoint.tSites.pfStatusMessageAdded(zText);
}

void HookPoint_MultiplayerStatusText(const char* zText) {
    if (hookpoint.tSites.pfMultiplayerStatusText) hookpoint.tSites.pfMultiplayerStatusText(zText);
}

void HookPoint_ComputerTextPage(GameHookPage ePage, float vX, float vY, const char* zText) {
    if (hookpoint.tSites.pfComputerTextPage) hookpoint.tSites.pfComputerTextPage(ePage, vX, vY, zText);
}

void HookPoint_End2DPass(void) {
    // Without a device (no mode set yet, a dedicated server) the pass drew nothing to draw over.
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (hookpoint.tSites.pfEnd2DPass && ptDevice) hookpoint.tSites.pfEnd2DPass(ptDevice);
}
