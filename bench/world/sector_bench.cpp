// Sector benchmark. A building of 50 rooms (a 10 x 5 grid of 4 x 4 m rooms) joined by 60 doorways,
// 120 portal polygons in all, with 4 props in every room, converted by zarvel in a scratch folder
// when the benchmark starts. A camera walks the first row of rooms, turning, for 240 frames; each
// frame is the whole render visit on the null device:
//  - with portals: the building's portal visibility decides which rooms and props are drawn;
//  - the reference, in the same run: every room is drawn through the full view (the props still
//    pass the view test).
// The two run in turn over rounds; prints the time per frame of both, their ratio (ours / reference
// with its min / median / max; below 1 is the aim: the portal walk costs less than it saves) and
// what the portals skipped per frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/infochannel.h"
#include "platform/d3d8/d3d8.h"
#include "render/objecttransform.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "world/cameracube.h"
#include "world/sector.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"
#include "../bench_models.h"
#include "../bench_process.h"

#define BENCH_COLUMNS 10
#define BENCH_ROWS 5
#define BENCH_FRAMES 240
#define BENCH_PROPS 4

static int bench_nDoors = 0;

static std::string Quad(int nAxis, double x, double y, int nId) {
    char z[96];
    bench_nDoors++;
    snprintf(z, sizeof(z), " quad:%d,1,2@%g,%g,1:portal%03d_m03", nAxis, x, y, nId);
    return z;
}

// The portal id of the doorway between two neighbouring rooms, or -1 where there is none: every
// room of a row opens on the next; four, four, four and three doorways lead to the next row.
static int Bench_Door(int r, int c, int r2, int c2) {
    if (r == r2) return r * (BENCH_COLUMNS - 1) + std::min(c, c2);
    static const int anColumns[4][4] = {{1, 4, 7, 9}, {1, 4, 7, 9}, {1, 4, 7, 9}, {1, 4, 7, -1}};
    int b = std::min(r, r2), n = 0;
    for (int i = 0; i < b; i++)
        for (int k : anColumns[i]) n += k >= 0;
    for (int k : anColumns[b]) {
        if (k == c) return BENCH_ROWS * (BENCH_COLUMNS - 1) + n;
        n += k >= 0;
    }
    return -1;
}

static bool Bench_MakePackage(void) {
    std::string zScript = "SetTargetPlatform(\"PC\");\nSetModelDirectory(\"models\");\nSetTextureDirectory(\"textures\");\n";
    std::string zBuilding = "python3 " ZUL_MODELGEN " bldg.mef --scale 4096 box:40,20,0.1@20,10,3.05:roof_m03";
    for (int r = 0; r < BENCH_ROWS; r++)
        for (int c = 0; c < BENCH_COLUMNS; c++) {
            char zName[8];
            snprintf(zName, sizeof(zName), "r%d%d", r, c);
            zBuilding += std::string(" --attach ") + zName + "@0,0,0";
            double x0 = c * 4.0, y0 = r * 4.0;
            char z[512];
            snprintf(z, sizeof(z),
                     "python3 " ZUL_MODELGEN " %s.mef --scale 4096 box:4,4,0.1@%g,%g,0.05:floor_m03 box:4,4,0.1@%g,%g,2.95:ceil_m03"
                     " box:0.1,4,3@%g,%g,1.5:wall_m03 box:0.1,4,3@%g,%g,1.5:wall_m03 box:4,0.1,3@%g,%g,1.5:wall_m03"
                     " box:4,0.1,3@%g,%g,1.5:wall_m03",
                     zName, x0 + 2, y0 + 2, x0 + 2, y0 + 2, x0 + 0.05, y0 + 2, x0 + 3.95, y0 + 2, x0 + 2, y0 + 0.05, x0 + 2, y0 + 3.95);
            std::string zCommand = z;
            if (c + 1 < BENCH_COLUMNS) zCommand += Quad(1, x0 + 4, y0 + 2, Bench_Door(r, c, r, c + 1));
            if (c > 0) zCommand += Quad(-1, x0, y0 + 2, Bench_Door(r, c, r, c - 1));
            if (r + 1 < BENCH_ROWS && Bench_Door(r, c, r + 1, c) >= 0) zCommand += Quad(2, x0 + 2, y0 + 4, Bench_Door(r, c, r + 1, c));
            if (r > 0 && Bench_Door(r, c, r - 1, c) >= 0) zCommand += Quad(-2, x0 + 2, y0, Bench_Door(r, c, r - 1, c));
            if (system(zCommand.c_str()) != 0) return false;
            zScript += std::string("CreateCompleteModelRigid(\"") + zName + "\");\n";
        }
    if (system(zBuilding.c_str()) != 0) return false;
    if (system("python3 " ZUL_MODELGEN " prop.mef --scale 4096 box:0.5,0.5,1@0,0,0.5:prop_m03") != 0) return false;
    zScript += "CreateCompleteModelRigid(\"bldg\");\nCreateCompleteModelRigid(\"prop\");\nBuildStatic(\"bench\");\n";
    return BenchModels_Convert(zScript);
}

static int32 bench_nPropsEntered = 0;
static void Bench_PropEnter(QTask* ptQTask, void* pxContext) {
    bench_nPropsEntered++;
    RigidDynCubeObj_Draw(ptQTask, pxContext);
}

// The reference: every room drawn through the full view.
static SectorObject* bench_ptBuilding = nullptr;
static void Bench_DrawEveryRoom(QTask*, void*) {
    const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
    SectorRect tFull{{c.vX, c.vY, c.vX + c.vWidth, c.vY + c.vHeight}};
    for (QTask* q = QTask_GetFirstChild(bench_ptBuilding->ptInteriorContainer); q; q = QTask_GetNextSibling(q)) {
        Sector* s = reinterpret_cast<Sector*>(q);
        s->isVisited = 1;
        QObjectVector_Clear(s->ptClipRects);
        *static_cast<SectorRect*>(QObjectVector_Add(s->ptClipRects)) = tFull;
        s->ptDrawSector->isVisible = 1;
        s->ptDrawSector->avPortal.assign(tFull.avRect, tFull.avRect + 4);
        s->tRigid.tModelObj.tDynCubeObj.ptSector = s;
        DynCubeObj_QueueEnter(&s->tRigid.tModelObj.tDynCubeObj);
        Sector_GetStats()->nQueued++;
    }
}

struct BenchSweep {
    double vSeconds;
    double vRooms, vProps, vDraws;
    int nInside;  // frames whose camera was found in a room
};

static BenchSweep Bench_Sweep(World* ptWorld, int isCount) {
    TransContext tContext;
    BenchSweep t{};
    D3D8_SetRecording(isCount);
    *Sector_GetStats() = SectorStats{};
    bench_nPropsEntered = 0;
    int64 nDraws = 0;
    auto tStart = std::chrono::steady_clock::now();
    for (int f = 0; f < BENCH_FRAMES; f++) {
        // Along the first row from its first room to its last, turning twice around.
        double x = (2.0 + 36.0 * f / (BENCH_FRAMES - 1)) * 4096.0, y = 2.0 * 4096.0, z = 1.5 * 4096.0;
        double a = 4.0 * 3.14159265358979 * f / BENCH_FRAMES;
        float co = (float)std::cos(a), si = (float)std::sin(a);
        Matrix3 tAxes{{si, 0, co, -co, 0, si, 0, -1, 0}, 0};
        Vector3d tCamera{x, y, z};
        TransContext_Build(&tContext, &tAxes, &tCamera, 1.0f);
        TransContext_SetActive(&tContext);
        CameraSectorRecord tRecord{};
        tRecord.ptCameraPosition = &tCamera;
        World_QueryPoint(ptWorld, CameraCube_GetSectorEvent(), &tRecord, &tCamera, 0xFFFFFFFFu);
        t.nInside += tRecord.ptSector != nullptr;
        ObjectTransform_ResetFrame();
        if (isCount) D3D8_ClearCalls();
        World_Render(ptWorld, 1, &tRecord);
        if (isCount) nDraws += D3D8_CountCalls(D3D8OP_DRAWINDEXED);
    }
    t.vSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() / BENCH_FRAMES;
    t.vRooms = (double)Sector_GetStats()->nQueued / BENCH_FRAMES;
    t.vProps = (double)bench_nPropsEntered / BENCH_FRAMES;
    t.vDraws = (double)nDraws / BENCH_FRAMES;
    D3D8_SetRecording(0);
    return t;
}

int main(void) {
    char zTemplate[] = "/tmp/zulsectorbench.XXXXXX";
    if (!BenchModels_Open(zTemplate, Bench_MakePackage, "a building of 50 rooms")) return 1;
    MTPFile* ptFile = MTP_LoadFile("bench");
    RenderMode_CallMethod(RenderMode_GetCurrent(), MTP_GetInitModelsMethod(), nullptr);
    RenderView tView;
    RenderView_Init(&tView, 2);
    RenderViewRect tRect{0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);
    RenderView_Queue(&tView, 0);

    Attachment_DefineEvents();
    uint16 eProp = QTaskType_New("BenchProp", (int32)sizeof(SectorInteriorObject), SectorInteriorObject_GetTypeId(), 0, 0);
    QTask_LinkQTaskEventHandler(eProp, QTASK_EVENT_ENTER, Bench_PropEnter, __FILE__, __LINE__);
    World* ptWorld = World_Create(512);
    World_ptCurrentWorld = ptWorld;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);

    // The props first: the building lists them when it is registered.
    for (int r = 0; r < BENCH_ROWS; r++)
        for (int c = 0; c < BENCH_COLUMNS; c++)
            for (int k = 0; k < BENCH_PROPS; k++) {
                RigidCreateInfo tInfo{};
                tInfo.pzModel = "prop";
                tInfo.ptWorld = ptWorld;
                tInfo.vWorldPosition = Vector3d{(c * 4 + 1 + 2 * (k & 1)) * 4096.0, (r * 4 + 1 + 2 * (k >> 1)) * 4096.0, 0.1 * 4096.0};
                tInfo.tWorldOrientation = tInfo.tLocalOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
                tInfo.nParentBone = -1;
                QTask_New(ptRoot, eProp, &tInfo, __FILE__, __LINE__);
            }
    bench_ptBuilding = reinterpret_cast<SectorObject*>(QTask_New(ptRoot, SectorObject_GetType(), nullptr, __FILE__, __LINE__));
    ModelObj* m = &bench_ptBuilding->tSector.tRigid.tModelObj;
    SectorObject_SetModel(MTP_GetVirModel("bldg"), bench_ptBuilding);
    World_AddObject(ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&bench_ptBuilding->tSector.tRigid), 2);
    DynCubeObjRegisterContext tRegister{0, ptWorld, 2};
    QTask_TriggerQTaskEvent(&m->tDynCubeObj.tQObj.tQTask, DynCubeObj_GetRegisterEvent(), &tRegister);
    int nRooms = 0;
    for (QTask* q = QTask_GetFirstChild(bench_ptBuilding->ptInteriorContainer); q; q = QTask_GetNextSibling(q)) nRooms++;

    QTaskEventHandler pfVisit = QTask_GetQTaskEventHandler(SectorObject_GetType(), QTASK_EVENT_ENTER);
    // The two in turn over 5 rounds, the one that starts alternating; us a frame.
    std::vector<double> avOurs, avEvery;
    auto SweepWith = [&](QTaskEventHandler pfEnter) {
        QTask_LinkQTaskEventHandler(SectorObject_GetType(), QTASK_EVENT_ENTER, pfEnter, __FILE__, __LINE__);
        return Bench_Sweep(ptWorld, 0).vSeconds * 1e6;
    };
    for (int nRound = 0; nRound < 5; nRound++) {
        if (nRound % 2 == 0) {
            avOurs.push_back(SweepWith(pfVisit));
            avEvery.push_back(SweepWith(Bench_DrawEveryRoom));
        } else {
            avEvery.push_back(SweepWith(Bench_DrawEveryRoom));
            avOurs.push_back(SweepWith(pfVisit));
        }
    }
    QTask_LinkQTaskEventHandler(SectorObject_GetType(), QTASK_EVENT_ENTER, pfVisit, __FILE__, __LINE__);
    BenchSweep c1 = Bench_Sweep(ptWorld, 1);
    QTask_LinkQTaskEventHandler(SectorObject_GetType(), QTASK_EVENT_ENTER, Bench_DrawEveryRoom, __FILE__, __LINE__);
    BenchSweep c2 = Bench_Sweep(ptWorld, 1);
    QTask_LinkQTaskEventHandler(SectorObject_GetType(), QTASK_EVENT_ENTER, pfVisit, __FILE__, __LINE__);

    printf("%d rooms, %d portal polygons, %d props; %d frames of a camera walking and turning through the first row "
           "(in a room in %d):\n",
           nRooms, bench_nDoors, Sector_GetMemberCount(), BENCH_FRAMES, c1.nInside);
    printf("  with portals:     %5.1f rooms, %6.1f props entered, %7.1f draw calls a frame\n", c1.vRooms, c1.vProps,
           c1.vDraws);
    printf("  every room drawn: %5.1f rooms, %6.1f props entered, %7.1f draw calls a frame\n", c2.vRooms, c2.vProps,
           c2.vDraws);
    printf("  skipped by the portals: %.1f rooms and %.1f props a frame\n", c2.vRooms - c1.vRooms, c2.vProps - c1.vProps);
    PrintPair("  portals / every room drawn", avOurs, avEvery, "us/frame");
    printf("  aim: below 1 (the portal walk costs less than it saves)\n");

    QTask_Delete(ptRoot);
    World_ptCurrentWorld = nullptr;
    World_Delete(ptWorld);
    QTaskType_Delete(eProp);
    Attachment_DeleteEvents();
    RenderView_Free(&tView);
    MTP_FreeFile(ptFile);
    StartupPrefix::Stop();
    std::error_code tError;
    std::filesystem::remove_all(zTemplate, tError);
    return nRooms == BENCH_COLUMNS * BENCH_ROWS ? 0 : 1;
}
