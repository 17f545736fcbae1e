// Test support for the world: the game's start-up on to the world's object links (the systems,
// scripts, the task system, the object base types), a world, and fake object types (spheres) whose
// handlers log what they receive; fixtures that need more of the engine name a later row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"

// A fake object: the DynCubeObj record and a tag for logs.
struct FakeObj {
    DynCubeObj tObj;
    const char* zTag;
};

inline std::vector<std::string>& WorldLog() {
    static std::vector<std::string> v;
    return v;
}
inline std::string WorldJoinLog() {
    std::string z;
    for (const std::string& s : WorldLog()) z += (z.empty() ? "" : " ") + s;
    return z;
}
inline const char* TagOf(QTask* ptQTask) { return reinterpret_cast<FakeObj*>(ptQTask)->zTag; }

class WorldTaskTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    World* ptWorld = nullptr;
    uint16 eFake = QTASK_TYPE_UNDEFINED;

    const char* zLastRow = "World_InitObjectLinks";

    void SetUp() override {
        WorldLog().clear();
        ASSERT_TRUE(StartupPrefix::Start(zLastRow));
        tCapture.Install();  // the start-up installs the program's own handlers
        eFake = QTaskType_New("FakeSphere", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
        ptWorld = World_Create(256);
    }
    void TearDown() override {
        World_Delete(ptWorld);
        QTaskType_Delete(eFake);
        StartupPrefix::Stop();
    }
    // A fake object at a place, below ptParent (or a root task), not yet registered.
    FakeObj* New(QTask* ptParent, const char* zTag, Vector3d tPos, float vRadius, uint16 eType = 0) {
        QTask* ptQTask = QTask_New(ptParent, eType ? eType : eFake, nullptr, __FILE__, __LINE__);
        FakeObj* ptFake = reinterpret_cast<FakeObj*>(ptQTask);
        DynCubeObj_ResetWorldLinks(&ptFake->tObj);
        ptFake->zTag = zTag;
        ptFake->tObj.tQObj.tPosition = tPos;
        ptFake->tObj.tQObj.vRadius = vRadius;
        return ptFake;
    }
    static QTask* T(FakeObj* p) { return &p->tObj.tQObj.tQTask; }
};
