// Water mesh benchmark: the per-frame draw of one water body (half side 100 m) with four wave
// layers on the null device, for "Detail" 0.4, 0.2, 0.1, 0.05 and camera heights 2 m, 10 m and
// 50 m, looking ahead and 30 degrees down: ns per frame and vertices. The reference is the row of
// the default "Detail" 0.2: every row prints its cost relative to it at the same height, the four
// in turn over rounds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../bench_process.h"
#include "environment/waterrender.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Four directional sine waves, as a water body with four layers samples them.
void Waves(float* pvDepth, float* pvFade, Vector3* ptNormal, float x, float y, float z, float vView) {
    static const float av[4][4] = {{0.3f, 0.7f, 409600.0f, 800.0f},
                                   {-0.6f, 0.8f, 163840.0f, 400.0f},
                                   {0.9f, -0.4f, 81920.0f, 200.0f},
                                   {0.1f, 0.99f, 40960.0f, 100.0f}};
    float a = 1.0f / std::fmax(1.0f, vView * 0.005f / 4096.0f);
    float h[3] = {0, 0, 0};
    const float e = 1000.0f;
    for (const auto& w : av) {
        float k = 6.2831855f / w[2];
        h[0] += w[3] * a * std::sin(k * (x * w[0] + y * w[1]));
        h[1] += w[3] * a * std::sin(k * ((x + e) * w[0] + y * w[1]));
        h[2] += w[3] * a * std::sin(k * (x * w[0] + (y + e) * w[1]));
    }
    *pvDepth = h[0] - z;
    *pvFade = 0.0f;
    Vector3 n = {-e * (h[1] - h[0]), -e * (h[2] - h[0]), e * e};
    float L = std::sqrt(n.vX * n.vX + n.vY * n.vY + n.vZ * n.vZ);
    *ptNormal = {n.vX / L, n.vY / L, n.vZ / L};
}

}  // namespace

int main() {
    D3D8_SetBackend("null");
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* d = nullptr;
    D3DPRESENT_PARAMETERS t{};
    t.BackBufferWidth = 640, t.BackBufferHeight = 480, t.BackBufferFormat = D3DFMT_X8R8G8B8;
    t.SwapEffect = D3DSWAPEFFECT_DISCARD, t.Windowed = 1;
    if (!ptD3D || ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t, &d) != D3D_OK) {
        fprintf(stderr, "water_bench: no null device\n");
        return 1;
    }
    WaterRender_CreateDeviceObjectsOn(d);
    const float avColour[3] = {0.1f, 0.1f, 0.0f};
    WaterRenderInfo tInfo{};
    tInfo.pfSample = Waves;
    tInfo.avDiffuse = tInfo.avSpecular = avColour;
    tInfo.vAlpha = 1.0f;
    tInfo.vHalfSize = 100.0f * 4096.0f;
    // Looking along +y, 30 degrees down.
    WaterRenderCamera c{};
    const float s = 0.5f, k = 0.8660254f;
    const float axes[9] = {1, 0, 0, 0, -s, -k, 0, k, -s};  // right, down, forward
    for (int i = 0; i < 9; i++) c.afAxes[i] = axes[i];
    c.vTanX = 1.0f, c.vTanY = 0.75f, c.vNear = 409.6f, c.vWorldScale = 0.001f;
    printf("water mesh, one body of 200 m x 200 m with four waves, drawn on the null device:\n");
    printf("reference: the same draw at the default Detail 0.2 (no outside mesher does this work); each row is\n"
           "  ours at another Detail against it, the four in turn over 5 rounds, the one that goes first rotating\n");
    printf("%8s %8s %12s %9s\n", "height", "Detail", "ns/frame", "vertices");
    const float avDetails[4] = {0.2f, 0.4f, 0.1f, 0.05f};
    for (float vHeight : {2.0f, 10.0f, 50.0f}) {
        tInfo.avCentre[2] = -vHeight * 4096.0f;
        std::vector<double> avNs[4];
        int anVertices[4] = {0, 0, 0, 0};
        for (int r = 0; r < 5; r++)
            for (int k = 0; k < 4; k++) {
                int n = (r + k) % 4;
                tInfo.vDetail = avDetails[n];
                const int N = 40;
                double t0 = Now();
                for (int i = 0; i < N; i++) WaterRender_DrawOn(d, &tInfo, &c);
                avNs[n].push_back((Now() - t0) / N * 1e9);
                anVertices[n] = WaterRender_GetStats()->nVertices;
            }
        for (int n = 0; n < 4; n++) printf("%7.0fm %8.2f %12.0f %9d\n", vHeight, avDetails[n], Median(avNs[n]), anVertices[n]);
        for (int n = 1; n < 4; n++) {
            char zLabel[64];
            snprintf(zLabel, sizeof(zLabel), "  %.0f m: Detail %.2f / Detail 0.20", vHeight, avDetails[n]);
            PrintPair(zLabel, avNs[n], avNs[0], "ns/frame");
        }
    }
    WaterRender_ReleaseDeviceObjects();
    d->Release();
    ptD3D->Release();
    return 0;
}
