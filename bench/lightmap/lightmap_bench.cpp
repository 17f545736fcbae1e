// Times the lightmap model output of a generated level mesh beside the plain rigid output of the
// same mesh, in the same run and process. The mesh is a bumpy ground of 2 m quads whose texture
// repeats every 8 quads, so its seams cut it into charts of 16 m, as a level's floor is; the last
// case repeats it on every quad, 10,000 small charts, as the sides of many boxes give. A
// description script holds at most 20,000 faces, so the model record is filled directly; both
// outputs then run exactly as a conversion runs them (file written, statistics printed).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "converter/mesh/convert.h"
#include "converter/mesh/output.h"
#include "converter/zarvelapi.h"
#include "converter/zvmain.h"
#include "../bench_process.h"

static void Quiet(const char*, va_list) {}

// A record of kind eType holding a ground of nx by ny quads (2 triangles each), its texture
// repeated every nTile quads.
static Convert* MakeGround(int32 eType, int32 nx, int32 ny, int32 nTile) {
    Convert* ptConvert = Convert_New(eType, "ground", "ground.mef");
    const float m = 4096.0f;
    int32 nVertices = (nx + 1) * (ny + 1), nFaces = 2 * nx * ny;
    ptConvert->atInternalVertex.assign((size_t)nVertices, InternalVertex{});
    ptConvert->atInternalFace.assign((size_t)nFaces, InternalFace{});
    for (int32 y = 0; y <= ny; y++)
        for (int32 x = 0; x <= nx; x++) {
            int32 i = y * (nx + 1) + x;
            InternalVertex* ptVertex = &ptConvert->atInternalVertex[(size_t)i];
            ptVertex->tPosition[0] = 2.0f * m * (float)x;
            ptVertex->tPosition[1] = m * sinf(0.3f * (float)x) * cosf(0.2f * (float)y);
            ptVertex->tPosition[2] = 2.0f * m * (float)y;
            ptVertex->isDefined = 1;
            for (int32& iOutput : ptVertex->aiOutputVertex) iOutput = -1;
            ptConvert->tInternalVertexList.push_back(i);
        }
    InternalNormal* ptNormal = &ptConvert->atInternalNormal[0];
    ptNormal->tNormal[1] = 1.0f;
    ptNormal->isDefined = 1;
    ptConvert->tInternalNormalList.push_back(0);
    InternalMaterial* ptMaterial = &ptConvert->atInternalMaterial[0];
    ptMaterial->isDefined = 1;
    ptMaterial->nSurfaceNumber = ptMaterial->nPortal = -1;
    ptMaterial->iDiffuseTexture = 0;
    ptMaterial->iBumpTexture = ptMaterial->iReflectionTexture = -1;
    ptConvert->tInternalMaterialList.push_back(0);
    int32 iFace = 0;
    for (int32 y = 0; y < ny; y++)
        for (int32 x = 0; x < nx; x++) {
            int32 a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
            int32 aai[2][3] = {{a, b, d}, {a, d, c}};
            for (auto& ai : aai) {
                InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
                for (int32 k = 0; k < 3; k++) {
                    int32 vx = ai[k] % (nx + 1), vy = ai[k] / (nx + 1);
                    ptFace->aiVertex[k] = ai[k];
                    ptFace->atUV[k][0] = (float)(vx - x / nTile * nTile) / (float)nTile;
                    ptFace->atUV[k][1] = 1.0f - (float)(vy - y / nTile * nTile) / (float)nTile;
                    ptFace->aiPrimaryVertex[k] = -1;
                }
                ptFace->isVisible = ptFace->isCollision = ptFace->isDefined = 1;
                ptFace->nPortal = ptFace->iLightmap = ptFace->iLightmapPage = ptFace->iFaceGroup = -1;
                ptConvert->tInternalFaceList.push_back(iFace++);
            }
        }
    return ptConvert;
}

// One output of a fresh record, in seconds; its lightmap count.
static double TimeOutput(int32 eType, int32 nx, int32 ny, int32 nTile, int32* pnLightmaps) {
    Convert* ptConvert = MakeGround(eType, nx, ny, nTile);
    auto tStart = std::chrono::steady_clock::now();
    int isWritten = Output_WriteModel(ptConvert, "LOCAL:ground.mex");
    double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    *pnLightmaps = ptConvert->nLightmaps;
    Convert_Delete(ptConvert);
    if (!isWritten) {
        fprintf(stderr, "lightmap_bench: the model was not written\n");
        exit(1);
    }
    return v;
}

int main() {
    char zDir[] = "/tmp/zullightmapbench.XXXXXX";
    if (!mkdtemp(zDir) || chdir(zDir) != 0) return 1;
    Zarvel_Init();
    zvSetMessageCallback(Quiet);
    printf("Lightmap model of a generated ground (in-process output, 3 rounds of the two in turn, medians):\n");
    printf("  unlike work: the plain rigid conversion cuts no charts and packs and writes no lightmaps\n");
    struct Size {
        int32 nx, ny, nTile;
    };
    // A model holds at most 20,000 faces (and 16-bit vertex indices), so the 50,000-triangle ground
    // is three models, as a level would cut it: two of 100 x 100 squares and one of 50 x 100.
    struct Case {
        std::vector<Size> atPart;
    };
    const Case atCase[] = {{{{100, 100, 8}}}, {{{100, 100, 8}, {100, 100, 8}, {50, 100, 8}}}, {{{100, 100, 1}}}};
    for (const Case& tCase : atCase) {
        int32 nTriangles = 0, nCharts = 0;
        std::vector<double> avPlain, avLightmap;
        for (int nRound = 0; nRound < 3; nRound++) {
            double vPlain = 0, vLightmap = 0;
            nTriangles = nCharts = 0;
            for (Size tSize : tCase.atPart) {
                int32 nLightmaps = 0;
                vPlain += TimeOutput(CONVERT_TYPE_RIGID, tSize.nx, tSize.ny, tSize.nTile, &nLightmaps);
                vLightmap += TimeOutput(CONVERT_TYPE_LIGHTMAP, tSize.nx, tSize.ny, tSize.nTile, &nLightmaps);
                nTriangles += 2 * tSize.nx * tSize.ny;
                nCharts += nLightmaps;
            }
            avPlain.push_back(vPlain);
            avLightmap.push_back(vLightmap);
        }
        printf("  %6d triangles in %d model%s, %5d charts: lightmap model %.3f s   plain rigid conversion %.3f s"
               "   (aim: at most 3x)\n",
               nTriangles, (int)tCase.atPart.size(), tCase.atPart.size() > 1 ? "s" : "", nCharts, Median(avLightmap),
               Median(avPlain));
        PrintPair("    lightmap model / plain rigid", avLightmap, avPlain, "s");
        fflush(stdout);
    }
    Zarvel_ExitModules();
    std::system((std::string("rm -rf ") + zDir).c_str());
    return 0;
}
