// The mission timer: what its draw task shows from the first running tick to the last, a start
// expression that is empty, a pause that holds the value, three-digit minutes, and a load that
// makes the draw task again.
#include "hud_fixture.h"

#include "app/serialize.h"
#include "app/taskparams.h"
#include "base/mem.h"

namespace {

class MissionTimerTest : public HudTest {
protected:
    MissionTimer* Timer(const char* zStart, const char* zPause, float vSeconds) {
        MissionTimer* t =
            reinterpret_cast<MissionTimer*>(QTask_New(ptRoot, MissionTimer_GetTaskType(), nullptr, __FILE__, __LINE__));
        t->tStart.zSource = Copy(zStart);
        t->tPause.zSource = Copy(zPause);
        t->vSeconds = vSeconds;
        QTask_TriggerQTaskEvent(&t->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return t;
    }
    static char* Copy(const char* z) {
        if (!z[0]) return nullptr;
        char* p = (char*)MEM_ALLOC((int32)strlen(z) + 1, 1);
        memcpy(p, z, strlen(z) + 1);
        return p;
    }
    static MissionTimerDrawTask* DrawTask(MissionTimer* t) {
        return t->ptDrawRef ? static_cast<MissionTimerDrawTask*>(QReference_GetObjectOrNull(t->ptDrawRef)) : nullptr;
    }
    // One tick and, while there is a draw task, one frame of it; what it shows ("" for none).
    std::string Step(MissionTimer* t) {
        Tick(&t->tQTask);
        MissionTimerDrawTask* d = DrawTask(t);
        if (!d) return "";
        Draw(&d->tQTask);
        return d->zText;
    }
};

TEST_F(MissionTimerTest, NinetySecondsShowFromOneThirtyToZero) {
    MissionTimer* t = Timer("1", "", 90.0f);
    EXPECT_EQ(t->nTicksLeft, 2700);
    EXPECT_EQ(Step(t), "01 : 30");
    EXPECT_EQ(t->eStatus, MISSIONTIMER_RUNNING);
    EXPECT_EQ(QTask_GetParent(&DrawTask(t)->tQTask), Flow_GetScreen());
    std::string zLast;
    int nTicks = 1;
    for (std::string z; (z = Step(t)) != ""; nTicks++) zLast = z;
    EXPECT_EQ(zLast, "00 : 00");
    EXPECT_EQ(nTicks, 2700);
    EXPECT_EQ(t->eStatus, MISSIONTIMER_EXPIRED);
    EXPECT_EQ(DrawTask(t), nullptr);
}

TEST_F(MissionTimerTest, AnEmptyStartExpressionNeverStarts) {
    MissionTimer* t = Timer("", "", 10.0f);
    for (int i = 0; i < 50; i++) EXPECT_EQ(Step(t), "");
    EXPECT_EQ(t->eStatus, MISSIONTIMER_WAITING);
    EXPECT_EQ(t->nTicksLeft, 300);
}

TEST_F(MissionTimerTest, APauseHoldsTheValue) {
    MissionTimer* t = Timer("1", "1", 10.0f);
    for (int i = 0; i < 50; i++) EXPECT_EQ(Step(t), "00 : 10");
    EXPECT_EQ(t->nTicksLeft, 300);
}

TEST_F(MissionTimerTest, MinutesPastNinetyNineTakeThreeDigits) {
    const struct {
        int32 nTicks;
        const char* zText;
    } atCases[] = {{0, "00 : 00"}, {29, "00 : 00"}, {30, "00 : 01"}, {1800 * 99 + 59 * 30, "99 : 59"},
                   {1800 * 100, "100 : 00"}};
    char z[32];
    for (const auto& c : atCases) {
        MissionTimer_FormatTicks(c.nTicks, z, (int32)sizeof(z));
        EXPECT_STREQ(z, c.zText) << c.nTicks;
    }
}

TEST_F(MissionTimerTest, ALoadMakesTheDrawTaskAgain) {
    MissionTimer* t = Timer("1", "", 60.0f);
    Step(t);
    Step(t);
    ASSERT_NE(DrawTask(t), nullptr);
    QTask_TriggerQTaskEvent(&t->tQTask, Serialize_GetDeSerializeEvent(), nullptr);
    EXPECT_EQ(DrawTask(t), nullptr);
    t->nTicksLeft = 900;  // what the save held
    EXPECT_EQ(Step(t), "00 : 29");
}

}  // namespace
