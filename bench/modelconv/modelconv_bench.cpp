// Times the model-building steps of the converter on a generated terrain of 50,000 triangles.
// A model holds at most 20,000 faces, so the terrain is cut into three models of 20,000, 20,000
// and 10,000 triangles, converted together by one zarvel run. The plain conversion is the same
// models converted as a second level of detail, which carries no collision meshes; the two run in
// turn, many times, and the collision meshes cost the difference within each pair. Then the sphere-tree builder runs in the process over all 50,000
// triangles at once, and beside the plain scheme (every step scans every node) on the 20,000
// triangles of one model, where the two must build identical trees.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <filesystem>

#include "../bench_process.h"
#include "converter/mesh/spheretree.h"

static const int kColumns = 250, kRows = 100;          // quads: 250 x 100 x 2 = 50,000 triangles
static const int kPartRows[3][2] = {{0, 40}, {40, 80}, {80, 100}};

static void Put(const std::string& zPath, const std::string& zData) { std::ofstream(zPath, std::ios::binary) << zData; }

static float Height(int x, int y) { return (float)(sin(x * 0.31) * cos(y * 0.23) * 2.0 + sin(x * 0.05 + y * 0.07) * 6.0); }

// The description of rows [nFirst, nEnd) of the terrain.
static std::string Part(int nFirst, int nEnd) {
    std::string z = "Material(0, \"ground\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\nNormal(0, 0,1,0, 0,0,0,0);\n";
    char zLine[256];
    for (int y = nFirst; y <= nEnd; y++)
        for (int x = 0; x <= kColumns; x++) {
            snprintf(zLine, sizeof(zLine), "Vertex(%d, %d, %g, %d);\n", (y - nFirst) * (kColumns + 1) + x, x, Height(x, y), y);
            z += zLine;
        }
    int nFace = 0;
    for (int y = 0; y < nEnd - nFirst; y++)
        for (int x = 0; x < kColumns; x++) {
            int a = y * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
            snprintf(zLine, sizeof(zLine), "Face(%d, %d,%d,%d, 0,0,0, 0);\nFace(%d, %d,%d,%d, 0,0,0, 0);\n", nFace, a, b, d,
                     nFace + 1, a, d, c);
            z += zLine;
            nFace += 2;
        }
    return z;
}

// The corners of every triangle of rows [nFirst, nEnd), 9 floats each.
static std::vector<float> Corners(int nFirst, int nEnd) {
    std::vector<float> at;
    auto Corner = [&](int x, int y) {
        at.push_back((float)x);
        at.push_back(Height(x, y));
        at.push_back((float)y);
    };
    for (int y = nFirst; y < nEnd; y++)
        for (int x = 0; x < kColumns; x++) {
            Corner(x, y), Corner(x + 1, y), Corner(x + 1, y + 1);
            Corner(x, y), Corner(x + 1, y + 1), Corner(x, y + 1);
        }
    return at;
}

// One run of a zarvel script in the current folder, its output folder removed outside the clock;
// the wall time in seconds, negative when zarvel failed.
static double TimeZarvel(const char* zScript) {
    std::filesystem::remove_all("out");
    RunTime t = RunOnce({ZARVEL_PROGRAM, "-TempPath=out/", zScript});
    return t.vWallMs < 0 ? -1.0 : t.vWallMs / 1000.0;
}

template <typename F> static double TimeOnce(F fWork) {
    auto tStart = std::chrono::steady_clock::now();
    fWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

static int Depth(const std::vector<SphereNode>& atPool, int32 iNode) {
    if (atPool[(size_t)iNode].iFace >= 0) return 1;
    return 1 + std::max(Depth(atPool, atPool[(size_t)iNode].iChildA), Depth(atPool, atPool[(size_t)iNode].iChildB));
}

static int CollisionMeshes(const std::string& zFolder) {
    std::string zPlain = "SetTargetPlatform(\"PC\");\n", zCollision = zPlain;
    for (int i = 0; i < 3; i++) {
        std::string zName = std::string("terrain") + (char)('a' + i);
        std::string zText = Part(kPartRows[i][0], kPartRows[i][1]);
        Put(zFolder + "/" + zName + ".mef", zText);
        Put(zFolder + "/" + zName + "_2.mef", zText);
        zCollision += "CreateModelRigidNotVirtual(\"" + zName + "\");\n";
        zPlain += "CreateCompleteModelRigid(\"" + zName + "_2\");\n";
    }
    Put(zFolder + "/plain.qsc", zPlain);
    Put(zFolder + "/collision.qsc", zCollision);
    if (chdir(zFolder.c_str()) != 0) return 1;
    const int nPairs = 9;
    std::vector<double> avPlain, avCollision, avBuild;
    for (int i = 0; i < nPairs + 1; i++) {
        double vPlain = TimeZarvel("plain.qsc"), vCollision = TimeZarvel("collision.qsc");
        if (vPlain < 0 || vCollision < 0) {
            fprintf(stderr, "modelconv_bench: zarvel failed\n");
            return 1;
        }
        if (i == 0) continue;  // warm-up
        avPlain.push_back(vPlain);
        avCollision.push_back(vCollision);
        avBuild.push_back(std::max(0.0, vCollision - vPlain) / vPlain);
    }
    Spread tBuild = SpreadOf(avBuild);
    printf("Collision meshes, zarvel, 50000 triangles in 3 models, %d pairs of whole processes in turn:\n", nPairs);
    PrintPair("  with collision meshes / plain", avCollision, avPlain, "s");
    printf("  collision-mesh building (the difference in each pair) / plain conversion: %.2f min %.2f median %.2f max "
           "(aim: at most 3)\n",
           tBuild.vMin, tBuild.vMedian, tBuild.vMax);
    return 0;
}

static void SphereTrees(void) {
    std::vector<float> atAll = Corners(0, kRows), atPart = Corners(0, 40);
    std::vector<SphereNode> atPool;
    double vAll = TimeOnce([&] { SphereTree_Build(&atPool, atAll, "terrain"); });
    int nDepth = Depth(atPool, (int32)atPool.size() - 1);
    printf("Sphere tree in the process:\n");
    printf("  fast builder, %zu triangles               %7.3f s (tree depth %d)\n", atAll.size() / 9, vAll, nDepth);
    std::vector<SphereNode> atFast, atPlain;
    double vFast = TimeOnce([&] { SphereTree_Build(&atFast, atPart, "part"); });
    double vPlainScheme = TimeOnce([&] { SphereTree_BuildReference(&atPlain, atPart, "part"); });
    bool isSame = atFast.size() == atPlain.size();
    for (size_t i = 0; isSame && i < atFast.size(); i++)
        isSame = memcmp(&atFast[i].tSphere, &atPlain[i].tSphere, sizeof(Sphere)) == 0 &&
                 atFast[i].iChildA == atPlain[i].iChildA && atFast[i].iChildB == atPlain[i].iChildB;
    printf("  %zu triangles: fast builder %.4f s, plain scheme %.3f s (%s trees)\n", atPart.size() / 9, vFast,
           vPlainScheme, isSame ? "identical" : "DIFFERENT");
}

int main() {
    char zDir[] = "/tmp/zulmodelconvbench.XXXXXX";
    if (!mkdtemp(zDir)) return 1;
    std::string zFolder = zDir;
    int nResult = CollisionMeshes(zFolder);
    SphereTrees();
    std::system(("rm -rf " + zFolder).c_str());
    return nResult;
}
