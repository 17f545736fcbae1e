// The overlay holder: nothing ever shows under an empty visible expression or a type outside 0 to
// 3; each of the four types makes its overlay under the game view while the expression holds, the
// binoculars told whether to show the distance; the infrared view follows its expression while
// the overlay shows, and turning the visible expression false, deleting the holder or taking it
// out of the world removes the overlay and clears both infrared flags.
#include "hud_fixture.h"

#include "app/taskparams.h"
#include "base/mem.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/laserdesignator.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "gameplay/weapons/fire/zoom.h"
#include "menus/hud/overlayholder.h"
#include "render/meshmethods.h"
#include "script/script.h"
#include "support/weapon_rows.h"
#include "world/qobj.h"

namespace {

// Holders are made under ptRoot and their overlays appear under ptView, so the two can be counted
// and deleted separately. Visibility and infrared are driven from the tests through two script
// variables rather than by calling the holder.
class OverlayHolderTest : public HudTest {
protected:
    void SetUp() override {
        // The base fixture comes first. The task types have to be registered before Holder creates
        // a task of them, and the two variables before an expression names them.
        HudTest::SetUp();
        WeaponRows_Register();
        SniperOverlay_RegisterTaskType();
        LaserDesignatorOverlay_RegisterTaskType();
        OverlayHolder_RegisterTaskType();
        ptView = NewRoot();  // stands for the game view
        OverlayHolder_SetParent(ptView);
        Script_RegisterDynamicIntVariable("nShow", &nShow);
        Script_RegisterDynamicIntVariable("nInfrared", &nInfrared);
    }
    void TearDown() override {
        // Holders go before the view's children, since deleting a holder takes its overlay with
        // it; the view's first child is only read once that loop is done. The second pass catches
        // overlays left by a test that stopped early. All of this runs while the task types and
        // script symbols are still registered.
        for (QTask* ptParent : {ptRoot, ptView})
            for (QTask* q = QTask_GetFirstChild(ptParent); q;) {
                // Read before the delete, because q must not be used afterwards.
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
        Script_UnregisterSymbol("nShow");
        Script_UnregisterSymbol("nInfrared");
        OverlayHolder_SetParent(nullptr);
        // Both flags live outside the fixture, so a test that stopped at a failed assertion would
        // otherwise hand them on to the next one.
        Zoom_SetInfravision(0);
        MeshDraw_SetInfravision(0);
        OverlayHolder_UnregisterTaskType();
        LaserDesignatorOverlay_UnregisterTaskType();
        SniperOverlay_UnregisterTaskType();
        WeaponRows_Unregister();
        HudTest::TearDown();
    }
    OverlayHolder* Holder(const char* zVisible, const char* zInfrared, int32 eType, uint8 isShowDistance = 1) {
        OverlayHolder* h =
            reinterpret_cast<OverlayHolder*>(QTask_New(ptRoot, OverlayHolder_GetTaskType(), nullptr, __FILE__, __LINE__));
        // Checked before the field is overwritten below, so it tests the value set at creation.
        EXPECT_EQ(h->isShowDistance, 1) << "made showing the distance";
        h->tVisible.zSource = Copy(zVisible);
        h->tInfrared.zSource = Copy(zInfrared);
        h->eOverlayType = eType;
        h->isShowDistance = isShowDistance;
        // Sent last, so that the holder takes in the finished fields, not the ones it was created
        // with.
        QTask_TriggerQTaskEvent(&h->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return h;
    }
    static char* Copy(const char* z) {
        // An empty string becomes a null source, which is how these tests express "no expression".
        if (!z[0]) return nullptr;
        char* p = (char*)MEM_ALLOC((int32)strlen(z) + 1, 1);
        memcpy(p, z, strlen(z) + 1);
        return p;
    }
    // Counts direct children only; the fixture puts nothing else under ptView, so the number is
    // that of the overlays.
    int32 Overlays() const {
        int32 n = 0;
        for (QTask* q = QTask_GetFirstChild(ptView); q; q = QTask_GetNextSibling(q)) n++;
        return n;
    }
    // Packs both flags into one number: 0 is neither, 1 the zoom's alone, 2 the mesh drawing's
    // alone, 3 both.
    static int32 Infrared() { return Zoom_IsInfravisionOn() + 2 * MeshDraw_GetInfravision(); }
    QTask* ptView = nullptr;
    // Registered by address, so a plain assignment changes what the expressions read at the next
    // tick.
    int32 nShow = 0, nInfrared = 0;
};

TEST_F(OverlayHolderTest, EachTypeShowsItsOverlayUnderTheViewWhileVisible) {
    const struct {
        int32 eType;
        uint16 eWant;  // QTASK_TYPE_UNDEFINED: none
    } atCases[] = {
        {OVERLAY_BINOCULAR, BinocularOverlay_GetTaskType()},
        {OVERLAY_ZOOM, ZoomOverlay_GetTaskType()},
        {OVERLAY_SNIPER, SniperOverlay_GetTaskTypeID()},
        {OVERLAY_LASERDESIGNATOR, LaserDesignatorOverlay_GetTaskType()},
        {4, QTASK_TYPE_UNDEFINED},
        {-1, QTASK_TYPE_UNDEFINED},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.eType);
        OverlayHolder* h = Holder("nShow", "", c.eType);
        nShow = 1;
        Tick(&h->tQTask);
        // The second tick would make a second overlay if the holder did not remember the first;
        // the count of 1 below rules that out.
        Tick(&h->tQTask);
        QTask* ptOverlay = OverlayHolder_GetOverlay(h);
        if (c.eWant == QTASK_TYPE_UNDEFINED) {
            EXPECT_EQ(ptOverlay, nullptr);
            EXPECT_EQ(Overlays(), 0);
        } else {
            ASSERT_NE(ptOverlay, nullptr);
            EXPECT_EQ(QTask_GetType(ptOverlay), c.eWant);
            EXPECT_EQ(QTask_GetParent(ptOverlay), ptView);
            EXPECT_EQ(Overlays(), 1) << "one overlay, made once";
        }
        // Hidden before the holder is deleted, so the count of 0 is owed to the expression and not
        // to the deletion.
        nShow = 0;
        Tick(&h->tQTask);
        EXPECT_EQ(Overlays(), 0);
        QTask_Delete(&h->tQTask);
    }
}

TEST_F(OverlayHolderTest, AnEmptyVisibleExpressionNeverShowsAnything) {
    // The infrared expression is constantly true here, yet the flags must stay 0 because no
    // overlay shows.
    OverlayHolder* h = Holder("", "1", OVERLAY_BINOCULAR);
    for (int i = 0; i < 5; i++) Tick(&h->tQTask);
    EXPECT_EQ(Overlays(), 0);
    EXPECT_EQ(h->isVisible, 0);
    EXPECT_EQ(Infrared(), 0);
}

TEST_F(OverlayHolderTest, ShowDistanceReachesTheBinoculars) {
    for (uint8 isShow : {0, 1}) {
        OverlayHolder* h = Holder("1", "", OVERLAY_BINOCULAR, isShow);
        Tick(&h->tQTask);
        ASSERT_NE(OverlayHolder_GetOverlay(h), nullptr);
        EXPECT_EQ(reinterpret_cast<BinocularOverlay*>(OverlayHolder_GetOverlay(h))->isShowRange, isShow);
        QTask_Delete(&h->tQTask);
    }
}

TEST_F(OverlayHolderTest, HidingDeletingOrLeavingTheWorldClearsTheInfraredViewWhateverItsExpressionSays) {
    enum { HIDE, DELETE, REMOVE };
    for (int eEnd : {HIDE, DELETE, REMOVE}) {
        SCOPED_TRACE(eEnd);
        OverlayHolder* h = Holder("nShow", "nInfrared", OVERLAY_BINOCULAR);
        nShow = 1;
        // Reset on each pass, as the previous one left it at 1; the first tick then proves that
        // showing the overlay alone does not switch infrared on.
        nInfrared = 0;
        Tick(&h->tQTask);
        EXPECT_EQ(Infrared(), 0);
        nInfrared = 1;
        Tick(&h->tQTask);
        EXPECT_EQ(Infrared(), 3) << "both flags follow the expression";
        ASSERT_EQ(Overlays(), 1);
        if (eEnd == HIDE) {
            nShow = 0;
            Tick(&h->tQTask);
            EXPECT_EQ(OverlayHolder_GetOverlay(h), nullptr);
            QTask_Delete(&h->tQTask);
        } else if (eEnd == DELETE) {
            QTask_Delete(&h->tQTask);
        } else {
            // The event leaves the holder itself alive, so the missing overlay is checked before
            // the holder is deleted.
            DynCubeObjRemoveContext tRemove{};
            QTask_TriggerQTaskEvent(&h->tQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
            EXPECT_EQ(OverlayHolder_GetOverlay(h), nullptr);
            QTask_Delete(&h->tQTask);
        }
        EXPECT_EQ(Overlays(), 0);
        EXPECT_EQ(Infrared(), 0) << "the infrared expression is still true";
    }
}

}  // namespace
