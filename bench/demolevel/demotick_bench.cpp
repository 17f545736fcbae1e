// The demo mission's tick on the null device, split by what runs in it: the level loaded in this
// process (bench_demolevel.h), every type's tick handler is wrapped by a timer of its own, and so
// is the detection lists' refresh (AIDetection_Update, wrapped at link time) and the sight and
// information handlers the lists ask humans; each wrapper books the time spent in it less the time
// of the wrappers it calls. A few hundred ticks are timed with the three guards and every object
// running, then the guards, their brains and the level's objects are deleted (the player, the
// world and the level's frame stay) and as many ticks are timed again: the floor, in the same run.
// Prints ms per tick (median, best, worst) and the mean split (AI, detection, humans, objects,
// physics, the rest) of both, and the types that cost most; then, the ticks gathered into rounds of
// 50 (a round's figure the median of its ticks), the full tick against the floor and against the
// aim as ours, the reference and the ratio's min / median / max over the rounds. The floor cannot
// run in turn with the full level (what it deletes does not come back): its rounds follow the full
// ones and are paired by their place. Aim: the full tick under 2 ms.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../bench_blocks.h"
#include "../bench_demolevel.h"
#include "../bench_process.h"
#include "app/app.h"
#include "app/flow.h"
#include "game/game.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "task/qtask.h"

namespace {

enum Part { PART_REST, PART_AI, PART_DETECTION, PART_HUMANS, PART_OBJECTS, PART_PHYSICS, PART_COUNT };
const char* const PART_NAMES[PART_COUNT] = {"rest", "AI", "detection", "humans", "objects", "physics"};

double NowMs(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The time books: one per type (its exclusive time), one for the detection lists' refresh. A
// wrapper pauses the book it interrupts and resumes it on its way out.
struct Books {
    double avType[QTASK_MAX_QTASK_TYPES + 1] = {};
    double vDetection = 0.0;
    double* pvCurrent = nullptr;
    double* pvRoot = nullptr;
    double vSince = 0.0;
    int isOn = 0;
} g_tBooks;

// Books are kept only inside the game's tick handler (the root book): what the frame does around
// it (the screen, the input, the drawing) is not the tick's.
struct Enter {
    double* pvOuter;
    int isRoot;
    explicit Enter(double* pvBook) : pvOuter(g_tBooks.pvCurrent), isRoot(pvBook == g_tBooks.pvRoot) {
        if (isRoot) g_tBooks.isOn++;
        if (!g_tBooks.isOn) return;
        const double v = NowMs();
        if (pvOuter) *pvOuter += v - g_tBooks.vSince;
        g_tBooks.pvCurrent = pvBook;
        g_tBooks.vSince = v;
    }
    ~Enter() {
        if (!g_tBooks.isOn) return;
        const double v = NowMs();
        if (g_tBooks.pvCurrent) *g_tBooks.pvCurrent += v - g_tBooks.vSince;
        g_tBooks.pvCurrent = pvOuter;
        g_tBooks.vSince = v;
        if (isRoot) g_tBooks.isOn--;
    }
};

// The wrapped handlers: a table of slots, each a function of its own that knows its slot.
const int WRAP_SLOTS = 400;
struct Wrapped {
    double* pvBook;
    QTaskEventHandler pfContext;
    QTaskEventHandlerNoContext pfNoContext;
};
Wrapped g_atWrapped[WRAP_SLOTS];
int g_nWrapped = 0;

template <int N>
void WrapNoContext(QTask* t) {
    Enter tEnter(g_atWrapped[N].pvBook);
    g_atWrapped[N].pfNoContext(t);
}
template <int N>
void WrapContext(QTask* t, void* x) {
    Enter tEnter(g_atWrapped[N].pvBook);
    g_atWrapped[N].pfContext(t, x);
}
template <int... N>
void FillTables(std::integer_sequence<int, N...>, QTaskEventHandlerNoContext* apfNo, QTaskEventHandler* apf) {
    ((apfNo[N] = WrapNoContext<N>), ...);
    ((apf[N] = WrapContext<N>), ...);
}
QTaskEventHandlerNoContext g_apfNoContext[WRAP_SLOTS];
QTaskEventHandler g_apfContext[WRAP_SLOTS];

// Wraps the handler of the event for every type that has one (taken from the table before any
// link, so a derived type keeps the handler it inherited), booked to the type or to pvBook.
void WrapEvent(uint16 eEvent, int isContext, double* pvBook) {
    std::vector<std::pair<uint16, void*>> atFound;
    for (int e = 0; e < QTASK_MAX_QTASK_TYPES; e++) {
        if (!QTaskType_IsUsed((uint16)e)) continue;
        void* pf = isContext ? (void*)QTask_GetQTaskEventHandler((uint16)e, eEvent)
                             : (void*)QTask_GetQTaskEventHandlerNoContext((uint16)e, eEvent);
        if (pf) atFound.push_back({(uint16)e, pf});
    }
    for (const auto& t : atFound) {
        if (g_nWrapped >= WRAP_SLOTS) {
            fprintf(stderr, "demotick_bench: more handlers than wrapper slots; %s is timed with its caller\n",
                    QTaskType_GetName(t.first));
            continue;
        }
        Wrapped* w = &g_atWrapped[g_nWrapped];
        w->pvBook = pvBook ? pvBook : &g_tBooks.avType[t.first];
        if (isContext) {
            w->pfContext = (QTaskEventHandler)t.second;
            QTask_LinkQTaskEventHandler(t.first, eEvent, g_apfContext[g_nWrapped], __FILE__, __LINE__);
        } else {
            w->pfNoContext = (QTaskEventHandlerNoContext)t.second;
            QTask_LinkQTaskEventHandlerNoContext(t.first, eEvent, g_apfNoContext[g_nWrapped], __FILE__, __LINE__);
        }
        g_nWrapped++;
    }
}

bool Starts(const char* z, const char* zPrefix) { return strncmp(z, zPrefix, strlen(zPrefix)) == 0; }

// The part a type's time goes to. The game, the level's frame and the world's own types are the rest.
Part PartOf(uint16 eType, uint16 eHuman) {
    const char* z = QTaskType_GetName(eType);
    if (!z) return PART_REST;
    if (Starts(z, "AI") || Starts(z, "HumanAI")) return PART_AI;
    if (eHuman != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(eType, eHuman)) return PART_HUMANS;
    if (Starts(z, "Human")) return PART_HUMANS;
    if (strstr(z, "Physics")) return PART_PHYSICS;
    static const char* const azRest[] = {"Game", "Flow", "Level", "Terrain", "TiledTerrain", "Water", "Sky", "Sun",
                                         "Environment", "Weather", "Rain", "Camera", "Screen", "InputPort", "NetManager",
                                         "Background", "Octree", "World", "Telnet", "Console", "Debug", "Sound",
                                         "Music", "Lightmap", "Cloud", "Fog", "Menu", "Hud", "HUD"};
    for (const char* zRest : azRest)
        if (Starts(z, zRest)) return PART_REST;
    return PART_OBJECTS;
}

// Whether the task is the player or holds him.
bool HoldsPlayer(QTask* t, QTask* ptPlayer) {
    for (QTask* p = ptPlayer; p; p = QTask_GetParent(p))
        if (p == t) return true;
    return false;
}

// Deletes, under t, every task of a guard, a brain, an object or a physics type that is not the
// player, nor holds him, nor is his; returns how many went.
int DeleteRunning(QTask* t, QTask* ptPlayer, uint16 eHuman) {
    int n = 0;
    for (QTask* c = QTask_GetFirstChild(t); c;) {
        QTask* ptNext = QTask_GetNextSibling(c);
        if (HoldsPlayer(c, ptPlayer)) {
            if (c != ptPlayer) n += DeleteRunning(c, ptPlayer, eHuman);
        } else {
            const Part e = PartOf(QTask_GetType(c), eHuman);
            if (e == PART_REST) {
                n += DeleteRunning(c, ptPlayer, eHuman);
            } else {
                QTask_Delete(c);
                n++;
            }
        }
        c = ptNext;
    }
    return n;
}

struct Run {
    std::vector<double> avTick;
    double avPart[PART_COUNT] = {};
    std::vector<std::pair<double, uint16>> atTypes;
};

// nTicks ticks of the game, each timed from the game's tick handler in and out (its wrapper), the
// books read before and after.
Run TimeTicks(int nTicks, uint16 eHuman) {
    Run tRun;
    memset(&g_tBooks.avType, 0, sizeof(g_tBooks.avType));
    g_tBooks.vDetection = 0.0;
    double vBefore = 0.0;
    for (int i = 0; i < nTicks && App_IsRunning(); i++) {
        const int32 nTicksBefore = Flow_GetTicks();
        for (int j = 0; j < 100000 && App_IsRunning() && Flow_GetTicks() == nTicksBefore; j++) App_Frame();
        double vAll = g_tBooks.vDetection;
        for (double v : g_tBooks.avType) vAll += v;
        tRun.avTick.push_back(vAll - vBefore);
        vBefore = vAll;
    }
    const double vTicks = std::max<size_t>(1, tRun.avTick.size());
    for (int e = 0; e < QTASK_MAX_QTASK_TYPES; e++) {
        const double v = g_tBooks.avType[e];
        if (v <= 0.0) continue;
        tRun.avPart[PartOf((uint16)e, eHuman)] += v / vTicks;
        tRun.atTypes.push_back({v / vTicks, (uint16)e});
    }
    tRun.avPart[PART_DETECTION] += g_tBooks.vDetection / vTicks;
    std::sort(tRun.atTypes.rbegin(), tRun.atTypes.rend());
    return tRun;
}

void Print(const char* zLabel, const Run& r, int nTop) {
    const Spread t = SpreadOf(r.avTick);
    double vSum = 0.0;
    for (double v : r.avPart) vSum += v;
    printf("%s, %zu ticks: ms per tick median %.3f (min %.3f, max %.3f), mean %.3f\n", zLabel, r.avTick.size(),
           t.vMedian, t.vMin, t.vMax, vSum);
    printf("  split (mean ms per tick):");
    for (int p = 1; p < PART_COUNT; p++) printf(" %s %.3f,", PART_NAMES[p], r.avPart[p]);
    printf(" the rest %.3f\n", r.avPart[PART_REST]);
    for (int i = 0; i < nTop && i < (int)r.atTypes.size(); i++)
        printf("    %-28s %.4f ms\n", QTaskType_GetName(r.atTypes[i].second), r.atTypes[i].first);
}

enum { TICKS_A_ROUND = 50 };

}  // namespace

// The detection lists' refresh, called from the brains and the cameras' lenses: timed on its own.
extern "C" void __real__Z18AIDetection_UpdateP15AIDetectionListPK15AIDetectionViewP5QTaski(
    AIDetectionList* ptList, const AIDetectionView* ptView, QTask* ptOwner, int32 nTeam);
extern "C" void __wrap__Z18AIDetection_UpdateP15AIDetectionListPK15AIDetectionViewP5QTaski(
    AIDetectionList* ptList, const AIDetectionView* ptView, QTask* ptOwner, int32 nTeam) {
    Enter tEnter(&g_tBooks.vDetection);
    __real__Z18AIDetection_UpdateP15AIDetectionListPK15AIDetectionViewP5QTaski(ptList, ptView, ptOwner, nTeam);
}

int main(int nArgs, char** azArgs) {
    const int nTicks = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 600;
    char zFolder[] = "/tmp/zuldemotick.XXXXXX";
    if (int nFailed = DemoLevel_Load("demotick_bench", zFolder)) return nFailed;
    FillTables(std::make_integer_sequence<int, WRAP_SLOTS>{}, g_apfNoContext, g_apfContext);
    const uint16 eGame = QTaskType_Find("Game");
    const uint16 eHuman = QTaskType_Find("Human");
    if (eGame == QTASK_TYPE_UNDEFINED) return 1;
    g_tBooks.pvRoot = &g_tBooks.avType[eGame];
    WrapEvent(QTASK_EVENT_RUN, 0, nullptr);
    // A brain moves its body through the human's update event: the body's work is the human's.
    WrapEvent(Human_GetUpdateEvent(), 1, nullptr);
    // The sight and information handlers the lists ask are detection, whoever's type has them.
    for (const char* zEvent : {"AIDetection_LineOfSight", "AIDetection_GetDetectionInfo"}) {
        const int32 e = QTask_FindEvent(zEvent, 1);
        if (e >= 0) WrapEvent((uint16)e, 1, &g_tBooks.vDetection);
    }
    const int nWarm = 60;
    TimeTicks(nWarm, eHuman);  // the opening's first ticks settle
    const Run tFull = TimeTicks(nTicks, eHuman);

    QTask* ptPlayer = HumanPlayer_GetCurrent() ? reinterpret_cast<QTask*>(HumanPlayer_GetCurrent()) : nullptr;
    const int nDeleted = Game_ptGame && Game_ptGame->ptLevelTask
                             ? DeleteRunning(Game_ptGame->ptLevelTask, ptPlayer, eHuman)
                             : 0;
    TimeTicks(nWarm, eHuman);
    const Run tFloor = TimeTicks(nTicks, eHuman);
    DemoLevel_Unload("demotick_bench", zFolder);

    printf("demo level, null device, the game's tick without its drawing:\n");
    Print("full (three guards, every object)", tFull, 12);
    printf("floor: %d tasks deleted (guards, brains, objects, physics objects)\n", nDeleted);
    Print("floor (the player, the world, the level's frame)", tFloor, 6);
    std::vector<double> avFull = BlockMedians(tFull.avTick, TICKS_A_ROUND), avFloor = BlockMedians(tFloor.avTick, TICKS_A_ROUND);
    printf("in rounds of %d ticks; the floor's rounds run after the full ones (what it deletes does not come back), "
           "paired by their place; the full tick does the guards' and the objects' work on top:\n",
           (int)TICKS_A_ROUND);
    PrintPair("  full / floor", avFull, avFloor, "ms a tick");
    PrintPair("  full / the aim of 2 ms", avFull, std::vector<double>(avFull.size(), 2.0), "ms a tick");
    printf("aim: the full tick under 2 ms\n");
    return 0;
}
