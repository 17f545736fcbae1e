// Shadow-volume models: closed low-detail meshes, one per connected face group, each moving with
// one bone. For every face the file holds its plane normal and the edges of its mesh that can lie
// on a silhouette (between faces that are not coplanar), so that the game only tests those.
#include "converter/mesh/shadow.h"

#include <cmath>
#include <cstring>

#include "base/rgx.h"
#include "converter/mesh/collision.h"
#include "converter/mesh/rendermesh.h"
#include "converter/zarvelapi.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"

// The edge mask of a face has one bit per edge of its mesh.
#define SHADOW_MAX_EDGES 32
// The bound is a cosine between unit normals. Faces 2 degrees apart give about 0.9994 and count as
// coplanar, faces 3 degrees apart give about 0.9986 and do not.
#define SHADOW_COPLANAR 0.999f

// The vertex indices start again at 0 in each mesh; the mesh's table record holds the offset of
// its vertices in SVTX.
struct ShadowFace {
    int32 aiVertex[3];  // in the mesh's vertex block
    float tNormal[3];
};

// The working state of one face group. The bone has to be known before vertices are added, because
// positions are taken relative to it, and all faces have to stand in atFace before edges are
// judged.
struct ShadowMesh {
    int32 iBone;
    // These point into atInternalFace, so that array must not grow or move while the meshes are in
    // use.
    std::vector<const InternalFace*> aptFace;
    std::vector<float> atVertex;  // 3 floats each
    ExactKeyIndex tVertexIndex;
    std::vector<ShadowFace> atFace;
    // Holds only edges that can lie on a silhouette; an edge's position here is its bit number in
    // the face masks.
    std::vector<int32> aiEdge;  // 2 vertices each
};

// The bone that most of the mesh's influences vote for: a running majority vote.
static int32 Shadow_VoteBone(const Convert* ptConvert, const ShadowMesh* ptMesh) {
    // A mesh whose vertices have no influences leaves the candidate at -1, which makes
    // Shadow_CornerPosition use model positions.
    int32 iCandidate = -1, nCounter = 0;
    for (const InternalFace* ptFace : ptMesh->aptFace)
        for (int32 c = 0; c < 3; c++) {
            const InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]];
            for (int32 i = 0; i < ptVertex->nInfluences; i++) {
                if (ptVertex->aiBone[i] == iCandidate) {
                    nCounter++;
                } else if (--nCounter < 0) {
                    iCandidate = ptVertex->aiBone[i];
                }
            }
        }
    return iCandidate;
}

// Merges corners by position alone, so that neighbouring faces share indices; the search for an
// edge's two faces depends on that. The next free index is offered to the lookup, and getting it
// back means the position is new: with 6 floats stored, a new position gets index 2 and is
// appended. tPosition must not point into atVertex, since the vector is extended from it.
static int32 Shadow_AddVertex(ShadowMesh* ptMesh, const float* tPosition) {
    int32 nVertices = (int32)(ptMesh->atVertex.size() / 3);
    int32 iVertex = ptMesh->tVertexIndex.FindOrAdd(tPosition, 3, 0, nVertices);
    if (iVertex == nVertices) ptMesh->atVertex.insert(ptMesh->atVertex.end(), tPosition, tPosition + 3);
    return iVertex;
}

// The position of a corner: relative to the mesh's bone, or in the model when neither has one.
static const float* Shadow_CornerPosition(const ShadowMesh* ptMesh, const InternalVertex* ptVertex) {
    // A vertex without influences in a mesh that does have a bone passes the loop below and ends
    // at the error.
    if (!ptVertex->nInfluences && ptMesh->iBone == -1) return ptVertex->tPosition;
    for (int32 i = 0; i < ptVertex->nInfluences; i++)
        if (ptVertex->aiBone[i] == ptMesh->iBone) return ptVertex->atInfluencePosition[i];
    zvError("Shadow volume attached to bone %s contains a vertex not assigned to this bone\n",
            Bones_GetBoneName(ptMesh->iBone));
    return ptVertex->tPosition;
}

// The normal is (p2 - p0) x (p1 - p0), so the order of the corners decides its side: (0,0,0),
// (1,0,0), (0,1,0) gives (0,0,-1).
static void Shadow_Normal(const ShadowMesh* ptMesh, ShadowFace* ptFace) {
    const float* p0 = &ptMesh->atVertex[3 * (size_t)ptFace->aiVertex[0]];
    const float* p1 = &ptMesh->atVertex[3 * (size_t)ptFace->aiVertex[1]];
    const float* p2 = &ptMesh->atVertex[3 * (size_t)ptFace->aiVertex[2]];
    float a[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float b[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    float vLength = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face without area gets a zero normal instead of a division by zero. Its dot product with
    // any neighbour is then 0, so its shared edges count as silhouette edges.
    for (int32 k = 0; k < 3; k++) ptFace->tNormal[k] = vLength > 0.0f ? n[k] / vLength : 0.0f;
}

// The smaller index goes into the upper half, so both directions of an edge give one key: 5 to 2
// and 2 to 5 both become 0x0000000200000005.
static inline uint64 Shadow_EdgeKey(int32 a, int32 b) {
    return a < b ? ((uint64)(uint32)a << 32) | (uint32)b : ((uint64)(uint32)b << 32) | (uint32)a;
}

// For every edge of the mesh the first two faces that hold it, in face order (a face counts once).
typedef std::unordered_map<uint64, std::pair<int32, int32>> ShadowEdgeFaces;

static void Shadow_FindEdgeFaces(const ShadowMesh* ptMesh, ShadowEdgeFaces* ptEdges) {
    for (size_t f = 0; f < ptMesh->atFace.size(); f++) {
        const int32* ai = ptMesh->atFace[f].aiVertex;
        for (int32 e = 0; e < 3; e++) {
            // emplace leaves an existing entry as it is, so the first face stays first; -1 marks a
            // second face not yet found.
            auto tFound = ptEdges->emplace(Shadow_EdgeKey(ai[e], ai[(e + 1) % 3]), std::make_pair((int32)f, -1));
            std::pair<int32, int32>& tFaces = tFound.first->second;
            // A face with a repeated vertex, such as 4, 4, 7, meets the edge 4-7 twice and must
            // not become its own neighbour. A third face on an edge is ignored.
            if (!tFound.second && tFaces.first != (int32)f && tFaces.second == -1) tFaces.second = (int32)f;
        }
    }
}

// Whether the edge can lie on a silhouette: the first two faces holding it are not coplanar, or
// fewer than two faces hold it (the mesh is open there).
static int Shadow_IsSilhouetteEdge(const ShadowMesh* ptMesh, const ShadowEdgeFaces& tEdges, int32 a, int32 b) {
    auto tFound = tEdges.find(Shadow_EdgeKey(a, b));
    if (tFound == tEdges.end() || tFound->second.second < 0) {
        zvError("Shadow volume attached to bone %s is not closed\n", Bones_GetBoneName(ptMesh->iBone));
        return 1;
    }
    const float* n0 = ptMesh->atFace[(size_t)tFound->second.first].tNormal;
    const float* n1 = ptMesh->atFace[(size_t)tFound->second.second].tNormal;
    // The sign counts: two faces back to back give -1 and keep their edge.
    return n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] < SHADOW_COPLANAR;
}

// Returns the edge's index in the mesh, adding it on first sight. The second face runs the edge
// the other way but finds the same key, so both faces set the same bit; the stored direction is
// that of the first face.
static int32 Shadow_AddEdge(ShadowMesh* ptMesh, std::unordered_map<uint64, int32>* ptIndex, int32 a, int32 b) {
    int32 nEdges = (int32)(ptMesh->aiEdge.size() / 2);
    auto tFound = ptIndex->emplace(Shadow_EdgeKey(a, b), nEdges);
    if (!tFound.second) return tFound.first->second;
    if (nEdges >= SHADOW_MAX_EDGES)
        zvError("Shadow volume attached to bone %s contains a mesh with more than 32 edges\n",
                Bones_GetBoneName(ptMesh->iBone));
    ptMesh->aiEdge.push_back(a);
    ptMesh->aiEdge.push_back(b);
    return nEdges;
}

// Fills the mesh records of ptTable (28 bytes each) and adds SVTX, SFAC and EDGE.
static void Shadow_Write(RGXContainer* ptContainer, Convert* ptConvert, int32 nMeshes, std::vector<uint8>* ptTable,
                         std::deque<std::vector<uint8>>* ptBlocks) {
    // Group numbers index this vector unchecked, so nMeshes must exceed every iFaceGroup.
    std::vector<ShadowMesh> atMesh((size_t)nMeshes);
    for (int32 iFace : ptConvert->tInternalFaceList) {
        const InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
        if (ptFace->isVisible && ptFace->iFaceGroup >= 0) atMesh[(size_t)ptFace->iFaceGroup].aptFace.push_back(ptFace);
    }
    std::vector<uint8>* ptVertices = ZvWriter_NewBlock(ptBlocks);
    std::vector<uint8>* ptFaces = ZvWriter_NewBlock(ptBlocks);
    std::vector<uint8>* ptEdges = ZvWriter_NewBlock(ptBlocks);
    // Totals over the meshes already written, which serve as the start offsets of the next one.
    int32 nFaces = 0, nVertices = 0, nEdges = 0;
    for (ShadowMesh& tMesh : atMesh) {
        // The vote comes first because every corner position below depends on the bone.
        tMesh.iBone = Shadow_VoteBone(ptConvert, &tMesh);
        for (const InternalFace* ptFace : tMesh.aptFace) {
            ShadowFace tFace;
            for (int32 c = 0; c < 3; c++) {
                const InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]];
                tFace.aiVertex[c] = Shadow_AddVertex(&tMesh, Shadow_CornerPosition(&tMesh, ptVertex));
            }
            Shadow_Normal(&tMesh, &tFace);
            tMesh.atFace.push_back(tFace);
        }
        ShadowEdgeFaces tEdgeFaces;
        Shadow_FindEdgeFaces(&tMesh, &tEdgeFaces);
        std::unordered_map<uint64, int32> tEdgeIndex;
        // A second pass over the faces: judging an edge needs the normals of both its faces, and
        // the second may come later in the list.
        for (const ShadowFace& tFace : tMesh.atFace) {
            uint32 nMask = 0;
            for (int32 e = 0; e < 3; e++) {
                int32 a = tFace.aiVertex[e], b = tFace.aiVertex[(e + 1) % 3];
                // Both faces of an edge get the same answer here. The modulo keeps the shift below
                // 32 for an edge past the limit, which Shadow_AddEdge has reported.
                if (Shadow_IsSilhouetteEdge(&tMesh, tEdgeFaces, a, b))
                    nMask |= 1u << (Shadow_AddEdge(&tMesh, &tEdgeIndex, a, b) % SHADOW_MAX_EDGES);
            }
            for (int32 i : tFace.aiVertex) ZvWriter_Put32(ptFaces, (uint32)i);
            ZvWriter_Put32(ptFaces, nMask);
            for (float v : tFace.tNormal) ZvWriter_PutF32(ptFaces, v);
        }
        for (float v : tMesh.atVertex) ZvWriter_PutF32(ptVertices, v);
        for (int32 i : tMesh.aiEdge) ZvWriter_Put32(ptEdges, (uint32)i);
        int32 nMeshVertices = (int32)(tMesh.atVertex.size() / 3), nMeshEdges = (int32)(tMesh.aiEdge.size() / 2);
        // Record order: first face, first vertex, first edge, the three counts, then the bone.
        // After a box of 12 triangles, 8 vertices and 12 edges (its face diagonals are coplanar
        // and drop out), the next record begins 12, 8, 12. The totals may only advance after this.
        for (int32 n : {nFaces, nVertices, nEdges, (int32)tMesh.atFace.size(), nMeshVertices, nMeshEdges, tMesh.iBone})
            ZvWriter_Put32(ptTable, (uint32)n);
        nFaces += (int32)tMesh.atFace.size();
        nVertices += nMeshVertices;
        nEdges += nMeshEdges;
    }
    for (auto tChunk : {std::make_pair(RGX_ID('X', 'T', 'V', 'S'), ptVertices),
                        std::make_pair(RGX_ID('C', 'A', 'F', 'S'), ptFaces), std::make_pair(RGX_ID('E', 'G', 'D', 'E'), ptEdges)})
        ZvWriter_AddChunk(ptContainer, tChunk.first, tChunk.second, 4);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "    Shadowvolume Stats:\n");
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of vertices:   %6d\n", nVertices);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of faces:      %6d\n", nFaces);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of meshes:     %6d\n", nMeshes);
}

int Shadow_Output(Convert* ptConvert, const char* zTarget) {
    zvMessage(ZARVEL_LEVEL_PROGRESS, "  Processing\n");
    // A deque keeps references to its elements valid when blocks are added at its ends, so ptTable
    // survives the blocks that Shadow_Write adds.
    std::deque<std::vector<uint8>> tBlocks;
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, RGX_ID('O', 'C', 'E', 'M'));
    // Has to run before Shadow_Write, which uses each face's group number as its mesh index.
    int32 nMeshes = RenderMesh_FaceGroups(ptConvert);
    std::vector<uint8>* ptTable = ZvWriter_NewBlock(&tBlocks);
    RGXChunk* ptChunk = RGX_CreateChunk(RGX_ID('S', 'E', 'M', 'S'));
    // Added while still without data, so that SMES goes into the container ahead of the chunks
    // Shadow_Write adds.
    RGX_AddChunk(ptContainer, ptChunk);
    Shadow_Write(ptContainer, ptConvert, nMeshes, ptTable, &tBlocks);
    // The data is set only now because the table grows during Shadow_Write, which can move its
    // storage.
    RGX_SetChunkData(ptChunk, ptTable->empty() ? nullptr : ptTable->data(), (uint32)ptTable->size(), 4);
    return ZvWriter_WriteContainer(ptContainer, zTarget);
}
