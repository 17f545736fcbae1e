// Render modes and methods: creation limits, the live table, the mode stack.
#include "render_fixture.h"

// Checks the tables that map a render mode and a method to a function. Each test starts from
// RenderMode_Reset, so ids count up from 0 and can be compared as plain numbers. CountingMethod
// returns 7 and OtherMethod 9, so the value that comes back tells which function ran, while the
// counter and the last argument show whether and with what CountingMethod was called. Only the
// glyph batch test opens the display.
static int g_nCalls;
static void* g_pxLast;
static int32 CountingMethod(void* pxArgument) {
    g_nCalls++;
    g_pxLast = pxArgument;
    return 7;
}
static int32 OtherMethod(void*) { return 9; }

class RenderModeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderMode_Reset();
        g_nCalls = 0;
    }
};

TEST_F(RenderModeTest, TheLimitsAreFatalWithTheName) {
    // Each name is distinct, and ids must come out in order from 0 until the table is full, so
    // that the next creation is the one that fails.
    char azNames[RENDERMODE_METHODS + 1][16];
    for (int i = 0; i < RENDERMODE_METHODS; i++) {
        snprintf(azNames[i], sizeof(azNames[i]), "M%d", i);
        EXPECT_EQ(RenderMode_CreateMethod(azNames[i]), i);
    }
    EXPECT_NE(FatalOf([] { RenderMode_CreateMethod("Extra129"); })
                  .find("RenderMode: Failed to create new method 'Extra129'"),
              std::string::npos);
    // All these modes share one name: the limit counts modes, not different names.
    for (int i = 0; i < RENDERMODE_MODES; i++) RenderMode_Create("Mode");
    EXPECT_NE(FatalOf([] { RenderMode_Create("Ninth"); }).find("RenderMode: Failed to create new rendermode 'Ninth'"),
              std::string::npos);
}

TEST_F(RenderModeTest, DuplicateNamesAndFreedIdsAreReused) {
    EXPECT_EQ(RenderMode_CreateMethod("Same"), 0);
    EXPECT_EQ(RenderMode_CreateMethod("Same"), 1);
    RenderMode_FreeMethod(0);
    // Id 1 is still taken, so the freed 0 is handed out again. Primitive and ordinary methods draw
    // on the same ids.
    EXPECT_EQ(RenderMode_CreatePrimitiveMethod("Again"), 0);
}

TEST_F(RenderModeTest, SelectingTheCurrentModeKeepsTheLiveTable) {
    int32 nMode = RenderMode_Create("A");
    int32 nMethod = RenderMode_CreateMethod("M");
    RenderMode_SetMethod(nMode, nMethod, CountingMethod);
    RenderMode_Select(nMode);
    RenderMode_SetMethod(nMode, nMethod, OtherMethod);
    // Selecting a mode takes its methods into the live table, but selecting the mode already
    // current does nothing. The live slot therefore still holds CountingMethod until the Deselect
    // and Select below fetch OtherMethod.
    RenderMode_Select(nMode);
    EXPECT_EQ(RenderMode_CallLive(nMethod, nullptr), 7);  // the slot changed after selection
    RenderMode_Deselect();
    RenderMode_Select(nMode);
    EXPECT_EQ(RenderMode_CallLive(nMethod, nullptr), 9);
}

TEST_F(RenderModeTest, SetMethodAllReachesTheModesThatExist) {
    int32 nFirst = RenderMode_Create("A");
    int32 nMethod = RenderMode_CreateMethod("M");
    RenderMode_SetMethodAll(nMethod, CountingMethod);
    // Made after SetMethodAll, so its slot for M stays null; the second SetMethodAll finds both
    // modes.
    int32 nLater = RenderMode_Create("B");
    EXPECT_EQ(RenderMode_InvokeMethod(nFirst, nMethod), CountingMethod);
    EXPECT_EQ(RenderMode_InvokeMethod(nLater, nMethod), nullptr);
    int32 nOther = RenderMode_CreateMethod("N");
    RenderMode_SetMethodAll(nOther, OtherMethod);
    EXPECT_EQ(RenderMode_InvokeMethod(nFirst, nOther), OtherMethod);
    EXPECT_EQ(RenderMode_InvokeMethod(nLater, nOther), OtherMethod);
}

TEST_F(RenderModeTest, PushAndPopRestoreNoMode) {
    int32 nMode = RenderMode_Create("A");
    RenderMode_Push(nMode);
    EXPECT_EQ(RenderMode_GetCurrent(), nMode);
    EXPECT_EQ(RenderMode_GetStackDepth(), 1);
    // Pushing with no mode selected saves -1, and the pop brings that back.
    EXPECT_EQ(RenderMode_Pop(), -1);
    EXPECT_EQ(RenderMode_GetCurrent(), -1);
    EXPECT_EQ(RenderMode_GetStackDepth(), 0);
}

TEST_F(RenderModeTest, CallMethodOnAnEmptySlotCallsNothing) {
    int32 nMode = RenderMode_Create("A");
    int32 nMethod = RenderMode_CreateMethod("M");
    EXPECT_EQ(RenderMode_CallMethod(nMode, nMethod, nullptr), 0);
    RenderMode_SetMethod(nMode, nMethod, CountingMethod);
    int nArgument = 0;
    EXPECT_EQ(RenderMode_CallMethod(nMode, nMethod, &nArgument), 7);
    EXPECT_EQ(g_nCalls, 1);
    EXPECT_EQ(g_pxLast, &nArgument);
    // No mode selected (-1) or a number beyond the tables: nothing is called.
    RenderMode_Deselect();
    // Each of these three calls has just one bad index: mode -1, then one past the last mode, then
    // one past the last method.
    EXPECT_EQ(RenderMode_CallMethod(RenderMode_GetCurrent(), nMethod, &nArgument), 0);
    EXPECT_EQ(RenderMode_CallMethod(RENDERMODE_MODES, nMethod, &nArgument), 0);
    EXPECT_EQ(RenderMode_CallMethod(nMode, RENDERMODE_METHODS, &nArgument), 0);
    EXPECT_EQ(g_nCalls, 1);
}

TEST_F(RenderModeTest, CallLiveOnAnEmptySlotCallsNothing) {
    int32 nMode = RenderMode_Create("A");
    int32 nMethod = RenderMode_CreateMethod("M");
    RenderMode_Select(nMode);
    EXPECT_EQ(RenderMode_CallLive(nMethod, nullptr), 0);
    EXPECT_EQ(g_nCalls, 0);
}

// A mode of its own, without the strip methods, made current: a text line's batch (begun, a glyph
// registered, ended and flushed) draws nothing and does not crash.
TEST_F(RenderModeTest, AModeWithoutStripMethodsSurvivesTheGlyphBatch) {
    Open();
    int32 nMode = RenderMode_Create("Bare");
    RenderMode_Select(nMode);
    QVertex atCorner[2] = {{10, 10, 1, 0, 0, 1, 1, 1, 1}, {20, 20, 1, 1, 1, 1, 1, 1, 1}};
    QVertexStrip tStrip = {0, 0, -1, 2, atCorner};
    QVertex_BeginBatch();
    QVertex_RegisterStrip(&tStrip);
    QVertex_EndBatch();
    EXPECT_FALSE(QVertex_IsBatchOpen());
    // Deselected before it is freed, so the current mode is never a freed one.
    RenderMode_Deselect();
    RenderMode_Free(nMode);
}
