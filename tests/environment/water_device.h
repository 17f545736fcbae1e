// Test support for the water tests: a device of the null backend (64 x 64, windowed), made with
// its own Direct3D object. The caller releases both and resets the backend.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"

// True when both were made; the backend is set to null and configured as given.
inline bool WaterDevice_Open(IDirect3D8** pptD3D, IDirect3DDevice8** pptDevice,
                             const D3D8NullConfig& tConfig = D3D8Null_DefaultConfig()) {
    D3D8_SetBackend("null");
    D3D8Null_Configure(tConfig);
    *pptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS t{};
    t.BackBufferWidth = 64, t.BackBufferHeight = 64, t.BackBufferFormat = D3DFMT_X8R8G8B8;
    t.SwapEffect = D3DSWAPEFFECT_DISCARD, t.Windowed = 1;
    return *pptD3D && (*pptD3D)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t,
                                              pptDevice) == D3D_OK;
}
