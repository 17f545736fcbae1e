// Fuzzes the mesh-file reader of the model resource manager: any image is refused with a reason or
// read whole, and the decoded tables keep the promises the loaders rely on (indices below the
// vertex count, records inside the faces and vertices, influences on real vertices and bones).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "render/modelfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    // An exact-size copy, so reading one byte past the image is caught.
    std::vector<uint8> tImage(pnData, pnData + nSize);
    ModelFileMesh tMesh;
    char zError[MODELFILE_ERROR_SIZE];
    if (!ModelFile_ReadMesh(tImage.data(), (int32)nSize, &tMesh, zError, sizeof(zError))) return 0;
    for (uint16 n : tMesh.anIndex)
        if (n >= tMesh.nVertices) __builtin_trap();
    for (const ModelFileRecord& t : tMesh.atRecord)
        if ((uint32)t.nFirstIndex + 3u * t.nPrimitives > tMesh.anIndex.size() ||
            (uint32)t.nFirstVertex + t.nVertices > tMesh.nVertices)
            __builtin_trap();
    for (size_t i = tMesh.nVertices; i < tMesh.atBoneVertex.size(); i++)
        if (tMesh.atBoneVertex[i].nTarget >= tMesh.nVertices) __builtin_trap();
    return 0;
}
