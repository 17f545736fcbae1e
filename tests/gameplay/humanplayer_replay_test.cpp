// The demo level played from a scripted input while the player's input is recorded, then loaded
// again and played back from the recording: the player's position, orientation, view angles and
// inventory and the game's three random words are the same at every tick, whether one frame or
// three frames are drawn per tick (the frames between ticks change no game state). The game runs
// on a virtual clock, so each run makes the same ticks and frames.
#include "game/demolevel_fixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/flow.h"
#include "app/flowclock.h"
#include "app/input.h"
#include "app/timer.h"
#include "environment/water.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/weapons/handler/weaponhandler.h"

namespace {

int64 g_nNow = 0;
int64 VirtualClock() { return g_nNow; }

// The scripted keys and mouse of one tick: turning and looking around, a walk-run toggle, the
// weapon keys, a stance key, fire.
int g_nScriptTick = 0;
void ScriptedInput(InputRecord* r, QTask*) {
    const int t = g_nScriptTick++;
    r->vX = (t % 90 < 40) ? 0.4f : (t % 90 < 60 ? -0.3f : 0.0f);
    r->vY = (t % 50 < 10) ? 0.2f : (t % 50 < 20 ? -0.2f : 0.0f);
    r->nFlags = 0;
    r->nBits = 0;
    if (t % 120 >= 100) r->nFlags |= 0x200;      // turn right key
    if (t % 70 == 5) r->nFlags |= 0x4000;         // toggle walk and run
    if (t % 40 == 20) r->nFlags |= 0x200000;      // next weapon
    if (t % 97 == 30) r->nBits |= 0x1u << 1;      // weapon category 2
    if (t > 400 && t % 60 < 3) r->nFlags |= 0x80000;  // fire
}
// A walk forward with a jump now and then (walk-run toggled at the start), then, from tick 300 when
// the test has put the player into the lake, a swim forward.
void WalkJumpSwimInput(InputRecord* r, QTask*) {
    const int t = g_nScriptTick++;
    r->vX = (t % 100 < 20) ? 0.1f : 0.0f;
    r->vY = 0.0f;
    r->nBits = 0;
    r->nFlags = 0x4;                                  // forwards
    if (t == 2) r->nFlags |= 0x4000;                  // toggle walk and run: a walk
    if (t > 60 && t < 300 && t % 50 == 0) r->nFlags |= 0x800;  // jump
    if (t % 120 >= 110) r->nFlags &= ~0x4u;           // a pause
}
// Called with each tick's number before it runs (both runs alike); null for none.
void (*g_pfBeforeTick)(int nTick) = nullptr;
// Tick 300: the player is put into the middle of the demo's lake, 2 m under its surface.
void IntoTheLake(int nTick) {
    if (nTick != 300 || !HumanPlayer_GetCurrent() || !Water_Get(0)) return;
    Vector3d tIn = Water_Get(0)->tObj.tQObj.tPosition;
    tIn.vZ -= 2.0 * 4096.0;
    Human_SetPosition(&HumanPlayer_GetCurrent()->tHuman, &tIn);
}

// The live input of a playback run: something else, which the file's records must override.
void OtherInput(InputRecord* r, QTask*) {
    r->vX = -0.7f;
    r->vY = 0.5f;
    r->nFlags = 0x4 | 0x800;
    r->nBits = 0;
}

struct TickState {
    double avPosition[3];
    int32 nBodyState;
    float avOrientation[9];
    float avAngles[6];
    int32 anWeapons[16][4];
    int32 anAmmo[8];
    int32 nShown, nActive;
    uint32 anRandom[3];
    bool operator==(const TickState& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

class HumanPlayerReplayTest : public DemoLevel {
protected:
    static const int TICKS = 600;

    void SetUp() override {
        MakeFolder();
        Timer_SetClock(VirtualClock);
        g_nNow = 1000;
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
    }
    // One pass made a tick (the clock stands one millisecond past the tick's due time), then the
    // frames; false when the pass drew instead (a tick's pass clears the frame-since-tick flag).
    bool Tick(int nFrames) {
        g_nNow += FlowClock_GetDueTime(Flow_GetClock()) + 1 - Timer_GetTime();  // the timer counts from its base
        App_Frame();
        const bool isTick = Flow_GetClock()->isFrameSinceTick == 0;
        for (int i = 0; i < nFrames && App_IsRunning(); i++) {
            if (i > 0) Flow_GetClock()->isExtraFrames = 1;  // the frames between ticks
            App_Frame();
        }
        return isTick;
    }
    // The game started with the options, its level loaded in ticks of one frame each, the port's
    // live input given by pfInput, then TICKS ticks of nFrames frames with the player's state after
    // each.
    std::vector<TickState> Play(const char* zCmdLine, InputHandler pfInput, int nFrames) {
        std::vector<TickState> atStates;
        // The water's memory of its last splash and its generator live in the process: each run
        // starts them as a fresh game does.
        Water_ForgetRipples();
        Water_ResetRandom();
        StartGame(zCmdLine);
        for (int i = 0; i < 2000 && App_IsRunning() && !(IsLevelLoaded() && HumanPlayer_GetCurrent()); i++) Tick(1);
        EXPECT_NE(HumanPlayer_GetCurrent(), nullptr) << "the demo level has its player";
        if (!HumanPlayer_GetCurrent()) return atStates;
        g_nScriptTick = 0;
        InputPort_Get(0)->tRecord.pfHandler = pfInput;
        const int32 nFramesBefore = Flow_GetFrames();
        for (int t = 0; t < TICKS && App_IsRunning(); t++) {
            if (g_pfBeforeTick) g_pfBeforeTick(t);
            EXPECT_TRUE(Tick(nFrames)) << "tick " << t;
            if (!HumanPlayer_GetCurrent()) break;
            atStates.push_back(State());
        }
        EXPECT_EQ(Flow_GetFrames() - nFramesBefore, TICKS * nFrames) << "frames drawn";
        StopGame();
        return atStates;
    }
    static TickState State() {
        TickState s;
        memset(&s, 0, sizeof(s));
        HumanPlayer* p = HumanPlayer_GetCurrent();
        Human* h = &p->tHuman;
        const Vector3d* ptPosition = Human_GetPosition(h);
        s.avPosition[0] = ptPosition->vX;
        s.avPosition[1] = ptPosition->vY;
        s.avPosition[2] = ptPosition->vZ;
        s.nBodyState = h->State.nStateState;
        memcpy(s.avOrientation, Human_GetOrientation(h)->avM, sizeof(s.avOrientation));
        const float avAngles[6] = {h->vAlpha, h->vIdealAlpha, h->vBeta, h->vIdealBeta, h->vGamma, h->vIdealGamma};
        memcpy(s.avAngles, avAngles, sizeof(avAngles));
        WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler);
        if (ptHandler) {
            int n = 0;
            for (Node* q = List_First(&ptHandler->tWeaponTypeList); q && n < 16; q = List_Next(q), n++) {
                WeaponItem* i = reinterpret_cast<WeaponItem*>(q);
                s.anWeapons[n][0] = i->nWeaponTypeID;
                s.anWeapons[n][1] = i->isActive;
                s.anWeapons[n][2] = i->anLoaded[0];
                s.anWeapons[n][3] = i->anLoaded[1];
            }
            n = 0;
            for (Node* q = List_First(&ptHandler->tAmmoTypeList); q && n < 8; q = List_Next(q), n++)
                s.anAmmo[n] = reinterpret_cast<AmmoItem*>(q)->nAmmoCount;
            s.nShown = Weapon_GetItemIndex(ptHandler, ptHandler->ptShownItem);
            s.nActive = Weapon_GetItemIndex(ptHandler, ptHandler->ptActiveItem);
        }
        memcpy(s.anRandom, Game_GetRandomState(), sizeof(s.anRandom));
        return s;
    }
    static void ExpectSame(const std::vector<TickState>& a, const std::vector<TickState>& b, const char* zRun) {
        ASSERT_EQ(a.size(), b.size()) << zRun;
        for (size_t t = 0; t < a.size(); t++) {
            if (a[t] == b[t]) continue;
            ADD_FAILURE() << zRun << ": the first tick that differs is " << t << " (position "
                          << a[t].avPosition[0] << ", " << a[t].avPosition[1] << ", " << a[t].avPosition[2] << " against "
                          << b[t].avPosition[0] << ", " << b[t].avPosition[1] << ", " << b[t].avPosition[2]
                          << "; yaw " << a[t].avAngles[4] << " against " << b[t].avAngles[4] << ")";
            return;
        }
    }
};

TEST_F(HumanPlayerReplayTest, APlayedBackRecordingReplaysTheLevelWhateverTheFramesPerTick) {
    const std::vector<TickState> atRecorded = Play("Level1 Window quiet WinInput Record:run1", ScriptedInput, 1);
    ASSERT_EQ(atRecorded.size(), (size_t)TICKS);
    FILE* f = fopen("run1_Human0_Mission1.bin", "rb");
    ASSERT_NE(f, nullptr) << "the recording is named by the prefix, the player's id and the mission";
    fseek(f, 0, SEEK_END);
    const long nSize = ftell(f);
    fclose(f);
    EXPECT_EQ(nSize % 252, 0);
    EXPECT_GE(nSize, 252L * TICKS);
    // The scripted input moved the player: the run shows something.
    EXPECT_NE(atRecorded.front().avAngles[4], atRecorded.back().avAngles[4]);

    ExpectSame(atRecorded, Play("Level1 Window quiet WinInput Playback:run1", OtherInput, 1), "one frame a tick");
    ExpectSame(atRecorded, Play("Level1 Window quiet WinInput Playback:run1", OtherInput, 3), "three frames a tick");
}

TEST_F(HumanPlayerReplayTest, AWalkAJumpAndASwimReplayToTheSamePositions) {
    g_pfBeforeTick = IntoTheLake;
    const std::vector<TickState> atRecorded = Play("Level1 Window quiet WinInput Record:move1", WalkJumpSwimInput, 1);
    ASSERT_EQ(atRecorded.size(), (size_t)TICKS);
    bool isWalked = false, isJumped = false, isSwum = false;
    for (const TickState& s : atRecorded) {
        isWalked |= s.nBodyState == HUMANPLAYER_STATE_WALK_FORWARD;
        isJumped |= s.nBodyState == HUMANPLAYER_STATE_JUMP;
        isSwum |= s.nBodyState == HUMANPLAYER_STATE_SWIM;
    }
    EXPECT_TRUE(isWalked) << "walked";
    EXPECT_TRUE(isJumped) << "jumped";
    EXPECT_TRUE(isSwum) << "swam";
    ExpectSame(atRecorded, Play("Level1 Window quiet WinInput Playback:move1", OtherInput, 1), "walk, jump and swim");
    g_pfBeforeTick = nullptr;
}

}  // namespace
