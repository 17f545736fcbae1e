// The player's movement on the demo level (null device, a copy of the built game folder, the
// program's start-up table in this process): once the level has loaded, ten minutes of ticks
// (18000 by default) of a scripted input record - runs and walks in every direction with turns,
// crouched stretches, jumps, and every third minute a swim in the lake (the player is put into it)
// - are sent to the player with "HumanUpdate", each tick timed; beside each tick one ground probe
// (World_ProbeNextZ, 2 m down from the player's position, as the ground pass makes them) is timed
// in the same run, the one that goes first alternating from tick to tick. Ticks are gathered into
// rounds of 100; prints microseconds per tick and per probe as ours, the reference and the ratio's
// min / median / max over the rounds, the states the run went through, against the aim: the tick
// within 2x of the probe.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../bench_blocks.h"
#include "../bench_demolevel.h"
#include "../bench_process.h"
#include "environment/water.h"
#include "game/gameservices.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "world/world.h"
#include "world/worldquery.h"

static double NowUs(void) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The scripted record of tick t: a 20-second cycle of run, walk, crouch and jump stretches in
// turning directions.
static void Script(int t, float* av) {
    for (int i = 0; i < HUMANINPUT_CHANNELS; i++) av[i] = 0.0f;
    av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
    const int c = t % 600;
    static const int anMove[4] = {HUMANINPUT_MOVE_FORWARDS, HUMANINPUT_MOVE_RIGHT, HUMANINPUT_MOVE_BACKWARDS, HUMANINPUT_MOVE_LEFT};
    av[anMove[(t / 45) % 4]] = 1.0f;
    if ((t / 90) % 3 == 1) av[anMove[(t / 45 + 1) % 4]] = 1.0f;  // a diagonal
    av[HUMANINPUT_TURN] = (t % 120 < 40) ? 0.02f : 0.0f;
    if (c >= 200 && c < 260) av[HUMANINPUT_MODIFY_WALK_RUN] = 1.0f;  // a walk
    if (c >= 300 && c < 420) av[HUMANINPUT_CROUCH] = 1.0f;          // a crouched stretch
    if (c >= 450 && c % 40 == 0) av[HUMANINPUT_JUMP] = 1.0f;         // jumps
}

int main(int nArgs, char** azArgs) {
    const int nTicks = nArgs > 1 ? std::max(300, atoi(azArgs[1])) : 18000;
    char zFolder[] = "/tmp/zulmovebench.XXXXXX";
    const int nLoad = DemoLevel_Load("playermove_bench", zFolder);
    if (nLoad != 0) return nLoad;
    for (int i = 0; i < 60 && App_IsRunning(); i++) App_Frame();
    HumanPlayer* p = HumanPlayer_GetCurrent();
    if (!p || !World_ptCurrentWorld) {
        fprintf(stderr, "playermove_bench: the demo level has no player\n");
        DemoLevel_Unload("playermove_bench", zFolder);
        return 1;
    }
    QTask* ptPlayer = &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask;
    Water* ptLake = Water_Get(0);
    const Vector3d tStart = *Human_GetPosition(&p->tHuman);
    const uint16 eFilter = ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE);
    std::vector<double> avTick, avProbe;
    std::set<int32> anStates;
    float av[HUMANINPUT_CHANNELS];
    int nSwims = 0;
    for (int t = 0; t < nTicks; t++) {
        // Every third minute a minute in the lake, then back to the start.
        const int nMinute = t / 1800, nInMinute = t % 1800;
        if (nInMinute == 0 && ptLake && nMinute % 3 == 2) {
            Vector3d tIn = ptLake->tObj.tQObj.tPosition;
            tIn.vZ -= 2.0 * 4096.0;
            Human_SetPosition(&p->tHuman, &tIn);
            nSwims++;
        } else if (nInMinute == 0) {
            Human_SetPosition(&p->tHuman, &tStart);
        }
        Script(t, av);
        HumanUpdateContext tContext = {av};
        for (int k = 0; k < 2; k++) {
            if ((t + k) % 2 == 0) {
                const double v = NowUs();
                QTask_TriggerOptionalQTaskEvent(ptPlayer, Human_GetUpdateEvent(), &tContext);
                avTick.push_back(NowUs() - v);
                anStates.insert(p->tHuman.State.nStateState);
            } else {
                const Vector3d tAt = *Human_GetPosition(&p->tHuman);
                const double vLength = -2.0 * 4096.0;
                TraceResult tResult = {};
                const double v = NowUs();
                WorldFilterRecord tFilter{1, ptPlayer};  // the player's own filter, as the ground pass asks
                World_ProbeNextZ(World_ptCurrentWorld, &tAt, &vLength, &tResult, 1, eFilter, &tFilter, 0xFFFFFFFFu);
                avProbe.push_back(NowUs() - v);
            }
        }
    }
    DemoLevel_Unload("playermove_bench", zFolder);
    printf("the player's movement on the demo level, null device, %d ticks (%d swims) in rounds of 100:\n", nTicks,
           nSwims);
    PrintPair("  player tick / ground probe (aim: 2)", BlockMeans(avTick, 100), BlockMeans(avProbe, 100), "us");
    printf("  states visited:");
    for (int32 s : anStates) printf(" %s", HumanPlayer_GetBodyStateName(s));
    printf("\n");
    return 0;
}
