// Test support of mesh drawing: the model fixture's packages loaded into buffers ("common"), a
// 640 x 480 view with a camera at the origin looking along +z (x right, y down, 90 degrees across),
// a list of the sorted drawing, and objects made from the packages'
// models at a scale of 4096 (one model unit a metre).
#pragma once

#include <cmath>

#include "model_fixture.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/dyngeometry.h"
#include "render/sortrender.h"

class MeshDrawTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (IsSkipped()) return;
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        Matrix3 tOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vector3d tPosition{0, 0, 0};
        TransContext_Build(&tContext, &tOrientation, &tPosition, 1.0f);
        TransContext_SetActive(&tContext);
        // Detail high enough that level 0 is drawn at a few metres.
        tLod = *MeshDraw_GetLodSettings();
        MeshDraw_GetLodSettings()->vBoneDetail = MeshDraw_GetLodSettings()->vSplineDetail = 100.0f;
        MTP_LoadFile("common");
        CallMethod(MTP_GetInitModelsMethod());
        ptList = SortRender_CreateList(256);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        if (ptList) {
            SortRender_FreeList(ptList);
            RenderView_Free(&tView);
        }
        Direct3DRender_SetFog(0, 0, 0, 0, 0);
        *MeshDraw_GetLodSettings() = tLod;
        Direct3DRender_SetCameraSector(0, nullptr);
        ModelTest::TearDown();
    }
    // An object of the named model at (x, y, z) metres, turned by a degrees about the y axis.
    static MeshDrawObject Object(const char* zModel, double x, double y, double z, float a = 0.0f) {
        MeshDrawObject t{};
        t.ptModel = zModel ? MTP_GetVirModel(zModel) : nullptr;
        t.tPosition = Vector3d{x * 4096.0, y * 4096.0, z * 4096.0};
        float c = cosf(a * 3.14159265f / 180.0f), s = sinf(a * 3.14159265f / 180.0f);
        t.tOrientation = Matrix3{{c, 0, s, 0, 1, 0, -s, 0, c}, 0};
        t.tScale[0] = t.tScale[1] = t.tScale[2] = 4096.0f;
        t.isVertexQuery = 1;
        return t;
    }
    static MeshDrawRequest Request(MeshDrawObject* ptObject, int32 isSorted = 1) {
        MeshDrawRequest q{};
        q.ptObject = ptObject;
        q.isSorted = isSorted;
        return q;
    }
    RenderView tView{};
    MeshLodSettings tLod{};
    TransContext tContext{};
    SortRenderList* ptList = nullptr;
};
