// langlaunch: the localised edition's start. Copies the build's language files into the game's
// folders, starts ZUL.bin from the working folder and waits for it; the Chinese build installs the
// text hook (libZUL_Dll.so, beside the launcher) around the game. Exit code 1 after the game.
#include "launcher/langlaunch.h"

#if ZUL_LANGLAUNCH_CHINESE
#include "texthook/texthook.h"
#endif

int main(void) {
#if ZUL_LANGLAUNCH_CHINESE
    const LangLaunchVariant tVariant = {"ch", InstallHook, UninstallHook};
#else
    const LangLaunchVariant tVariant = {"en", nullptr, nullptr};
#endif
    return LangLaunch_Run(tVariant);
}
