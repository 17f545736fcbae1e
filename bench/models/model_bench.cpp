// Model loading benchmark. Prints the figure next to its reference from the same run and their
// ratio (ours / reference: within 2 is the aim):
//  - a package of 200 generated cylinders of about 2,000 triangles each (converted by zarvel in a
//    scratch folder when the benchmark starts) loaded by MTP_LoadFile and put into static vertex
//    buffers and index buffers on the null device (InitModels), then freed;
//  - the floor: the package's files read whole and their bytes copied once into a vertex buffer.
// Rounds of the two in turn; prints the medians and the ratio pair by pair (min / median / max).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "render/d3d/d3dmodel.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtask.h"
#include "../bench_models.h"
#include "../bench_process.h"



#define BENCH_MODELS 200

static bool Bench_MakePackage(void) {
    std::string zScript = "SetTargetPlatform(\"PC\");\nSetModelDirectory(\"models\");\nSetTextureDirectory(\"textures\");\n";
    for (int i = 0; i < BENCH_MODELS; i++) {
        char zName[16];
        snprintf(zName, sizeof(zName), "m%03d", i);
        // 500 segments: 1,000 side triangles and 1,000 in the two caps.
        std::string zCommand = std::string("python3 ") + ZUL_MODELGEN + " " + zName + ".mef cyl:0.5,2,500@0," +
                               std::to_string(i) + ",0:metal";
        if (system(zCommand.c_str()) != 0) return false;
        zScript += std::string("CreateCompleteModelRigid(\"") + zName + "\");\n";
    }
    zScript += "BuildStatic(\"bench\");\n";
    return BenchModels_Convert(zScript);
}

static std::vector<char> Bench_Read(const char* zPath) {
    std::vector<char> an;
    FILE* pt = fopen(zPath, "rb");
    if (!pt) return an;
    fseek(pt, 0, SEEK_END);
    an.resize((size_t)ftell(pt));
    fseek(pt, 0, SEEK_SET);
    if (fread(an.data(), 1, an.size(), pt) != an.size()) an.clear();
    fclose(pt);
    return an;
}

int main(void) {
    char zTemplate[] = "/tmp/zulmodelbench.XXXXXX";
    if (!BenchModels_Open(zTemplate, Bench_MakePackage, "200 models")) return 1;

    uint32 nTriangles = 0, nVertices = 0;
    auto Ours = [&] {
        MTPFile* ptFile = MTP_LoadFile("bench");
        RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetInitModelsMethod(), nullptr);
        nTriangles = nVertices = 0;
        for (MTPMesh* ptMesh : ptFile->atMesh) {
            nTriangles += ptMesh->ptHeader->tFile.nFaces;
            nVertices += ptMesh->ptHeader->tFile.nVertices;
        }
        MTP_FreeFile(ptFile);
        RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetDeinitModelsMethod(), nullptr);
        Resource_DeleteAll();
    };

    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    auto Floor = [&] {
        std::vector<char> anPackage = Bench_Read("bench.mtp"), anModels = Bench_Read("models/bench.res");
        IDirect3DVertexBuffer8* ptBuffer = nullptr;
        UINT nBytes = (UINT)(anPackage.size() + anModels.size());
        ptDevice->CreateVertexBuffer(nBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT, &ptBuffer);
        BYTE* pn = nullptr;
        ptBuffer->Lock(0, nBytes, &pn, 0);
        memcpy(pn, anPackage.data(), anPackage.size());
        memcpy(pn + anPackage.size(), anModels.data(), anModels.size());
        ptBuffer->Unlock();
        ptBuffer->Release();
    };
    // A warm-up of each, then rounds of the two in turn.
    auto Ms = [](auto&& pfRun) {
        auto t0 = std::chrono::steady_clock::now();
        pfRun();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    Ms(Ours), Ms(Floor);
    std::vector<double> avOurs, avFloor;
    for (int i = 0; i < 9; i++) {
        avOurs.push_back(Ms(Ours));
        avFloor.push_back(Ms(Floor));
    }
    printf("Package of %d models, %u triangles, %u vertices:\n", BENCH_MODELS, nTriangles, nVertices);
    printf("  load into buffers (MTP_LoadFile, InitModels): %8.2f ms (median)\n", Median(avOurs));
    printf("  floor (read the files, copy once):             %8.2f ms (median)\n", Median(avFloor));
    printf("  the floor is no lower bound: it reads both files through stdio into fresh zero-filled vectors and\n"
           "  makes one new buffer each round, work ours does not do the same way, so ours can come under it\n");
    PrintPair("model load / floor", avOurs, avFloor, "ms");

    StartupPrefix::Stop();
    std::error_code tError;
    std::filesystem::remove_all(zTemplate, tError);
    return 0;
}
