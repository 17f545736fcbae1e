// Model collision benchmark. Prints the figure next to its reference from the same run and their
// ratio (reference / ours: at least 50 is the aim):
//  - 128-segment trace batches (segments of 20 to 60 m in random directions) through
//    World_TraceLines against 2,000 rigid model objects placed over 400 x 400 x 20 m, whose models
//    are four generated cylinders of 5,000 collision triangles each, converted by zarvel in a
//    scratch folder when the benchmark starts: the octree, the object cube and the sphere tree;
//  - the reference: every segment against every triangle of every object (the same polygon test in
//    each object's model frame), which must find the same nearest hits.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "world/modelobj.h"
#include "world/rigidcollision.h"
#include "world/rigidmodelobj.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "../bench_models.h"
#include "../bench_process.h"
#include "../bench_turns.h"

#define BENCH_MODELS 4
#define BENCH_OBJECTS 2000
#define BENCH_SEGMENTS 128

static bool Bench_MakePackage(void) {
    std::string zScript = "SetTargetPlatform(\"PC\");\nSetModelDirectory(\"models\");\nSetTextureDirectory(\"textures\");\n";
    for (int i = 0; i < BENCH_MODELS; i++) {
        // 1,250 segments: 2,500 side triangles and 2,500 in the two caps; 2 to 5 m tall.
        std::string zName = "c" + std::to_string(i);
        std::string zCommand = "python3 " ZUL_MODELGEN " " + zName + ".mef --clockwise --scale 4096 cyl:1," +
                               std::to_string(2 + i) + ",1250@0,0,0:stone_m03";
        if (system(zCommand.c_str()) != 0) return false;
        zScript += "CreateCompleteModelRigid(\"" + zName + "\");\n";
    }
    zScript += "BuildStatic(\"bench\");\n";
    return BenchModels_Convert(zScript);
}

// The nearest hit distance of one segment against every triangle of one object, or -1.
static double Bench_BruteForce(const RigidDynCubeObj* ptObject, const Vector3d& S, const Vector3d& E) {
    const ModelObj* m = &ptObject->tModelObj;
    CollisionSetView tSet;
    if (!RigidCollision_GetSet(ModelObj_GetFirstHeader(m->ptModel), 0, &tSet)) return -1;
    const Vector3d& o = m->tDynCubeObj.tQObj.tPosition;
    Vector3 ws{(float)(S.vX - o.vX), (float)(S.vY - o.vY), (float)(S.vZ - o.vZ)}, we{(float)(E.vX - o.vX), (float)(E.vY - o.vY), (float)(E.vZ - o.vZ)};
    Vector3 s, e;
    ModelObj_MulVectorTransposed(&s, &m->tOrientation, &ws);
    ModelObj_MulVectorTransposed(&e, &m->tOrientation, &we);
    Vector3 d{e.vX - s.vX, e.vY - s.vY, e.vZ - s.vZ};
    CollisionBox tBox;
    CollisionBox_Span(&tBox, &s, &e, RIGIDCOLLISION_TIE_DISTANCE);
    double vBest = -1;
    for (uint32 p = 0; p < tSet.nPolygons; p++) {
        uint16 nMaterial;
        Vector3 A, B, C;
        RigidCollision_GetTriangle(&tSet, p, &A, &B, &C, &nMaterial);
        PolygonHit tHit;
        if (!RigidCollision_TestPolygon(&A, &B, &C, &s, &d, &tBox, &tHit)) continue;
        double v = tHit.t * Vector3_Length(&d);
        if (vBest < 0 || v < vBest) vBest = v;
    }
    return vBest;
}

int main(void) {
    char zTemplate[] = "/tmp/zulcollisionbench.XXXXXX";
    if (!BenchModels_Open(zTemplate, Bench_MakePackage, "4 models of 5,000 triangles")) return 1;
    MTPFile* ptFile = MTP_LoadFile("bench");
    RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetInitModelsMethod(), nullptr);

    Attachment_DefineEvents();
    World* ptWorld = World_Create(3500);
    float avStone[4] = {0.0f, 0, 0, 1};
    ptWorld->apQMaterial[3] = avStone;
    World_ptCurrentWorld = ptWorld;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);

    std::mt19937 rng(42);
    std::uniform_real_distribution<double> xz(-200 * 4096.0, 200 * 4096.0), y(0, 20 * 4096.0), a(0, 6.2831853);
    std::vector<RigidDynCubeObj*> apObjects;
    for (int i = 0; i < BENCH_OBJECTS; i++) {
        RigidCreateInfo tInfo{};
        std::string zName = "c" + std::to_string(i % BENCH_MODELS);
        tInfo.pzModel = zName.c_str();
        tInfo.ptWorld = ptWorld;
        tInfo.vWorldPosition = Vector3d{xz(rng), y(rng), xz(rng)};
        float vAngle = (float)a(rng), c = cosf(vAngle), s = sinf(vAngle);
        tInfo.tWorldOrientation = Matrix3{{c, 0, s, 0, 1, 0, -s, 0, c}, 0};
        tInfo.tLocalOrientation = tInfo.tWorldOrientation;
        tInfo.nParentBone = -1;
        apObjects.push_back(reinterpret_cast<RigidDynCubeObj*>(QTask_New(ptRoot, RigidDynCubeObj_GetType(), &tInfo, __FILE__, __LINE__)));
    }
    // Segments from points among the objects, 20 to 60 m long.
    std::vector<Vector3d> atS(BENCH_SEGMENTS), atE(BENCH_SEGMENTS);
    std::uniform_real_distribution<double> len(20 * 4096.0, 60 * 4096.0), u(-1, 1);
    for (int i = 0; i < BENCH_SEGMENTS; i++) {
        atS[i] = Vector3d{xz(rng), y(rng), xz(rng)};
        double dx = u(rng), dy = 0.2 * u(rng), dz = u(rng), n = std::sqrt(dx * dx + dy * dy + dz * dz), l = len(rng);
        atE[i] = Vector3d{atS[i].vX + dx / n * l, atS[i].vY + dy / n * l, atS[i].vZ + dz / n * l};
    }
    std::vector<TraceResult> atR(BENCH_SEGMENTS);
    auto Ours = [&] {
        World_TraceLines(ptWorld, atS.data(), atE.data(), atR.data(), BENCH_SEGMENTS, WORLD_NO_FILTER_EVENT, nullptr, RIGIDOBJ_GROUP_BIT);
    };
    std::vector<double> avBrute(BENCH_SEGMENTS, -1);
    auto Brute = [&] {
        for (int i = 0; i < BENCH_SEGMENTS; i++)
            for (RigidDynCubeObj* p : apObjects) {
                double v = Bench_BruteForce(p, atS[i], atE[i]);
                if (v >= 0 && (avBrute[i] < 0 || v < avBrute[i])) avBrute[i] = v;
            }
    };
    // Rounds of the two in turn, the one that goes first alternating: ours the mean of 20 batches,
    // the reference one batch (us a batch).
    auto Us = [](auto&& pfRun, int nTimes) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < nTimes; i++) pfRun();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / nTimes;
    };
    Us(Ours, 20);
    std::vector<double> avOursUs, avBruteUs;
    InTurns(
        3, [&](int) { avOursUs.push_back(Us(Ours, 20)); }, [&](int) { avBruteUs.push_back(Us(Brute, 1)); });
    double vOurs = Median(avOursUs) * 1e-6, vBrute = Median(avBruteUs) * 1e-6;
    int nHits = 0, nSame = 0;
    for (int i = 0; i < BENCH_SEGMENTS; i++) {
        nHits += avBrute[i] >= 0;
        nSame += (avBrute[i] < 0) == !atR[i].isHit && (!atR[i].isHit || std::fabs(atR[i].vDistance - avBrute[i]) < 1.0);
    }
    printf("%d objects of %d collision triangles, %d segments a batch, %d hit:\n", BENCH_OBJECTS, 5000, BENCH_SEGMENTS, nHits);
    printf("  World_TraceLines (octree, sphere trees): %10.1f us a batch\n", vOurs * 1e6);
    printf("  brute force over every triangle:         %10.1f us a batch\n", vBrute * 1e6);
    printf("  ratio: %.0f x; the same nearest hit for %d of %d segments\n", vBrute / vOurs, nSame, BENCH_SEGMENTS);
    printf("  unlike work: the reference tests every triangle of every object with no bounds at all, a check of the\n"
           "  hits and a ceiling rather than a peer; the ratio is what the octree and sphere trees save\n");
    // Ours is thousands of times faster: the spread is printed as reference / ours to keep its digits.
    Spread tRatio = SpreadOf(PairRatios(avBruteUs, avOursUs));
    printf("  every triangle / ours %.0f min %.0f median %.0f max (%.1f / %.1f us, %zu pairs)\n", tRatio.vMin,
           tRatio.vMedian, tRatio.vMax, Median(avBruteUs), Median(avOursUs), avOursUs.size());

    QTask_Delete(ptRoot);
    World_ptCurrentWorld = nullptr;
    World_Delete(ptWorld);
    Attachment_DeleteEvents();
    MTP_FreeFile(ptFile);
    StartupPrefix::Stop();
    std::error_code tError;
    std::filesystem::remove_all(zTemplate, tError);
    return nSame == BENCH_SEGMENTS ? 0 : 1;
}
