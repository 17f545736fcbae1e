// Bounding spheres, sphere trees, collision meshes and shadow volumes of the model writers.
//
// Every sphere of a model file comes from one greedy scheme: a sphere per triangle, then again and
// again the smallest sphere is merged with the partner it fits best and the merged sphere is
// tightened to the corners beneath it. Its choices, down to the ties, decide the bytes of the file,
// so the fast builder must make exactly the choices of the plain scheme, which is kept beside it
// for the tests and the benchmark to compare with.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "converter/mesh/meshconv.h"

struct RGXContainer;

struct Sphere {
    float tCentre[3];
    float vRadius;
};

// One node of a sphere tree: the leaves come first, one per triangle in order, then the merged
// nodes in the order they were made; the last node is the root.
struct SphereNode {
    Sphere tSphere;
    int32 iFace;     // the triangle of a leaf, -1 for a merged node
    int32 iChildA;   // the smaller of the two merged nodes, -1 for a leaf
    int32 iChildB;   // its partner
    uint32 isActive;  // not merged yet
};

// The sphere around one triangle: the midpoint of its longest edge (the later edge on equal
// lengths), reaching every corner.
void Output_TriangleSphere(Sphere* ptOut, const float* p0, const float* p1, const float* p2);
// The smallest sphere around two spheres.
void Convert_MergeSpheres(Sphere* ptOut, const Sphere* ptA, const Sphere* ptB);

// Builds the tree over triangles whose corners stand in atCorner (9 floats each) into ptPool,
// which must be empty; zModel names the model in the fatal error of a non-finite score.
void SphereTree_Build(std::vector<SphereNode>* ptPool, const std::vector<float>& atCorner, const char* zModel);
// The same by the plain scheme: every step scans every node for the smallest and its partner and
// walks the whole new subtree to tighten it (about n^3 operations).
void SphereTree_BuildReference(std::vector<SphereNode>* ptPool, const std::vector<float>& atCorner,
                               const char* zModel);

// Which faces a header sphere covers.
int Convert_IsFaceVisible(const InternalFace* ptFace);
int Convert_IsFaceCollision(const InternalFace* ptFace);
int Convert_IsFaceAny(const InternalFace* ptFace);
// The sphere around the corners of the faces that the predicate accepts; zero when there is none.
void Convert_ComputeBoundingSphere(Sphere* ptOut, Convert* ptConvert, int (*pfPredicate)(const InternalFace*));

// The collision chunks CMSH, then CVTX, CFCE, CMAT, CSPH for class 0 and for class 1, of the
// tasks that the model task lists on "EnumerateTasks"; nothing at a level of detail above 0.
// The blocks live in ptBlocks until the container has been written.
void Collision_Write(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                     RenderMeshStats* ptStats);

// The whole file of a shadow-volume model (chunks SMES, SVTX, SFAC, EDGE); 1 when written.
int Shadow_Output(Convert* ptConvert, const char* zTarget);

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
