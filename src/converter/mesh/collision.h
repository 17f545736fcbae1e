// The collision meshes of a model file, and the index of exact float keys that the collision and
// shadow writers find equal vertices with.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/convert.h"
#include "converter/mesh/rendermesh.h"

struct RGXContainer;

// The collision chunks CMSH, then CVTX, CFCE, CMAT, CSPH for class 0 and for class 1, of the
// tasks that the model task lists on "EnumerateTasks"; nothing at a level of detail above 0.
// The blocks live in ptBlocks until the container has been written.
void Collision_Write(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                     RenderMeshStats* ptStats);

// Index of a key of floats (and integers) under exact float equality (0 equals -0; a NaN equals
// nothing), for finding equal vertices in large blocks without a walk over the block.
class ExactKeyIndex {
public:
    // The index stored for the key (nValues floats, at most 5, and one integer), or the new
    // index nNext, which is then stored.
    int32 FindOrAdd(const float* pvValues, int32 nValues, int32 nExtra, int32 nNext);

private:
    struct Key {
        uint32 anWord[6];
        bool operator==(const Key& tOther) const;
    };
    struct KeyHash {
        size_t operator()(const Key& tKey) const;
    };
    std::unordered_map<Key, int32, KeyHash> tMap;
};
