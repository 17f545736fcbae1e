// The security camera control terminal: its detection flag follows its expression, falls to 0 on
// the tick after the desk explodes whatever the expression says, keeps its saved value under an
// empty expression and through a save game; its one script symbol is registered once and removed;
// the terminal's own behaviour (the hack, the explosion) runs first in every handler; the action
// menu draws the terminal's picture for it.
#include <gtest/gtest.h>

#include <string>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "gameplay/doors_fixture.h"
#include "gameplay/objects/interact/scameracontrol.h"
#include "gameplay/weapons/fire/firetype.h"
#include "menus/hud/actionmenu.h"
#include "script/script.h"

namespace {

const Matrix3 kFacingMinusY{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0};

class SCameraControlTest : public DoorsTest {
protected:
    void SetUp() override {
        DoorsTest::SetUp();
        if (IsSkipped()) return;
        SCameraControl_RegisterTaskType();
        Script_RegisterDynamicIntVariable("nAlarmSeen", &nSeen);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            Script_UnregisterSymbol("nAlarmSeen");
            SCameraControl_UnregisterTaskType();
        }
        DoorsTest::TearDown();
    }
    // A desk with a level task id, its symbols registered as an object file's Task_New does.
    SCameraControl* Make(const char* zDetection, int32 nId = 237) {
        SCameraControl* c = New<SCameraControl>(SCameraControl_GetTaskType());
        c->tTerminal.tExplode.tPositionParam = At(10, 0, 1);
        c->tTerminal.tExplode.tOrientationParam = kFacingMinusY;
        Name(c->tTerminal.tExplode.zModel, "thin", sizeof(c->tTerminal.tExplode.zModel));
        if (zDetection) SetExpression(&c->tDetection, zDetection);
        LevelQTaskID_Set(nId, T(c));
        QTask_TriggerQTaskEventNoContext(T(c), TaskFiles_GetRegisterLevelScriptSymbolsEvent());
        Apply(c);
        return c;
    }
    static std::string Symbol(SCameraControl* c) {
        char z[TASKNAME_SIZE + 1];
        Task_GetName(T(c), z);
        return std::string(z) + ".isDetection";
    }
    static void Explode(SCameraControl* c) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = 1.0f;
        QTask_TriggerQTaskEvent(T(c), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
    int32 nSeen = 0;
};

TEST_F(SCameraControlTest, DetectionFollowsTheExpressionUntilTheDeskExplodes) {
    if (IsSkipped()) return;
    SCameraControl* c = Make("nAlarmSeen");
    nSeen = 3;
    Tick();
    EXPECT_EQ(c->isDetection, 1);
    EXPECT_EQ(Script_EvaluateInt(Symbol(c).c_str()), 1);
    nSeen = 0;
    Tick();
    EXPECT_EQ(c->isDetection, 0);
    nSeen = 1;
    Tick();
    ASSERT_EQ(c->isDetection, 1);
    // The terminal's own Run came first: the shot desk has exploded and is no longer active.
    Explode(c);
    Tick();
    EXPECT_EQ(c->tTerminal.tExplode.isExploded, 1);
    EXPECT_EQ(c->tTerminal.isActive, 0);
    EXPECT_EQ(c->isDetection, 0);
    EXPECT_EQ(Script_EvaluateInt(Symbol(c).c_str()), 0);
}

TEST_F(SCameraControlTest, AnEmptyExpressionKeepsTheSavedValueAndASaveGameKeepsIt) {
    if (IsSkipped()) return;
    SCameraControl* c = Make(nullptr);
    c->isDetection = 1;
    Tick(3);
    EXPECT_EQ(c->isDetection, 1);
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    c->isDetection = 0;
    ASSERT_TRUE(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot)) << Serialize_GetLastError();
    EXPECT_EQ(c->isDetection, 1);
    Tick();
    EXPECT_EQ(c->isDetection, 1);
}

TEST_F(SCameraControlTest, ItsSymbolIsRegisteredOnceBesideTheTerminalsAndRemovedWithTheDesk) {
    if (IsSkipped()) return;
    SCameraControl* c = Make("1");
    const std::string zSymbol = Symbol(c);
    // A second registration defines nothing twice (the symbol table would refuse it).
    QTask_TriggerQTaskEventNoContext(T(c), TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    EXPECT_EQ(c->isSymbolRegistered, 1);
    EXPECT_EQ(c->tTerminal.isSymbolsRegistered, 1);
    Tick();
    EXPECT_EQ(Script_EvaluateInt(zSymbol.c_str()), 1);
    QTask_Delete(T(c));
    EXPECT_EQ(Script_EvaluateInt(zSymbol.c_str()), 0);
    // The name is free again for a new desk of the same id.
    SCameraControl* d = Make("1");
    EXPECT_EQ(d->isSymbolRegistered, 1);
}

// The action menu draws the computer's picture for the desk as for any terminal, the cabinet's
// for a cabinet, and passes a door on to the door's own "DrawActionItem".
TEST_F(SCameraControlTest, TheActionMenuDrawsTheTerminalsPictureForTheDesk) {
    if (IsSkipped()) return;
    EXPECT_EQ(ActionMenuScreen_GetIconOfType(SCameraControl_GetTaskType()), 1);
    EXPECT_EQ(ActionMenuScreen_GetIconOfType(Terminal_GetTaskType()), 1);
    EXPECT_EQ(ActionMenuScreen_GetIconOfType(Cabinet_GetTaskType()), 0);
    EXPECT_EQ(ActionMenuScreen_GetIconOfType(Door_GetTaskType()), -1);
    EXPECT_NE(QTask_GetQTaskEventHandler(Door_GetTaskType(), LevelObject_GetDrawActionItemEvent()), nullptr);
}

}  // namespace
