// Bounding spheres, collision meshes with their sphere trees, and shadow-volume models, written by
// the mesh converter from descriptions and read back chunk by chunk.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "converter/mesh/collision.h"
#include "converter/mesh/spheretree.h"
#include "converter_tools.h"
#include "model_reader.h"

namespace {

// Tests that hand small text descriptions to the mesh converter and check the bytes it writes.
// Helpers build the description text, the fixture stores it and runs a script on it, and the
// resulting model file comes back as named chunks. Reader functions cut those chunks into raw
// records, from which the tests take numbers at fixed offsets, so a change in record layout has to
// be matched here. The sphere tree tests and the lightmap test call the converter's functions
// directly instead of going through a script. Collected errors build up across conversions, so a
// test that converts in a loop clears them first.
class ModelWriterTest : public MeshConvTest {
protected:
    // zName links three places: the description is stored as zName.mef, the script names the model
    // without an ending, and the result is read from temp/zName.mex. The description has to be
    // stored before the script runs.
    static ModelFile ConvertShadow(const std::string& zName, const std::string& zText) {
        Put(zName + ".mef", zText);
        RunScript("SetTargetPlatform(\"PC\");\nCreateShadowVolume(\"" + zName + "\");\n");
        return ReadModel("temp/" + zName + ".mex");
    }
};

// The name is more than a label: tests choose the surface number and the collision class through
// endings such as "_m7" and "collision01". The last three numbers are fixed at 0, so a test that
// needs another value there, like the glass material, writes its line by hand.
std::string Material(int nIndex, const std::string& zName) {
    return "Material(" + std::to_string(nIndex) + ", \"" + zName + "\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n";
}

// A box from -1 to 1 whose twelve faces share its eight corners; zTopMaterial is the material
// index of the two faces of its top (y = 1).
std::string Box(int nTopMaterial = 0) {
    std::string zTop = std::to_string(nTopMaterial);
    // No material is emitted, so the caller puts Material(0, ...) in front, and Material(1, ...)
    // too for Box(1). Text added after the box can use Normal 0 but has to number on from vertex 8
    // and face 12.
    return "Vertex(0, -1,-1,-1); Vertex(1, 1,-1,-1); Vertex(2, 1,1,-1); Vertex(3, -1,1,-1);\n"
           "Vertex(4, -1,-1,1); Vertex(5, 1,-1,1); Vertex(6, 1,1,1); Vertex(7, -1,1,1);\n"
           "Normal(0, 0,0,1, 0,0,0,0);\n"
           "Face(0, 0,2,1, 0,0,0, 0); Face(1, 0,3,2, 0,0,0, 0); Face(2, 4,5,6, 0,0,0, 0); Face(3, 4,6,7, 0,0,0, 0);\n"
           "Face(4, 0,1,5, 0,0,0, 0); Face(5, 0,5,4, 0,0,0, 0); Face(6, 3,7,6, 0,0,0, " + zTop + "); "
           "Face(7, 3,6,2, 0,0,0, " + zTop + ");\n"
           "Face(8, 0,4,7, 0,0,0, 0); Face(9, 0,7,3, 0,0,0, 0); Face(10, 1,2,6, 0,0,0, 0); Face(11, 1,6,5, 0,0,0, 0);\n";
}

// Quads of n by n unit squares in the x-z plane, every quad the same two triangles: a model whose
// spheres tie everywhere.
std::string Grid(int n, const std::string& zMaterial) {
    // Unlike Box, the grid brings its own material and is a complete description.
    std::string z = Material(0, zMaterial) + "Normal(0, 0,1,0, 0,0,0,0);\n";
    int nFace = 0;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++)
            z += "Vertex(" + std::to_string(y * (n + 1) + x) + ", " + std::to_string(x) + ",0," + std::to_string(y) + ");\n";
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // Vertices are numbered row by row, n + 1 to a row. For n = 4, x = 1, y = 0 the
            // corners are a = 1, b = 2, c = 6, d = 7, giving the faces 1,2,7 and 1,7,6.
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            z += "Face(" + std::to_string(nFace++) + ", " + std::to_string(a) + "," + std::to_string(b) + "," +
                 std::to_string(d) + ", 0,0,0, 0);\n";
            z += "Face(" + std::to_string(nFace++) + ", " + std::to_string(a) + "," + std::to_string(d) + "," +
                 std::to_string(c) + ", 0,0,0, 0);\n";
        }
    return z;
}

float Distance(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// The collision mesh of one class as written.
struct Collision {
    // The counts come from the class's CMSH record; the strings are the raw chunks, with 20 bytes
    // to a vertex, 12 to a face, 16 to a material and 24 to a sphere.
    int32 nFaces, nVertices, nMaterials, nSpheres;
    std::string zVertices, zFaces, zMaterials, zSpheres;
};

// Class n has the 32-byte record at byte 32 * n of CMSH and the n-th occurrence of each of the
// four data chunks. This pairing holds because a class without faces still gets its four chunks,
// only empty.
Collision ReadCollision(const ModelFile& tFile, int nClass) {
    std::string zRecords = tFile.Chunk("CMSH");
    Collision t{};
    EXPECT_EQ(zRecords.size(), 64u);
    // The function returns a value, so it cannot use the ASSERT macros; the check is repeated to
    // leave by hand, and the zeroed result then reads as an empty mesh.
    if (zRecords.size() != 64u) return t;
    t.nFaces = (int32)LeU32(zRecords, 32 * (size_t)nClass);
    t.nVertices = (int32)LeU32(zRecords, 32 * (size_t)nClass + 4);
    t.nMaterials = (int32)LeU32(zRecords, 32 * (size_t)nClass + 8);
    t.nSpheres = (int32)LeU32(zRecords, 32 * (size_t)nClass + 12);
    t.zVertices = tFile.Chunk("CVTX", nClass);
    t.zFaces = tFile.Chunk("CFCE", nClass);
    t.zMaterials = tFile.Chunk("CMAT", nClass);
    t.zSpheres = tFile.Chunk("CSPH", nClass);
    // These sizes also tell a missing chunk from an empty one: Chunk gives the 8 characters
    // "<absent>" for a missing one, which is no multiple of 20, 12, 16 or 24.
    EXPECT_EQ(t.zVertices.size(), 20u * (size_t)t.nVertices);
    EXPECT_EQ(t.zFaces.size(), 12u * (size_t)t.nFaces);
    EXPECT_EQ(t.zMaterials.size(), 16u * (size_t)t.nMaterials);
    EXPECT_EQ(t.zSpheres.size(), 24u * (size_t)t.nSpheres);
    return t;
}

// Walks the tree as the game does (node 0 the root, links counted from 1) and checks that every
// face hangs from exactly one leaf and every sphere holds the corners below it.
void ExpectSoundTree(const Collision& t) {
    // A binary tree with one face to a leaf has one inner node fewer than leaves: 12 faces give 12
    // + 11 = 23 spheres. The assertion leaves the function before nodes are read from a chunk of
    // the wrong length.
    ASSERT_EQ(t.nSpheres, t.nFaces ? 2 * t.nFaces - 1 : 0);
    std::multiset<uint32> tFaces;
    // Returns the faces below iNode, so each parent can test its own sphere against all the
    // corners beneath it. It is a std::function because the lambda has to call itself by name.
    std::function<std::vector<uint32>(uint32, int)> Walk = [&](uint32 iNode, int nDepth) -> std::vector<uint32> {
        EXPECT_LT(nDepth, 99) << "the game keeps 99 nodes of its path";
        size_t n = 24 * (size_t)iNode;
        std::vector<uint32> aiBelow;
        // A node holds its centre at 0, radius at 12, face at 16, a word at 18 that is 1 in a leaf
        // and 0 in an inner node, its first child at 20 and its next sibling at 22. Link 0 can
        // mean "none" because node 0 is the root and nothing links to it.
        uint32 iChild = LeU16(t.zSpheres, n + 20);
        if (!iChild) {
            EXPECT_EQ(LeU16(t.zSpheres, n + 18), 1u);
            aiBelow.push_back(LeU16(t.zSpheres, n + 16));
            tFaces.insert(aiBelow.back());
        } else {
            EXPECT_EQ(LeU16(t.zSpheres, n + 16), 0xFFFFu);
            EXPECT_EQ(LeU16(t.zSpheres, n + 18), 0u);
            int nChildren = 0;
            // Only the first child is stored in the parent; the second is reached through the
            // sibling link of the first, and a 0 there ends the chain.
            for (uint32 i = iChild; i; i = LeU16(t.zSpheres, 24 * (size_t)i + 22), nChildren++) {
                std::vector<uint32> aiChild = Walk(i, nDepth + 1);
                aiBelow.insert(aiBelow.end(), aiChild.begin(), aiChild.end());
            }
            EXPECT_EQ(nChildren, 2);
        }
        float tCentre[3] = {LeF32(t.zSpheres, n), LeF32(t.zSpheres, n + 4), LeF32(t.zSpheres, n + 8)};
        float vRadius = LeF32(t.zSpheres, n + 12);
        for (uint32 iFace : aiBelow)
            for (int c = 0; c < 3; c++) {
                // Corner c of a face is a 16-bit vertex index at 2 * c, so corner 1 of face 3 is
                // read at byte 12 * 3 + 2 = 38. The vertex position fills the first 12 of its 20
                // bytes.
                size_t v = 20 * (size_t)LeU16(t.zFaces, 12 * (size_t)iFace + 2 * (size_t)c);
                float tCorner[3] = {LeF32(t.zVertices, v), LeF32(t.zVertices, v + 4), LeF32(t.zVertices, v + 8)};
                // There is no tolerance: the stored radius has to cover the rounding of the
                // distance as well.
                EXPECT_LE(Distance(tCentre, tCorner), vRadius);
            }
        return aiBelow;
    };
    if (t.nSpheres) Walk(0, 0);
    // The total and the count of one for each index together rule out a missing face, a face hung
    // twice and an index beyond the last face.
    EXPECT_EQ(tFaces.size(), (size_t)t.nFaces);
    for (int32 i = 0; i < t.nFaces; i++) EXPECT_EQ(tFaces.count((uint32)i), 1u) << i;
}

/*
==============================================================================
BOUNDING SPHERES
==============================================================================
*/

TEST_F(ModelWriterTest, SingleTriangleSphereSitsOnItsLongestEdge) {
    ModelFile tFile = Convert("tri", Material(0, "plain") +
                                         "Vertex(0, 0,0,0); Vertex(1, 4,0,0); Vertex(2, 0,3,0);\n"
                                         "Normal(0, 0,0,1, 0,0,0,0); Face(0, 0,1,2, 0,0,0, 0);\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    std::string zHeader = tFile.Chunk("MESH");
    for (size_t nOffset : {48u, 64u, 80u}) {  // visible, collision and all faces
        // The longest edge runs from (4,0,0) to (0,3,0) and is 5 long, so its middle is (2, 1.5,
        // 0) and half of it 2.5. The right-angled corner at the origin is also exactly 2.5 away,
        // so the sphere needs no growing.
        EXPECT_EQ(LeF32(zHeader, nOffset), 2.0f);
        EXPECT_EQ(LeF32(zHeader, nOffset + 4), 1.5f);
        EXPECT_EQ(LeF32(zHeader, nOffset + 8), 0.0f);
        EXPECT_EQ(LeF32(zHeader, nOffset + 12), 2.5f);
    }
}

TEST_F(ModelWriterTest, TwoDistantTrianglesGetATightenedMergedSphere) {
    // Only the visible faces count for the first sphere; the glass face is collision only.
    ModelFile tFile = Convert("two", Material(0, "plain") +
                                         "Material(1, \"glass\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 1);\n"
                                         "Vertex(0, 0,0,0); Vertex(1, 2,0,0); Vertex(2, 0,1,0);\n"
                                         "Vertex(3, 10,0,0); Vertex(4, 11,0,0); Vertex(5, 10,3,0);\n"
                                         "Vertex(6, 50,0,0); Vertex(7, 51,0,0); Vertex(8, 50,1,0);\n"
                                         "Normal(0, 0,0,1, 0,0,0,0);\n"
                                         "Face(0, 0,1,2, 0,0,0, 0); Face(1, 3,4,5, 0,0,0, 0); Face(2, 6,7,8, 0,0,0, 1);\n");
    std::string zHeader = tFile.Chunk("MESH");
    Sphere tA, tB;
    // The corners of the two visible triangles only; the glass face is left out because the sphere
    // at byte 48 must not depend on it.
    float p[6][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 3, 0}};
    Output_TriangleSphere(&tA, p[0], p[1], p[2]);
    Output_TriangleSphere(&tB, p[3], p[4], p[5]);
    float tCentre[3] = {LeF32(zHeader, 48), LeF32(zHeader, 52), LeF32(zHeader, 56)};
    float vRadius = LeF32(zHeader, 60);
    // The right side is the radius of the smallest sphere around both triangle spheres, here about
    // (9.55 + 1.12 + 1.58) / 2 = 6.13. Tightening to the corners may only shrink it.
    EXPECT_LE(vRadius, (Distance(tA.tCentre, tB.tCentre) + tA.vRadius + tB.vRadius) / 2);
    float vFarthest = 0;
    for (const float* q : p) vFarthest = std::max(vFarthest, Distance(tCentre, q));
    // Exact equality: the final radius is the distance to the farthest corner itself, not a bound
    // carried over from the merged spheres.
    EXPECT_EQ(vRadius, vFarthest);
    // The corners now reach from x = 0 to x = 51, so no enclosing sphere can have a radius below
    // 25.5.
    EXPECT_GT(LeF32(zHeader, 80 + 12), 25.0f);  // all faces reach the glass
}

// The fast builder must choose exactly as the plain scheme: on random triangles, on a grid where
// every score ties, and on point-like, repeated and far-flung triangles.
TEST(SphereTreeTest, FastBuilderMakesTheSameTreeAsThePlainScheme) {
    // The fixed seed repeats the same triangles on each run, so a case and node number in a
    // failure can be found again.
    std::mt19937 tRandom(1234);
    std::uniform_real_distribution<float> tUnit(0.0f, 1.0f);
    std::vector<std::vector<float>> aatCase;
    std::vector<float> at;
    for (int i = 0; i < 1500 * 9; i++) at.push_back(tUnit(tRandom) * 100.0f);
    aatCase.push_back(at);
    at.clear();
    for (int i = 0; i < 700; i++) {
        // Thirty quads to a row; the integer division i / 30 gives the row, so 700 quads fill 23
        // rows and 10 places of the next.
        float x = (float)(i % 30), z = (float)(i / 30);
        float aQuad[2][9] = {{x, 0, z, x + 1, 0, z, x + 1, 0, z + 1}, {x, 0, z, x + 1, 0, z + 1, x, 0, z + 1}};
        for (auto& aTriangle : aQuad) at.insert(at.end(), aTriangle, aTriangle + 9);
    }
    aatCase.push_back(at);
    at.clear();
    for (int i = 0; i < 600; i++) {
        float c[3] = {tUnit(tRandom) * 10, tUnit(tRandom) * 10, tUnit(tRandom) * 10};
        // Every fifth triangle shrinks to a point, and every seventh of the rest is 40 wide. The
        // test for 5 comes first, so triangle 35 is a point.
        float s = i % 5 == 0 ? 0.0f : (i % 7 == 0 ? 40.0f : tUnit(tRandom) * 0.5f);
        // Every eleventh triangle starts at (3,3,3). Where this meets the points, at 0, 55, 110
        // and so on, the triangles are identical.
        if (i % 11 == 0) c[0] = c[1] = c[2] = 3.0f;
        // k / 3 is the corner and k % 3 the axis: the corners are c, c + (s,s,s) and c + (0,s,0).
        for (int k = 0; k < 9; k++) at.push_back(c[k % 3] + (k / 3 == 1 ? s : 0) + (k == 7 ? s : 0));
    }
    aatCase.push_back(at);
    // Far out and tiny, where the fast builder must fall back to the plain scan for its bounds.
    for (float vScale : {1e17f, 1e-21f}) {
        at.clear();
        // Squares of these coordinates reach about 1e34, still finite in a float, or about 1e-42,
        // below the smallest normal float.
        for (int i = 0; i < 300 * 9; i++) at.push_back(tUnit(tRandom) * vScale);
        aatCase.push_back(at);
    }
    for (size_t n = 0; n < aatCase.size(); n++) {
        std::vector<SphereNode> atFast, atPlain;
        SphereTree_Build(&atFast, aatCase[n], "fast");
        SphereTree_BuildReference(&atPlain, aatCase[n], "plain");
        ASSERT_EQ(atFast.size(), atPlain.size()) << n;
        for (size_t i = 0; i < atFast.size(); i++) {
            // The spheres are compared bit for bit, and the child indices below also fix the order
            // in which nodes are made. It stops at the first difference, since one different
            // choice changes the nodes after it.
            ASSERT_EQ(memcmp(&atFast[i].tSphere, &atPlain[i].tSphere, sizeof(Sphere)), 0) << n << " node " << i;
            ASSERT_EQ(atFast[i].iChildA, atPlain[i].iChildA) << n << " node " << i;
            ASSERT_EQ(atFast[i].iChildB, atPlain[i].iChildB) << n << " node " << i;
        }
    }
}

// A score that is not finite ends the conversion, in the fast builder as in the plain scheme.
TEST_F(ModelWriterTest, SphereScoresBeyondTheFloatRangeAreFatal) {
    for (float vFar : {1e20f, INFINITY}) {
        // Three triangles of ordinary size, the second of them at x = vFar. At 1e20 the
        // coordinates are finite, but the square of the distance to the others, 1e40, is beyond
        // the float range of about 3.4e38.
        std::vector<float> at = {0, 0, 0, 1, 0, 0, 0, 1, 0, vFar, 0, 0, vFar, 1, 0, vFar, 0, 1, 5, 5, 5, 6, 5, 5, 5, 6, 5};
        std::vector<SphereNode> atPool;
        EXPECT_THROW(SphereTree_Build(&atPool, at, "far"), ErrorExit) << vFar;
        EXPECT_THROW(SphereTree_BuildReference(&atPool, at, "far"), ErrorExit) << vFar;
    }
}

/*
==============================================================================
COLLISION MESHES
==============================================================================
*/

TEST_F(ModelWriterTest, CollisionClassesMaterialsAndTheirTree) {
    // Class 0 from "stone", class 1 from two faces of "fence collision01", a face of class 2
    // in neither mesh.
    ModelFile tFile = Convert("classes", Material(0, "stone_m7") + Material(1, "fencecollision01") +
                                             Material(2, "fencecollision02") + Box() +
                                             "Vertex(8, 5,0,0); Vertex(9, 6,0,0); Vertex(10, 5,1,0); Vertex(11, 6,1,0);\n"
                                             "Face(12, 8,9,10, 0,0,0, 1); Face(13, 9,11,10, 0,0,0, 1);\n"
                                             "Face(14, 8,9,11, 0,0,0, 2);\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(tFile.Order(),
              "MESH ATTA MVTX PORT PTVX PTFC RD3D FACE REND VRTX CMSH CVTX CFCE CMAT CSPH CVTX CFCE CMAT CSPH ");
    Collision tStone = ReadCollision(tFile, 0), tFence = ReadCollision(tFile, 1);
    EXPECT_EQ(tStone.nFaces, 12);
    EXPECT_EQ(tStone.nVertices, 8);
    EXPECT_EQ(tStone.nMaterials, 1);
    EXPECT_EQ(tFence.nFaces, 2);
    // The two fence faces have six corners but share vertices 9 and 10, which leaves four.
    EXPECT_EQ(tFence.nVertices, 4);
    EXPECT_EQ(tFence.nMaterials, 1);
    ExpectSoundTree(tStone);
    ExpectSoundTree(tFence);
    // The material: transparency, no portal, no texture, the surface number after "_m".
    EXPECT_EQ(LeF32(tStone.zMaterials, 0), 0.0f);
    EXPECT_EQ(LeU16(tStone.zMaterials, 4), 0xFFFFu);
    EXPECT_EQ(LeU16(tStone.zMaterials, 6), 0xFFFFu);
    EXPECT_EQ(LeU16(tStone.zMaterials, 12), 7u);
    // A face: its corners, its material and no lightmap page.
    EXPECT_EQ(LeU16(tFence.zFaces, 12 + 0), 1u);
    // Vertices are renumbered within the class in order of first use: face 12 turns 8, 9, 10 into
    // 0, 1, 2, and face 13 adds 11 as 3. Its corners 9, 11, 10 are therefore written as 1, 3, 2.
    EXPECT_EQ(LeU16(tFence.zFaces, 12 + 2), 3u);
    EXPECT_EQ(LeU16(tFence.zFaces, 12 + 4), 2u);
    // Materials are renumbered too: index 1 of the description is the first one in its class, so
    // it becomes 0.
    EXPECT_EQ(LeU16(tFence.zFaces, 12 + 6), 0u);
    EXPECT_EQ(LeU16(tFence.zFaces, 12 + 8), 0xFFFFu);
    EXPECT_EQ(LeF32(tFence.zVertices, 20 + 0), 6.0f);
    EXPECT_EQ(LeU32(tFence.zVertices, 20 + 12), 0u);  // no bone
    // Statistics: faces, vertices and the bytes of both classes.
    std::string zHeader = tFile.Chunk("MESH");
    // Face 14 is not counted, as its class is in neither mesh: 12 + 2 faces and 8 + 4 vertices.
    EXPECT_EQ(LeU32(zHeader, 108), 14u);
    EXPECT_EQ(LeU32(zHeader, 112), 12u);
    // Each class counts its 32-byte record along with its data: 904 bytes for the stone and 224
    // for the fence, 1128 in all.
    EXPECT_EQ(LeU32(zHeader, 116), (20u * 8 + 32 + 12 * 12 + 16 + 24 * 23) + (20u * 4 + 32 + 12 * 2 + 16 + 24 * 3));
    EXPECT_NE(Messages().find("    Collisionmesh Stats:\n      Number of vertices:       12\n"
                              "      Number of faces:          14\n"),
              std::string::npos);
}

TEST_F(ModelWriterTest, OneFaceClassAndAModelWithoutCollisionFaces) {
    ModelFile tOne = Convert("one", Material(0, "plain") +
                                        "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 0,1,0);\n"
                                        "Normal(0, 0,0,1, 0,0,0,0); Face(0, 0,1,2, 0,0,0, 0);\n");
    Collision t = ReadCollision(tOne, 0);
    ASSERT_EQ(t.nSpheres, 1);
    // With a single face the root is itself the leaf: face 0, no child and no sibling.
    EXPECT_EQ(LeU16(t.zSpheres, 16), 0u);
    EXPECT_EQ(LeU16(t.zSpheres, 18), 1u);
    EXPECT_EQ(LeU16(t.zSpheres, 20), 0u);
    EXPECT_EQ(LeU16(t.zSpheres, 22), 0u);
    // Only fully transparent faces collide: an opaque model has two empty meshes.
    RunScript("Set100TransOnlyCollPoly(1);\n");
    // The setting made by the script before stays in force for this conversion.
    ModelFile tNone = Convert("none", Material(0, "plain") + Box());
    EXPECT_EQ(tNone.Chunk("CMSH"), std::string(64, '\0'));
    for (const char* zId : {"CVTX", "CFCE", "CMAT", "CSPH"})
        for (int n = 0; n < 2; n++) EXPECT_EQ(tNone.Chunk(zId, n), "") << zId << n;
    // The 64 bytes are the two CMSH records, which are written even when both classes are empty.
    EXPECT_EQ(LeU32(tNone.Chunk("MESH"), 116), 64u);
}

TEST_F(ModelWriterTest, LevelsOfDetailAboveTheFirstHaveNoCollision) {
    Put("lod_3.mef", Material(0, "plain") + Box());
    RunScript("SetTargetPlatform(\"PC\");\nCreateCompleteModelRigid(\"lod_3\");\n");
    ModelFile tFile = ReadModel("temp/lod_3.mex");
    EXPECT_EQ(tFile.Order(), "MESH ATTA MVTX PORT PTVX PTFC RD3D FACE REND VRTX ");
    std::string zHeader = tFile.Chunk("MESH");
    // The statistics are 0 here, not the 64 bytes of a model with two empty meshes, because no
    // collision chunk is written at all.
    for (size_t n : {108u, 112u, 116u}) EXPECT_EQ(LeU32(zHeader, n), 0u);
}

TEST_F(ModelWriterTest, LightmapCoordinatesSplitCollisionVertices) {
    // Two faces meeting at (1,0,0) with different lightmap coordinates there.
    Put("lit.mef", Material(0, "plain") +
                       "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 0,1,0); Vertex(3, 1,1,0);\n"
                       "Normal(0, 0,0,1, 0,0,0,0); Face(0, 0,1,2, 0,0,0, 0); Face(1, 1,3,2, 0,0,0, 0);\n");
    ::Convert* ptConvert = Convert_New(CONVERT_TYPE_LIGHTMAP, "lit", "LOCAL:lit.mef");
    // The test takes the steps of a conversion by hand. Parsing has to come before the lightmap
    // values are set, since they go into the faces it produces.
    MeshConv_PushState(ptConvert, nullptr, nullptr);
    Convert_Parse(ptConvert);
    // Corner 1 of face 0 and corner 0 of face 1 are both vertex 1, so 0.25 against 0.75 forces two
    // written vertices at the same position.
    ptConvert->atInternalFace[0].atLightmapUV[1][0] = 0.25f;
    ptConvert->atInternalFace[1].atLightmapUV[0][0] = 0.75f;
    ptConvert->atInternalFace[0].iLightmapPage = ptConvert->atInternalFace[1].iLightmapPage = 2;
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, RGX_ID('O', 'C', 'E', 'M'));
    // A deque keeps its elements in place when more are added at the end, so pointers to earlier
    // blocks stay valid.
    std::deque<std::vector<uint8>> tBlocks;
    RenderMeshStats tStats;
    Collision_Write(ptContainer, ptConvert, &tBlocks, &tStats);
    EXPECT_EQ(tStats.nFaces, 2);
    EXPECT_EQ(tStats.nVertices, 5);  // (0,1,0) is shared: both faces have lightmap (0,0) there
    const std::vector<uint8>& tVertices = tBlocks[0];
    ASSERT_EQ(tVertices.size(), 5u * 20);
    std::string zVertices(tVertices.begin(), tVertices.end());
    EXPECT_EQ(LeF32(zVertices, 20 + 12), 0.25f);
    // Face 0 takes the numbers 0, 1 and 2, so the second copy of vertex 1, met first in face 1, is
    // number 3.
    EXPECT_EQ(LeF32(zVertices, 3 * 20 + 12), 0.75f);
    std::string zFaces(tBlocks[1].begin(), tBlocks[1].end());
    EXPECT_EQ(LeU16(zFaces, 8), 2u);
    RGX_DeleteContainer(ptContainer);
    MeshConv_PopState();
    Convert_Delete(ptConvert);
}

TEST_F(ModelWriterTest, TiedSpheresMatchTheirGoldenFile) {
    ModelFile tFile = Convert("ties", Grid(4, "ground"));
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    ExpectSoundTree(ReadCollision(tFile, 0));
    // Many different trees over the 32 tied faces would pass the soundness check; the golden file
    // also fixes which of them the tie-breaking picks.
    ExpectGolden(tFile, "ties.mex");
}

/*
==============================================================================
SHADOW VOLUMES
==============================================================================
*/

struct Shadow {
    std::string zMeshes, zVertices, zFaces, zEdges;
    // A mesh record is seven 32-bit words; word 3 counts faces, 4 vertices and 5 edges, and word 6
    // is the bone, 0xFFFFFFFF for none.
    uint32 Mesh(int32 iMesh, int32 iField) const { return LeU32(zMeshes, 28 * (size_t)iMesh + 4 * (size_t)iField); }
    // A set bit marks a silhouette edge that the face borders: bit i stands for edge i, and 32
    // bits is all a face has.
    uint32 Mask(int32 iFace) const { return LeU32(zFaces, 28 * (size_t)iFace + 12); }
};

Shadow ReadShadow(const ModelFile& tFile) {
    EXPECT_EQ(tFile.Order(), "SMES SVTX SFAC EDGE ");
    return Shadow{tFile.Chunk("SMES"), tFile.Chunk("SVTX"), tFile.Chunk("SFAC"), tFile.Chunk("EDGE")};
}

int Bits(uint32 n) { return __builtin_popcount(n); }

TEST_F(ModelWriterTest, ClosedBoxShadowHasEightVerticesTwelveFacesAndTwelveEdges) {
    ModelFile tFile = ConvertShadow("boxshadow", Material(0, "shadow") + Box());
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    Shadow t = ReadShadow(tFile);
    ASSERT_EQ(t.zMeshes.size(), 28u);
    const uint32 anExpected[7] = {0, 0, 0, 12, 8, 12, 0xFFFFFFFFu};
    for (int i = 0; i < 7; i++) EXPECT_EQ(t.Mesh(0, i), anExpected[i]) << i;
    EXPECT_EQ(t.zVertices.size(), 8u * 12);
    EXPECT_EQ(t.zFaces.size(), 12u * 28);
    ASSERT_EQ(t.zEdges.size(), 12u * 8);
    // No edge is a diagonal of a side: its two corners differ in one coordinate only.
    for (int e = 0; e < 12; e++) {
        uint32 a = LeU32(t.zEdges, 8 * (size_t)e), b = LeU32(t.zEdges, 8 * (size_t)e + 4);
        EXPECT_LT(a | b, 0x10000u);  // the game reads the low 16 bits of each word
        int nDiffer = 0;
        // A side's diagonal, such as (-1,-1,-1) to (1,1,-1), would differ in two coordinates.
        for (int k = 0; k < 3; k++) nDiffer += LeF32(t.zVertices, 12 * a + 4 * (size_t)k) != LeF32(t.zVertices, 12 * b + 4 * (size_t)k);
        EXPECT_EQ(nDiffer, 1) << e;
    }
    // Each triangle has two edges of the box and one diagonal, and the diagonal is left out.
    for (int f = 0; f < 12; f++) EXPECT_EQ(Bits(t.Mask(f)), 2) << f;
    // Face 0 (0,2,1) lies at z = -1; its normal is (p2 - p0) x (p1 - p0).
    EXPECT_EQ(LeF32(t.zFaces, 16), 0.0f);
    // For face 0 this is (2,0,0) x (2,2,0) = (0,0,4), which is written with unit length.
    EXPECT_EQ(LeF32(t.zFaces, 24), 1.0f);
    EXPECT_NE(Messages().find("    Shadowvolume Stats:\n      Number of vertices:        8\n"
                              "      Number of faces:          12\n      Number of meshes:          1\n"),
              std::string::npos);
    std::string zGolden = std::string(ZUL_FIXTURES) + "/converter/mesh/boxshadow.mex";
    // With the variable set, the comparison below reads back what was just written; only a run
    // without it compares with the stored file.
    if (getenv("ZUL_WRITE_GOLDEN")) Put(zGolden, tFile.zData);
    EXPECT_EQ(tFile.zData, Get(zGolden));
}

TEST_F(ModelWriterTest, OpenMeshesAreReportedAlongTheirOpenEdges) {
    struct Case {
        std::string zText;
        // nNotClosed counts open edges, as one error is reported for each. In the second case the
        // seam counts twice, 4 edges for the lid and 4 for the rest.
        int nMeshes, nNotClosed;
    };
    const Case atCase[] = {
        // A single quad: its four outer edges.
        {Material(0, "s") + "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 1,1,0); Vertex(3, 0,1,0);\n"
                            "Normal(0, 0,0,1, 0,0,0,0); Face(0, 0,1,2, 0,0,0, 0); Face(1, 0,2,3, 0,0,0, 0);\n",
         1, 4},
        // A box with its top in another material: two meshes, each open along the seam.
        {Material(0, "s") + Material(1, "t") + Box(1), 2, 8},
    };
    int n = 0;
    for (const Case& tCase : atCase) {
        Errors().clear();
        Shadow t = ReadShadow(ConvertShadow("open" + std::to_string(n++), tCase.zText));
        EXPECT_EQ(t.zMeshes.size(), 28u * (size_t)tCase.nMeshes);
        EXPECT_EQ(Errors(), std::vector<std::string>((size_t)tCase.nNotClosed,
                                                     "Shadow volume attached to bone World is not closed\n"));
    }
    // The quad: its diagonal lies between coplanar faces; each face marks its two outer edges.
    Shadow t = ReadShadow(ReadModel("temp/open0.mex"));
    EXPECT_EQ(t.zEdges.size(), 4u * 8);
    // Edges are numbered as the faces bring them: 0 and 1 belong to face 0, 2 and 3 to face 1, and
    // the diagonal has no number.
    EXPECT_EQ(t.Mask(0), 0x3u);
    EXPECT_EQ(t.Mask(1), 0xCu);
}

TEST_F(ModelWriterTest, ShadowMeshFollowsTheBoneItsVerticesVoteFor) {
    std::string zText = "Bone(0, \"root\", -1, 0,0,0); Bone(1, \"a\", 0, 0,0,0); Bone(2, \"b\", 0, 0,0,0);\n"
                        "Bone(3, \"c\", 0, 0,0,0); BuildHierarchy();\n" +
                        Material(0, "s") + Box();
    // Each vertex v is placed at (v,0,0) from bone 3, which replaces its box position and gives
    // that bone all eight votes.
    for (int v = 0; v < 8; v++)
        zText += "VertexInfluenceRigid(3, " + std::to_string(v) + ", " + std::to_string(v) + ",0,0, 1);\n";
    Shadow t = ReadShadow(ConvertShadow("boned", zText));
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(t.Mesh(0, 6), 3u);
    // Face 0 lists 0, 2, 1, so vertex 2 is written second; its box position would have given x =
    // 1.
    EXPECT_EQ(LeF32(t.zVertices, 12), 2.0f);  // the second vertex found is vertex 2, at x = 2 from its bone
}

TEST_F(ModelWriterTest, TheThirtyThirdSilhouetteEdgeIsReportedAndAliasesBitZero) {
    // A closed prism of 11 sides with fan caps: 11 upright and 22 rim edges can be silhouettes.
    std::string z = Material(0, "s") + "Normal(0, 0,0,1, 0,0,0,0);\nVertex(0, 0,0,0); Vertex(1, 0,1,0);\n";
    // Eleven is the smallest number of sides that passes the limit: three edges a side make 33,
    // while ten sides stop at 30.
    const int nSides = 11;
    int nFace = 0;
    for (int i = 0; i < nSides; i++) {
        // The text keeps only six decimals, but the lower and upper vertex of a side round alike,
        // so the side stays flat and its diagonal is no silhouette.
        double a = 2 * M_PI * i / nSides;
        z += "Vertex(" + std::to_string(2 + 2 * i) + ", " + std::to_string(cos(a)) + ",0," + std::to_string(sin(a)) + ");\n";
        z += "Vertex(" + std::to_string(3 + 2 * i) + ", " + std::to_string(cos(a)) + ",1," + std::to_string(sin(a)) + ");\n";
    }
    auto Face = [&](int a, int b, int c) {
        z += "Face(" + std::to_string(nFace++) + ", " + std::to_string(a) + "," + std::to_string(b) + "," +
             std::to_string(c) + ", 0,0,0, 0);\n";
    };
    for (int i = 0; i < nSides; i++) {
        // Vertices 0 and 1 are the cap centres, and side i starts at 2 + 2 * i. The modulo closes
        // the ring: for i = 10, b0 is 22 and b1 is 2 again.
        int b0 = 2 + 2 * i, t0 = b0 + 1, b1 = 2 + 2 * ((i + 1) % nSides), t1 = b1 + 1;
        Face(b0, b1, t1);
        Face(b0, t1, t0);
        Face(0, b1, b0);
        Face(1, t0, t1);
    }
    Shadow t = ReadShadow(ConvertShadow("prism", z));
    EXPECT_EQ(t.Mesh(0, 5), 33u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Shadow volume attached to bone World contains a mesh with more than 32 edges\n"});
    // The last side face holds the 33rd edge (index 32, bit 0) and its upright neighbour edge.
    uint32 nLastSide = t.Mask(4 * (nSides - 1) + 1);
    // Side i makes faces 4 * i to 4 * i + 3, so this is face 41, the triangle with the upper rim
    // edge and the upright edge at b0.
    EXPECT_TRUE(nLastSide & 1u);
}

TEST_F(ModelWriterTest, ShadowVolumesAreListedOnceAndHaveNoModelRecord) {
    Put("twice.mef", Material(0, "s") + Box());
    RunScript("SetTargetPlatform(\"PC\");\nCreateShadowVolume(\"twice\");\nCreateShadowVolume(\"twice\");\n"
              "CreateShadowVolume(\"absent\");\n");
    EXPECT_EQ(JoinedErrors(), "Model \"twice\" converted several times\n");
    EXPECT_NE(Messages().find("Warning: Model \"absent\" doesn't exist\n"), std::string::npos);
    // A repeated name is an error and is not listed again, while a missing model only gives a
    // warning and still takes its place in the list.
    EXPECT_EQ(*MeshConv_GetShadowModels(), (MeshConvNameList{"twice", "absent"}));
    EXPECT_EQ(MeshConv_FindModel(MeshConv_GetActiveModels(), "twice"), nullptr);
}

// From the shell: the shadow errors are counted and the file is written all the same.
TEST_F(ModelWriterTest, ZarvelCountsShadowErrorsAndWritesTheFile) {
    Put("sheet.mef", Material(0, "s") + "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 0,1,0);\n"
                                        "Normal(0, 0,0,1, 0,0,0,0); Face(0, 0,1,2, 0,0,0, 0);\n");
    bool isOk = true;
    std::string zOut = RunZarvel("SetTargetPlatform(\"PC\");\nCreateShadowVolume(\"sheet\");\n", &isOk, "-TempPath=zout/");
    EXPECT_FALSE(isOk);
    EXPECT_NE(zOut.find("**ERROR** Shadow volume attached to bone World is not closed\n"), std::string::npos) << zOut;
    // The lone triangle has three open edges, and each counts as one error.
    EXPECT_NE(zOut.find("Total errors: 3"), std::string::npos) << zOut;
    Shadow t = ReadShadow(ReadModel("zout/sheet.mex"));
    EXPECT_EQ(t.zEdges.size(), 3u * 8);
    EXPECT_EQ(t.Mask(0), 0x7u);
}

}  // namespace
