// The portals of a mesh file, read word by word from the chunks the mesh reader kept as bytes.
#include "render/modelportal.h"

#include <cstring>

#include "base/bytes.h"

static int ModelPortal_Word(const ModelFileBlob& b, size_t nIndex, uint32* pn) {
    if (!b.isPresent || nIndex >= b.anData.size() / 4) return 0;
    const uint8* p = &b.anData[nIndex * 4];
    *pn = Bytes_Get32(p);
    return 1;
}

int32 ModelPortal_Count(const ModelFileMesh* ptMesh) {
    if (!ptMesh || !ptMesh->tPortal.isPresent) return 0;
    size_t n = ptMesh->tPortal.anData.size() / 20;
    return n > 0x7fffffff ? 0 : (int32)n;
}

int ModelPortal_GetVertex(const ModelFileMesh* ptMesh, uint32 k, Vector3* ptOut) {
    uint32 an[3];
    for (uint32 c = 0; c < 3; c++)
        if (!ModelPortal_Word(ptMesh->tPortalVertices, (size_t)k * 3 + c, &an[c])) return 0;
    float av[3];
    memcpy(av, an, sizeof(av));
    *ptOut = Vector3{av[0], av[1], av[2]};
    return 1;
}

int ModelPortal_GetTriangle(const ModelFileMesh* ptMesh, uint32 t, uint32* anCorner) {
    size_t nVertices = ptMesh->tPortalVertices.anData.size() / 12;
    for (uint32 c = 0; c < 3; c++)
        if (!ModelPortal_Word(ptMesh->tPortalFaces, (size_t)t * 3 + c, &anCorner[c]) || anCorner[c] >= nVertices) return 0;
    return 1;
}

int ModelPortal_Get(const ModelFileMesh* ptMesh, int32 i, ModelPortal* ptOut) {
    if (i < 0 || i >= ModelPortal_Count(ptMesh)) return 0;
    uint32 an[5];
    for (uint32 k = 0; k < 5; k++)
        if (!ModelPortal_Word(ptMesh->tPortal, (size_t)i * 5 + k, &an[k])) return 0;
    uint64 nVertices = ptMesh->tPortalVertices.anData.size() / 12, nFaces = ptMesh->tPortalFaces.anData.size() / 12;
    if ((uint64)an[0] + an[1] > nVertices || (uint64)an[2] + an[3] > nFaces || an[3] == 0) return 0;
    // A portal is handed out whole or not at all: every corner of every triangle it names must be
    // a vertex of the chunk, so that a caller walking its triangles never meets a refusal.
    uint32 anCorner[3];
    for (uint32 t = 0; t < an[3]; t++)
        if (!ModelPortal_GetTriangle(ptMesh, an[2] + t, anCorner)) return 0;
    *ptOut = ModelPortal{an[0], an[1], an[2], an[3], (int32)an[4]};
    return 1;
}
