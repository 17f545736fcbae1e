// The editor's and debugger's own types over small object files: the origin marker fixes the
// octree origin once, breakpoints find their event by name and stop (once or every time) in a
// message box, and Shift+F2 toggles them once however long it is held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/editor/breakpoint.h"
#include "gameplay/objects/editor/editormagicobj.h"
#include "gameplay/objects/editor/origo.h"
#include "platform/window/window.h"

namespace {

// These tests drive the editor's types through small object files, loaded by Run, and through
// events and calls made by hand. A breakpoint that stops opens a message box, which the fixture
// hooks with RecordBox: the text is appended to this list and g_nAnswer is returned as the pressed
// button. The list, the answer and the breakpoints' enabled switch outlast a single test, so SetUp
// puts all three back.
std::vector<std::string>& Boxes() {
    static std::vector<std::string> v;
    return v;
}
int g_nAnswer = IDOK;
// Stores "caption: text", so one comparison checks both parts. A test sets g_nAnswer before the
// call that opens the box.
int RecordBox(HWND, const char* zText, const char* zCaption, unsigned int) {
    Boxes().push_back(std::string(zCaption) + ": " + zText);
    return g_nAnswer;
}

class EditorTypesTest : public LevelObjectsTest {
protected:
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Boxes().clear();
        g_nAnswer = IDOK;
        Win32_SetMessageBoxHook(RecordBox);
        BreakPoint_SetEnabled(1);
    }
    // The hook goes first, then the tasks under ptRoot, and then the level's id table that names
    // them; the base fixture is taken down last.
    void TearDown() override {
        Win32_SetMessageBoxHook(nullptr);
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        LevelObjectsTest::TearDown();
    }
    // Writes one BreakPoint line and loads it. The tests give each breakpoint its own file name.
    // The text must fit 511 characters, as snprintf cuts off the rest.
    BreakPoint* NewBreakPoint(int32 nId, int isOnce, int32 nTaskID, const char* zEvent, const char* zFile) {
        char z[512];
        snprintf(z, sizeof(z), "Task_New(%d, \"BreakPoint\", \"\", 1, %d, %d, \"%s\");\n", nId, isOnce, nTaskID, zEvent);
        return reinterpret_cast<BreakPoint*>(Run({"BreakPoint"}, z, zFile));
    }
};

// The fraction is dropped towards zero, then an odd number goes down to the even one below, for
// negatives too: -3.2 becomes -3 and then -4. The -2.5 case tells truncation from rounding down:
// it gives -2, where a floor would give -3 and then -4.
TEST_F(EditorTypesTest, TheOriginIsTruncatedAndMadeEven) {
    const struct {
        double x, y, z;
        int32 an[3];
    } atCases[] = {
        {1001.7, -3.2, 0.9, {1000, -4, 0}},
        {-1.0, -2.5, 3.0, {-2, -2, 2}},
        {0.0, 7.99, -0.5, {0, 6, 0}},
    };
    for (const auto& t : atCases) {
        Vector3d p{t.x, t.y, t.z};
        int32 an[3];
        Origo_OriginOf(&p, an);
        EXPECT_EQ(an[0], t.an[0]);
        EXPECT_EQ(an[1], t.an[1]);
        EXPECT_EQ(an[2], t.an[2]);
    }
}

TEST_F(EditorTypesTest, TheFirstUpdateFixesTheWorldsOriginAndLaterMovesOnlyShiftIt) {
    Origo* o = reinterpret_cast<Origo*>(Run({"Origo"}, "Task_New(90, \"Origo\", \"\", 1001.7, -3.2, 0.9);\n"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(World_ptCurrentWorld->anOffset[0], 1000);
    EXPECT_EQ(World_ptCurrentWorld->anOffset[1], -4);
    EXPECT_EQ(World_ptCurrentWorld->anOffset[2], 0);
    EXPECT_EQ(Origo_GetShift()[0], 0);
    o->tPositionParam = Vector3d{1100.0, -3.2, 0.9};
    // Writing tPositionParam by hand tells nobody, so the update event is sent as well.
    QTask_TriggerOptionalQTaskEvent(&o->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                    nullptr);
    EXPECT_EQ(World_ptCurrentWorld->anOffset[0], 1000);  // fixed for the level
    // The shift is the fixed origin less the marker's new one: 1000 - 1100 = -100. The published
    // position stays the exact one.
    EXPECT_EQ(Origo_GetShift()[0], -100);
    EXPECT_EQ(Origo_GetPublishedPosition()->vX, 1100.0);
    // The record starts as zeros, so the position and the 1.0 in the orientation must come from
    // the marker's handler.
    CameraTargetRecord r{};
    QTask_TriggerOptionalQTaskEvent(&o->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_EQ(r.tPosition.vX, 1100.0);
    EXPECT_EQ(r.tOrientation.avM[0], 1.0f);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&o->tRigid.tModelObj.tDynCubeObj));
    // The offset belongs to the world and not to the marker, so the test sets it back to zero
    // itself.
    World_ptCurrentWorld->anOffset[0] = World_ptCurrentWorld->anOffset[1] = World_ptCurrentWorld->anOffset[2] = 0;
}

TEST_F(EditorTypesTest, ABreakPointFindsItsEventByNameOrShowsUnknown) {
    // The probe is loaded before the breakpoint that names its id 20; an id that belongs to no
    // task is replaced by -1.
    Run({"Probe"}, "Task_New(20, \"Probe\", \"\");\n", "probe.qsc");
    BreakPoint* b = NewBreakPoint(30, 0, 20, "UpdateInternalData", "b1.qsc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->eEvent, TaskParams_GetUpdateInternalDataEvent());
    EXPECT_EQ(b->nTaskID, 20);
    // 4000 is a valid id that no task holds. An event name that is not found is overwritten in
    // zEvent, so the editor's field shows it.
    BreakPoint* u = NewBreakPoint(31, 0, 4000, "NoSuchEvent", "b2.qsc");
    EXPECT_STREQ(u->zEvent, "(unknown)");
    EXPECT_EQ(u->eEvent, -1);
    EXPECT_EQ(u->nTaskID, -1);  // names no task
    // An empty event name is left empty and does not turn into "(unknown)".
    BreakPoint* x = NewBreakPoint(32, 0, 9000, "", "b3.qsc");
    EXPECT_EQ(x->nTaskID, -1);  // out of 0..4095
    EXPECT_STREQ(x->zEvent, "");
}

TEST_F(EditorTypesTest, OnceFiresOnceAndOtherwiseEveryTime) {
    Run({"Probe"}, "Task_New(20, \"Probe\", \"\");\n", "probe.qsc");
    QTask* ptProbe = LevelQTaskID_GetTask(20);
    const int32 eEvent = TaskParams_GetUpdateInternalDataEvent();
    BreakPoint* b = NewBreakPoint(30, 1, 20, "UpdateInternalData", "b1.qsc");
    ASSERT_NE(b, nullptr);
    // Check returns 1 when a once-only breakpoint fires, which also clears its isEnabled; the
    // second call therefore opens no box.
    EXPECT_EQ(BreakPoint_Check(ptProbe, eEvent), 1);
    EXPECT_EQ(BreakPoint_Check(ptProbe, eEvent), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "QTask breakpoint: BreakPoint reached, press cancel to disable all breakpoints.");
    EXPECT_EQ(b->isEnabled, 0);
    // Armed again by hand, now for every time. Check returns 0 even though it stops, so only the
    // box count, from 1 to 3, shows the two stops.
    b->isEnabled = 1;
    b->isOnce = 0;
    EXPECT_EQ(BreakPoint_Check(ptProbe, eEvent), 0);
    EXPECT_EQ(BreakPoint_Check(ptProbe, eEvent), 0);
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(BreakPoint_Check(ptProbe, QTASK_EVENT_RUN), 0);  // another event
    EXPECT_EQ(BreakPoint_Check(ptRoot, eEvent), 0);            // another task
    EXPECT_EQ(Boxes().size(), 3u);
    g_nAnswer = IDCANCEL;  // Cancel turns all breakpoints off
    // This call still opens the fourth box, and its Cancel clears the switch for all breakpoints.
    // The next call adds none.
    BreakPoint_Check(ptProbe, eEvent);
    EXPECT_FALSE(BreakPoint_IsEnabled());
    BreakPoint_Check(ptProbe, eEvent);
    EXPECT_EQ(Boxes().size(), 4u);
}

TEST_F(EditorTypesTest, ShiftF2HeldTogglesOnce) {
    uint8 abUp[256] = {}, abDown[256] = {};
    // 0x3C and 0x2A are the keyboard scan codes of F2 and left Shift; 0x80 is the bit of a key
    // that is down. ReadKeys takes the keys as they are now, then those of the read before.
    abDown[0x3C] = abDown[0x2A] = 0x80;
    ASSERT_TRUE(BreakPoint_IsEnabled());
    BreakPoint_ReadKeys(abDown, abUp);
    EXPECT_FALSE(BreakPoint_IsEnabled());
    // Down in both arrays is a held key and not a new press.
    for (int i = 0; i < 30; i++) BreakPoint_ReadKeys(abDown, abDown);
    EXPECT_FALSE(BreakPoint_IsEnabled());
    BreakPoint_ReadKeys(abUp, abDown);  // released: armed again
    BreakPoint_ReadKeys(abDown, abUp);
    EXPECT_TRUE(BreakPoint_IsEnabled());
    uint8 abF2[256] = {};
    abF2[0x3C] = 0x80;  // without Shift nothing
    // All keys are up first, so the F2 that follows is a new press and only the missing Shift can
    // stop it.
    BreakPoint_ReadKeys(abUp, abUp);
    BreakPoint_ReadKeys(abF2, abUp);
    EXPECT_TRUE(BreakPoint_IsEnabled());
}

// The angle is vSpeed * nFirst in radians: 0.1 * 5 = 0.5. The last frame plays no part.
TEST_F(EditorTypesTest, AMagicMarkerStandsAtItsFirstFrameTimesItsSpeed) {
    const struct {
        float vSpeed;
        int32 nFirst, nLast;
        float vAngle;
    } atCases[] = {{0.1f, 5, 20, 0.5f}, {0.25f, 4, 4, 1.0f}, {2.0f, 0, 10, 0.0f}};
    for (const auto& t : atCases) {
        QTask* p = QTask_New(ptRoot, EditorMagicObj_GetType(), nullptr, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EditorMagicObj* e = reinterpret_cast<EditorMagicObj*>(p);
        e->tParameters = EditorMagicObjParameters{t.vSpeed, t.nFirst, t.nLast};
        EXPECT_FLOAT_EQ(EditorMagicObj_GetAngle(&e->tParameters), t.vAngle);
        ModelObj* m = &e->tMagic.tRigid.tModelObj;
        // With no turn of its own, the marker's orientation comes from the parent's frame and the
        // angle alone.
        Matrix3_Identity(&m->tRelativeOrientation);
        MagicObjEnterInfo tInfo{};
        // The parent turns about x and the marker about z. Such turns do not commute, so a product
        // in the wrong order fails for the angles other than zero.
        Math_MatrixRotationX(&tInfo.tOrientation, 1.0f);  // the parent's frame
        tInfo.isVisible = 0;
        QTask_TriggerOptionalQTaskEvent(p, MagicObj_GetEnterEvent(), &tInfo);
        Matrix3 tTurn, tExpected;
        Math_MatrixRotationZ(&tTurn, t.vAngle);
        Matrix3_Mul(&tExpected, &tInfo.tOrientation, &tTurn);
        for (int k = 0; k < 9; k++) EXPECT_NEAR(m->tOrientation.avM[k], tExpected.avM[k], 1e-5) << k;
        EXPECT_EQ(m->tOrientation.nCount, 2);
        QTask_Delete(p);
    }
    int32 nSize = 0;
    QTask_TriggerOptionalQTaskEvent(ptRoot, MagicObj_GetParameterSizeEvent(), &nSize);
    // This one is not deleted here; TearDown removes it with ptRoot's other children.
    QTask* p = QTask_New(ptRoot, EditorMagicObj_GetType(), nullptr, __FILE__, __LINE__);
    QTask_TriggerOptionalQTaskEvent(p, MagicObj_GetParameterSizeEvent(), &nSize);
    // One float and two int32, 4 bytes each.
    EXPECT_EQ(nSize, 12);
    EXPECT_EQ(Script_EvaluateInt("TASKTYPE_EDITORMAGICOBJ"), EditorMagicObj_GetType());
}

}  // namespace
