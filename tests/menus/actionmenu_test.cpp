// The action menu: the row kept in a stable order while its actions are offered, new offers
// appended, the rest dropped; the rotation, the hiding, the six slots at capacity, a gone object's
// slot taken again, the blink; the draw record handed to each icon's drawer along the row, the
// selection box round the first, other types' "DrawActionItem" passed on to the object; and the
// player's hands through their slots. Update and Draw allocate nothing once the row stands.
#include <string>
#include <vector>

#include "base/mem.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "hud_fixture.h"
#include "menus/hud/actionmenu.h"

namespace {

// What the offerers' "DrawActionItem" handlers saw: the offerer's number, the slot, x and y.
struct Drawn {
    int32 nOfferer, nSlot;
    float vX, vY;
};
std::vector<Drawn>& DrawnLog() {
    static std::vector<Drawn> a;
    return a;
}
struct Offerer {
    QTask tQTask;
    int32 nNumber;
};

class ActionMenuTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        ActionMenuScreen_RegisterTaskType();
        eOfferer = QTaskType_New("ActionOfferer", (int32)sizeof(Offerer), QTask_GetBaseType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {ActionMenuScreen_GetDrawEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
                 ActionMenuDrawRecord* r = static_cast<ActionMenuDrawRecord*>(px);
                 DrawnLog().push_back({reinterpret_cast<Offerer*>(p)->nNumber, r->nSlot, r->vX, r->vY});
                 r->vWidth = 40.0f;
                 r->vHeight = 30.0f;
             })},
        };
        QTASK_LINK_HANDLERS(eOfferer, atRows);
        DrawnLog().clear();
        for (int32 i = 0; i < 8; i++) {
            QTask* p = QTask_New(ptRoot, eOfferer, nullptr, __FILE__, __LINE__);
            reinterpret_cast<Offerer*>(p)->nNumber = i;
            apt.push_back(p);
        }
        m = ActionMenuScreen_Get();
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override {
        for (QTask* p : apt)
            if (p) QTask_Delete(p);
        ActionMenuScreen_UnregisterTaskType();
        QTaskType_Delete(eOfferer);
        HudTest::TearDown();
    }
    // One tick: the listed offerers offer (action 0, the menu draws), then the update.
    void Offer(std::initializer_list<int> an) {
        for (int i : an) ActionMenuScreen_SetItem(m, apt[(size_t)i], nullptr, 0);
        ActionMenuScreen_Update(m);
    }
    // The row as offerer numbers, first (selected) first.
    std::vector<int> Row() {
        std::vector<int> an;
        for (int32 i = 0; i < m->nVisible; i++) {
            QTask* p = m->atItem[m->anVisible[i]].ptObjectRef
                           ? static_cast<QTask*>(QReference_GetObjectOrNull(m->atItem[m->anVisible[i]].ptObjectRef))
                           : nullptr;
            an.push_back(p ? reinterpret_cast<Offerer*>(p)->nNumber : -1);
        }
        return an;
    }
    uint16 eOfferer = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> apt;
    ActionMenuScreen* m = nullptr;
};

using IconRow = std::vector<int>;

TEST_F(ActionMenuTest, TheRowFollowsTheOffersOfEachTick) {
    const struct {
        const char* zCase;
        std::vector<std::vector<int>> aanTicks;  // the offers of each tick
        int32 nRotateBeforeLast;                 // rotation asked before the last tick
        IconRow anRow;                             // the row after the last tick
    } atCases[] = {
        {"offered once, then not: the row is empty", {{1}, {}}, 0, {}},
        {"one of three goes, the others keep their order", {{1, 2, 3}, {1, 3}}, 0, {1, 3}},
        {"the order stays while the offers come in any order", {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}}, 0, {1, 2, 3}},
        {"a new offer is appended", {{1, 2}, {5, 2, 1}}, 0, {1, 2, 5}},
        {"rotating left by 1 selects the second", {{1, 2, 3}, {1, 2, 3}}, 1, {2, 3, 1}},
        {"rotating right by 1 selects the last", {{1, 2, 3}, {1, 2, 3}}, -1, {3, 1, 2}},
        {"rotating by 2 with three items", {{1, 2, 3}, {1, 2, 3}}, 2, {3, 1, 2}},
        {"six at once fill the slots", {{0, 1, 2, 3, 4, 5}}, 0, {0, 1, 2, 3, 4, 5}},
        {"a seventh offer is ignored", {{0, 1, 2, 3, 4, 5, 6}}, 0, {0, 1, 2, 3, 4, 5}},
        {"a slot freed by a dropped offer is taken the next tick",
         {{0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}, {0, 1, 3, 4, 5, 6}}, 0, {0, 1, 3, 4, 5, 6}},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zCase);
        ActionMenuScreen_Clear(m);
        for (size_t i = 0; i < c.aanTicks.size(); i++) {
            if (i + 1 == c.aanTicks.size()) ActionMenuScreen_SetRotation(c.nRotateBeforeLast);
            for (int n : c.aanTicks[i]) ActionMenuScreen_SetItem(m, apt[(size_t)n], nullptr, 0);
            ActionMenuScreen_Update(m);
        }
        EXPECT_EQ(Row(), c.anRow);
        for (int32 s = 0; s < ACTIONMENU_SLOTS_COUNT; s++)
            EXPECT_EQ(m->atItem[s].isOffered, 0) << "the offers are cleared for the next tick";
    }
}

TEST_F(ActionMenuTest, AGoneObjectFreesItsSlotForTheSeventhOffer) {
    Offer({0, 1, 2, 3, 4, 5});
    QTask_Delete(apt[2]);
    apt[2] = nullptr;
    // All six slots are in use, one of them for an object that is gone: the new offer takes that
    // slot, and with it the slot's place in the row.
    for (int i : {0, 1, 3, 4, 5, 6}) ActionMenuScreen_SetItem(m, apt[(size_t)i], nullptr, 0);
    ActionMenuScreen_Update(m);
    EXPECT_EQ(Row(), (IconRow{0, 1, 6, 3, 4, 5}));
    EXPECT_EQ(m->anVisible[2], 2) << "the gone object's slot";
}

TEST_F(ActionMenuTest, SelectionAsksTheFirstItemsObjectAndActionAndNothingWhileHidden) {
    ActionMenuScreen_SetItem(m, apt[1], nullptr, 7);
    ActionMenuScreen_SetItem(m, apt[2], nullptr, 0);
    ActionMenuScreen_Update(m);
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[1], 7), 1);
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[1], 0), 0) << "another action of the same object";
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[2], 0), 0) << "not the first";
    ActionMenuScreen_SetHidden(2);
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[1], 7), 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[(size_t)i], 0), 0);
    // The hide counter falls by one an update: one more update hides it still, the next shows it.
    ActionMenuScreen_SetItem(m, apt[1], nullptr, 7);
    ActionMenuScreen_Update(m);
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[1], 7), 0);
    ActionMenuScreen_SetItem(m, apt[1], nullptr, 7);
    ActionMenuScreen_Update(m);
    EXPECT_EQ(ActionMenuScreen_IsSelected(m, apt[1], 7), 1);
    // GetItem answers for the offers of the tick under way only.
    QTask* ptObject = nullptr;
    EXPECT_EQ(ActionMenuScreen_GetItem(0, &ptObject, nullptr, nullptr), 0);
    ActionMenuScreen_SetItem(m, apt[4], apt[5], 9);
    QTask* ptDrawer = nullptr;
    ActionMenuAction nAction = 0;
    int32 nSlot = -1;
    for (int32 s = 0; s < ACTIONMENU_SLOTS_COUNT && nSlot < 0; s++)
        if (ActionMenuScreen_GetItem(s, &ptObject, &ptDrawer, &nAction) && ptObject == apt[4]) nSlot = s;
    ASSERT_GE(nSlot, 0);
    EXPECT_EQ(ptDrawer, apt[5]);
    EXPECT_EQ(nAction, 9);
    EXPECT_EQ(ActionMenuScreen_GetItem(6, &ptObject, nullptr, nullptr), 0);
    EXPECT_EQ(ActionMenuScreen_GetItem(-1, &ptObject, nullptr, nullptr), 0);
}

TEST_F(ActionMenuTest, TheBlinkCounterStepsUpAndJumpsFromNineToMinusEight) {
    ActionMenuScreen_SetBlink(7);
    std::vector<int32> an;
    for (int i = 0; i < 4; i++) {
        Tick(&m->tQTask);
        an.push_back(ActionMenuScreen_GetBlink());
    }
    EXPECT_EQ(an, (std::vector<int32>{8, -8, -7, -6}));
}

TEST_F(ActionMenuTest, EachDrawerGetsItsPlaceAlongTheRowAndOtherTypesArePassedOn) {
    // Offerer 1 draws itself; offerer 2 names offerer 3 as its drawer; offerer 4's drawer is gone.
    auto OfferAll = [&]() {
        ActionMenuScreen_SetItem(m, apt[1], nullptr, 0);
        ActionMenuScreen_SetItem(m, apt[2], apt[3], 0);
        ActionMenuScreen_SetItem(m, apt[4], apt[7], 0);
        ActionMenuScreen_SetItem(m, apt[6], nullptr, 0);
    };
    OfferAll();
    ActionMenuScreen_Update(m);
    QTask_Delete(apt[7]);
    apt[7] = nullptr;
    DrawnLog().clear();
    ActionMenuScreen_Draw(m);
    const float y = 480.0f - 90.0f;
    // The menu's own handler passes the event on for a type it has no icon of; a gone drawer is
    // skipped and takes no place.
    ASSERT_EQ(DrawnLog().size(), 3u);
    const Drawn atWant[] = {{1, m->anVisible[0], 175.0f, y}, {3, m->anVisible[1], 239.0f, y}, {6, m->anVisible[3], 303.0f, y}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(DrawnLog()[i].nOfferer, atWant[i].nOfferer) << i;
        EXPECT_EQ(DrawnLog()[i].nSlot, atWant[i].nSlot) << i;
        EXPECT_FLOAT_EQ(DrawnLog()[i].vX, atWant[i].vX) << i;
        EXPECT_FLOAT_EQ(DrawnLog()[i].vY, atWant[i].vY) << i;
    }
    // Hidden or empty, nothing is drawn.
    DrawnLog().clear();
    ActionMenuScreen_SetHidden(1);
    ActionMenuScreen_Draw(m);
    ActionMenuScreen_Clear(m);
    ActionMenuScreen_Draw(m);
    EXPECT_TRUE(DrawnLog().empty());
    EXPECT_EQ(ActionMenuScreen_GetIconOfType(eOfferer), -1) << "no picture of the menu's own";
}

TEST_F(ActionMenuTest, UpdateAndDrawAllocateNothingOnceTheRowStands) {
    Offer({1, 2, 3});
    Offer({1, 2, 3});
    const uint32 nBefore = Mem_GetNextAllocID();
    for (int i = 0; i < 100; i++) {
        ActionMenuScreen_SetRotation(i % 3 == 0 ? 1 : 0);
        Offer({3, 2, 1});
        ActionMenuScreen_Draw(m);
    }
    EXPECT_EQ(Mem_GetNextAllocID(), nBefore);
}

TEST_F(ActionMenuTest, ThePlayersHandsReachTheMenuThroughTheirSlots) {
    const PlayerHandsSlots* s = PlayerHands_GetSlots();
    ASSERT_NE(s->pfSetMenuItem, nullptr);
    ASSERT_NE(s->pfGetMenuEntry, nullptr);
    ASSERT_NE(s->pfIsMenuSelected, nullptr);
    WeaponType* ptWeapon = reinterpret_cast<WeaponType*>(&apt);  // any address names the carried weapon
    s->pfSetMenuItem(apt[1], apt[0], ptWeapon);
    ActionMenuScreen_SetItem(m, apt[2], nullptr, 0);
    ActionMenuScreen_Update(m);
    QTask* ptPickup = nullptr;
    WeaponType* ptNamed = nullptr;
    int isSelected = 0;
    const int32 nSlot = m->anVisible[0];
    ASSERT_EQ(s->pfGetMenuEntry(nSlot, &ptPickup, &ptNamed, &isSelected), 1);
    EXPECT_EQ(ptPickup, apt[1]);
    EXPECT_EQ(ptNamed, ptWeapon);
    EXPECT_EQ(isSelected, 1);
    EXPECT_EQ(s->pfIsMenuSelected(apt[1]), 0) << "the swap's action is its weapon, not 0";
    ActionMenuScreen_SetRotation(1);
    ActionMenuScreen_SetItem(m, apt[2], nullptr, 0);
    s->pfSetMenuItem(apt[1], apt[0], ptWeapon);
    ActionMenuScreen_Update(m);
    EXPECT_EQ(s->pfIsMenuSelected(apt[2]), 1);
    ASSERT_EQ(s->pfGetMenuEntry(nSlot, &ptPickup, &ptNamed, &isSelected), 1);
    EXPECT_EQ(isSelected, 0);
}

}  // namespace
