// Times zarvel converting generated models from outside, and measures how well the face order of
// our render meshes uses a vertex cache. The models are grids of quads on a bumpy surface whose
// faces the description lists in a shuffled order, so the order in the file is the converter's
// own. The miss ratio (vertex-cache misses per triangle, FIFO cache of 16 and 32 entries) of our
// FACE chunk is printed beside meshoptimizer's vertex-cache order of the same index buffer. Each
// conversion runs in turn with a floor (the shell copying the description) over rounds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_process.h"

#ifdef HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

static void Put(const std::string& zPath, const std::string& zData) { std::ofstream(zPath, std::ios::binary) << zData; }

static std::string Get(const std::string& zPath) {
    std::ifstream tIn(zPath, std::ios::binary);
    std::stringstream tOut;
    tOut << tIn.rdbuf();
    return tOut.str();
}

// A grid of nSide x nSide quads (2 triangles each), faces in a shuffled order.
static std::string Grid(int nSide) {
    std::string z = "Material(0, \"ground\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\nNormal(0, 0,1,0, 0,0,0,0);\n";
    char zLine[256];
    for (int y = 0; y <= nSide; y++)
        for (int x = 0; x <= nSide; x++) {
            snprintf(zLine, sizeof(zLine), "Vertex(%d, %d, %g, %d);\n", y * (nSide + 1) + x, x, sin(x * 0.3) * cos(y * 0.2), y);
            z += zLine;
        }
    std::vector<int> aiOrder(2 * nSide * nSide);
    for (size_t i = 0; i < aiOrder.size(); i++) aiOrder[i] = (int)i;
    uint32_t nSeed = 12345;
    for (size_t i = aiOrder.size(); i > 1; i--) {
        nSeed = nSeed * 1664525u + 1013904223u;
        std::swap(aiOrder[i - 1], aiOrder[(nSeed >> 8) % i]);
    }
    int nFace = 0;
    for (int iTriangle : aiOrder) {
        int q = iTriangle / 2, x = q % nSide, y = q / nSide;
        int a = y * (nSide + 1) + x, b = a + 1, c = a + nSide + 1, d = c + 1;
        int ai[3] = {a, b, d};
        if (iTriangle % 2) ai[1] = d, ai[2] = c;
        snprintf(zLine, sizeof(zLine), "Face(%d, %d,%d,%d, 0,0,0, 0);\n", nFace, ai[0], ai[1], ai[2]);
        z += zLine;
        float u[3], v[3];
        for (int k = 0; k < 3; k++) {
            u[k] = (float)(ai[k] % (nSide + 1)) / (float)nSide;
            v[k] = (float)(ai[k] / (nSide + 1)) / (float)nSide;
        }
        snprintf(zLine, sizeof(zLine), "UV(%d, %g,%g, %g,%g, %g,%g);\n", nFace, u[0], v[0], u[1], v[1], u[2], v[2]);
        z += zLine;
        nFace++;
    }
    return z;
}

// The FACE chunk of a model file: found by its bytes "ECAF" and read field by field.
static std::vector<unsigned> Faces(const std::string& zFile, unsigned* pnVertices) {
    std::vector<unsigned> aiIndex;
    size_t n = zFile.find("ECAF");
    if (n == std::string::npos || n + 16 > zFile.size()) return aiIndex;
    auto U32 = [&](size_t i) {
        return (uint32_t)(uint8_t)zFile[i] | ((uint32_t)(uint8_t)zFile[i + 1] << 8) |
               ((uint32_t)(uint8_t)zFile[i + 2] << 16) | ((uint32_t)(uint8_t)zFile[i + 3] << 24);
    };
    uint32_t nSize = U32(n + 4);
    size_t nData = n + 16;
    if (nData + nSize > zFile.size()) return aiIndex;
    *pnVertices = 0;
    for (size_t i = 0; i + 1 < nSize; i += 2) {
        unsigned iVertex = (uint8_t)zFile[nData + i] | ((unsigned)(uint8_t)zFile[nData + i + 1] << 8);
        aiIndex.push_back(iVertex);
        *pnVertices = std::max(*pnVertices, iVertex + 1);
    }
    return aiIndex;
}

// Misses per triangle of a FIFO vertex cache of nCache entries.
static double MissRatio(const std::vector<unsigned>& aiIndex, unsigned nVertices, int nCache) {
    std::vector<long> anTime(nVertices, -1000000);
    long nNow = 0, nMisses = 0;
    for (unsigned i : aiIndex) {
        if (nNow - anTime[i] > nCache) {
            nMisses++;
            anTime[i] = nNow++;
        }
    }
    return aiIndex.empty() ? 0.0 : (double)nMisses / (double)(aiIndex.size() / 3);
}

// One whole command through the shell, in seconds, or a negative time when it failed.
static double RunSeconds(const std::string& zCommand) {
    auto tStart = std::chrono::steady_clock::now();
    if (std::system(zCommand.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

int main() {
    char zDir[] = "/tmp/zulmeshbench.XXXXXX";
    if (!mkdtemp(zDir)) return 1;
    std::string zFolder = zDir;
    printf("Model conversion (zarvel, whole process, 3 rounds in turn with its floor):\n");
    printf("  the floor is the shell copying the description into the output folder (the process start\n"
           "  and the bytes read and written); zarvel parses it, orders the faces and writes the model more\n");
    std::vector<unsigned> aiLast;
    unsigned nLastVertices = 0;
    for (int nSide : {25, 50, 71, 100}) {
        std::string zName = "grid" + std::to_string(nSide);
        Put(zFolder + "/" + zName + ".mef", Grid(nSide));
        Put(zFolder + "/" + zName + ".qsc",
            "SetTargetPlatform(\"PC\");\nCreateModelRigidNotVirtual(\"" + zName + "\");\n");
        std::string zOurs = "cd " + zFolder + " && rm -rf out && " + ZARVEL_PROGRAM + " -TempPath=out/ " + zName +
                            ".qsc >/dev/null 2>&1";
        std::string zFloor = "cd " + zFolder + " && rm -rf copy && mkdir copy && cat " + zName + ".mef > copy/" +
                             zName + ".mef";
        std::vector<double> avOurs, avFloor;
        for (int nRound = 0; nRound < 3; nRound++) {
            double vOurs = 0, vFloor = 0;
            if (nRound % 2 == 0) {
                vOurs = RunSeconds(zOurs);
                vFloor = RunSeconds(zFloor);
            } else {
                vFloor = RunSeconds(zFloor);
                vOurs = RunSeconds(zOurs);
            }
            if (vOurs < 0 || vFloor < 0) {
                fprintf(stderr, "mesh_bench: %s failed on %s\n", vOurs < 0 ? "zarvel" : "the copy", zName.c_str());
                return 1;
            }
            avOurs.push_back(vOurs * 1e3);
            avFloor.push_back(vFloor * 1e3);
        }
        int nTriangles = 2 * nSide * nSide;
        char zLabel[64];
        snprintf(zLabel, sizeof(zLabel), "  %6d triangles / copy floor", nTriangles);
        PrintPair(zLabel, avOurs, avFloor, "ms");
        printf("    %.2f us per triangle\n", Median(avOurs) * 1e3 / nTriangles);
        aiLast = Faces(Get(zFolder + "/out/" + zName + ".mex"), &nLastVertices);
    }
    printf("Vertex-cache misses per triangle, %zu triangles, %u vertices (one count, lower is better):\n",
           aiLast.size() / 3, nLastVertices);
    for (int nCache : {16, 32}) {
        std::vector<double> avOurs = {MissRatio(aiLast, nLastVertices, nCache)};
        char zLabel[64];
#ifdef HAVE_MESHOPTIMIZER
        std::vector<unsigned> aiOptimised(aiLast.size());
        meshopt_optimizeVertexCacheFifo(aiOptimised.data(), aiLast.data(), aiLast.size(), nLastVertices, (unsigned)nCache);
        std::vector<double> avTheirs = {MissRatio(aiOptimised, nLastVertices, nCache)};
        snprintf(zLabel, sizeof(zLabel), "  FIFO %2d / meshoptimizer", nCache);
        PrintPair(zLabel, avOurs, avTheirs, "misses/triangle");
#else
        printf("  FIFO %2d  ours %.3f  meshoptimizer: not installed (libmeshoptimizer-dev)\n", nCache, avOurs[0]);
#endif
    }
    std::system(("rm -rf " + zFolder).c_str());
    return 0;
}
