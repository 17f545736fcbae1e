// A stand-in for the game that the launcher starts as ZUL.bin, steered by files of its working
// folder: it writes "standin-ran.txt" (the hook library the environment names, "-" for none);
// with "standin-wait" present it writes "standin-started" and waits for "standin-go"; it ends
// with the code in "standin-exit.txt" (7 without one).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

static bool Exists(const char* zPath) { return access(zPath, F_OK) == 0; }

int main(void) {
    const char* zHook = getenv("ZUL_TEXTHOOK");
    std::ofstream("standin-ran.txt") << (zHook ? zHook : "-");
    if (Exists("standin-wait")) {
        std::ofstream("standin-started").close();
        for (int i = 0; i < 6000 && !Exists("standin-go"); i++) usleep(10000);
    }
    int nCode = 7;
    std::ifstream("standin-exit.txt") >> nCode;
    return nCode;
}
