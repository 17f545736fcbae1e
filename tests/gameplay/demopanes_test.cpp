// The demo mission's window panes in the running program: each room's window frame carries a pane
// of glass at its magic point, standing in the world with its model; shots below the pane's limit
// leave it whole, shots past it break it, and the broken pane leaves the world while the level
// runs on.
#include "game/demolevel_fixture.h"

#include "gameplay/objects/traversal/fence.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/rigidmodelobj.h"

namespace {

class DemoPanes : public DemoLevel {
protected:
    // The pane on the frame of the level task id, or null.
    static Glass* PaneOf(int32 nId) {
        QTask* ptFrame = LevelQTaskID_GetTask(nId);
        if (!ptFrame) return nullptr;
        QTask* ptContainer = reinterpret_cast<ModelObj*>(ptFrame)->ptMagicObjContainer;
        if (!ptContainer) return nullptr;
        QTask* ptPane = QTask_GetFirstChild(ptContainer);
        return ptPane && QTask_GetType(ptPane) == Glass_GetTypeId() ? reinterpret_cast<Glass*>(ptPane) : nullptr;
    }
    static DynCubeObj* Dyn(Glass* g) { return &g->tMagic.tRigid.tModelObj.tDynCubeObj; }
    static void Shoot(Glass* g, float vDamage) {
        WeaponHitRecord h = {nullptr, vDamage, {0, 1, 0}, nullptr, nullptr, 0, nullptr};
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(g), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &h);
    }
};

TEST_F(DemoPanes, EachRoomHasAPaneThatBreaksPastItsLimit) {
    ASSERT_TRUE(IsLevelLoaded());
    for (int32 nId : {67, 68}) {
        SCOPED_TRACE(nId);
        Glass* g = PaneOf(nId);
        ASSERT_NE(g, nullptr);
        EXPECT_NE(g->tMagic.tRigid.tModelObj.ptModel, nullptr);
        EXPECT_TRUE(DynCubeObj_IsRegistered(Dyn(g)));
        EXPECT_GE(g->vLimit, 0.75f);
        EXPECT_LE(g->vLimit, 1.5f);
        // Below the least limit the pane holds; two more such shots take it past the greatest.
        Shoot(g, 0.74f);
        EXPECT_EQ(g->isBroken, 0);
        Shoot(g, 0.4f);
        Shoot(g, 0.4f);
        EXPECT_EQ(g->isBroken, 1);
        Glass_Run(g);
        EXPECT_FALSE(DynCubeObj_IsRegistered(Dyn(g)));
    }
    // The level runs on with its panes gone.
    for (int i = 0; i < 10 && App_IsRunning(); i++) App_Frame();
    EXPECT_TRUE(App_IsRunning());
    EXPECT_EQ(PaneOf(67)->isRemoved, 1);
}

}  // namespace
