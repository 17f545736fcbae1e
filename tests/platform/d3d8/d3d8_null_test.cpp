// The null backend: one adapter as configured, the whole state kept, every call recorded, and
// the failures of a real device on demand.
#include <gtest/gtest.h>

#include "platform/d3d8/d3d8_scenes.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/d3d8/d3d8_targets.h"

// Exercises the null Direct3D 8 backend through the ordinary device interface, by reading state
// back from the device or by comparing the recorded calls. The fixture selects the backend, takes
// back injected failures, creates a device and then empties the record, so a test's first recorded
// call has index 0. Backend choice, configuration, failure counts and the record belong to the
// process, not to a device, so TearDown resets what it can and tests without the fixture restore
// their own changes. In a recorded call the meaning of the fields a, b, c, p and q depends on the
// operation.
class NullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        D3D8_SetBackend("null");
        if (isRecorded) D3D8_SetRecording(1);
        D3D8Null_Configure(D3D8Null_DefaultConfig());
        // Zero takes back failures that an earlier test asked for but did not use up.
        D3D8Null_FailResets(0);
        D3D8Null_FailBufferCreations(0);
        D3D8Null_FailSurfaceCreations(0);
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(ptD3D, nullptr);
        // Kept in the fixture because the tests that reset the device pass the same parameters
        // again.
        tParams = scenes::Params(nullptr);
        ASSERT_EQ(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                      &ptDevice),
                  D3D_OK);
        // Drops whatever creating the device recorded, so that the tests can count calls from
        // zero.
        D3D8_ClearCalls();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT ended SetUp early, so either pointer may still be
        // null. The device goes before the object that created it.
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetBackend(nullptr);
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8Null_Configure(D3D8Null_DefaultConfig());
    }
    bool isRecorded = true;  // the tests read the record: they ask for it
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    D3DPRESENT_PARAMETERS tParams{};
};

// A device nobody asked the record of (a dedicated server, a long fuzz run) keeps none; a test that
// asks gets every call. First in the file: the state of a program that never asked.
class NullDeviceNotAsked : public NullDevice {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which reads it to decide on recording.
        isRecorded = false;
        NullDevice::SetUp();
    }
};

TEST_F(NullDeviceNotAsked, RecordsOnlyWhenAsked) {
    const scenes::Scene& tScene = scenes::All().front();
    scenes::Run(ptDevice, tScene);
    EXPECT_TRUE(D3D8_GetCalls().empty());
    // The same scene on the same device is now recorded, so the empty record before came from not
    // asking and not from the scene.
    D3D8_SetRecording(1);
    scenes::Run(ptDevice, tScene);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_PRESENT), 1);
}

TEST(NullDirect3D, ListsOneAdapterWithTheConfiguredModes) {
    D3D8_SetBackend("null");
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    // Width, height, refresh rate and format, listed in the order in which EnumAdapterModes counts
    // them.
    tConfig.atModes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_R5G6B5}};
    D3D8Null_Configure(tConfig);
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(ptD3D, nullptr);
    EXPECT_EQ(ptD3D->GetAdapterCount(), 1u);
    ASSERT_EQ(ptD3D->GetAdapterModeCount(0), 2u);
    D3DDISPLAYMODE tMode{};
    ASSERT_EQ(ptD3D->EnumAdapterModes(0, 1, &tMode), D3D_OK);
    EXPECT_EQ(tMode.Width, 800u);
    EXPECT_EQ(tMode.Format, D3DFMT_R5G6B5);
    // Two modes have the indexes 0 and 1, so 2 is the first one refused.
    EXPECT_NE(ptD3D->EnumAdapterModes(0, 2, &tMode), D3D_OK);
    // A program built for another SDK version gets no object at all.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    ptD3D->Release();
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    D3D8_SetBackend(nullptr);
}

TEST(NullDirect3D, RefusesDepthFormatsMixedProcessingAndCreationsAsConfigured) {
    D3D8_SetBackend("null");
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    // Sets up three separate refusals: depth formats other than D24X8, mixed vertex processing,
    // and the first device creation.
    tConfig.aeDepthFormats = {D3DFMT_D24X8};
    tConfig.isMixedRefused = true;
    tConfig.nCreateFailures = 1;
    D3D8Null_Configure(tConfig);
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_NE(ptD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                       D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(ptD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                       D3DFMT_D24X8),
              D3D_OK);
    D3DPRESENT_PARAMETERS tParams = scenes::Params(nullptr);
    // Uses the one depth format still accepted, so that the depth format cannot be the reason for
    // the refusals below.
    tParams.AutoDepthStencilFormat = D3DFMT_D24X8;
    IDirect3DDevice8* ptDevice = nullptr;
    EXPECT_NE(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams, &ptDevice),
              D3D_OK);  // the configured failure
    // The single configured failure is used up by the call before, so this one is refused for
    // mixed processing. The next call repeats the arguments of the first and succeeds.
    EXPECT_NE(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &tParams, &ptDevice),
              D3D_OK);
    ASSERT_EQ(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams, &ptDevice),
              D3D_OK);
    ptDevice->Release();
    ptD3D->Release();
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    D3D8_SetBackend(nullptr);
}

TEST_F(NullDevice, ScenesRecordTheirDrawCalls) {
    for (const scenes::Scene& tScene : scenes::All()) {
        SCOPED_TRACE(tScene.zName);
        // Emptied for each scene, so the draws and the one Present are counted per scene.
        D3D8_ClearCalls();
        scenes::Run(ptDevice, tScene);
        // A recorded draw from user memory has its primitive type in a and its primitive count in
        // c. The pairs are compared in order, so a scene that draws the same things in another
        // order fails.
        std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> atDraws;
        for (const D3D8Call& tCall : D3D8_GetCalls())
            if (tCall.eOp == D3D8OP_DRAWUP) atDraws.emplace_back((D3DPRIMITIVETYPE)tCall.a, tCall.c);
        EXPECT_EQ(atDraws, tScene.atDraws);
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_PRESENT), 1);
        EXPECT_EQ(D3D8_GetCalls().front().eOp, D3D8OP_CLEAR);
    }
}

TEST_F(NullDevice, KeepsStateAndRecordsTransformsAndBindings) {
    D3DMATRIX tMatrix{};
    // One value that is not zero tells this matrix from an empty one, both when read back and in
    // the record.
    tMatrix.m[3][0] = 5.0f;
    ptDevice->SetTransform(D3DTS_VIEW, &tMatrix);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DMATRIX tRead{};
    ptDevice->GetTransform(D3DTS_VIEW, &tRead);
    EXPECT_EQ(tRead.m[3][0], 5.0f);
    DWORD n = 0;
    ptDevice->GetRenderState(D3DRS_CULLMODE, &n);
    EXPECT_EQ(n, (DWORD)D3DCULL_NONE);
    // Nothing here has set this state, so the value read is the one the device started with.
    ptDevice->GetRenderState(D3DRS_ZFUNC, &n);
    EXPECT_EQ(n, (DWORD)D3DCMP_LESSEQUAL);  // a default
    ptDevice->GetTextureStageState(1, D3DTSS_COLOROP, &n);
    EXPECT_EQ(n, (DWORD)D3DTOP_MODULATE2X);
    const std::vector<D3D8Call>& atCalls = D3D8_GetCalls();
    // Only the three Set calls are recorded; the four Get calls leave no entry.
    ASSERT_EQ(atCalls.size(), 3u);
    EXPECT_EQ(atCalls[0].eOp, D3D8OP_SETTRANSFORM);
    EXPECT_EQ(atCalls[0].tMatrix.m[3][0], 5.0f);
    EXPECT_EQ(atCalls[1].eOp, D3D8OP_SETRENDERSTATE);
    EXPECT_EQ(atCalls[2].c, (uint32_t)D3DTOP_MODULATE2X);
}

TEST_F(NullDevice, BuffersLockInBoundsAndRecordTheFlags) {
    IDirect3DVertexBuffer8* ptBuffer = nullptr;
    // Room for 100 vertices of 24 bytes, 2400 bytes in all; the offsets and draws below are
    // measured against this.
    ASSERT_EQ(ptDevice->CreateVertexBuffer(100 * 24, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, scenes::kLitFVF,
                                           D3DPOOL_DEFAULT, &ptBuffer),
              D3D_OK);
    BYTE* pn = nullptr;
    EXPECT_EQ(ptBuffer->Lock(24 * 10, 24 * 5, &pn, D3DLOCK_NOOVERWRITE), D3D_OK);
    ptBuffer->Unlock();
    // Starts at byte 2376 and asks for 48, which ends at 2424 of 2400. The refused lock must also
    // clear pn, which still holds the address from the lock before.
    EXPECT_NE(ptBuffer->Lock(24 * 99, 48, &pn, 0), D3D_OK);  // past the end
    EXPECT_EQ(pn, nullptr);
    ptDevice->SetStreamSource(0, ptBuffer, 24);
    ptDevice->SetVertexShader(scenes::kLitFVF);
    // 33 triangles take 99 vertices and fit into 100. Starting at vertex 2 they would need 101, so
    // the next draw is refused.
    EXPECT_EQ(ptDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 33), D3D_OK);
    EXPECT_NE(ptDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 33), D3D_OK);  // one vertex too many
    // Entry 0 is the buffer's creation and entry 1 the first lock, with its offset 24 * 10 = 240
    // in a and its flags in c. The reference points into the record, so it is read before the next
    // device call can add to it.
    const D3D8Call& tLock = D3D8_GetCalls()[1];
    EXPECT_EQ(tLock.eOp, D3D8OP_LOCKVB);
    EXPECT_EQ(tLock.a, 240u);
    EXPECT_EQ(tLock.c, D3DLOCK_NOOVERWRITE);
    // Drawing from user memory replaces the stream binding.
    const scenes::Lit at[3] = {};
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, at, sizeof(scenes::Lit));
    IDirect3DVertexBuffer8* ptBound = nullptr;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    UINT nStride = 1;
    ptDevice->GetStreamSource(0, &ptBound, &nStride);
    EXPECT_EQ(ptBound, nullptr);
    EXPECT_EQ(nStride, 0u);
    ptBuffer->Release();
}

TEST_F(NullDevice, IndexedDrawRefusesIndexesPastTheStream) {
    IDirect3DVertexBuffer8* ptVertices = nullptr;
    IDirect3DIndexBuffer8* ptIndices = nullptr;
    // Four vertices, so the highest index allowed is 3.
    ptDevice->CreateVertexBuffer(4 * 24, 0, scenes::kLitFVF, D3DPOOL_MANAGED, &ptVertices);
    ptDevice->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ptIndices);
    BYTE* pn = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    ptIndices->Lock(0, 0, &pn, 0);
    const uint16_t anIndex[6] = {0, 1, 2, 2, 1, 4};
    memcpy(pn, anIndex, sizeof(anIndex));
    ptIndices->Unlock();
    ptDevice->SetStreamSource(0, ptVertices, 24);
    ptDevice->SetIndices(ptIndices, 0);
    // One triangle reads the indexes 0, 1, 2 and passes. Two triangles also read 2, 1, 4, so the
    // check covers the indexes a draw really uses and not the whole buffer.
    EXPECT_EQ(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    EXPECT_NE(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);  // index 4 of 4 vertices
    ptIndices->Release();
    ptVertices->Release();
}

TEST_F(NullDevice, LostDeviceNeedsAResetWithoutDefaultPoolResources) {
    IDirect3DVertexBuffer8* ptBuffer = nullptr;
    // Default-pool resources do not survive a Reset and must be released before it; this buffer is
    // kept on purpose to block the first one.
    ptDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &ptBuffer);
    D3D8Null_InjectLostDevice();
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);  // stays lost
    // The device is still unusable but may now be reset, which is a different answer from the one
    // Present gives.
    EXPECT_EQ(ptDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(ptDevice->Reset(&tParams), D3DERR_INVALIDCALL);  // a default-pool buffer still lives
    ptBuffer->Release();
    // Asked for only after the refused Reset above, so the next Reset fails for this reason alone
    // and the one after it succeeds.
    D3D8Null_FailResets(1);
    EXPECT_NE(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    EXPECT_EQ(ptDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(ptDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(NullDevice, BufferCreationFailsOnDemand) {
    D3D8Null_FailBufferCreations(1);
    // A made-up address that is never followed: finding null afterwards shows that the failed
    // creation wrote the pointer.
    IDirect3DVertexBuffer8* ptBuffer = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    EXPECT_EQ(ptDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &ptBuffer), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ptBuffer, nullptr);
    // The one requested failure is used up, so the same call now succeeds.
    ASSERT_EQ(ptDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &ptBuffer), D3D_OK);
    ptBuffer->Release();
}

TEST_F(NullDevice, ReleasedTextureIsUnboundAndLevelsHalve) {
    IDirect3DTexture8* ptTexture = nullptr;
    // Asking for 0 levels gives the full chain down to 1x1. A side that has reached 1 stays there
    // while the other goes on halving, so level 2 is 4x1.
    ASSERT_EQ(ptDevice->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    EXPECT_EQ(ptTexture->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
    D3DSURFACE_DESC tDesc{};
    ptTexture->GetLevelDesc(2, &tDesc);
    EXPECT_EQ(tDesc.Width, 4u);
    EXPECT_EQ(tDesc.Height, 1u);
    ptDevice->SetTexture(3, ptTexture);
    // Binding does not keep the texture alive: this is the last reference, and the stage must not
    // go on pointing to a freed object.
    ptTexture->Release();
    IDirect3DBaseTexture8* ptBound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ptDevice->GetTexture(3, &ptBound);
    EXPECT_EQ(ptBound, nullptr);
}

TEST_F(NullDevice, StateBlockOfAllStatesPutsTheCapturedStateBack) {
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(ptDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    ptDevice->SetTexture(0, ptTexture);
    ptDevice->SetRenderState(D3DRS_ZENABLE, 1);
    ptDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    DWORD nSaved = 0;
    ASSERT_EQ(ptDevice->CreateStateBlock(D3DSBT_ALL, &nSaved), D3D_OK);
    // Changes each of the three things set before the capture, so that the values found after
    // ApplyStateBlock can only come from the block.
    ptDevice->SetTexture(0, nullptr);
    ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    ptDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    ASSERT_EQ(ptDevice->ApplyStateBlock(nSaved), D3D_OK);
    DWORD nValue = 0;
    ptDevice->GetRenderState(D3DRS_ZENABLE, &nValue);
    EXPECT_EQ(nValue, 1u);
    ptDevice->GetTextureStageState(0, D3DTSS_MINFILTER, &nValue);
    EXPECT_EQ(nValue, (DWORD)D3DTEXF_POINT);
    IDirect3DBaseTexture8* ptBound = nullptr;
    ptDevice->GetTexture(0, &ptBound);
    EXPECT_EQ(ptBound, ptTexture);
    // GetTexture adds a reference. Without giving it back, the Release further down would not be
    // the last one and the texture would stay alive.
    if (ptBound) ptBound->Release();
    // Capturing takes the state of now; a released texture is not bound again.
    ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // Captures while the texture is still bound and releases it only afterwards, so the block has
    // a texture to forget.
    ASSERT_EQ(ptDevice->CaptureStateBlock(nSaved), D3D_OK);
    ptTexture->Release();
    // Set to the opposite of the captured value, so the 0 read below shows that the block was
    // applied.
    ptDevice->SetRenderState(D3DRS_ZENABLE, 1);
    ASSERT_EQ(ptDevice->ApplyStateBlock(nSaved), D3D_OK);
    ptDevice->GetRenderState(D3DRS_ZENABLE, &nValue);
    EXPECT_EQ(nValue, 0u);
    ptDevice->GetTexture(0, &ptBound);
    EXPECT_EQ(ptBound, nullptr);
    EXPECT_EQ(ptDevice->DeleteStateBlock(nSaved), D3D_OK);
    // A deleted handle is refused from then on. The next line shows that a block of pixel states
    // alone is refused too.
    EXPECT_EQ(ptDevice->ApplyStateBlock(nSaved), D3DERR_INVALIDCALL);
    EXPECT_EQ(ptDevice->CreateStateBlock(D3DSBT_PIXELSTATE, &nSaved), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, RecordedStateBlockHoldsOnlyWhatWasSetAndLeavesTheDevice) {
    // From here to EndStateBlock the Set calls go into the block instead of the device.
    ASSERT_EQ(ptDevice->BeginStateBlock(), D3D_OK);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    ptDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    DWORD nBlock = 0;
    ASSERT_EQ(ptDevice->EndStateBlock(&nBlock), D3D_OK);
    // Starts at a value that the state cannot have by chance, so that the 0 must come from the
    // device.
    DWORD nValue = 7;
    ptDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &nValue);
    EXPECT_EQ(nValue, 0u);  // recording does not change the device
    // Set after the recording ended, so applying the block must leave it alone.
    ptDevice->SetRenderState(D3DRS_ZENABLE, 1);
    ASSERT_EQ(ptDevice->ApplyStateBlock(nBlock), D3D_OK);
    ptDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &nValue);
    EXPECT_EQ(nValue, 1u);
    ptDevice->GetTextureStageState(0, D3DTSS_MAGFILTER, &nValue);
    EXPECT_EQ(nValue, (DWORD)D3DTEXF_POINT);
    ptDevice->GetRenderState(D3DRS_ZENABLE, &nValue);
    EXPECT_EQ(nValue, 1u);  // not in the block
}

TEST_F(NullDevice, ResetForgetsStateBlocksAndHandlesAreNeverReused) {
    DWORD nFirst = 0, nSecond = 0;
    ASSERT_EQ(ptDevice->CreateStateBlock(D3DSBT_ALL, &nFirst), D3D_OK);
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    // The handle from before the Reset is refused, so a caller has to create its blocks again
    // after each Reset.
    EXPECT_EQ(ptDevice->CaptureStateBlock(nFirst), D3DERR_INVALIDCALL);
    ASSERT_EQ(ptDevice->CreateStateBlock(D3DSBT_ALL, &nSecond), D3D_OK);
    // A new number keeps an old handle from reaching a newer block by accident.
    EXPECT_NE(nSecond, nFirst);
    // Two creations and one capture were asked for; the count takes in the capture that was
    // refused.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_STATEBLOCK), 3);
}

// Render targets, depth surfaces, cube textures and copies: the checks both backends share, and
// what the record shows of them.
TEST_F(NullDevice, CopyTargetIntoManagedTexture) { targets::CopyTargetIntoManagedTexture(ptDevice); }
TEST_F(NullDevice, FillAndReadCubeFaces) { targets::FillAndReadCubeFaces(ptDevice); }
TEST_F(NullDevice, SetAndRestoreTargets) { targets::SetAndRestoreTargets(ptDevice); }
TEST_F(NullDevice, RefuseWrongCalls) { targets::RefuseWrongCalls(ptDevice); }

TEST_F(NullDevice, RecordNamesTheSurfacesAndResults) {
    IDirect3DSurface8 *ptTarget = nullptr, *ptDepth = nullptr, *ptImage = nullptr;
    ASSERT_EQ(ptDevice->CreateRenderTarget(16, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &ptTarget), D3D_OK);
    ASSERT_EQ(ptDevice->CreateDepthStencilSurface(16, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &ptDepth), D3D_OK);
    ASSERT_EQ(ptDevice->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &ptImage), D3D_OK);
    ptDevice->SetRenderTarget(ptTarget, ptDepth);
    // Without rectangles the whole source is copied, and 16 x 8 is too large for the image.
    ptDevice->CopyRects(ptTarget, nullptr, 0, ptImage, nullptr);
    const std::vector<D3D8Call>& atCalls = D3D8_GetCalls();
    // Five calls were made but four are recorded: creating the image surface leaves no entry.
    ASSERT_EQ(atCalls.size(), 4u);
    EXPECT_EQ(atCalls[0].eOp, D3D8OP_CREATERENDERTARGET);
    EXPECT_EQ(atCalls[0].a, 16u);
    EXPECT_EQ(atCalls[0].b, 8u);
    EXPECT_EQ(atCalls[0].p, ptTarget);
    EXPECT_EQ(atCalls[1].eOp, D3D8OP_CREATEDEPTHSTENCIL);
    EXPECT_EQ(atCalls[1].c, (uint32_t)D3DFMT_D24S8);
    EXPECT_EQ(atCalls[2].eOp, D3D8OP_SETRENDERTARGET);
    // For SetRenderTarget and CopyRects the field a holds the result, so refused calls can be told
    // from accepted ones in the record.
    EXPECT_EQ(atCalls[2].a, (uint32_t)D3D_OK);
    EXPECT_EQ(atCalls[2].p, ptTarget);
    EXPECT_EQ(atCalls[2].q, ptDepth);
    EXPECT_EQ(atCalls[3].eOp, D3D8OP_COPYRECTS);
    EXPECT_EQ(atCalls[3].a, (uint32_t)D3DERR_INVALIDCALL) << "16 x 8 does not fit 4 x 4";
    EXPECT_EQ(atCalls[3].q, ptImage);
    // The platform's multisample types are taken and drawn single-sampled, so such a source copies
    // as drawn.
    IDirect3DSurface8* ptMulti = nullptr;
    // As large as the image, so the copy fits and only the multisample type is put to the test.
    ASSERT_EQ(ptDevice->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, &ptMulti), D3D_OK);
    EXPECT_EQ(ptDevice->CopyRects(ptMulti, nullptr, 0, ptImage, nullptr), D3D_OK);
    // The 16 x 8 depth surface is large enough for this 4 x 4 target, so the size is not what
    // refuses the pair.
    EXPECT_EQ(ptDevice->SetRenderTarget(ptMulti, ptDepth), D3DERR_INVALIDCALL) << "the depth is not multisampled";
    ptMulti->Release();
    ptImage->Release();
    ptDepth->Release();
    ptTarget->Release();
}

TEST_F(NullDevice, InjectedFailuresRefuseTheNextSurfaces) {
    // One count serves all three kinds of surface: the render target, the depth surface and the
    // cube texture below use up one failure each, and the fourth creation succeeds.
    D3D8Null_FailSurfaceCreations(3);
    IDirect3DSurface8* ptSurface = nullptr;
    IDirect3DCubeTexture8* ptCube = nullptr;
    EXPECT_EQ(ptDevice->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &ptSurface),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ptDevice->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &ptSurface),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ptDevice->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ptSurface, nullptr);
    EXPECT_EQ(ptCube, nullptr);
    // 0 levels asks for the full chain here as well.
    ASSERT_EQ(ptDevice->CreateCubeTexture(8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube), D3D_OK);
    EXPECT_EQ(ptCube->GetLevelCount(), 4u) << "8, 4, 2, 1";
    ptCube->Release();
}
