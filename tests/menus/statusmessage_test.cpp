// Status messages and their screen: the timing of typing and holding, the box's growth, text keys
// with comment lines, messages sent once or again, force-sent messages that go, the 24 slots, the
// subtitles, the computer log, and a load in the middle of a display.
#include "hud_fixture.h"

#include "app/serialize.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "game/gameslots.h"
#include "menus/computer/computerlog.h"
#include "sound/soundsys.h"
#include "world/bonemodelobj.h"

namespace {

// Show force-sends a message made at run time, while Placed builds one as a level holds it, sent
// by its expression. Ticking ptHud sends messages and runs their timing; ticking Screen() ages the
// slots and types their text, so a test can count the screen's runs.
class StatusMessageTest : public HudTest {
protected:
    QTask* Screen() { return Hud()->ptMessageScreen; }
    StatusMessage* Show(const std::string& zText, int isKeys = 0) {
        return reinterpret_cast<StatusMessage*>(StatusMessage_Show(ptHud, zText.c_str(), "", "", isKeys));
    }
    // A level's message: its "Send" expression and text, then its parameters taken in.
    StatusMessage* Placed(const char* zSend, const char* zText, int isSendOnce) {
        StatusMessage* m =
            reinterpret_cast<StatusMessage*>(QTask_New(ptHud, StatusMessage_GetTaskType(), nullptr, __FILE__, __LINE__));
        m->tSend.zSource = Copy(zSend);
        m->zText = Copy(zText);
        m->isTextKeys = 0;
        m->isSendOnce = (uint8)isSendOnce;
        m->vDuration = 1.0f;
        // Has to follow the assignments, because the message takes its fields in at this event.
        QTask_TriggerQTaskEvent(&m->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return m;
    }
    static char* Copy(const char* z) {
        char* p = (char*)MEM_ALLOC((int32)strlen(z) + 1, 1);
        memcpy(p, z, strlen(z) + 1);
        return p;
    }
    static const StatusMessageSlot* Slot(int i) { return StatusMessageScreen_GetSlot(i); }
    static int UsedSlots() {
        int n = 0;
        for (int i = 0; i < STATUSMESSAGESCREEN_SLOTS; i++) n += Slot(i)->isUsed;
        return n;
    }
};

TEST_F(StatusMessageTest, TwentyCharactersFinishTypingAtAge47AndPrintingThirtyOneTicksLater) {
    // In the box test below the first character comes in run 10 and the second by run 12. At two
    // runs a character the twentieth comes in run 10 + 19 * 2 = 48, which starts at age 47 when
    // counted from 0.
    StatusMessage* m = Show("abcdefghij klmnopqrs");
    Tick(ptHud);  // sent: the first part takes slot 0
    ASSERT_EQ(m->nSlot, 0);
    int nTypedAge = -1, nPrintedAge = -1;
    for (int i = 0; i < 100 && nPrintedAge < 0; i++) {
        // Read before the tick, so the ages noted are those a run starts with, not those it leaves
        // behind.
        int32 nAge = Slot(0)->nAge;
        Tick(Screen());
        if (nTypedAge < 0 && Slot(0)->nTyped == 20) nTypedAge = nAge;
        if (m->isFinishedPrinting) nPrintedAge = nAge;
    }
    EXPECT_EQ(nTypedAge, 47);
    EXPECT_EQ(nPrintedAge, 47 + 31);
}

TEST_F(StatusMessageTest, TheBoxOpensInHeightThenInWidthBeforeTyping) {
    Show("a message");
    Tick(ptHud);
    // Height grows by 0.5 a run and is full after 2. Width then grows by 1/7 a run: 3/7 after run
    // 5, full after run 9. Typing starts in run 10. The cases must ascend in nRuns, as nDone
    // carries on from one to the next.
    const struct {
        int nRuns;
        float vGrowY, vGrowX;
        int nTyped;
    } atCases[] = {{1, 0.5f, 0.0f, 0}, {2, 1.0f, 0.0f, 0}, {5, 1.0f, 3 * 0.14285715f, 0}, {9, 1.0f, 1.0f, 0},
                   {10, 1.0f, 1.0f, 1}, {12, 1.0f, 1.0f, 2}};
    int nDone = 0;
    for (const auto& t : atCases) {
        while (nDone < t.nRuns) {
            Tick(Screen());
            nDone++;
        }
        EXPECT_FLOAT_EQ(Slot(0)->vGrowY, t.vGrowY) << t.nRuns;
        EXPECT_NEAR(Slot(0)->vGrowX, t.vGrowX, 1e-5f) << t.nRuns;
        EXPECT_EQ(Slot(0)->nTyped, t.nTyped) << t.nRuns;
    }
}

TEST_F(StatusMessageTest, AKeyListWithACommentLineHasTwoParts) {
    // The comment line holds a comma of its own, which must not make a third part. The total
    // length counts the two keys alone: 9 + 10 = 19.
    StatusMessage* m = Show("msg/first,\n// a note for the designer, first\nmsg/second", 1);
    EXPECT_EQ(m->nParts, 2);
    EXPECT_EQ(m->nTotalLength, (int32)(strlen("msg/first") + strlen("msg/second")));
    StatusMessage_NextPart(m);
    EXPECT_STREQ(m->pzCurrentPart, "msg/first");
    StatusMessage_NextPart(m);
    EXPECT_STREQ(m->pzCurrentPart, "msg/second");
    EXPECT_EQ(m->nNextPart, -1);
}

TEST_F(StatusMessageTest, SendOnceStaysFinishedAndOtherwiseSendsAgain) {
    StatusMessage* ptOnce = Placed("1", "once", 1);
    StatusMessage* ptAgain = Placed("1", "again", 0);
    // Both expressions are 1, so isSendOnce alone tells the two apart. Waiting for the second
    // display of "again" gives "once" time in which a repeated send would show.
    for (int i = 0; i < 400 && !(ptOnce->isFinishedDisplay && ptAgain->nFinishedDisplay >= 2); i++) {
        Tick(ptHud);
    }
    EXPECT_EQ(ptOnce->nFinishedDisplay, 1);
    EXPECT_TRUE(ptOnce->isFinishedDisplay);
    EXPECT_FALSE(ptOnce->isDisplay);
    EXPECT_GE(ptAgain->nFinishedDisplay, 2);
    int32 nSince = ptOnce->nTicksSinceFinishedDisplay;
    Tick(ptHud);
    EXPECT_EQ(ptOnce->nTicksSinceFinishedDisplay, nSince + 1);
    EXPECT_EQ(ptOnce->nFinishedDisplay, 1);
}

TEST_F(StatusMessageTest, AForceSentMessageDeletesItselfAfterItsDisplay) {
    // The message deletes itself, so a plain pointer would dangle; the reference turns null
    // instead. The test owns the reference and gives it back to its pool at the end.
    QTaskRef* ptRef = QTaskRef_New(&Show("going")->tQTask, __FILE__, __LINE__);
    int n = 0;
    while (QReference_GetObjectOrNull(ptRef) && n < 1000) {
        Tick(ptHud);
        n++;
    }
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    EXPECT_GT(n, 150);  // its whole duration of five seconds
    EXPECT_EQ(UsedSlots(), 0);
    QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
}

TEST_F(StatusMessageTest, TheTwentyFifthMessageRunsItsTimingWithoutASlot) {
    std::vector<StatusMessage*> atMessages;
    // All 25 exist before the first tick, so they compete for the 24 slots within it and the last
    // one made gets none.
    for (int i = 0; i < 25; i++) atMessages.push_back(Show("message " + std::to_string(i)));
    QTaskRef* ptLast = QTaskRef_New(&atMessages.back()->tQTask, __FILE__, __LINE__);
    Tick(ptHud);
    EXPECT_EQ(UsedSlots(), 24);
    EXPECT_EQ(atMessages.back()->nSlot, -1);
    EXPECT_TRUE(atMessages.back()->isDisplay);
    for (int i = 0; i < 400 && QReference_GetObjectOrNull(ptLast); i++) Tick(ptHud);
    EXPECT_EQ(QReference_GetObjectOrNull(ptLast), nullptr);  // its time ended it
    QReference_DeleteAndClear(&ptLast, &QTask_tQTaskRefMemPool);
}

TEST_F(StatusMessageTest, OfTwoSubtitlesOnlyTheOneSentLaterIsDrawn) {
    StatusMessage* ptFirst = Show("first subtitle");
    // Set before the tick that sends the message. The first subtitle is sent a tick before the
    // second is made, which fixes their order.
    ptFirst->isCutscene = 1;
    Tick(ptHud);
    StatusMessage* ptSecond = Show("second subtitle");
    ptSecond->isCutscene = 1;
    Tick(ptHud);
    ASSERT_GE(ptFirst->nSlot, 0);
    ASSERT_GE(ptSecond->nSlot, 0);
    EXPECT_EQ(Slot(ptFirst->nSlot)->nTyped, Slot(ptFirst->nSlot)->nLength);  // shown whole at once
    // Drawing sets vY on the lines it places. Both start at the marker -1, so a first subtitle
    // still at -1 afterwards was left out.
    for (int i : {ptFirst->nSlot, ptSecond->nSlot}) Slot(i)->aptLine[0]->vY = -1.0f;
    Draw(Screen());
    EXPECT_EQ(Slot(ptFirst->nSlot)->aptLine[0]->vY, -1.0f);
    EXPECT_EQ(Slot(ptSecond->nSlot)->aptLine[0]->vY, (float)(int)(0.8645833f * 480.0f));
}

TEST_F(StatusMessageTest, TheTextReachesTheLogWhichRestartLoadAndANewScreenEmpty) {
    Show("for the log");
    Tick(ptHud);
    ASSERT_EQ(ComputerLog_GetCount(), 1);
    EXPECT_STREQ(ComputerLog_Get(0), "for the log");
    Slots_Call(Game_GetSlots()->pfClearComputerLog);  // what a restart and a load call
    EXPECT_EQ(ComputerLog_GetCount(), 0);
    // A fresh entry, so that the new screen has something to empty.
    ComputerLog_Add("again");
    StatusMessageScreen_New(ptRoot);
    EXPECT_EQ(ComputerLog_GetCount(), 0);
}

TEST_F(StatusMessageTest, ALoadDuringADisplayHoldsNoSlotAndStartsTheTextAgain) {
    StatusMessage* m = Placed("1", "shown when saved", 1);
    // With an id the message survives the removal below; the one from Show has none and is
    // deleted.
    LevelQTaskID_Assign(&m->tQTask);  // a level's own message
    QTaskRef* ptShown = QTaskRef_New(&Show("made at run time")->tQTask, __FILE__, __LINE__);
    Tick(ptHud);
    ASSERT_GE(m->nSlot, 0);
    ASSERT_EQ(m->nNextPart, -1);
    Slots_Call(Game_GetSlots()->pfRemoveStatusMessages);  // a load takes every slot down first
    EXPECT_EQ(UsedSlots(), 0);
    EXPECT_EQ(QReference_GetObjectOrNull(ptShown), nullptr);  // and the messages made at run time
    QReference_DeleteAndClear(&ptShown, &QTask_tQTaskRefMemPool);
    // Nothing is really loaded: the event is sent by hand after the removal. nNextPart returns
    // from -1, its single part taken, to 0, so the text can start over.
    QTask_TriggerQTaskEvent(&m->tQTask, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_EQ(m->nSlot, -1);
    EXPECT_EQ(m->nNextPart, 0);
    EXPECT_EQ(m->pzCurrentPart, nullptr);
}

TEST_F(StatusMessageTest, LipSyncMovesTheNamedCharactersMouthByTheSoundsCurveEachTick) {
    // The lip-sync curve of the sound "voice": one value a tick.
    const float avCurve[3] = {0.25f, 1.0f, 0.5f};
    ScratchFolder::Put("voice.syn", std::string(reinterpret_cast<const char*>(avCurve), sizeof(avCurve)));
    SoundSys_LoadSynBank("LOCAL:voice.syn", (int32)sizeof(avCurve));
    QTask* ptFace = QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptFace, nullptr);
    LevelQTaskID_Set(77, ptFace);
    StatusMessage* m = Placed("1", "spoken", 1);
    // Filled in before the first tick, since that tick already sends the message and applies the
    // curve's first value. The unknown id 5000 must not keep 77 from being reached.
    snprintf(m->zSound, sizeof(m->zSound), "%s", "voice");
    snprintf(m->zMorphIds, sizeof(m->zMorphIds), "%s", "5000, 77");  // 5000: no task id
    float* pvMorph = &reinterpret_cast<BoneDynCubeObj*>(ptFace)->avMorphWeight[0];
    std::vector<float> avSeen;
    for (int i = 0; i < 5; i++) {
        Tick(ptHud);
        avSeen.push_back(*pvMorph);
    }
    EXPECT_EQ(avSeen, (std::vector<float>{0.25f, 1.0f, 0.5f, 0.0f, 0.0f}));  // 0 past the curve's end
    SoundSys_FreeSynBank("LOCAL:voice.syn");
}

TEST_F(StatusMessageTest, TheLayoutCutsAtTheLastSpaceAndKeepsTheLastThreeLines) {
    char az[3][256];
    Font* ptFont = Hud()->ptFont;
    int32 nCell = Font_GetTextWidth("a", ptFont);
    // Lines narrower than ten cells: a tenth character ends the line at the space before it, a
    // line end ends it at once, and a word wider than the line is cut before the character that
    // reaches the width.
    const char* zText = "aaaa bbbb cccc dddd eeee ffff\nggg";
    // The space after "aaaa bbbb" is the tenth character, so the line is cut back to "aaaa";
    // "bbbb", "cccc" and "dddd" end up alone in the same way. "eeee ffff" has 9 characters when
    // the line end closes it, and "ggg" follows. The result counts all 6 lines, while az holds the
    // last three.
    int32 nLines = StatusMessageScreen_Layout(zText, (int32)strlen(zText), 10.0f * (float)nCell, ptFont, nullptr, az);
    EXPECT_EQ(nLines, 6);
    EXPECT_STREQ(az[0], "dddd");
    EXPECT_STREQ(az[1], "eeee ffff");
    EXPECT_STREQ(az[2], "ggg");
    const char* zLong = "abcdefghijklmnop";
    // There is no space to go back to, so the tenth character, "j", opens the second line. Two
    // lines fill az from index 0.
    EXPECT_EQ(StatusMessageScreen_Layout(zLong, 16, 10.0f * (float)nCell, ptFont, nullptr, az), 2);
    EXPECT_STREQ(az[0], "abcdefghi");
    EXPECT_STREQ(az[1], "jklmnop");
}

}  // namespace
