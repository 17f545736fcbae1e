// Test support of model objects: the mesh drawing set-up of the render tests (null device, a camera
// at the origin looking along +z; the game's start-up has registered the world's object and model
// object types by then), a world of 256 nodes, and the collision package of tests/fixtures/models/collision.qsc (ZUL_WORLD_MODELS;
// one model unit a world unit, 4096 a metre). World material slots 2 and 3 hold a pane that lets
// half a line of sight through and an opaque wall.
#pragma once

#include <filesystem>

#include "render/meshdraw_fixture.h"
#include "world/bonemodelobj.h"
#include "world/modelobj.h"
#include "world/rigidcollision.h"
#include "world/rigidmodelobj.h"
#include "world/statesequence.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

#define M_UNITS 4096.0

class ModelObjTest : public MeshDrawTest {
protected:
    void SetUp() override {
        MeshDrawTest::SetUp();
        if (IsSkipped()) return;
        namespace fs = std::filesystem;
        for (const char* zName : {"collision.mtp", "models", "textures"})
            fs::copy(fs::path(ZUL_WORLD_MODELS) / zName, zName,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        MTP_LoadFile("collision");
        CallMethod(MTP_GetInitModelsMethod());
        // The environment-map events, which the engine hub makes before the model types.
        eDrawEnvmap = (uint16)QTask_FindEvent("DrawEnvmap", 1);
        eEnumerateEnvmap = (uint16)QTask_FindEvent("EnumerateEnvmap", 1);
        ptWorld = World_Create(256);
        ptWorld->apQMaterial[2] = avPane;
        ptWorld->apQMaterial[3] = avWall;
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        if (ptWorld) {
            QTask_Delete(ptRoot);
            World_ptCurrentWorld = nullptr;
            World_Delete(ptWorld);
        }
        MeshDrawTest::TearDown();
    }
    // A rigid object of the named model at (x, y, z) metres, turned a degrees about y, created and
    // registered through its creation record.
    RigidDynCubeObj* Rigid(const char* zModel, double x, double y, double z, float a = 0.0f, QTask* ptParent = nullptr) {
        RigidCreateInfo tInfo{};
        tInfo.pzModel = zModel;
        tInfo.ptWorld = ptWorld;
        tInfo.vWorldPosition = Vector3d{x * M_UNITS, y * M_UNITS, z * M_UNITS};
        tInfo.tWorldOrientation = TurnY(a);
        tInfo.tLocalOrientation = TurnY(0.0f);
        tInfo.nParentBone = -1;
        return reinterpret_cast<RigidDynCubeObj*>(
            QTask_New(ptParent ? ptParent : ptRoot, RigidDynCubeObj_GetType(), &tInfo, __FILE__, __LINE__));
    }
    static Matrix3 TurnY(float a) {
        float c = cosf(a * 3.14159265f / 180.0f), s = sinf(a * 3.14159265f / 180.0f);
        return Matrix3{{c, 0, s, 0, 1, 0, -s, 0, c}, 0};
    }
    static Vector3d At(double x, double y, double z) { return Vector3d{x * M_UNITS, y * M_UNITS, z * M_UNITS}; }
    static QTask* T(void* p) { return static_cast<QTask*>(p); }

    World* ptWorld = nullptr;
    uint16 eDrawEnvmap = 0, eEnumerateEnvmap = 0;
    QTask* ptRoot = nullptr;
    float avPane[4] = {0.5f, 0, 0, 1};
    float avWall[4] = {0.0f, 0, 0, 1};
};
