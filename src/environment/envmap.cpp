// Environment maps: their textures made from image files in memory, saved as bitmap files, and
// released. Every image is checked on its own (size, square, the first face's edge) before a
// texture is made, so a short or odd face leaves the map empty instead of being read past its end.
#include "environment/envmap.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/tempfile.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "task/qtask.h"

/*
==============================================================================
THE ENUMERATION EVENT
==============================================================================
*/

int Envmap_HasTexture(const Envmap* m) { return m->aptFace[0] != nullptr; }

int32 Envmap_GetEdge(const Envmap* m) {
    D3DSURFACE_DESC t{};
    if (!m->aptFace[0] || m->aptFace[0]->GetLevelDesc(0, &t) != D3D_OK) return 0;
    return (int32)t.Width;
}

static int32 Envmap_FaceCount(const Envmap* m) { return m->nKind == ENVMAP_CUBE ? ENVMAP_FACES : 1; }

/*
==============================================================================
SAVING
==============================================================================
*/

// One face as a 24-bit bottom-up Windows bitmap, written through a temporary file.
static int Envmap_SaveFace(const char* zName, IDirect3DTexture8* ptFace) {
    D3DSURFACE_DESC tDesc{};
    D3DLOCKED_RECT tLock{};
    if (ptFace->GetLevelDesc(0, &tDesc) != D3D_OK || tDesc.Width == 0 || tDesc.Height == 0) return 0;
    if (ptFace->LockRect(0, &tLock, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
    const uint32 W = tDesc.Width, H = tDesc.Height, nRow = (W * 3 + 3) & ~3u;
    uint8 abHeader[54] = {'B', 'M'};
    Bytes_Put32(abHeader + 2, 54 + nRow * H);
    Bytes_Put32(abHeader + 10, 54);
    Bytes_Put32(abHeader + 14, 40);
    Bytes_Put32(abHeader + 18, W);
    Bytes_Put32(abHeader + 22, H);
    Bytes_Put16(abHeader + 26, 1);
    Bytes_Put16(abHeader + 28, 24);
    Bytes_Put32(abHeader + 34, nRow * H);
    char zTemp[TEMPFILE_NAME_SIZE];
    File* f = TempFile_Open(zTemp, (int32)sizeof(zTemp), zName, ".tmp");
    if (!f) {
        ptFace->UnlockRect(0);
        return 0;
    }
    // The device's write says 1 for a complete write.
    int isComplete = File_Write(f, abHeader, 54) > 0;
    uint8* pbRow = new uint8[nRow]();
    for (uint32 y = H; y-- > 0 && isComplete;) {
        const uint8* pbSource = static_cast<const uint8*>(tLock.pBits) + (size_t)y * (size_t)tLock.Pitch;
        for (uint32 x = 0; x < W; x++) memcpy(pbRow + x * 3, pbSource + x * 4, 3);  // B, G, R of X8R8G8B8
        isComplete = File_Write(f, pbRow, (int32)nRow) > 0;
    }
    delete[] pbRow;
    ptFace->UnlockRect(0);
    return TempFile_Commit(f, zTemp, zName, isComplete);
}

int32 Envmap_Save(const char* zBase, const Envmap* m) {
    if (strlen(zBase) + 6 > 512) {
        Error_Fatal("Environmental map: file name is too long");
        return 0;
    }
    if (m->nKind != ENVMAP_CUBE) return 0;
    int32 nWritten = 0;
    for (int32 f = 0; f < ENVMAP_FACES; f++) {
        if (!m->aptFace[f]) continue;
        char zName[520];
        snprintf(zName, sizeof(zName), "%s_%d.%s", zBase, (int)f, "bmp");
        nWritten += Envmap_SaveFace(zName, m->aptFace[f]);
    }
    return nWritten;
}

/*
==============================================================================
LOADING AND RELEASE
==============================================================================
*/

// The six faces copied into one cube texture of their edge; none when the device makes none (the
// water then reflects face 0 as a plain map).
static IDirect3DCubeTexture8* Envmap_MakeCube(IDirect3DDevice8* ptDevice, IDirect3DTexture8* const* apt, UINT nEdge) {
    IDirect3DCubeTexture8* ptCube = nullptr;
    if (ptDevice->CreateCubeTexture(nEdge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube) != D3D_OK || !ptCube)
        return nullptr;
    for (int32 f = 0; f < ENVMAP_FACES; f++) {
        D3DLOCKED_RECT tFrom{}, tTo{};
        if (apt[f]->LockRect(0, &tFrom, nullptr, D3DLOCK_READONLY) != D3D_OK) {
            ptCube->Release();
            return nullptr;
        }
        if (ptCube->LockRect((D3DCUBEMAP_FACES)f, 0, &tTo, nullptr, 0) != D3D_OK) {
            apt[f]->UnlockRect(0);
            ptCube->Release();
            return nullptr;
        }
        for (UINT y = 0; y < nEdge; y++)
            memcpy(static_cast<BYTE*>(tTo.pBits) + (size_t)y * tTo.Pitch,
                   static_cast<const BYTE*>(tFrom.pBits) + (size_t)y * tFrom.Pitch, (size_t)nEdge * 4);
        ptCube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
        apt[f]->UnlockRect(0);
    }
    return ptCube;
}

int Envmap_LoadFromMemory(Envmap* m, IDirect3DDevice8* ptDevice, const void* const* apxImage, const int32* anSize) {
    if (!ptDevice) return 0;
    const int32 nFaces = Envmap_FaceCount(m);
    UINT nEdge = 0;
    for (int32 f = 0; f < nFaces; f++) {
        D3DXIMAGE_INFO t{};
        if (!apxImage[f] || anSize[f] <= 0 ||
            D3DXGetImageInfoFromFileInMemory(apxImage[f], (UINT)anSize[f], &t) != D3D_OK)
            return 0;
        if (f == 0) nEdge = t.Width;
        if (t.Width != nEdge || t.Height != nEdge) return 0;  // faces are squares of one edge
    }
    IDirect3DTexture8* apt[ENVMAP_FACES] = {};
    for (int32 f = 0; f < nFaces; f++) {
        if (D3DXCreateTextureFromFileInMemoryEx(ptDevice, apxImage[f], (UINT)anSize[f], nEdge, nEdge, 1, 0,
                                                D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                nullptr, nullptr, &apt[f]) == D3D_OK)
            continue;
        for (IDirect3DTexture8* p : apt)
            if (p) p->Release();
        return 0;
    }
    memcpy(m->aptFace, apt, sizeof(apt));
    m->ptCube = m->nKind == ENVMAP_CUBE ? Envmap_MakeCube(ptDevice, apt, nEdge) : nullptr;
    return 1;
}

void Envmap_Free(Envmap* m) {
    if (m->nKind != ENVMAP_PLAIN && m->nKind != ENVMAP_CUBE) {
        Error_Fatal("Environmental map render: unknown type of environmental map");
        return;
    }
    if (!Envmap_HasTexture(m)) return;
    for (IDirect3DTexture8*& p : m->aptFace)
        if (p) p->Release(), p = nullptr;
    if (m->ptCube) m->ptCube->Release(), m->ptCube = nullptr;
    m->isValid = 0;
}
