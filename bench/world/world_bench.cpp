// World benchmark: moves and trace batches through the octree beside brute-force references. The
// trace scene is populated (objects in clusters, every batch of sight lines among them, some
// hits); its reference tests each object against the batch's bounding box before the segments.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "../bench_process.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "render/transcontext.h"
#include "world/cameracube.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

namespace {

// Adds nothing to DynCubeObj, but gives the benchmark a type of its own to register and hang
// handlers on. tObj has to stay the first member: QTask_New and the event handlers deal in QTask
// pointers, and these are cast straight to Sphere.
struct Sphere {
    DynCubeObj tObj;
};

// Seconds on the steady clock, which is not moved by changes to the system time. The zero point
// means nothing, so only differences between two calls are used.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Segment against sphere: the nearest entry fraction, or -1.
inline double HitSphere(const Vector3d& s, const Vector3d& e, const Vector3d& c, double r) {
    // Puts the point s + t * (e - s) into the sphere's equation, giving a*t*t + b*t + k = 0. For a
    // segment from x = 0 to x = 10 and a sphere of radius 1 at x = 5: a = 100, b = -100, k = 24,
    // disc = 400, so t = (100 - 20) / 200 = 0.4, the entry at x = 4.
    double dx = e.vX - s.vX, dy = e.vY - s.vY, dz = e.vZ - s.vZ;
    double fx = s.vX - c.vX, fy = s.vY - c.vY, fz = s.vZ - c.vZ;
    double a = dx * dx + dy * dy + dz * dz, b = 2 * (fx * dx + fy * dy + fz * dz), k = fx * fx + fy * fy + fz * fz - r * r;
    double disc = b * b - 4 * a * k;
    // A segment of zero length has a == 0 and counts as a miss; the test has to come before the
    // division by a.
    if (a == 0 || disc < 0) return -1;
    // Only the smaller root, the entry, is looked at. A segment that starts inside the sphere has
    // its entry behind the start, so t is negative and it is a miss.
    double t = (-b - std::sqrt(disc)) / (2 * a);
    return (t < 0 || t > 1) ? -1 : t;
}

// Runs on over all the frames of the render section and is never reset; main divides it by the
// number of frames.
long g_nEntered;
void CountEnter(QTask*, void*) { g_nEntered++; }

// Tests one sphere against every segment of the batch and merges the hits into the results shared
// by all the spheres visited, so the outcome does not depend on the order in which they come.
void TraceSphere(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    const QObj* o = &reinterpret_cast<Sphere*>(ptQTask)->tObj.tQObj;
    for (int32 s = 0; s < q->nSegments; s++) {
        double t = HitSphere(q->patStarts[s], q->patEnds[s], o->tPosition, o->vRadius);
        if (t < 0) continue;
        TraceResult* r = &q->patResults[s];
        // Keeps the nearest hit; on a tie the earlier sphere stays. vDistance holds the fraction
        // along the segment (0 to 1), not a length.
        if (r->isHit && r->vDistance <= t) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t;
    }
}

// Spheres in clusters of nPerCluster within 25 m of each cluster centre.
std::vector<Sphere*> AddClusters(World* ptWorld, uint16 eSphere, const std::vector<Vector3d>& aCentres, int nPerCluster,
                                 float vRadius, std::mt19937& rng) {
    // In world units, 4096 to the metre: 100000 is about 24.4 m along each axis. The height offset
    // is cut to a fifth below, about 4.9 m, so the clusters are flat.
    std::uniform_real_distribution<double> around(-100000, 100000);
    std::vector<Sphere*> ap;
    for (const Vector3d& c : aCentres) {
        for (int i = 0; i < nPerCluster; i++) {
            // Created without a parent task, so the returned list is what DeleteSpheres needs to
            // free them.
            Sphere* p = reinterpret_cast<Sphere*>(QTask_New(nullptr, eSphere, nullptr, __FILE__, __LINE__));
            DynCubeObj_ResetWorldLinks(&p->tObj);
            // A braced list is evaluated from left to right, so the draws go to x, y and z in a
            // fixed order and the same seed gives the same scene.
            Vector3d v = {c.vX + around(rng), c.vY + around(rng), c.vZ + around(rng) * 0.2};
            World_AddObject(ptWorld, &p->tObj, &v, vRadius, 1);
            ap.push_back(p);
        }
    }
    return ap;
}

// Spheres of one radius scattered over a level of 4 km square and 100 m high.
std::vector<Sphere*> AddSpheres(World* ptWorld, uint16 eSphere, int nObjects, float vRadius, std::mt19937& rng) {
    // 8e6 units are about 1953 m, just inside the 2 km from the centre to the edge of the square;
    // 4e5 units are about 98 m.
    std::uniform_real_distribution<double> xy(-8e6, 8e6), z(0, 4e5);
    std::vector<Sphere*> ap;
    for (int i = 0; i < nObjects; i++) {
        Sphere* p = reinterpret_cast<Sphere*>(QTask_New(nullptr, eSphere, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&p->tObj);
        Vector3d v = {xy(rng), xy(rng), z(rng)};
        World_AddObject(ptWorld, &p->tObj, &v, vRadius, 1);
        ap.push_back(p);
    }
    return ap;
}

// Ends the life of the world as well as the spheres. Each sphere leaves the world while both still
// exist, then its task is deleted, and the world goes last. The pointers in the caller's list are
// dangling afterwards.
void DeleteSpheres(World* ptWorld, const std::vector<Sphere*>& ap) {
    for (Sphere* p : ap) {
        World_RemoveObject(ptWorld, &p->tObj);
        QTask_Delete(&p->tObj.tQObj.tQTask);
    }
    World_Delete(ptWorld);
}

}  // namespace

// Runs three sections, each with a world and spheres of its own. They share the sphere type and
// the one random generator, so an extra draw in an early section changes the scenes of all the
// later ones.
int main() {
    // The game's start-up on to the world's collision events (the object types); the render
    // visit's part, the camera cube, is started by hand around its section below.
    if (!StartupPrefix::Start("World_DefineCollisionEvents")) {
        fprintf(stderr, "world_bench: the start-up did not reach the world's events\n");
        return 1;
    }
    uint16 eSphere = QTaskType_New("BenchSphere", (int32)sizeof(Sphere), DynCubeObj_GetType(), 0, 0);
    // The trace section passes this same value as the last argument of World_TraceLines; change
    // the two together.
    QTaskType_SetGroup(eSphere, 0x08000000);
    QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_TRACELINES, TraceSphere, __FILE__, __LINE__);
    // A fixed seed, so that runs of the same build can be compared on the same scenes.
    std::mt19937 rng(1);
    // A level of 4 km square (16,384,000 units) and 100 m high.
    std::uniform_real_distribution<double> xy(-8e6, 8e6), z(0, 4e5), step(-400, 400);

    // ---- moves
    {
        const int nObjects = 5000, nRounds = 200;
        World* ptWorld = World_Create(3500);
        std::vector<Sphere*> ap = AddSpheres(ptWorld, eSphere, nObjects, 2000.0f, rng);
        std::vector<Vector3d> aSteps(nObjects);
        // Each object keeps its step for the whole section: at most 400 units a step, so 200 steps
        // carry it no more than 80000 units, about 20 m, along an axis.
        for (Vector3d& s : aSteps) s = {step(rng), step(rng), step(rng) * 0.1};
        // Read after the spheres are added, so that a difference in the printed counts comes from
        // the moves alone.
        int32 nBlocksBefore = ptWorld->tNodePool.nBlocks;
        // Reference: the same position updates into a plain array. The two in turn, 10 rounds of
        // 20 steps each.
        std::vector<Vector3d> av(nObjects);
        for (int i = 0; i < nObjects; i++) av[i] = ap[i]->tObj.tQObj.tPosition;
        const int nPairs = 10, nSteps = nRounds / nPairs;
        // Moves in one timed stretch: 5000 objects x 20 steps = 100000.
        const double nMoves = (double)nObjects * nSteps;
        std::vector<double> avTreeNs, avPlainNs;
        for (int nPair = 0; nPair < nPairs; nPair++) {
            double t0 = Now();
            for (int r = 0; r < nSteps; r++)
                for (int i = 0; i < nObjects; i++) {
                    // Starts from the position the object now has, so the steps add up over the
                    // rounds as they do in the plain array.
                    Vector3d v = ap[i]->tObj.tQObj.tPosition;
                    v.vX += aSteps[i].vX, v.vY += aSteps[i].vY, v.vZ += aSteps[i].vZ;
                    World_MoveObject(ptWorld, &ap[i]->tObj, &v, 2000.0f);
                }
            avTreeNs.push_back((Now() - t0) * 1e9 / nMoves);
            t0 = Now();
            for (int r = 0; r < nSteps; r++)
                for (int i = 0; i < nObjects; i++) {
                    av[i].vX += aSteps[i].vX, av[i].vY += aSteps[i].vY, av[i].vZ += aSteps[i].vZ;
                    // Emits no instructions, but makes the compiler assume that the element is
                    // read here. Without it the 20 steps could be merged into one or, as av is not
                    // read afterwards, dropped altogether.
                    __asm__ volatile("" : : "r"(&av[i]) : "memory");
                }
            avPlainNs.push_back((Now() - t0) * 1e9 / nMoves);
        }
        printf("moves: %d objects x %d steps: octree %.1f ns/move, plain position store %.1f ns/move; "
               "node pool %d blocks before, %d after (no allocation per move)\n",
               nObjects, nRounds, Median(avTreeNs), Median(avPlainNs), nBlocksBefore, ptWorld->tNodePool.nBlocks);
        printf("  unlike work: the plain store only adds the step; the octree also finds and relinks each object's node\n");
        PrintPair("  octree move / plain store", avTreeNs, avPlainNs, "ns/move");
        DeleteSpheres(ptWorld, ap);
    }

    // ---- trace batches
    {
        const int nClusters = 50, nPerCluster = 40, nBatches = 200, nSegments = 128, nRounds = 15;
        World* ptWorld = World_Create(3500);
        std::vector<Vector3d> aCentres(nClusters);
        for (Vector3d& c : aCentres) c = {xy(rng), xy(rng), z(rng)};
        std::vector<Sphere*> ap = AddClusters(ptWorld, eSphere, aCentres, nPerCluster, 4000.0f, rng);
        const int nObjects = (int)ap.size();
        // AI-like batches: 128 sight lines of up to 50 m from one place inside a cluster.
        std::uniform_real_distribution<double> around(-200000, 200000), inside(-60000, 60000);
        // Both ends of this distribution are included, hence nClusters - 1.
        std::uniform_int_distribution<int> which(0, nClusters - 1);
        std::vector<Vector3d> aS(nSegments * nBatches), aE(nSegments * nBatches);
        for (int b = 0; b < nBatches; b++) {
            const Vector3d& k = aCentres[which(rng)];
            // The eye lies within 60000 units (about 15 m) of the cluster's centre on x and y, so
            // it stands among the spheres; the lines start 7000 units, about 1.7 m, above that.
            Vector3d c = {k.vX + inside(rng), k.vY + inside(rng), k.vZ};
            for (int s = 0; s < nSegments; s++) {
                aS[b * nSegments + s] = {c.vX, c.vY, c.vZ + 7000};
                aE[b * nSegments + s] = {c.vX + around(rng), c.vY + around(rng), c.vZ + around(rng) * 0.1};
            }
        }
        std::vector<TraceResult> aR(nSegments), aRef(nSegments);
        long nHits = 0, nRefHits = 0;
        std::vector<double> avTree, avBounded;
        // One round more than is reported: round 0 warms up the caches and is thrown away below.
        for (int nRound = 0; nRound < nRounds + 1; nRound++) {
            // Every round traces the same segments, so the counts start again each time and the
            // printed ones are those of the last round.
            nHits = nRefHits = 0;
            double t0 = Now();
            for (int b = 0; b < nBatches; b++) {
                World_TraceLines(ptWorld, &aS[b * nSegments], &aE[b * nSegments], aR.data(), nSegments,
                                 WORLD_NO_FILTER_EVENT, nullptr, 0x08000000);
                // Counted inside the timed stretch, as the reference does with its own results, so
                // both sides pay for it.
                for (const TraceResult& r : aR) nHits += r.isHit;
            }
            double tTree = Now() - t0;
            // Reference: every object, but only those whose box meets the batch's box are tested
            // against the segments.
            t0 = Now();
            for (int b = 0; b < nBatches; b++) {
                const Vector3d* pS = &aS[b * nSegments];
                const Vector3d* pE = &aE[b * nSegments];
                // Starts from a real point of the batch, so the box needs no artificial limits.
                double avLow[3] = {pS[0].vX, pS[0].vY, pS[0].vZ}, avHigh[3] = {pS[0].vX, pS[0].vY, pS[0].vZ};
                for (int s = 0; s < nSegments; s++) {
                    for (const Vector3d* v : {&pS[s], &pE[s]}) {
                        const double av[3] = {v->vX, v->vY, v->vZ};
                        for (int i = 0; i < 3; i++) {
                            avLow[i] = std::min(avLow[i], av[i]);
                            avHigh[i] = std::max(avHigh[i], av[i]);
                        }
                    }
                }
                // Clearing isHit is enough, because vDistance is read only where isHit is set.
                for (int s = 0; s < nSegments; s++) aRef[s].isHit = 0;
                for (Sphere* p : ap) {
                    const Vector3d& c = p->tObj.tQObj.tPosition;
                    double r = p->tObj.tQObj.vRadius;
                    // Compares the cube around the sphere with the batch's box. It can only drop
                    // spheres that no segment reaches, so the hits stay the same. With a low x of
                    // 0, a sphere of radius 4000 at x = -5000 ends at -1000 and is skipped.
                    if (c.vX + r < avLow[0] || c.vX - r > avHigh[0] || c.vY + r < avLow[1] || c.vY - r > avHigh[1] ||
                        c.vZ + r < avLow[2] || c.vZ - r > avHigh[2])
                        continue;
                    for (int s = 0; s < nSegments; s++) {
                        double t = HitSphere(pS[s], pE[s], c, r);
                        // The same nearest-hit rule as in TraceSphere, which makes the two hit
                        // counts comparable.
                        if (t < 0 || (aRef[s].isHit && aRef[s].vDistance <= t)) continue;
                        aRef[s].isHit = 1;
                        aRef[s].vDistance = t;
                    }
                }
                for (const TraceResult& r : aRef) nRefHits += r.isHit;
            }
            double tBounded = Now() - t0;
            if (nRound == 0) continue;  // warm-up
            avTree.push_back(tTree * 1e6 / nBatches);
            avBounded.push_back(tBounded * 1e6 / nBatches);
        }
        printf("traces: %d batches of %d segments among %d objects in %d clusters; hits %ld of %d segments "
               "(reference %ld); %d interleaved rounds\n",
               nBatches, nSegments, nObjects, nClusters, nHits, nBatches * nSegments, nRefHits, nRounds);
        PrintPair("  octree / bounded brute force", avTree, avBounded, "us/batch");
        printf("  target: ratio at most 0.10\n");
        DeleteSpheres(ptWorld, ap);
    }
    // ---- render visit
    {
        const int nObjects = 3500, nFrames = 360;
        // Must be matched by CameraCube_Shutdown at the end of the section, once the world is
        // gone.
        CameraCube_Init();
        QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_ENTER, CountEnter, __FILE__, __LINE__);
        World* ptWorld = World_Create(3500);
        std::vector<Sphere*> ap = AddSpheres(ptWorld, eSphere, nObjects, 4000.0f, rng);
        // The camera turns once around in the middle of the level, one degree a frame. Each frame is
        // paired with the reference: every object's sphere tested against the view's four side
        // planes, with no tree (36 rounds of 10 frames, ns per object per frame).
        const int nPerRound = 10;
        std::vector<double> avVisit, avEvery;
        long nEveryInside = 0;
        // nFrames has to be a multiple of nPerRound: the inner loop always runs a full round,
        // while the averages printed below divide by nFrames.
        for (int f0 = 0; f0 < nFrames; f0 += nPerRound) {
            double tVisit = 0, tEvery = 0;
            for (int f = f0; f < f0 + nPerRound; f++) {
                double a = f * 3.14159265358979 / 180.0;
                float c = (float)std::cos(a), s = (float)std::sin(a);
                TransContext t;
                memset(&t, 0, sizeof(t));
                // Rows of the view's axes: sideways, down and forward. At a = 0 the camera looks
                // along +x. The reference below reads this same array, so both sides test the same
                // view.
                float afAxes[9] = {-s, c, 0, 0, 0, -1, c, s, 0};
                memcpy(t.afAxes, afAxes, sizeof(afAxes));
                t.tPosition = {1000, 1000, 7000};
                // Tangents of half the opening angles: 1.0 is 45 degrees to each side, 0.75 about
                // 36.9 degrees up and down, a 4:3 picture.
                t.vTanX = 1.0f;
                t.vTanY = 0.75f;
                t.isWorldVisible = 1;  // a view that hides the world draws none of it
                TransContext_SetActive(&t);
                double t0 = Now();
                World_Render(ptWorld, 1, nullptr);
                double t1 = Now();
                // Moving a side plane outwards by r shifts its limit on x by r * sqrt(1 + tan *
                // tan). For r = 4000 that is about 5657 sideways and 5000 vertically, so at depth
                // 10000 a centre up to x = 15657 still counts as inside.
                const double vSlackX = std::sqrt(1.0 + t.vTanX * t.vTanX), vSlackY = std::sqrt(1.0 + t.vTanY * t.vTanY);
                for (Sphere* p : ap) {
                    const Vector3d& o = p->tObj.tQObj.tPosition;
                    double dx = o.vX - t.tPosition.vX, dy = o.vY - t.tPosition.vY, dz = o.vZ - t.tPosition.vZ;
                    double x = afAxes[0] * dx + afAxes[1] * dy + afAxes[2] * dz;
                    double y = afAxes[3] * dx + afAxes[4] * dy + afAxes[5] * dz;
                    double d = afAxes[6] * dx + afAxes[7] * dy + afAxes[8] * dz, r = p->tObj.tQObj.vRadius;
                    // There is no near or far limit. A sphere far behind the camera fails because
                    // a negative d makes the right side negative, while one just behind it can
                    // still pass. The sum is printed, which also keeps the compiler from removing
                    // the loop.
                    nEveryInside += std::fabs(x) <= d * t.vTanX + r * vSlackX && std::fabs(y) <= d * t.vTanY + r * vSlackY;
                }
                tEvery += Now() - t1;
                tVisit += t1 - t0;
            }
            // Divided by all the objects in the world, 3500 x 10 frames = 35000, and not by those
            // entered.
            avVisit.push_back(tVisit * 1e9 / ((double)nObjects * nPerRound));
            avEvery.push_back(tEvery * 1e9 / ((double)nObjects * nPerRound));
        }
        printf("render visit: %d objects, %d frames of a camera sweep: %.1f ns per object per frame, "
               "%.0f objects entered per frame (every object against the view: %.0f inside)\n",
               nObjects, nFrames, Median(avVisit), (double)g_nEntered / nFrames, (double)nEveryInside / nFrames);
        if (g_nEntered == 0)
            printf("  unlike a frame: no object was entered, so this times only the walk of the tree\n");
        printf("  unlike work: the reference only tests each sphere against the view; ours also queues each entered\n"
               "  object on its render list and flushes the lists\n");
        PrintPair("  render visit / every object", avVisit, avEvery, "ns/object");
        // The contexts made active were locals of the frame loop, so none may stay active beyond
        // it.
        TransContext_ClearActive();
        DeleteSpheres(ptWorld, ap);
        CameraCube_Shutdown();
    }
    // Only now, when every section has deleted its spheres, is the type no longer in use.
    QTaskType_Delete(eSphere);
    StartupPrefix::Stop();
    return 0;
}
