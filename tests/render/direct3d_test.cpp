// The Direct3D display driver and its device state on the null backend: creation fallbacks,
// multisampling, the lost-device loop, Alt+Enter, the state cache and groups, the ring buffers.
#include <vector>

#include "render_fixture.h"

// Checks the display driver by what it sends to a null Direct3D device that records calls and can
// be told to refuse or fail some of them. A test that needs a special device configures it first,
// then calls Open and SetMode, and reads the present parameters, the driver's state and the calls
// picked out here by kind. The later tests cover the state cache, the ring buffers, the callback
// table and plain helpers. The pointers returned lead into the record itself, so read them before
// it is cleared or grows.
static std::vector<const D3D8Call*> CallsOf(D3D8Op eOp) {
    std::vector<const D3D8Call*> at;
    for (const D3D8Call& tCall : D3D8_GetCalls())
        if (tCall.eOp == eOp) at.push_back(&tCall);
    return at;
}

class Direct3DTest : public RenderTest {};

// The first case accepts both D32 and D24X4S4 and expects the latter, so the order of preference
// is the driver's and not that of the device's list. With nothing accepted, D16 is taken, and only
// then is the depth reported as 16-bit.
TEST_F(Direct3DTest, DepthFormatFallsBackInOrderToD16) {
    struct Case {
        std::vector<D3DFORMAT> aeAccepted;
        D3DFORMAT eExpected;
        int32 is16Bit;
    };
    const Case atCases[] = {{{D3DFMT_D32, D3DFMT_D24X4S4}, D3DFMT_D24X4S4, 0},
                            {{D3DFMT_D24X8}, D3DFMT_D24X8, 0},
                            {{}, D3DFMT_D16, 1}};
    for (const Case& tCase : atCases) {
        D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
        tConfig.aeDepthFormats = tCase.aeAccepted;
        // Must come before Open, so that the device is created under this case's configuration.
        D3D8Null_Configure(tConfig);
        Open();
        SetMode(640, 480);
        EXPECT_EQ(Direct3D_GetPresentParameters()->AutoDepthStencilFormat, tCase.eExpected);
        EXPECT_EQ(Direct3D_Is16BitDepth(), tCase.is16Bit);
        // Closes the display so that the next case can open it afresh. The framework calls
        // TearDown once more after the test, so it has to bear being called twice.
        TearDown();
    }
}

// The driver asks for mixed vertex processing first and, when refused, repeats the creation with
// software processing. Both attempts are in the record in that order.
TEST_F(Direct3DTest, MixedProcessingFallsBackToSoftware) {
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    tConfig.isMixedRefused = true;
    D3D8Null_Configure(tConfig);
    Open();
    SetMode(640, 480);
    std::vector<const D3D8Call*> atCreate = CallsOf(D3D8OP_CREATEDEVICE);
    ASSERT_EQ(atCreate.size(), 2u);
    EXPECT_EQ(atCreate[0]->a, D3DCREATE_MIXED_VERTEXPROCESSING);
    // Not 0 for the attempt that was refused.
    EXPECT_NE(atCreate[0]->e, 0u);
    EXPECT_EQ(atCreate[1]->a, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(Direct3D_IsMixedProcessing(), 0);
    // Software processing: the ring buffers ask for it.
    std::vector<const D3D8Call*> atBuffers = CallsOf(D3D8OP_CREATEVB);
    // One creation for each of the five ring buffers; the ASSERT guards the index below.
    ASSERT_EQ(atBuffers.size(), 5u);
    EXPECT_TRUE(atBuffers[0]->b & D3DUSAGE_SOFTWAREPROCESSING);
}

TEST_F(Direct3DTest, FailingCreationsEndAt640x480In16BitsOrFatal) {
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    // 2 * 4 = 8 failures use up every attempt at 1024 x 768, mixed and software each time, so the
    // ninth creation, at 640 x 480 in 16 bits, succeeds.
    tConfig.nCreateFailures = 8;  // two behaviours each of the four attempts at the mode's size
    D3D8Null_Configure(tConfig);
    Open();
    SetMode(1024, 768);
    EXPECT_EQ(Display_GetMode()->nWidth, 640);
    EXPECT_EQ(Display_GetMode()->nHeight, 480);
    EXPECT_EQ(Direct3D_GetPresentParameters()->BackBufferFormat, D3DFMT_R5G6B5);
    TearDown();
    // Two more failures also use up both behaviours at 640 x 480. Nothing is left to fall back on,
    // so the error is fatal and names the adapter and the DirectX error.
    tConfig.nCreateFailures = 10;
    D3D8Null_Configure(tConfig);
    Open();
    std::string zFatal = FatalOf([this] { SetMode(1024, 768); });
    EXPECT_NE(zFatal.find("Null device\n\nDirectX error message: D3DERR_NOTAVAILABLE\nFile: render/d3d/direct3d.cpp"),
              std::string::npos);
    Direct3D_DisplayUnsetMode(nullptr);  // the mode was never set: release what the attempts left
}

// Level 4 is asked for but the device offers 2, so full screen gets 2 and a window gets none.
// Direct3D 8 does not allow a multisampled back buffer to be lockable, so the lockable flag
// appears only in the window.
TEST_F(Direct3DTest, MultisampleOnlyInFullScreen) {
    for (int isFullscreen : {1, 0}) {
        SCOPED_TRACE(isFullscreen);
        D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
        tConfig.nMaxMultiSample = 2;
        D3D8Null_Configure(tConfig);
        Open();
        Direct3D_SetAntialiasLevel(4);
        AppContext_SetFullscreen(isFullscreen);
        SetMode(640, 480);
        const D3DPRESENT_PARAMETERS* p = Direct3D_GetPresentParameters();
        EXPECT_EQ((int)p->MultiSampleType, isFullscreen ? 2 : 0);
        EXPECT_EQ(p->SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(p->Flags, isFullscreen ? 0u : D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
        int32 nMax16, nMax32, nLevel;
        Direct3D_GetAntialiasInfo(&nMax16, &nMax32, &nLevel);
        // The device's limit is reported the same in a window, where it is not used.
        EXPECT_EQ(nMax32, 2);
        TearDown();
    }
}

// Halved and doubled again in integers: 5 / 2 * 2 = 4 and -3 / 2 * 2 = -2. Clearing the lowest bit
// instead would turn -3 into -4.
TEST_F(Direct3DTest, AntialiasLevelRoundsTowardZeroToEven) {
    const int32 anCases[][2] = {{5, 4}, {-3, -2}, {4, 4}, {1, 0}};
    for (const auto& anCase : anCases) {
        Direct3D_SetAntialiasLevel(anCase[0]);
        int32 nMax16, nMax32, nLevel;
        Direct3D_GetAntialiasInfo(&nMax16, &nMax32, &nLevel);
        EXPECT_EQ(nLevel, anCase[1]);
    }
}

TEST_F(Direct3DTest, ALostDeviceRetriesTheResetEveryFrameWithoutDrawing) {
    Open();
    SetMode(640, 480);
    D3D8Null_InjectLostDevice();
    // Two failing resets make two frames without display; the third swap brings the device back.
    D3D8Null_FailResets(2);
    // Drops the five buffer creations of SetMode, so the count at the end holds only those made
    // after the reset.
    D3D8_ClearCalls();
    for (int nFrame = 0; nFrame < 2; nFrame++) {
        // Each swap on a lost device tries one reset and returns, leaving the display disabled if
        // it fails.
        Display_SwapBuffers();
        EXPECT_EQ(AppContext_IsDisplayEnabled(), 0) << nFrame;
        EXPECT_EQ(Direct3D_IsEvicted(), 1);
    }
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DISCARDRESOURCES), 1);  // evicted once
    Display_SwapBuffers();
    EXPECT_EQ(AppContext_IsDisplayEnabled(), 1);
    EXPECT_EQ(Direct3D_IsEvicted(), 0);
    std::vector<const D3D8Call*> atResets = CallsOf(D3D8OP_RESET);
    ASSERT_EQ(atResets.size(), 3u);
    // The result of the reset that worked, 0 for success.
    EXPECT_EQ(atResets[2]->a, 0u);
    // The ring buffers were released before the resets and made again after the good one.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATEVB), 5);
    EXPECT_NE(Direct3D_GetRingBuffer(0)->ptBuffer, nullptr);
}

TEST_F(Direct3DTest, AltEnterSwitchesBetweenFullScreenAndWindowAtTheNextSwap) {
    AppContext_SetFullscreen(1);
    Open();
    AppContext_SetFullscreen(1);
    SetMode(640, 480);
    // Starts in full screen, so the first round goes to a window and the second back again.
    for (int nExpected : {0, 1}) {
        Direct3D_WindowProc(nullptr, WM_SYSKEYDOWN, VK_MENU, 0);
        Direct3D_WindowProc(nullptr, WM_SYSKEYDOWN, VK_RETURN, 0);
        // Letting go of Alt does not withdraw the request; it stays until the next swap carries it
        // out.
        Direct3D_WindowProc(nullptr, WM_SYSKEYUP, VK_MENU, 0);
        EXPECT_EQ(Direct3D_IsToggleRequested(), 1);
        EXPECT_EQ(AppContext_IsFullscreen(), 1 - nExpected);  // not before the swap
        D3D8_ClearCalls();
        Display_SwapBuffers();
        EXPECT_EQ(AppContext_IsFullscreen(), nExpected);
        EXPECT_EQ(Direct3D_IsToggleRequested(), 0);
        std::vector<const D3D8Call*> atResets = CallsOf(D3D8OP_RESET);
        // The switch is made by a single reset of the existing device.
        ASSERT_EQ(atResets.size(), 1u);
        EXPECT_EQ(atResets[0]->a, 0u);
        EXPECT_EQ(atResets[0]->b, (uint32_t)(1 - nExpected));  // windowed
    }
    // Enter alone asks for nothing.
    Direct3D_WindowProc(nullptr, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Direct3D_IsToggleRequested(), 0);
}

// Codes without an entry give a fixed text instead of a null pointer. In the GUID the first two of
// the eight trailing bytes form the fourth group, 0102, and the other six the last one.
TEST_F(Direct3DTest, ErrorNames) {
    EXPECT_STREQ(Direct3D_GetErrorName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    EXPECT_STREQ(Direct3D_GetErrorName(D3DERR_DEVICENOTRESET), "D3DERR_DEVICENOTRESET");
    EXPECT_STREQ(Direct3D_GetErrorName(D3DERR_INVALIDCALL), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(Direct3D_GetErrorName(0x12345), "Unknown error");
    char zGuid[64];
    GUID tGuid{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    Direct3D_FormatGuid(zGuid, sizeof(zGuid), &tGuid);
    EXPECT_STREQ(zGuid, "{01234567-89AB-CDEF-0102-030405060708}");
}

// The cache skips a texture or setter that is already in force, so two rounds send one call each.
// After a swap the cache is empty and the same requests go out again, which brings both counts to
// 2.
TEST_F(Direct3DTest, ATextureOrSetterAppliedOnceIsNotSentAgainUntilForgotten) {
    Open();
    SetMode(640, 480);
    // Static because the setter is a lambda without captures. Set to 0 apart, since a static keeps
    // its value if the test is run again in the same process.
    static int s_nApplied;
    s_nApplied = 0;
    int32 nSetter = Direct3D_AddStateSetter(D3DGROUP_BLEND, [](void*) { s_nApplied++; });
    IDirect3DTexture8* ptTexture = nullptr;
    Direct3D_GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture);
    D3D8_ClearCalls();
    for (int i = 0; i < 2; i++) {
        Direct3D_SetTexture(ptTexture, 1);
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, nSetter, nullptr);
    }
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_SETTEXTURE), 1);
    EXPECT_EQ(s_nApplied, 1);
    Display_SwapBuffers();  // forgets the state
    Direct3D_SetTexture(ptTexture, 1);
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, nSetter, nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_SETTEXTURE), 2);
    EXPECT_EQ(s_nApplied, 2);
    // The clipping group's setters send the render state.
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOffSetter(), nullptr);
    // The setter's render state must be the newest call, so nothing that reaches the device may
    // come between it and this line.
    const D3D8Call& tLast = D3D8_GetCalls().back();
    EXPECT_EQ(tLast.eOp, D3D8OP_SETRENDERSTATE);
    EXPECT_EQ(tLast.a, (uint32_t)D3DRS_CLIPPING);
    EXPECT_EQ(tLast.b, 0u);
    // Unbound before the release, so that the device state no longer names a texture this test has
    // given up.
    Direct3D_SetTexture(nullptr, 1);
    ptTexture->Release();
}

// The ring holds 4096 vertices. 4000 + 100 passes the end, so the lock discards and starts at 0;
// 4000 + 96 = 4096 just fits and appends; from 4096 even one vertex wraps. Appending uses
// NOOVERWRITE, the promise to leave alone the vertices already handed out.
TEST_F(Direct3DTest, RingBuffersDiscardOnWrapAndAppendOtherwise) {
    Open();
    SetMode(640, 480);
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(0);
    struct Case {
        int32 nCursor, nVertices;
        DWORD nFlags;
        int32 nStart, nCursorAfter;
    };
    const Case atCases[] = {{4000, 100, D3DLOCK_DISCARD, 0, 100},
                            {4000, 96, D3DLOCK_NOOVERWRITE, 4000, 4096},
                            {4096, 1, D3DLOCK_DISCARD, 0, 1}};
    for (const Case& tCase : atCases) {
        // Set by hand to reach the end of the ring without filling it first.
        ptRing->nCursor = tCase.nCursor;
        D3D8_ClearCalls();
        BYTE* pnData = nullptr;
        int32 nStart = -1;
        Direct3D_LockDynamicVertexBuffer(ptRing, tCase.nVertices, &pnData, &nStart);
        ASSERT_NE(pnData, nullptr);
        ptRing->ptBuffer->Unlock();
        EXPECT_EQ(nStart, tCase.nStart);
        EXPECT_EQ(ptRing->nCursor, tCase.nCursorAfter);
        // The lock is the first call after the clearing. Its offset is in bytes at 32 per vertex:
        // vertex 4000 lies at 128000.
        const D3D8Call& tLock = D3D8_GetCalls()[0];
        EXPECT_EQ(tLock.c, tCase.nFlags);
        EXPECT_EQ(tLock.a, (uint32_t)(tCase.nStart * 32));
    }
}

TEST_F(Direct3DTest, TheThirtyThirdDeviceCallbackIsFatal) {
    Open();
    std::string zFatal = FatalOf([] {
        // The loop runs well past the limit, so it meets the fatal error however many places are
        // already taken; the error ends it early.
        for (int i = 0; i < 40; i++) Direct3D_AddCreatedCallback(+[] {});
    });
    EXPECT_NE(zFatal.find("No more Direct3D callbacks available."), std::string::npos);
    // Clearing also removes the ring buffers' own callbacks, so the two below are put back.
    // Without them a later reset would find the buffers neither released nor made again.
    Direct3D_ClearCallbacks();
    Direct3D_AddResetCallback(Direct3D_CreateDynamicVertexBuffers);
    Direct3D_AddLostCallback(Direct3D_ReleaseDynamicVertexBuffers);
}

// The depths are those the driver reports, not the storage size: DXT3 counts as 32 bits although
// it packs pixels into blocks, and a depth format such as D16 gives 0.
TEST_F(Direct3DTest, FormatTables) {
    EXPECT_EQ(Direct3D_GetFormatBitDepth(D3DFMT_R8G8B8), 24);
    EXPECT_EQ(Direct3D_GetFormatBitDepth(D3DFMT_DXT3), 32);
    EXPECT_EQ(Direct3D_GetFormatBitDepth(D3DFMT_A8R3G3B2), 16);
    EXPECT_EQ(Direct3D_GetFormatBitDepth(D3DFMT_A8), 8);
    EXPECT_EQ(Direct3D_GetFormatBitDepth(D3DFMT_D16), 0);
    int32 anOut[8];
    Direct3D_GetFormatChannels(D3DFMT_A1R5G5B5, &anOut[0], &anOut[1], &anOut[2], &anOut[3], &anOut[4], &anOut[5],
                               &anOut[6], &anOut[7]);
    // First the widths, with alpha's single bit last, then the bit positions in A1R5G5B5: blue at
    // 0, alpha at 15, red at 10 and green at 5.
    const int32 anExpected[8] = {5, 5, 5, 1, 0, 15, 10, 5};
    for (int i = 0; i < 8; i++) EXPECT_EQ(anOut[i], anExpected[i]) << i;
    // DXT1 stores blocks and has no channel bits per pixel to report, so asking for them is fatal.
    EXPECT_NE(FatalOf([&] {
                  Direct3D_GetFormatChannels(D3DFMT_DXT1, &anOut[0], &anOut[1], &anOut[2], &anOut[3], &anOut[4],
                                             &anOut[5], &anOut[6], &anOut[7]);
              }).find("Format not supported"),
              std::string::npos);
}

// The nine values 1 to 9 come out with 1, 4, 7 as the first row. The position fills the fourth
// row, where Direct3D expects it for row vectors, and the fourth column is 0, 0, 0, 1.
TEST_F(Direct3DTest, ConvertMatrixTransposesTheRotationAndAppendsThePosition) {
    Matrix3 tRotation{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0};
    Vector3 tPosition{10, 20, 30};
    D3DMATRIX tOut;
    Direct3D_ConvertMatrix(&tOut, &tPosition, &tRotation);
    EXPECT_EQ(tOut.m[0][1], 4.0f);
    EXPECT_EQ(tOut.m[1][0], 2.0f);
    EXPECT_EQ(tOut.m[3][2], 30.0f);
    EXPECT_EQ(tOut.m[2][3], 0.0f);
    EXPECT_EQ(tOut.m[3][3], 1.0f);
    // A null position is allowed and means no translation. The matrix is reused, so the 10 from
    // the first call must be overwritten with 0.
    Direct3D_ConvertMatrix(&tOut, nullptr, &tRotation);
    EXPECT_EQ(tOut.m[3][0], 0.0f);
}
