// Forest benchmark: culling and nearest-first traversal of the 2-D tree along a camera path,
// against submitting every tree, for 10,000 and 50,000 trees.
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "environment/forest.h"
#include "environment/forestrender.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtask.h"
#include "../bench_process.h"

namespace {

// The stand-in renderer does what the forest renderer does for each tree on the processor: it
// turns a 240-vertex tree (position, normal, u, v) into camera space and writes the 36-byte lit
// vertices of its batch.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t nColour;
    float u, v;
};
long g_nTrees;
float g_avMesh[240 * 8];
LitVertex g_atOut[240];
int32 Count(void* pxCommand) {
    const ForestDrawCommand* c = static_cast<const ForestDrawCommand*>(pxCommand);
    if (c->nCommand != FORESTCOMMAND_TREE) return 1;
    g_nTrees++;
    const float* M = c->tOrientation.avM;
    float p[3] = {(float)(c->tPosition.vX - c->ptCamera->tPosition.vX), (float)(c->tPosition.vY - c->ptCamera->tPosition.vY),
                  (float)(c->tPosition.vZ - c->ptCamera->tPosition.vZ)};
    for (int i = 0; i < 240; i++) {
        const float* v = &g_avMesh[8 * i];
        LitVertex& o = g_atOut[i];
        o.x = M[0] * v[0] + M[1] * v[1] + M[2] * v[2] + p[0];
        o.y = M[3] * v[0] + M[4] * v[1] + M[5] * v[2] + p[1];
        o.z = M[6] * v[0] + M[7] * v[1] + M[8] * v[2] + p[2];
        o.nx = M[0] * v[3] + M[1] * v[4] + M[2] * v[5];
        o.ny = M[3] * v[3] + M[4] * v[4] + M[5] * v[5];
        o.nz = M[6] * v[3] + M[7] * v[4] + M[8] * v[5];
        o.nColour = c->nLightColour;
        o.u = v[6];
        o.v = v[7];
    }
    // The batch is read by the device: keep the writes.
    asm volatile("" : : "r"(g_atOut) : "memory");
    return 1;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The camera at step i of 60 walking across the forest 2 m above the ground, looking along the
// walk and turning slowly, a 90-degree view.
void Camera(TransContext* c, int i, float vArea) {
    memset(c, 0, sizeof(*c));
    double x = (-0.45 + 0.015 * i) * vArea * 4096.0, y = (-0.4 + 0.012 * i) * vArea * 4096.0;
    float a = 0.6f + 0.02f * (float)i;
    float fx = cosf(a), fy = sinf(a);
    const float r[3] = {fy, -fx, 0.0f}, d[3] = {0.0f, 0.0f, -1.0f}, f[3] = {fx, fy, 0.0f};
    for (int k = 0; k < 3; k++) c->afAxes[k] = r[k], c->afAxes[3 + k] = d[k], c->afAxes[6 + k] = f[k];
    c->tPosition = Vector3d{x, y, 2.0 * 4096.0};
    c->vTanX = 1.0f;
    c->vTanY = 0.75f;
    c->nLayer = 1;
}

void Run(int32 nTrees) {
    float vArea = sqrtf((float)nTrees / 0.05f);  // 0.05 trees a square metre
    Forest* f = new Forest();
    f->vAreaSize = vArea;
    f->vRadius = 3.0f * 4096.0f;
    f->vHeight = 12.0f * 4096.0f;
    f->vCutoff = 150.0f * 4096.0f;  // a forest's usual view cutoff
    f->nTrees = nTrees;
    f->atTrees = new ForestTree[(size_t)nTrees];
    std::mt19937 g(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int32 i = 0; i < nTrees; i++) {
        ForestTree& t = f->atTrees[i];
        t.tPosition = Vector3{u(g) * vArea * 4096.0f, u(g) * vArea * 4096.0f, 0.0f};
        Math_MatrixRotation(&t.tOrientation, 0.0f, 0.0f, u(g) * 6.0f);
        t.vScale = Vector3{1.0f, 1.0f, 1.0f};
        t.nLightColour = 0x808080;
    }
    Forest_BuildTree(f);
    Forest_UpdateHeightBounds(f);
    const int nFrames = 60, nRounds = 5;
    std::vector<double> avCull, avLoop;  // ns a frame, round by round, the two in turn
    long nCulled = 0;
    TransContext c;
    for (int r = 0; r < nRounds; r++) {
        g_nTrees = 0;
        double t0 = Now();
        for (int i = 0; i < nFrames; i++) {
            Camera(&c, i, vArea);
            TransContext_SetActive(&c);
            Forest_Draw(f, FORESTMODE_VIEW);
        }
        double t1 = Now();
        nCulled = g_nTrees;
        avCull.push_back((t1 - t0) * 1e9 / nFrames);
        // Every tree handed over, placed as the traversal places it.
        g_nTrees = 0;
        ForestDrawCommand tCommand{};
        tCommand.nCommand = FORESTCOMMAND_TREE;
        int32 nMethod = MeshMethods_GetIds()->nDrawForest, nMode = RenderMode_GetCurrent();
        t0 = Now();
        for (int i = 0; i < nFrames; i++) {
            Camera(&c, i, vArea);
            TransContext_SetActive(&c);
            tCommand.ptCamera = TransContext_GetActive();
            for (int32 k = 0; k < f->nTrees; k++) {
                Forest_PlaceProxy(f, &f->atTrees[k]);
                const ModelObj* m = &f->tProxy.tModelObj;
                tCommand.tPosition = m->tDynCubeObj.tQObj.tPosition;
                tCommand.tOrientation = m->tOrientation;
                tCommand.nLightColour = f->atTrees[k].nLightColour;
                RenderMode_CallMethod(nMode, nMethod, &tCommand);
            }
        }
        t1 = Now();
        if (g_nTrees != (long)nFrames * f->nTrees) printf("every tree: %ld handed over\n", g_nTrees);
        avLoop.push_back((t1 - t0) * 1e9 / nFrames);
    }
    printf("%6d trees: culled traversal %9.0f ns/frame, %7.0f trees drawn/frame | every tree %10.0f ns/frame, %6d "
           "trees/frame (medians)\n",
           nTrees, Median(avCull), (double)nCulled / nFrames, Median(avLoop), nTrees);
    PrintPair("  culled traversal / every tree", avCull, avLoop, "ns/frame");
    delete[] f->atTrees;
    delete[] f->atNodes;
    delete[] f->atStack;
    delete f;
}

}  // namespace

int main() {
    Script_Init();
    QTask_Init();
    RenderMode_Init();
    MeshMethods_Register();
    int32 nMode = RenderMode_Create("Bench");
    RenderMode_Select(nMode);
    RenderMode_SetMethod(nMode, MeshMethods_GetIds()->nDrawForest, Count);
    Forest_AllocPlanes();
    for (int i = 0; i < 240 * 8; i++) g_avMesh[i] = (float)((i * 37) % 101) * 100.0f;
    printf("Forest culling along a 60-frame camera sweep (medians of 5 rounds, the two in turn), against handing over every tree:\n");
    Run(10000);
    Run(50000);
    Forest_FreePlanes();
    return 0;
}
