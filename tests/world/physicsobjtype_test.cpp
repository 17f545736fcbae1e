// Physics object types take a size they were not given from the contact points on their model:
// the vertices of the loaded model (the collision package's wall, a box of 4 x 4 x 0.5 metres),
// a point past the model's vertices counting as the origin.
#include <cmath>
#include <cstring>

#include "world/modelobj_fixture.h"
#include "world/physics/physicsobjtype.h"

namespace {

class PhysicsObjTypeSizeTest : public ModelObjTest {
protected:
    // A type of the model with the given contact vertices and no size of its own.
    static PhysicsObjType TypeOf(const char* zModel, std::initializer_list<int32> anVertex) {
        PhysicsObjType t;
        memset(&t, 0, sizeof(t));
        snprintf(t.zModel, sizeof(t.zModel), "%s", zModel);
        for (int32 n : anVertex) t.atPoint[t.nPoints++].nVertex = n;
        return t;
    }
};

TEST_F(PhysicsObjTypeSizeTest, SizeComesFromTheModelsVertices) {
    if (IsSkipped()) return;
    // Every vertex of the wall: its extent is the box the model was made as.
    float avLow[3] = {1e30f, 1e30f, 1e30f}, avHigh[3] = {-1e30f, -1e30f, -1e30f}, av[3];
    int32 nVertices = 0;
    while (nVertices < PHYSICSOBJTYPE_MAX_POINTS && MTP_GetModelVertex("wall", nVertices, av)) {
        for (int k = 0; k < 3; k++) avLow[k] = fminf(avLow[k], av[k]), avHigh[k] = fmaxf(avHigh[k], av[k]);
        nVertices++;
    }
    ASSERT_GE(nVertices, 8);
    PhysicsObjType tWall = TypeOf("wall", {});
    for (int32 i = 0; i < nVertices; i++) tWall.atPoint[tWall.nPoints++].nVertex = i;
    const float* avSize = PhysicsObjType_GetSize(&tWall);
    float avBox[3] = {4.0f * 4096.0f, 4.0f * 4096.0f, 0.5f * 4096.0f};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(avSize[k], avHigh[k] - avLow[k]) << k;
        EXPECT_NEAR(avSize[k], avBox[k], 1.0f) << k;  // every corner is among the first vertices
    }
    // A vertex the model does not have is the origin; so is every point of a model not loaded.
    ASSERT_TRUE(MTP_GetModelVertex("wall", 0, av));
    EXPECT_FALSE(MTP_GetModelVertex("wall", 1 << 20, av + 0));
    PhysicsObjType tPast = TypeOf("wall", {0, 1 << 20});
    ASSERT_TRUE(MTP_GetModelVertex("wall", 0, av));
    const float* avPast = PhysicsObjType_GetSize(&tPast);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(avPast[k], fabsf(av[k])) << k;
    PhysicsObjType tNone = TypeOf("nosuchmodel", {0, 1});
    const float* avNone = PhysicsObjType_GetSize(&tNone);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(avNone[k], 0.0f) << k;
}

}  // namespace
