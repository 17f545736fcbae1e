// The cameras benchmark. Prints, from the same run: the time of one tick of an animation task
// playing a looping 22-channel program into an animated camera (Relative on a moving object, and
// Aim from one object at another), against the same program played by a task with no target (the
// channel evaluation alone); the time per object per tick of 500 value smoothers that follow an
// ideal; and the CPU time of a menu frame with the background effect on the null device against
// the same frame without it. Aim: the camera's own part within 2x of its channel evaluation (the
// tick with the camera within 3x of the channels alone). The smoothers' reference is their step
// called straight over the same objects (ours does more: the event's dispatch to each task and its
// children's run). The two sides of each figure run in turn over rounds, the first alternating;
// each prints its median and the ratio's minimum, median and maximum.
#include <cstdio>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/tasktypedesc.h"
#include "gameplay/objects/editor/animcam.h"
#include "gameplay/objects/level/smoothqtask.h"
#include "menus/backgroundfx.h"
#include "menus/screen.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/display.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/anim/animtask.h"
#include "world/qobj.h"
#include "world/viewport.h"

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_turns.h"

enum { BENCH_TICKS = 20000, BENCH_ROUNDS = 7, BENCH_SMOOTHERS = 500, BENCH_FRAMES = 500 };

struct BenchMarker {
    QTask tQTask;
    Vector3d tPoint;
};

static void Bench_Target(QTask* p, void* x) {
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(x);
    r->tPosition = reinterpret_cast<BenchMarker*>(p)->tPoint;
    Matrix3_Identity(&r->tOrientation);
}

// A looping program: every channel set, one tick's wait, back to the start.
static void Bench_Program(AnimTask* a, int32 eMode) {
    AnimData& d = a->tData;
    int32 n = 0;
    d.atKeyframe[n++] = AnimKeyframe{9, 0.0f};
    const float av[ANIMCAM_CHANNELS] = {(float)eMode, 0, 1, 0, -4096, 2048, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32 i = 0; i < ANIMCAM_CHANNELS; i++) d.atKeyframe[n++] = AnimKeyframe{(uint8)i, av[i]};
    d.atKeyframe[n++] = AnimKeyframe{ANIMTASK_WAIT_CHANNEL, 1.0f};
    d.atKeyframe[n++] = AnimKeyframe{ANIMTASK_NEXT_CHANNEL, 0.0f};
    d.nKeyframes = n;
}

static double Bench_Ticks(QTask* ptTask, BenchMarker* m) {
    double vStart = NowNs();
    for (int i = 0; i < BENCH_TICKS; i++) {
        m->tPoint.vX += 1.0;
        QTask_TriggerOptionalQTaskEventNoContext(ptTask, QTASK_EVENT_RUN);
    }
    return (NowNs() - vStart) / BENCH_TICKS;
}

int main(void) {
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "cameras_bench: the start-up did not reach the systems\n");
        return 1;
    }
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    const QTaskHandlerRow atRows[] = {{QTASK_EVENT_GETCAMERATARGET, Bench_Target}};
    const TaskTypeDesc tDesc = {"BenchMarker", (int32)sizeof(BenchMarker), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
    uint16 eMarker = TaskTypeDesc_Register(&tDesc);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    BenchMarker* a = reinterpret_cast<BenchMarker*>(QTask_New(ptRoot, eMarker, nullptr, __FILE__, __LINE__));
    BenchMarker* b = reinterpret_cast<BenchMarker*>(QTask_New(ptRoot, eMarker, nullptr, __FILE__, __LINE__));
    a->tPoint = Vector3d{0, 0, 0};
    b->tPoint = Vector3d{40960, 40960, 4096};
    LevelQTaskID_Set(10, &a->tQTask);
    LevelQTaskID_Set(11, &b->tQTask);
    CameraChoice tChoice{};
    Camera_ResetCandidate(&tChoice);
    AnimCam* c = AnimCam_Create(ptRoot, &tChoice);
    c->anTargetID[0] = 10;
    c->anTargetID[1] = 11;
    LevelQTaskID_Set(20, &c->tCamTask.tQTask);

    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("cameras_bench: %d ticks a round, %d rounds a side in turn\n", BENCH_TICKS, BENCH_ROUNDS);
    for (int32 eMode : {ANIMCAM_RELATIVE, ANIMCAM_AIM}) {
        AnimTask* ptAlone = reinterpret_cast<AnimTask*>(QTask_New(ptRoot, AnimTask_GetType(), nullptr, __FILE__, __LINE__));
        AnimTask* ptPlay = reinterpret_cast<AnimTask*>(QTask_New(ptRoot, AnimTask_GetType(), nullptr, __FILE__, __LINE__));
        Bench_Program(ptAlone, eMode);
        Bench_Program(ptPlay, eMode);
        ptAlone->nTargetID = -1;
        ptPlay->nTargetID = 20;
        ptAlone->isRun = ptPlay->isRun = 1;
        std::vector<double> avAlone, avPlay;
        InTurns(
            BENCH_ROUNDS, [&](int) { avPlay.push_back(Bench_Ticks(&ptPlay->tQTask, a)); },
            [&](int) { avAlone.push_back(Bench_Ticks(&ptAlone->tQTask, a)); });
        const double vAlone = Median(avAlone), vPlay = Median(avPlay), vCamera = vPlay - vAlone;
        const char* zMode = eMode == ANIMCAM_AIM ? "Aim" : "Relative";
        printf("  %-8s channels alone %7.1f ns/tick, with the camera %7.1f ns/tick (medians): camera %6.1f ns = %.2fx its "
               "channel evaluation (aim: within 2x, a ratio within 3)\n",
               zMode, vAlone, vPlay, vCamera, vCamera / vAlone);
        PrintPair(eMode == ANIMCAM_AIM ? "  Aim: with the camera / channels alone" : "  Relative: with the camera / channels alone",
                  avPlay, avAlone, "ns/tick");
        QTask_Delete(&ptAlone->tQTask);
        QTask_Delete(&ptPlay->tQTask);
    }

    // 500 smoothers under one parent, rising and falling between 0 and 1.
    QTask* ptSmoothRoot = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    std::vector<SmoothQTask*> apSmooth;
    for (int i = 0; i < BENCH_SMOOTHERS; i++) {
        SmoothQTask* s =
            reinterpret_cast<SmoothQTask*>(QTask_New(ptSmoothRoot, SmoothQTask_GetTypeId(), nullptr, __FILE__, __LINE__));
        s->vIncrement = s->vDecrement = 0.001 * (1 + i % 7);
        s->vStep = 0.0;
        s->vInitialIdeal = (i & 1) ? 1.0 : 0.0;
        s->vRealValue = (i & 1) ? 0.0 : 1.0;
        apSmooth.push_back(s);
    }
    // Each round 2,000 ticks of the tasks' run and as many of their step called straight, in turn;
    // the ideals turn over every 500 ticks of either.
    std::vector<double> avSmooth, avStep;
    auto SmoothRound = [&](bool isTasks) {
        const int nTicks = 2000;
        double vStart = NowNs();
        for (int t = 0; t < nTicks; t++) {
            if (isTasks) {
                for (QTask* p = QTask_GetFirstChild(ptSmoothRoot); p; p = QTask_GetNextSibling(p))
                    QTask_TriggerOptionalQTaskEventNoContext(p, QTASK_EVENT_RUN);
            } else {
                for (SmoothQTask* s : apSmooth) SmoothQTask_Step(s, &s->tQTask);
            }
            if (t % 500 == 499)
                for (SmoothQTask* s : apSmooth) s->vInitialIdeal = 1.0 - s->vInitialIdeal;
        }
        (isTasks ? avSmooth : avStep).push_back((NowNs() - vStart) / nTicks / BENCH_SMOOTHERS);
    };
    InTurns(BENCH_ROUNDS, [&](int) { SmoothRound(true); }, [&](int) { SmoothRound(false); });
    printf("  %d SmoothQTasks: %.1f ns per object per tick (median); reference: their step called straight, %.1f ns\n",
           BENCH_SMOOTHERS, Median(avSmooth), Median(avStep));
    PrintPair("  SmoothQTask run / its step alone", avSmooth, avStep, "ns per object and tick");

    // The background effect: a frame (swap, one tick, the draw, the render) against an empty one.
    // It is registered with the game's screens, after the prefix started here.
    BackgroundFX_RegisterTaskType();
    BackgroundFX* f = BackgroundFX_New(ptRoot);
    if (!f) {
        fprintf(stderr, "cameras_bench: no background effect\n");
        return 1;
    }
    std::vector<double> avWith, avWithout;
    auto Frames = [&](int isFX) {
        double vStart = NowNs();
        for (int i = 0; i < BENCH_FRAMES; i++) {
            Display_SwapBuffers();
            if (isFX) {
                QTask_TriggerOptionalQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
                QTask_TriggerOptionalQTaskEvent(&f->tQTask, Screen_GetDrawEvent(), nullptr);
            }
            Display_RenderFrame();
        }
        (isFX ? avWith : avWithout).push_back((NowNs() - vStart) / BENCH_FRAMES / 1000.0);
    };
    InTurns(BENCH_ROUNDS, [&](int) { Frames(1); }, [&](int) { Frames(0); });
    const double vWith = Median(avWith), vWithout = Median(avWithout);
    printf("  BackgroundFX: %.1f us a frame with it, %.1f us without (medians): %.1f us of effect a frame (110 strips)\n",
           vWith, vWithout, vWith - vWithout);
    PrintPair("  BackgroundFX frame / an empty frame", avWith, avWithout, "us a frame");
    BackgroundFX_Delete(f);
    BackgroundFX_UnregisterTaskType();
    QTask_Delete(ptRoot);
    LevelQTaskID_ClearAll();
    TaskTypeDesc_Unregister(&eMarker);
    StartupPrefix::Stop();
    return 0;
}
