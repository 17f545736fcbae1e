// Human camera benchmark: a human walks a circle in a room of 12 x 12 m with pillars and a low
// roof, its view computed each tick; the game's camera follows it, and each drawn frame costs the
// camera's tick run (the human's camera answer, the picture, the push-out of an orbit) plus its
// frame run (the same from the frame answer, on a copy). Measured in mode 1 (the eyes) and mode 3
// (the steered orbit), in turn with the reference: World_TraceLines of the twelve push-out lines
// from the orbit's place, made directly. Figures in microseconds per frame. Aim: under 200 us per
// frame in mode 3.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../bench_process.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "support/box_world.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

const double M = 4096.0;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
const int kFramesPerRound = 300;
const int kRounds = 12;

void BuildRoom(TestBoxTypes* ptBoxes, QTask* ptRoot, World* ptWorld) {
    const double h = 6 * M, t = 0.3 * M, z1 = 2.6 * M;
    ptBoxes->Add(ptRoot, ptWorld, {-h - t, -h - t, -t}, {h + t, h + t, 0});     // floor
    ptBoxes->Add(ptRoot, ptWorld, {-h - t, -h - t, z1}, {h + t, h + t, z1 + t});  // roof
    ptBoxes->Add(ptRoot, ptWorld, {-h - t, -h - t, 0}, {h + t, -h, z1});
    ptBoxes->Add(ptRoot, ptWorld, {-h - t, h, 0}, {h + t, h + t, z1});
    ptBoxes->Add(ptRoot, ptWorld, {-h - t, -h, 0}, {-h, h, z1});
    ptBoxes->Add(ptRoot, ptWorld, {h, -h, 0}, {h + t, h, z1});
    for (int i = 0; i < 4; i++) {
        const double x = (i % 2 ? 2.5 : -2.5) * M, y = (i / 2 ? 2.5 : -2.5) * M;
        ptBoxes->Add(ptRoot, ptWorld, {x - 0.3 * M, y - 0.3 * M, 0}, {x + 0.3 * M, y + 0.3 * M, z1});
    }
}

// The human a step further round its circle of 4 m, facing along it.
void Walk(Human* h, int nTick) {
    const double a = nTick * 0.02;
    ModelObj* m = &h->tBoneDynCubeObj.tModelObj;
    const Vector3d p = {4 * M * cos(a), 4 * M * sin(a), 0};
    World_MoveObject(m->ptWorld, &m->tDynCubeObj, &p, 2048.0f);
    h->vGamma = (float)a;
    Math_MatrixRotation(&m->tOrientation, 0, 0, h->vGamma);
}

const float kIcosahedron[12][3] = {
    {0, 0.525731f, 0.850651f},  {0, 0.525731f, -0.850651f},  {0, -0.525731f, 0.850651f},  {0, -0.525731f, -0.850651f},
    {0.850651f, 0, 0.525731f},  {0.850651f, 0, -0.525731f},  {-0.850651f, 0, 0.525731f},  {-0.850651f, 0, -0.525731f},
    {0.525731f, 0.850651f, 0},  {0.525731f, -0.850651f, 0},  {-0.525731f, 0.850651f, 0},  {-0.525731f, -0.850651f, 0},
};

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        printf("the start-up did not reach its last row\n");
        return 1;
    }
    ObjectEvents_Register();
    HumanView_RegisterTaskType();
    HumanCamera_RegisterTaskType();
    Human_RegisterTaskTypes();
    TestBoxTypes tBoxes;
    tBoxes.Register();
    World* ptWorld = World_Create(64);
    World_ptCurrentWorld = ptWorld;
    static Game tGame{};
    Camera_ResetCandidate(&tGame.tCamera);
    tGame.ptWorld = ptWorld;
    Game_ptGame = &tGame;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    BuildRoom(&tBoxes, ptRoot, ptWorld);
    Human* h = Human_From(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
    HumanView* v = HumanView_FromHuman(h);
    h->tBoneDynCubeObj.tModelObj.ptWorld = ptWorld;
    HumanCamera* c = HumanCamera_New(ptRoot, &tGame.tCamera);
    HumanCamera_AttachToHuman(c, &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask);

    printf("human camera: a human walking a circle in a 12 x 12 m room with pillars, %d frames a round\n",
           kFramesPerRound);
    int nTick = 0;
    for (int32 eMode : {HUMANCAMERA_MODE_EYES, HUMANCAMERA_MODE_STEERED_ORBIT}) {
        h->eHumanCameraMode = eMode;
        std::vector<double> avOurs, avTraces;
        for (int r = 0; r < kRounds; r++) {
            const double t0 = Now();
            for (int f = 0; f < kFramesPerRound; f++) {
                Walk(h, nTick++);
                HumanView_Update(v, h);
                HumanView_ComputeCamera(v, h, 1);
                HumanCamera_Run(c);
                HumanCamera_RunFrame(c);
            }
            const double t1 = Now();
            Vector3d atStart[12], atEnd[12];
            TraceResult atHit[12];
            for (int f = 0; f < kFramesPerRound; f++) {
                const Vector3d p = c->tPos;
                for (int i = 0; i < 12; i++) {
                    atStart[i] = p;
                    atEnd[i] = {p.vX + kIcosahedron[i][0] * 2048.0, p.vY + kIcosahedron[i][1] * 2048.0,
                                p.vZ + kIcosahedron[i][2] * 2048.0};
                }
                memset(atHit, 0, sizeof(atHit));
                World_TraceLines(ptWorld, atStart, atEnd, atHit, 12, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
            }
            const double t2 = Now();
            avOurs.push_back((t1 - t0) * 1e6 / kFramesPerRound);
            avTraces.push_back((t2 - t1) * 1e6 / kFramesPerRound);
        }
        PrintPair(eMode == HUMANCAMERA_MODE_EYES ? "mode 1 (eyes): tick run + frame run" : "mode 3 (steered orbit): tick run + frame run",
                  avOurs, avTraces, "us per frame");
    }
    printf("  reference: World_TraceLines of the twelve push-out lines from the camera, made directly\n");

    QTask_Delete(ptRoot);
    Game_ptGame = nullptr;
    World_ptCurrentWorld = nullptr;
    World_Delete(ptWorld);
    tBoxes.Unregister();
    Human_UnregisterTaskTypes();
    HumanCamera_UnregisterTaskType();
    HumanView_UnregisterTaskType();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    return 0;
}
