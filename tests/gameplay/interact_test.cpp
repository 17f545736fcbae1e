// The usable objects: terminals hacked over their hack time and hacked for exactly one tick, made
// unusable by their expression or by exploding; switches flipped on a press's rising edge, held for
// three ticks, sounding by their model, destroyed by a hit; timed activations finishing after their
// time; cabinets searched and their drawers sliding, a saved open drawer loaded open, and a drawer
// whose model is missing stopping the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/serialize.h"
#include "gameplay/doors_fixture.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "support/slot_fake.h"
#include "gameplay/weapons/fire/firetype.h"
#include "world/magicobj.h"

namespace {

// A front-used object stands at x = 10 m facing -y: its second axis points to its user.
const Matrix3 kFacingMinusY{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0};
// An identity orientation: its second axis is +y, so a user standing at a smaller y than the
// object looks towards it.
const float kLookingPlusY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/*
==============================================================================
TERMINAL
==============================================================================
*/
class TerminalTest : public DoorsTest {
protected:
    // A null zActive leaves the active expression as the new task has it, while "0" makes one that
    // evaluates to inactive. Parameters are written before Apply, which takes them into use. Each
    // terminal lands on the same spot, so a point measured on one serves for another.
    Terminal* Make(const char* zActive = nullptr) {
        Terminal* t = New<Terminal>(Terminal_GetTaskType());
        t->tExplode.tPositionParam = At(10, 0, 1);
        t->tExplode.tOrientationParam = kFacingMinusY;
        Name(t->tExplode.zModel, "thin", sizeof(t->tExplode.zModel));
        if (zActive) SetExpression(&t->tActiveExpression, zActive);
        Apply(t);
        return t;
    }
};

TEST_F(TerminalTest, HackTakesFourSecondsAndIsHackedThisTickOnOneTick) {
    if (IsSkipped()) return;
    Terminal* t = Make();
    // Four seconds at 30 ticks a second: 4 x 30 = 120.
    EXPECT_EQ(Terminal_GetHackTicks(t), 120);
    // The request alone changes nothing; the next tick carries it out, which is why isHacked is
    // still 0 below.
    Terminal_SetHackRequest(t, 0);
    EXPECT_EQ(t->isHacked, 0);
    Tick();
    EXPECT_EQ(t->isHacked, 1);
    EXPECT_EQ(t->isHackedThisTick, 1);
    EXPECT_EQ(t->nHackedThisFrameTick, LevelTick());
    Tick();
    EXPECT_EQ(t->isHacked, 1);
    EXPECT_EQ(t->isHackedThisTick, 0);
}

TEST_F(TerminalTest, OfferedOnlyInFrontWithinThreeQuartersOfAMetreAndWhileActive) {
    if (IsSkipped()) return;
    Terminal* t = Make();
    Tick();
    // Distances are measured from the object's point 0, not from its origin, so the placed
    // position cannot be used here.
    const Vector3d P = Game_GetObjectPointPosition(T(t), 0);
    EXPECT_TRUE(Offers(T(t), Query({P.vX, P.vY - 0.7 * M_UNITS, P.vZ}, kLookingPlusY)));
    // 0.8 m aside and 0.7 m back is about 1.06 m from the point, beyond the 0.75 m reach.
    EXPECT_FALSE(Offers(T(t), Query({P.vX + 0.8 * M_UNITS, P.vY - 0.7 * M_UNITS, P.vZ}, kLookingPlusY)));
    // The same 0.7 m as the offered case, but on the far side of the terminal.
    EXPECT_FALSE(Offers(T(t), Query({P.vX, P.vY + 0.7 * M_UNITS, P.vZ}, kLookingPlusY)));
    Terminal* u = Make("0");
    Tick();
    EXPECT_EQ(u->isActive, 0);
    EXPECT_FALSE(Offers(T(u), Query({P.vX, P.vY - 0.7 * M_UNITS, P.vZ}, kLookingPlusY)));
}

TEST_F(TerminalTest, ShotUntilItExplodesItBecomesInactiveAndKeepsItsHack) {
    if (IsSkipped()) return;
    Terminal* t = Make();
    // Hacked before the hit, so that the last check can tell a kept hack from one that never took
    // place.
    Terminal_SetHackRequest(t, 0);
    Tick();
    WeaponHitRecord tHit{};
    tHit.vDamageFactor = 1.0f;
    // The hit is raised between ticks; its outcome is looked at after the tick that follows.
    QTask_TriggerQTaskEvent(T(t), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    Tick();
    EXPECT_EQ(t->tExplode.isExploded, 1);
    EXPECT_EQ(t->isActive, 0);
    EXPECT_EQ(t->isHacked, 1);
}

/*
==============================================================================
SWITCH
==============================================================================
*/
class SwitchTest : public DoorsTest {
protected:
    // The on and off models differ by default, and the sound is left unset so that Apply chooses
    // it.
    Switch* Make(const char* zOnModel = "thin", uint8 isDestructable = 1) {
        Switch* s = New<Switch>(Switch_GetTaskType());
        s->tPositionParam = At(10, 0, 1);
        s->tOrientationParam = kFacingMinusY;
        Name(s->azModels[SWITCH_MODEL_ON], zOnModel, SWITCH_NAME_SIZE);
        Name(s->azModels[SWITCH_MODEL_OFF], "wall", SWITCH_NAME_SIZE);
        s->isDestructable = isDestructable;
        Apply(s);
        return s;
    }
};

TEST_F(SwitchTest, PressesOnConsecutiveTicksFlipOnceAndAPressHoldsThreeTicks) {
    if (IsSkipped()) return;
    Switch* s = Make();
    Tick();
    const int32 t0 = LevelTick();
    Switch_SetPressed(s, 0);
    Tick();
    EXPECT_EQ(s->isOn, 1);
    // Pressed again on the very next tick, this counts as the same press held on. Were it a new
    // press, the switch would flip back and isOn would be 0.
    Switch_SetPressed(s, 0);
    Tick();
    EXPECT_EQ(s->isOn, 1);
    const int32 tPressed = s->nLastPressedTick;
    EXPECT_GT(tPressed, t0);
    // The third tick after the press is still a held one. With tPressed at 12, the loop checks up
    // to tick 15, and the tick after it, 16, finds the switch released.
    while (LevelTick() < tPressed + 3) {
        Tick();
        EXPECT_EQ(s->isPressed, 1) << LevelTick();
    }
    Tick();
    EXPECT_EQ(s->isPressed, 0);
    // Releasing the press does not turn the switch off: the model follows isOn, not isPressed.
    EXPECT_EQ(Switch_GetModelNumber(s), SWITCH_MODEL_ON);
}

TEST_F(SwitchTest, AnUnsetSoundFollowsTheOnModel) {
    if (IsSkipped()) return;
    // Only the on model varies; Make keeps "wall" as the off model, so a different sound can come
    // only from the on model.
    struct Case {
        const char* zOnModel;
        const char* zSound;
    } atCases[] = {{"360_14_1", "switch_1"}, {"360_15_1", "switch_1"}, {"thin", "button_1"}};
    for (const Case& c : atCases) {
        Switch* s = Make(c.zOnModel);
        EXPECT_STREQ(s->zSound, c.zSound) << c.zOnModel;
    }
}

TEST_F(SwitchTest, UnknownSpriteGivesNoActionItemAndHitsDestroyOnlyDestructableSwitches) {
    if (IsSkipped()) return;
    Switch* s = Make();
    EXPECT_EQ(s->nSpriteItem, 4);
    // The switch's sprite name is a heap string, so the old one is freed before a new one from the
    // same allocator takes its place. The size includes the terminating zero.
    Mem_Free(s->zSprite);
    const char zOther[] = "STATUSSCREEN:nothing.spr";
    s->zSprite = static_cast<char*>(MEM_ALLOC((int32)sizeof(zOther), 1));
    memcpy(s->zSprite, zOther, sizeof(zOther));
    // The item number is looked up when the parameters are applied, so changing the name needs
    // another Apply.
    Apply(s);
    EXPECT_EQ(s->nSpriteItem, -1);
    Switch* u = Make("thin", 0);
    // No damage factor is set, unlike in the terminal's test: the hit itself is enough to destroy
    // a switch.
    WeaponHitRecord tHit{};
    for (Switch* p : {s, u}) QTask_TriggerQTaskEvent(T(p), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    Tick();
    EXPECT_EQ(s->isDestroyed, 1);
    EXPECT_EQ(u->isDestroyed, 0);
    // Both switches stand at the same place, so one point serves for the two queries and only
    // their state differs.
    const Vector3d P = Game_GetObjectPointPosition(T(s), 0);
    EXPECT_FALSE(Offers(T(s), Query({P.vX, P.vY - 0.5 * M_UNITS, P.vZ}, kLookingPlusY)));
    EXPECT_TRUE(Offers(T(u), Query({P.vX, P.vY - 0.5 * M_UNITS, P.vZ}, kLookingPlusY)));
}

namespace switchdraw {
SLOTS_FAKE(ActionMenu, ActionMenuSlots, ACTIONMENU_SLOTS);
}

// The action menu's "DrawActionItem" draws the picture the switch names (each picture a record of
// its own here, so that the drawn one is known), at the slot's place.
TEST_F(SwitchTest, TheActionMenuDrawsThePictureItNames) {
    if (IsSkipped()) return;
    Font atPicture[LEVELOBJECT_ACTION_ITEMS] = {};
    for (int32 i = 0; i < LEVELOBJECT_ACTION_ITEMS; i++) LevelObject_SetActionItemPicture(i, &atPicture[i]);
    switchdraw::ActionMenuSlotsFake tMenu;
    const Font* ptDrawn = nullptr;
    float vDrawnX = 0.0f;
    // Records what would be drawn instead of drawing it. The pictures are told apart by address
    // alone, so their contents do not matter.
    tMenu.pfDrawItem = [&](const Font* f, ActionMenuDrawRecord* r) { ptDrawn = f, vDrawnX = r->vX; };
    tMenu.Install();
    Switch* s = Make();
    ActionMenuDrawRecord r = {1, 239.0f, 390.0f, 0.0f, 0.0f, nullptr};
    QTask_TriggerOptionalQTaskEvent(T(s), LevelObject_GetDrawActionItemEvent(), &r);
    EXPECT_EQ(ptDrawn, &atPicture[LevelObject_FindActionItem("STATUSSCREEN:action_pressbutton.spr")]);
    EXPECT_FLOAT_EQ(vDrawnX, 239.0f);
    // The registered pictures are locals of this test and must not stay registered after it
    // returns.
    LevelObject_FreeActionItemPictures();
}

/*
==============================================================================
TIMED ACTIVATION
==============================================================================
*/
TEST_F(DoorsTest, TimedActivationTakesItsTimeAndAFinishedPlainOneIsInactive) {
    if (IsSkipped()) return;
    GenericTBA* g = New<GenericTBA>(GenericTBA_GetTaskType());
    g->tExplode.tPositionParam = At(10, 0, 1);
    Name(g->tExplode.zModel, "thin", sizeof(g->tExplode.zModel));
    Apply(g);
    EXPECT_EQ(GenericTBA_GetActivateTicks(g), 120);
    GenericTBA* h = New<GenericTBA>(GenericTBA_GetTaskType());
    // The one difference that matters to the result: finishing leaves an explodable activation
    // active, while the plain one becomes inactive. Finishing does not set off an explosion for
    // either.
    h->isExplodable = 1;
    Apply(h);
    GenericTBA_SetFinishRequest(g, 0);
    GenericTBA_SetFinishRequest(h, 0);
    Tick();
    EXPECT_EQ(g->isFinished, 1);
    EXPECT_EQ(g->isFinishedThisFrame, 1);
    EXPECT_EQ(g->isActive, 0);
    EXPECT_EQ(h->isActive, 1);
    Tick();
    EXPECT_EQ(g->isFinishedThisFrame, 0);
    EXPECT_EQ(Explosions(), 0);
    EXPECT_EQ(Game_GetSlots()->pfGetTimedActivationType(), GenericTBA_GetTaskType());
}

/*
==============================================================================
CABINET AND DRAWER
==============================================================================
*/
class CabinetTest : public DoorsTest {
protected:
    // A cabinet of the "holder" model, whose point "pane" carries a drawer.
    Cabinet* Make(const char* zDrawerModel = "pane") {
        // The definition ties the name "pane" to a drawer, and has to stand before the cabinet is
        // made, since the drawer is there as soon as Make returns.
        MagicObj_SetDefinition("pane", zDrawerModel, Drawer_GetTaskType(), nullptr);
        Cabinet* c = New<Cabinet>(Cabinet_GetTaskType());
        // No orientation is set, unlike for the terminal and the switch, so this object's front is
        // towards +y.
        c->tPositionParam = At(10, 0, 1);
        Name(c->zModel, "holder", sizeof(c->zModel));
        Apply(c);
        return c;
    }
    void TearDown() override {
        // Definitions are found by name and outlive the cabinet, so this one is cleared for the
        // next test. There is none if the test was skipped before Make.
        if (MagicObjDefinition* p = MagicObj_FindDefinition("pane")) MagicObj_ClearDefinition(p);
        DoorsTest::TearDown();
    }
    // Looks through the direct children of the model's container and gives the first drawer, or
    // null if there is no container or no drawer. The cast relies on the type check before it.
    static Drawer* DrawerOf(Cabinet* c) {
        QTask* q = c->tInterior.tRigid.tModelObj.ptMagicObjContainer;
        for (q = q ? QTask_GetFirstChild(q) : nullptr; q; q = QTask_GetNextSibling(q))
            if (QTask_GetType(q) == Drawer_GetTaskType()) return reinterpret_cast<Drawer*>(q);
        return nullptr;
    }
};

TEST_F(CabinetTest, SearchTakesThreeSecondsAndTheDrawerSlidesInOneTick) {
    if (IsSkipped()) return;
    Cabinet* c = Make();
    // Three seconds at 30 ticks a second: 3 x 30 = 90.
    EXPECT_EQ(Cabinet_GetSearchTicks(c), 90);
    Drawer* d = DrawerOf(c);
    ASSERT_NE(d, nullptr);
    Cabinet_OpenDrawer(c);
    Tick();
    // Compared exactly: one tick brings the drawer to its full travel, with no position in
    // between.
    EXPECT_EQ(d->tOffset.vY, DRAWER_TRAVEL);
    EXPECT_EQ(c->isDrawerMoving, 0);
    Cabinet_CloseDrawer(c);
    Tick();
    EXPECT_EQ(d->tOffset.vY, 0.0f);
    Cabinet_SetSearched(c);
    const Vector3d P = Game_GetObjectPointPosition(T(c), 0);
    // A searched cabinet is offered still, from its front (+y) only.
    static const float avLookingMinusY[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    EXPECT_TRUE(Offers(T(c), Query({P.vX, P.vY + 0.5 * M_UNITS, P.vZ}, avLookingMinusY)));
    EXPECT_FALSE(Offers(T(c), Query({P.vX, P.vY - 0.5 * M_UNITS, P.vZ}, kLookingPlusY)));
    EXPECT_EQ(c->isSearched, 1);
}

TEST_F(CabinetTest, SavedOpenDrawerLoadsOpenAtTheFirstTick) {
    if (IsSkipped()) return;
    Cabinet* c = Make();
    LevelQTaskID_Set(60, T(c));  // a save game names the objects by their level task ids
    Cabinet_OpenDrawer(c);
    c->isSearched = 1;
    Tick();
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    // The drawer is shut and both flags are cleared by hand, so that whatever is open or searched
    // after loading can only come from the save.
    Cabinet_CloseNow(c);
    c->isOpenDrawer = 0;
    c->isSearched = 0;
    Tick();
    ASSERT_EQ(DrawerOf(c)->tOffset.vY, 0.0f);
    ASSERT_TRUE(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot)) << Serialize_GetLastError();
    EXPECT_EQ(c->isSearched, 1);
    // Loading restores the flags at once, but the drawer is moved to its open place by a tick.
    Tick();
    EXPECT_EQ(DrawerOf(c)->tOffset.vY, DRAWER_TRAVEL);
}

TEST_F(CabinetTest, DrawerWithoutItsModelStopsTheProgram) {
    if (IsSkipped()) return;
    // The statement runs in a child process, so the replaced error handlers do not reach the other
    // tests. The fatal handler prints to stderr because that is where EXPECT_DEATH looks for the
    // message.
    EXPECT_DEATH((Error_ClearHandlers(), Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z); }),
                  Make("nosuchmodel")), "VirModel \"nosuchmodel\" not available");
}

}  // namespace
