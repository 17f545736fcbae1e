// Test support for the weapon effects: the human fixture with the game's generator on a Game
// record of the test's own, the level's Dynamic container the effects live under, and walls: the
// planes x = const of a game material of known penetration power that take decals and record each
// "CreateBulletHole" they receive.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/data/material.h"
#include "game/game.h"
#include "gameplay/human_fixture.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "world/worldquery.h"

// The fixture lets a weapon effect run against walls that are plain tasks with handlers. NewWall
// puts a wall into the current world, where a trace reaches Wall_Trace and gets the nearest hit
// with the wall's material. A decal request sent to the wall ends in Wall_Decal, which adds it to
// the test's atDecals. The effects live under ptDynamic and move only when RunDynamic ticks them.
// Tasks are cast to TestWall and back, so tObj must stay its first member.
struct TestWall {
    DynCubeObj tObj;
    double vX;  // the plane x = vX
    GameMaterial* ptMaterial;
};

// The texture's name is copied, and is empty for a request without a texture; vSize is the
// request's half size. ptOn is good for use only until ClearWalls deletes the wall.
struct RecordedDecal {
    QTask* ptOn;
    std::string zTexture;
    float vSize;
};

class EffectsTest : public HumanTest {
protected:
    std::unique_ptr<Game> ptGame{new Game()};
    QTask* ptDynamic = nullptr;
    uint16 eWall = QTASK_TYPE_UNDEFINED;
    std::vector<TestWall*> aptWalls;
    // Held by pointer, so a wall's ptMaterial stays valid when the vector grows. The materials
    // outlive the walls, as ClearWalls leaves them alone.
    std::vector<std::unique_ptr<GameMaterial>> aptMaterials;
    // The handlers are static and get no fixture, so they reach the running test's atDecals
    // through this pointer.
    static std::vector<RecordedDecal>* patDecals;
    std::vector<RecordedDecal> atDecals;

    void SetUp() override {
        HumanTest::SetUp();
        // Fixed seeds give each test the same run of random numbers.
        ptGame->anRandom[0] = 0x12345678u, ptGame->anRandom[1] = 0x9ABCDEF0u, ptGame->anRandom[2] = 0x0F1E2D3Cu;
        ptGame->ptWorld = World_ptCurrentWorld;
        Game_ptGame = ptGame.get();
        patDecals = &atDecals;
        // Created without a parent, so deleting ptRoot's children does not reach it; DeleteDynamic
        // must.
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
        // The type is registered anew for each test with the full size of TestWall, which leaves
        // room for the plane and the material behind the DynCubeObj.
        eWall = QTaskType_New("TestWall", (int32)sizeof(TestWall), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_TRACELINES, Wall_Trace},
            {QTASK_EVENT_DELETE, Wall_Delete},
            {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Game_IsOtherTaskCallback},
            {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), Game_IsOtherTaskCallback},
            {BulletHole_GetCreateEvent(), Wall_Decal},
        };
        QTASK_LINK_HANDLERS(eWall, atRows);
    }
    // Effects go first, while the walls and the Game record still exist; walls go before their
    // type. The global pointers are cleared before the members they point to are destroyed.
    void TearDown() override {
        DeleteDynamic();
        ClearWalls();
        QTaskType_Delete(eWall);
        Game_ptGame = nullptr;
        patDecals = nullptr;
        HumanTest::TearDown();
    }
    // A test may call this early, as the null check lets TearDown call it again.
    void DeleteDynamic() {
        if (ptDynamic) QTask_Delete(ptDynamic);
        ptDynamic = nullptr;
    }
    // One tick of everything under the Dynamic container.
    void RunDynamic(int32 nTicks) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
    }
    int32 CountDynamic(uint16 eType) {
        int32 n = 0;
        for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, eType); p; p = QTask_GetNextSiblingOfType(p, eType)) n++;
        return n;
    }
    // A wall across the whole world at x = vX (world units) of that penetration power.
    TestWall* NewWall(double vX, float vPenetration) {
        aptMaterials.emplace_back(new GameMaterial());
        aptMaterials.back()->vPenetrationPower = vPenetration;
        TestWall* w = reinterpret_cast<TestWall*>(QTask_New(ptRoot, eWall, nullptr, __FILE__, __LINE__));
        w->vX = vX;
        w->ptMaterial = aptMaterials.back().get();
        DynCubeObj_ResetWorldLinks(&w->tObj);
        // Wall_Trace goes by w->vX and not by this position, so both must be given the same x.
        const Vector3d tAt = {vX, 0.0, 0.0};
        World_AddObject(World_ptCurrentWorld, &w->tObj, &tAt, 1.0e6f, 1);
        aptWalls.push_back(w);
        return w;
    }
    void ClearWalls() {
        for (TestWall* w : aptWalls) QTask_Delete(reinterpret_cast<QTask*>(w));
        aptWalls.clear();
    }
    // Declaring T here hides the base's overloads, so the using line below brings them back.
    static QTask* T(TestWall* w) { return reinterpret_cast<QTask*>(w); }
    using HumanTest::T;

    static void Wall_Trace(QTask* ptQTask, void* pxContext) {
        TraceQuery* q = static_cast<TraceQuery*>(pxContext);
        const TestWall* w = reinterpret_cast<TestWall*>(ptQTask);
        if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
        for (int32 s = 0; s < q->nSegments; s++) {
            const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
            // A product above zero means both ends lie on one side; an end that touches the plane
            // counts as a hit. A segment parallel to the wall is passed over, which also keeps the
            // division below from dividing by zero.
            if ((a.vX - w->vX) * (b.vX - w->vX) > 0.0 || a.vX == b.vX) continue;
            const double t = (w->vX - a.vX) / (b.vX - a.vX);
            const double dx = b.vX - a.vX, dy = b.vY - a.vY, dz = b.vZ - a.vZ;
            // Distance is measured from the start. For a wall at x = 10 and a segment from (4, 0,
            // 0) to (16, 16, 0), t is 6 / 12 = 0.5, the length is 20, the distance 10 and the hit
            // point (10, 8, 0).
            const double vDistance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
            TraceResult* r = &q->patResults[s];
            // The result may already hold another object's hit; only a nearer one replaces it, and
            // a tie keeps the first.
            if (r->isHit && r->vDistance <= vDistance) continue;
            r->isHit = 1;
            r->ptHitTask = ptQTask;
            r->vDistance = vDistance;
            r->tHitPoint = {w->vX, a.vY + dy * t, a.vZ + dz * t};
            // The normal points back against the segment, so the wall can be hit from either side.
            r->tNormal = {dx > 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
            r->ptFrontMaterial = w->ptMaterial;
        }
    }
    // The world must let go of the object before its memory is freed.
    static void Wall_Delete(QTask* ptQTask) {
        TestWall* w = reinterpret_cast<TestWall*>(ptQTask);
        if (DynCubeObj_IsRegistered(&w->tObj)) World_RemoveObject(World_ptCurrentWorld, &w->tObj);
    }
    static void Wall_Decal(QTask* ptQTask, void* pxContext) {
        const BulletHoleRequest* r = static_cast<BulletHoleRequest*>(pxContext);
        if (patDecals) patDecals->push_back({ptQTask, r->ptTexture ? r->ptTexture->zName : "", r->vHalfSize});
    }
};
// Being inline, the definition can stand in a header that several source files include, and they
// share one pointer.
inline std::vector<RecordedDecal>* EffectsTest::patDecals = nullptr;
