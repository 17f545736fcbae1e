// Render meshes of rigid and bone models: the faces of each material in an order that follows
// shared corners, equal corners merged into shared vertices, and skinned vertices split into one
// output vertex per bone influence. Equal vertices and faces that share a corner are found
// through hash tables, so the work grows with the size of the model and not with its square.
#include "converter/mesh/rendermesh.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "base/error.h"
#include "base/rgx.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvwriter.h"

// Turns the visible faces of a converted model into byte arrays for vertices, faces, render groups
// and a header, and hands them to the container as chunks. The rigid and the bone writer both go
// material by material, look each corner's key up in a hash table to get its output index, and
// leave the vertex range in the material. The group writer runs only after that, since it reads
// those ranges together with the material of each kept face. Along the way each internal vertex
// collects the output indices made from it. The face group walk stands apart: it works on internal
// vertex indices and writes only the group number of each face.
#define RENDERMESH_KEY_WORDS 11

// The values that make two output vertices equal, as bit patterns (with -0 taken as 0, since the
// two compare equal).
typedef std::array<uint32, RENDERMESH_KEY_WORDS> RenderMeshKey;

// The hash only picks the bucket, and the array comparison decides equality, so a collision costs
// time but cannot merge two different vertices. Multiplying after each word makes the result
// depend on word order, so swapped coordinates normally land in different buckets.
struct RenderMeshKeyHash {
    size_t operator()(const RenderMeshKey& tKey) const {
        uint64 nHash = 1469598103934665603ull;
        for (uint32 n : tKey) nHash = (nHash ^ n) * 1099511628211ull;
        return (size_t)nHash;
    }
};

// Maps a key to the vertex's position inside the current material's block, counted from 0. The
// start of the block must be added to get an index into the whole vertex array.
typedef std::unordered_map<RenderMeshKey, int32, RenderMeshKeyHash> RenderMeshBlock;

static uint32 RenderMesh_Bits(float v) {
    // Catches -0 as well, whose bit pattern differs from that of 0. Without this, corners at 0 and
    // -0 would become two vertices.
    if (v == 0.0f) return 0;
    uint32 n;
    // Copying the bytes keeps the exact value: 1.0f gives 0x3F800000. There is no tolerance, so
    // values that differ in the last bit stay separate vertices.
    memcpy(&n, &v, 4);
    return n;
}

// A corner's values: position, normal, uv, then bone, weight and primary (0 for rigid models).
static RenderMeshKey RenderMesh_Key(const float* tPosition, const float* tNormal, const float* tUV, int32 iBone,
                                    float vWeight, int32 iPrimary) {
    RenderMeshKey tKey{};
    for (int32 k = 0; k < 3; k++) tKey[(size_t)k] = RenderMesh_Bits(tPosition[k]);
    for (int32 k = 0; k < 3; k++) tKey[3 + (size_t)k] = RenderMesh_Bits(tNormal[k]);
    tKey[6] = RenderMesh_Bits(tUV[0]);
    tKey[7] = RenderMesh_Bits(tUV[1]);
    tKey[8] = (uint32)iBone;
    tKey[9] = RenderMesh_Bits(vWeight);
    // The -1 of a first influence becomes 0xFFFFFFFF, which no real output index can equal because
    // those stay below 0x10000.
    tKey[10] = (uint32)iPrimary;
    return tKey;
}

static RenderMeshKey RenderMesh_CornerKey(Convert* ptConvert, const InternalFace* ptFace, int32 c) {
    return RenderMesh_Key(ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]].tPosition,
                          ptConvert->atInternalNormal[(size_t)ptFace->aiNormal[c]].tNormal, ptFace->atUV[c], 0, 0.0f, 0);
}

// The entries fill from the front and the first -1 ends the used part, so the array must hold -1
// throughout before the first call. With {7, -1, ...}, entering 7 again changes nothing and
// entering 9 gives {7, 9, -1, ...}.
void RenderMesh_AddOutputVertex(InternalVertex* ptVertex, int32 iOutput) {
    for (int32& iEntry : ptVertex->aiOutputVertex) {
        if (iEntry == iOutput) return;
        if (iEntry == -1) {
            iEntry = iOutput;
            return;
        }
    }
    // An eleventh copy has no room; the morph chunk then moves only the first ten.
}

// Bits 0x04 and 0x40 exclude each other, because alpha counts only while the texture format is 0.
// An additive material with vFactorE above 0 and nothing else set gives 0x03.
uint8 RenderMesh_MaterialFlags(const InternalMaterial* ptMaterial) {
    uint8 nFlags = 0;
    if (ptMaterial->isAdditive) nFlags |= 0x01;
    if (ptMaterial->vFactorE > 0.0f) nFlags |= 0x02;
    if (ptMaterial->isAlpha && ptMaterial->nTextureFormat == 0) nFlags |= 0x04;
    if (ptMaterial->nReflectionMode != 0) nFlags |= 0x20;
    if (ptMaterial->nTextureFormat != 0) nFlags |= 0x40;
    return nFlags;
}

uint8 RenderMesh_Byte(float v) {
    // Written as a negated comparison so that NaN also ends here as 0; converting NaN to an
    // integer would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    // The cut makes 0.5 into 127 (from 127.5), and only a full 1.0 reaches 255.
    return (uint8)(int32)(v * 255.0f);
}

// Face indices are stored in 16 bits, so 65535 is the last usable index. The limit covers the
// whole model and not one material, as the callers pass indices that already include the block
// start.
static int32 RenderMesh_CheckIndex(int32 iVertex) {
    if (iVertex >= 0x10000) Error_FatalExit("iNewVertex < 0x10000");
    return iVertex;
}

// The render groups: one per material with kept faces, in material order. The faces of a
// material are consecutive because they were written material by material.
static int32 RenderMesh_WriteGroups(Convert* ptConvert, const std::vector<int32>& aiFaceMaterial, int isBone,
                                    const std::vector<uint8>& tVertices, size_t nStride, std::vector<uint8>* ptOut) {
    int32 nGroups = 0;
    for (int32 iMaterial : ptConvert->tInternalMaterialList) {
        const InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
        int32 iFirst = -1, nFaces = 0;
        for (size_t i = 0; i < aiFaceMaterial.size(); i++) {
            if (aiFaceMaterial[i] != iMaterial) {
                // The first face of another material after the run ends the search, which is
                // correct only while the faces of a material stay consecutive.
                if (iFirst >= 0) break;
                continue;
            }
            if (iFirst < 0) iFirst = (int32)i;
            nFaces++;
        }
        // A material can own vertices and still get no group, when all its faces collapsed through
        // merged corners.
        if (iFirst < 0) continue;
        ZvWriter_Put8(ptOut, RenderMesh_MaterialFlags(ptMaterial));
        ZvWriter_Put8(ptOut, RenderMesh_Byte(ptMaterial->vShininess));
        ZvWriter_Put8(ptOut, RenderMesh_Byte(ptMaterial->vFactorD));
        ZvWriter_Put8(ptOut, RenderMesh_Byte(ptMaterial->vTransparency));
        float tCentre[3] = {0, 0, 0};
        // The centre is the mean of the material's vertex positions, each counted once however
        // many faces use it. Two vertices with x 0 and 4 add 0/2 and 4/2, giving 2. Bone models
        // keep 0, 0, 0, and the count test avoids a division by zero.
        if (!isBone && ptMaterial->nVertices > 0) {
            for (int32 v = 0; v < ptMaterial->nVertices; v++) {
                const uint8* pnVertex = &tVertices[(size_t)(ptMaterial->iFirstVertex + v) * nStride];
                for (int32 k = 0; k < 3; k++) {
                    float vValue;
                    // Relies on the position being the first three floats of a vertex in the byte
                    // array, whatever the stride. The bytes are copied because the array holds no
                    // float objects to point at.
                    memcpy(&vValue, pnVertex + 4 * k, 4);
                    tCentre[k] += vValue / (float)ptMaterial->nVertices;
                }
            }
        }
        for (float v : tCentre) ZvWriter_PutF32(ptOut, v);
        // The start is counted in vertex indices, three per face, while the next value counts
        // faces: a group that starts at face 10 with 4 faces stores 30 and 4.
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(3 * iFirst));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(nFaces));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(ptMaterial->iFirstVertex));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(ptMaterial->nVertices));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(ptMaterial->iDiffuseTexture));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(ptMaterial->iBumpTexture));
        ZvWriter_Put16(ptOut, MeshConv_CheckU16(ptMaterial->iReflectionTexture));
        ZvWriter_Put8(ptOut, RenderMesh_Byte(ptMaterial->vReflectionAmount));
        ZvWriter_Put8(ptOut, RenderMesh_Byte(ptMaterial->vBumpAmount));
        nGroups++;
    }
    return nGroups;
}

void RenderMesh_AddChunks(RGXContainer* ptContainer, std::deque<std::vector<uint8>>* ptBlocks,
                          std::vector<uint8>* ptHeader, std::vector<uint8>* ptFaces, std::vector<uint8>* ptGroups,
                          std::vector<uint8>* ptVertices) {
    // The letters are given last to first, so 'D', '3', 'D', 'R' is RD3D. The order of the entries
    // must match that of aptData below.
    static const uint32 anId[4] = {RGX_ID('D', '3', 'D', 'R'), RGX_ID('E', 'C', 'A', 'F'), RGX_ID('D', 'N', 'E', 'R'),
                                   RGX_ID('X', 'T', 'R', 'V')};
    std::vector<uint8>* aptData[4] = {ptHeader, ptFaces, ptGroups, ptVertices};
    for (int32 i = 0; i < 4; i++) {
        // Appending to a deque leaves its existing elements where they are, so the block addresses
        // given to the container stay valid as more blocks follow. With a vector of vectors they
        // could move. The caller's arrays are moved from here, so sizes must be taken beforehand.
        ptBlocks->push_back(std::move(*aptData[i]));
        ZvWriter_AddChunk(ptContainer, anId[i], &ptBlocks->back(), 4);
    }
}

/*
==============================================================================
RIGID MODELS
==============================================================================
*/

void RenderMesh_WriteRigid(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                           RenderMeshStats* ptStats) {
    std::vector<uint8> tVertices, tFaces;
    std::vector<int32> aiFaceMaterial;
    int32 nVertices = 0;
    // The marks may be left over from an earlier walk. A face still marked would be passed over
    // and be absent from the mesh.
    for (int32 iFace : ptConvert->tInternalFaceList) ptConvert->atInternalFace[(size_t)iFace].isTraversed = 0;
    for (int32 iMaterial : ptConvert->tInternalMaterialList) {
        InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
        std::vector<InternalFace*> aptFaces;
        for (int32 iFace : ptConvert->tInternalFaceList) {
            InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
            if (ptFace->iMaterial == iMaterial && ptFace->isVisible) aptFaces.push_back(ptFace);
        }
        // Faces of this material by corner values, once per matching corner.
        std::unordered_map<RenderMeshKey, std::vector<int32>, RenderMeshKeyHash> tByCorner;
        for (size_t p = 0; p < aptFaces.size(); p++)
            for (int32 c = 0; c < 3; c++) tByCorner[RenderMesh_CornerKey(ptConvert, aptFaces[p], c)].push_back((int32)p);
        RenderMeshBlock tBlock;
        int32 nBlock = 0;
        // The cursor only moves forward, since no mark is cleared during the walk. Finding new
        // starting faces therefore costs one pass over the material's faces in total.
        size_t iCursor = 0;
        int32 iPrevious = -1;
        // Counts, for each candidate face, the corners it shares with the previous face. Only the
        // entries listed in aiTouched are ever nonzero, so resetting those is enough and each step
        // avoids clearing the whole array.
        std::vector<int32> anShared(aptFaces.size(), 0);
        std::vector<int32> aiTouched;
        for (;;) {
            int32 iBest = -1, nBest = 0;
            if (iPrevious >= 0) {
                for (int32 c = 0; c < 3; c++) {
                    for (int32 p : tByCorner[RenderMesh_CornerKey(ptConvert, aptFaces[(size_t)iPrevious], c)]) {
                        if (aptFaces[(size_t)p]->isTraversed) continue;
                        if (!anShared[(size_t)p]) aiTouched.push_back(p);
                        anShared[(size_t)p]++;
                    }
                }
                for (int32 p : aiTouched) {
                    // The most shared corners win, and the lower position breaks a tie, which
                    // keeps the order independent of how candidates were collected. If face 3
                    // shares one corner and faces 5 and 8 share two, face 5 follows.
                    if (anShared[(size_t)p] > nBest || (anShared[(size_t)p] == nBest && p < iBest)) {
                        nBest = anShared[(size_t)p];
                        iBest = p;
                    }
                    anShared[(size_t)p] = 0;
                }
                aiTouched.clear();
            }
            // Nothing left touches the previous face, so the walk restarts at the first face not
            // yet taken, and ends when there is none.
            if (iBest < 0) {
                while (iCursor < aptFaces.size() && aptFaces[iCursor]->isTraversed) iCursor++;
                if (iCursor == aptFaces.size()) break;
                iBest = (int32)iCursor;
            }
            InternalFace* ptFace = aptFaces[(size_t)iBest];
            ptFace->isTraversed = 1;
            int32 aiIndex[3];
            for (int32 c = 0; c < 3; c++) {
                InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]];
                const float* tNormal = ptConvert->atInternalNormal[(size_t)ptFace->aiNormal[c]].tNormal;
                // emplace inserts only when the key is new; otherwise it returns the earlier entry
                // and nBlock goes unused. The table is fresh for each material, so vertices are
                // never shared across materials and each material keeps one unbroken range.
                auto tFound = tBlock.emplace(RenderMesh_CornerKey(ptConvert, ptFace, c), nBlock);
                if (tFound.second) {
                    for (float v : ptVertex->tPosition) ZvWriter_PutF32(&tVertices, v);
                    for (int32 k = 0; k < 3; k++) ZvWriter_PutF32(&tVertices, tNormal[k]);
                    ZvWriter_PutF32(&tVertices, ptFace->atUV[c][0]);
                    ZvWriter_PutF32(&tVertices, ptFace->atUV[c][1]);
                    nBlock++;
                }
                // With 100 vertices from earlier materials, the vertex at position 5 of this block
                // gets index 105.
                aiIndex[c] = RenderMesh_CheckIndex(nVertices + tFound.first->second);
                // Entered for merged corners too: several internal vertices may point to one
                // output vertex, and one internal vertex gets several when its normals or uvs
                // differ between faces.
                RenderMesh_AddOutputVertex(ptVertex, aiIndex[c]);
            }
            // Merging by value can make two corners of a face equal even where their internal
            // vertices differ. Such a face has no area and is left out, but its vertices stay
            // written and counted.
            if (aiIndex[0] != aiIndex[1] && aiIndex[1] != aiIndex[2] && aiIndex[0] != aiIndex[2]) {
                for (int32 i : aiIndex) ZvWriter_Put16(&tFaces, (uint32)i);
                aiFaceMaterial.push_back(iMaterial);
            }
            iPrevious = iBest;
        }
        // Must be set before the groups are written, and before nVertices moves on to the start of
        // the next block.
        ptMaterial->iFirstVertex = nVertices;
        ptMaterial->nVertices = nBlock;
        nVertices += nBlock;
    }
    std::vector<uint8> tGroups;
    int32 nGroups = RenderMesh_WriteGroups(ptConvert, aiFaceMaterial, 0, tVertices, 32, &tGroups);
    int32 nFaces = (int32)aiFaceMaterial.size();
    std::vector<uint8> tHeader;
    // Nine 32-bit words, the 36 bytes counted in the statistics below.
    for (int32 n : {4, nFaces, nGroups, nVertices, 0, 0, 0, 0, 0}) ZvWriter_Put32(&tHeader, (uint32)n);
    RenderMesh_AddChunks(ptContainer, ptBlocks, &tHeader, &tFaces, &tGroups, &tVertices);
    ptStats->nFaces = nFaces;
    ptStats->nVertices = nVertices;
    // A vertex takes 32 bytes (eight floats), a group 32, and a face 6 (three 16-bit indices).
    ptStats->nBytes = 32 * nVertices + 36 + 32 * nGroups + 6 * nFaces;
}

/*
==============================================================================
BONE MODELS
==============================================================================
*/

static float RenderMesh_VertexWeight(const std::vector<uint8>& tVertices, int32 iVertex) {
    float vWeight;
    memcpy(&vWeight, &tVertices[(size_t)iVertex * 40 + 32], 4);
    return vWeight;
}

void RenderMesh_WriteBone(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                          RenderMeshStats* ptStats) {
    std::vector<uint8> tVertices, tFaces;
    std::vector<int32> aiFaceMaterial;
    int32 nPrimary = 0, nSecondary = 0, nTotal = 0;
    int isWeightReported = 0;
    // The influence level is the outer loop so that the first influences of all materials come
    // first in the array and faces can index them directly. Later levels need the primary indices
    // that level 0 stores in the faces, so the order cannot be swapped.
    for (int32 nLevel = 0; nLevel < CONVERT_MAX_INFLUENCES; nLevel++) {
        for (int32 iMaterial : ptConvert->tInternalMaterialList) {
            InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[(size_t)iMaterial];
            RenderMeshBlock tBlock;
            int32 nBlock = 0, iBlockStart = nTotal;
            for (int32 iFace : ptConvert->tInternalFaceList) {
                InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
                if (ptFace->iMaterial != iMaterial || !ptFace->isVisible) continue;
                int32 aiIndex[3] = {-1, -1, -1};
                for (int32 c = 0; c < 3; c++) {
                    InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]];
                    // Level 0 must give every corner an output index, which a vertex without
                    // influences could not supply.
                    if (ptVertex->nInfluences == 0)
                        Error_FatalExit("Bone vertex in model \"%s\" has no influences", ptConvert->zName);
                    if (nLevel >= ptVertex->nInfluences) continue;
                    const float* tNormal = ptConvert->atInternalNormal[(size_t)ptFace->aiNormal[c]].tNormal;
                    // From level 1 on, the primary is the output vertex that level 0 made for this
                    // same face corner. As part of the key, it keeps influences of different
                    // primaries apart even when all their other values agree.
                    int32 iPrimary = nLevel == 0 ? -1 : ptFace->aiPrimaryVertex[c];
                    int32 iBone = ptVertex->aiBone[nLevel];
                    float vWeight = ptVertex->avWeight[nLevel];
                    auto tFound = tBlock.emplace(RenderMesh_Key(ptVertex->atInfluencePosition[nLevel], tNormal,
                                                                ptFace->atUV[c], iBone, vWeight, iPrimary),
                                                 nBlock);
                    int32 iInBlock = tFound.first->second;
                    if (tFound.second) {
                        for (float v : ptVertex->atInfluencePosition[nLevel]) ZvWriter_PutF32(&tVertices, v);
                        for (int32 k = 0; k < 3; k++) ZvWriter_PutF32(&tVertices, tNormal[k]);
                        ZvWriter_PutF32(&tVertices, ptFace->atUV[c][0]);
                        ZvWriter_PutF32(&tVertices, ptFace->atUV[c][1]);
                        ZvWriter_PutF32(&tVertices, vWeight);
                        ZvWriter_Put16(&tVertices, MeshConv_CheckU16(iPrimary == -1 ? nBlock : iPrimary));
                        ZvWriter_Put16(&tVertices, MeshConv_CheckU16(iBone));
                        nBlock++;
                    }
                    if (nLevel == 0) {
                        aiIndex[c] = RenderMesh_CheckIndex(nPrimary + iInBlock);
                        ptFace->aiPrimaryVertex[c] = aiIndex[c];
                        RenderMesh_AddOutputVertex(ptVertex, aiIndex[c]);
                    } else if (!(RenderMesh_VertexWeight(tVertices, iBlockStart + iInBlock) +
                                     RenderMesh_VertexWeight(tVertices, iPrimary) <
                                 1.01f) &&
                               !isWeightReported) {
                        zvError("Model \"%s\": (ptInfluenceVertex->vWeight + ptVertex->vWeight) < 1.01f fails",
                                ptConvert->zName);
                        isWeightReported = 1;
                    }
                }
                // Faces are written at level 0 only, so the indices in the face array refer to
                // primary vertices and never to the added influences.
                if (nLevel == 0 && aiIndex[0] != aiIndex[1] && aiIndex[1] != aiIndex[2] && aiIndex[0] != aiIndex[2]) {
                    for (int32 i : aiIndex) ZvWriter_Put16(&tFaces, (uint32)i);
                    aiFaceMaterial.push_back(iMaterial);
                }
            }
            if (nLevel == 0) {
                ptMaterial->iFirstVertex = iBlockStart;
                ptMaterial->nVertices = nBlock;
                nPrimary += nBlock;
            } else {
                nSecondary += nBlock;
            }
            // During level 0 this total equals nPrimary; afterwards it runs ahead by the secondary
            // vertices, which is why block starts are taken from it.
            nTotal += nBlock;
        }
    }
    std::vector<uint8> tGroups;
    int32 nGroups = RenderMesh_WriteGroups(ptConvert, aiFaceMaterial, 1, tVertices, 40, &tGroups);
    int32 nFaces = (int32)aiFaceMaterial.size();
    std::vector<uint8> tHeader;
    // Ten 32-bit words, one more than for rigid models, because primary, secondary and total
    // vertex counts are stored separately.
    for (int32 n : {4, nFaces, nGroups, nSecondary, nPrimary, nTotal, 0, 0, 0, 0}) ZvWriter_Put32(&tHeader, (uint32)n);
    RenderMesh_AddChunks(ptContainer, ptBlocks, &tHeader, &tFaces, &tGroups, &tVertices);
    ptStats->nFaces = nFaces;
    ptStats->nVertices = nPrimary;
    ptStats->nBytes = 40 * nPrimary + 40 + 32 * nGroups + 6 * nFaces;
}

/*
==============================================================================
FACE GROUPS
==============================================================================
*/

static int RenderMesh_SharesEdge(const InternalFace* a, const InternalFace* b) {
    for (int32 i = 0; i < 3; i++) {
        int32 v0 = b->aiVertex[i], v1 = b->aiVertex[(i + 1) % 3];
        for (int32 j = 0; j < 3; j++) {
            int32 w0 = a->aiVertex[j], w1 = a->aiVertex[(j + 1) % 3];
            if ((w0 == v0 && w1 == v1) || (w0 == v1 && w1 == v0)) return 1;
        }
    }
    return 0;
}

// Connected groups of visible faces of one material. The walk is depth-first in face list order,
// kept on an explicit stack so a large model cannot exhaust the call stack.
int32 RenderMesh_FaceGroups(Convert* ptConvert) {
    std::vector<InternalFace*> aptFaces;
    for (int32 iFace : ptConvert->tInternalFaceList) aptFaces.push_back(&ptConvert->atInternalFace[(size_t)iFace]);
    // Faces by vertex, so that neighbours are found without a walk over every face.
    std::vector<std::vector<int32>> aiByVertex(ptConvert->atInternalVertex.size());
    for (size_t i = 0; i < aptFaces.size(); i++)
        for (int32 c = 0; c < 3; c++) {
            std::vector<int32>& aiList = aiByVertex[(size_t)aptFaces[i]->aiVertex[c]];
            // Faces are entered in rising order, so looking at the last entry is enough to keep a
            // face that names a vertex twice from being listed twice.
            if (aiList.empty() || aiList.back() != (int32)i) aiList.push_back((int32)i);
        }
    int32 nGroups = 0;
    std::vector<int32> aiStack;
    for (size_t i = 0; i < aptFaces.size(); i++) {
        // Invisible faces keep their -1 and do not connect the visible faces on either side of
        // them.
        if (!aptFaces[i]->isVisible || aptFaces[i]->iFaceGroup != -1) continue;
        aptFaces[i]->iFaceGroup = nGroups;
        aiStack.assign(1, (int32)i);
        while (!aiStack.empty()) {
            InternalFace* ptFace = aptFaces[(size_t)aiStack.back()];
            aiStack.pop_back();
            for (int32 c = 0; c < 3; c++)
                for (int32 k : aiByVertex[(size_t)ptFace->aiVertex[c]]) {
                    InternalFace* ptOther = aptFaces[(size_t)k];
                    if (!ptOther->isVisible || ptOther->iFaceGroup != -1 || ptOther->iMaterial != ptFace->iMaterial ||
                        !RenderMesh_SharesEdge(ptOther, ptFace))
                        continue;
                    // The number is set when the face is pushed and not when it is popped, so a
                    // face reached from several neighbours enters the stack only once.
                    ptOther->iFaceGroup = nGroups;
                    aiStack.push_back(k);
                }
        }
        nGroups++;
    }
    return nGroups;
}
