// The brain: its tick (creation, idle, death, the dead body), its events (filter, queues, the
// dispatch), its action stack, the script's setting and action natives, save games, and a body
// driven only through the input record.
#include "brain_fixture.h"

#include <cmath>

#include "app/serialize.h"
#include "world/rigidmodelobj.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/nav/patrolpath.h"

using Seen = std::vector<int32>;

TEST_F(BrainTest, ABrainWithoutALevelTaskIdRunsNoScriptAndSendsNoInput) {
    HumanAI* ptAI = Guard(-1, "");
    Tick(5);
    EXPECT_EQ(ptAI->ptScript, nullptr);
    EXPECT_EQ(Body(ptAI)->nUpdates, 0);
    EXPECT_EQ(BrainLog(), Seen{});
}

TEST_F(BrainTest, TheCreationEventComesFirstThenIdleOnEveryTickWithAnEmptyStack) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_IDLE"}, "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) BrainLog(0);\n"));
    Tick(3);
    EXPECT_EQ(BrainLog(), (Seen{0, AIEVENT_IDLE, AIEVENT_IDLE}));
    // The body got its input on each tick: an empty record on the first, then the brain's.
    EXPECT_EQ(Body(ptAI)->nUpdates, 4);
}

TEST_F(BrainTest, TheDeathEventRunsOnceAndTheBodyLeavesTheWorldTenSecondsLater) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_DEAD", "AIEVENT_GUNSHOT"}));
    Tick();
    Body(ptAI)->isDead = 1;
    Body(ptAI)->isBodyAtRest = 1;
    Tick();
    EXPECT_EQ(BrainLog(), Seen{AIEVENT_DEAD});
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    EXPECT_EQ(ptAI->nQueuedEvents, 0);
    Tick(299);
    EXPECT_EQ(BrainLog(), Seen{AIEVENT_DEAD});
    EXPECT_EQ(Body(ptAI)->isRemoved, 0);
    Tick();  // 300 ticks after the tick of the death
    EXPECT_EQ(Body(ptAI)->isRemoved, 1);
}

TEST_F(BrainTest, TwoGuardsMadeInOneTickStartTheirHeadSweepsApart) {
    HumanAI* a = Guard(150, Script({}));
    HumanAI* b = Guard(151, Script({}));
    EXPECT_NE(a->nHeadPause, b->nHeadPause);
    EXPECT_LT(a->nHeadPause, 150);
    EXPECT_LT(b->nHeadPause, 150);
}

// What reaches the script in one tick of events; the script gives gunshots, death cries, the
// alarm and footsteps their priorities in that order, logs type x 1000 + distance in metres, and
// waits 100 s on the alarm.
TEST_F(BrainTest, Events) {
    const std::string zScript =
        Script({"AIEVENT_GUNSHOT", "AIEVENT_DEATH_CRY", "AIEVENT_ALARMON", "AIEVENT_WALK"}) +
        "if (AIFunction_GetCurrentEventType() != AIEVENT_CREATE) "
        "BrainLog(AIFunction_GetCurrentEventType() * 1000 + AIFunction_GetEventDistance() / 4096);\n"
        "if (AIFunction_GetCurrentEventType() == AIEVENT_ALARMON) AIAction_Wait(100, AIACTIONFLAG_NONE);\n";
    enum Subject { NONE, SELF, OTHER };
    struct Sent {
        int32 eType;
        double x;
        uint32 eFlags;
        float vRangeMetres;
        Subject eSubject;
    };
    const struct {
        const char* zCase;
        bool isBeforeFirstUpdate;
        std::vector<Sent> atBefore;  // sent and handled a tick earlier
        std::vector<Sent> atSent;
        float vNoise;                // an ambient area around the guard, 0 for none
        Seen anSeen;                  // logged entries (pairs of the type and the value)
        int32 eCounted, nCount;      // anEventCount of a type after the tick
    } atCases[] = {
        {"a type without a priority", false, {}, {{AIEVENT_DOOR, 2, 0, 0, NONE}}, 0, {}, AIEVENT_DOOR, 0},
        {"two gunshots: one run, the older current", false, {},
         {{AIEVENT_GUNSHOT, 3, 0, 0, NONE}, {AIEVENT_GUNSHOT, 7, 0, 0, NONE}}, 0,
         {AIEVENT_GUNSHOT, AIEVENT_GUNSHOT * 1000 + 3}, AIEVENT_GUNSHOT, 2},
        {"below a running action", false, {{AIEVENT_ALARMON, 4, 0, 0, NONE}}, {{AIEVENT_WALK, 2, 0, 0, NONE}}, 0, {},
         AIEVENT_WALK, 1},
        {"a run that pushes nothing lets the next type run", false, {},
         {{AIEVENT_DEATH_CRY, 5, 0, 0, OTHER}, {AIEVENT_GUNSHOT, 3, 0, 0, NONE}}, 0,
         {AIEVENT_GUNSHOT, AIEVENT_GUNSHOT * 1000 + 3, AIEVENT_DEATH_CRY, AIEVENT_DEATH_CRY * 1000 + 5},
         AIEVENT_DEATH_CRY, 1},
        {"a gunshot at 0.6 x range under noise 0.5", false, {}, {{AIEVENT_GUNSHOT, 6, 0x402, 10, NONE}}, 0.5f, {},
         AIEVENT_GUNSHOT, 0},
        {"the same gunshot without noise", false, {}, {{AIEVENT_GUNSHOT, 6, 0x402, 10, NONE}}, 0, 
         {AIEVENT_GUNSHOT, AIEVENT_GUNSHOT * 1000 + 6}, AIEVENT_GUNSHOT, 1},
        {"the guard's own death cry", false, {}, {{AIEVENT_DEATH_CRY, 1, 0, 0, SELF}}, 0, {}, AIEVENT_DEATH_CRY, 0},
        {"before the first update", true, {}, {{AIEVENT_GUNSHOT, 3, 0, 0, NONE}}, 0, {}, AIEVENT_GUNSHOT, 0},
    };
    int32 nId = 150;
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zCase);
        HumanAI* ptAI = Guard(nId, zScript, 100.0 * (nId - 150));
        FakeSoldier* ptOther = FakeSoldierType::New(ptRoot);
        if (t.vNoise > 0.0f) {
            AmbientArea* a = AmbientArea_New(ptRoot);
            const Vector3d tAt = Body(ptAI)->tPosition, tSize = {1.0, 1.0, 1.0};
            const Matrix3 tAxes = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
            AmbientArea_Setup(a, &tAt, &tSize, &tAxes, 20.0, "");
            a->vNoiseLevel = t.vNoise;
            QTask_TriggerQTaskEvent(&a->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        }
        auto SendAll = [&](const std::vector<Sent>& at) {
            for (const Sent& e : at)
                Send(ptAI, e.eType, 100.0 * (nId - 150) + e.x, 0, e.eFlags, (float)(e.vRangeMetres * kMetre),
                     e.eSubject == SELF ? &Body(ptAI)->tQTask : e.eSubject == OTHER ? &ptOther->tQTask : nullptr);
        };
        if (t.isBeforeFirstUpdate) SendAll(t.atSent);
        Tick();
        SendAll(t.atBefore);
        if (!t.atBefore.empty()) Tick();
        BrainLog().clear();
        if (!t.isBeforeFirstUpdate) SendAll(t.atSent);
        Tick();
        EXPECT_EQ(BrainLog(), t.anSeen);
        EXPECT_EQ(ptAI->anEventCount[t.eCounted], t.nCount);
        EXPECT_EQ(ptAI->nQueuedEvents, 0);
        QTask_Delete(&Body(ptAI)->tQTask);
        QTask_Delete(&ptOther->tQTask);
        for (QTask* p = QTask_GetFirstChild(ptRoot); p;) {
            QTask* ptNext = QTask_GetNextSibling(p);
            if (QTask_GetType(p) == AmbientArea_GetType()) QTask_Delete(p);
            p = ptNext;
        }
        nId++;
    }
}

/*
==============================================================================
ACTION STACK
==============================================================================
*/
static std::vector<std::string>& StackLog() {
    static std::vector<std::string> v;
    return v;
}

// An action whose callbacks log their names with the action's word.
static AIAction* Logged(HumanAI* ptAI, int32 nTag, int32 eFlags, int isWithUpdate = 1) {
    AIAction* a = HumanAI_AllocAction(ptAI);
    a->ptData = HumanAI_AllocActionData(ptAI);
    a->ptData->anWord[0] = nTag;
    a->eFlags = eFlags;
    a->pfStart = [](HumanAI*, AIAction* x) { StackLog().push_back("start " + std::to_string(x->ptData->anWord[0])); };
    a->pfEnd = [](HumanAI*, AIAction* x) { StackLog().push_back("end " + std::to_string(x->ptData->anWord[0])); };
    a->pfSuspend = [](HumanAI*, AIAction* x) { StackLog().push_back("suspend " + std::to_string(x->ptData->anWord[0])); };
    if (isWithUpdate)
        a->pfUpdate = [](HumanAI*, AIAction* x) { StackLog().push_back("update " + std::to_string(x->ptData->anWord[0])); };
    return a;
}

TEST_F(BrainTest, IndoorsTheViewConesStopAtFiftyMetresButTheUncappedIdleView) {
    HumanAI* ptAI = Guard(-1, "");
    ptAI->ptGraph = ptGraph;
    float* av = ptAI->tSettings.avValue;
    for (int32 nFirst : {AISETTINGS_IDLE_VIEW1_ALPHA, AISETTINGS_COMBAT_VIEW1_ALPHA, AISETTINGS_INV_VIEW1_ALPHA}) {
        av[nFirst + 1] = (float)(80.0 * kMetre);  // cone 1 longer than the cap
        av[nFirst + 3] = (float)(20.0 * kMetre);  // cone 2 shorter
    }
    int32 nRoom = 0;  // any sector marks node 1 as in a room
    Graph_GetNode(1, ptGraph)->ptSector = &nRoom;
    struct Case {
        int32 nNode;
        uint32 nFlags;
        float avIdle, avCombat, avInvestigate;  // cone 1's length (m) in each view
    } atCases[] = {{0, 0, 80, 80, 80}, {1, 0, 50, 50, 50}, {1, HUMANAI_FLAG_UNCAPPED_IDLE_VIEW, 80, 50, 50},
                   {0, HUMANAI_FLAG_UNCAPPED_IDLE_VIEW, 80, 80, 80}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "node " << c.nNode << " flags " << c.nFlags);
        ptAI->CurrentNode = c.nNode;
        ptAI->Flags = c.nFlags;
        EXPECT_EQ(HumanAI_IsIndoors(ptAI), c.nNode == 1);
        const std::pair<void (*)(HumanAI*), float> atViews[] = {
            {HumanAI_UseIdleView, c.avIdle}, {HumanAI_UseCombatView, c.avCombat}, {HumanAI_UseInvestigateView, c.avInvestigate}};
        for (const auto& v : atViews) {
            v.first(ptAI);
            EXPECT_FLOAT_EQ(ptAI->atCone[0].vLength, (float)(v.second * kMetre));
            EXPECT_FLOAT_EQ(ptAI->atCone[1].vLength, (float)(20.0 * kMetre));
        }
    }
    Graph_GetNode(1, ptGraph)->ptSector = nullptr;
}

TEST_F(BrainTest, AScriptsActionsStackInTheirOrderWithTheLastOnesFlags) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_GUNSHOT"},
                                      "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) {\n"
                                      "  AIAction_Wait(1, AIACTIONFLAG_NONE);\n"
                                      "  AIAction_Wait(2, AIACTIONFLAG_NONE);\n"
                                      "  AIAction_Wait(3, AIACTIONFLAG_PUSHABLE);\n"
                                      "}\n"));
    Tick();
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    Tick();
    std::vector<int32> anTicks, anFlags;
    for (AIAction* a = ptAI->ptActionTop; a; a = a->ptBelow) {
        anTicks.push_back(a->ptData->anWord[0]);
        anFlags.push_back(a->eFlags);
        EXPECT_EQ(a->nPriority, 0);
    }
    EXPECT_EQ(anTicks, (std::vector<int32>{29, 60, 90}));  // the top wait has counted its first tick
    EXPECT_EQ(anFlags, (std::vector<int32>{AIACTIONFLAG_PUSHABLE, AIACTIONFLAG_PUSHABLE, AIACTIONFLAG_PUSHABLE}));
}

// What a guard sets out to do when he is made ranks below every event his script gives a
// priority: the last of them in the order still takes him off it, and the kept action waits below.
TEST_F(BrainTest, AnActionStartedOnTheCreationEventYieldsToEveryEventWithAPriority) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_ALARMON", "AIEVENT_GUNSHOT"},
                                      "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) "
                                      "AIAction_Wait(100, AIACTIONFLAG_PUSHABLE);\n"
                                      "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) "
                                      "AIAction_Wait(1, AIACTIONFLAG_NONE);\n"));
    Tick();
    ASSERT_NE(ptAI->ptActionTop, nullptr);
    EXPECT_EQ(ptAI->ptActionTop->nPriority, HUMANAI_PRIORITY_CREATE);
    AIAction* ptRound = ptAI->ptActionTop;
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    Tick();
    EXPECT_EQ(BrainLog(), Seen{AIEVENT_GUNSHOT});
    ASSERT_EQ(Depth(ptAI), 2);
    EXPECT_EQ(ptAI->ptActionTop->nPriority, 1);
    EXPECT_EQ(ptAI->ptActionTop->ptBelow, ptRound);
    // While the shot's action runs, a second shot (not more important) is dropped unseen.
    Send(ptAI, AIEVENT_GUNSHOT, 2, 0);
    Tick();
    EXPECT_EQ(BrainLog(), Seen{AIEVENT_GUNSHOT});
}

TEST_F(BrainTest, PushingOverActions) {
    HumanAI* ptAI = Guard(-1, "");
    StackLog().clear();
    // Over a pushable action with a suspend callback: it stays below and acts again afterwards.
    HumanAI_StartAction(ptAI, Logged(ptAI, 1, AIACTIONFLAG_PUSHABLE));
    AIAction* ptTwo = Logged(ptAI, 2, AIACTIONFLAG_NONE);
    HumanAI_StartAction(ptAI, ptTwo);
    HumanAI_UpdateActions(ptAI);
    HumanAI_EndAction(ptTwo, ptAI);
    HumanAI_UpdateActions(ptAI);
    EXPECT_EQ(StackLog(), (std::vector<std::string>{"start 1", "suspend 1", "start 2", "update 2", "end 2", "update 1"}));
    // Over a non-pushable action: it ends before the new one starts.
    HumanAI_ClearActions(ptAI);
    StackLog().clear();
    HumanAI_StartAction(ptAI, Logged(ptAI, 3, AIACTIONFLAG_NONE));
    HumanAI_StartAction(ptAI, Logged(ptAI, 4, AIACTIONFLAG_NONE));
    EXPECT_EQ(StackLog(), (std::vector<std::string>{"start 3", "end 3", "start 4"}));
    EXPECT_EQ(Depth(ptAI), 1);
}

TEST_F(BrainTest, AnActionWithADelayOfTenLetsTheOneBelowActForTenTicks) {
    HumanAI* ptAI = Guard(-1, "");
    HumanAI_StartAction(ptAI, Logged(ptAI, 1, AIACTIONFLAG_PUSHABLE));
    AIAction* ptLate = Logged(ptAI, 2, AIACTIONFLAG_NONE);
    ptAI->ptActionTop->pfSuspend = nullptr;
    HumanAI_StartAction(ptAI, ptLate);
    ptLate->nDelay = 10;
    StackLog().clear();
    for (int i = 0; i < 11; i++) HumanAI_UpdateActions(ptAI);
    std::vector<std::string> azWanted(10, "update 1");
    azWanted.push_back("update 2");
    EXPECT_EQ(StackLog(), azWanted);
}

TEST_F(BrainTest, TheThirtyThirdActionIsFatal) {
    HumanAI* ptAI = Guard(-1, "");
    for (int i = 0; i < HUMANAI_ACTIONS; i++) ASSERT_NE(HumanAI_AllocAction(ptAI), nullptr);
    EXPECT_DEATH(
        {
            Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z) * 0; });
            Error_SetExitHandler(nullptr);
            HumanAI_AllocAction(ptAI);
        },
        "ActionStack full");
}

/*
==============================================================================
NATIVES
==============================================================================
*/
// Each line runs on the creation event of a guard of its own; the entry is read afterwards.
TEST_F(BrainTest, SettingsNatives) {
    const struct {
        const char* zLine;
        double (*pfRead)(const HumanAI*);
        double vWanted;
    } atCases[] = {
        {"AIFunction_SetMinRangeAccuracy(0);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_MIN_RANGE_ACCURACY]; }, 0.01},
        {"AIFunction_SetMaxRangeAccuracy(0);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_MAX_RANGE_ACCURACY]; }, 0.0},
        {"AIFunction_SetMedRangeAccuracy(150);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_MED_RANGE_ACCURACY]; }, 1.0},
        {"AIFunction_SetAccuracyMedRange(0);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_ACCURACY_MED_RANGE]; }, 1.0},
        {"AIFunction_SetCombatViewCone1Alpha(120);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_COMBAT_VIEW1_ALPHA]; }, M_PI / 2.0},
        {"AIFunction_SetTrackingTimeout(2);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_MAX_TRACKING_TIME]; }, 60.0},
        {"AIFunction_SetHearingRangeFactor(3);", [](const HumanAI* a) { return (double)a->vHearingFactor; }, 1.0},
        {"AIFunction_SetMinRangeAccuracy(10, 20);", [](const HumanAI* a) { return (double)a->tSettings.avValue[AISETTINGS_MIN_RANGE_ACCURACY]; }, 0.0},
        {"AIFunction_AddAnimationEntry(1, 1); AIFunction_AddAnimationEntry(2, 1); AIFunction_AddAnimationEntry(3, 1);"
         "AIFunction_AddAnimationEntry(4, 1); AIFunction_AddAnimationEntry(5, 1); AIFunction_AddAnimationEntry(6, 1);",
         [](const HumanAI* a) { return (double)a->nAnimationEntries; }, 5.0},
        {"BrainLog(AIFunction_GetAnimationToPlay());", [](const HumanAI*) { return (double)BrainLog().back(); }, -1.0},
        // A range below one tick counts as one tick (no division by zero).
        {"AIFunction_SetAnimationInterval(1, 0);", [](const HumanAI* a) { return (double)a->nAnimationIntervalRange; }, 1.0},
        // A slot outside 0..3 is refused and nothing is written behind the four slots.
        {"BrainLog(AIFunction_SetScriptIntegerValue(4, 7)); BrainLog(AIFunction_GetScriptIntegerValue(4));",
         [](const HumanAI* a) { return (double)(BrainLog()[0] + BrainLog()[1] + a->anScriptInteger[3]); }, 0.0},
        {"AIFunction_SetScriptRealValue(3, 2.5);", [](const HumanAI* a) { return a->avScriptReal[3]; }, 2.5},
        {"AIFunction_SetViewAlpha(30);", [](const HumanAI* a) { return a->atCone[0].vAlpha; }, M_PI / 6.0},
    };
    int32 nId = 150;
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zLine);
        BrainLog().clear();
        HumanAI* ptAI = Guard(nId++, std::string("if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n") + t.zLine + "\n}\n");
        QTask* ptBody = QTask_GetParent(&ptAI->tQTask);
        Tick();  // the view is chosen before the script runs: a cone native holds until the next tick
        EXPECT_NEAR(t.pfRead(ptAI), t.vWanted, 1e-6);
        QTask_Delete(ptBody);
    }
}

TEST_F(BrainTest, ActionNativesRefuseWhatTheyMayNotPush) {
    // Waiting 2 s stores 60 ticks; falling flat is refused with the event's subject within 30 m;
    // a grenade thrown away from the guard makes him not panic; one guard at a time uses an object.
    const std::string zScript = Script({"AIEVENT_GUNSHOT", "AIEVENT_GRENADETHROWN", "AIEVENT_DOOR"},
                                       "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) {\n"
                                       "  BrainLog(AIAction_FallFlat(3, AIACTIONFLAG_NONE));\n"
                                       "  AIAction_Wait(2, AIACTIONFLAG_PUSHABLE);\n"
                                       "}\n"
                                       "if (AIFunction_GetCurrentEventType() == AIEVENT_GRENADETHROWN)\n"
                                       "  BrainLog(AIAction_RunPanicking(1, AIACTIONFLAG_NONE));\n"
                                       "if (AIFunction_GetCurrentEventType() == AIEVENT_DOOR)\n"
                                       "  BrainLog(AIAction_Activate(41, 0, AIACTIONFLAG_NONE));\n");
    HumanAI* ptNear = Guard(150, zScript);
    HumanAI* ptFar = Guard(151, zScript, 100, 0);
    // A placed object (a usable one is a rigid model object).
    QTask* ptDoor = QTask_New(ptRoot, RigidDynCubeObj_GetType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearInUse(41);
    LevelQTaskID_Set(41, ptDoor);
    FakeSoldier* ptEnemy = FakeSoldierType::New(ptRoot);
    ptEnemy->tPosition = {10.0 * kMetre, 0.0, 0.0};
    Tick();
    Send(ptNear, AIEVENT_GUNSHOT, 10, 0, 0, 0, &ptEnemy->tQTask);
    Send(ptFar, AIEVENT_GUNSHOT, 110, 0, 0, 0, &ptEnemy->tQTask);
    Tick();
    EXPECT_EQ(Depth(ptNear), 1);  // the wait alone
    EXPECT_EQ(ptNear->ptActionTop->ptData->anWord[0], 59);  // and has counted its first tick
    EXPECT_EQ(Depth(ptFar), 2);  // fell flat, then waits (the enemy is 90 m off)
    // A grenade flying along +Y, away from a guard 5 m behind it on -Y.
    HumanAI* ptCalm = Guard(152, zScript, 200, -5);
    Tick();
    AIEvent tGrenade{};
    tGrenade.eType = AIEVENT_GRENADETHROWN;
    tGrenade.tPosition = {200.0 * kMetre, 0.0, 0.0};
    const float avAway[3] = {0.0f, 1.0f, 0.0f};
    memcpy(tGrenade.abPayload, avAway, sizeof(avAway));
    BrainLog().clear();
    HumanAI_SendEvent(QTask_GetParent(&ptCalm->tQTask), &tGrenade);
    Tick();
    EXPECT_EQ(BrainLog(), (Seen{AIEVENT_GRENADETHROWN, 0}));
    EXPECT_EQ(Depth(ptCalm), 0);
    // The first guard sent to the door goes; the second is refused while the first is on the way.
    BrainLog().clear();
    HumanAI_ClearActions(ptNear);
    HumanAI_ClearActions(ptFar);
    Send(ptNear, AIEVENT_DOOR, 1, 0);
    Tick();
    Send(ptFar, AIEVENT_DOOR, 101, 0);
    Tick();
    EXPECT_EQ(BrainLog(), (Seen{AIEVENT_DOOR, 3, AIEVENT_DOOR, 0}));
}

TEST_F(BrainTest, AGuardWalksToAHeardEventThroughItsInputRecordAlone) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_GUNSHOT"}, "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT)"
                                                           " AIAction_MoveToEvent(0, AIACTIONFLAG_NONE);\n"));
    Tick();
    Send(ptAI, AIEVENT_GUNSHOT, 9, 2);  // the node nearest the shot is node 1, at (10, 0)
    Tick(360);
    const FakeSoldier* s = Body(ptAI);
    EXPECT_NEAR(s->tPosition.vX / kMetre, 10.0, 0.3);
    EXPECT_NEAR(s->tPosition.vY / kMetre, 0.0, 0.3);
    EXPECT_GT(s->nMovingUpdates, 290);  // 10 m at 1 m/s, and the turn
    EXPECT_EQ(Depth(ptAI), 0);         // arrived: the walk ended itself
}

TEST_F(BrainTest, ABrainRoundTripsASaveGameWithItsPatrolStack) {
    HumanAI* ptAI = Guard(150, Script({"AIEVENT_SQUADCOMMAND"}, "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) BrainLog(0);\n"));
    PatrolPathCommand_RegisterTaskType();
    PatrolPath_RegisterTaskType();
    QTask* ptPath = QTask_New(ptRoot, PatrolPath_GetTaskType(), nullptr, __FILE__, __LINE__);
    QTask* ptWalk = QTask_New(ptPath, PatrolPathCommand_GetTaskType(), nullptr, __FILE__, __LINE__);
    PatrolPathCommand_From(ptWalk)->eCommand = PATROLPATHCOMMAND_WALKTO;
    PatrolPathCommand_From(ptWalk)->nCommandParameter = 1;
    LevelQTaskID_ClearInUse(40);
    LevelQTaskID_Set(40, ptPath);
    LevelQTaskID_ClearInUse(41);
    LevelQTaskID_Set(41, ptWalk);
    QTask_TriggerQTaskEvent(ptPath, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    Tick();
    EXPECT_EQ(ptAI->CurrentNode, 0);
    ptAI->nPatrolPathStackPos = 1;
    ptAI->atPatrol[0].ptPatrolPath = ptPath;
    ptAI->atPatrol[0].ptCurrentCommand = ptWalk;
    ptAI->nDestinationNode = 1;
    ptAI->Flags = HUMANAI_FLAG_SIDEKICK;
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    ptAI->nPatrolPathStackPos = 0;
    ptAI->atPatrol[0].ptPatrolPath = nullptr;
    ptAI->nDestinationNode = -1;
    ptAI->Flags = 0;
    BrainLog().clear();
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_EQ(ptAI->nPatrolPathStackPos, 1);
    EXPECT_EQ(ptAI->atPatrol[0].ptPatrolPath, ptPath);
    EXPECT_EQ(ptAI->Flags, HUMANAI_FLAG_SIDEKICK);
    EXPECT_EQ(ptAI->CurrentNode, 0);
    EXPECT_EQ(ptAI->nDestinationNode, 1);
    ASSERT_EQ(Depth(ptAI), 1);  // the patrol resumed towards the saved destination
    EXPECT_EQ(ptAI->ptActionTop->ptData->anWord[0], 40);
    EXPECT_EQ(ptAI->atPatrol[0].ptCurrentCommand, ptWalk);
    Tick();
    EXPECT_EQ(BrainLog(), Seen{0});  // the creation event again
    QTask_Delete(ptRoot);
    ptRoot = nullptr;
    PatrolPath_UnregisterTaskType();
    PatrolPathCommand_UnregisterTaskType();
}
