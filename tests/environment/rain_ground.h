// Test support for the rain: a ground of the test's own in the world's out-of-tree list, flat at
// z = 0 with a roof 8 m up over x and y in [0, 5 rain cells) while the roof is on; and the sorted
// list the rain's cells are queued into.
#pragma once

#include "environment/rain.h"
#include "render/sortrender.h"
#include "sky_fixture.h"
#include "task/qtasklist.h"

constexpr double kRoof = 8 * 4096.0;
constexpr double kRoofEnd = 5 * RAIN_CELL;

inline bool& RainGround_IsRoof() {
    static bool isRoof = true;
    return isRoof;
}
inline bool UnderRoof(double x, double y) {
    return RainGround_IsRoof() && x >= 0 && x < kRoofEnd && y >= 0 && y < kRoofEnd;
}

// The highest surface below each probe's start that its segment reaches.
inline void RainGround_GetNextZ(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        double g = UnderRoof(a.vX, a.vY) && a.vZ > kRoof ? kRoof : 0.0;
        if (g > a.vZ || g < b.vZ) continue;
        TraceResult* r = &q->patResults[s];
        r->ptHitTask = ptQTask;
        r->tHitPoint = {a.vX, a.vY, g};
        r->isHit = 1;
    }
}

class RainGroundTest : public SkyTest {
protected:
    uint16 eGround = QTASK_TYPE_UNDEFINED;
    QTaskList* ptOutOfTree = nullptr;
    SortRenderList* ptSorted = nullptr;
    void SetUp() override {
        SkyTest::SetUp();
        Use(Rain_RegisterTaskType, Rain_UnregisterTaskType);
        RainGround_IsRoof() = true;
        eGround = QTaskType_New("TestGround", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), 0, 0);
        QTask_LinkQTaskEventHandler(eGround, QTASK_EVENT_GETNEXTZ, RainGround_GetNextZ, __FILE__, __LINE__);
        ptOutOfTree = QTaskList_New(4);
        ptWorld->ptOutOfTreeObjects = ptOutOfTree;
        QTaskList_Add(ptOutOfTree, QTask_New(ptRoot, eGround, nullptr, __FILE__, __LINE__));
        ptSorted = SortRender_CreateList(1024);
        SortRender_SetList(ptSorted);
    }
    void TearDown() override {
        SortRender_SetList(nullptr);
        SortRender_FreeList(ptSorted);
        if (Rain* p = Rain_GetCurrent()) Rain_Delete(p, ptWorld);
        ptWorld->ptOutOfTreeObjects = nullptr;
        QTaskList_Free(ptOutOfTree);
        SkyTest::TearDown();
        QTaskType_Delete(eGround);
    }
};
