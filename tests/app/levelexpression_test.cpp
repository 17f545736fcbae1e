/*
 * Checks how a level expression goes from source text to compiled text to a number. The fixture
 * owns one expression: SetSource swaps only its text, LevelExpression_Compile rebuilds the
 * compiled text and the references to named tasks, and LevelExpression_Evaluate compiles by itself
 * when nothing is compiled yet. After a named task is deleted, LevelExpression_CheckTasks drops
 * the compiled form, so the next evaluation builds it anew.
 */
#include <cstring>

#include "app/levelexpression.h"
#include "app/leveldata_fixture.h"

class LevelExpressionTest : public LevelDataTest {
protected:
    LevelExpression tExpression = {};
    void TearDown() override {
        LevelExpression_Free(&tExpression);
        LevelDataTest::TearDown();
    }
    // Replaces the source and nothing else: zCompiled and ptExpression still belong to the former
    // text, so a test that reuses the expression calls LevelExpression_Compile next. Null leaves
    // it without a source.
    void SetSource(const char* zText) {
        Mem_Free(tExpression.zSource);
        tExpression.zSource = nullptr;
        if (!zText) return;
        tExpression.zSource = (char*)Mem_Alloc((int32)strlen(zText) + 1, 1, __FILE__, __LINE__);
        strcpy(tExpression.zSource, zText);
    }
};

TEST_F(LevelExpressionTest, TheTextIsRewrittenForTheOwner) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptOwner = NewDoor(ptRoot, 3);
    NewDoor(ptRoot, 12);
    struct Case {
        const char* zSource;
        const char* zCompiled;
        int32 nRefs;
    } atCase[] = {
        {"Door_12.nValue > 3", "Door_12.nValue>3", 1},
        {"this.nValue", "Door_3.nValue", 0},  // ids are taken before the rewrite
        {"Door_12.isExists && Door_99.isExists", "1&&1", 1},
        {"1 + 2 // the sum\n * 3", "1+2*3", 0},
        {"\"Door_12.x\"", "\"Door_12.x\"", 0},
    };
    // One expression serves all rows, so the counts 1, 0, 1 also show that references do not add
    // up from one compile to the next.
    for (const Case& c : atCase) {
        SetSource(c.zSource);
        LevelExpression_Compile(&tExpression, ptOwner);
        EXPECT_STREQ(tExpression.zCompiled, c.zCompiled) << c.zSource;
        EXPECT_EQ(tExpression.nQTaskRefs, c.nRefs) << c.zSource;
    }
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptOwner), 0.0f);  // a text is no number
    // The newline ends the comment, so the product stays: 1 + 2 * 3 is 7, where a comment running
    // to the end of the text would leave 3.
    SetSource("1 + 2 // the sum\n * 3");
    LevelExpression_Compile(&tExpression, ptOwner);
    EXPECT_TRUE(LevelExpression_IsSet(&tExpression));
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptOwner), 7.0f);
}

TEST_F(LevelExpressionTest, ItIsCompiledAgainOnlyWhenANamedTaskWasDeleted) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptDoor = NewDoor(ptRoot, 12);
    int32 nValue = 5;
    Script_RegisterIntVariable("Door_12.nValue", &nValue);
    SetSource("Door_12.nValue * 2");
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 10.0f);
    // Kept as an address: the comparison below is of pointers, not characters, while the result
    // moves from 10 to 12 because nValue is read at each evaluation.
    const char* zFirst = tExpression.zCompiled;
    nValue = 6;
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 12.0f);
    EXPECT_EQ(tExpression.zCompiled, zFirst);  // the same compiled text
    QTask_Delete(ptDoor);
    LevelExpression_CheckTasks(&tExpression);
    EXPECT_EQ(tExpression.zCompiled, nullptr);
    EXPECT_EQ(tExpression.nQTaskRefs, 0);
    // The variable is registered apart from the door and outlives it, so the new compile still
    // gives 6 * 2.
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 12.0f);
    EXPECT_NE(tExpression.zCompiled, nullptr);
    EXPECT_EQ(tExpression.nQTaskRefs, 0);  // the task is gone: nothing to hold
    // nValue is a local, so its symbol must go before the test returns.
    Script_UnregisterSymbol("Door_12.nValue");
}

TEST_F(LevelExpressionTest, AtMostSixteenTasksAreHeld) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    std::string zText;
    for (int32 i = 0; i < 20; i++) {
        NewDoor(ptRoot, 100 + i);
        zText += (i ? " + Door_" : "Door_") + std::to_string(100 + i) + ".isExists";
    }
    SetSource(zText.c_str());
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 20.0f);
    // The limit is on references, not on the sum: 20 doors add 1 each, though four of them are not
    // held.
    EXPECT_EQ(tExpression.nQTaskRefs, 16);
}

TEST_F(LevelExpressionTest, NoTextGivesZero) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 0.0f);
    EXPECT_FALSE(LevelExpression_IsSet(&tExpression));
    SetSource("");
    // The empty string is tried apart from the null source above; neither leaves an expression to
    // run.
    LevelExpression_Compile(&tExpression, ptRoot);
    EXPECT_EQ(tExpression.ptExpression, nullptr);
    EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptRoot), 0.0f);
}

// The script reader ends a text at a character it has no token for; a level expression that would
// lose its rest that way ("% 2" of a tick count) is refused and said, naming the text and object.
TEST_F(LevelExpressionTest, ATextThatCannotBeReadToItsEndIsRefused) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptOwner = NewDoor(ptRoot, 3);
    NewDoor(ptRoot, 12);
    int32 nTick = 7;
    Script_RegisterIntVariable("Door_12.nTick", &nTick);
    struct Case {
        const char* zSource;
        const char* zStop;  // what the message names; null: the text is used
        float vValue;
    } atCase[] = {
        {"Door_12.nTick % 2", "'%'", 0.0f},
        {"(Door_12.nTick # 2) == 1", "'#'", 0.0f},
        {"Door_12.nTick[1]", "'['", 0.0f},
        {"Door_12.nTick) + 1", "')'", 0.0f},
        {"Door_12.nTick * 2", nullptr, 14.0f},
        {"Door_12.nTick;", nullptr, 7.0f},
        {"\"100%\" == \"100%\"", nullptr, 1.0f},
    };
    for (const Case& c : atCase) {
        SetSource(c.zSource);
        // Cleared for each row, since the count of one below spans compile and evaluation:
        // evaluating a refused text must not warn again.
        ErrorCapture::Warnings().clear();
        LevelExpression_Compile(&tExpression, ptOwner);
        EXPECT_EQ(LevelExpression_IsSet(&tExpression), c.zStop == nullptr) << c.zSource;
        EXPECT_EQ(LevelExpression_Evaluate(&tExpression, ptOwner), c.vValue) << c.zSource;
        if (!c.zStop) {
            EXPECT_TRUE(ErrorCapture::Warnings().empty()) << c.zSource;
            continue;
        }
        // Must stop the test on failure, because the next line indexes the list.
        ASSERT_EQ(ErrorCapture::Warnings().size(), 1u) << c.zSource;
        const std::string& zWarning = ErrorCapture::Warnings()[0];
        EXPECT_NE(zWarning.find(std::string("\"") + c.zSource + "\" of Door_3"), std::string::npos) << zWarning;
        EXPECT_NE(zWarning.find(c.zStop), std::string::npos) << zWarning;
    }
    Script_UnregisterSymbol("Door_12.nTick");
}
