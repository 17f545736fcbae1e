// Entry of the game program: joins the arguments into the one command line the shell reads
// (words with blanks quoted, as the platform passes them), installs the game program's part of
// the shell's slots (its registration hub, the game flow; the other subsystems install theirs at
// their start-up rows), and hands over to WinMain.
#include <string>

#include "app/app.h"
#include "zul2/standins.h"

int main(int argc, char** argv) {
    std::string zCmdLine;
    for (int i = 1; i < argc; i++) {
        std::string zWord = argv[i];
        if (!zCmdLine.empty()) zCmdLine += ' ';
        zCmdLine += zWord.find_first_of(" \t") == std::string::npos ? zWord : "\"" + zWord + "\"";
    }
    Win32_SetFileVersion(ZUL2_FILE_VERSION);
    Win32_InstallCloseSignals();
    Win32_SetOpenGLWindows(1);  // the display draws through OpenGL into the game window
    StandIns_ProvideSlots();
    return WinMain(nullptr, nullptr, zCmdLine.c_str(), SW_SHOWDEFAULT);
}
