// The demo mission played from a recording of our own, made by the test and played back through
// the player's input companion ("Playback:"), on a clock of the test's own. The recording run
// steers the player by its keys and mouse from the level's places: his pistol drawn, below the
// crates and the cameras' desk before the house (their corners would hold him), up to the house's
// outer door, Activate to open it, in through it to the rifle on the west room's floor
// (taken as he comes to it), to the inner door, held Activate to pick its lock, through it to the
// terminal, held Activate to hack it; the mission then completes (its score screen is logged once
// it shows). A guard who comes within the fight's reach on the way is fought first: the player
// stops, aims at his chest and fires until he falls. Each step is logged with its tick; two
// playbacks (one frame a tick and three) give the same log and the same final state.
#include "gameplay/demoaim_fixture.h"
#include "gameplay/demoflow_fixture.h"
#include "support/scratch_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/flow.h"
#include "app/flowclock.h"
#include "app/input.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "game/game.h"
#include "world/modelobj.h"

namespace {

const double DEMOREPLAY_METRE = 4096.0;
const int DEMOREPLAY_TICKS = 2400;

int64 g_nNow = 0;

// The places the recording run steers through, read from the level as it loads.
struct Route {
    Vector3d tPastDesk, tBeforeDoor, tInside, tRifle, tBeforeInner, tPastInner, tTerminal;
};
Route g_tRoute;
int g_nLeg = 0;
int g_nWait = 0;

Vector3d Along(const Vector3d& a, double dx, double dy) {
    return Vector3d{a.vX + dx * DEMOREPLAY_METRE, a.vY + dy * DEMOREPLAY_METRE, a.vZ};
}

// The counter-clockwise angle from the player's heading to the place, and the distance to it.
void Bearing(const Vector3d& tTo, double* pvAngle, double* pvDistance) {
    Human* h = &HumanPlayer_GetCurrent()->tHuman;
    const Vector3d* P = Human_GetPosition(h);
    const float* R = Human_GetOrientation(h)->avM;
    const double dx = tTo.vX - P->vX, dy = tTo.vY - P->vY;
    *pvAngle = std::atan2(R[1] * dy - R[4] * dx, R[1] * dx + R[4] * dy);
    *pvDistance = std::sqrt(dx * dx + dy * dy);
}

// Turn towards the place (the turn axis turns right for positive values) and walk on while
// facing it; true once within the reach.
bool Steer(InputRecord* r, const Vector3d& tTo, double vReach) {
    double vAngle = 0.0, vDistance = 0.0;
    Bearing(tTo, &vAngle, &vDistance);
    if (vDistance < vReach * DEMOREPLAY_METRE) return true;
    r->vX = (float)std::max(-0.4, std::min(0.4, -0.5 * vAngle));
    if (std::fabs(vAngle) < 0.5) r->nFlags |= 0x4;  // forwards
    return false;
}

Door* DoorOf(int32 nId) { return Door_From(LevelQTaskID_GetTask(nId)); }

// The guards of the demo's squad: the two on their rounds and the one who holds the door.
const int32 DEMOREPLAY_GUARDS[3] = {150, 151, 191};
// How near a living guard comes before the player stops to fight him (metres), and his aim.
const double DEMOREPLAY_FIGHT_REACH = 13.0;
int g_nTicksIn = 0;
DemoAim g_tAim;

// The nearest living guard within the fight's reach, none when there is none.
Human* Foe() {
    const Vector3d* P = Human_GetPosition(&HumanPlayer_GetCurrent()->tHuman);
    Human* ptFoe = nullptr;
    double vBest = DEMOREPLAY_FIGHT_REACH * DEMOREPLAY_METRE;
    for (int32 nId : DEMOREPLAY_GUARDS) {
        Human* g = Human_From(LevelQTaskID_GetTask(nId));
        if (!g || g->isDead) continue;
        const Vector3d* G = Human_GetPosition(g);
        const double d = std::hypot(G->vX - P->vX, G->vY - P->vY);
        if (d < vBest) vBest = d, ptFoe = g;
    }
    return ptFoe;
}

// The recording run's keys and mouse: the pistol drawn, then the route's legs in turn, each broken
// off to fight a guard who comes near.
void RouteInput(InputRecord* r, QTask*) {
    r->vX = r->vY = 0.0f;
    r->nFlags = r->nBits = 0;
    if (!HumanPlayer_GetCurrent()) return;
    if (g_nTicksIn++ == 2) r->nBits |= 0x2;  // the sidearm's category key
    if (Human* ptFoe = Foe()) {  // stand, aim at his chest and fire once the view is on it
        g_tAim.Steer(r, ptFoe);
        return;
    }
    switch (g_nLeg) {
        case 0:  // below the crates and the cameras' desk that stand before the house, clear of their corners
            if (Steer(r, g_tRoute.tPastDesk, 0.5)) g_nLeg++;
            break;
        case 1:  // to the outer door
            if (Steer(r, g_tRoute.tBeforeDoor, 0.4)) g_nLeg++;
            break;
        case 2: {  // face the door and press Activate until it opens
            double vAngle = 0.0, vDistance = 0.0;
            Bearing(g_tRoute.tInside, &vAngle, &vDistance);
            r->vX = (float)std::max(-0.4, std::min(0.4, -0.5 * vAngle));
            if (std::fabs(vAngle) < 0.1 && (g_nWait++ % 20) < 2) r->nFlags |= 0x20000;
            if (DoorOf(60) && DoorOf(60)->isOpen) g_nLeg++;
            break;
        }
        case 3:
            if (Steer(r, g_tRoute.tInside, 0.4)) g_nLeg++;
            break;
        case 4:  // the rifle is taken as he walks over it
            if (Steer(r, g_tRoute.tRifle, 0.2)) g_nLeg++;
            break;
        case 5:  // to the inner door
            if (Steer(r, g_tRoute.tBeforeInner, 0.4)) g_nLeg++, g_nWait = 0;
            break;
        case 6: {  // face it, then hold Activate while he picks its lock, until it is open
            double vAngle = 0.0, vDistance = 0.0;
            Bearing(g_tRoute.tPastInner, &vAngle, &vDistance);
            if (std::fabs(vAngle) < 0.1) g_nWait = 1;
            if (g_nWait) r->nFlags |= 0x20000;
            else r->vX = (float)std::max(-0.4, std::min(0.4, -0.5 * vAngle));
            if (DoorOf(61) && DoorOf(61)->isOpen) g_nLeg++;
            break;
        }
        case 7:
            if (Steer(r, g_tRoute.tPastInner, 0.4)) g_nLeg++;
            break;
        case 8:
            if (Steer(r, g_tRoute.tTerminal, 0.9)) g_nLeg++;
            break;
        default: {  // face the terminal and hold Activate
            double vAngle = 0.0, vDistance = 0.0;
            Bearing(g_tRoute.tTerminal, &vAngle, &vDistance);
            r->vX = (float)std::max(-0.4, std::min(0.4, -0.5 * vAngle));
            if (std::fabs(vAngle) < 0.2) r->nFlags |= 0x20000;
            break;
        }
    }
}

// The live input of a playback run: something else, which the file's records must override.
void OtherInput(InputRecord* r, QTask*) {
    r->vX = -0.7f;
    r->vY = 0.5f;
    r->nFlags = 0x8;
    r->nBits = 0;
}

// The steps of the mission as the log shows them, each once, with its tick.
struct Steps {
    std::vector<std::string> azLines;
    bool isAtHouse = false, isOuterOpen = false, isInnerOpen = false, isRifle = false, isHacked = false,
         isComplete = false, isScore = false;
    void Note(bool* pisDone, bool isNow, int nTick, const char* zWhat) {
        if (*pisDone || !isNow) return;
        *pisDone = true;
        azLines.push_back("tick " + std::to_string(nTick) + ": " + zWhat);
    }
    // The fight: the camera seeing the player raises the alarm, a guard's hit on the player (by
    // zone), each guard the player shoots dead.
    bool isAlarm = false, isPlayerHit = false, aisGuardDead[3] = {};
    void LookAtTheFight(int nTick) {
        Note(&isAlarm, AlarmControl_Get() && AlarmControl_Get()->isAlarm, nTick, "the alarm is on");
        if (Human* h = Human_From(LevelQTaskID_GetTask(0)))
            Note(&isPlayerHit, h->Damage.vTotal > 0.0f, nTick,
                 ("a guard hits the player, zone " + std::to_string(h->Damage.eLastZone)).c_str());
        for (int g = 0; g < 3; g++) {
            Human* h = Human_From(LevelQTaskID_GetTask(DEMOREPLAY_GUARDS[g]));
            Note(&aisGuardDead[g], h && h->isDead, nTick,
                 ("the player shoots guard " + std::to_string(DEMOREPLAY_GUARDS[g]) + " dead").c_str());
        }
    }
    void Look(int nTick) {
        if (HumanPlayer* p = HumanPlayer_GetCurrent()) {
            const Vector3d* P = Human_GetPosition(&p->tHuman);
            const double dx = P->vX - g_tRoute.tBeforeDoor.vX, dy = P->vY - g_tRoute.tBeforeDoor.vY;
            Note(&isAtHouse, std::sqrt(dx * dx + dy * dy) < 1.0 * DEMOREPLAY_METRE, nTick, "the player is at the house");
        }
        Note(&isOuterOpen, DoorOf(60) && DoorOf(60)->isOpen, nTick, "the outer door is open");
        Note(&isInnerOpen, DoorOf(61) && DoorOf(61)->isOpen, nTick, "the inner door is open");
        QTask* ptPlayer = LevelQTaskID_GetTask(0);
        WeaponHandler* ptHandler = ptPlayer ? Weapon_FindHandlerOf(ptPlayer) : nullptr;
        Note(&isRifle, ptHandler && Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler), nTick, "the player took the rifle");
        LookAtTheFight(nTick);
        Terminal* ptTerminal = Terminal_From(LevelQTaskID_GetTask(64));
        Note(&isHacked, ptTerminal && ptTerminal->isHacked, nTick, "the terminal is hacked");
        Note(&isComplete, LevelFlow_IsComplete() != 0, nTick, "the mission is complete");
        const uint16 eScore = QTaskType_Find("MissionScoreScreen");
        Note(&isScore, eScore != QTASK_TYPE_UNDEFINED && QTaskType_GetTasksNow(eScore) > 0, nTick, "the score screen shows");
    }
};

// What the runs must agree on at their end.
struct FinalState {
    double avPosition[3];
    float vYaw;
    int32 nBodyState;
    uint32 anRandom[3];
    bool operator==(const FinalState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

class DemoReplay : public DemoFlow {
protected:
    void SetUp() override {
        MakeFolder();
        Timer_SetClock([]() -> int64 { return g_nNow; });
        g_nNow = 1000;
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
    }
    // One pass that makes a tick, then the frames between ticks.
    static void Tick(int nFrames) {
        g_nNow += FlowClock_GetDueTime(Flow_GetClock()) + 1 - Timer_GetTime();
        App_Frame();
        for (int i = 0; i < nFrames && App_IsRunning(); i++) {
            if (i > 0) Flow_GetClock()->isExtraFrames = 1;
            App_Frame();
        }
    }
    // The game started with the options, the level loaded, then the ticks with the live input of
    // pfInput; the steps' log and the state at the end.
    Steps Play(const char* zCmdLine, InputHandler pfInput, int nFrames, FinalState* ptFinal) {
        StartGame(zCmdLine);
        const Steps tSteps = PlayLevel(pfInput, nFrames, DEMOREPLAY_TICKS, ptFinal);
        StopGame();
        return tSteps;
    }
    // The level of the running game, once it and its player are there, for nTicks ticks or until
    // the mission is complete.
    static Steps PlayLevel(InputHandler pfInput, int nFrames, int nTicks, FinalState* ptFinal) {
        Steps tSteps;
        for (int i = 0; i < 2000 && App_IsRunning() && !(IsLevelLoaded() && HumanPlayer_GetCurrent()); i++) Tick(1);
        EXPECT_NE(HumanPlayer_GetCurrent(), nullptr);
        if (!HumanPlayer_GetCurrent()) return tSteps;
        ReadRoute();
        g_nLeg = g_nWait = g_nTicksIn = 0;
        g_tAim = DemoAim{};
        InputPort_Get(0)->tRecord.pfHandler = pfInput;
        int t = 0, nAfter = 0;
        for (; t < nTicks && App_IsRunning(); t++) {
            Tick(nFrames);
            tSteps.Look(t);
            if (tSteps.isScore || (tSteps.isComplete && ++nAfter > 60)) break;
        }
        memset(ptFinal, 0, sizeof(*ptFinal));
        if (HumanPlayer* p = HumanPlayer_GetCurrent()) {
            const Vector3d* P = Human_GetPosition(&p->tHuman);
            ptFinal->avPosition[0] = P->vX;
            ptFinal->avPosition[1] = P->vY;
            ptFinal->avPosition[2] = P->vZ;
            ptFinal->vYaw = p->tHuman.vGamma;
            ptFinal->nBodyState = p->tHuman.State.nStateState;
        }
        if (const uint32* anRandom = Game_GetRandomState()) memcpy(ptFinal->anRandom, anRandom, sizeof(ptFinal->anRandom));
        return tSteps;
    }
    // The route from the level's doors, rifle and terminal: 1.5 m before the outer doorway's
    // middle and 1.5 m inside it, the rifle, 1 m either side of the inner doorway's middle, the
    // terminal. A doorway's middle is half a leaf along its closed door's first axis from the
    // hinge; its second axis points into the house and on into the east room.
    static void ReadRoute() {
        Door* ptOuter = DoorOf(60);
        Door* ptInner = DoorOf(61);
        GunPickup* ptRifle = GunPickup_From(LevelQTaskID_GetTask(110));
        QTask* ptTerminal = LevelQTaskID_GetTask(64);
        QTask* ptDesk = LevelQTaskID_GetTask(236);
        ASSERT_TRUE(ptOuter && ptInner && ptRifle && ptTerminal && ptDesk);
        g_tRoute.tPastDesk = Along(reinterpret_cast<QObj*>(ptDesk)->tPosition, 0.0, -3.0);
        Doorway(ptOuter, 0.5, 1.5, &g_tRoute.tBeforeDoor, &g_tRoute.tInside);
        Doorway(ptInner, 0.6, 1.0, &g_tRoute.tBeforeInner, &g_tRoute.tPastInner);
        g_tRoute.tRifle = ptRifle->Position;
        g_tRoute.tTerminal = reinterpret_cast<ModelObj*>(ptTerminal)->tDynCubeObj.tQObj.tPosition;
    }
    static void Doorway(Door* d, double vHalf, double vOff, Vector3d* ptBefore, Vector3d* ptPast) {
        const float* m = d->tOrientationParam.avM;
        const Vector3d tMiddle = Along(d->tStartPosition, vHalf * m[0], vHalf * m[3]);
        *ptBefore = Along(tMiddle, -vOff * m[1], -vOff * m[4]);
        *ptPast = Along(tMiddle, vOff * m[1], vOff * m[4]);
    }
};

// Whatever the recorded run meets (the guards see the player on his way and fire at him), its
// playbacks at one and three frames a tick log the same steps at the same ticks and end in the
// same state.
TEST_F(DemoReplay, TheRecordingPlaysBackTheSameWhateverTheFramesPerTick) {
    FinalState tRecorded{}, tOne{}, tThree{};
    const Steps tRecord = Play("Level1 Window quiet WinInput Record:demorun", RouteInput, 1, &tRecorded);
    std::string zLog;
    for (const std::string& z : tRecord.azLines) zLog += z + "\n";
    std::printf("The recorded run:\n%s", zLog.c_str());
    EXPECT_FALSE(tRecord.azLines.empty()) << "the recorded run reached no step";
    const Steps tPlayedOne = Play("Level1 Window quiet WinInput Playback:demorun", OtherInput, 1, &tOne);
    const Steps tPlayedThree = Play("Level1 Window quiet WinInput Playback:demorun", OtherInput, 3, &tThree);
    EXPECT_EQ(tPlayedOne.azLines, tRecord.azLines) << "one frame a tick";
    EXPECT_EQ(tPlayedThree.azLines, tRecord.azLines) << "three frames a tick";
    EXPECT_TRUE(tOne == tRecorded) << "the final state of the playback, one frame a tick";
    EXPECT_TRUE(tThree == tRecorded) << "the final state of the playback, three frames a tick";
}

// The level loaded again in the same game, as the next mission is (the game ends with the flow's
// request for a new one, and the new game loads the mission again), then restarted: each playback
// of the recording meets the guards on the same ticks as the first and ends in the same state.
TEST_F(DemoReplay, TheLevelLoadedAgainInTheSameGamePlaysBackTheSame) {
    const int nTicks = 400;  // through the fight with the guards
    FinalState tRecorded{}, tFirst{}, tAgain{};
    StartGame("Level1 Window quiet WinInput Record:demorun");
    const Steps tRecord = PlayLevel(RouteInput, 1, nTicks, &tRecorded);
    StopGame();
    ASSERT_TRUE(tRecord.aisGuardDead[0] && tRecord.aisGuardDead[1] && tRecord.aisGuardDead[2]);
    StartGame("Level1 Window quiet WinInput Playback:demorun");
    const Steps tFirstLoad = PlayLevel(OtherInput, 1, nTicks, &tFirst);
    ASSERT_NE(Game_ptGame, nullptr);
    Flow_SetRequest(FLOW_EVENT_GAME);
    QTask_Delete(&Game_ptGame->tQTask);
    for (int i = 0; i < 100 && App_IsRunning() && IsLevelLoaded(); i++) Tick(1);
    const Steps tSecondLoad = PlayLevel(OtherInput, 1, nTicks, &tAgain);
    FinalState tRestart{};
    Game_RestartLevel();
    const Steps tRestarted = PlayLevel(OtherInput, 1, nTicks, &tRestart);
    StopGame();
    EXPECT_EQ(tRestarted.azLines, tRecord.azLines) << "restarted";
    EXPECT_TRUE(tRestart == tRecorded) << "restarted";
    EXPECT_EQ(tFirstLoad.azLines, tRecord.azLines);
    EXPECT_EQ(tSecondLoad.azLines, tRecord.azLines) << "the level loaded again";
    EXPECT_TRUE(tFirst == tRecorded);
    EXPECT_TRUE(tAgain == tRecorded) << "the final state of the level loaded again";
}

// The recorded route through the whole mission: the guards by the house shot, the house entered,
// the rifle taken, the inner door's lock picked, the terminal hacked and the mission complete.
TEST_F(DemoReplay, TheRecordedRouteCompletesTheMission) {
    FinalState tRecorded{};
    const Steps tRecord = Play("Level1 Window quiet WinInput Record:demorun", RouteInput, 1, &tRecorded);
    std::string zLog;
    for (const std::string& z : tRecord.azLines) zLog += z + "\n";
    EXPECT_TRUE(tRecord.isAtHouse) << zLog;
    EXPECT_TRUE(tRecord.isOuterOpen) << zLog;
    EXPECT_TRUE(tRecord.isRifle) << zLog;
    EXPECT_TRUE(tRecord.isInnerOpen) << zLog;
    EXPECT_TRUE(tRecord.aisGuardDead[2]) << "the guard at the door " << zLog;
    EXPECT_TRUE(tRecord.isHacked) << zLog;
    EXPECT_TRUE(tRecord.isComplete) << zLog;
    // The score screen's step is logged once it shows; it does not yet (the player's mission score
    // record is not built), so it is not asked for here.
}

// The recording kept with the content (content/levels/replay: the input file and the steps its
// recording run logged), made again by the recording run of the route above when
// ZUL_WRITE_FIXTURES is set: played back at one and three frames a tick, it logs the kept steps
// through the whole mission and ends in the same state both times.
TEST_F(DemoReplay, TheKeptRecordingPlaysBackItsStepsThroughTheMission) {
    const std::string zKept = ZUL_SOURCE "/content/levels/replay/";
    const std::string zInput = "level1_route_Human0_Mission1.bin", zStepsFile = "level1_route_steps.txt";
    const char* zWrite = getenv("ZUL_WRITE_FIXTURES");
    if (zWrite && *zWrite) {
        FinalState tRecorded{};
        const Steps tRecord = Play("Level1 Window quiet WinInput Record:level1_route", RouteInput, 1, &tRecorded);
        ASSERT_TRUE(tRecord.isComplete) << "the recording run did not complete the mission";
        ASSERT_EQ(system(("mkdir -p '" + zKept + "' && cp " + zInput + " '" + zKept + zInput + "'").c_str()), 0);
        std::string zLog;
        for (const std::string& z : tRecord.azLines) zLog += z + "\n";
        ScratchFolder::Put(zKept + zStepsFile, zLog);
    } else {
        ASSERT_EQ(system(("cp '" + zKept + zInput + "' " + zInput).c_str()), 0) << "no kept recording in " << zKept;
    }
    std::vector<std::string> azKept;
    {
        std::istringstream tIn(ScratchFolder::Get(zKept + zStepsFile));
        for (std::string z; std::getline(tIn, z);)
            if (!z.empty()) azKept.push_back(z);
    }
    ASSERT_FALSE(azKept.empty()) << "no kept steps in " << zKept;
    FinalState tOne{}, tThree{};
    const Steps tPlayedOne = Play("Level1 Window quiet WinInput Playback:level1_route", OtherInput, 1, &tOne);
    const Steps tPlayedThree = Play("Level1 Window quiet WinInput Playback:level1_route", OtherInput, 3, &tThree);
    EXPECT_EQ(tPlayedOne.azLines, azKept) << "one frame a tick";
    EXPECT_EQ(tPlayedThree.azLines, azKept) << "three frames a tick";
    EXPECT_TRUE(tPlayedOne.isComplete) << "the mission is not complete";
    EXPECT_TRUE(tOne == tThree) << "the final states of the two playbacks";
}

}  // namespace
