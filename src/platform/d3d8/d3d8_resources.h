// Inside the Direct3D-8-shaped layer: the resources of a device (vertex and index buffers, 2-D and
// cube textures, surfaces), each with the CPU copy that locks hand out, and the sizes of the pixel
// formats. A resource may outlive its device; it reaches the device only through its link.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

class D3D8Device;

// Resources outlive their device in some callers' release orders; they reach the device through
// this link, which the device clears when it goes.
struct DeviceLink {
    D3D8Device* ptDevice;
};

// The bytes of one pixel row and the number of rows of a level (block formats count block rows).
UINT FormatRowBytes(D3DFORMAT eFormat, UINT nWidth);
// DXT1..DXT5: 4 x 4 blocks of 8 (DXT1) or 16 bytes.
bool IsBlockFormat(D3DFORMAT eFormat);
UINT FormatRows(D3DFORMAT eFormat, UINT nHeight);

// Lockable memory of a buffer or a texture level; the CPU copy every resource keeps.
struct Resource {
    std::shared_ptr<DeviceLink> ptLink;
    D3DPOOL ePool = D3DPOOL_MANAGED;
    DWORD nUsage = 0;
    unsigned nRefs = 1;
    unsigned nBackendName = 0;  // the backend's object (a GL texture), 0 for none
    bool isDirty = true;        // changed since the backend last took it
    bool isRenderbuffer = false;  // the backend's object is a GL renderbuffer, not a texture
    void Attach(const std::shared_ptr<DeviceLink>& ptDeviceLink, D3DPOOL ePoolOf);
    void Detach(const void* pxSelf);
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public Resource {
public:
    std::vector<BYTE> anData;
    DWORD nFVF = 0;
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    HRESULT Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* ptDesc) override;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public Resource {
public:
    std::vector<BYTE> anData;
    D3DFORMAT eFormat = D3DFMT_INDEX16;
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    HRESULT Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* ptDesc) override;
};

struct Level {
    UINT nWidth, nHeight, nPitch;
    std::vector<BYTE> anData;
};

class Texture;
class CubeTexture;

// What a surface is: an image of its own, a level of a texture or cube face, a render target (the
// back buffer among them) or a depth-stencil surface.
enum SurfaceKind { SURFACE_IMAGE, SURFACE_LEVEL, SURFACE_TARGET, SURFACE_DEPTH };

// An image surface of its own, a render target or depth surface (default pool, attached to the
// device), or one level of a texture or cube face (then it holds a reference to that texture).
// The back buffer's surfaces belong to the device and count in no pool.
class Surface final : public IDirect3DSurface8, public Resource {
public:
    SurfaceKind eKind = SURFACE_IMAGE;
    D3DFORMAT eFormat = D3DFMT_A8R8G8B8;
    D3DMULTISAMPLE_TYPE eMultiSample = D3DMULTISAMPLE_NONE;
    bool isLockable = true;
    bool isBackBuffer = false;
    Level tOwn{};
    Texture* ptTexture = nullptr;
    CubeTexture* ptCube = nullptr;
    UINT nFace = 0;
    UINT nLevel = 0;
    Level& GetLevel();
    // The texture whose level this is changed: it goes up again before its next draw.
    void MarkDirty();
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* ptDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) override;
    HRESULT UnlockRect() override;
};

class Texture final : public IDirect3DTexture8, public Resource {
public:
    D3DFORMAT eFormat = D3DFMT_A8R8G8B8;
    std::vector<Level> atLevels;
    DWORD nLOD = 0;
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)atLevels.size(); }
    DWORD SetLOD(DWORD nNew) override;
    DWORD GetLOD() override { return nLOD; }
    HRESULT GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) override;
    HRESULT GetSurfaceLevel(UINT nLevel, IDirect3DSurface8** pptSurface) override;
    HRESULT LockRect(UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) override;
    HRESULT UnlockRect(UINT nLevel) override;
};

#define D3D8_CUBE_FACES 6

class CubeTexture final : public IDirect3DCubeTexture8, public Resource {
public:
    D3DFORMAT eFormat = D3DFMT_A8R8G8B8;
    std::vector<Level> aatLevels[D3D8_CUBE_FACES];  // the same levels on every face
    DWORD nLOD = 0;
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)aatLevels[0].size(); }
    DWORD SetLOD(DWORD nNew) override;
    DWORD GetLOD() override { return nLOD; }
    HRESULT GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES eFace, UINT nLevel, IDirect3DSurface8** pptSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES eFace, UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect,
                     DWORD nFlags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES eFace, UINT nLevel) override;
};

// A level of nWidth x nHeight pixels of eFormat, its CPU copy zeroed.
Level NewLevel(D3DFORMAT eFormat, UINT nWidth, UINT nHeight);

}  // namespace d3d8
