// Readers of model packages and mesh files for the model resource manager: each field read on its
// own, little-endian (package chunk sizes big-endian), every count and index checked against the
// bytes and tables there before anything is allocated, so a damaged or hostile file is refused
// with a reason and never read past its end. The results are copies; no image is kept.
#include "render/modelfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/rgx.h"

/*
==============================================================================
BYTES
==============================================================================
*/

namespace {

// A zero-ended name at the reader; a name without its end is damage (the reader goes bad).
std::string ReadName(BytesReader* ptReader) {
    size_t nLength;
    // Null gives an empty string, which is also what a valid empty name gives, so callers must
    // test the reader's isBad to tell them apart.
    const char* z = Bytes_ReadText(ptReader, &nLength);
    return z ? std::string(z, nLength) : std::string();
}

// Carries the caller's error buffer through the helpers. Fail formats the reason, cut to the
// buffer size, and returns 0, so a check can refuse and report in one return statement. With no
// buffer the text is dropped but the result is still 0.
struct Reader {
    char* zError;
    size_t nErrorSize;
    int Fail(const char* zFormat, ...) __attribute__((format(printf, 2, 3))) {
        if (zError && nErrorSize) {
            va_list tArgs;
            va_start(tArgs, zFormat);
            vsnprintf(zError, nErrorSize, zFormat, tArgs);
            va_end(tArgs);
        }
        return 0;
    }
};

}  // namespace

/*
==============================================================================
PACKAGES
==============================================================================
*/

namespace {

// A view into the caller's image, not a copy: pn points past the 8-byte chunk header and nSize is
// the stored size without padding.
struct PackageChunk {
    const uint8* pn;
    uint32 nSize;
};

// The first chunk of that id in the form, walked as the game walks it (data padded to 4).
int Package_FindChunk(const uint8* pnForm, uint32 nEnd, const char* zId, PackageChunk* ptChunk) {
    // Starts after the 12 bytes of "FORM", size and form type. Gives 1 when found, 0 when absent
    // and -1 when a chunk met before the wanted one claims more bytes than the form has left.
    for (uint32 n = 12; nEnd - n >= 8 && n < nEnd;) {
        uint32 nSize = Bytes_GetBE32(pnForm + n + 4);
        // Compared by subtraction, since n + 8 + nSize could wrap for a huge stored size. The loop
        // condition guarantees that at least 8 bytes remain here.
        if (nSize > nEnd - n - 8) return -1;
        if (!memcmp(pnForm + n, zId, 4)) {
            *ptChunk = PackageChunk{pnForm + n + 8, nSize};
            return 1;
        }
        // Chunks start on multiples of 4 from each other: a size of 5 is padded to 8, so the next
        // header lies 16 bytes on.
        uint32 nPadded = (nSize + 3u) & ~3u;
        if (nPadded > nEnd - n - 8) break;  // the last chunk may end unpadded
        n += 8 + nPadded;
    }
    return 0;
}

int Package_ReadNames(Reader* ptReader, const PackageChunk& tChunk, const char* zId, std::vector<std::string>* pazNames) {
    BytesReader t = Bytes_Reader(tChunk.pn, tChunk.nSize);
    // A chunk shorter than the count word turns the reader bad, and that is tested first below, so
    // nSize - 4 is not relied on when it would wrap.
    uint32 nCount = Bytes_Read32(&t);
    // Each name takes at least its terminator: a count the bytes cannot hold is damage.
    if (t.isBad || nCount > tChunk.nSize - 4) return ptReader->Fail("%s: count %u does not fit", zId, nCount);
    // The count is bounded by the chunk's bytes by now, so a false count cannot ask for a huge
    // reservation.
    pazNames->reserve(nCount);
    for (uint32 i = 0; i < nCount; i++) {
        pazNames->push_back(ReadName(&t));
        if (t.isBad) return ptReader->Fail("%s: name %u runs past the chunk", zId, i);
    }
    return 1;
}

}  // namespace

// Fills *ptPackage from a package image and returns 1, or returns 0 with the reason in zError. The
// result is reset first but not cleared again on failure, so after a 0 it may hold some tables and
// must not be used.
int ModelFile_ReadPackage(const void* pxData, int32 nSize, ModelFilePackage* ptPackage, char* zError,
                          size_t nErrorSize) {
    Reader tReader{zError, nErrorSize};
    *ptPackage = ModelFilePackage{};
    const uint8* pn = static_cast<const uint8*>(pxData);
    // The order matters: the null and length tests must come before the compares, which read the
    // first 12 bytes.
    if (!pn || nSize < 12 || memcmp(pn, "FORM", 4) || memcmp(pn + 8, "MTP ", 4))
        return tReader.Fail("not a model package");
    uint32 nForm = Bytes_GetBE32(pn + 4);
    // The form size counts the 4-byte type but not the 8 bytes before it. A 100-byte file
    // therefore allows 4 to 92, and 92 gives nEnd = 100. Bytes after the form are ignored.
    if (nForm < 4 || nForm > (uint32)nSize - 8) return tReader.Fail("form size %u past the file", nForm);
    uint32 nEnd = 8 + nForm;

    // Parallel to apzList below: the same position must mean the same table in both, and position
    // 1 (SVOL) is the one the loop lets go missing.
    static const char* const azList[] = {"MODS", "SVOL", "BANM", "TEXF", "PALF"};
    std::vector<std::string>* apzList[] = {&ptPackage->azModel, &ptPackage->azShadow, &ptPackage->azAnim,
                                           &ptPackage->azTexture, &ptPackage->azPalette};
    for (int i = 0; i < 5; i++) {
        PackageChunk tChunk;
        // Each lookup walks the form from its beginning, so the tables may stand in any order in
        // the file.
        int isFound = Package_FindChunk(pn, nEnd, azList[i], &tChunk);
        if (isFound < 0) return tReader.Fail("chunk runs past the form");
        // SVOL is optional; every other table must be there.
        if (!isFound) {
            if (i == 1) continue;
            return tReader.Fail("missing chunk %s", azList[i]);
        }
        if (!Package_ReadNames(&tReader, tChunk, azList[i], apzList[i])) return 0;
    }

    PackageChunk tVnam, tInst, tGtt;
    // Testing for 1 refuses both an absent chunk (0) and a broken walk (-1) with the same message.
    if (Package_FindChunk(pn, nEnd, "VNAM", &tVnam) != 1) return tReader.Fail("missing chunk VNAM");
    if (Package_FindChunk(pn, nEnd, "INST", &tInst) != 1) return tReader.Fail("missing chunk INST");
    if (Package_FindChunk(pn, nEnd, "GTT ", &tGtt) != 1) return tReader.Fail("missing chunk GTT");

    // The texture table first: instance materials are checked against it.
    BytesReader tTable = Bytes_Reader(tGtt.pn, tGtt.nSize);
    // The count word is read to step over it and to prove that 4 bytes exist, which the
    // subtraction below needs; its value is not used.
    Bytes_Read32(&tTable);
    if (tTable.isBad) return tReader.Fail("GTT: no count word");
    // The number of entries comes from the chunk size, 8 bytes each: a 28-byte chunk gives (28 -
    // 4) / 8 = 3, and a remainder under 8 bytes is left unread.
    uint32 nRefs = (tGtt.nSize - 4) / 8;
    ptPackage->atTexRef.reserve(nRefs);
    for (uint32 i = 0; i < nRefs; i++) {
        int32 nTexture = (int32)Bytes_Read32(&tTable);
        int32 nPalette = (int32)Bytes_Read32(&tTable);
        ptPackage->atTexRef.push_back(ModelFileTexRef{nTexture, nPalette});
    }

    BytesReader tNames = Bytes_Reader(tVnam.pn, tVnam.nSize);
    uint32 nInstances = Bytes_Read32(&tNames);
    // An instance takes at least 5 bytes here: the 4-byte word skipped below and a name's
    // terminator. A 24-byte chunk can thus hold at most (24 - 4) / 5 = 4.
    if (tNames.isBad || nInstances > (tVnam.nSize - 4) / 5) return tReader.Fail("VNAM: count %u does not fit", nInstances);
    // The names follow a table of one word per instance, which is stepped over unread.
    Bytes_Take(&tNames, 4 * (size_t)nInstances);
    BytesReader tList = Bytes_Reader(tInst.pn, tInst.nSize);
    // Each INST entry has at least a mesh index and a material count, 8 bytes, so this bounds the
    // resize below. Names and entries are then read in step, the i-th name belonging to the i-th
    // entry.
    if (nInstances > tInst.nSize / 8) return tReader.Fail("INST: %u instances do not fit", nInstances);
    ptPackage->atInstance.resize(nInstances);
    for (uint32 i = 0; i < nInstances; i++) {
        ModelFileInstance* ptInstance = &ptPackage->atInstance[i];
        ptInstance->zName = ReadName(&tNames);
        if (tNames.isBad) return tReader.Fail("VNAM: name %u runs past the chunk", i);
        ptInstance->nMesh = Bytes_Read32(&tList);
        uint32 nMaterials = Bytes_Read32(&tList);
        // Dividing the bytes left avoids the overflow that nMaterials * 4 could have, and bounds
        // the resize of anMaterial.
        if (tList.isBad || nMaterials > Bytes_Left(&tList) / 4)
            return tReader.Fail("INST: instance \"%s\" runs past the chunk", ptInstance->zName.c_str());
        uint32 nModels = (uint32)ptPackage->azModel.size();
        // Two ranges are accepted: an index into this package's models, or one from
        // MODELFILE_COMMON_INDEX upwards, which is stored unchanged. With 3 models, 2 passes and 3
        // is refused.
        if (ptInstance->nMesh >= nModels && ptInstance->nMesh < MODELFILE_COMMON_INDEX)
            return tReader.Fail("INST: instance \"%s\" names model %u of %u", ptInstance->zName.c_str(),
                                ptInstance->nMesh, nModels);
        ptInstance->anMaterial.resize(nMaterials);
        for (uint32 m = 0; m < nMaterials; m++) {
            uint32 nMaterial = Bytes_Read32(&tList);
            // A material is a position in atTexRef, so a package with an empty GTT table can have
            // instances only without materials.
            if (nMaterial >= nRefs)
                return tReader.Fail("INST: instance \"%s\" names texture entry %u of %u", ptInstance->zName.c_str(),
                                    nMaterial, nRefs);
            ptInstance->anMaterial[m] = nMaterial;
        }
    }
    return 1;
}

/*
==============================================================================
MESHES
==============================================================================
*/

namespace {

// A view into the image, valid as long as the caller's buffer. pn is null for an empty chunk, so
// nSize must be checked before reading through it.
struct MeshChunk {
    uint32 nId;
    const uint8* pn;
    uint32 nSize;
};

// The image's top-level chunks in file order (after RGX_CheckImage every one lies inside it).
int Mesh_ListChunks(const void* pxData, int32 nSize, std::vector<MeshChunk>* ptList) {
    // The RGX error is state shared between calls: one left over from earlier work would be taken
    // for a fault of this file at the end. It is cleared again on both ways out.
    RGX_ClearError();
    if (!RGX_CheckImage(pxData, nSize)) {
        RGX_ClearError();
        return 0;
    }
    for (const void* pxChunk = RGX_GetFirstChunk(pxData); pxChunk; pxChunk = RGX_GetNextChunk(pxChunk)) {
        uint32 nChunkSize = 0;
        RGX_GetChunkSize(&nChunkSize, nullptr, pxChunk);
        const void* pxChunkData = nChunkSize ? RGX_GetChunkData(pxChunk, pxData) : nullptr;
        // Ends the listing without an error of its own; the chunks gathered so far remain usable.
        if (nChunkSize && !pxChunkData) break;  // a nested container: not part of a mesh file
        ptList->push_back(MeshChunk{RGX_GetChunkId(pxChunk), static_cast<const uint8*>(pxChunkData), nChunkSize});
    }
    // Fetched before the clearing below, which would wipe it.
    int isBad = RGX_GetError();
    RGX_ClearError();
    return !isBad;
}

// Returns the first match at or after nFrom, or null. The pointer leads into the list, so the list
// must not grow while it is in use; nFrom lets a caller step through repeated ids.
const MeshChunk* Mesh_Find(const std::vector<MeshChunk>& tList, uint32 nId, size_t nFrom = 0) {
    for (size_t i = nFrom; i < tList.size(); i++)
        if (tList[i].nId == nId) return &tList[i];
    return nullptr;
}

// isPresent separates a chunk that exists but is empty from one that is absent, as anData is empty
// in both cases.
void Mesh_Blob(const MeshChunk* ptChunk, ModelFileBlob* ptBlob) {
    ptBlob->isPresent = ptChunk != nullptr;
    if (ptChunk && ptChunk->nSize) ptBlob->anData.assign(ptChunk->pn, ptChunk->pn + ptChunk->nSize);
}

// Counting a missing chunk as 0 bytes lets one size test serve for both: a count of 0 passes
// without the chunk, and a larger count is refused before pn is touched.
uint32 Mesh_Size(const MeshChunk* ptChunk) { return ptChunk ? ptChunk->nSize : 0; }

// Reads one REND record, 28 bytes for lightmap meshes and 32 for the others. The caller must have
// checked that the full record is there.
void Mesh_ReadRecord(const uint8* pn, int isLightmap, ModelFileRecord* ptRecord) {
    ptRecord->nFlags = pn[0], ptRecord->nByte1 = pn[1], ptRecord->nByte2 = pn[2], ptRecord->nFade = pn[3];
    for (int k = 0; k < 3; k++) ptRecord->tCentre[k] = Bytes_GetF32(pn + 4 + 4 * k);
    ptRecord->nFirstIndex = Bytes_Get16(pn + 0x10);
    ptRecord->nPrimitives = Bytes_Get16(pn + 0x12);
    ptRecord->nFirstVertex = Bytes_Get16(pn + 0x14);
    ptRecord->nVertices = Bytes_Get16(pn + 0x16);
    ptRecord->nMaterial = Bytes_Get16(pn + 0x18);
    // In a lightmap mesh this word is the lightmap index, which Mesh_ReadRender checks against the
    // page count. For other meshes the last line replaces it with the word at 0x1c.
    ptRecord->nReflection = Bytes_Get16(pn + 0x1a);
    // Offsets 0x1c to 0x1f lie beyond a 28-byte lightmap record; reading them would take bytes of
    // the next record or run off the chunk.
    ptRecord->nReflectionStrength = isLightmap ? 0 : pn[0x1e];
    ptRecord->nByte31 = isLightmap ? 0 : pn[0x1f];
    if (!isLightmap) ptRecord->nReflection = Bytes_Get16(pn + 0x1c);
}

// Render data: RD3D counts, then VRTX, FACE and REND sized from them; every face index below the
// vertex count and every record inside the faces and vertices.
int Mesh_ReadRender(Reader* ptReader, const std::vector<MeshChunk>& tList, ModelFileMesh* ptMesh) {
    // Relies on eType and nBones being set already: the type selects the layout of counts,
    // vertices and records, and bone indices are checked against nBones.
    const MeshChunk* ptHead = Mesh_Find(tList, MODELFILE_ID('R', 'D', '3', 'D'));
    const MeshChunk* ptVrtx = Mesh_Find(tList, MODELFILE_ID('V', 'R', 'T', 'X'));
    const MeshChunk* ptFace = Mesh_Find(tList, MODELFILE_ID('F', 'A', 'C', 'E'));
    const MeshChunk* ptRend = Mesh_Find(tList, MODELFILE_ID('R', 'E', 'N', 'D'));
    if (!ptHead || !ptVrtx || !ptFace || !ptRend) return ptReader->Fail("render data incomplete");
    int isBone = ptMesh->eType == MODELFILE_MESH_BONE, isLightmap = ptMesh->eType == MODELFILE_MESH_LIGHTMAP;
    // 0x14 bytes cover the furthest count read below, the word at 0x10. The rigid layout ends
    // earlier but is held to the same minimum.
    if (ptHead->nSize < 0x14) return ptReader->Fail("RD3D too short");
    const uint8* pn = ptHead->pn;
    uint32 nPages = 0;
    if (isLightmap) {
        nPages = Bytes_Get32(pn + 4), ptMesh->nFaces = Bytes_Get32(pn + 8), ptMesh->nRecords = Bytes_Get32(pn + 0xc);
        ptMesh->nVertices = Bytes_Get32(pn + 0x10);
    } else if (isBone) {
        ptMesh->nFaces = Bytes_Get32(pn + 4), ptMesh->nRecords = Bytes_Get32(pn + 8);
        ptMesh->nExtraInfluences = Bytes_Get32(pn + 0xc);
        ptMesh->nVertices = Bytes_Get32(pn + 0x10);
    } else {
        ptMesh->nFaces = Bytes_Get32(pn + 4), ptMesh->nRecords = Bytes_Get32(pn + 8);
        ptMesh->nVertices = Bytes_Get32(pn + 0xc);
    }
    // 16-bit indices address at most 65536 vertices.
    if (ptMesh->nVertices > 0x10000 || ptMesh->nExtraInfluences > 0x10000)
        return ptReader->Fail("%u vertices do not fit 16-bit indices", ptMesh->nVertices);
    uint32 nStride = isBone ? 40 : isLightmap ? 28 : 32;
    // Bone meshes store the extra influences as further 40-byte entries after the vertices, so
    // both counts share VRTX. For the other types nExtraInfluences is still 0.
    uint64 nVertexBytes = (uint64)nStride * (ptMesh->nVertices + ptMesh->nExtraInfluences);
    if (nVertexBytes > ptVrtx->nSize) return ptReader->Fail("VRTX holds fewer than %u vertices", ptMesh->nVertices);
    // Six bytes are three 16-bit indices. The product needs 64 bits: 0x2AAAAAAB faces times 6
    // would wrap to 2 in 32 bits and pass against a tiny chunk.
    if ((uint64)ptMesh->nFaces * 6 > ptFace->nSize) return ptReader->Fail("FACE holds fewer than %u faces", ptMesh->nFaces);
    uint32 nRecordSize = isLightmap ? 28 : 32;
    if ((uint64)ptMesh->nRecords * nRecordSize > ptRend->nSize)
        return ptReader->Fail("REND holds fewer than %u records", ptMesh->nRecords);

    const uint8* pv = ptVrtx->pn;
    if (isBone) {
        uint32 nTotal = ptMesh->nVertices + ptMesh->nExtraInfluences;
        ptMesh->atBoneVertex.resize(nTotal);
        for (uint32 i = 0; i < nTotal; i++, pv += 40) {
            ModelFileBoneVertex* ptVertex = &ptMesh->atBoneVertex[i];
            for (int k = 0; k < 3; k++) ptVertex->tPosition[k] = Bytes_GetF32(pv + 4 * k);
            for (int k = 0; k < 3; k++) ptVertex->tNormal[k] = Bytes_GetF32(pv + 12 + 4 * k);
            ptVertex->tUV[0] = Bytes_GetF32(pv + 24), ptVertex->tUV[1] = Bytes_GetF32(pv + 28);
            ptVertex->vWeight = Bytes_GetF32(pv + 32);
            ptVertex->nTarget = Bytes_Get16(pv + 36), ptVertex->nBone = Bytes_Get16(pv + 38);
            // A mesh without bones gives a limit of 0, so a bone vertex in it is refused whatever
            // bone it names.
            if (ptVertex->nBone >= (uint32)(ptMesh->nBones > 0 ? ptMesh->nBones : 0))
                return ptReader->Fail("vertex %u names bone %u of %d", i, ptVertex->nBone, ptMesh->nBones);
            // Entries from nVertices on are extra influences, and nTarget must name one of the
            // real vertices, not another influence. For the entries before that the target is not
            // tested.
            if (i >= ptMesh->nVertices && ptVertex->nTarget >= ptMesh->nVertices)
                return ptReader->Fail("influence %u names vertex %u of %u", i, ptVertex->nTarget, ptMesh->nVertices);
        }
    } else {
        // Rigid and lightmap vertices stay a flat float array, 8 floats per vertex for a stride of
        // 32 and 7 for 28; users must step by the same number.
        size_t nFloats = (size_t)ptMesh->nVertices * (nStride / 4);
        ptMesh->avVertex.resize(nFloats);
        for (size_t i = 0; i < nFloats; i++) ptMesh->avVertex[i] = Bytes_GetF32(pv + 4 * i);
    }
    ptMesh->anIndex.resize((size_t)ptMesh->nFaces * 3);
    for (size_t i = 0; i < ptMesh->anIndex.size(); i++) {
        uint16 n = Bytes_Get16(ptFace->pn + 2 * i);
        // The limit is nVertices without the extra influences, so a face cannot use an influence
        // entry as a corner.
        if (n >= ptMesh->nVertices) return ptReader->Fail("face %zu names vertex %u of %u", i / 3, n, ptMesh->nVertices);
        ptMesh->anIndex[i] = n;
    }
    if (isLightmap) {
        const MeshChunk* ptLtmp = Mesh_Find(tList, MODELFILE_ID('L', 'T', 'M', 'P'));
        // Each entry takes 8 bytes, of which the first two 16-bit words are kept. With 0 pages the
        // chunk may be missing, and the loop below then does not touch the null pointer.
        if ((uint64)nPages * 8 > Mesh_Size(ptLtmp)) return ptReader->Fail("LTMP holds fewer than %u lightmaps", nPages);
        ptMesh->anLightmapSize.resize((size_t)nPages * 2);
        for (uint32 i = 0; i < nPages; i++) {
            ptMesh->anLightmapSize[2 * i] = Bytes_Get16(ptLtmp->pn + 8 * i);
            ptMesh->anLightmapSize[2 * i + 1] = Bytes_Get16(ptLtmp->pn + 8 * i + 2);
        }
    }
    ptMesh->atRecord.resize(ptMesh->nRecords);
    for (uint32 i = 0; i < ptMesh->nRecords; i++) {
        ModelFileRecord* ptRecord = &ptMesh->atRecord[i];
        Mesh_ReadRecord(ptRend->pn + (size_t)i * nRecordSize, isLightmap, ptRecord);
        // nFirstIndex counts indices, not faces. With 10 faces there are 30 indices: a first index
        // of 24 with 2 primitives ends at 30 and passes, with 3 it ends at 33 and is refused.
        if ((uint32)ptRecord->nFirstIndex + 3u * ptRecord->nPrimitives > 3u * ptMesh->nFaces ||
            (uint32)ptRecord->nFirstVertex + ptRecord->nVertices > ptMesh->nVertices)
            return ptReader->Fail("render record %u lies outside the mesh", i);
        if (isLightmap && ptRecord->nReflection >= nPages)
            return ptReader->Fail("render record %u names lightmap %u of %u", i, ptRecord->nReflection, nPages);
    }
    // Set last, so the flag is up only when vertices, faces and records have passed their checks.
    ptMesh->isRenderData = 1;
    return 1;
}

// HIER: a child count per bone (padded to 4) that must make a tree of exactly nBones bones in
// breadth-first order, then 12 bytes of offset per bone.
int Mesh_ReadBones(Reader* ptReader, const std::vector<MeshChunk>& tList, ModelFileMesh* ptMesh) {
    // No bones means no HIER is needed, and the bone arrays stay empty.
    if (ptMesh->nBones <= 0) return 1;
    if (ptMesh->nBones > MODELFILE_MAX_BONES) return ptReader->Fail("%d bones, at most %d", ptMesh->nBones, MODELFILE_MAX_BONES);
    const MeshChunk* ptHier = Mesh_Find(tList, MODELFILE_ID('H', 'I', 'E', 'R'));
    // The offsets start after the padded child counts: 5 bones take 8 bytes of counts and 60 of
    // offsets, so HIER needs at least 68.
    uint32 nBones = (uint32)ptMesh->nBones, nPadded = (nBones + 3u) & ~3u;
    if (Mesh_Size(ptHier) < nPadded + 12 * nBones) return ptReader->Fail("HIER holds fewer than %u bones", nBones);
    ptMesh->anChildren.assign(ptHier->pn, ptHier->pn + nBones);
    // Starts at 1 for the root, which is nobody's child. Each bone then claims the next unassigned
    // ones: for 3 bones the counts 2, 0, 0 give 3 at once and pass, while 0, 2, 0 leave bone 1
    // without a parent.
    uint32 nAssigned = 1;
    for (uint32 i = 0; i < nBones; i++) {
        if (i >= nAssigned) return ptReader->Fail("HIER: bone %u has no parent", i);
        nAssigned += ptMesh->anChildren[i];
        // Together with the parent test this forces the total to equal nBones when the loop ends.
        if (nAssigned > nBones) return ptReader->Fail("HIER: more children than bones");
    }
    ptMesh->avBoneOffset.resize(3 * (size_t)nBones);
    for (uint32 i = 0; i < 3 * nBones; i++) ptMesh->avBoneOffset[i] = Bytes_GetF32(ptHier->pn + nPadded + 4 * i);
    // Names are optional: without BNAM the blob is marked absent and the mesh is still accepted.
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('B', 'N', 'A', 'M')), &ptMesh->tBoneNames);
    return 1;
}

int Mesh_ReadShadow(Reader* ptReader, const std::vector<MeshChunk>& tList, const MeshChunk* ptSmes, ModelFileMesh* ptMesh) {
    const MeshChunk* ptFaces = Mesh_Find(tList, MODELFILE_ID('S', 'F', 'A', 'C'));
    const MeshChunk* ptVertices = Mesh_Find(tList, MODELFILE_ID('S', 'V', 'T', 'X'));
    const MeshChunk* ptEdges = Mesh_Find(tList, MODELFILE_ID('E', 'D', 'G', 'E'));
    // Table sizes follow from the chunk sizes, as there is no count to read. A missing chunk
    // counts as an empty table, so shadow meshes may then have only empty ranges in it.
    uint32 nFaces = Mesh_Size(ptFaces) / 28, nVertices = Mesh_Size(ptVertices) / 12, nEdges = Mesh_Size(ptEdges) / 8;
    uint32 nMeshes = ptSmes->nSize / 28;
    ptMesh->atShadowMesh.resize(nMeshes);
    for (uint32 i = 0; i < nMeshes; i++) {
        const uint8* pn = ptSmes->pn + 28 * (size_t)i;
        ModelFileShadowMesh* ptShadow = &ptMesh->atShadowMesh[i];
        *ptShadow = ModelFileShadowMesh{Bytes_Get32(pn),      Bytes_Get32(pn + 4),  Bytes_Get32(pn + 8),
                                        Bytes_Get32(pn + 12), Bytes_Get32(pn + 16), Bytes_Get32(pn + 20),
                                        (int32)Bytes_Get32(pn + 24)};
        // Each shadow mesh owns a range, start plus count, in the shared tables. The sums are
        // 64-bit because a start of 0xFFFFFFFF with a count of 1 would wrap to 0 and pass.
        if ((uint64)ptShadow->iFace + ptShadow->nFaces > nFaces || (uint64)ptShadow->iVertex + ptShadow->nVertices > nVertices ||
            (uint64)ptShadow->iEdge + ptShadow->nEdges > nEdges)
            return ptReader->Fail("shadow mesh %u lies outside its faces, vertices or edges", i);
    }
    Mesh_Blob(ptFaces, &ptMesh->tShadowFaces);
    Mesh_Blob(ptVertices, &ptMesh->tShadowVertices);
    Mesh_Blob(ptEdges, &ptMesh->tShadowEdges);
    ptMesh->isShadow = 1;
    return 1;
}

// A sphere tree (24-byte nodes: centre, radius, face, leaf flag, first child and next sibling as
// node positions; the root is node 0, so 0 is no link) must be a tree: every node reached once from the root, links inside the table,
// leaves on real faces, and no deeper than the collision walk's path stack.
int Mesh_CheckSphereTree(Reader* ptReader, int k, const ModelFileCollision* ptSet) {
    // The caller must have checked that the blob holds 24 bytes for each of nSpheres, since nodes
    // are read here without a size test.
    const uint8* pn = ptSet->tSpheres.anData.data();
    uint32 nSpheres = ptSet->nSpheres;
    if (!nSpheres) return 1;
    std::vector<uint8> anSeen(nSpheres, 0);
    // The walk keeps its own stack of node and depth, the root having depth 1, so a long chain in
    // the file cannot exhaust the call stack.
    std::vector<std::pair<uint32, uint32>> atStack{{0u, 1u}};
    while (!atStack.empty()) {
        uint32 i = atStack.back().first, nDepth = atStack.back().second;
        atStack.pop_back();
        // Catches loops and shared nodes alike, and makes the walk end: each round either marks a
        // new node or returns.
        if (anSeen[i]) return ptReader->Fail("collision set %d: sphere %u is reached twice", k, i);
        if (nDepth > MODELFILE_MAX_SPHERE_DEPTH)
            return ptReader->Fail("collision set %d: sphere tree deeper than %d", k, MODELFILE_MAX_SPHERE_DEPTH);
        anSeen[i] = 1;
        const uint8* pnNode = pn + 24 * (size_t)i;
        // The face index is tested only when the leaf flag at 18 is set; on inner nodes the word
        // at 16 is ignored.
        if (Bytes_Get16(pnNode + 18) && Bytes_Get16(pnNode + 16) >= ptSet->nFaces)
            return ptReader->Fail("collision set %d: sphere %u names face %u of %u", k, i, Bytes_Get16(pnNode + 16),
                                  ptSet->nFaces);
        uint32 nChild = Bytes_Get16(pnNode + 20), nSibling = Bytes_Get16(pnNode + 22);
        if (nChild >= nSpheres || nSibling >= nSpheres)
            return ptReader->Fail("collision set %d: sphere %u links past the %u spheres", k, i, nSpheres);
        // A sibling stays on the same depth and only a child goes one deeper, so a long row of
        // siblings does not count against the depth limit.
        if (nSibling) atStack.push_back({nSibling, nDepth});
        if (nChild) atStack.push_back({nChild, nDepth + 1});
    }
    return 1;
}

// CMSH and, for each of its two records, the next CVTX, CFCE, CMAT and CSPH in file order; the
// record's counts must fit those chunks, faces name real corners and materials.
int Mesh_ReadCollision(Reader* ptReader, const std::vector<MeshChunk>& tList, ModelFileMesh* ptMesh) {
    const MeshChunk* ptCmsh = Mesh_Find(tList, MODELFILE_ID('C', 'M', 'S', 'H'));
    // Collision data is optional: without CMSH the mesh is accepted and isCollision stays 0.
    if (!ptCmsh) return 1;
    ptMesh->isCollision = 1;
    static const uint32 anId[4] = {MODELFILE_ID('C', 'V', 'T', 'X'), MODELFILE_ID('C', 'F', 'C', 'E'),
                                   MODELFILE_ID('C', 'M', 'A', 'T'), MODELFILE_ID('C', 'S', 'P', 'H')};
    // One search position per chunk kind, kept across both sets, so that the second set does not
    // find the first set's chunks again. The searches begin at the file's second chunk.
    size_t anFrom[4] = {1, 1, 1, 1};
    for (int k = 0; k < 2; k++) {
        ModelFileCollision* ptSet = &ptMesh->atCollision[k];
        // A CMSH with a single 32-byte record leaves the second set's counts at 0, and such a set
        // passes the checks below with or without chunks.
        if (ptCmsh->nSize >= 32u * (uint32)(k + 1)) {
            const uint8* pn = ptCmsh->pn + 32 * k;
            ptSet->nFaces = Bytes_Get32(pn), ptSet->nVertices = Bytes_Get32(pn + 4);
            ptSet->nMaterials = Bytes_Get32(pn + 8), ptSet->nSpheres = Bytes_Get32(pn + 12);
        }
        ModelFileBlob* aptBlob[4] = {&ptSet->tVertices, &ptSet->tFaces, &ptSet->tMaterials, &ptSet->tSpheres};
        for (int c = 0; c < 4; c++) {
            const MeshChunk* ptChunk = Mesh_Find(tList, anId[c], anFrom[c]);
            Mesh_Blob(ptChunk, aptBlob[c]);
            // The pointer difference is the chunk's list index. If CVTX stands at 4 and 9, the
            // first set moves the position to 5 and the second set then finds 9.
            if (ptChunk) anFrom[c] = (size_t)(ptChunk - tList.data()) + 1;
        }
        // Must precede the face loop and the tree check, which read the blobs by these counts.
        // Missing chunks have empty blobs and so allow only counts of 0.
        if ((uint64)ptSet->nVertices * 20 > ptSet->tVertices.anData.size() ||
            (uint64)ptSet->nFaces * 12 > ptSet->tFaces.anData.size() ||
            (uint64)ptSet->nMaterials * 16 > ptSet->tMaterials.anData.size() ||
            (uint64)ptSet->nSpheres * 24 > ptSet->tSpheres.anData.size())
            return ptReader->Fail("collision set %d: its counts do not fit its chunks", k);
        const uint8* pnFace = ptSet->tFaces.anData.data();
        for (uint32 f = 0; f < ptSet->nFaces; f++, pnFace += 12)
            if (Bytes_Get16(pnFace) >= ptSet->nVertices || Bytes_Get16(pnFace + 2) >= ptSet->nVertices ||
                Bytes_Get16(pnFace + 4) >= ptSet->nVertices || Bytes_Get16(pnFace + 6) >= ptSet->nMaterials)
                return ptReader->Fail("collision set %d: face %u names a corner or material it does not have", k, f);
        if (!Mesh_CheckSphereTree(ptReader, k, ptSet)) return 0;
    }
    return 1;
}

}  // namespace

// Reads a mesh or shadow file into *ptMesh: header first, then bones, points, animations, raw
// blobs, collision and render data. Returns 0 with a reason on damage, when *ptMesh may be partly
// filled. A result of 1 does not promise render data; isRenderData, isShadow and isCollision tell
// what was read.
int ModelFile_ReadMesh(const void* pxData, int32 nSize, ModelFileMesh* ptMesh, char* zError, size_t nErrorSize) {
    Reader tReader{zError, nErrorSize};
    *ptMesh = ModelFileMesh{};
    std::vector<MeshChunk> tList;
    if (!pxData || nSize <= 0 || !Mesh_ListChunks(pxData, nSize, &tList)) return tReader.Fail("not a sound chunk container");
    const MeshChunk* ptHeader = Mesh_Find(tList, MODELFILE_ID('M', 'E', 'S', 'H'));
    if (!ptHeader) {
        const MeshChunk* ptSmes = Mesh_Find(tList, MODELFILE_ID('S', 'M', 'E', 'S'));
        if (!ptSmes) return tReader.Fail("missing chunk MESH");
        // A file without MESH but with SMES is a shadow file. The type -1 marks that there was no
        // header, and the header fields keep their initial values.
        ptMesh->eType = -1;
        return Mesh_ReadShadow(&tReader, tList, ptSmes, ptMesh);
    }
    if (ptHeader->nSize < MODELFILE_HEADER_SIZE) return tReader.Fail("MESH header too short");
    const uint8* pn = ptHeader->pn;
    ptMesh->vVersion = Bytes_GetF32(pn);
    for (int k = 0; k < 7; k++) ptMesh->anDate[k] = (int32)Bytes_Get32(pn + 0x04 + 4 * k);
    ptMesh->eType = (int32)Bytes_Get32(pn + 0x20);
    ptMesh->nReserved = Bytes_Get32(pn + 0x28);
    for (int k = 0; k < 3; k++) ptMesh->tSphereCentre[k] = Bytes_GetF32(pn + 0x30 + 4 * k);
    ptMesh->vRadius = Bytes_GetF32(pn + 0x3c);
    ptMesh->nHeaderVertices = Bytes_Get32(pn + 0x60);
    ptMesh->vModelRadius = Bytes_GetF32(pn + 0x78);
    ptMesh->nMagic = (int16)Bytes_Get16(pn + 0x7c);
    ptMesh->nAttach = (int16)Bytes_Get16(pn + 0x7e);
    ptMesh->nBones = (int16)Bytes_Get16(pn + 0x86);
    // The counts are signed 16-bit values. Refusing negatives here makes the later casts to
    // unsigned and size_t sound; -1 would otherwise become a huge count.
    if (ptMesh->nMagic < 0 || ptMesh->nAttach < 0 || ptMesh->nBones < 0) return tReader.Fail("negative count in MESH");
    // The version decides whether the rest means what we read; the caller reports a mismatch.
    uint32 nVersionBits, nWanted;
    float vWanted = MODELFILE_VERSION;
    // The versions are compared as bit patterns, so only the exact float matches, with no rounding
    // tolerance.
    memcpy(&nVersionBits, &ptMesh->vVersion, 4);
    memcpy(&nWanted, &vWanted, 4);
    // Returns success with the header fields alone filled in, so callers must compare vVersion
    // before using anything else.
    if (nVersionBits != nWanted) return 1;

    // Comes before the render data, so nBones has been held to MODELFILE_MAX_BONES and backed by
    // HIER when vertices are tested against it.
    if (!Mesh_ReadBones(&tReader, tList, ptMesh)) return 0;
    const MeshChunk* ptMagic = Mesh_Find(tList, MODELFILE_ID('M', 'V', 'T', 'X'));
    // An entry is four floats, 16 bytes. A missing MVTX passes only when nMagic is 0, and then the
    // loop reads nothing.
    if (Mesh_Size(ptMagic) < 16u * (uint32)ptMesh->nMagic) return tReader.Fail("MVTX holds fewer than %d entries", ptMesh->nMagic);
    ptMesh->avMagic.resize(4 * (size_t)ptMesh->nMagic);
    for (size_t i = 0; i < ptMesh->avMagic.size(); i++) ptMesh->avMagic[i] = Bytes_GetF32(ptMagic->pn + 4 * i);
    const MeshChunk* ptAttach = Mesh_Find(tList, MODELFILE_ID('A', 'T', 'T', 'A'));
    // An entry of 72 bytes is a 16-byte name, 3 floats of position, 9 of matrix and two words: 16
    // + 12 + 36 + 8.
    if (Mesh_Size(ptAttach) < 72u * (uint32)ptMesh->nAttach)
        return tReader.Fail("ATTA holds fewer than %d entries", ptMesh->nAttach);
    ptMesh->atAttach.resize((size_t)ptMesh->nAttach);
    for (int32 i = 0; i < ptMesh->nAttach; i++) {
        const uint8* pa = ptAttach->pn + 72 * (size_t)i;
        ModelFileAttachment* ptEntry = &ptMesh->atAttach[(size_t)i];
        memcpy(ptEntry->zName, pa, 16);
        // The stored name may fill its 16 bytes without a terminator, so the last byte is
        // overwritten and at most 15 characters remain.
        ptEntry->zName[15] = 0;
        for (int k = 0; k < 3; k++) ptEntry->tPosition[k] = Bytes_GetF32(pa + 16 + 4 * k);
        for (int k = 0; k < 9; k++) ptEntry->tMatrix[k] = Bytes_GetF32(pa + 28 + 4 * k);
        ptEntry->nReserved = Bytes_Get32(pa + 64);
        ptEntry->iBone = (int32)Bytes_Get32(pa + 68);
    }
    // TXAN may occur several times, so the list is walked instead of using Mesh_Find; the
    // animations keep their file order.
    for (const MeshChunk& tChunk : tList) {
        if (tChunk.nId != MODELFILE_ID('T', 'X', 'A', 'N')) continue;
        if (tChunk.nSize < 8) return tReader.Fail("TXAN too short");
        ModelFileTextureAnim tAnim{Bytes_Get32(tChunk.pn), Bytes_Get32(tChunk.pn + 4), {}};
        // Frames fill the chunk after the two leading words. In a 22-byte chunk they are read at
        // 8, 12 and 16, giving 3, and the last 2 bytes are ignored.
        for (uint32 n = 8; n + 4 <= tChunk.nSize; n += 4) tAnim.anFrames.push_back(Bytes_Get32(tChunk.pn + n));
        ptMesh->atTextureAnim.push_back(std::move(tAnim));
    }
    // These chunks are copied whole and not interpreted here; an absent one is no error and only
    // leaves isPresent at 0.
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('M', 'R', 'P', 'H')), &ptMesh->tMorph);
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('G', 'L', 'O', 'W')), &ptMesh->tGlow);
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('P', 'O', 'R', 'T')), &ptMesh->tPortal);
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('P', 'T', 'V', 'X')), &ptMesh->tPortalVertices);
    Mesh_Blob(Mesh_Find(tList, MODELFILE_ID('P', 'T', 'F', 'C')), &ptMesh->tPortalFaces);
    if (!Mesh_ReadCollision(&tReader, tList, ptMesh)) return 0;
    // Only these three types must bring render data. A file of another type is accepted without
    // it, and isRenderData stays 0.
    if (ptMesh->eType == MODELFILE_MESH_RIGID || ptMesh->eType == MODELFILE_MESH_BONE ||
        ptMesh->eType == MODELFILE_MESH_LIGHTMAP)
        return Mesh_ReadRender(&tReader, tList, ptMesh);
    return 1;
}
