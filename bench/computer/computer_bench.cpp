// The mission computer's benchmark. In one run of the demo mission on the null device (the program's
// start-up table and Flow in this process, as "zul2 Level1 Window quiet" runs them): the CPU of a
// frame with the demo's plan page open, then with the map page open (the level seen from 225 m
// above; the plan taken away), then with the objectives and the log pages open with fifteen log
// entries, each against the frame of the game view (the player's own camera) in rounds in which
// the kinds run in turn (the one that goes first rotating), counting the allocations of their
// frames (new, and the screen texts the text pages make). A round's figure is the median of its
// frames; each is printed as ours, the reference and the ratio's min / median / max over the
// rounds. Aim: the map frame within 1.3 times the game view; no allocation per frame on the text
// pages.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_demolevel.h"
#include "../bench_process.h"
#include "app/app.h"
#include "app/flow.h"
#include "menus/computer/computerlog.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerobjectives.h"
#include "menus/computer/computerpages.h"

static double ThreadCpuMs(void) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The CPU of the next nFrames drawn frames (their ticks and their drawing), each, and the
// allocations made while they ran (added to the counts).
static std::vector<double> Bench_Frames(int nFrames, long* pnNews, int32* pnTexts) {
    std::vector<double> av;
    const long nNews = g_nBenchNews;
    const int32 nTexts = Computer_GetTextAllocations();
    for (int i = 0; i < nFrames && App_IsRunning(); i++) {
        const int32 nFrame = Flow_GetFrames();
        double vWork = 0;
        while (App_IsRunning() && Flow_GetFrames() == nFrame) {
            const int32 nTicks = Flow_GetTicks();
            double v = ThreadCpuMs();
            App_Frame();
            if (Flow_GetTicks() != nTicks || Flow_GetFrames() != nFrame) vWork += ThreadCpuMs() - v;
        }
        av.push_back(vWork);
    }
    if (pnNews) *pnNews += g_nBenchNews - nNews;
    if (pnTexts) *pnTexts += Computer_GetTextAllocations() - nTexts;
    return av;
}

// Opens the page (or, for -1, closes the computer: the game view) and lets its first frames make
// what they keep.
static void Bench_Open(int32 nPage, int nFrames) {
    if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
    if (nPage >= 0) ComputerMenu_Open(nPage);
    Bench_Frames(nFrames, nullptr, nullptr);
}

enum { BENCH_ROUNDS = 8, BENCH_KINDS = 4 };

struct Kind {
    int32 nPage;  // -1: the game view
    std::vector<double> avRounds;
    long nNews;
    int32 nTexts;
    int nFrames;
};

// The game view is measured beside the plan and again beside the other pages: the six kinds share
// the frames five kinds of nFrames would take, so that the run takes as long.
static int Bench_FramesPerRound(int nFrames) { return std::max(1, nFrames * 5 / (6 * BENCH_ROUNDS)); }

// Rounds of the kinds in turn, the first rotating; a round's figure is the median of its frames.
static void Bench_Rounds(Kind* atKinds, int nKinds, int nFrames) {
    const int nPerRound = Bench_FramesPerRound(nFrames);
    for (int r = 0; r < BENCH_ROUNDS; r++)
        for (int k = 0; k < nKinds; k++) {
            Kind* t = &atKinds[(r + k) % nKinds];
            Bench_Open(t->nPage, r == 0 ? 10 : 3);
            t->avRounds.push_back(Median(Bench_Frames(nPerRound, &t->nNews, &t->nTexts)));
            t->nFrames += nPerRound;
        }
}

int main(int nArgs, char** azArgs) {
    const int nFrames = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 200;
    char zFolder[] = "/tmp/zulcomputer.XXXXXX";
    if (int nFailed = DemoLevel_Load("computer_bench", zFolder)) return nFailed;
    Bench_Frames(30, nullptr, nullptr);  // the first frames make the level's buffers and textures
    // Page 1 of the demo is its plan; the map is page 1 of a level without plans.
    Kind atPlan[2] = {{-1, {}, 0, 0, 0}, {COMPUTER_PAGE_MAP, {}, 0, 0, 0}};
    Bench_Rounds(atPlan, 2, nFrames);
    while (ComputerPlan_GetCount() > 0) QTask_Delete(&ComputerPlan_Get(0)->tQTask);
    for (int i = 0; i < 15; i++) ComputerLog_Add("A status message of the mission, long enough to wrap onto a second line.");
    Kind atKinds[BENCH_KINDS] = {{-1, {}, 0, 0, 0},
                                 {COMPUTER_PAGE_MAP, {}, 0, 0, 0},
                                 {COMPUTER_PAGE_OBJECTIVES, {}, 0, 0, 0},
                                 {COMPUTER_PAGE_LOG, {}, 0, 0, 0}};
    Bench_Rounds(atKinds, BENCH_KINDS, nFrames);
    if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
    DemoLevel_Unload("computer_bench", zFolder);
    printf("demo level, null device, %d rounds of %d frames of each kind; reference: the game view (the player's "
           "camera), ms a frame:\n",
           (int)BENCH_ROUNDS, Bench_FramesPerRound(nFrames));
    PrintPair("  plan page (the valley's plan)", atPlan[1].avRounds, atPlan[0].avRounds, "ms");
    PrintPair("  map page, 225 m above (aim: 1.3)", atKinds[1].avRounds, atKinds[0].avRounds, "ms");
    PrintPair("  objectives page", atKinds[2].avRounds, atKinds[0].avRounds, "ms");
    PrintPair("  log page (15 entries)", atKinds[3].avRounds, atKinds[0].avRounds, "ms");
    printf("allocations (new) in the measured frames: game view %ld in %d, plan %ld in %d, map %ld in %d\n",
           atPlan[0].nNews + atKinds[0].nNews, atPlan[0].nFrames + atKinds[0].nFrames, atPlan[1].nNews,
           atPlan[1].nFrames, atKinds[1].nNews, atKinds[1].nFrames);
    const char* azNames[2] = {"objectives page", "log page (15 entries)"};
    for (int k = 0; k < 2; k++)
        printf("  %-22s allocations in %d frames: %ld new, %d screen texts\n", azNames[k], atKinds[2 + k].nFrames,
               atKinds[2 + k].nNews, (int)atKinds[2 + k].nTexts);
    printf("aim: the map frame within 1.3x the game view; no allocation per frame on the text pages "
           "(beyond the game view's own)\n");
    return 0;
}
