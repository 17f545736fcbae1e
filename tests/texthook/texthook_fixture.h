// Shared by the text hook's tests: a null device (its calls recorded) of a given back-buffer
// size, and the glyph fixtures made at build time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"

inline std::string TextHookFixture(const char* zName) { return std::string(ZUL_TEXTHOOK_FIXTURES "/") + zName; }

class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D8_SetBackend("null");
        D3D8_SetRecording(1);  // these tests read the null device's record
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(ptD3D, nullptr);
        ptDevice = NewDevice(800, 600);
        ASSERT_NE(ptDevice, nullptr);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8_SetBackend(nullptr);
    }
    IDirect3DDevice8* NewDevice(UINT nWidth, UINT nHeight) {
        tParams = D3DPRESENT_PARAMETERS{};
        tParams.BackBufferWidth = nWidth;
        tParams.BackBufferHeight = nHeight;
        tParams.BackBufferFormat = D3DFMT_X8R8G8B8;
        tParams.BackBufferCount = 1;
        tParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        tParams.Windowed = 1;
        IDirect3DDevice8* ptNew = nullptr;
        ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams, &ptNew);
        return ptNew;
    }
    // The vertices of the last recorded DrawPrimitiveUP (6 a character), -1 when there is none.
    static int LastDrawnVertices() {
        const std::vector<D3D8Call>& atCalls = D3D8_GetCalls();
        for (size_t i = atCalls.size(); i > 0; i--)
            if (atCalls[i - 1].eOp == D3D8OP_DRAWUP) return (int)atCalls[i - 1].c * 3;
        return -1;
    }
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    D3DPRESENT_PARAMETERS tParams{};
};
