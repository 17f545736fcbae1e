// The soldiers' tick on the demo level (null device, a copy of the built game folder, the
// program's start-up table in this process): once the level has loaded, 64 soldiers of the
// soldiers' model stand in a grid on the valley's floor, armed with a rifle, and each round every
// soldier gets one scripted record (walking forward, then aiming while it walks, then firing) with
// "HumanUpdate" - its whole tick: the signal word, the body machine, the weapon states and the
// handler's fire, the turn and the move - and, in turn, the Human tick alone on the same body
// (Human_UpdateOrientation and Human_Move), the one that goes first alternating from soldier to
// soldier and round to round. A round's figure is the mean over its soldiers; prints microseconds
// per soldier tick as ours, the reference and the ratio's min / median / max over the rounds,
// against the aims: within 1.5x of the Human tick, under 40 us.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_demolevel.h"
#include "../bench_process.h"
#include "app/taskparams.h"
#include "game/game.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "task/qtask.h"

#define SOLDIERS 64

static double NowUs(void) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A soldier of the level, made as an object file makes one: its parameters, then UpdateInternalData.
static HumanSoldier* NewSoldier(QTask* ptLevel, int n) {
    QTask* ptQTask = QTask_New(ptLevel, HumanSoldier_GetTaskType(), nullptr, __FILE__, __LINE__);
    HumanSoldier* s = HumanSoldier_From(ptQTask);
    if (!s) return nullptr;
    Human* h = &s->tHuman;
    h->Position = Vector3d{(double)(n % 8 - 4) * 6144.0, -40960.0 - (double)(n / 8) * 6144.0, 0.0};
    snprintf(h->Model, sizeof(h->Model), "000_01_1");
    h->eTeam = HUMAN_TEAM_BAD;
    QTask_TriggerEventRecursive(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    if (WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler)) {
        Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1);
        Weapon_RequestActivate("WEAPON_ID_RIFLE", ptHandler, 0);
    }
    return s;
}

int main(int nArgs, char** azArgs) {
    const int nRounds = nArgs > 1 ? std::max(100, atoi(azArgs[1])) : 600;
    char zFolder[] = "/tmp/zulsoldierbench.XXXXXX";
    const int nLoad = DemoLevel_Load("soldier_bench", zFolder);
    if (nLoad == 2) return 2;
    std::vector<double> avSoldier, avHuman;
    std::vector<HumanSoldier*> aptSoldiers;
    if (nLoad == 0)
        for (int n = 0; n < SOLDIERS; n++)
            if (HumanSoldier* s = NewSoldier(Game_ptGame->ptLevelTask, n)) aptSoldiers.push_back(s);
    if (aptSoldiers.size() == SOLDIERS) {
        float av[HUMAN_CHANNELS] = {};
        HumanUpdateContext tContext = {av};
        for (int r = 0; r < nRounds; r++) {
            // A cycle of 90 ticks: walking, then aiming as it walks, then firing while aiming.
            const int nPhase = (r % 90) / 30;
            for (float& v : av) v = 0.0f;
            av[4] = 1.0f;
            av[0] = 0.02f;
            if (nPhase >= 1) av[29] = 1.0f;
            if (nPhase == 2) av[6] = 1.0f;
            double vSoldier = 0, vHuman = 0;
            int nSoldier = 0;
            for (HumanSoldier* s : aptSoldiers) {
                Human* h = &s->tHuman;
                h->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
                for (int k = 0; k < 2; k++) {
                    const double v = NowUs();
                    if ((r + nSoldier + k) % 2 == 0) {
                        QTask_TriggerOptionalQTaskEvent(HumanSoldier_Task(s), Human_GetUpdateEvent(), &tContext);
                        vSoldier += NowUs() - v;
                    } else {
                        Human_UpdateOrientation(h);
                        Human_Move(h);
                        vHuman += NowUs() - v;
                    }
                }
                nSoldier++;
            }
            avSoldier.push_back(vSoldier / SOLDIERS);
            avHuman.push_back(vHuman / SOLDIERS);
            // The handlers' delayed run of the tick (fire delays, bursts), untimed.
            for (HumanSoldier* s : aptSoldiers)
                if (s->tHuman.ptWeaponHandler) Weapon_RunDelayed(reinterpret_cast<WeaponHandler*>(s->tHuman.ptWeaponHandler));
        }
    }
    DemoLevel_Unload("soldier_bench", zFolder);
    if (avSoldier.empty()) {
        fprintf(stderr, "soldier_bench: the demo level or its soldiers did not load\n");
        return 1;
    }
    printf("%d soldiers on the demo level, null device, %d rounds:\n", SOLDIERS, nRounds);
    PrintPair("  soldier tick / Human tick (aim: 1.5)", avSoldier, avHuman, "us a tick");
    printf("  soldier tick: %.2f us (aim: under 40 us)\n", Median(avSoldier));
    return 0;
}
