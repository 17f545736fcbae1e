// Shadow volumes on the null device: the extrusion length traced along the light, the 75 m cut,
// the shadow layer queued only by a drawn volume, and a volume placed after its parent.
#include "world/shadowvolume.h"

#include "render/d3d/d3dshadow.h"
#include "render/mtp.h"
#include "render/shadow_fixture.h"
#include "scene_fixture.h"

namespace {

// A floor at a height: every trace crossing it hits it.
struct FakeFloor {
    // This member has to stay first: the handlers get a QTask pointer and cast it straight back to
    // the whole struct.
    DynCubeObj tObj;
    double vHeight;
};

// Answers the trace event for a horizontal plane without end. Each segment is tested by itself,
// and a hit overwrites its result without comparing distances, which is enough while a test has
// one floor at a time.
void TraceFloor(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    double h = reinterpret_cast<FakeFloor*>(ptQTask)->vHeight;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        // A positive product means both ends lie on the same side. An end exactly on the floor
        // gives zero and counts as a crossing. The second test drops level segments, which would
        // divide by zero below when they lie in the plane.
        if ((a.vY - h) * (b.vY - h) > 0 || a.vY == b.vY) continue;
        double t = (a.vY - h) / (a.vY - b.vY);
        TraceResult* r = &q->patResults[s];
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->tHitPoint = {a.vX + (b.vX - a.vX) * t, h, a.vZ + (b.vZ - a.vZ) * t};
        // This is the vertical drop, not the length along the segment. The two agree only for
        // vertical traces, which the overhead light gives.
        r->vDistance = std::fabs(a.vY - h);
    }
}

// A parent that answers Attach with its own position and orientation, as model objects do.
struct FakeParent {
    DynCubeObj tObj;
    Matrix3 tOrientation;
};

// The record receives pointers into the parent, not copies, so the parent must outlive their use.
void AttachToParent(QTask* ptQTask, void* pxContext) {
    FakeParent* p = reinterpret_cast<FakeParent*>(ptQTask);
    AttachmentRecord* r = static_cast<AttachmentRecord*>(pxContext);
    r->ptParentPosition = &p->tObj.tQObj.tPosition;
    r->ptParentOrientation = &p->tOrientation;
}

}  // namespace

class ShadowVolumeTest : public SceneTest {
protected:
    void SetUp() override {
        OpenScene();
        eFloor = QTaskType_New("FakeFloor", (int32)sizeof(FakeFloor), DynCubeObj_GetType(), 0, 0);
        QTaskType_SetGroup(eFloor, 0x08000000);
        QTask_LinkQTaskEventHandler(eFloor, QTASK_EVENT_TRACELINES, TraceFloor, __FILE__, __LINE__);
        eParent = QTaskType_New("FakeParent", (int32)sizeof(FakeParent), DynCubeObj_GetType(), 0, 0);
        QTask_LinkQTaskEventHandler(eParent, (uint16)QTask_FindEvent("Attach", 1), AttachToParent, __FILE__, __LINE__);
        ShadowVolume_SetLight(&tLight);
        ShadowVolume_SetEnabled(1, 0.5f);
        // A camera at the origin looking along +y, drawing into the whole screen.
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        // The third column, (0, 1, 0), is the viewing direction, so the tests set a volume's
        // distance from the camera by its y alone.
        Matrix3 tCamera{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        Vector3d tOrigin{0, 0, 0};
        TransContext_Build(&tContext, &tCamera, &tOrigin, 1.0f);
        TransContext_SetActive(&tContext);
        // The resource: one closed box of half a metre.
        tShape.BeginPart();
        tShape.AddBox(0, 0, 0, 2048);
        tShape.EndPart();
        // The header takes the mesh only after EndPart, when the box is complete. The resource
        // then points at this fixture member, which outlives the volumes using it.
        tHeader.tFile = tShape.tMesh;
        tResource = MTPShadowVolume{&tHeader, 1};
    }
    void TearDown() override {
        // Tasks go before the types they were made from, and both before the scene closes. Only
        // parents are in this list, since the volumes were created as their children.
        for (QTask* p : aptTasks) QTask_Delete(p);
        RenderView_Free(&tView);
        QTaskType_Delete(eParent);
        QTaskType_Delete(eFloor);
        CloseScene();
        RenderTest::TearDown();
    }
    // The parent is never added to the world. It only has to answer Attach, so its position and
    // orientation are written directly.
    FakeParent* NewParent(const Vector3d& tAt) {
        FakeParent* p = reinterpret_cast<FakeParent*>(QTask_New(nullptr, eParent, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&p->tObj);
        p->tObj.tQObj.tPosition = tAt;
        Matrix3_Identity(&p->tOrientation);
        aptTasks.push_back(&p->tObj.tQObj.tQTask);
        return p;
    }
    // A volume under the parent with the test's resource, casting.
    ShadowVolume* NewVolume(FakeParent* ptParent, const Vector3& tRelative = {0, 0, 0}) {
        ShadowVolumeCreateInfo tInfo{};
        tInfo.ptWorld = ptWorld;
        tInfo.tRelativePos = tRelative;
        Matrix3_Identity(&tInfo.tStartOrientation);
        Matrix3_Identity(&tInfo.tRelativeOrientation);
        tInfo.ptOwner = &ptParent->tObj.tQObj.tQTask;
        tInfo.isValid = 1;
        QTask* ptQTask = QTask_New(&ptParent->tObj.tQObj.tQTask, ShadowVolume_GetType(), &tInfo, __FILE__, __LINE__);
        ShadowVolume* v = reinterpret_cast<ShadowVolume*>(ptQTask);
        // The resource is assigned by hand, since the create info names none. This and the render
        // list are set before the volume is placed.
        v->ptResource = &tResource;
        v->tObj.nRenderList = ptParent->tObj.nRenderList - 1;
        ShadowVolume_Place(v, 1);
        v->tInfo.isCasting = 1;  // no GetShadowInfoEvent handler above it
        return v;
    }
    uint16 eFloor = QTASK_TYPE_UNDEFINED, eParent = QTASK_TYPE_UNDEFINED;
    Vector3 tLight{0, 1, 0};  // the sun overhead
    RenderView tView;
    TransContext tContext;
    ShadowMeshBuilder tShape;
    MeshHeader tHeader;
    MTPShadowVolume tResource{};
    std::vector<QTask*> aptTasks;
};

// With the light straight up, the trace runs down from y = 50000. The bounds seen here are 12288
// (3 m at 4096 units a metre) and 81920 (20 m). A floor 30000 below ends the shadow at 30000,
// while one 5000 below would give 5000 and is raised to 12288.
TEST_F(ShadowVolumeTest, TheExtrusionLengthIsClampedAndEndsAtTheFirstHitButNotBelowTheLowerBound) {
    struct Case {
        float vWanted;
        double vFloorBelow;  // 0: no floor
        float vLength;
    };
    const Case atCases[] = {
        {100000.0f, 0, 81920.0f}, {1000.0f, 0, 12288.0f}, {100000.0f, 5000, 12288.0f}, {100000.0f, 30000, 30000.0f},
    };
    for (const Case& t : atCases) {
        FakeFloor* ptFloor = nullptr;
        Vector3d tPoint{0, 50000, 0};
        if (t.vFloorBelow > 0) {
            ptFloor = reinterpret_cast<FakeFloor*>(QTask_New(nullptr, eFloor, nullptr, __FILE__, __LINE__));
            DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
            ptFloor->vHeight = tPoint.vY - t.vFloorBelow;
            Vector3d tAt{0, ptFloor->vHeight, 0};
            // The radius is far larger than the longest extrusion, so the floor's bounds take in
            // the whole traced line.
            World_AddObject(ptWorld, &ptFloor->tObj, &tAt, 200000.0f, 1);
        }
        EXPECT_FLOAT_EQ(ShadowVolume_GetExtrusionLength(&tPoint, ptWorld, t.vWanted), t.vLength) << t.vWanted << " " << t.vFloorBelow;
        if (ptFloor) {
            // The floor leaves the world before it is deleted, so the world keeps no link to it
            // and the next case starts without a floor.
            World_RemoveObject(ptWorld, &ptFloor->tObj);
            QTask_Delete(&ptFloor->tObj.tQObj.tQTask);
        }
    }
}

TEST_F(ShadowVolumeTest, AVolumeIsPlacedAfterItsParentAndEntersTheOctree) {
    FakeParent* p = NewParent(Vector3d{4096, 0, 8192});
    // The rows turn the relative position (100, 0, 0) into (0, 100, 0), so the volume is expected
    // at (4096, 0 + 100, 8192). An offset added without the turn would show up in x instead.
    p->tOrientation = Matrix3{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // a quarter turn about z
    ShadowVolume* v = NewVolume(p, Vector3{100, 0, 0});
    EXPECT_TRUE(DynCubeObj_IsRegistered(&v->tObj));
    EXPECT_DOUBLE_EQ(v->tObj.tQObj.tPosition.vX, 4096.0);
    EXPECT_DOUBLE_EQ(v->tObj.tQObj.tPosition.vY, 100.0);
    EXPECT_DOUBLE_EQ(v->tObj.tQObj.tPosition.vZ, 8192.0);
    EXPECT_EQ(v->tObj.nRenderList, DYNCUBEOBJ_DEFAULT_RENDER_LIST - 1);
    // The radius equals the longest extrusion, 81920, so the bounds cover the shadow at full
    // length and not just the box.
    EXPECT_FLOAT_EQ(v->tObj.tQObj.vRadius, 81920.0f);
}

TEST_F(ShadowVolumeTest, AVolume75MetresOrMoreFromTheCameraCastsNothing) {
    struct Case {
        double vDistance;
        int32 nVertices;
    };
    // 307200 is 75 * 4096, so the limit itself is already cut off and 307100 lies just inside it.
    // The 16 vertices are twice the box's eight corners.
    for (const Case& t : {Case{307200.0, 0}, Case{307100.0, 16}, Case{40000.0, 16}}) {
        // Volumes from earlier cases live on until TearDown, but only the new one gets the ENTER
        // event. With the count cleared here, each case sees its own vertices alone.
        D3DShadow_ResetCounts();
        ShadowVolume* v = NewVolume(NewParent(Vector3d{0, t.vDistance, 0}));
        QTask_TriggerQTaskEvent(&v->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(D3DShadow_GetVertexCount(), t.nVertices) << t.vDistance;
    }
}

TEST_F(ShadowVolumeTest, TheShadowLayerIsQueuedOnlyWhenAVolumeIsDrawn) {
    Display_SwapBuffers();  // frame start
    EXPECT_EQ(ShadowVolume_IsLayerQueued(), 0);
    // About 49 m away, so the 75 m cut does not apply. The shadow extends towards -y, further from
    // the view, so no part of it reaches in front of the camera.
    ShadowVolume* ptBehind = NewVolume(NewParent(Vector3d{0, -200000, 0}));  // behind the camera
    QTask_TriggerQTaskEvent(&ptBehind->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(ShadowVolume_IsLayerQueued(), 0);
    EXPECT_EQ(D3DShadow_GetVertexCount(), 0);
    ShadowVolume* ptAhead = NewVolume(NewParent(Vector3d{0, 100000, 0}));
    QTask_TriggerQTaskEvent(&ptAhead->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(ShadowVolume_IsLayerQueued(), 1);
    // The swap ends the frame: both the queued flag and the vertex count must be back at zero, or
    // the next frame would start with this one's shadows.
    Display_SwapBuffers();
    EXPECT_EQ(ShadowVolume_IsLayerQueued(), 0);
    EXPECT_EQ(D3DShadow_GetVertexCount(), 0);
}

TEST_F(ShadowVolumeTest, ShadowsStayOffWhenNotWanted) {
    // The intensity is stored even when shadows are switched off.
    ShadowVolume_SetEnabled(0, 0.3f);
    EXPECT_EQ(ShadowVolume_IsEnabled(), 0);
    EXPECT_FLOAT_EQ(ShadowVolume_GetIntensity(), 0.3f);
    // This is the same place as the volume drawn in the layer test, and it is casting too, so only
    // the switch can keep the vertex count at zero.
    ShadowVolume* v = NewVolume(NewParent(Vector3d{0, 100000, 0}));
    QTask_TriggerQTaskEvent(&v->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(D3DShadow_GetVertexCount(), 0);
}
