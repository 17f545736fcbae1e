// Test support of sectors: the model objects' set-up (the game's start-up has made the channels,
// the render visit and the sector types by then) and the buildings of
// tests/fixtures/models/building.qsc (ZUL_BUILDING_MODELS; z up, one model unit a world unit). "house": room "rooma" (x -4..0 m, y -2..2 m, z 0..3 m) with an entrance
// (portal 2) in its west wall and a door (portal 1) in its east wall into room "roomb" (x 0..4 m).
// "hall": rooms "halla" and "hallb" joined by five windows (portals 1, 3, 4, 5, 6).
#pragma once

#include <filesystem>
#include <string>

#include "app/debugconsole.h"
#include "app/infochannel.h"
#include "app/levelqtaskid.h"
#include "modelobj_fixture.h"
#include "render/objecttransform.h"
#include "world/cameracube.h"
#include "world/sector.h"

class SectorTest : public ModelObjTest {
protected:
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        namespace fs = std::filesystem;
        for (const char* zName : {"building.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_BUILDING_MODELS) / zName, zName,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        MTP_LoadFile("building");
        CallMethod(MTP_GetInitModelsMethod());
        ObjectTransform_ResetFrame();
        isSectors = true;
    }
    void TearDown() override {
        if (isSectors) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            ObjectTransform_ResetFrame();
        }
        ModelObjTest::TearDown();
    }
    // A building of the named model at (x, y, z) metres, registered with its rooms.
    SectorObject* Building(const char* zModel, double x = 0, double y = 0, double z = 0) {
        SectorObject* b = reinterpret_cast<SectorObject*>(QTask_New(ptRoot, SectorObject_GetType(), nullptr, __FILE__, __LINE__));
        ModelObj* m = &b->tSector.tRigid.tModelObj;
        m->tDynCubeObj.tQObj.tPosition = At(x, y, z);
        SectorObject_SetModel(MTP_GetVirModel(zModel), b);
        World_AddObject(ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&b->tSector.tRigid), 2);
        DynCubeObjRegisterContext tContext{0, ptWorld, 2};
        QTask_TriggerQTaskEvent(T(b), DynCubeObj_GetRegisterEvent(), &tContext);
        return b;
    }
    // Room i of a building, in creation order.
    static Sector* Room(SectorObject* b, int i) {
        QTask* q = QTask_GetFirstChild(b->ptInteriorContainer);
        while (q && i-- > 0) q = QTask_GetNextSibling(q);
        return reinterpret_cast<Sector*>(q);
    }
    // An interior object (the wall model) at (x, y, z) metres.
    SectorInteriorObject* Interior(double x, double y, double z) {
        RigidCreateInfo tInfo{};
        tInfo.pzModel = "pane";
        tInfo.ptWorld = ptWorld;
        tInfo.vWorldPosition = At(x, y, z);
        tInfo.tWorldOrientation = TurnY(0.0f);
        tInfo.tLocalOrientation = TurnY(0.0f);
        tInfo.nParentBone = -1;
        return reinterpret_cast<SectorInteriorObject*>(
            QTask_New(ptRoot, SectorInteriorObject_GetTypeId(), &tInfo, __FILE__, __LINE__));
    }
    // The camera at (x, y, z) metres looking level along the heading (degrees from +x towards +y).
    void Look(double x, double y, double z, float vHeading) {
        float h = vHeading * 3.14159265f / 180.0f, c = cosf(h), s = sinf(h);
        // Columns: right, down, forward.
        Matrix3 tAxes{{s, 0, c, -c, 0, s, 0, -1, 0}, 0};
        tCamera = At(x, y, z);
        TransContext_Build(&tContext, &tAxes, &tCamera, 1.0f);
        TransContext_SetActive(&tContext);
    }
    // One frame as the viewport draws it: the camera's room asked first; the draw calls counted.
    int32 Frame() {
        tRecord = CameraSectorRecord{};
        tRecord.ptCameraPosition = &tCamera;
        World_QueryPoint(ptWorld, CameraCube_GetSectorEvent(), &tRecord, &tCamera, 0xFFFFFFFFu);
        ObjectTransform_ResetFrame();
        D3D8_ClearCalls();
        World_Render(ptWorld, 1, &tRecord);
        return D3D8_CountCalls(D3D8OP_DRAWINDEXED);
    }
    static int32 Rects(const Sector* s) { return QObjectVector_GetSize(s->ptClipRects); }
    static const float* Rect(const Sector* s, int32 i) {
        return static_cast<const SectorRect*>(QObjectVector_GetElement(s->ptClipRects, i))->avRect;
    }

    Vector3d tCamera{};
    CameraSectorRecord tRecord{};
    bool isSectors = false;
};
