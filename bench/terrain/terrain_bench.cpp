// Terrain benchmark: the renderer's frames along a camera path over 1024 x 1024 hills on the null
// device, beside the whole grid submitted as one buffer; random height queries and traces.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "environment/terrain.h"
#include "environment/terrainquery.h"
#include "environment/terrainrender.h"
#include "environment/terrainshaders.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "../bench_process.h"
#include "../bench_alloc.h"  // every allocation through new is counted, to show the queries make none


namespace {

// Loads a one-terrain level from a script written to a temporary folder, opens a null device, and
// times two ways of drawing the same camera frames. Each Camera record goes first to the terrain
// renderer and then supplies the camera position, view direction and fog for the full-grid
// reference, so the two timings pair up frame by frame. Height queries and line traces follow on
// the same loaded terrain, with allocation counters read before and after them. Start-up, level,
// device and shaders must exist in that order before the first frame, and the teardown at the end
// releases them.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The parameter declarations come before the Task_New calls that rely on them. A width of 4096
// over 1024 samples gives the 4 m spacing that the reference grid in main repeats, and material
// IDs 0 and 1 are the two that Camera looks up.
const char kLevel[] =
    "Task_DeclareParameters(\"Terrain\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\", \"World height\", "
    "\"Real32\");\n"
    "Task_DeclareParameters(\"TerrainMap\", \"ID\", \"Int32\", \"Map width\", \"Int32\", \"Map height\", \"Int32\", "
    "\"World width\", \"Real32\", \"World height\", \"Real32\");\n"
    "Task_DeclareParameters(\"TerrainMaterial\", \"ID\", \"Int32\", \"Texture scale\", \"Real32\");\n"
    "Task_New(1, \"Terrain\", \"ground\", 0, 0, 0, 4096, 4096,\n"
    "  Task_New(-1, \"TerrainMap\", \"\", 7, 1024, 1024, 4096, 4096),\n"
    "  Task_New(-1, \"TerrainMaterial\", \"\", 0, 16), Task_New(-1, \"TerrainMaterial\", \"\", 1, 40));\n";

// The camera at step i of 60 along a diagonal flight 80 m above the ground, looking ahead and down.
TerrainDrawRecord Camera(Terrain* ptTerrain, int i) {
    TerrainDrawRecord t = {};
    t.ptTerrain = ptTerrain;
    // World units are 4096 to the metre. Step 0 is at (-1500, -1200) m and step 59 at (1450, 1160)
    // m. vGround starts at 0, so it holds a value whatever the height query does.
    double x = (-1500 + 50.0 * i) * 4096.0, y = (-1200 + 40.0 * i) * 4096.0, vGround = 0;
    Terrain_GetHeightAt(&vGround, x, y);
    t.tCamera = {(float)x, (float)y, (float)(vGround + 80 * 4096.0)};
    // The heading 0.6 : 0.48 equals the path's 50 : 40, so the camera looks along its flight.
    // Dividing by the length, about 0.825, gives a unit vector pitched roughly 21 degrees down.
    float fx = 0.6f, fy = 0.48f, fz = -0.3f, l = std::sqrt(fx * fx + fy * fy + fz * fz);
    t.tForward = {fx / l, fy / l, fz / l};
    float rl = std::sqrt(fy * fy + fx * fx);
    // Right is forward crossed with the world's z axis, which keeps it horizontal and the view
    // free of roll. A vertical view would make rl zero, so fx and fy must not both be 0.
    t.tRight = {fy / rl, -fx / rl, 0};
    const Vector3 &f = t.tForward, &r = t.tRight;
    // Right crossed with forward: both are unit length and perpendicular, so up needs no
    // normalising, and its z comes out positive, about 0.93.
    t.tUp = {r.vY * f.vZ - r.vZ * f.vY, r.vZ * f.vX - r.vX * f.vZ, r.vX * f.vY - r.vY * f.vX};
    // Half-angle tangents of 1 and 0.75 give a 90 degree horizontal view in the 4:3 shape of the
    // 640 x 480 back buffer.
    t.vTanHalfX = 1.0f;
    t.vTanHalfY = 0.75f;
    t.vQuality = TerrainRender_Quality(0.2f, 0.5f, 1.0f);
    t.vFogDensity = 1.0f / (2000 * 4096.0f);
    t.nMaterials = 2;
    t.abMaterialOrder[0] = 0, t.abMaterialOrder[1] = 1;
    t.aptMaterial[0] = Terrain_FindMaterial(ptTerrain, 0);
    t.aptMaterial[1] = Terrain_FindMaterial(ptTerrain, 1);
    // Called last because it works on the record itself, whose camera fields must be filled by
    // now. The distances are 1 m and 10,000 m.
    TerrainRender_MakeClip(&t, 4096.0f, 4096.0f * 10000.0f);
    return t;
}

}  // namespace

int main() {
    // mkdtemp replaces the X's in place, so this must be a writable array; the resulting name is
    // used again for the clean-up.
    char zTemp[] = "/tmp/terrainbench.XXXXXX";
    if (!mkdtemp(zTemp)) return 1;
    std::filesystem::path tOld = std::filesystem::current_path();
    std::filesystem::current_path(zTemp);
    std::filesystem::create_directory_symlink(ZUL_BENCH_HEIGHTMAPS, "heightmaps");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Level_RunScript reads it.
    std::ofstream("objects.qsc") << kLevel;
    // The game's start-up on to the terrain's types, past the object types and the parameter and
    // task-file modules.
    if (!StartupPrefix::Start("Terrain_RegisterTaskTypes")) {
        printf("the start-up did not reach the terrain\n");
        return 1;
    }
    File_RegisterAlias("MISSION:", "LOCAL:");
    World* ptWorld = World_Create(256);
    World_ptCurrentWorld = ptWorld;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    // The script has a single top-level task, the terrain, and the cast relies on the task being
    // the first part of Terrain.
    Terrain* ptTerrain = reinterpret_cast<Terrain*>(Level_RunScript("objects.qsc", ptRoot, 0));
    if (!ptTerrain) {
        printf("the level did not load: %s\n", Level_GetLastError());
        return 1;
    }
    ptTerrain->isLightmapOutdated = 0;

    D3D8_SetBackend("null");
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    // With recording off, the device's call log adds nothing to the timings.
    D3D8_SetRecording(0);
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS tParams{};
    tParams.BackBufferWidth = 640, tParams.BackBufferHeight = 480, tParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    tParams.BackBufferCount = 1, tParams.SwapEffect = D3DSWAPEFFECT_DISCARD, tParams.Windowed = 1;
    IDirect3DDevice8* ptDevice = nullptr;
    ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams, &ptDevice);
    TerrainShaders_CreateOn(ptDevice);

    // ---- frames along the path, each beside the full grid as one buffer ------------------------
    const int nFrames = 60;
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[0];
    const UINT w = 1024, nGridTriangles = 2 * (w - 1) * (w - 1);
    IDirect3DVertexBuffer8* ptVertices = nullptr;
    IDirect3DIndexBuffer8* ptIndices = nullptr;
    ptDevice->CreateVertexBuffer(w * w * 16, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &ptVertices);
    // The grid's 1,048,576 vertices are beyond the reach of 16-bit indices, hence 4 bytes each and
    // D3DFMT_INDEX32.
    ptDevice->CreateIndexBuffer(nGridTriangles * 3 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ptIndices);
    BYTE* pb = nullptr;
    ptIndices->Lock(0, 0, &pb, 0);
    uint32_t* pn = reinterpret_cast<uint32_t*>(pb);
    for (UINT i = 0; i + 1 < w; i++)
        for (UINT j = 0; j + 1 < w; j++) {
            uint32_t a = i * w + j;
            // Two triangles with the same winding share the diagonal from a + 1 to a + w. For i =
            // 1, j = 2, a is 1026, giving 1026, 1027, 2050 and 2050, 1027, 2051.
            const uint32_t an[6] = {a, a + 1, a + w, a + w, a + 1, a + w + 1};
            memcpy(pn, an, sizeof(an));
            pn += 6;
        }
    ptIndices->Unlock();
    long nTriangles = 0, nMaxTriangles = 0;
    std::vector<double> avTerrain, avGrid;  // ms per frame, frame by frame, the two in turn
    for (int i = 0; i < nFrames; i++) {
        // Built before the clock starts, so its ground query and material lookups are not charged
        // to the renderer.
        TerrainDrawRecord t = Camera(ptTerrain, i);
        double t0 = Now();
        TerrainRender_Draw(&t);
        avTerrain.push_back((Now() - t0) * 1e3);
        long n = TerrainRender_GetStats()->nTriangles;
        nTriangles += n;
        nMaxTriangles = std::max(nMaxTriangles, n);
        t0 = Now();
        // Each frame writes every vertex (position relative to the camera's fog plane) and draws once.
        ptVertices->Lock(0, 0, &pb, D3DLOCK_DISCARD);
        float* pv = reinterpret_cast<float*>(pb);
        for (UINT k = 0; k < w * w; k++) {
            // k runs row by row, matching the index buffer: k = 1026 is column 2, row 1, so x is 8
            // m and y is 4 m.
            float x = (float)((k % w) * 4.0 * 4096.0), y = (float)((k / w) * 4.0 * 4096.0), z = ptMap->pvHeights[k];
            // Depth along the view direction, not straight-line distance; the fog factor below is
            // 1 at the camera's plane and about 0.37 at 2000 m.
            float d = t.tForward.vX * (x - t.tCamera.vX) + t.tForward.vY * (y - t.tCamera.vY) + t.tForward.vZ * (z - t.tCamera.vZ);
            pv[0] = x, pv[1] = y, pv[2] = z, pv[3] = std::exp(-d * t.vFogDensity);
            pv += 4;
        }
        ptVertices->Unlock();
        ptDevice->SetVertexShader(TerrainShaders_GetShader(6));
        ptDevice->SetStreamSource(0, ptVertices, 16);
        ptDevice->SetIndices(ptIndices, 0);
        ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, w * w, 0, nGridTriangles);
        avGrid.push_back((Now() - t0) * 1e3);
    }
    double vTerrainMs = Median(avTerrain), vGridMs = Median(avGrid);
    printf("terrain frames: %d along the path, %.2f ms CPU per frame (median), %ld triangles per frame on average (%ld at most)\n",
           nFrames, vTerrainMs, nTriangles / nFrames, nMaxTriangles);
    printf("full grid:      %u triangles per frame, %.2f ms per frame (median) to fill and submit one buffer\n",
           nGridTriangles, vGridMs);
    printf("unlike work:    the reference draws the whole grid at full detail with no culling; ours draws only what\n"
           "                the camera sees, at its level of detail, so fewer triangles are the point, not like work\n");
    // Divides in floating point, whereas the average printed above is truncated to a whole number.
    printf("ratio:          %.1fx fewer triangles\n", (double)nGridTriangles / (nTriangles / (double)nFrames));
    PrintPair("terrain frame / full grid", avTerrain, avGrid, "ms");

    // ---- queries ------------------------------------------------------------------------------------
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> tXY(-2040 * 4096.0, 2040 * 4096.0);
    const int nQueries = 10000;
    std::vector<Vector3d> atStart(nQueries), atEnd(nQueries);
    for (int i = 0; i < nQueries; i++) {
        atStart[i] = {tXY(rng), tXY(rng), 100 * 4096.0};
        // The index serves as an angle in radians, spreading the directions. Each segment covers
        // 200 m horizontally while falling 200 m, and may end beyond the 2040 m range of the
        // starts.
        atEnd[i] = {atStart[i].vX + 200 * 4096.0 * std::cos(i), atStart[i].vY + 200 * 4096.0 * std::sin(i), -100 * 4096.0};
    }
    TraceResult tResult;
    TraceQuery tQuery = {nullptr, nullptr, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 0, WORLD_TRACE_MAGIC, &tResult};
    // Both counters are read after the query vectors are filled, so their allocations stay out of
    // the difference printed below.
    long nNews = g_nBenchNews;
    int32 nBlocks = Mem_GetLiveBlockCount();
    double vSum = 0, t0 = Now();
    for (int i = 0; i < nQueries; i++) {
        double v;
        Terrain_GetHeightAt(&v, atStart[i].vX, atStart[i].vY);
        // The sum is printed as a checksum, so the heights are really used and the loop cannot be
        // optimised away as dead work.
        vSum += v;
    }
    double vHeightNs = (Now() - t0) * 1e9 / nQueries;
    int nHits = 0;
    t0 = Now();
    for (int i = 0; i < nQueries; i++) {
        // One result serves every trace, so it is cleared first; otherwise an earlier hit could be
        // counted again after a miss.
        tResult.isHit = 0;
        tQuery.patStarts = &atStart[i], tQuery.patEnds = &atEnd[i];
        // Calls the terrain's handler directly, so the time excludes any dispatch through the
        // world.
        Terrain_TraceLinesHandler(&ptTerrain->tObj.tQObj.tQTask, &tQuery);
        nHits += tResult.isHit;
    }
    double vTraceNs = (Now() - t0) * 1e9 / nQueries;
    printf("queries:        height %.0f ns, trace of a 200 m segment %.0f ns (%d of %d hit); %ld allocations, "
           "%d blocks more (checksum %.0f)\n",
           vHeightNs, vTraceNs, nHits, nQueries, g_nBenchNews - nNews, Mem_GetLiveBlockCount() - nBlocks, vSum);

    // Buffers and shaders go before the device that made them, and the device before its Direct3D
    // object.
    ptIndices->Release();
    ptVertices->Release();
    TerrainShaders_Release();
    ptDevice->Release();
    ptD3D->Release();
    QTask_Delete(ptRoot);
    World_Delete(ptWorld);
    File_UnregisterAlias("MISSION:");
    StartupPrefix::Stop();
    // Leaves the temporary folder before deleting it. remove_all removes the heightmaps link
    // itself and does not follow it, so the source height maps stay.
    std::filesystem::current_path(tOld);
    std::filesystem::remove_all(zTemp);
    return 0;
}
