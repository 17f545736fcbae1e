// The HUD's texts benchmark. Prints, from the same run: the CPU time of a frame (one tick of the
// HUD's tasks, its draw pass and the render of the frame) on the null device at 640 x 480 with 24
// status messages typing their texts, ten text-scroller lines shown and the mission timer, against
// the same frame (swap and render) with the HUD off; and the allocations of a HUD frame (through
// new and through the engine's allocator) once the texts exist. Aim: under 0.3 ms a frame added,
// no allocation. Figures are rounds of 500 frames, the two kinds in turn, summed up as
// minimum, median and maximum.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_statusscreen.h"
#include "app/textgrid.h"
#include "base/appcontext.h"
#include "base/mem.h"
#include "menus/hud/missiontimer.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/textscroller.h"
#include "menus/screen.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/display.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

enum { BENCH_MESSAGES = 24, BENCH_FRAMES = 500, BENCH_ROUNDS = 7 };

static void Bench_Frame(QTask* ptHud, QTask* ptTimer) {
    Display_SwapBuffers();
    if (ptHud) {
        QTask_TriggerOptionalQTaskEventNoContext(ptHud, QTASK_EVENT_RUN);
        QTask_TriggerOptionalQTaskEvent(ptHud, Screen_GetDrawEvent(), nullptr);
        QTask_TriggerOptionalQTaskEvent(ptTimer, Screen_GetDrawEvent(), nullptr);
    }
    Display_RenderFrame();
}

// Nanoseconds per frame of one round.
static double Bench_Round(QTask* ptHud, QTask* ptTimer) {
    double vStart = NowNs();
    for (int i = 0; i < BENCH_FRAMES; i++) Bench_Frame(ptHud, ptTimer);
    return (NowNs() - vStart) / BENCH_FRAMES;
}

int main(void) {
    BenchStatusScreen tStart;
    if (!tStart.Start("hud_bench", 640, 480)) return 1;
    MissionTimer_RegisterTaskTypes();

    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptHud = StatusScreen_New(ptRoot);
    StatusScreen* ptScreen = reinterpret_cast<StatusScreen*>(ptHud);
    // Texts long enough to type all through the run (two ticks a character), each a long while up.
    std::string zText;
    while (zText.size() < 4000) zText += "The patrol passes the north gate every ninety seconds. ";
    for (int i = 0; i < BENCH_MESSAGES; i++) {
        QTask* ptMessage = StatusMessage_Show(ptHud, zText.c_str(), "", "", 0);
        reinterpret_cast<StatusMessage*>(ptMessage)->vDuration = 100000.0f;
    }
    TextScroller* ptScroller = reinterpret_cast<TextScroller*>(ptScreen->ptMainScroller);
    ptScroller->nVisibleLines = TEXTSCROLLER_LINES;
    ptScroller->nLifetime = 1000000;
    for (int i = 0; i < TEXTSCROLLER_LINES; i++)
        TextScroller_Add(("Player " + std::to_string(i) + " took the bridge with a well placed shot").c_str(),
                         ptScreen->ptMainScroller, i % 8);
    QTask* ptTimer = QTask_New(ptRoot, MissionTimerDrawTask_GetTaskType(), nullptr, __FILE__, __LINE__);
    reinterpret_cast<MissionTimerDrawTask*>(ptTimer)->nTicks = 5400;
    // Warm up: the messages take their slots and open their boxes, and start typing.
    for (int i = 0; i < 60; i++) Bench_Frame(ptHud, ptTimer);

    long nNews = g_nBenchNews;
    uint32 nMem = Mem_GetNextAllocID();
    Bench_Frame(ptHud, ptTimer);
    long nFrameNews = g_nBenchNews - nNews;
    uint32 nFrameMem = Mem_GetNextAllocID() - nMem;

    // Every round types the same stretch of the texts: each starts where typing stood after the
    // warm-up (a longer typed text lays out and draws more glyphs, so later rounds would do more).
    int32 anTyped[STATUSMESSAGESCREEN_SLOTS];
    for (int i = 0; i < STATUSMESSAGESCREEN_SLOTS; i++) anTyped[i] = StatusMessageScreen_GetSlot(i)->nTyped;

    // The two kinds in turn, the one that goes first alternating from round to round.
    std::vector<double> avHud, avOff, avAdded;
    for (int r = 0; r < BENCH_ROUNDS; r++) {
        for (int i = 0; i < STATUSMESSAGESCREEN_SLOTS; i++)
            const_cast<StatusMessageSlot*>(StatusMessageScreen_GetSlot(i))->nTyped = anTyped[i];
        double vHud, vOff;
        if (r % 2 == 0) {
            vHud = Bench_Round(ptHud, ptTimer);
            vOff = Bench_Round(nullptr, nullptr);
        } else {
            vOff = Bench_Round(nullptr, nullptr);
            vHud = Bench_Round(ptHud, ptTimer);
        }
        avHud.push_back(vHud / 1000.0);
        avOff.push_back(vOff / 1000.0);
        avAdded.push_back((vHud - vOff) / 1000.0);
    }
    int nUsed = 0;
    for (int i = 0; i < STATUSMESSAGESCREEN_SLOTS; i++) nUsed += StatusMessageScreen_GetSlot(i)->isUsed;
    const StatusMessageSlot* ptSlot = StatusMessageScreen_GetSlot(0);
    printf("HUD texts: %d messages typing (%d of %d characters typed), %d scroller lines, the timer\n", nUsed,
           ptSlot ? ptSlot->nTyped : 0, ptSlot ? ptSlot->nLength : 0, TEXTSCROLLER_LINES);
    Spread tAdded = SpreadOf(avAdded);
    printf("Frame with the HUD: %.1f us; with the HUD off (reference): %.1f us (medians of %d rounds)\n", Median(avHud),
           Median(avOff), BENCH_ROUNDS);
    printf("The HUD adds %.1f min %.1f median %.1f max us a frame (aim: under 300)\n", tAdded.vMin, tAdded.vMedian,
           tAdded.vMax);
    PrintPair("HUD frame / frame with the HUD off", avHud, avOff, "us");
    printf("Allocations in a HUD frame: %ld through new, %u through the engine's allocator (aim: 0)\n", nFrameNews,
           nFrameMem);

    QTask_Delete(ptRoot);
    MissionTimer_UnregisterTaskTypes();
    tStart.Stop();
    return 0;
}
