// Bounding spheres and sphere trees of the model writers: the header spheres of a model file and
// the sphere tree over each collision mesh.
//
// Every sphere of a model file comes from one greedy scheme: a sphere per triangle, then again and
// again the smallest sphere is merged with the partner it fits best and the merged sphere is
// tightened to the corners beneath it. Its choices, down to the ties, decide the bytes of the file,
// so the fast builder must make exactly the choices of the plain scheme, which is kept beside it
// for the tests and the benchmark to compare with. The primitives and the header spheres carry the
// names the model writers know them by (Output_, Convert_).
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/convert.h"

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
