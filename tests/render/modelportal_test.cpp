// Model portals: a portal is handed out only when its vertex range, its triangle range and every
// corner of its triangles lie inside the portal chunks; what is handed out can be walked whole.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "render/modelportal.h"

namespace {

void PutWords(ModelFileBlob* ptBlob, std::initializer_list<uint32> anWords) {
    ptBlob->isPresent = 1;
    for (uint32 n : anWords)
        for (int k = 0; k < 4; k++) ptBlob->anData.push_back((uint8)(n >> (8 * k)));
}

// Four vertices of a square and the two portal triangles named by the corners given.
ModelFileMesh Square(std::initializer_list<uint32> anCorners) {
    ModelFileMesh tMesh{};
    const float av[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    for (float v : av) {
        uint32 n;
        memcpy(&n, &v, sizeof(n));
        PutWords(&tMesh.tPortalVertices, {n});
    }
    PutWords(&tMesh.tPortalFaces, anCorners);
    PutWords(&tMesh.tPortal, {0, 4, 0, 2, 7});  // vertices 0..3, triangles 0..1, id 7
    return tMesh;
}

}  // namespace

TEST(ModelPortalTest, APortalIsHandedOutOnlyWhenEveryCornerIsAVertex) {
    struct Case {
        const char* zName;
        std::initializer_list<uint32> anCorners;
        bool isHandedOut;
    };
    const Case atCase[] = {
        {"sound square", {0, 1, 2, 0, 2, 3}, true},
        {"corner past the vertices", {0, 1, 2, 0, 2, 4}, false},
        {"corner far past the vertices", {0, 1, 2, 0xFFFFFFFFu, 2, 3}, false},
    };
    for (const Case& c : atCase) {
        ModelFileMesh tMesh = Square(c.anCorners);
        ASSERT_EQ(ModelPortal_Count(&tMesh), 1) << c.zName;
        ModelPortal tPortal{};
        ASSERT_EQ(ModelPortal_Get(&tMesh, 0, &tPortal) != 0, c.isHandedOut) << c.zName;
        if (!c.isHandedOut) continue;
        EXPECT_EQ(tPortal.nPortalId, 7);
        for (uint32 t = 0; t < tPortal.nTriangles; t++) {
            uint32 anCorner[3];
            EXPECT_TRUE(ModelPortal_GetTriangle(&tMesh, tPortal.iFirstTriangle + t, anCorner)) << c.zName;
        }
    }
}
