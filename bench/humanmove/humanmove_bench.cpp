// Human movement benchmark: 64 humans walk through a maze of walls standing on generated hills
// (1 km of terrain, 4 m samples). Each tick every human turns and takes its whole movement step:
// the move with the object pass, the ground pass (probe and light sample) and the human pass.
// Beside it, in the same run and in turn, the reference: the world traces those passes need, made
// directly for every human at its place - the object pass's batch of 28 segments (three rings of
// eight footprint segments and a move segment, and the head-room segment) and the ground pass's
// two probes - as World_TraceLines and World_ProbeNextZ calls. Figures in microseconds per human
// and tick; allocations through new during the humans' ticks are counted (there should be none).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "app/taskfiles.h"
#include "base/file.h"
#include "environment/terrain.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/humans/humanmove.h"
#include "support/box_world.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"
#include "world/worldquery.h"


namespace {

const double M = 4096.0;
const int kHumans = 64;
const int kTicksPerRound = 60;
const int kRounds = 12;

const char kLevel[] =
    "Task_DeclareParameters(\"Terrain\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\", \"World height\", "
    "\"Real32\");\n"
    "Task_DeclareParameters(\"TerrainMap\", \"ID\", \"Int32\", \"Map width\", \"Int32\", \"Map height\", \"Int32\", "
    "\"World width\", \"Real32\", \"World height\", \"Real32\");\n"
    "Task_DeclareParameters(\"TerrainMaterial\", \"ID\", \"Int32\", \"Texture scale\", \"Real32\");\n"
    "Task_New(1, \"Terrain\", \"ground\", 0, 0, 0, 1024, 1024,\n"
    "  Task_New(-1, \"TerrainMap\", \"\", 8, 256, 256, 1024, 1024),\n"
    "  Task_New(-1, \"TerrainMaterial\", \"\", 0, 16));\n";

// The ground height under a point, through the world's probe (the terrain answers it).
double GroundAt(World* ptWorld, double x, double y) {
    Vector3d p = {x, y, 200 * M};
    double vLength = -400 * M;
    TraceResult r{};
    World_ProbeNextZ(ptWorld, &p, &vLength, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    return r.isHit ? r.tHitPoint.vZ : 0.0;
}

// A maze of 8 x 8 cells of 8 m around the centre: the outer walls, and inside every cell a wall
// on its east or north side (alternating), each 6 m long, so that the cells open into each other.
void BuildMaze(TestBoxTypes* ptBoxes, QTask* ptRoot, World* ptWorld) {
    const double c = 8 * M, t = 0.2 * M, z0 = -80 * M, z1 = 80 * M, lo = -4 * c, hi = 4 * c;
    ptBoxes->Add(ptRoot, ptWorld, {lo - t, lo - t, z0}, {hi + t, lo, z1});
    ptBoxes->Add(ptRoot, ptWorld, {lo - t, hi, z0}, {hi + t, hi + t, z1});
    ptBoxes->Add(ptRoot, ptWorld, {lo - t, lo, z0}, {lo, hi, z1});
    ptBoxes->Add(ptRoot, ptWorld, {hi, lo, z0}, {hi + t, hi, z1});
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            double x = lo + j * c, y = lo + i * c;
            if ((i + j) % 2) ptBoxes->Add(ptRoot, ptWorld, {x + c - t / 2, y + M, z0}, {x + c + t / 2, y + 7 * M, z1});
            else ptBoxes->Add(ptRoot, ptWorld, {x + M, y + c - t / 2, z0}, {x + 7 * M, y + c + t / 2, z1});
        }
}

// The humans' walk: 1.5 m/s ahead; a human that a wall stopped turns for a few ticks.
struct Walker {
    Human* h;
    int nTurnTicks;
};

void TickHuman(Walker* w) {
    Human* h = w->h;
    if (h->State.bStateSignal & HUMAN_SIGNAL_WALL) w->nTurnTicks = 8;
    h->avChannel[0] = w->nTurnTicks > 0 ? 0.05f : 0.0f;
    if (w->nTurnTicks > 0) w->nTurnTicks--;
    Human_UpdateOrientation(h);
    Human_SetWalkVelocity(h, 1.5f * HUMAN_METRE_PER_SECOND, 1.5707964f);
    Human_Move(h);
}

// The traces of one human's passes at its place, made directly.
void TraceLikeTheHuman(World* ptWorld, Human* h) {
    static const float aFoot[8][2] = {{-409.6f, 409.6f}, {0, 409.6f},  {409.6f, 409.6f},  {409.6f, 0},
                                      {409.6f, -409.6f}, {0, -409.6f}, {-409.6f, -409.6f}, {-409.6f, 0}};
    static const float aHeight[3] = {1638.4f, 4096.0f, 6963.2f};
    const Vector3d S = *Human_GetPosition(h);
    const float* o = Human_GetOrientation(h)->avM;
    float fx = o[1], fy = o[4], n = std::sqrt(fx * fx + fy * fy);
    fx /= n, fy /= n;
    const float vStep = 1.5f * HUMAN_METRE_PER_SECOND;
    Vector3d atStart[HUMANCOLLIDE_OBJECT_SEGMENTS], atEnd[HUMANCOLLIDE_OBJECT_SEGMENTS];
    TraceResult atResult[HUMANCOLLIDE_OBJECT_SEGMENTS];
    int k = 0;
    for (float z : aHeight) {
        Vector3d B = {S.vX, S.vY, S.vZ + z};
        for (const float* p : aFoot) {
            float e = 1.0f + vStep / std::sqrt(p[0] * p[0] + p[1] * p[1]);
            double wx = p[0] * fy + p[1] * fx, wy = -p[0] * fx + p[1] * fy;
            atStart[k] = B;
            atEnd[k++] = Vector3d{B.vX + e * wx, B.vY + e * wy, B.vZ};
        }
        atStart[k] = B;
        atEnd[k++] = Vector3d{B.vX + 409.6 * fx, B.vY + 409.6 * fy, B.vZ};
    }
    atStart[k] = Vector3d{S.vX, S.vY, S.vZ + 409.6};
    atEnd[k++] = Vector3d{S.vX, S.vY, S.vZ + 10649.6};
    WorldFilterRecord tFilter{1, &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask};
    World_TraceLines(ptWorld, atStart, atEnd, atResult, k, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    Vector3d atPoint[2] = {S, S};
    const double avLength[2] = {-40960.0, 8192.0};
    TraceResult atProbe[2];
    tFilter.bResult = 1;
    World_ProbeNextZ(ptWorld, atPoint, avLength, atProbe, 2, ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main() {
    char zTemp[] = "/tmp/humanmovebench.XXXXXX";
    if (!mkdtemp(zTemp)) return 1;
    std::filesystem::current_path(zTemp);
    std::filesystem::create_directory_symlink(ZUL_BENCH_HEIGHTMAPS, "heightmaps");
    std::ofstream("objects.qsc") << kLevel;
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        printf("the start-up did not reach its last row\n");
        return 1;
    }
    ObjectEvents_Register();
    Human_RegisterTaskTypes();
    TestBoxTypes tBoxes;
    tBoxes.Register();
    File_RegisterAlias("MISSION:", "LOCAL:");
    World* ptWorld = World_Create(256);
    World_ptCurrentWorld = ptWorld;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    if (!Level_RunScript("objects.qsc", ptRoot, 0)) {
        printf("the level did not load: %s\n", Level_GetLastError());
        return 1;
    }
    BuildMaze(&tBoxes, ptRoot, ptWorld);

    std::vector<Walker> atWalkers;
    for (int i = 0; i < kHumans; i++) {
        Human* h = Human_From(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        ModelObj* m = &h->tBoneDynCubeObj.tModelObj;
        m->ptWorld = ptWorld;
        double x = (-28 + (i % 8) * 8) * M, y = (-28 + (i / 8) * 8) * M;
        Vector3d p = {x, y, GroundAt(ptWorld, x, y)};
        if (!DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_AddObject(ptWorld, &m->tDynCubeObj, &p, 2048.0f, 1);
        h->isInWorld = 1;
        h->isObjectCollision = h->isHumanCollision = 1;
        Human_SetPosition(h, &p);
        Human_SetYaw(h, 0.7f * (float)i);
        atWalkers.push_back({h, 0});
    }
    for (int t = 0; t < 30; t++)
        for (Walker& w : atWalkers) TickHuman(&w);

    std::vector<double> avOurs, avTraces;
    long nNews = 0;
    int nOnGround = 0;
    for (int r = 0; r < kRounds; r++) {
        long nBefore = g_nBenchNews;
        double t0 = Now();
        for (int t = 0; t < kTicksPerRound; t++)
            for (Walker& w : atWalkers) TickHuman(&w);
        double t1 = Now();
        nNews += g_nBenchNews - nBefore;
        for (int t = 0; t < kTicksPerRound; t++)
            for (Walker& w : atWalkers) TraceLikeTheHuman(ptWorld, w.h);
        double t2 = Now();
        avOurs.push_back((t1 - t0) * 1e6 / (kTicksPerRound * kHumans));
        avTraces.push_back((t2 - t1) * 1e6 / (kTicksPerRound * kHumans));
    }
    double vSpread = 0;
    for (Walker& w : atWalkers) {
        nOnGround += (w.h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) != 0;
        const Vector3d* p = Human_GetPosition(w.h);
        vSpread = std::fmax(vSpread, std::fmax(std::fabs(p->vX), std::fabs(p->vY)) / M);
    }
    printf("human movement: %d humans on generated hills in a maze of 8 x 8 cells, %d ticks a round\n", kHumans,
           kTicksPerRound);
    PrintPair("human tick (turn, move, 3 passes)", avOurs, avTraces, "us per human and tick");
    printf("  reference: the passes' traces made directly (28-segment batch and 2 ground probes)\n");
    printf("  allocations during the humans' ticks: %ld; on the ground at the end: %d of %d; farthest %.1f m\n",
           nNews, nOnGround, kHumans, vSpread);

    QTask_Delete(ptRoot);
    World_ptCurrentWorld = nullptr;
    World_Delete(ptWorld);
    File_UnregisterAlias("MISSION:");
    tBoxes.Unregister();
    Human_UnregisterTaskTypes();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(zTemp);
    return 0;
}
