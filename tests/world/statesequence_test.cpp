// State sequences: a two-step sequence with a wait completes when its second step comes in time
// and starts over otherwise; the flags are tested as they were before the before-callback.
#include "world/statesequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32>& Completed() {
    static std::vector<int32> v;
    return v;
}
void RecordAfter(StateSequenceSet* ptSet, void*) { Completed().push_back(ptSet->nCompleted); }

TEST(StateSequence, SecondStepWithinTheWaitCompletes) {
    static const StateSequenceStep atSteps[2] = {{1, 0, 0x1}, {1, 3, 0x2}};
    static const StateSequence tSeq = {2, atSteps};
    static const StateSequenceCallback apfAfter[1] = {RecordAfter};
    struct Case {
        std::vector<uint32> anFlags;  // flags per update
        int32 nLastCompleted;         // nCompleted after the last update
    } at[] = {
        {{0x1, 0x0, 0x0, 0x2}, 0},         // second step on the third update after the first: in time
        {{0x1, 0x0, 0x0, 0x0, 0x2}, -1},   // one update too late: started over
        {{0x1, 0x2}, 0},
        {{0x2, 0x1}, -1},                  // wrong order
    };
    for (const Case& c : at) {
        StateSequenceSet tSet;
        StateSequence_Init(0, &tSet, apfAfter, nullptr, 0, 1, &tSeq);
        Completed().clear();
        for (uint32 n : c.anFlags) {
            tSet.nFlags = n;
            StateSequence_Update(&tSet, nullptr);
        }
        EXPECT_EQ(Completed().back(), c.nLastCompleted) << c.anFlags.size() << " updates";
    }
}

}  // namespace
