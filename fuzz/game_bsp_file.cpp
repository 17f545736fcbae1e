// Reads arbitrary bytes as a "BSPC" file: a refused image leaves the tree as it was; an accepted one
// has every link after its node and inside the tree and every corner inside the vertices, so a trace
// through it ends.
#include <cstdint>
#include <cstdlib>

#include "environment/bsptree.h"
#include "world/worldquery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    BspTree tTree{};
    char zError[128];
    if (!BspTree_ReadImage(&tTree, pData, (int32)nSize, zError, (int32)sizeof(zError))) {
        if (tTree.nNodes || tTree.atNodes) abort();
        return 0;
    }
    for (uint32 i = 1; i < tTree.nNodes; i++) {
        const BspNode& n = tTree.atNodes[i];
        if ((n.nFront && (n.nFront <= i || n.nFront >= tTree.nNodes)) || (n.nBack && (n.nBack <= i || n.nBack >= tTree.nNodes)))
            abort();
        for (uint32 c : n.anCorner)
            if (c >= tTree.nVertices) abort();
    }
    Vector3d p{-1e5, 3.0, 7.0}, q{1e5, -5.0, 2.0};
    TraceResult r;
    BspTree_TraceSegment(&tTree, &p, &q, &r);
    BspTree_Clear(&tTree);
    return 0;
}
