// Shadow-volume benchmark. 20 boned models a frame, each of 12 parts (a closed box per bone, as
// the converter writes them), every part in its own bone frame turning from frame to frame, are
// extruded into the shadow buffer on the null device (caps, silhouette chains, side quads, the
// flushes when the buffer fills). The figure is ns per silhouette edge, printed next to a plain
// loop over the same parts in the same run that transforms the same vertices, tests the same faces
// and writes one side quad per silhouette edge into an array; the ratio (ours / plain) should stay
// within 2. Each figure is the best of several rounds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/d3d/d3dshadow.h"
#include "render/shadow_fixture.h"
#include "render/transcontext.h"
#include "support/null_display.h"
#include "../bench_process.h"

using Clock = std::chrono::steady_clock;

static const int BENCH_MODELS = 20;
static const int BENCH_BONES = 12;
static const int BENCH_FRAMES = 200;
static const float BENCH_EXTRUSION = 40000.0f;

// The bone frame of model m, bone b in frame f: a turn about a tilted axis.
static void Bench_BoneFrame(int m, int b, int f, Vector3d* ptPosition, Matrix3* ptMatrix) {
    float a = 0.05f * (float)f + 0.3f * (float)b + 0.7f * (float)m, t = 0.4f + 0.1f * (float)b;
    float ca = cosf(a), sa = sinf(a), ct = cosf(t), st = sinf(t);
    // A turn a about y, then a tilt t about x.
    *ptMatrix = Matrix3{{ca, 0, sa, st * sa, ct, -st * ca, -ct * sa, st, ct * ca}, 0};
    *ptPosition = Vector3d{4096.0 * (m % 5) * 3, 4096.0 * b * 0.3, 4096.0 * 20 + 4096.0 * (m / 5) * 3};
}

// The plain loop: the same vertices transformed and extruded, the same faces tested, one side quad
// per silhouette edge; returns the silhouette edges seen.
static long Bench_Plain(const ModelFileMesh& tMesh, const Vector3& D, std::vector<float>* pavVertex,
                        std::vector<uint16>* panIndex, int nFrame) {
    long nEdges = 0;
    for (int m = 0; m < BENCH_MODELS; m++)
        for (int b = 0; b < BENCH_BONES; b++) {
            const ModelFileShadowMesh& p = tMesh.atShadowMesh[(size_t)b];
            Vector3d tPos;
            Matrix3 tRot;
            Bench_BoneFrame(m, b, nFrame, &tPos, &tRot);
            D3DShadowFrame tFrame;
            D3DShadow_SetObjectFrame(&tFrame, &tPos, &tRot);
            const float *M = tFrame.afMatrix, *O = tFrame.afOrigin, *d = tFrame.afDirection;
            const float L = BENCH_EXTRUSION * D3DSHADOW_UNIT_SCALE;
            pavVertex->clear();
            for (uint32 i = 0; i < p.nVertices; i++) {
                float v[3];
                memcpy(v, &tMesh.tShadowVertices.anData[12 * (p.iVertex + i)], 12);
                float x = O[0] + M[0] * v[0] + M[1] * v[1] + M[2] * v[2];
                float y = O[1] + M[3] * v[0] + M[4] * v[1] + M[5] * v[2];
                float z = O[2] + M[6] * v[0] + M[7] * v[1] + M[8] * v[2];
                pavVertex->insert(pavVertex->end(), {x, y, z, x - D.vX * L, y - D.vY * L, z - D.vZ * L});
            }
            uint32 nMask = 0;
            panIndex->clear();
            for (uint32 f = 0; f < p.nFaces; f++) {
                const uint8* pn = &tMesh.tShadowFaces.anData[28 * (p.iFace + f)];
                uint32 ai[4];
                float n[3];
                memcpy(ai, pn, 16);
                memcpy(n, pn + 16, 12);
                uint16 nMoved = n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0.0f;
                if (!nMoved) nMask ^= ai[3];
                panIndex->insert(panIndex->end(), {(uint16)(2 * ai[0] + nMoved), (uint16)(2 * ai[2] + nMoved), (uint16)(2 * ai[1] + nMoved)});
            }
            for (uint32 e = 0; e < p.nEdges; e++) {
                if (!(nMask & (1u << e))) continue;
                uint32 ab[2];
                memcpy(&ab[0], &tMesh.tShadowEdges.anData[8 * (p.iEdge + e)], 4);
                memcpy(&ab[1], &tMesh.tShadowEdges.anData[8 * (p.iEdge + e) + 4], 4);
                uint16 c = (uint16)(2 * ab[0]), n = (uint16)(2 * ab[1]);
                panIndex->insert(panIndex->end(), {c, n, (uint16)(c + 1), n, (uint16)(n + 1), (uint16)(c + 1)});
                nEdges++;
            }
        }
    return nEdges;
}

int main() {
    NullDisplay_Open();
    NullDisplay_SetMode(640, 480);
    TransContext_Init();
    D3DShadow_Register();
    Vector3 D{0.5345225f, 0.8017837f, 0.2672612f};
    D3DShadow_SetLight(&D);
    ShadowMeshBuilder tBuilder;
    for (int b = 0; b < BENCH_BONES; b++) {
        tBuilder.BeginPart(b);
        tBuilder.AddBox(0, 0, 0, 600.0f + 40.0f * (float)b);
        tBuilder.EndPart();
    }
    const ModelFileMesh& tMesh = tBuilder.tMesh;

    long nEdges = 0;
    std::vector<float> avVertex;
    std::vector<uint16> anIndex;
    for (int f = 0; f < BENCH_FRAMES; f++) nEdges += Bench_Plain(tMesh, D, &avVertex, &anIndex, f);
    int nDropped = 0;
    auto Ours = [&] {
        for (int f = 0; f < BENCH_FRAMES; f++) {
            D3DShadow_ResetCounts();
            for (int m = 0; m < BENCH_MODELS; m++)
                for (int b = 0; b < BENCH_BONES; b++) {
                    Vector3d tPos;
                    Matrix3 tRot;
                    Bench_BoneFrame(m, b, f, &tPos, &tRot);
                    D3DShadowFrame tFrame;
                    D3DShadow_SetObjectFrame(&tFrame, &tPos, &tRot);
                    nDropped += !D3DShadow_BuildPart(&tMesh, &tMesh.atShadowMesh[(size_t)b], &tFrame, BENCH_EXTRUSION);
                }
            D3DShadow_Flush();
        }
    };
    long nSink = 0;
    auto Plain = [&] {
        for (int f = 0; f < BENCH_FRAMES; f++) nSink += Bench_Plain(tMesh, D, &avVertex, &anIndex, f) + anIndex.back();
    };
    // The two in turn over 5 rounds, ns per silhouette edge.
    auto EdgeNs = [&](auto&& pfRun) {
        auto tStart = Clock::now();
        pfRun();
        return std::chrono::duration<double>(Clock::now() - tStart).count() * 1e9 / (double)nEdges;
    };
    std::vector<double> avOursNs, avPlainNs;
    for (int nRound = 0; nRound < 5; nRound++) {
        avOursNs.push_back(EdgeNs(Ours));
        avPlainNs.push_back(EdgeNs(Plain));
    }
    nDropped /= 5;
    double vOursNs = Median(avOursNs), vPlainNs = Median(avPlainNs);
    printf("shadow volumes, %d boned models of %d parts a frame, %d frames, %ld silhouette edges (%d parts dropped)\n",
           BENCH_MODELS, BENCH_BONES, BENCH_FRAMES, nEdges, nDropped);
    printf("  shadow buffer on the null device: %8.2f ns per silhouette edge\n", vOursNs);
    printf("  plain loop into an array:         %8.2f ns per silhouette edge\n", vPlainNs);
    printf("  aim: within 2%s\n", nSink == 42 ? " " : "");
    PrintPair("  shadow buffer / plain loop", avOursNs, avPlainNs, "ns/edge");
    D3DShadow_Unregister();
    TransContext_Exit();
    Display_Close();
    RenderQueue_FreeBuffer();
    return 0;
}
