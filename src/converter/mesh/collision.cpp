// The collision meshes of a model: for each of the two collision classes its vertices, faces,
// materials and a sphere tree over its faces, which the game walks for its hit tests.
#include "converter/mesh/collision.h"

#include <cmath>
#include <cstring>

#include "base/rgx.h"
#include "converter/mesh/meshconv.h"
#include "converter/mesh/spheretree.h"
#include "converter/zvwriter.h"
#include "task/qtask.h"

// Gathers the colliding faces of a model's tasks into two separate meshes, one per collision
// class, and adds them to the file as chunks. Collision_Write walks the faces; Collision_AddVertex
// and Collision_AddMaterial give each one shared indices and append a record the first time a
// vertex or material is met. Corner positions are collected beside the records, and once a class
// is complete Collision_WriteSpheres builds its sphere tree from them. The counts are written
// ahead of the tables, so chunks are added after both classes are done.
#define COLLISION_CLASSES 2
// These sizes in bytes serve the statistics and have to follow any change to the Put calls below.
// A face, for instance, is three vertex numbers, a material, a lightmap page and a zero: six
// 16-bit values, 12 bytes.
#define COLLISION_MESH_RECORD_SIZE 32
#define COLLISION_VERTEX_SIZE 20
#define COLLISION_FACE_SIZE 12
#define COLLISION_MATERIAL_SIZE 16
#define COLLISION_SPHERE_SIZE 24
#define COLLISION_NONE 0xFFFF

/*
==============================================================================
EXACT KEYS
==============================================================================
*/

bool ExactKeyIndex::Key::operator==(const Key& tOther) const { return memcmp(anWord, tOther.anWord, sizeof(anWord)) == 0; }

// Mixes the same six words that operator== compares, so equal keys also hash alike, which the map
// relies on.
size_t ExactKeyIndex::KeyHash::operator()(const Key& tKey) const {
    uint64 nHash = 1469598103934665603ull;
    for (uint32 nWord : tKey.anWord) nHash = (nHash ^ nWord) * 1099511628211ull;
    return (size_t)nHash;
}

// The caller learns that a key is new by getting nNext back, and must then append a record so that
// its count moves on. emplace leaves an existing entry alone and returns it. A key with a NaN also
// yields nNext but is not stored, so such a corner gets a vertex of its own.
int32 ExactKeyIndex::FindOrAdd(const float* pvValues, int32 nValues, int32 nExtra, int32 nNext) {
    Key tKey;
    // Unused value slots must be zero because the whole key is compared: with three values, words
    // 3 and 4 stay 0.
    memset(&tKey, 0, sizeof(tKey));
    for (int32 i = 0; i < nValues; i++) {
        if (std::isnan(pvValues[i])) return nNext;  // equal to nothing, not even itself
        float v = pvValues[i] == 0.0f ? 0.0f : pvValues[i];  // -0 finds 0
        memcpy(&tKey.anWord[i], &v, 4);
    }
    // The sixth word is kept for the integer, hence the limit of five floats.
    tKey.anWord[5] = (uint32)nExtra;
    return tMap.emplace(tKey, nNext).first->second;
}

/*
==============================================================================
COLLISION MESHES
==============================================================================
*/

static std::vector<SphereNode> Output_tTempSpherePool;

struct CollisionMaterial {
    float vTransparency;
    int32 nSurfaceNumber, iDiffuseTexture, nPortal;
};

// One class's mesh as it is gathered.
struct CollisionMesh {
    std::vector<float> atCorner;  // the positions of every face's corners, 9 floats a face
    std::vector<uint8>* ptVertices;
    std::vector<uint8>* ptFaces;
    std::vector<uint8>* ptMaterials;
    std::vector<uint8>* ptSpheres;
    int32 nFaces = 0, nVertices = 0, nMaterials = 0, nSpheres = 0;
    std::vector<float> atVertex;  // 3 floats each
    ExactKeyIndex tVertexIndex;
    std::vector<CollisionMaterial> atMaterial;
};

// The collision vertex of a corner: with lightmap coordinates in a lightmap model, else with the
// bone of its first influence (its position then relative to that bone).
static int32 Collision_AddVertex(CollisionMesh* ptMesh, const Convert* ptTask, const InternalFace* ptFace, int32 c) {
    const InternalVertex* ptVertex = &ptTask->atInternalVertex[(size_t)ptFace->aiVertex[c]];
    float avKey[5];
    int32 nExtra = 0;
    if (ptTask->eType == CONVERT_TYPE_LIGHTMAP) {
        memcpy(avKey, ptVertex->tPosition, 3 * sizeof(float));
        memcpy(avKey + 3, ptFace->atLightmapUV[c], 2 * sizeof(float));
    } else {
        // Slot 0 is the heaviest influence, since Convert_VertexInfluenceRigid swaps a greater
        // weight to the front. A vertex without influences keeps its model position.
        memcpy(avKey, ptVertex->nInfluences ? ptVertex->atInfluencePosition[0] : ptVertex->tPosition, 3 * sizeof(float));
        avKey[3] = avKey[4] = 0.0f;
        // The bone is part of the key, so equal offsets on two different bones stay two vertices.
        nExtra = ptVertex->aiBone[0];
    }
    int32 iVertex = ptMesh->tVertexIndex.FindOrAdd(avKey, ptTask->eType == CONVERT_TYPE_LIGHTMAP ? 5 : 3, nExtra,
                                                   ptMesh->nVertices);
    if (iVertex == ptMesh->nVertices) {
        for (int32 k = 0; k < 3; k++) ZvWriter_PutF32(ptMesh->ptVertices, avKey[k]);
        if (ptTask->eType == CONVERT_TYPE_LIGHTMAP) {
            ZvWriter_PutF32(ptMesh->ptVertices, avKey[3]);
            ZvWriter_PutF32(ptMesh->ptVertices, avKey[4]);
        } else {
            ZvWriter_Put32(ptMesh->ptVertices, (uint32)nExtra);
            ZvWriter_Put32(ptMesh->ptVertices, 0);
        }
        // Kept as floats too, so that Collision_Write can copy the position back when a vertex is
        // reused.
        ptMesh->atVertex.insert(ptMesh->atVertex.end(), avKey, avKey + 3);
        ptMesh->nVertices++;
    }
    return iVertex;
}

// Finds an equal material by walking the list, comparing just the four values that reach the file;
// materials that differ in colour or name alone share one record.
static int32 Collision_AddMaterial(CollisionMesh* ptMesh, const InternalMaterial* ptMaterial) {
    CollisionMaterial tMaterial{ptMaterial->vTransparency, ptMaterial->nSurfaceNumber, ptMaterial->iDiffuseTexture,
                                ptMaterial->nPortal};
    for (size_t i = 0; i < ptMesh->atMaterial.size(); i++) {
        const CollisionMaterial& tOld = ptMesh->atMaterial[i];
        if (tOld.vTransparency == tMaterial.vTransparency && tOld.nSurfaceNumber == tMaterial.nSurfaceNumber &&
            tOld.iDiffuseTexture == tMaterial.iDiffuseTexture && tOld.nPortal == tMaterial.nPortal)
            return (int32)i;
    }
    ptMesh->atMaterial.push_back(tMaterial);
    ZvWriter_PutF32(ptMesh->ptMaterials, tMaterial.vTransparency);
    ZvWriter_Put16(ptMesh->ptMaterials, MeshConv_CheckU16(tMaterial.nPortal));
    ZvWriter_Put16(ptMesh->ptMaterials, MeshConv_CheckU16(tMaterial.iDiffuseTexture));
    ZvWriter_Put32(ptMesh->ptMaterials, 0);
    ZvWriter_Put16(ptMesh->ptMaterials, MeshConv_CheckU16(tMaterial.nSurfaceNumber));
    ZvWriter_Put16(ptMesh->ptMaterials, 0);
    return ptMesh->nMaterials++;
}

// The sphere tree of one class: the root first, then every other node in the order made, child
// and sibling links counted from 1 (0 is none).
static void Collision_WriteSpheres(CollisionMesh* ptMesh, const char* zModel) {
    // Without faces there is no tree to build, and the root index below, taken as size minus one,
    // would wrap around on an empty pool.
    if (!ptMesh->nFaces) return;
    SphereTree_Build(&Output_tTempSpherePool, ptMesh->atCorner, zModel);
    const std::vector<SphereNode>& atPool = Output_tTempSpherePool;
    // In the file a merged node lists its smaller child first and that child names the other as
    // its next sibling.
    std::vector<int32> aiSibling(atPool.size(), -1);
    for (const SphereNode& tNode : atPool)
        if (tNode.iFace < 0) aiSibling[(size_t)tNode.iChildA] = tNode.iChildB;
    // The last node of the pool is taken as the root and written first, which moves node i to
    // record i + 1. With five nodes the order is 4, 0, 1, 2, 3, so a link to node 2 is written as
    // 3. Record 0 is the root, which no link needs to name, so 0 can mean none.
    size_t iRoot = atPool.size() - 1;
    for (size_t n = 0; n < atPool.size(); n++) {
        size_t i = n == 0 ? iRoot : n - 1;
        const SphereNode& tNode = atPool[i];
        for (float v : tNode.tSphere.tCentre) ZvWriter_PutF32(ptMesh->ptSpheres, v);
        ZvWriter_PutF32(ptMesh->ptSpheres, tNode.tSphere.vRadius);
        ZvWriter_Put16(ptMesh->ptSpheres, tNode.iFace >= 0 ? MeshConv_CheckU16(tNode.iFace) : COLLISION_NONE);
        ZvWriter_Put16(ptMesh->ptSpheres, tNode.iFace >= 0 ? 1 : 0);
        ZvWriter_Put16(ptMesh->ptSpheres, tNode.iChildA >= 0 ? MeshConv_CheckU16(tNode.iChildA + 1) : 0);
        ZvWriter_Put16(ptMesh->ptSpheres, aiSibling[i] >= 0 ? MeshConv_CheckU16(aiSibling[i] + 1) : 0);
    }
    ptMesh->nSpheres = (int32)atPool.size();
    Output_tTempSpherePool.clear();
}

void Collision_Write(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                     RenderMeshStats* ptStats) {
    *ptStats = RenderMeshStats{};
    if (MeshConv_GetState()->nLODLevel != 0) return;
    std::vector<QTask*> aptTasks;
    aptTasks.reserve(100);
    // Convert_EnumerateTasksHandler appends its task to this list for each task the event reaches.
    QTask_TriggerQTaskEvent(&ptConvert->tQTask, Convert_GetEnumerateTasksEvent(), &aptTasks);

    CollisionMesh atMesh[COLLISION_CLASSES];
    for (int32 nClass = 0; nClass < COLLISION_CLASSES; nClass++) {
        CollisionMesh* ptMesh = &atMesh[nClass];
        ptMesh->ptVertices = ZvWriter_NewBlock(ptBlocks);
        ptMesh->ptFaces = ZvWriter_NewBlock(ptBlocks);
        ptMesh->ptMaterials = ZvWriter_NewBlock(ptBlocks);
        ptMesh->ptSpheres = ZvWriter_NewBlock(ptBlocks);
        for (QTask* ptQTask : aptTasks) {
            const Convert* ptTask = reinterpret_cast<const Convert*>(ptQTask);
            for (int32 iFace : ptTask->tInternalFaceList) {
                const InternalFace* ptFace = &ptTask->atInternalFace[(size_t)iFace];
                // The class comes from the digits after "collision" in the material name; a face
                // with class 2 or above lands in neither mesh.
                if (!ptFace->isCollision || ptFace->nCollisionClass != nClass) continue;
                int32 aiCorner[3];
                for (int32 c = 0; c < 3; c++) {
                    aiCorner[c] = Collision_AddVertex(ptMesh, ptTask, ptFace, c);
                    ZvWriter_Put16(ptMesh->ptFaces, MeshConv_CheckU16(aiCorner[c]));
                    // The corner is copied from the stored vertex, so for models with bone
                    // influences the tree is built from the same bone-relative positions as the
                    // file holds.
                    const float* tPos = &ptMesh->atVertex[3 * (size_t)aiCorner[c]];
                    ptMesh->atCorner.insert(ptMesh->atCorner.end(), tPos, tPos + 3);
                }
                int32 iMaterial = Collision_AddMaterial(ptMesh, &ptTask->atInternalMaterial[(size_t)ptFace->iMaterial]);
                ZvWriter_Put16(ptMesh->ptFaces, MeshConv_CheckU16(iMaterial));
                ZvWriter_Put16(ptMesh->ptFaces, MeshConv_CheckU16(ptFace->iLightmapPage));
                ZvWriter_Put16(ptMesh->ptFaces, 0);
                ptMesh->nFaces++;
            }
        }
        Collision_WriteSpheres(ptMesh, ptConvert->zName);
    }

    // The two mesh records; the game fills their last 16 bytes with its table positions.
    std::vector<uint8>* ptRecords = ZvWriter_NewBlock(ptBlocks);
    for (const CollisionMesh& tMesh : atMesh) {
        for (int32 n : {tMesh.nFaces, tMesh.nVertices, tMesh.nMaterials, tMesh.nSpheres})
            ZvWriter_Put32(ptRecords, (uint32)n);
        for (int32 k = 0; k < 4; k++) ZvWriter_Put32(ptRecords, 0);
    }
    ZvWriter_AddChunk(ptContainer, RGX_ID('H', 'S', 'M', 'C'), ptRecords, 4);
    for (CollisionMesh& tMesh : atMesh) {
        ZvWriter_AddChunk(ptContainer, RGX_ID('X', 'T', 'V', 'C'), tMesh.ptVertices, 4);
        ZvWriter_AddChunk(ptContainer, RGX_ID('E', 'C', 'F', 'C'), tMesh.ptFaces, 4);
        ZvWriter_AddChunk(ptContainer, RGX_ID('T', 'A', 'M', 'C'), tMesh.ptMaterials, 4);
        ZvWriter_AddChunk(ptContainer, RGX_ID('H', 'P', 'S', 'C'), tMesh.ptSpheres, 4);
        ptStats->nFaces += tMesh.nFaces;
        ptStats->nVertices += tMesh.nVertices;
        // A class without faces still adds the 32 bytes of its mesh record.
        ptStats->nBytes += COLLISION_VERTEX_SIZE * tMesh.nVertices + COLLISION_MESH_RECORD_SIZE +
                           COLLISION_FACE_SIZE * tMesh.nFaces + COLLISION_MATERIAL_SIZE * tMesh.nMaterials +
                           COLLISION_SPHERE_SIZE * tMesh.nSpheres;
    }
}
