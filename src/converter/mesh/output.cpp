// The model file writer: the header, attach objects, magic vertices, portals, glows, the render
// mesh, animated textures and morphs of rigid, bone and lightmap models, written as an RGX container
// "MECO" through a temporary file that replaces the model file only when complete.
#include "converter/mesh/output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/calendar.h"
#include "base/error.h"
#include "base/rgx.h"
#include "converter/mesh/collision.h"
#include "converter/mesh/lightmap.h"
#include "converter/mesh/meshconv.h"
#include "converter/mesh/rendermesh.h"
#include "converter/mesh/shadow.h"
#include "converter/mesh/spheretree.h"
#include "converter/zarvelapi.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"
#include "task/qtask.h"

// Chunk ids, named from the most significant byte, so the file holds the characters reversed.
#define OUTPUT_ID(zId) RGX_ID(zId[3], zId[2], zId[1], zId[0])
// The header is made at this full size, zero filled, and its fields are then set at fixed byte
// offsets. A new field must lie inside it, and bytes that no call sets stay zero in the file.
#define OUTPUT_HEADER_SIZE 176
#define OUTPUT_VERSION 0.16f
// These kinds go into the header at offset 32. They are numbers of the file format, separate from
// the CONVERT_TYPE values that the task carries.
#define OUTPUT_MODEL_RIGID 0
#define OUTPUT_MODEL_BONE 1
#define OUTPUT_MODEL_LIGHTMAP 3

// Adds the chunk zId over a block that lives in the blocks of the file until it has been written.
static void Output_AddChunk(RGXContainer* ptContainer, const char* zId, std::vector<uint8>* ptData) {
    ZvWriter_AddChunk(ptContainer, OUTPUT_ID(zId), ptData, 4);
}

// A header sphere (Convert_ComputeBoundingSphere) at nOffset.
static void Output_Sphere(Convert* ptConvert, int (*pfPredicate)(const InternalFace*), std::vector<uint8>* ptHeader,
                          size_t nOffset) {
    Sphere tSphere;
    Convert_ComputeBoundingSphere(&tSphere, ptConvert, pfPredicate);
    // A sphere takes 16 bytes, the centre as three floats and then the radius: for nOffset 48 they
    // stand at 48, 52, 56 and 60, so the next sphere can start at 64.
    for (int32 k = 0; k < 3; k++) ZvWriter_SetF32(ptHeader, nOffset + 4 * (size_t)k, tSphere.tCentre[k]);
    ZvWriter_SetF32(ptHeader, nOffset + 12, tSphere.vRadius);
}

/*
==============================================================================
PORTALS
==============================================================================
*/

static void Output_Portals(Convert* ptConvert) {
    // The three totals serve both as results and as the next free index while the tables are
    // built, so they must start at zero. Each pass of the loop gathers the faces of one portal
    // number, which makes the vertices and faces of a portal contiguous.
    ptConvert->nPortalVertices = ptConvert->nPortalFaces = ptConvert->nPortals = 0;
    for (int32 p = 0; p < CONVERT_MAX_PORTALS; p++) {
        // The slot follows the count of portals kept so far, not p. A number without faces leaves
        // nPortals alone, and the next pass overwrites its slot. Faces with the portal numbers 0
        // and 5 give the records 0 and 1, whose nPortal still says 0 and 5.
        ConvertPortal* ptPortal = &ptConvert->atPortal[ptConvert->nPortals];
        *ptPortal = ConvertPortal{ptConvert->nPortalVertices, 0, ptConvert->nPortalFaces, 0, p};
        for (int32 iFace : ptConvert->tInternalFaceList) {
            const InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
            if (!ptFace->isPortal || ptFace->nPortal != p) continue;
            // iFirstFace + nFaces is the row this face will take, so it may be at most the last
            // row of the table.
            if (ptPortal->iFirstFace + ptPortal->nFaces > CONVERT_MAX_PORTAL_FACES - 1)
                Error_FatalExit("Too many portal faces in model \"%s\"", ptConvert->zName);
            // Room for three new vertices is asked for before it is known how many corners are
            // shared. With only two places left, even a face that would reuse all its corners ends
            // the conversion.
            if (ptPortal->iFirstVertex + ptPortal->nVertices + 3 > CONVERT_MAX_PORTAL_VERTICES)
                Error_FatalExit("Too many portal vertices in model \"%s\"", ptConvert->zName);
            int32* aiCorner = ptConvert->atPortalFace[ptPortal->iFirstFace + ptPortal->nFaces];
            for (int32 c = 0; c < 3; c++) {
                const float* tPos = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]].tPosition;
                int32 i = 0;
                // Equal positions are merged within this portal only, by exact comparison. A
                // position that two portals share is stored once for each, so every portal keeps
                // its own vertex range.
                for (; i < ptPortal->nVertices; i++) {
                    const float* tOld = ptConvert->atPortalVertex[ptPortal->iFirstVertex + i];
                    if (tOld[0] == tPos[0] && tOld[1] == tPos[1] && tOld[2] == tPos[2]) break;
                }
                if (i == ptPortal->nVertices) {
                    memcpy(ptConvert->atPortalVertex[ptPortal->iFirstVertex + i], tPos, 3 * sizeof(float));
                    ptPortal->nVertices++;
                }
                // The corner is an index into the whole portal vertex table, not into the range of
                // the portal: with iFirstVertex 4, the third distinct vertex (i = 2) is stored as
                // 6.
                aiCorner[c] = ptPortal->iFirstVertex + i;
            }
            ptPortal->nFaces++;
        }
        // The totals move on only after the portal is finished, as they give the start of the next
        // one. Two faces that share an edge have 4 vertices, so after them the next portal starts
        // at face 2 and vertex 4.
        ptConvert->nPortalFaces += ptPortal->nFaces;
        ptConvert->nPortalVertices += ptPortal->nVertices;
        if (ptPortal->nFaces && ptPortal->nVertices) ptConvert->nPortals++;
    }
}

/*
==============================================================================
MORPHS
==============================================================================
*/

static void Output_Morphs(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks) {
    // The chunk begins with the counts of all channels, so a first pass counts and a second one
    // writes the entries. An internal vertex can stand for several output vertices. Its list ends
    // at the first -1 or when all CONVERT_MAX_OUTPUT places are used, and each output vertex
    // counts as one entry.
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
    // When no morph entry reaches an output vertex, there is no "MRPH" chunk at all, even if
    // channels exist.
    if (!nTotal) return;
    std::vector<uint8>* ptOut = ZvWriter_NewBlock(ptBlocks);
    // A channel that is not there still gets its count of 0. The table thus has a fixed length,
    // and the start of a channel follows from the counts before it: with 2, 0, 3 the entries of
    // channel 2 come after the first two.
    for (int32 n : anCount) ZvWriter_Put32(ptOut, (uint32)n);
    for (int32 ch = 0; ch < CONVERT_MAX_MORPH; ch++) {
        if (!ptConvert->aptMorphChannel[ch]) continue;
        for (const MorphVertexEntry& tEntry : *ptConvert->aptMorphChannel[ch]) {
            const InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)tEntry.iVertex];
            // This condition must stay the same as in the counting pass, or the counts no longer
            // match the entries. A vertex with the output vertices 7, 12, -1 was counted twice and
            // here gives two entries, for 7 and 12, with the same offset.
            for (int32 k = 0; k < CONVERT_MAX_OUTPUT && ptVertex->aiOutputVertex[k] != -1; k++) {
                ZvWriter_Put32(ptOut, (uint32)ptVertex->aiOutputVertex[k]);
                for (float v : tEntry.tOffset) ZvWriter_PutF32(ptOut, v);
            }
        }
    }
    Output_AddChunk(ptContainer, "MRPH", ptOut);
}

/*
==============================================================================
OUTPUT
==============================================================================
*/

static void Output_Stats(const char* zTitle, int32 nVertices, int32 nFaces, int32 nBytes) {
    zvMessage(ZARVEL_LEVEL_PROGRESS, "%s", zTitle);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of vertices:   %6d\n", nVertices);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      Number of faces:      %6d\n", nFaces);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "      RAM size:             %6d\n", nBytes);
}

// The checks come first, so a refused model returns 0 before a container exists. After that the
// chunks are gathered in memory, the header fields are filled in as their values become known, and
// the file is written in one call near the end.
int Output_WriteModel(Convert* ptConvert, const char* zTarget) {
    if (ptConvert->eType == CONVERT_TYPE_SHADOW) return Shadow_Output(ptConvert, zTarget);
    int isBone = ptConvert->eType == CONVERT_TYPE_BONE;
    int isLightmap = ptConvert->eType == CONVERT_TYPE_LIGHTMAP;
    if (ptConvert->eType != CONVERT_TYPE_RIGID && !isBone && !isLightmap) {
        zvError("Model \"%s\": this kind of model is not part of this build of the library.", ptConvert->zName);
        return 0;
    }
    // The "HIER" and "BNAM" chunks and the bone count in the header are taken from the built
    // hierarchy, so a bone model without one is refused here.
    if (isBone && !ptConvert->tHierarchy.isBuilt) {
        zvError("Bone model \"%s\" has no hierarchy (BuildHierarchy was not called).", ptConvert->zName);
        return 0;
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "  Processing\n");
    // The chunks refer to these blocks, which must therefore live until the container is written.
    // A deque leaves its elements in place when more are added at the end. A vector could move
    // them and make ptHeader, used until after the collision meshes, invalid.
    std::deque<std::vector<uint8>> tBlocks;
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, OUTPUT_ID("MECO"));

    std::vector<uint8>* ptHeader = ZvWriter_NewBlock(&tBlocks);
    ptHeader->assign(OUTPUT_HEADER_SIZE, 0);
    ZvWriter_SetF32(ptHeader, 0, OUTPUT_VERSION);
    Calendar tNow;
    Calendar_GetLocalTime(&tNow);
    const int32 anDate[7] = {tNow.nYear, tNow.nMonth, tNow.nDay, tNow.nHour, tNow.nMinute, tNow.nSecond, tNow.nMilliseconds};
    // The seven date values fill the offsets 4 to 31, from the year at 4 to the milliseconds at
    // 28.
    for (int32 k = 0; k < 7; k++) ZvWriter_Set32(ptHeader, 4 + 4 * (size_t)k, (uint32)anDate[k]);
    ZvWriter_Set32(ptHeader, 32, isBone ? OUTPUT_MODEL_BONE : isLightmap ? OUTPUT_MODEL_LIGHTMAP : OUTPUT_MODEL_RIGID);
    // The three spheres stand at 48, 64 and 80: over the visible faces, the collision faces and
    // all faces.
    Output_Sphere(ptConvert, Convert_IsFaceVisible, ptHeader, 48);
    Output_Sphere(ptConvert, Convert_IsFaceCollision, ptHeader, 64);
    Output_Sphere(ptConvert, Convert_IsFaceAny, ptHeader, 80);
    // This radius is measured from the model's origin, not from the centre of a sphere above: a
    // vertex at (3, 4, 0) gives 5. Without vertices it stays 0.
    float vRadius = 0.0f;
    for (int32 iVertex : ptConvert->tInternalVertexList) {
        const float* tPos = ptConvert->atInternalVertex[(size_t)iVertex].tPosition;
        float vLength = sqrtf(tPos[0] * tPos[0] + tPos[1] * tPos[1] + tPos[2] * tPos[2]);
        if (vLength > vRadius) vRadius = vLength;
    }
    ZvWriter_SetF32(ptHeader, 120, vRadius);
    // Counts pass through MeshConv_CheckU16, so one that does not fit ends the conversion instead
    // of being cut to 16 bits.
    ZvWriter_Set16(ptHeader, 134, isBone ? MeshConv_CheckU16(ptConvert->tHierarchy.nBones) : 0);
    ZvWriter_Set16(ptHeader, 136, MeshConv_CheckU16((int32)ptConvert->tGlowVector.size()));
    // The header is added now to be the first chunk, though many of its fields are still zero.
    // They are set in the same block later, which works because its size no longer changes and the
    // file is written after the last of them.
    Output_AddChunk(ptContainer, "MESH", ptHeader);

    if (isBone) {
        std::vector<uint8>* ptHier = ZvWriter_NewBlock(&tBlocks);
        ptHier->assign(ptConvert->tHierarchy.aHierData, ptConvert->tHierarchy.aHierData + ptConvert->tHierarchy.nHierDataSize);
        Output_AddChunk(ptContainer, "HIER", ptHier);
        std::vector<uint8>* ptNames = ZvWriter_NewBlock(&tBlocks);
        ptNames->assign(ptConvert->tHierarchy.aNameData, ptConvert->tHierarchy.aNameData + ptConvert->tHierarchy.nNameDataSize);
        Output_AddChunk(ptContainer, "BNAM", ptNames);
    }

    // Attach objects in id order.
    std::vector<uint8>* ptAttach = ZvWriter_NewBlock(&tBlocks);
    // Undefined ids are skipped and the id itself is not stored: with only the ids 0 and 3
    // defined, the file holds two records and nAttach is 2.
    int32 nAttach = 0;
    for (int32 i = 0; i < CONVERT_MAX_ATTACH; i++) {
        if (!ptConvert->aisAttachObjectDefined[i]) continue;
        const ConvertAttachObject* ptObject = &ptConvert->atAttachObject[i];
        // The whole name field is written, including what follows the terminator, so that all
        // records have the same size.
        for (int32 b = 0; b < CONVERT_ATTACH_NAME_SIZE; b++) ZvWriter_Put8(ptAttach, (uint8)ptObject->zName[b]);
        for (float v : ptObject->tPosition) ZvWriter_PutF32(ptAttach, v);
        for (float v : ptObject->tMatrix) ZvWriter_PutF32(ptAttach, v);
        ZvWriter_Put32(ptAttach, 0);
        ZvWriter_Put32(ptAttach, (uint32)ptObject->iBone);
        nAttach++;
    }
    // The count is known only after the loop. The chunk is added even when it is empty, unlike
    // "GLOW" and "MRPH".
    ZvWriter_Set16(ptHeader, 126, MeshConv_CheckU16(nAttach));
    Output_AddChunk(ptContainer, "ATTA", ptAttach);

    std::vector<uint8>* ptMagic = ZvWriter_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nMagicVertices; i++) {
        for (float v : ptConvert->atMagicVertex[i].tPosition) ZvWriter_PutF32(ptMagic, v);
        ZvWriter_Put32(ptMagic, (uint32)ptConvert->atMagicVertex[i].nValue);
    }
    ZvWriter_Set16(ptHeader, 124, MeshConv_CheckU16(ptConvert->nMagicVertices));
    Output_AddChunk(ptContainer, "MVTX", ptMagic);

    // This fills the portal tables and totals of the task, so it must run before the three blocks
    // and the header counts below are made from them.
    Output_Portals(ptConvert);
    std::vector<uint8>* ptPort = ZvWriter_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortals; i++) {
        const ConvertPortal* ptPortal = &ptConvert->atPortal[i];
        // The order of these five words is the record layout. Both first indices refer to the
        // shared vertex and face tables written after it.
        for (int32 n : {ptPortal->iFirstVertex, ptPortal->nVertices, ptPortal->iFirstFace, ptPortal->nFaces, ptPortal->nPortal})
            ZvWriter_Put32(ptPort, (uint32)n);
    }
    std::vector<uint8>* ptPortalVertices = ZvWriter_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortalVertices; i++)
        for (float v : ptConvert->atPortalVertex[i]) ZvWriter_PutF32(ptPortalVertices, v);
    std::vector<uint8>* ptPortalFaces = ZvWriter_NewBlock(&tBlocks);
    for (int32 i = 0; i < ptConvert->nPortalFaces; i++)
        for (int32 n : ptConvert->atPortalFace[i]) ZvWriter_Put32(ptPortalFaces, (uint32)n);
    ZvWriter_Set16(ptHeader, 128, MeshConv_CheckU16(ptConvert->nPortalVertices));
    ZvWriter_Set16(ptHeader, 130, MeshConv_CheckU16(ptConvert->nPortalFaces));
    ZvWriter_Set16(ptHeader, 132, MeshConv_CheckU16(ptConvert->nPortals));
    Output_AddChunk(ptContainer, "PORT", ptPort);
    Output_AddChunk(ptContainer, "PTVX", ptPortalVertices);
    Output_AddChunk(ptContainer, "PTFC", ptPortalFaces);

    // Only rigid models have face groups counted. The number is kept in the task and reported with
    // the statistics at the end.
    if (!isBone && !isLightmap) ptConvert->nFaceGroups = RenderMesh_FaceGroups(ptConvert);

    // Without glows the chunk is left out, and the glow count at header offset 136 is 0.
    if (!ptConvert->tGlowVector.empty()) {
        std::vector<uint8>* ptGlow = ZvWriter_NewBlock(&tBlocks);
        for (const ConvertGlow& tGlow : ptConvert->tGlowVector) {
            for (float v : tGlow.tPosition) ZvWriter_PutF32(ptGlow, v);
            ZvWriter_PutF32(ptGlow, tGlow.vSize);
            for (float v : tGlow.avValue) ZvWriter_PutF32(ptGlow, v);
            ZvWriter_Put32(ptGlow, 0);
        }
        Output_AddChunk(ptContainer, "GLOW", ptGlow);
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
    ZvWriter_Set32(ptHeader, 96, (uint32)tStats.nVertices);
    ZvWriter_Set32(ptHeader, 100, (uint32)tStats.nFaces);
    ZvWriter_Set32(ptHeader, 104, (uint32)tStats.nBytes);
    RenderMeshStats tCollision{};
    Collision_Write(ptContainer, ptConvert, &tBlocks, &tCollision);
    // The collision counts stand the other way round from those of the render mesh: faces at 108,
    // then vertices at 112. Bringing the two pairs into the same order would change the file
    // format.
    ZvWriter_Set32(ptHeader, 108, (uint32)tCollision.nFaces);
    ZvWriter_Set32(ptHeader, 112, (uint32)tCollision.nVertices);
    ZvWriter_Set32(ptHeader, 116, (uint32)tCollision.nBytes);

    if (!isBone && !isLightmap) {
        // Each animated texture gets a "TXAN" chunk of its own: the last texture, the number of
        // frames and then the texture of each frame. A list of 3 frames makes 5 words, 20 bytes.
        for (const AnimTexture& tAnim : ptConvert->tAnimTextureList) {
            std::vector<uint8>* ptAnim = ZvWriter_NewBlock(&tBlocks);
            ZvWriter_Put32(ptAnim, (uint32)tAnim.iLastTexture);
            ZvWriter_Put32(ptAnim, (uint32)tAnim.nFrames);
            for (int32 iTexture : tAnim.tAnimTextureFrameList) ZvWriter_Put32(ptAnim, (uint32)iTexture);
            Output_AddChunk(ptContainer, "TXAN", ptAnim);
        }
    }
    // Lightmap models are written without morphs, whatever channels the task has.
    if (!isLightmap) Output_Morphs(ptContainer, ptConvert, &tBlocks);

    // All blocks and header fields must be final here. The statistics that follow are printed
    // whether or not the write succeeded, and only the return value tells the difference.
    int isWritten = ZvWriter_WriteContainer(ptContainer, zTarget);

    Output_Stats("    Rendermesh Stats:\n", tStats.nVertices, tStats.nFaces, tStats.nBytes);
    Output_Stats("    Collisionmesh Stats:\n", tCollision.nVertices, tCollision.nFaces, tCollision.nBytes);
    if (!isBone && !isLightmap) zvMessage(ZARVEL_LEVEL_PROGRESS, "    Rendermesh facegroups:  %6d\n", ptConvert->nFaceGroups);
    if (isLightmap) zvMessage(ZARVEL_LEVEL_PROGRESS, "    Lightmaps:              %6d\n", ptConvert->nLightmaps);
    return isWritten;
}

/*
==============================================================================
TASK EVENT
==============================================================================
*/

// Output of every derived type: the file "<temp>/<name>.mex"; what is written follows the type.
static void Output_Handler(QTask* ptQTask) {
    // The cast relies on the handler being linked only to model task types, whose instance is a
    // Convert.
    Convert* ptConvert = reinterpret_cast<Convert*>(ptQTask);
    char zTarget[ZVFILE_PATH_SIZE];
    snprintf(zTarget, sizeof(zTarget), "%s.mex", ptConvert->zName);
    // The buffer goes in as "<name>.mex" and is made into the full temp path in place. If that
    // fails, nothing is written.
    if (ZvFile_MakeTempPath(zTarget)) Output_WriteModel(ptConvert, zTarget);
}

// The base type "Convert" has no "Output" handler: only the derived types write a file.
void Output_Init(void) {
    // One handler serves all four types because Output_WriteModel chooses by eType. A new type
    // needs an entry here and a branch there, otherwise its "Output" either does nothing or ends
    // in the error for an unsupported kind.
    for (int32 eType : {CONVERT_TYPE_RIGID, CONVERT_TYPE_SHADOW, CONVERT_TYPE_BONE, CONVERT_TYPE_LIGHTMAP})
        QTask_LinkQTaskEventHandlerNoContext(Convert_GetQTaskType(eType), MeshConv_GetOutputEvent(), Output_Handler,
                                             __FILE__, __LINE__);
}
