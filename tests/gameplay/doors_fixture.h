// Test support of the doors and the usable objects: the sector tests' house and models on the null
// device, the object events, explosions and the six object types as the game's hub registers them,
// a level flow whose tick the objects time their uses on, the level's Dynamic container the
// explosions go under, and objects made as an object file makes them (created, parameters set,
// "UpdateInternalData", then the level's "UpdateInternalDataAfterLoad").
#pragma once

#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/mem.h"
#include "game/gameslots.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "world/sector_fixture.h"

class DoorsTest : public SectorTest {
protected:
    DoorsTest() { zLastRow = "TelnetDaemon_RegisterTaskType"; }
    void SetUp() override {
        SectorTest::SetUp();
        if (IsSkipped()) return;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        ObjectEvents_Register();
        LevelFlow_RegisterTaskType();
        Explosion_RegisterTaskTypes();
        ExplodeObject_RegisterTaskType();
        GenericTBA_RegisterTaskType();
        Door_RegisterTaskType();
        Switch_RegisterTaskType();
        Drawer_RegisterTaskType();
        Terminal_RegisterTaskType();
        isRegistered = true;
        ptFlow = QTask_New(ptRoot, LevelFlow_GetTypeId(), nullptr, __FILE__, __LINE__);
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        if (isRegistered) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            QTask_Delete(ptDynamic);
            LevelQTaskID_ClearAll();
            Terminal_UnregisterTaskType();
            Drawer_UnregisterTaskType();
            Switch_UnregisterTaskType();
            Door_UnregisterTaskType();
            GenericTBA_UnregisterTaskType();
            ExplodeObject_UnregisterTaskType();
            Explosion_UnregisterTaskTypes();
            LevelFlow_UnregisterTaskType();
            ObjectEvents_Unregister();
        }
        SectorTest::TearDown();
    }
    // A new object of the type below the root; its fields are the test's to set before Apply.
    template <typename T>
    T* New(uint16 eType) {
        return reinterpret_cast<T*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    // The object's data applied, and the level loaded.
    static void Apply(void* ptObject) {
        QTask* p = static_cast<QTask*>(ptObject);
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        QTask_TriggerOptionalQTaskEventNoContext(p, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    }
    // Ticks of the level: the level flow first, then every object in creation order.
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN);
    }
    static void Name(char* zField, const char* zName, size_t nSize) {
        memset(zField, 0, nSize);
        strncpy(zField, zName, nSize - 1);
    }
    static void SetExpression(LevelExpression* ptExpression, const char* zText) {
        const int32 nSize = (int32)strlen(zText) + 1;
        ptExpression->zSource = static_cast<char*>(MEM_ALLOC(nSize, 1));
        memcpy(ptExpression->zSource, zText, (size_t)nSize);
    }
    // The activation query of an activator at (x, y, z) metres looking along +x, or along the view.
    static GameActivateSearch Query(const Vector3d& tEye, const float* avView = nullptr) {
        static const float avAlongX[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        GameActivateSearch q;
        LevelObject_InitActivateQuery(&q, &tEye, avView ? avView : avAlongX);
        return q;
    }
    static int Offers(QTask* ptObject, GameActivateSearch q) {
        QTask_TriggerQTaskEvent(ptObject, ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), &q);
        return q.ptBest == ptObject;
    }
    int32 Explosions() const {
        int32 n = 0;
        for (QTask* q = QTask_GetFirstChild(ptDynamic); q; q = QTask_GetNextSibling(q))
            n += QTask_GetType(q) == Explosion_GetTaskType();
        return n;
    }
    int32 LevelTick() const { return LevelFlow_Get()->nTick; }

    QTask* ptFlow = nullptr;
    QTask* ptDynamic = nullptr;
    bool isRegistered = false;
};
