// Security camera benchmark. Prints each figure next to its reference from the same run:
//  - 20 cameras on posts round a 60 m courtyard crossed by eight walls (sight boxes), sweeping,
//    following and counting down on 32 Humans that walk up and down it: each camera's whole tick
//    (the holder's expression, the lens's blink, sweep, tracking, beeps and its detection list);
//  - the reference (the floor): the same cameras' detection lists updated alone from their views.
//  - the view cone of one camera drawn on a draw target that keeps nothing: 12 traced rays and 11
//    mapped triangles; its reference is the same 12 rays traced alone (the drawing does more: the
//    event to the lens, the 11 triangles mapped and handed to the target).
// The two sides of each figure run in turn over rounds, the first alternating; each prints its
// median and the ratio's minimum, median and maximum. Aim: the camera adds under 30 % to its
// detection.
#include <cmath>
#include <cstdio>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_tickrounds.h"
#include "../bench_turns.h"
#include "app/taskparams.h"
#include "app/taskfiles.h"
#include "base/mem.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/objects/alarm/scamera_internal.h"
#include "support/sight_room.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kCameras = 20;
const int kHumans = 32;
const int kRounds = 10;
const int kRoundTicks = 300;
const int kWarmTicks = 40;
const double kMetre = 4096.0;

int32 g_nClock = 0;
int32 ReadClock() { return g_nClock; }

const ComputerDrawTarget kNothing = {
    [](const Font*, int32, float, float, float, float, float, float, float, uint32) {},
    [](int32, const float*, float, float, float, float, float, float, float, float, float, float, uint32) {},
    [](const Font*, const float*, float, float, float, float, float, uint32) {},
    [](const float*, float, uint32) {},
    [](const char*, float, float, float) {},
};

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    ObjectEvents_Register();
    AIDetection_Register();
    Human_RegisterTaskTypes();
    AIDetection_RegisterHuman(Human_GetTaskType());
    AIDetection_SetClocks(ReadClock, ReadClock);
    ComputerObject_RegisterTaskType();
    SCamera_RegisterTaskType();
    ComputerObject_SetDrawTarget(&kNothing);
    {
        SightRoom tRoom;
        tRoom.Register();
        World_ptCurrentWorld = World_Create(64);
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptPeople = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        for (int i = 0; i < 8; i++) {
            const double y = -24.0 + 7.0 * i, x0 = -30.0 + (i % 3) * 8.0;
            tRoom.Add(ptRoot, World_ptCurrentWorld, {x0, y, 0.0}, {x0 + 22.0, y + 0.3, 2.0});
        }
        std::vector<Human*> aptHuman;
        for (int i = 0; i < kHumans; i++) {
            Human* h = reinterpret_cast<Human*>(QTask_New(ptPeople, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
            *Human_GetPosition(h) = {(-28.0 + (i % 8) * 8.0) * kMetre, (-28.0 + (i / 8) * 16.0) * kMetre, 0.0};
            h->isInWorld = 1;
            h->isDead = 0;
            h->eTeam = HUMAN_TEAM_GOOD;
            aptHuman.push_back(h);
        }
        std::vector<SCamera*> aptCamera;
        for (int i = 0; i < kCameras; i++) {
            SCamera* c = reinterpret_cast<SCamera*>(QTask_New(ptRoot, SCamera_GetTaskType(), nullptr, __FILE__, __LINE__));
            const double a = 2.0 * M_PI * i / kCameras;
            c->tHolderPosition = {32.0 * std::cos(a) * kMetre, 32.0 * std::sin(a) * kMetre, 3.0 * kMetre};
            c->vHolderGamma = (float)(a + M_PI / 2.0);  // facing the middle
            c->vViewconeLength = 30.0f;
            c->vCameraAlpha = -0.15f;
            c->tOnExpression.zSource = static_cast<char*>(MEM_ALLOC(2, 1));
            c->tOnExpression.zSource[0] = '1';
            c->tOnExpression.zSource[1] = 0;
            QTask_TriggerQTaskEvent(&c->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                    TaskParams_GetUpdateInternalDataEvent(), nullptr);
            aptCamera.push_back(c);
        }
        auto Walk = [&](int nTick) {
            for (int i = 0; i < kHumans; i++)
                Human_GetPosition(aptHuman[i])->vX += ((nTick / 60 + i) % 2 ? 1.0 : -1.0) * 0.05 * kMetre;
        };
        auto Cameras = [&](int nTick) {
            Walk(nTick);
            for (SCamera* c : aptCamera)
                QTask_TriggerQTaskEventNoContext(&c->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
            g_nClock++;
        };
        for (int t = 0; t < kWarmTicks; t++) Cameras(t);
        // The floor: the detection lists alone, from the same views.
        auto Floor = [&](int nTick) {
            Walk(nTick);
            for (SCamera* c : aptCamera)
                AIDetection_Update(&c->ptLens->tDetection, &c->ptLens->tView,
                                   &c->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, 1);
            g_nClock++;
        };
        // The cameras and the floor in turn over rounds, the humans walking on through both; ns per
        // camera and tick, allocations summed over the cameras' rounds.
        AllocCount tCount;
        int nTick = kWarmTicks;
        std::vector<double> avCamera, avFloor;
        auto CameraRound = [&](int) { TimedTicks(kRoundTicks, kCameras, &avCamera, &tCount, [&] { Cameras(nTick++); }); };
        auto FloorRound = [&](int) { TimedTicks(kRoundTicks, kCameras, &avFloor, nullptr, [&] { Floor(nTick++); }); };
        InTurns(kRounds, CameraRound, FloorRound);
        const double vCamera = Median(avCamera), vFloor = Median(avFloor);
        int nTracking = 0, nDetecting = 0;
        for (SCamera* c : aptCamera) {
            nTracking += SCameraLens_GetTrackedTarget(c->ptLens) != nullptr;
            nDetecting += c->isDetection;
        }

        // The cone of every camera, drawn, against its 12 rays traced alone, in turn over rounds.
        const Vector3d tOrigin = {0, 0, 900000.0};
        const Matrix3 tAxes = {{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};
        ComputerDrawRecord r{};
        r.ptOrigin = &tOrigin;
        r.ptAxes = &tAxes;
        r.vZoom = 1.0f;
        r.vScreenWidth = 640;
        r.vScreenHeight = 480;
        const int kConesARound = 25;
        std::vector<double> avCone, avRays;
        double vSink = 0.0;
        auto ConeRound = [&](int) {
            double t0 = NowNs();
            for (int t = 0; t < kConesARound; t++)
                for (SCamera* c : aptCamera) {
                    SCameraLens_ShowConeThisFrame(c->ptLens);
                    QTask_TriggerQTaskEvent(&c->ptLens->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                            ComputerObject_GetConeEvent(), &r);
                }
            avCone.push_back((NowNs() - t0) / ((double)kConesARound * kCameras));
        };
        auto RaysRound = [&](int) {
            double t0 = NowNs();
            for (int t = 0; t < kConesARound; t++)
                for (SCamera* c : aptCamera) {
                    Vector3d tEye, atEnd[12];
                    SCameraLens_ConeRays(c->ptLens, &tEye, atEnd);
                    vSink += atEnd[t % 12].vX;
                }
            avRays.push_back((NowNs() - t0) / ((double)kConesARound * kCameras));
        };
        InTurns(kRounds, ConeRound, RaysRound);
        const double vCone = Median(avCone);
        const int kTicks = kRounds * kRoundTicks;

        printf("Security cameras, %d cameras, %d humans, a courtyard with 8 walls, %d rounds of %d ticks a side (%d ticks):\n",
               kCameras, kHumans, kRounds, kRoundTicks, kTicks);
        printf("  camera tick (expression, sweep, tracking, beeps, detection): %8.0f ns per camera and tick (median)\n", vCamera);
        printf("  floor: the detection list's update alone:                   %8.0f ns per camera and tick (median)\n", vFloor);
        printf("  the camera adds %.0f %% to its detection (medians; aim: under 30 %%, a ratio below 1.3)\n",
               100.0 * (vCamera - vFloor) / vFloor);
        PrintPair("  camera tick / its detection alone", avCamera, avFloor, "ns per camera and tick");
        printf("  cameras tracking at the end: %d, detecting: %d; allocations by new in the timed ticks: %ld\n",
               nTracking, nDetecting, tCount.nNews);
        printf("  view cone drawn (12 traced rays, 11 triangles, null target): %8.0f ns per camera (median); reference: the 12 rays traced alone, %.0f ns%s\n",
               vCone, Median(avRays), vSink == 42.0 ? " " : "");
        PrintPair("  view cone drawn / its rays traced alone", avCone, avRays, "ns per camera");
        QTask_Delete(ptPeople);
        QTask_Delete(ptRoot);
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        tRoom.Unregister();
    }
    ComputerObject_SetDrawTarget(nullptr);
    SCamera_UnregisterTaskType();
    ComputerObject_UnregisterTaskType();
    AIDetection_SetClocks(nullptr, nullptr);
    Human_UnregisterTaskTypes();
    AIDetection_Unregister();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    return 0;
}
