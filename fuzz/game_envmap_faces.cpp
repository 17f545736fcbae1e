// Fuzzes the making of environment maps from face files: the input is cut into six faces (a
// 16-bit length before each, clipped to what is there), each copied into a block of exactly its
// size, and handed to Envmap_LoadFromMemory as a cube map (odd first byte) or a plain map on the
// null device. Every face is read within its own size, or the map is refused and stays empty.
#include <cstdint>
#include <vector>

#include "environment/envmap.h"
#include "fuzz_support.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"

static IDirect3DDevice8* EnvmapFuzz_Device(void) {
    static IDirect3DDevice8* ptDevice = nullptr;
    if (ptDevice) return ptDevice;
    D3D8_SetBackend("null");
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS t{};
    t.BackBufferWidth = 64, t.BackBufferHeight = 64, t.BackBufferFormat = D3DFMT_X8R8G8B8;
    t.SwapEffect = D3DSWAPEFFECT_DISCARD, t.Windowed = 1;
    if (ptD3D) ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t, &ptDevice);
    return ptDevice;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 1) return 0;
    IDirect3DDevice8* d = EnvmapFuzz_Device();
    if (!d) return 0;
    std::vector<std::vector<uint8_t>> aab(ENVMAP_FACES);
    size_t at = 1;
    for (int f = 0; f < ENVMAP_FACES; f++) {
        size_t n = 0;
        if (at + 2 <= nSize) n = (size_t)pnData[at] | (size_t)pnData[at + 1] << 8, at += 2;
        if (n > nSize - at) n = nSize - at;
        aab[f].assign(pnData + at, pnData + at + n);
        at += n;
    }
    const void* apx[ENVMAP_FACES];
    int32 anSize[ENVMAP_FACES];
    for (int f = 0; f < ENVMAP_FACES; f++) apx[f] = aab[f].empty() ? nullptr : aab[f].data(), anSize[f] = (int32)aab[f].size();
    Envmap m{};
    m.nKind = (pnData[0] & 1) ? ENVMAP_CUBE : ENVMAP_PLAIN;
    Envmap_LoadFromMemory(&m, d, apx, anSize);
    Envmap_Free(&m);
    return 0;
}
