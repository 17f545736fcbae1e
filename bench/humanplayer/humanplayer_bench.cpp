// The player's tick on the demo level (null device, a copy of the built game folder, the
// program's start-up table in this process): once the level has loaded, the player's whole tick -
// its input companion's Run, which reads the input, records it when asked, and sends
// "HumanUpdate", whose handler runs the 25 steps (both machines, turn, move, view) - is timed
// beside the Human tick alone on the same body (Human_UpdateOrientation and Human_Move), in turn,
// many ticks, the one that goes first alternating. Then the level is loaded again with "Record:" and
// the player's tick timed again, in turn with the Human tick and with the player's tick while the
// recording is held off; the recording's bytes per tick are its file's size over its records. Ticks
// are gathered into rounds of 100; prints each figure as ours, the reference and the ratio's min /
// median / max over the rounds, against the aims: the player's tick within 2x of the Human tick, the
// recording adding under 20 %.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_blocks.h"
#include "../bench_process.h"
#include "app/app.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "task/qtask.h"
#include "zul2/standins.h"
#include "zul2/startup.h"

static double NowUs(void) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static bool IsLevelLoaded(void) {
    return Game_ptGame && Game_ptGame->ptLevelTask && QTask_GetFirstChild(Game_ptGame->ptLevelTask) &&
           HumanPlayer_GetCurrent();
}

struct Figures {
    std::vector<double> avPlayer, avHuman, avPlain;
};

// The level loaded with the command line; then nRounds rounds of one player tick and one Human tick
// in turn; in a recording run also one player tick with the recording held off (avPlain), the
// three rotating.
static bool Measure(const char* zCmdLine, int nRounds, Figures* ptOut) {
    AppContext_SetCmdLine(zCmdLine);
    AppContext_SetDedicatedServer(0);
    if (!App_ReadOptions()) return false;
    App_SetRunning(App_Init());
    for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    for (int i = 0; i < 60 && App_IsRunning(); i++) App_Frame();
    HumanPlayer* p = HumanPlayer_GetCurrent();
    QTask* ptPlayer = p ? &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask : nullptr;
    QTask* ptInput = ptPlayer ? QTask_GetFirstChildOfType(ptPlayer, HumanPlayerInput_GetTaskType()) : nullptr;
    if (!ptInput) {
        App_Shutdown();
        return false;
    }
    HumanPlayerInput* ptRecorder = reinterpret_cast<HumanPlayerInput*>(ptInput);
    const int nSides = ptRecorder->isRecord ? 3 : 2;
    for (int i = 0; i < nRounds; i++) {
        for (int k = 0; k < nSides; k++) {
            const int nSide = (i + k) % nSides;
            double v = NowUs();
            if (nSide == 1) {
                Human_UpdateOrientation(&p->tHuman);
                Human_Move(&p->tHuman);
                ptOut->avHuman.push_back(NowUs() - v);
                continue;
            }
            if (nSide == 2) ptRecorder->isRecord = 0;
            v = NowUs();
            QTask_TriggerOptionalQTaskEventNoContext(ptInput, QTASK_EVENT_RUN);
            (nSide == 2 ? ptOut->avPlain : ptOut->avPlayer).push_back(NowUs() - v);
            if (nSide == 2) ptRecorder->isRecord = 1;
        }
    }
    App_Shutdown();
    return true;
}

enum { TICKS_A_ROUND = 100 };

static void Print(const char* zLabel, const std::vector<double>& avOurs, const std::vector<double>& avTheirs) {
    PrintPair(zLabel, BlockMeans(avOurs, TICKS_A_ROUND), BlockMeans(avTheirs, TICKS_A_ROUND), "us a tick");
}

int main(int nArgs, char** azArgs) {
    const int nRounds = nArgs > 1 ? std::max(100, atoi(azArgs[1])) : 3000;
    char zFolder[] = "/tmp/zulplayerbench.XXXXXX";
    if (!mkdtemp(zFolder)) return 2;
    std::string zCopy = std::string("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. ") + zFolder;
    if (system(zCopy.c_str()) != 0 || chdir(zFolder) != 0) {
        fprintf(stderr, "humanplayer_bench: could not lay out the game folder in %s\n", zFolder);
        return 2;
    }
    setenv("ZUL_D3D8", "null", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    StandIns_ProvideSlots();

    Figures tOff, tOn;
    const bool isOff = Measure("Level1 Window quiet", nRounds, &tOff);
    const bool isOn = Measure("Level1 Window quiet Record:bench", nRounds, &tOn);
    struct stat tStat = {};
    const bool isFile = stat("bench_Human0_Mission1.bin", &tStat) == 0;
    std::string zRemove = std::string("rm -rf ") + zFolder;
    if (system(zRemove.c_str()) != 0) fprintf(stderr, "humanplayer_bench: %s left behind\n", zFolder);
    if (!isOff || !isOn) {
        fprintf(stderr, "humanplayer_bench: the demo level or its player did not load\n");
        return 1;
    }
    printf("the player's tick on the demo level, null device, %d ticks each in rounds of %d:\n", nRounds,
           (int)TICKS_A_ROUND);
    Print("  player tick / Human tick (aim: 2)", tOff.avPlayer, tOff.avHuman);
    Print("  the same in the recording run", tOn.avPlayer, tOn.avHuman);
    Print("  recording / held off (aim: 1.2)", tOn.avPlayer, tOn.avPlain);
    if (isFile) {
        // The recording holds the level's first ticks and the timed ticks it was not held off.
        printf("  bytes recorded per tick: 252 (%lld records in %lld bytes)\n", (long long)tStat.st_size / 252,
               (long long)tStat.st_size);
    }
    return 0;
}
