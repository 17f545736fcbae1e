// The mission computer's benchmark. In one run of the demo mission on the null device (the program's
// start-up table and Flow in this process, as "zul2 Level1 Window quiet" runs them): the CPU of a
// frame of the game view (the player's own camera), then of a frame with the demo's plan page
// open, then with the map page open (the level seen from 225 m above; the plan taken away), then
// with the objectives and the log pages open with fifteen log entries, counting the allocations
// of their frames (new, and the screen texts the text pages make). Aim: the map frame within 1.3 times the game view; no allocation per frame on the text
// pages. Figures are medians of the frames of each kind.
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

// The CPU of the next nFrames drawn frames (their ticks and their drawing), and the allocations
// made while they ran.
static Spread Bench_Frames(int nFrames, long* pnNews, int32* pnTexts) {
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
    if (pnNews) *pnNews = g_nBenchNews - nNews;
    if (pnTexts) *pnTexts = Computer_GetTextAllocations() - nTexts;
    return SpreadOf(av);
}

// Opens the page and lets its first frames make what they keep.
static void Bench_Open(int32 nPage) {
    if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
    ComputerMenu_Open(nPage);
    Bench_Frames(10, nullptr, nullptr);
}

int main(int nArgs, char** azArgs) {
    const int nFrames = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 200;
    char zFolder[] = "/tmp/zulcomputer.XXXXXX";
    if (int nFailed = DemoLevel_Load("computer_bench", zFolder)) return nFailed;
    Bench_Frames(30, nullptr, nullptr);  // the first frames make the level's buffers and textures
    long nGameNews = 0, nMapNews = 0;
    const Spread tGame = Bench_Frames(nFrames, &nGameNews, nullptr);
    // Page 1 of the demo is its plan; the map is page 1 of a level without plans.
    long nPlanNews = 0;
    Bench_Open(COMPUTER_PAGE_MAP);
    const Spread tPlan = Bench_Frames(nFrames, &nPlanNews, nullptr);
    while (ComputerPlan_GetCount() > 0) QTask_Delete(&ComputerPlan_Get(0)->tQTask);
    Bench_Open(COMPUTER_PAGE_MAP);
    const Spread tMap = Bench_Frames(nFrames, &nMapNews, nullptr);
    for (int i = 0; i < 15; i++) ComputerLog_Add("A status message of the mission, long enough to wrap onto a second line.");
    long anNews[2];
    int32 anTexts[2];
    Spread atText[2];
    const int32 anPages[2] = {COMPUTER_PAGE_OBJECTIVES, COMPUTER_PAGE_LOG};
    for (int k = 0; k < 2; k++) {
        Bench_Open(anPages[k]);
        atText[k] = Bench_Frames(nFrames, &anNews[k], &anTexts[k]);
    }
    if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
    DemoLevel_Unload("computer_bench", zFolder);
    printf("demo level, null device, %d frames of each kind:\n", nFrames);
    printf("  game view (the player's camera): median %.3f ms a frame (min %.3f, max %.3f); %ld new in %d frames\n",
           tGame.vMedian, tGame.vMin, tGame.vMax, nGameNews, nFrames);
    printf("  map page (225 m above):          median %.3f ms a frame (min %.3f, max %.3f), %.2fx the game view;"
           " %ld new\n",
           tMap.vMedian, tMap.vMin, tMap.vMax, tGame.vMedian > 0 ? tMap.vMedian / tGame.vMedian : 0.0, nMapNews);
    printf("  plan page (the valley's plan):   median %.3f ms a frame (min %.3f, max %.3f); %ld new\n", tPlan.vMedian,
           tPlan.vMin, tPlan.vMax, nPlanNews);
    const char* azNames[2] = {"objectives page", "log page (15 entries)"};
    for (int k = 0; k < 2; k++)
        printf("  %-22s median %.3f ms a frame; allocations in %d frames: %ld new, %d screen texts\n", azNames[k],
               atText[k].vMedian, nFrames, anNews[k], (int)anTexts[k]);
    printf("aim: the map frame within 1.3x the game view; no allocation per frame on the text pages "
           "(beyond the game view's own)\n");
    return 0;
}
