// The resources of the device: vertex and index buffers, textures, cube textures and surfaces,
// each with the CPU copy that locks hand out, and the pixel formats that size them. A resource
// reaches its device through the shared link, which the device clears when it goes, so a resource
// released after its device touches nothing that is freed.
#include "platform/d3d8/d3d8_resources.h"

#include <cstring>

#include "platform/d3d8/d3d8_device.h"

namespace d3d8 {

/*
==============================================================================
FORMATS
==============================================================================
*/
static UINT FormatBytes(D3DFORMAT eFormat) {
    switch (eFormat) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: case D3DFMT_INDEX32: return 4;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_P8: return 1;
        // Block formats end here as well, since a pixel of theirs has no whole number of bytes;
        // FormatRowBytes handles them before it asks.
        default: return 0;
    }
}

bool IsBlockFormat(D3DFORMAT eFormat) {
    return eFormat == D3DFMT_DXT1 || eFormat == D3DFMT_DXT2 || eFormat == D3DFMT_DXT3 || eFormat == D3DFMT_DXT4 ||
           eFormat == D3DFMT_DXT5;
}

// A partly filled block still takes a whole one, so the width is rounded up to blocks: 5 pixels of
// DXT1 are (5 + 3) / 4 = 2 blocks or 16 bytes, and 1 pixel is still 8 bytes.
UINT FormatRowBytes(D3DFORMAT eFormat, UINT nWidth) {
    if (IsBlockFormat(eFormat)) return ((nWidth + 3) / 4) * (eFormat == D3DFMT_DXT1 ? 8 : 16);
    return nWidth * FormatBytes(eFormat);
}

// Has to round the same way as FormatRowBytes, because NewLevel multiplies the two to size a
// level's memory.
UINT FormatRows(D3DFORMAT eFormat, UINT nHeight) { return IsBlockFormat(eFormat) ? (nHeight + 3) / 4 : nHeight; }

}  // namespace d3d8

UINT D3D8_GetFVFStride(DWORD nFVF) {
    UINT nStride = 0;
    // The position is a field of several bits and not a flag, so the masked value is compared
    // whole. A vertex of XYZ, normal, diffuse and one texture set comes to 12 + 12 + 4 + 8 = 36
    // bytes.
    if ((nFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) nStride += 12;
    if ((nFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) nStride += 16;
    if (nFVF & D3DFVF_NORMAL) nStride += 12;
    if (nFVF & D3DFVF_PSIZE) nStride += 4;
    if (nFVF & D3DFVF_DIFFUSE) nStride += 4;
    if (nFVF & D3DFVF_SPECULAR) nStride += 4;
    // Each texture coordinate set counts as two floats.
    nStride += ((nFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) * 8;
    return nStride;
}

namespace d3d8 {

/*
==============================================================================
RESOURCES
==============================================================================
*/
void Resource::Attach(const std::shared_ptr<DeviceLink>& ptDeviceLink, D3DPOOL ePoolOf) {
    ptLink = ptDeviceLink;
    ePool = ePoolOf;
    // Detach takes this count back by looking at ePool again, so the pool must not change while
    // the resource is attached.
    if (ePool == D3DPOOL_DEFAULT && ptLink->ptDevice) ptLink->ptDevice->CountDefaultPool(+1);
}

// The device forgets every binding of the resource: nothing keeps a pointer to freed memory.
void Resource::Detach(const void* pxSelf) {
    // A resource that was never attached, or whose device is gone, has nothing to undo and leaves
    // here.
    D3D8Device* ptDevice = ptLink ? ptLink->ptDevice : nullptr;
    if (!ptDevice) return;
    if (ePool == D3DPOOL_DEFAULT) ptDevice->CountDefaultPool(-1);
    // The device is told twice because the two addresses can differ: this is the Resource base,
    // while pxSelf is the interface pointer that callers hold and that Record is given. Both calls
    // must come before the object is deleted.
    ptDevice->OnResourceGone(this);
    ptDevice->ForgetResource(pxSelf);
}

static D3D8Device* DeviceOf(const Resource& tResource) {
    return tResource.ptLink ? tResource.ptLink->ptDevice : nullptr;
}

// Lock bounds: a size of 0 means "to the end"; a range past the end is refused.
static HRESULT LockRange(std::vector<BYTE>& anData, UINT nOffset, UINT nSize, BYTE** ppData) {
    // The offset is checked before the subtraction, which would wrap around in unsigned arithmetic
    // otherwise. With 100 bytes, offset 60 and size 40 passes and size 41 is refused; offset 100
    // with size 0 passes and gives a pointer just past the data.
    if (!ppData) return D3DERR_INVALIDCALL;
    if (nOffset > anData.size() || (nSize && nSize > anData.size() - nOffset)) {
        *ppData = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *ppData = anData.data() + nOffset;
    return D3D_OK;
}

// Lock and unlock of either buffer kind: recorded with the buffer's own interface pointer.
static HRESULT LockBuffer(Resource& tBuffer, std::vector<BYTE>& anData, const void* pxSelf, D3D8Op eOp, UINT nOffset,
                          UINT nSize, BYTE** ppData, DWORD nFlags) {
    // Recorded before the range is checked, so a refused lock is recorded too. Without a device
    // the lock still works on the CPU copy.
    if (D3D8Device* ptDevice = DeviceOf(tBuffer)) ptDevice->Record(Call(eOp, nOffset, nSize, nFlags, 0, 0, pxSelf));
    // Writes through the returned pointer cannot be seen, so the lock itself counts as the change;
    // UnlockBuffer leaves the flag alone.
    tBuffer.isDirty = true;
    return LockRange(anData, nOffset, nSize, ppData);
}

static HRESULT UnlockBuffer(Resource& tBuffer, const void* pxSelf, D3D8Op eOp) {
    if (D3D8Device* ptDevice = DeviceOf(tBuffer)) ptDevice->Record(Call(eOp, 0, 0, 0, 0, 0, pxSelf));
    return D3D_OK;
}

// The count starts at 1 for the creator, and the last release deletes the object, so it has to
// come from new. The cast passes the same interface address that Lock and Unlock record.
unsigned VertexBuffer::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DVertexBuffer8*>(this));
    delete this;
    return 0;
}

HRESULT VertexBuffer::Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) {
    return LockBuffer(*this, anData, static_cast<IDirect3DVertexBuffer8*>(this), D3D8OP_LOCKVB, nOffset, nSize, ppData,
                      nFlags);
}

HRESULT VertexBuffer::Unlock() { return UnlockBuffer(*this, static_cast<IDirect3DVertexBuffer8*>(this), D3D8OP_UNLOCKVB); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    *ptDesc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, nUsage, ePool, (UINT)anData.size(), nFVF};
    return D3D_OK;
}

unsigned IndexBuffer::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DIndexBuffer8*>(this));
    delete this;
    return 0;
}

HRESULT IndexBuffer::Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) {
    return LockBuffer(*this, anData, static_cast<IDirect3DIndexBuffer8*>(this), D3D8OP_LOCKIB, nOffset, nSize, ppData,
                      nFlags);
}

HRESULT IndexBuffer::Unlock() { return UnlockBuffer(*this, static_cast<IDirect3DIndexBuffer8*>(this), D3D8OP_UNLOCKIB); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    *ptDesc = D3DINDEXBUFFER_DESC{eFormat, D3DRTYPE_INDEXBUFFER, nUsage, ePool, (UINT)anData.size()};
    return D3D_OK;
}

Level NewLevel(D3DFORMAT eFormat, UINT nWidth, UINT nHeight) {
    Level tLevel{nWidth, nHeight, FormatRowBytes(eFormat, nWidth), {}};
    // Widened before the multiplication so that a large level does not overflow 32 bits. A 6 x 6
    // DXT1 level has a pitch of 16 and 2 block rows, so 32 bytes.
    tLevel.anData.assign((size_t)tLevel.nPitch * FormatRows(eFormat, nHeight), 0);
    return tLevel;
}

static HRESULT LockLevel(Level& tLevel, D3DFORMAT eFormat, D3DLOCKED_RECT* ptLocked, const RECT* ptRect) {
    if (!ptLocked) return D3DERR_INVALIDCALL;
    size_t nOffset = 0;
    if (ptRect) {
        // Right and bottom are exclusive and may equal the level's size; an empty rectangle
        // passes.
        if (ptRect->left < 0 || ptRect->top < 0 || ptRect->right > (int)tLevel.nWidth ||
            ptRect->bottom > (int)tLevel.nHeight || ptRect->left > ptRect->right || ptRect->top > ptRect->bottom)
            return D3DERR_INVALIDCALL;
        // The offset is counted in the format's own rows and units. In a 64 pixel wide A8R8G8B8
        // level, left 10 and top 2 give 2 * 256 + 40 = 552. In DXT1, left 8 and top 4 give one
        // block row plus two blocks, the pitch + 16.
        nOffset = (size_t)FormatRows(eFormat, (UINT)ptRect->top) * tLevel.nPitch +
                  FormatRowBytes(eFormat, (UINT)ptRect->left);
    }
    // The pitch stays that of the whole level even when only a rectangle is locked, so callers
    // must step by it and not by the rectangle's width.
    ptLocked->Pitch = (int)tLevel.nPitch;
    ptLocked->pBits = tLevel.anData.data() + nOffset;
    return D3D_OK;
}

// The reference points into the texture's own storage, so a write through it changes the texture;
// MarkDirty has to follow such a write for the backend to notice.
Level& Surface::GetLevel() {
    if (ptTexture) return ptTexture->atLevels[nLevel];
    if (ptCube) return ptCube->aatLevels[nFace][nLevel];
    return tOwn;
}

void Surface::MarkDirty() {
    if (ptTexture) ptTexture->isDirty = true;
    if (ptCube) ptCube->isDirty = true;
}

unsigned Surface::Release() {
    if (--nRefs) return nRefs;
    // Gives back the reference taken in NewLevelSurface. The texture may be deleted by this, so
    // neither pointer may be used afterwards.
    if (ptTexture) ptTexture->Release();
    if (ptCube) ptCube->Release();
    Detach(static_cast<IDirect3DSurface8*>(this));
    delete this;
    return 0;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    Level& tLevel = GetLevel();
    // Without a texture, usage and pool follow from the kind and not from the Resource fields; a
    // level takes both from its texture below.
    DWORD nUsageOf = eKind == SURFACE_TARGET ? D3DUSAGE_RENDERTARGET : eKind == SURFACE_DEPTH ? D3DUSAGE_DEPTHSTENCIL : 0;
    D3DPOOL ePoolOf = eKind == SURFACE_IMAGE ? D3DPOOL_SYSTEMMEM : eKind == SURFACE_LEVEL ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    if (ptTexture) nUsageOf = ptTexture->nUsage, ePoolOf = ptTexture->ePool;
    if (ptCube) nUsageOf = ptCube->nUsage, ePoolOf = ptCube->ePool;
    // Worked out from format and dimensions, so it does not depend on what the CPU copy holds at
    // the moment.
    UINT nSize = (UINT)((size_t)FormatRowBytes(eFormat, tLevel.nWidth) * FormatRows(eFormat, tLevel.nHeight));
    *ptDesc = D3DSURFACE_DESC{eFormat, D3DRTYPE_SURFACE, nUsageOf, ePoolOf, nSize, eMultiSample, tLevel.nWidth,
                              tLevel.nHeight};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) {
    // The texture does its own bounds check, recording and dirty marking, so a lock through a
    // level surface has the same effect as one on the texture.
    if (ptTexture) return ptTexture->LockRect(nLevel, ptLocked, ptRect, nFlags);
    if (ptCube) return ptCube->LockRect((D3DCUBEMAP_FACES)nFace, nLevel, ptLocked, ptRect, nFlags);
    if (eKind == SURFACE_DEPTH || (eKind == SURFACE_TARGET && (!isLockable || isBackBuffer))) return D3DERR_INVALIDCALL;
    if (eKind == SURFACE_TARGET) {
        D3D8Device* ptDevice = DeviceOf(*this);
        // Unlike buffers and textures, a target cannot be locked once its device is gone.
        if (!ptDevice) return D3DERR_INVALIDCALL;
        ptDevice->Record(Call(D3D8OP_LOCKRECT, 0, 0, nFlags, 0, 0, static_cast<IDirect3DSurface8*>(this)));
        // Must run before LockLevel hands out the pointer, so that the device can deal with the
        // CPU copy before the caller reads it.
        ptDevice->OnReadTarget(this);
    }
    return LockLevel(tOwn, eFormat, ptLocked, ptRect);
}

// A lockable target's pixels take what was written into its CPU copy.
HRESULT Surface::UnlockRect() {
    if (ptTexture) return ptTexture->UnlockRect(nLevel);
    if (ptCube) return ptCube->UnlockRect((D3DCUBEMAP_FACES)nFace, nLevel);
    if (eKind == SURFACE_TARGET && isLockable && !isBackBuffer)
        if (D3D8Device* ptDevice = DeviceOf(*this)) ptDevice->OnWriteTarget(this);
    return D3D_OK;
}

// What 2-D and cube textures share: the level of detail, a level's description, and a surface
// of one level (of face nFace for a cube) that holds a reference to its texture.
static DWORD SetLevelOfDetail(Resource& tTexture, DWORD* pnLOD, size_t nLevels, DWORD nNew) {
    // A level past the last is clamped to it: with 5 levels, asking for 7 stores 4. The previous
    // value is returned, as SetLOD promises its caller.
    DWORD nOld = *pnLOD;
    *pnLOD = nNew < nLevels ? nNew : (DWORD)nLevels - 1;
    tTexture.isDirty = true;
    return nOld;
}

static HRESULT DescribeLevel(const Resource& tTexture, D3DFORMAT eFormat, const std::vector<Level>& atLevels,
                             UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    if (!ptDesc || nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    const Level& tLevel = atLevels[nLevel];
    *ptDesc = D3DSURFACE_DESC{eFormat, D3DRTYPE_SURFACE, tTexture.nUsage, tTexture.ePool, (UINT)tLevel.anData.size(),
                              D3DMULTISAMPLE_NONE, tLevel.nWidth, tLevel.nHeight};
    return D3D_OK;
}

static Surface* NewLevelSurface(IUnknown8* ptOwner, D3DFORMAT eFormat, UINT nFace, UINT nLevel) {
    // No link is attached here, so Detach does nothing when such a surface goes; it reaches the
    // device through its texture.
    Surface* ptSurface = new Surface;
    ptSurface->eKind = SURFACE_LEVEL;
    ptSurface->eFormat = eFormat;
    ptSurface->nFace = nFace;
    ptSurface->nLevel = nLevel;
    // The caller must set ptTexture or ptCube on the result, because Surface::Release gives this
    // reference back only through them.
    ptOwner->AddRef();
    return ptSurface;
}

unsigned CubeTexture::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DBaseTexture8*>(this));
    delete this;
    return 0;
}

DWORD CubeTexture::SetLOD(DWORD nNew) { return SetLevelOfDetail(*this, &nLOD, aatLevels[0].size(), nNew); }

HRESULT CubeTexture::GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    return DescribeLevel(*this, eFormat, aatLevels[0], nLevel, ptDesc);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES eFace, UINT nLevel, IDirect3DSurface8** pptSurface) {
    if (!pptSurface) return D3DERR_INVALIDCALL;
    *pptSurface = nullptr;
    // The cast turns a negative face into a large number, so one comparison covers both ends. Face
    // 0 answers for the level count of all six.
    if ((UINT)eFace >= D3D8_CUBE_FACES || nLevel >= aatLevels[0].size()) return D3DERR_INVALIDCALL;
    Surface* ptSurface = NewLevelSurface(static_cast<IDirect3DCubeTexture8*>(this), eFormat, (UINT)eFace, nLevel);
    ptSurface->ptCube = this;
    *pptSurface = ptSurface;
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES eFace, UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect,
                              DWORD nFlags) {
    // A bad face or level is refused before anything is recorded or marked; a bad rectangle is
    // only found in LockLevel, after both.
    if ((UINT)eFace >= D3D8_CUBE_FACES || nLevel >= aatLevels[0].size()) return D3DERR_INVALIDCALL;
    if (D3D8Device* ptDevice = DeviceOf(*this))
        ptDevice->Record(Call(D3D8OP_LOCKRECT, nLevel, eFace, nFlags, 0, 0, static_cast<IDirect3DBaseTexture8*>(this)));
    isDirty = true;
    return LockLevel(aatLevels[eFace][nLevel], eFormat, ptLocked, ptRect);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES eFace, UINT nLevel) {
    // Nothing is copied at unlock, since the caller wrote straight into the level and LockRect
    // already marked the texture dirty.
    return (UINT)eFace < D3D8_CUBE_FACES && nLevel < aatLevels[0].size() ? D3D_OK : D3DERR_INVALIDCALL;
}

// Each level surface holds a reference, so the count cannot reach zero while one of them is alive.
unsigned Texture::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DBaseTexture8*>(this));
    delete this;
    return 0;
}

DWORD Texture::SetLOD(DWORD nNew) { return SetLevelOfDetail(*this, &nLOD, atLevels.size(), nNew); }

HRESULT Texture::GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    return DescribeLevel(*this, eFormat, atLevels, nLevel, ptDesc);
}

HRESULT Texture::GetSurfaceLevel(UINT nLevel, IDirect3DSurface8** pptSurface) {
    // On failure the caller's pointer is left as it was, whereas GetCubeMapSurface clears it.
    if (!pptSurface || nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    Surface* ptSurface = NewLevelSurface(static_cast<IDirect3DTexture8*>(this), eFormat, 0, nLevel);
    ptSurface->ptTexture = this;
    *pptSurface = ptSurface;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) {
    if (nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    if (D3D8Device* ptDevice = DeviceOf(*this))
        ptDevice->Record(Call(D3D8OP_LOCKRECT, nLevel, 0, nFlags, 0, 0, static_cast<IDirect3DBaseTexture8*>(this)));
    isDirty = true;
    return LockLevel(atLevels[nLevel], eFormat, ptLocked, ptRect);
}

HRESULT Texture::UnlockRect(UINT nLevel) { return nLevel < atLevels.size() ? D3D_OK : D3DERR_INVALIDCALL; }

}  // namespace d3d8
