// The demo graph's cover file, made by the content build without the editor: the records the
// loaded level read from it are those the game's own rays give over the loaded level
// (AIGraph_UpdateCover): the same nodes have records, and at least 99 % of the bits of their
// direction masks agree (a ray that grazes an edge of a model may go either way).
#include <bitset>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"

namespace {

constexpr int32 kGraph = 90;
constexpr double kMetre = 4096.0;

using Masks = std::vector<int32>;

std::map<int32, Masks> Records(AIGraph* a) {
    std::map<int32, Masks> out;
    for (Node* n = List_First(&a->tCoverList); n; n = List_Next(n)) {
        const AIGraphCover* c = (const AIGraphCover*)n;
        out[c->nNodeID] = Masks(c->anDirectionMask, c->anDirectionMask + AIGRAPH_COVER_DIRECTIONS);
    }
    return out;
}

class DemoCover : public DemoFlow {};

TEST_F(DemoCover, TheShippedCoverFileHoldsTheRecordsTheGameComputes) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* t = LevelQTaskID_GetTask(kGraph);
    ASSERT_NE(t, nullptr);
    AIGraph* a = reinterpret_cast<AIGraph*>(t);
    const std::map<int32, Masks> tShipped = Records(a);
    // The player starts on a node of the graph; the cover is computed with nobody standing about,
    // so he is lifted out of the rays' way first.
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    ASSERT_NE(ptPlayer, nullptr);
    const Vector3d tAway = {0.0, 0.0, 200.0 * kMetre};
    Human_SetPosition(ptPlayer, &tAway);
    // The file is not empty: the crates and the generator by the house give cover.
    ASSERT_GE(tShipped.size(), 4u);
    AIGraph_UpdateCover(a);
    const std::map<int32, Masks> tComputed = Records(a);
    int32 nBits = 0, nAgree = 0;
    for (const auto& [nNode, tMasks] : tShipped) {
        auto it = tComputed.find(nNode);
        if (it == tComputed.end()) {
            ADD_FAILURE() << "node " << nNode << " has a record in the file, none computed";
            continue;
        }
        for (int32 i = 0; i < AIGRAPH_COVER_DIRECTIONS; i++) {
            const int32 nDiff = (tMasks[i] ^ it->second[i]) & 0xF;
            nBits += AIGRAPH_COVER_HEIGHTS;
            nAgree += AIGRAPH_COVER_HEIGHTS - (int32)std::bitset<4>(nDiff).count();
            if (nDiff) printf("node %d direction %d: file %x, computed %x\n", nNode, i, tMasks[i], it->second[i]);
        }
    }
    for (const auto& [nNode, tMasks] : tComputed)
        EXPECT_TRUE(tShipped.count(nNode)) << "node " << nNode << " has a computed record, none in the file";
    printf("%d of %d mask bits agree over %zu records\n", nAgree, nBits, tShipped.size());
    EXPECT_GE(nAgree * 100, nBits * 99);
}

}  // namespace
