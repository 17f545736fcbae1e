// The model writers: the header, attach objects, magic vertices, portals, glows, the render mesh,
// animated textures and morphs of rigid and bone models, written as an RGX container "MECO"
// through a temporary file that replaces the model file only when complete.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/calendar.h"
#include "base/error.h"
#include "base/file.h"
#include "base/rgx.h"
#include "converter/mesh/collision.h"
#include "converter/mesh/lightmap.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"

// Chunk ids, named from the most significant byte, so the file holds the characters reversed.
#define MESHOUT_ID(zId) RGX_ID(zId[3], zId[2], zId[1], zId[0])
#define MESHOUT_HEADER_SIZE 176
#define MESHOUT_VERSION 0.16f
#define MESHOUT_MODEL_RIGID 0
#define MESHOUT_MODEL_BONE 1
#define MESHOUT_MODEL_LIGHTMAP 3

void MeshConv_PutF32(std::vector<uint8>* ptOut, float vValue) {
    uint32 nBits;
    memcpy(&nBits, &vValue, 4);
    ZvFile_Put32(ptOut, nBits);
}

static void MeshOut_SetU16(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    (*ptOut)[nOffset] = (uint8)nValue;
    (*ptOut)[nOffset + 1] = (uint8)(nValue >> 8);
}

static void MeshOut_SetU32(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    for (int32 b = 0; b < 4; b++) (*ptOut)[nOffset + (size_t)b] = (uint8)(nValue >> (8 * b));
}

static void MeshOut_SetF32(std::vector<uint8>* ptOut, size_t nOffset, float vValue) {
    uint32 nBits;
    memcpy(&nBits, &vValue, 4);
    MeshOut_SetU32(ptOut, nOffset, nBits);
}

void MeshConv_AddChunk(RGXContainer* ptContainer, uint32 nId, const std::vector<uint8>* ptData) {
    RGXChunk* ptChunk = RGX_CreateChunk(nId);
    RGX_SetChunkData(ptChunk, ptData->empty() ? nullptr : ptData->data(), (uint32)ptData->size(), 4);
    RGX_AddChunk(ptContainer, ptChunk);
}

// Adds a chunk over a block that lives in ptBlocks until the container has been written.
static void MeshOut_AddChunk(RGXContainer* ptContainer, const char* zId, std::vector<uint8>* ptData) {
    MeshConv_AddChunk(ptContainer, MESHOUT_ID(zId), ptData);
}

static std::vector<uint8>* MeshOut_NewBlock(std::deque<std::vector<uint8>>* ptBlocks) {
    ptBlocks->emplace_back();
    return &ptBlocks->back();
}

// A header sphere (Convert_ComputeBoundingSphere) at nOffset.
static void MeshOut_Sphere(Convert* ptConvert, int (*pfPredicate)(const InternalFace*), std::vector<uint8>* ptHeader,
                           size_t nOffset) {
    Sphere tSphere;
    Convert_ComputeBoundingSphere(&tSphere, ptConvert, pfPredicate);
    for (int32 k = 0; k < 3; k++) MeshOut_SetF32(ptHeader, nOffset + 4 * (size_t)k, tSphere.tCentre[k]);
    MeshOut_SetF32(ptHeader, nOffset + 12, tSphere.vRadius);
}

/*
==============================================================================
PORTALS AND FACE GROUPS
==============================================================================
*/

static void MeshOut_Portals(Convert* ptConvert) {
    ptConvert->nPortalVertices = ptConvert->nPortalFaces = ptConvert->nPortals = 0;
    for (int32 p = 0; p < CONVERT_MAX_PORTALS; p++) {
        ConvertPortal* ptPortal = &ptConvert->atPortal[ptConvert->nPortals];
        *ptPortal = ConvertPortal{ptConvert->nPortalVertices, 0, ptConvert->nPortalFaces, 0, p};
        for (int32 iFace : ptConvert->tInternalFaceList) {
            const InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
            if (!ptFace->isPortal || ptFace->nPortal != p) continue;
            if (ptPortal->iFirstFace + ptPortal->nFaces > CONVERT_MAX_PORTAL_FACES - 1)
                Error_FatalExit("Too many portal faces in model \"%s\"", ptConvert->zName);
            if (ptPortal->iFirstVertex + ptPortal->nVertices + 3 > CONVERT_MAX_PORTAL_VERTICES)
                Error_FatalExit("Too many portal vertices in model \"%s\"", ptConvert->zName);
            int32* aiCorner = ptConvert->atPortalFace[ptPortal->iFirstFace + ptPortal->nFaces];
            for (int32 c = 0; c < 3; c++) {
                const float* tPos = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]].tPosition;
                int32 i = 0;
                for (; i < ptPortal->nVertices; i++) {
                    const float* tOld = ptConvert->atPortalVertex[ptPortal->iFirstVertex + i];
                    if (tOld[0] == tPos[0] && tOld[1] == tPos[1] && tOld[2] == tPos[2]) break;
                }
                if (i == ptPortal->nVertices) {
                    memcpy(ptConvert->atPortalVertex[ptPortal->iFirstVertex + i], tPos, 3 * sizeof(float));
                    ptPortal->nVertices++;
                }
                aiCorner[c] = ptPortal->iFirstVertex + i;
            }
            ptPortal->nFaces++;
        }
        ptConvert->nPortalFaces += ptPortal->nFaces;
        ptConvert->nPortalVertices += ptPortal->nVertices;
        if (ptPortal->nFaces && ptPortal->nVertices) ptConvert->nPortals++;
    }
}

static int MeshOut_SharesEdge(const InternalFace* a, const InternalFace* b) {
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
int32 MeshOut_FaceGroups(Convert* ptConvert) {
    std::vector<InternalFace*> aptFaces;
    for (int32 iFace : ptConvert->tInternalFaceList) aptFaces.push_back(&ptConvert->atInternalFace[(size_t)iFace]);
    // Faces by vertex, so that neighbours are found without a walk over every face.
    std::vector<std::vector<int32>> aiByVertex(ptConvert->atInternalVertex.size());
    for (size_t i = 0; i < aptFaces.size(); i++)
        for (int32 c = 0; c < 3; c++) {
            std::vector<int32>& aiList = aiByVertex[(size_t)aptFaces[i]->aiVertex[c]];
            if (aiList.empty() || aiList.back() != (int32)i) aiList.push_back((int32)i);
        }
    int32 nGroups = 0;
    std::vector<int32> aiStack;
    for (size_t i = 0; i < aptFaces.size(); i++) {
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
                        !MeshOut_SharesEdge(ptOther, ptFace))
                        continue;
                    ptOther->iFaceGroup = nGroups;
                    aiStack.push_back(k);
                }
        }
        nGroups++;
    }
    return nGroups;
}

/*
==============================================================================
MORPHS
==============================================================================
*/

static void MeshOut_Morphs(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks) {
    int32 anCount[CONVERT_MAX_MORPH] = {0};
    int32 nTotal = 0;
    for (int32 ch = 0; ch < CONVERT_MAX_MORPH; ch++) {
        if (!ptConvert->aptMorphChannel[ch]) continue;
        for (const MorphVertexEntry& tEntry : *ptConvert->aptMorphChannel[ch]) {
            const InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)tEntry.iVertex];
            for (int32 k = 0; k < CONVERT_MAX_OUTPUT && ptVertex->aiOutputVertex[k] != -1; k++) anCount[ch]++;
        }
        nTotal += anCount[ch];
    }
    if (!nTotal) return;
    std::vector<uint8>* ptOut = MeshOut_NewBlock(ptBlocks);
    for (int32 n : anCount) ZvFile_Put32(ptOut, (uint32)n);
    for (int32 ch = 0; ch < CONVERT_MAX_MORPH; ch++) {
        if (!ptConvert->aptMorphChannel[ch]) continue;
        for (const MorphVertexEntry& tEntry : *ptConvert->aptMorphChannel[ch]) {
            const InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)tEntry.iVertex];
            for (int32 k = 0; k < CONVERT_MAX_OUTPUT && ptVertex->aiOutputVertex[k] != -1; k++) {
                ZvFile_Put32(ptOut, (uint32)ptVertex->aiOutputVertex[k]);
                for (float v : tEntry.tOffset) MeshConv_PutF32(ptOut, v);
            }
        }
    }
    MeshOut_AddChunk(ptContainer, "MRPH", ptOut);
}

/*
==============================================================================
OUTPUT
==============================================================================
*/

int MeshOut_WriteContainer(RGXContainer* ptContainer, const char* zTarget) {
    ZvTarget tTarget;
    File* ptFile = ZvFile_OpenTarget(&tTarget, zTarget);
    int isWritten = 0;
    if (!ptFile) {
        RGX_DeleteContainer(ptContainer);
        Error_FatalExit("Could not open %s for writing", zTarget);
    }
    isWritten = ZvFile_CloseTarget(&tTarget, RGX_WriteContainerToFile(ptContainer, ptFile));
    if (!isWritten) zvError("Could not write model file '%s'.", Zarvel_ShortName(zTarget));
    RGX_DeleteContainer(ptContainer);
    return isWritten;
}

static void MeshOut_Stats(const char* zTitle, int32 nVertices, int32 nFaces, int32 nBytes) {
    zvMessage(ZARVEL_LEVEL_PROGRESS, "%s", zTitle);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of vertices:   %6d\n", nVertices);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of faces:      %6d\n", nFaces);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      RAM size:             %6d\n", nBytes);
}

int Convert_Output(Convert* ptConvert, const char* zTarget) {
    if (ptConvert->eType == CONVERT_TYPE_SHADOW) return Shadow_Output(ptConvert, zTarget);
    int isBone = ptConvert->eType == CONVERT_TYPE_BONE;
    int isLightmap = ptConvert->eType == CONVERT_TYPE_LIGHTMAP;
    if (ptConvert->eType != CONVERT_TYPE_RIGID && !isBone && !isLightmap) {
        zvError("Model \"%s\": this kind of model is not part of this build of the library.", ptConvert->zName);
        return 0;
    }
    if (isBone && !ptConvert->tHierarchy.isBuilt) {
        zvError("Bone model \"%s\" has no hierarchy (BuildHierarchy was not called).", ptConvert->zName);
        return 0;
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "  Processing\n");
    std::deque<std::vector<uint8>> tBlocks;
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, MESHOUT_ID("MECO"));

    std::vector<uint8>* ptHeader = MeshOut_NewBlock(&tBlocks);
    ptHeader->assign(MESHOUT_HEADER_SIZE, 0);
    MeshOut_SetF32(ptHeader, 0, MESHOUT_VERSION);
    Calendar tNow;
    Calendar_GetLocalTime(&tNow);
    const int32 anDate[7] = {tNow.nYear, tNow.nMonth, tNow.nDay, tNow.nHour, tNow.nMinute, tNow.nSecond, tNow.nMilliseconds};
    for (int32 k = 0; k < 7; k++) MeshOut_SetU32(ptHeader, 4 + 4 * (size_t)k, (uint32)anDate[k]);
    MeshOut_SetU32(ptHeader, 32, isBone ? MESHOUT_MODEL_BONE : isLightmap ? MESHOUT_MODEL_LIGHTMAP : MESHOUT_MODEL_RIGID);
    MeshOut_Sphere(ptConvert, Convert_IsFaceVisible, ptHeader, 48);
    MeshOut_Sphere(ptConvert, Convert_IsFaceCollision, ptHeader, 64);
    MeshOut_Sphere(ptConvert, Convert_IsFaceAny, ptHeader, 80);
    float vRadius = 0.0f;
    for (int32 iVertex : ptConvert->tInternalVertexList) {
        const float* tPos = ptConvert->atInternalVertex[(size_t)iVertex].tPosition;
        float vLength = sqrtf(tPos[0] * tPos[0] + tPos[1] * tPos[1] + tPos[2] * tPos[2]);
        if (vLength > vRadius) vRadius = vLength;
    }
    MeshOut_SetF32(ptHeader, 120, vRadius);
    MeshOut_SetU16(ptHeader, 134, isBone ? MeshConv_CheckU16(ptConvert->tHierarchy.nBones) : 0);
    MeshOut_SetU16(ptHeader, 136, MeshConv_CheckU16((int32)ptConvert->tGlowVector.size()));
    MeshOut_AddChunk(ptContainer, "MESH", ptHeader);

    if (isBone) {
        std::vector<uint8>* ptHier = MeshOut_NewBlock(&tBlocks);
        ptHier->assign(ptConvert->tHierarchy.aHierData, ptConvert->tHierarchy.aHierData + ptConvert->tHierarchy.nHierDataSize);
        MeshOut_AddChunk(ptContainer, "HIER", ptHier);
        std::vector<uint8>* ptNames = MeshOut_NewBlock(&tBlocks);
        ptNames->assign(ptConvert->tHierarchy.aNameData, ptConvert->tHierarchy.aNameData + ptConvert->tHierarchy.nNameDataSize);
        MeshOut_AddChunk(ptContainer, "BNAM", ptNames);
    }

    // Attach objects in id order.
    std::vector<uint8>* ptAttach = MeshOut_NewBlock(&tBlocks);
    int32 nAttach = 0;
    for (int32 i = 0; i < CONVERT_MAX_ATTACH; i++) {
        if (!ptConvert->aisAttachObjectDefined[i]) continue;
        const ConvertAttachObject* ptObject = &ptConvert->atAttachObject[i];
        for (int32 b = 0; b < CONVERT_ATTACH_NAME_SIZE; b++) ptAttach->push_back((uint8)ptObject->zName[b]);
        for (float v : ptObject->tPosition) MeshConv_PutF32(ptAttach, v);
        for (float v : ptObject->tMatrix) MeshConv_PutF32(ptAttach, v);
        ZvFile_Put32(ptAttach, 0);
        ZvFile_Put32(ptAttach, (uint32)ptObject->iBone);
        nAttach++;
    }
    MeshOut_SetU16(ptHeader, 126, MeshConv_CheckU16(nAttach));
    MeshOut_AddChunk(ptContainer, "ATTA", ptAttach);

    std::vector<uint8>* ptMagic = MeshOut_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nMagicVertices; i++) {
        for (float v : ptConvert->atMagicVertex[i].tPosition) MeshConv_PutF32(ptMagic, v);
        ZvFile_Put32(ptMagic, (uint32)ptConvert->atMagicVertex[i].nValue);
    }
    MeshOut_SetU16(ptHeader, 124, MeshConv_CheckU16(ptConvert->nMagicVertices));
    MeshOut_AddChunk(ptContainer, "MVTX", ptMagic);

    MeshOut_Portals(ptConvert);
    std::vector<uint8>* ptPort = MeshOut_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortals; i++) {
        const ConvertPortal* ptPortal = &ptConvert->atPortal[i];
        for (int32 n : {ptPortal->iFirstVertex, ptPortal->nVertices, ptPortal->iFirstFace, ptPortal->nFaces, ptPortal->nPortal})
            ZvFile_Put32(ptPort, (uint32)n);
    }
    std::vector<uint8>* ptPortalVertices = MeshOut_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortalVertices; i++)
        for (float v : ptConvert->atPortalVertex[i]) MeshConv_PutF32(ptPortalVertices, v);
    std::vector<uint8>* ptPortalFaces = MeshOut_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortalFaces; i++)
        for (int32 n : ptConvert->atPortalFace[i]) ZvFile_Put32(ptPortalFaces, (uint32)n);
    MeshOut_SetU16(ptHeader, 128, MeshConv_CheckU16(ptConvert->nPortalVertices));
    MeshOut_SetU16(ptHeader, 130, MeshConv_CheckU16(ptConvert->nPortalFaces));
    MeshOut_SetU16(ptHeader, 132, MeshConv_CheckU16(ptConvert->nPortals));
    MeshOut_AddChunk(ptContainer, "PORT", ptPort);
    MeshOut_AddChunk(ptContainer, "PTVX", ptPortalVertices);
    MeshOut_AddChunk(ptContainer, "PTFC", ptPortalFaces);

    if (!isBone && !isLightmap) ptConvert->nFaceGroups = MeshOut_FaceGroups(ptConvert);

    if (!ptConvert->tGlowVector.empty()) {
        std::vector<uint8>* ptGlow = MeshOut_NewBlock(&tBlocks);
        for (const ConvertGlow& tGlow : ptConvert->tGlowVector) {
            for (float v : tGlow.tPosition) MeshConv_PutF32(ptGlow, v);
            MeshConv_PutF32(ptGlow, tGlow.vSize);
            for (float v : tGlow.avValue) MeshConv_PutF32(ptGlow, v);
            ZvFile_Put32(ptGlow, 0);
        }
        MeshOut_AddChunk(ptContainer, "GLOW", ptGlow);
    }

    RenderMeshStats tStats{};
    if (isBone)
        RenderMesh_WriteBone(ptContainer, ptConvert, &tBlocks, &tStats);
    else if (isLightmap)
        Lightmap_Write(ptContainer, ptConvert, &tBlocks, &tStats);
    else
        RenderMesh_WriteRigid(ptContainer, ptConvert, &tBlocks, &tStats);
    // The game reads the vertex count at 96 and the face count at 100 (the thermal view draws the
    // whole mesh with them), so they stand in that order.
    MeshOut_SetU32(ptHeader, 96, (uint32)tStats.nVertices);
    MeshOut_SetU32(ptHeader, 100, (uint32)tStats.nFaces);
    MeshOut_SetU32(ptHeader, 104, (uint32)tStats.nBytes);
    RenderMeshStats tCollision{};
    Collision_Write(ptContainer, ptConvert, &tBlocks, &tCollision);
    MeshOut_SetU32(ptHeader, 108, (uint32)tCollision.nFaces);
    MeshOut_SetU32(ptHeader, 112, (uint32)tCollision.nVertices);
    MeshOut_SetU32(ptHeader, 116, (uint32)tCollision.nBytes);

    if (!isBone && !isLightmap) {
        for (const AnimTexture& tAnim : ptConvert->tAnimTextureList) {
            std::vector<uint8>* ptAnim = MeshOut_NewBlock(&tBlocks);
            ZvFile_Put32(ptAnim, (uint32)tAnim.iLastTexture);
            ZvFile_Put32(ptAnim, (uint32)tAnim.nFrames);
            for (int32 iTexture : tAnim.tAnimTextureFrameList) ZvFile_Put32(ptAnim, (uint32)iTexture);
            MeshOut_AddChunk(ptContainer, "TXAN", ptAnim);
        }
    }
    if (!isLightmap) MeshOut_Morphs(ptContainer, ptConvert, &tBlocks);

    int isWritten = MeshOut_WriteContainer(ptContainer, zTarget);

    MeshOut_Stats("    Rendermesh Stats:\n", tStats.nVertices, tStats.nFaces, tStats.nBytes);
    MeshOut_Stats("    Collisionmesh Stats:\n", tCollision.nVertices, tCollision.nFaces, tCollision.nBytes);
    if (!isBone && !isLightmap) zvMessage(ZARVEL_LEVEL_PROGRESS, "    Rendermesh facegroups:  %6d\n", ptConvert->nFaceGroups);
    if (isLightmap) zvMessage(ZARVEL_LEVEL_PROGRESS, "    Lightmaps:              %6d\n", ptConvert->nLightmaps);
    return isWritten;
}

/*
==============================================================================
TASK ENUMERATION
==============================================================================
*/

static uint16 Output_eEnumerateTasksEvent = QTASK_TYPE_UNDEFINED;

// The writers that gather faces from several tasks ask the model task which tasks contribute.
static void Convert_EnumerateTasksHandler(QTask* ptQTask, void* pxContext) {
    static_cast<std::vector<QTask*>*>(pxContext)->push_back(ptQTask);
}

uint16 Output_GetEnumerateTasksEvent(void) { return Output_eEnumerateTasksEvent; }

void Output_Init(void) {
    Output_eEnumerateTasksEvent = QTask_NewQTaskEvent(QTASK_TYPE_UNDEFINED, "EnumerateTasks");
    QTask_LinkQTaskEventHandler(Convert_GetQTaskTypeConvert(), Output_eEnumerateTasksEvent,
                                Convert_EnumerateTasksHandler, __FILE__, __LINE__);
}

void Output_Exit(void) {
    QTask_DeleteEvent(Output_eEnumerateTasksEvent);
    Output_eEnumerateTasksEvent = QTASK_TYPE_UNDEFINED;
}
