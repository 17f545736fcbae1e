// Fuzzes the portal reader over any mesh image the mesh reader accepts: every portal it hands out
// lies inside the portal chunks, and every corner of its triangles names a real portal vertex.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "render/modelportal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tImage(pnData, pnData + nSize);
    ModelFileMesh tMesh;
    char zError[MODELFILE_ERROR_SIZE];
    if (!ModelFile_ReadMesh(tImage.data(), (int32)nSize, &tMesh, zError, sizeof(zError))) return 0;
    size_t nVertices = tMesh.tPortalVertices.anData.size() / 12;
    for (int32 i = 0; i < ModelPortal_Count(&tMesh); i++) {
        ModelPortal tPortal;
        if (!ModelPortal_Get(&tMesh, i, &tPortal)) continue;
        if ((uint64)tPortal.iFirstVertex + tPortal.nVertices > nVertices) __builtin_trap();
        for (uint32 k = 0; k < tPortal.nVertices; k++) {
            Vector3 v;
            if (!ModelPortal_GetVertex(&tMesh, tPortal.iFirstVertex + k, &v)) __builtin_trap();
        }
        for (uint32 t = 0; t < tPortal.nTriangles; t++) {
            uint32 an[3];
            if (!ModelPortal_GetTriangle(&tMesh, tPortal.iFirstTriangle + t, an)) __builtin_trap();
            for (uint32 c : an)
                if (c >= nVertices) __builtin_trap();
        }
    }
    return 0;
}
