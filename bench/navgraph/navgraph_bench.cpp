// Navigation graph benchmark. Prints each figure next to its reference from the same run:
//  - route searches between 4,000 random pairs of nodes (fixed seed) on a generated grid of 2,000
//    nodes (50 x 40, 4 m apart with a little jitter, eight neighbours, one node in ten left out)
//    and on the demo mission's graph as the content build makes it: microseconds per search
//    through AIGraph_FindRoute (reset before each, as every caller does), and allocations made
//    while searching, against Boost Graph's astar_search on the same vertices, the same float
//    link lengths as weights and the same straight-line estimate, stopped at the goal by its
//    visitor (Boost's documented way); both must find routes of the same cost;
//  - loading a graph file (File_Load and the tagged reader) against only reading its bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_turns.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/file.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphfile.h"
#include "gameplay/ai/graph/graphtask.h"
#include "support/startup_prefix.h"
#include "world/world.h"

#if ZUL_BENCH_BOOST
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#endif

namespace {

const int kPairs = 4000;
const int kRounds = 10;  // the pairs in slices, ours and the reference in turn

struct Pair {
    int32 nStart, nGoal;
};

std::vector<Pair> MakePairs(Graph* g, unsigned nSeed) {
    std::vector<int32> anUsed;
    for (int32 i = 0; i < g->nMaxNodes; i++)
        if (Graph_GetNode(i, g)) anUsed.push_back(i);
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<size_t> pick(0, anUsed.size() - 1);
    std::vector<Pair> a;
    for (int i = 0; i < kPairs; i++) a.push_back({anUsed[pick(rng)], anUsed[pick(rng)]});
    return a;
}

void MakeGrid(Graph* g) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::uniform_int_distribution<int> hole(0, 9);
    const int nW = 50, nH = 40;
    for (int y = 0; y < nH; y++)
        for (int x = 0; x < nW; x++) {
            Vector3d p = {(x * 4.0 + jitter(rng)) * 4096.0, (y * 4.0 + jitter(rng)) * 4096.0, 0.0};
            // The corners stay, so the grid keeps its extent.
            if (hole(rng) == 0 && x % (nW - 1) && y % (nH - 1)) continue;
            Graph_AddNode(g, y * nW + x, &p, 0.0f, 2.0f, nullptr, 0.0f, 1, "");
        }
    for (int y = 0; y < nH; y++)
        for (int x = 0; x < nW; x++) {
            int n = y * nW + x;
            if (!Graph_GetNode(n, g)) continue;
            const int an[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
            for (const auto& d : an) {
                int xx = x + d[0], yy = y + d[1];
                if (xx < 0 || xx >= nW || yy >= nH || !Graph_GetNode(yy * nW + xx, g)) continue;
                Graph_AddLink(g, n, yy * nW + xx, 0);
            }
        }
}

// A side's figures summed over its slices: microseconds per search of each slice, allocations,
// routes found and each pair's cost.
struct Result {
    std::vector<double> avMicros;
    long nNews;
    int nFound;
    std::vector<float> avCost;
};

Result NewResult(size_t nPairs) {
    Result r{{}, 0, 0, {}};
    r.avMicros.reserve(kRounds);  // no allocation inside a timed slice but the search's own
    r.avCost.resize(nPairs, -1.0f);
    return r;
}

// Searches the pairs [nBegin, nEnd) with our route search.
void RunOurs(int32 nId, const std::vector<Pair>& aPairs, size_t nBegin, size_t nEnd, Result* r) {
    AIRoute tRoute;
    AIRoute_Init(&tRoute);
    long nNews = g_nBenchNews;
    double t0 = NowNs();
    for (size_t i = nBegin; i < nEnd; i++) {
        AIGraph_ResetRoute(&tRoute);
        if (AIGraph_FindRoute(aPairs[i].nStart, &tRoute, nId, aPairs[i].nGoal, 0xFFFFFFFFu)) {
            r->nFound++;
            r->avCost[i] = tRoute.vRouteCost;
        }
    }
    r->avMicros.push_back((NowNs() - t0) / 1000.0 / (double)(nEnd - nBegin));
    r->nNews += g_nBenchNews - nNews;
    AIGraph_ResetRoute(&tRoute);
}

#if ZUL_BENCH_BOOST
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::property<boost::edge_weight_t, float>>
    BoostGraph;

struct FoundGoal {};
struct GoalVisitor : boost::default_astar_visitor {
    size_t nGoal;
    explicit GoalVisitor(size_t n) : nGoal(n) {}
    void examine_vertex(size_t u, const BoostGraph&) {
        if (u == nGoal) throw FoundGoal{};
    }
};
struct Estimate : boost::astar_heuristic<BoostGraph, float> {
    const std::vector<Vector3d>* patAt;
    size_t nGoal;
    Estimate(const std::vector<Vector3d>* p, size_t n) : patAt(p), nGoal(n) {}
    float operator()(size_t u) const {
        const Vector3d &a = (*patAt)[u], &b = (*patAt)[nGoal];
        double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
        return (float)std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

// Our graph copied into Boost's, with the search's work arrays, made once before the timed slices.
struct BoostSide {
    BoostGraph tGraph;
    std::vector<Vector3d> atAt;
    std::vector<size_t> anPred;
    std::vector<float> avDist, avCost;

    explicit BoostSide(Graph* g)
        : tGraph((size_t)g->nMaxNodes), atAt((size_t)g->nMaxNodes), anPred((size_t)g->nMaxNodes),
          avDist((size_t)g->nMaxNodes), avCost((size_t)g->nMaxNodes) {
        for (int32 i = 0; i < g->nMaxNodes; i++)
            if (GraphNodeData* p = Graph_GetNode(i, g)) atAt[(size_t)i] = p->tNodePosition;
        for (Node* n = List_First(&g->tLinkList); n; n = List_Next(n)) {
            GraphLinkData* l = (GraphLinkData*)n;
            boost::add_edge((size_t)l->nLinkID1, (size_t)l->nLinkID2, l->vLength, tGraph);
        }
    }
};

// Searches the pairs [nBegin, nEnd) with Boost's astar_search.
void RunBoost(BoostSide* b, const std::vector<Pair>& aPairs, size_t nBegin, size_t nEnd, Result* r) {
    long nNews = g_nBenchNews;
    double t0 = NowNs();
    for (size_t i = nBegin; i < nEnd; i++) {
        size_t s = (size_t)aPairs[i].nStart, t = (size_t)aPairs[i].nGoal;
        try {
            boost::astar_search(b->tGraph, s, Estimate(&b->atAt, t),
                                boost::predecessor_map(&b->anPred[0]).distance_map(&b->avDist[0]).rank_map(&b->avCost[0]).visitor(
                                    GoalVisitor(t)));
        } catch (const FoundGoal&) {
            r->nFound++;
            r->avCost[i] = b->avDist[t];
        }
    }
    r->avMicros.push_back((NowNs() - t0) / 1000.0 / (double)(nEnd - nBegin));
    r->nNews += g_nBenchNews - nNews;
}
#endif

void Compare(const char* zName, Graph* g, int32 nId) {
    std::vector<Pair> aPairs = MakePairs(g, 5);
    Result tOurs = NewResult(aPairs.size());
    const size_t nSlice = aPairs.size() / kRounds;
#if ZUL_BENCH_BOOST
    // Ours and Boost in turn over the slices of the pairs, the first of a pair alternating.
    BoostSide tSide(g);
    Result tBoost = NewResult(aPairs.size());
    auto Begin = [&](int nRound) { return nRound * nSlice; };
    auto End = [&](int nRound) { return nRound + 1 == kRounds ? aPairs.size() : (nRound + 1) * nSlice; };
    InTurns(
        kRounds, [&](int nRound) { RunOurs(nId, aPairs, Begin(nRound), End(nRound), &tOurs); },
        [&](int nRound) { RunBoost(&tSide, aPairs, Begin(nRound), End(nRound), &tBoost); });
    printf("%s (%d nodes, %d links): route search %.2f us per search (median of %d slices), %d of %d found, %ld allocations\n",
           zName, g->nNodeCount, g->nLinkCount, Median(tOurs.avMicros), kRounds, tOurs.nFound, kPairs, tOurs.nNews);
    int nDiffer = 0;
    for (size_t i = 0; i < aPairs.size(); i++)
        if (std::fabs(tOurs.avCost[i] - tBoost.avCost[i]) > 1.0f + 1e-4f * std::fabs(tBoost.avCost[i])) nDiffer++;
    printf("%s: Boost astar_search %.2f us per search (median), %d found, %ld allocations; %d routes of another cost\n",
           zName, Median(tBoost.avMicros), tBoost.nFound, tBoost.nNews, nDiffer);
    PrintPair((std::string(zName) + ": route search / Boost astar_search").c_str(), tOurs.avMicros, tBoost.avMicros,
              "us per search");
#else
    for (int nRound = 0; nRound < kRounds; nRound++)
        RunOurs(nId, aPairs, nRound * nSlice, nRound + 1 == kRounds ? aPairs.size() : (nRound + 1) * nSlice, &tOurs);
    printf("%s (%d nodes, %d links): route search %.2f us per search (median of %d slices), %d of %d found, %ld allocations\n",
           zName, g->nNodeCount, g->nLinkCount, Median(tOurs.avMicros), kRounds, tOurs.nFound, kPairs, tOurs.nNews);
    printf("%s: Boost Graph not installed, no reference\n", zName);
#endif
}

void LoadFile(const char* zName, Graph* g, const char* zPath) {
    // The load and the bytes' read in turn over rounds of 5 each, the first of a pair alternating.
    const int nRounds = 10, nEach = 5;
    std::vector<double> avBytes, avLoad;
    auto Bytes = [&](int) {
        double t0 = NowNs();
        for (int i = 0; i < nEach; i++) {
            int32 nSize = 0;
            void* px = File_Load(zPath, &nSize);
            File_Free(px);
        }
        avBytes.push_back((NowNs() - t0) / 1000.0 / nEach);
    };
    auto Load = [&](int) {
        double t0 = NowNs();
        for (int i = 0; i < nEach; i++) {
            char zError[GRAPHFILE_ERROR_SIZE];
            if (!Graph_LoadFile(zPath, g, zError, sizeof(zError))) {
                fprintf(stderr, "navgraph_bench: %s refused: %s\n", zPath, zError);
                exit(1);
            }
        }
        avLoad.push_back((NowNs() - t0) / 1000.0 / nEach);
    };
    InTurns(nRounds, Load, Bytes);
    printf("%s file: load %.1f us beside reading its bytes %.1f us (medians)\n", zName, Median(avLoad), Median(avBytes));
    PrintPair((std::string(zName) + " file: load / reading its bytes").c_str(), avLoad, avBytes, "us");
}

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "navgraph_bench: the start-up did not reach the graph types\n");
        return 1;
    }
    AIGraph_RegisterTaskType();
    World_ptCurrentWorld = World_Create(64);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    Graph* ptGrid = reinterpret_cast<Graph*>(QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
    LevelQTaskID_Set(1, &ptGrid->tQTask);
    ptGrid->isRelative = 1;
    MakeGrid(ptGrid);
    Compare("grid", ptGrid, 1);
    std::vector<uint8> anImage;
    Graph_WriteImage(ptGrid, &anImage);
    TaskFiles_WriteWhole("LOCAL:navgraph_bench_grid.dat", anImage.data(), (int32)anImage.size());
    Graph* ptLoaded = reinterpret_cast<Graph*>(QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
    LevelQTaskID_Set(2, &ptLoaded->tQTask);
    ptLoaded->isRelative = 1;
    LoadFile("grid", ptLoaded, "LOCAL:navgraph_bench_grid.dat");
    File_Remove("LOCAL:navgraph_bench_grid.dat");
    // The demo mission's graph file: graphs/graph<id>.dat, whatever id the level gives its graph.
    std::string zDemo = std::string(ZUL_LEVEL_CONTENT) + "/missions/level1/graphs/graph<id>.dat";
    std::error_code tError;
    for (const auto& tEntry :
         std::filesystem::directory_iterator(std::string(ZUL_LEVEL_CONTENT) + "/missions/level1/graphs", tError)) {
        const std::string zName = tEntry.path().filename().string();
        if (zName.size() > 9 && zName.compare(0, 5, "graph") == 0 && zName.compare(zName.size() - 4, 4, ".dat") == 0 &&
            zName.find_first_not_of("0123456789", 5) == zName.size() - 4) {
            zDemo = tEntry.path().string();
            break;
        }
    }
    std::vector<uint8> anDemo;
    if (FILE* f = fopen(zDemo.c_str(), "rb")) {
        uint8 ab[4096];
        for (size_t n; (n = fread(ab, 1, sizeof(ab), f)) > 0;) anDemo.insert(anDemo.end(), ab, ab + n);
        fclose(f);
    }
    if (!anDemo.empty()) {
        // A copy in the working folder, read through the engine's device as the game reads it.
        TaskFiles_WriteWhole("LOCAL:navgraph_bench_demo.dat", anDemo.data(), (int32)anDemo.size());
        LoadFile("demo", ptLoaded, "LOCAL:navgraph_bench_demo.dat");
        File_Remove("LOCAL:navgraph_bench_demo.dat");
        Compare("demo", ptLoaded, 2);
    } else {
        printf("demo: %s not built, no figures\n", zDemo.c_str());
    }
    QTask_Delete(ptRoot);
    AIGraph_UnregisterTaskType();
    StartupPrefix::Stop();
    return 0;
}
