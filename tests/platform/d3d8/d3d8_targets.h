// Render targets, depth surfaces, cube textures and copies as a caller sees them on either
// backend: each check takes a device of the 64 x 64 test parameters (scenes::Params) and reports
// through GoogleTest. The null and gl test programs both run them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_scenes.h"

namespace targets {

// The pixel at (x, y) of a locked 32-bit surface.
inline uint32_t PixelAt(const D3DLOCKED_RECT& tLocked, int x, int y) {
    uint32_t n;
    // Rows are Pitch bytes apart, which need not be width times four. Copying the bytes asks no
    // alignment of the locked memory.
    memcpy(&n, (const BYTE*)tLocked.pBits + (size_t)y * tLocked.Pitch + (size_t)x * 4, 4);
    return n;
}

// Fills a lockable 32-bit surface with one colour per pixel: n(x, y).
template <class F>
inline void FillSurface(IDirect3DSurface8* ptSurface, F n) {
    D3DSURFACE_DESC tDesc{};
    ptSurface->GetDesc(&tDesc);
    D3DLOCKED_RECT tLocked{};
    // A failed assertion returns from this helper alone, which is why it has to return void; the
    // caller carries on.
    ASSERT_EQ(ptSurface->LockRect(&tLocked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < tDesc.Height; y++)
        for (UINT x = 0; x < tDesc.Width; x++) {
            // Held as 32 bits whatever integer type n returns, so that exactly four bytes are
            // copied per pixel.
            uint32_t nColour = n(x, y);
            memcpy((BYTE*)tLocked.pBits + (size_t)y * tLocked.Pitch + (size_t)x * 4, &nColour, 4);
        }
    ptSurface->UnlockRect();
}

// A lockable target of another size than the back buffer: written, copied whole and by a
// rectangle into a managed texture, read back there with LockRect.
inline void CopyTargetIntoManagedTexture(IDirect3DDevice8* d) {
    IDirect3DSurface8* ptTarget = nullptr;
    // The 1 makes the target lockable, which FillSurface needs.
    ASSERT_EQ(d->CreateRenderTarget(24, 12, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 1, &ptTarget), D3D_OK);
    // Each pixel names its own place, with x in red and y in green: (23, 11) becomes 0x170B5A. The
    // constant blue keeps even (0, 0) apart from memory that was never written.
    FillSurface(ptTarget, [](UINT x, UINT y) { return 0xFF000000u | (x << 16) | (y << 8) | 0x5Au; });
    IDirect3DTexture8* ptTexture = nullptr;
    // Larger than the target both ways, so that some of it stays outside the whole copy.
    ASSERT_EQ(d->CreateTexture(32, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    IDirect3DSurface8* ptLevel = nullptr;
    ASSERT_EQ(ptTexture->GetSurfaceLevel(0, &ptLevel), D3D_OK);
    // No rectangles and a count of 0 copy the whole source to the upper left corner.
    ASSERT_EQ(d->CopyRects(ptTarget, nullptr, 0, ptLevel, nullptr), D3D_OK);
    // Right and bottom are exclusive: this is 4 x 4 pixels, 4..7 across and 2..5 down. Placed at
    // (28, 12) it ends exactly on the last texel, (31, 15), which therefore holds source pixel (7,
    // 5), or 0x07055A.
    const RECT tRect{4, 2, 8, 6};
    const POINT tPoint{28, 12};
    ASSERT_EQ(d->CopyRects(ptTarget, &tRect, 1, ptLevel, &tPoint), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ASSERT_EQ(ptTexture->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The top byte of X8R8G8B8 carries no colour, so the mask leaves it out.
    EXPECT_EQ(PixelAt(tLocked, 0, 0) & 0xFFFFFF, 0x5Au);
    EXPECT_EQ(PixelAt(tLocked, 23, 11) & 0xFFFFFF, 0x170B5Au);
    // Compared without the mask: a texel no copy has reached is zero in all four bytes.
    EXPECT_EQ(PixelAt(tLocked, 24, 0), 0u) << "outside the copied area";
    EXPECT_EQ(PixelAt(tLocked, 28, 12) & 0xFFFFFF, 0x04025Au) << "the rectangle at its point";
    EXPECT_EQ(PixelAt(tLocked, 31, 15) & 0xFFFFFF, 0x07055Au);
    ptTexture->UnlockRect(0);
    ptLevel->Release();
    ptTexture->Release();
    ptTarget->Release();
}

// Six faces each filled from an image surface of their own colour, read back face by face.
inline void FillAndReadCubeFaces(IDirect3DDevice8* d) {
    IDirect3DCubeTexture8* ptCube = nullptr;
    ASSERT_EQ(d->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3D_OK);
    EXPECT_EQ(ptCube->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(ptCube->GetLevelCount(), 1u);
    D3DSURFACE_DESC tDesc{};
    ASSERT_EQ(ptCube->GetLevelDesc(0, &tDesc), D3D_OK);
    EXPECT_EQ(tDesc.Width, 8u);
    EXPECT_EQ(tDesc.Height, 8u);
    EXPECT_EQ(tDesc.Format, D3DFMT_X8R8G8B8);
    IDirect3DSurface8* ptImage = nullptr;
    ASSERT_EQ(d->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &ptImage), D3D_OK);
    for (UINT f = 0; f < 6; f++) {
        // The one image is refilled for each face, from 0x10 for face 0 to 0x60 for face 5. The
        // copy has to take the pixels at the time of the call, or later fills would show in
        // earlier faces.
        FillSurface(ptImage, [f](UINT, UINT) { return 0xFF000000u | (0x10u * (f + 1)); });
        IDirect3DSurface8* ptFace = nullptr;
        ASSERT_EQ(ptCube->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &ptFace), D3D_OK);
        EXPECT_EQ(d->CopyRects(ptImage, nullptr, 0, ptFace, nullptr), D3D_OK);
        ptFace->Release();
    }
    // Reading starts only after all six faces are written, so faces sharing memory would all show
    // the last colour.
    for (UINT f = 0; f < 6; f++) {
        D3DLOCKED_RECT tLocked{};
        ASSERT_EQ(ptCube->LockRect((D3DCUBEMAP_FACES)f, 0, &tLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The far corner shows that the copy covered the face to its end.
        EXPECT_EQ(PixelAt(tLocked, 7, 7) & 0xFFFFFF, 0x10u * (f + 1)) << "face " << f;
        ptCube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
    }
    IDirect3DSurface8* ptNone = nullptr;
    // Faces run from 0 to 5 and the cube has the single level 0, so each of these two calls is one
    // past the end. Neither may write a surface.
    EXPECT_EQ(ptCube->GetCubeMapSurface((D3DCUBEMAP_FACES)6, 0, &ptNone), D3DERR_INVALIDCALL);
    EXPECT_EQ(ptCube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 1, &ptNone), D3DERR_INVALIDCALL);
    EXPECT_EQ(ptNone, nullptr);
    ptImage->Release();
    // The surfaces handed out for the faces were released in the loop, so this is the last
    // reference and the count reaches zero.
    EXPECT_EQ(ptCube->Release(), 0u);
}

// The target and depth surface change and come back; the device's references are its own.
inline void SetAndRestoreTargets(IDirect3DDevice8* d) {
    // Kept to restore the device's own surfaces later. Each getter adds a reference, given back at
    // the end.
    IDirect3DSurface8 *ptBack = nullptr, *ptBackDepth = nullptr;
    ASSERT_EQ(d->GetRenderTarget(&ptBack), D3D_OK);
    ASSERT_EQ(d->GetDepthStencilSurface(&ptBackDepth), D3D_OK);
    D3DSURFACE_DESC tDesc{};
    ptBack->GetDesc(&tDesc);
    EXPECT_EQ(tDesc.Width, scenes::kSize);
    EXPECT_EQ(tDesc.Usage, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface8 *ptTarget = nullptr, *ptDepth = nullptr;
    ASSERT_EQ(d->CreateRenderTarget(32, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &ptTarget), D3D_OK);
    // The same size as the target, since a smaller depth surface is refused. The format has depth
    // but no stencil, which the clears below depend on.
    ASSERT_EQ(d->CreateDepthStencilSurface(32, 16, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, &ptDepth), D3D_OK);
    ASSERT_EQ(d->SetRenderTarget(ptTarget, ptDepth), D3D_OK);
    D3DVIEWPORT8 tViewport{};
    d->GetViewport(&tViewport);
    EXPECT_EQ(tViewport.Width, 32u) << "the viewport becomes the whole target";
    EXPECT_EQ(tViewport.Height, 16u);
    // One pixel wider than the target of 32.
    D3DVIEWPORT8 tTooWide{0, 0, 33, 16, 0.0f, 1.0f};
    EXPECT_EQ(d->SetViewport(&tTooWide), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "D24X8 has no stencil";
    IDirect3DSurface8* ptCurrent = nullptr;
    ASSERT_EQ(d->GetRenderTarget(&ptCurrent), D3D_OK);
    EXPECT_EQ(ptCurrent, ptTarget);
    // Three references exist before this call: from the creation, from the device and from
    // GetRenderTarget. Releasing the last leaves two.
    EXPECT_EQ(ptCurrent->Release(), 2u) << "the caller's and the device's references";
    // A reset is refused while a default-pool surface lives, even one no longer drawn into.
    ASSERT_EQ(d->SetRenderTarget(ptBack, ptBackDepth), D3D_OK);
    d->GetViewport(&tViewport);
    EXPECT_EQ(tViewport.Width, scenes::kSize);
    D3DPRESENT_PARAMETERS tParams = scenes::Params(nullptr);
    // Both surfaces are off the device by now, but this function still holds its references to
    // them.
    EXPECT_EQ(d->Reset(&tParams), D3DERR_INVALIDCALL);
    // Null as the depth surface draws without one.
    ASSERT_EQ(d->SetRenderTarget(ptTarget, nullptr), D3D_OK);
    // Starts out non-null so that the check below shows the failing call writing null. It borrows
    // the pointer and owns no reference.
    IDirect3DSurface8* ptNoDepth = ptBack;
    EXPECT_EQ(d->GetDepthStencilSurface(&ptNoDepth), D3DERR_NOTFOUND);
    EXPECT_EQ(ptNoDepth, nullptr);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // The reference left is the device's, so the surface lives only until the target changes
    // again.
    EXPECT_EQ(ptTarget->Release(), 1u) << "the device still draws into it";
    // The device let go of the depth surface when the target was changed, so this was the last
    // reference.
    EXPECT_EQ(ptDepth->Release(), 0u);
    // Taking the target off the device drops its last reference, and this has to come before the
    // reset. The references still held here to the back buffer and its depth surface do not stop
    // that reset.
    ASSERT_EQ(d->SetRenderTarget(ptBack, ptBackDepth), D3D_OK);
    EXPECT_EQ(d->Reset(&tParams), D3D_OK) << "the last surface went with the device's reference";
    ptBack->Release();
    ptBackDepth->Release();
}

// Wrong sizes, formats and pairings are refused with nothing made and nothing changed.
inline void RefuseWrongCalls(IDirect3DDevice8* d) {
    struct Target {
        UINT nWidth, nHeight;
        D3DFORMAT eFormat;
        BOOL isLockable;
        D3DMULTISAMPLE_TYPE eMultiSample;
    };
    // One reason for refusal per row: no width, no height, too wide, a depth format, a compressed
    // format, and lockable together with multisampling.
    const Target atTargets[] = {{0, 8, D3DFMT_X8R8G8B8, 0, D3DMULTISAMPLE_NONE},
                                {8, 0, D3DFMT_X8R8G8B8, 0, D3DMULTISAMPLE_NONE},
                                {4096, 8, D3DFMT_X8R8G8B8, 0, D3DMULTISAMPLE_NONE},
                                {8, 8, D3DFMT_D24X8, 0, D3DMULTISAMPLE_NONE},
                                {8, 8, D3DFMT_DXT1, 0, D3DMULTISAMPLE_NONE},
                                {8, 8, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_2_SAMPLES}};
    for (const Target& t : atTargets) {
        IDirect3DSurface8* ptSurface = nullptr;
        // Any failure code will do here. The call takes the multisample type before the lockable
        // flag, the reverse of the struct's order.
        EXPECT_TRUE(FAILED(d->CreateRenderTarget(t.nWidth, t.nHeight, t.eFormat, t.eMultiSample, t.isLockable,
                                                 &ptSurface)))
            << t.nWidth << "x" << t.nHeight << " format " << t.eFormat;
        EXPECT_EQ(ptSurface, nullptr);
    }
    IDirect3DSurface8* ptSurface = nullptr;
    EXPECT_EQ(d->CreateDepthStencilSurface(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, &ptSurface), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreateDepthStencilSurface(0, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &ptSurface), D3DERR_INVALIDCALL);
    IDirect3DCubeTexture8* ptCube = nullptr;
    EXPECT_EQ(d->CreateCubeTexture(0, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3DERR_INVALIDCALL);
    // Size, level count and format are those FillAndReadCubeFaces succeeds with; what differs is
    // the render target usage and its pool.
    EXPECT_EQ(d->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &ptCube),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(ptCube, nullptr);

    // Valid surfaces for the wrong pairings below. The depth surface is too small only in width, 8
    // against 16, and pt16 has the target's size, so only its format stands in the way of a copy.
    IDirect3DSurface8 *ptTarget = nullptr, *ptSmallDepth = nullptr, *ptImage = nullptr, *pt16 = nullptr;
    ASSERT_EQ(d->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 1, &ptTarget), D3D_OK);
    ASSERT_EQ(d->CreateDepthStencilSurface(8, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &ptSmallDepth), D3D_OK);
    ASSERT_EQ(d->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &ptImage), D3D_OK);
    ASSERT_EQ(d->CreateImageSurface(16, 16, D3DFMT_R5G6B5, &pt16), D3D_OK);
    EXPECT_EQ(d->SetRenderTarget(ptTarget, ptSmallDepth), D3DERR_INVALIDCALL) << "depth smaller than the target";
    EXPECT_EQ(d->SetRenderTarget(ptSmallDepth, nullptr), D3DERR_INVALIDCALL) << "a depth surface as target";
    EXPECT_EQ(d->SetRenderTarget(ptImage, nullptr), D3DERR_INVALIDCALL) << "an image surface as target";
    // Asked after three refused changes: the 64-pixel back buffer must still be the target.
    IDirect3DSurface8* ptCurrent = nullptr;
    d->GetRenderTarget(&ptCurrent);
    D3DSURFACE_DESC tDesc{};
    ptCurrent->GetDesc(&tDesc);
    EXPECT_EQ(tDesc.Width, scenes::kSize) << "the target stays";
    // A second name for the same reference, so the release of ptCurrent below covers both.
    IDirect3DSurface8* ptBack = ptCurrent;
    // The right edge of 17 is one past the 16-pixel source.
    const RECT tOutside{4, 4, 17, 8};
    // Left equals right, so the rectangle has no width.
    const RECT tEmpty{4, 4, 4, 8};
    // The 8-pixel rectangle would reach from 4 to 12 in a destination 8 wide.
    const POINT tFar{4, 0};
    const RECT tWhole{0, 0, 8, 8};
    EXPECT_EQ(d->CopyRects(ptTarget, nullptr, 0, ptImage, nullptr), D3DERR_INVALIDCALL) << "destination too small";
    EXPECT_EQ(d->CopyRects(ptTarget, nullptr, 0, pt16, nullptr), D3DERR_INVALIDCALL) << "another format";
    EXPECT_EQ(d->CopyRects(ptTarget, &tOutside, 1, ptImage, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CopyRects(ptTarget, &tEmpty, 1, ptImage, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CopyRects(ptTarget, &tWhole, 1, ptImage, &tFar), D3DERR_INVALIDCALL) << "past the destination";
    // Null rectangles mean the whole surface only with a count of 0.
    EXPECT_EQ(d->CopyRects(ptTarget, nullptr, 1, ptImage, nullptr), D3DERR_INVALIDCALL) << "a count without rectangles";
    EXPECT_EQ(d->CopyRects(ptSmallDepth, nullptr, 0, ptImage, nullptr), D3DERR_INVALIDCALL) << "a depth surface";
    EXPECT_EQ(d->CopyRects(ptImage, nullptr, 0, ptBack, nullptr), D3DERR_INVALIDCALL) << "into the back buffer";
    EXPECT_EQ(d->CopyRects(ptImage, nullptr, 0, ptImage, nullptr), D3DERR_INVALIDCALL) << "onto itself";
    EXPECT_EQ(d->CopyRects(nullptr, nullptr, 0, ptImage, nullptr), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT tLocked{};
    // scenes::Params leaves the flags at zero and so does not ask for a lockable back buffer.
    EXPECT_EQ(ptBack->LockRect(&tLocked, nullptr, 0), D3DERR_INVALIDCALL) << "the back buffer is not lockable";
    ptCurrent->Release();
    ptTarget->Release();
    ptSmallDepth->Release();
    ptImage->Release();
    pt16->Release();
}

}  // namespace targets
