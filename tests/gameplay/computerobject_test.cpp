// The map computer's level side through a recording draw target: the "TaskID" lists, a highlight
// that is off draws nothing, the box marker's smallest size, markers held at the screen border,
// no limit without a DefineComputerLimit, colours outside the table draw nothing; a camera's
// lamp and its map drawing (nothing in single player unless asked, the cone's rays stopped by a
// wall but not by a see-through surface, the twelve rays' span); in multiplayer the planted bomb
// is drawn; the 33rd highlight is fatal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/data/material.h"
#include "gameplay/alarm_fixture.h"
#include "gameplay/objects/alarm/scamera_internal.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "world/worldquery.h"

namespace {

// One recorded draw call. Calls that carry no single position or size, such as quads and
// triangles, leave those fields at 0 and put their corner coordinates in av; a label's text is
// appended to zWhat instead.
struct Drawn {
    std::string zWhat;
    float x, y, r, g, b, a;
    float sx, sy;
    std::vector<float> av;
};
// The log is shared by the recorder's callbacks, which append to it, and the tests, which read it.
// It outlives a single test, so SetUp clears it, and a test that draws several times clears it in
// between.
std::vector<Drawn>& Log() {
    static std::vector<Drawn> v;
    return v;
}
// The callbacks are matched to the draw target's members by position alone, so their order has to
// follow its declaration. They capture nothing, which is why they reach the log through a
// function. Corner arrays are copied, so an entry stays valid after the draw call returns: 2 * n
// floats for a box of n points, 8 for a quad, 6 for a triangle.
const ComputerDrawTarget kRecorder = {
    [](const Font*, int32, float x, float y, float r, float g, float b, float a, float, uint32) {
        Log().push_back({"sprite", x, y, r, g, b, a, 0, 0, {}});
    },
    [](int32 n, const float* av, float x, float y, float, float r, float g, float b, float a, float, float sx, float sy,
       uint32) {
        Log().push_back({"box", x, y, r, g, b, a, sx, sy, std::vector<float>(av, av + 2 * n)});
    },
    [](const Font*, const float* c, float r, float g, float b, float a, float, uint32) {
        Log().push_back({"quad", 0, 0, r, g, b, a, 0, 0, std::vector<float>(c, c + 8)});
    },
    [](const float* av, float, uint32) { Log().push_back({"triangle", 0, 0, 0, 0, 0, 0, 0, 0, std::vector<float>(av, av + 6)}); },
    [](const char* z, float x, float y, float) { Log().push_back({std::string("label ") + z, x, y, 0, 0, 0, 0, 0, 0, {}}); },
};

// A wall across the y axis at vY that every trace meets; its material is see-through or not.
struct Wall {
    // Must stay the first member: Wall_Trace and NewWall cast between a task pointer and a Wall
    // pointer.
    DynCubeObj tObj;
    double vY;
    GameMaterial* ptMaterial;
};
// Answers a trace query for the plane y = vY. The plane has no bounds in x or z, so a segment that
// crosses it anywhere meets the wall.
void Wall_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    const Wall* w = reinterpret_cast<Wall*>(ptQTask);
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        // A positive product means both ends lie on the same side. An end exactly on the plane
        // gives 0 and counts as a hit. The second test drops segments that run along the plane,
        // which would divide by zero below.
        if ((a.vY - w->vY) * (b.vY - w->vY) > 0.0 || a.vY == b.vY) continue;
        // The fraction of the segment covered before the wall: from y = 200 to y = 210 with the
        // wall at 203, t is 3 / 10 = 0.3.
        const double t = (w->vY - a.vY) / (b.vY - a.vY);
        TraceResult* r = &q->patResults[s];
        // Several walls may answer the same query, so a hit at least as near is kept. The
        // comparison holds because vDistance is stored here as the fraction t, not as a length.
        if (r->isHit && r->vDistance <= t) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t;
        r->ptFrontMaterial = w->ptMaterial;
        r->tHitPoint = {a.vX + (b.vX - a.vX) * t, w->vY, a.vZ + (b.vZ - a.vZ) * t};
    }
}

// Adds the recording draw target, walls and cameras to the alarm fixture. The base SetUp may skip
// the test, so both SetUp and TearDown check for that before they touch the draw target.
class ComputerObjectTest : public AlarmTest {
protected:
    Vector3d tOrigin{0, 0, 100000.0};
    Matrix3 tAxes{{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};  // looking straight down
    void SetUp() override {
        AlarmTest::SetUp();
        if (IsSkipped()) return;
        Log().clear();
        ComputerObject_SetDrawTarget(&kRecorder);
    }
    void TearDown() override {
        if (!IsSkipped()) ComputerObject_SetDrawTarget(nullptr);
        if (eWall != QTASK_TYPE_UNDEFINED) QTaskType_Delete(eWall);
        AlarmTest::TearDown();
    }
    // A record for a 640 x 480 map seen from tOrigin, with no marker shape or colour, so a test
    // has to choose both before the record itself asks for a marker. It points into the fixture's
    // origin and axes and must not outlive the test.
    ComputerDrawRecord Record() {
        ComputerDrawRecord r{};
        r.ptOrigin = &tOrigin;
        r.ptAxes = &tAxes;
        r.vZoom = 1.0f;
        r.eShape = MARKER_NONE;
        r.eColour = MARKER_COLOR_NONE;
        r.nDetail = 1;
        r.vScreenWidth = 640;
        r.vScreenHeight = 480;
        return r;
    }
    // The wall type is made by the first NewWall of a test and reused by later ones; TearDown
    // deletes it only if it was made.
    uint16 eWall = QTASK_TYPE_UNDEFINED;
    QTask* NewWall(double vY, GameMaterial* ptMaterial) {
        if (eWall == QTASK_TYPE_UNDEFINED) {
            eWall = QTaskType_New("ConeWall", (int32)sizeof(Wall), DynCubeObj_GetType(), 0, 0);
            QTask_LinkQTaskEventHandler(eWall, QTASK_EVENT_TRACELINES, Wall_Trace, __FILE__, __LINE__);
            QTaskType_SetGroup(eWall, WORLD_COLLISION_GROUP);
        }
        Wall* w = reinterpret_cast<Wall*>(QTask_New(ptTargets, eWall, nullptr, __FILE__, __LINE__));
        w->vY = vY;
        w->ptMaterial = ptMaterial;
        DynCubeObj_ResetWorldLinks(&w->tObj);
        // The wall is entered in the world at the camera's x and height. Only vY matters to the
        // trace itself, but the object needs a place in the world to be found by a query.
        const Vector3d tAt{200 * M_UNITS, vY, 2 * M_UNITS};
        World_AddObject(World_ptCurrentWorld, &w->tObj, &tAt, (float)(20.0 * M_UNITS), 1);
        return &w->tObj.tQObj.tQTask;
    }
    // A camera at (200, 200, 2) m. The "on" expression is written before Apply; passing null
    // leaves the expression as the new task has it.
    SCamera* Camera(const char* zOn = "1") {
        SCamera* c = New<SCamera>(SCamera_GetTaskType());
        c->tHolderPosition = {200 * M_UNITS, 200 * M_UNITS, 2 * M_UNITS};
        if (zOn) SetExpression(&c->tOnExpression, zOn);
        Apply(c);
        return c;
    }
};

TEST_F(ComputerObjectTest, TaskIdListsTakeNumbersAndRanges) {
    if (IsSkipped()) return;
    // Ranges include both ends, and a reversed one gives just its two numbers: "5-3" is 5 and 3,
    // without 4. A leading dash is no minus sign: "-3 5" yields 3, 4, 5. A stray letter after the
    // dash breaks the range, so "4 -x6" lacks 5.
    struct Case {
        const char* zText;
        std::vector<int32> an;
    } atCases[] = {{"3 7-10 12", {3, 7, 8, 9, 10, 12}}, {"5-3", {5, 3}}, {"0", {0}}, {"-3 5", {3, 4, 5}},
                   {"", {}},  {"4 -x6", {4, 6}}};
    for (const Case& k : atCases) {
        int32 an[COMPUTERHILIGHT_MAX_IDS];
        const int32 n = ComputerHilight_ParseTaskIds(k.zText, an, COMPUTERHILIGHT_MAX_IDS);
        EXPECT_EQ(std::vector<int32>(an, an + n), k.an) << k.zText;
    }
    int32 an[COMPUTERHILIGHT_MAX_IDS];
    // The range names 1001 numbers; the parser has to stop at the capacity it was given instead of
    // writing past the array.
    EXPECT_EQ(ComputerHilight_ParseTaskIds("0-1000", an, COMPUTERHILIGHT_MAX_IDS), COMPUTERHILIGHT_MAX_IDS);
}

TEST_F(ComputerObjectTest, AHighlightThatIsOffDrawsNothingNotEvenForItsTasks) {
    if (IsSkipped()) return;
    ComputerHilight* h = New<ComputerHilight>(ComputerHilight_GetTypeId());
    SetExpression(&h->tHilightExpression, "0");
    strcpy(h->zTaskIds, "1");
    strcpy(h->zMarkerMesh, "MARKER_BOX");
    strcpy(h->zMarkerColour, "MARKER_COLOR_RED");
    Apply(h);
    ExplodeObject* e = New<ExplodeObject>(ExplodeObject_GetTaskType());
    Apply(e);
    LevelQTaskID_Set(1, reinterpret_cast<QTask*>(e));
    Tick();
    ComputerDrawRecord r = Record();
    ComputerObject_DrawPass(COMPUTEROBJECT_HILIGHTS, &r);
    EXPECT_TRUE(Log().empty());
    // Turns the one-character expression from "0" into "1" in place. Apply and a tick follow, as
    // they did for the first value, before the pass is drawn again.
    h->tHilightExpression.zSource[0] = '1';
    Apply(h);
    Tick();
    r = Record();
    ComputerObject_DrawPass(COMPUTEROBJECT_HILIGHTS, &r);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].zWhat, "box");
    EXPECT_EQ(Log()[0].r, 255.0f);
    // Takes the task out of the level id table, so id 1 does not go on naming it once the test is
    // over.
    LevelQTaskID_ClearTask(reinterpret_cast<QTask*>(e));
}

TEST_F(ComputerObjectTest, ABoxNeverDrawsSmallerThanThreeQuartersOfAMetreAndOutsideColoursDrawNothing) {
    if (IsSkipped()) return;
    const Vector3d P{0, 0, 0};
    const Matrix3 I{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    float avSize[2] = {0, 0};
    // 3072 units are 0.75 m at 4096 units to the metre. A box of 100 units must come out as wide
    // as one of 3072, which shows that the smaller size was raised to the minimum.
    for (float vSize : {100.0f, 3072.0f}) {
        Log().clear();
        ComputerDrawRecord r = Record();
        r.ptPosition = &P;
        r.ptOrientation = &I;
        r.vSize = vSize;
        r.eShape = MARKER_BOX;
        r.eColour = MARKER_COLOR_YELLOW;
        ComputerObject_DrawCameraCone(&r);
        ASSERT_EQ(Log().size(), 1u);
        // The comparison serves as the index: 100 goes to slot 0 and 3072 to slot 1.
        avSize[vSize > 1000.0f] = Log()[0].sx;
    }
    // Without this check, two boxes of width 0 would pass the equality below.
    EXPECT_GT(avSize[0], 0.0f);
    EXPECT_EQ(avSize[0], avSize[1]);
    for (int32 eColour : {MARKER_COLOR_NONE, 6, 100, -7}) {
        Log().clear();
        ComputerDrawRecord r = Record();
        r.ptPosition = &P;
        r.eShape = MARKER_BOX;
        r.eColour = eColour;
        ComputerObject_DrawCameraCone(&r);
        EXPECT_TRUE(Log().empty()) << eColour;
    }
}

TEST_F(ComputerObjectTest, AMarkerFarOutsideTheViewStaysAtTheScreenBorder) {
    if (IsSkipped()) return;
    // The border is not symmetric: x is held within 96 to 544 of 640, y within 48 to 384 of 480.
    // The view's y axis is flipped, so a point far towards negative y lands at the bottom, 384.
    // The point below the origin falls on the screen's centre, (320, 240).
    struct Case {
        double x, y;
        float vX, vY;
    } atCases[] = {{-1e9, -1e9, 96, 384}, {1e9, 1e9, 544, 48}, {0, 0, 320, 240}};
    for (const Case& k : atCases) {
        float av[3];
        const Vector3d P{k.x, k.y, 0};
        ComputerDrawRecord r = Record();
        ComputerObject_ToMapFrame(&r, &P, av);
        float x, y;
        ComputerObject_MapProject(&r, av, 1, &x, &y);
        EXPECT_NEAR(x, k.vX, 0.01f) << k.x;
        EXPECT_NEAR(y, k.vY, 0.01f) << k.x;
    }
}

TEST_F(ComputerObjectTest, WithoutALimitTheWholeLevelShowsAndALimitIsItsSquare) {
    if (IsSkipped()) return;
    double x, y, h;
    EXPECT_EQ(DefineComputerLimit_Get(&x, &y, &h), 0);
    QTask* p = QTask_New(ptRoot, DefineComputerLimit_GetTaskType(), nullptr, __FILE__, __LINE__);
    // Mirrors the start of the limit task's data, which the test writes through a cast. The order
    // and types of these members must match the task's own layout, or the values land in the wrong
    // fields.
    struct Limit {
        QTask tQTask;
        Vector3d tPosition;
        float vSize;
    };
    reinterpret_cast<Limit*>(p)->tPosition = {4096, 8192, 0};
    reinterpret_cast<Limit*>(p)->vSize = 100.0f;
    ASSERT_EQ(DefineComputerLimit_Get(&x, &y, &h), 1);
    EXPECT_EQ(x, 4096);
    EXPECT_EQ(y, 8192);
    // The size is the full side in metres, while the call returns half of it in world units: 100 m
    // gives 50 * 4096 = 204800.
    EXPECT_EQ(h, 50.0 * 4096.0);
    QTask_Delete(p);
    EXPECT_EQ(DefineComputerLimit_Get(&x, &y, &h), 0);
}

TEST_F(ComputerObjectTest, The33rdHighlightStopsTheProgram) {
    if (IsSkipped()) return;
    // Fills the list to its last place, so that the one creation inside the death test is the one
    // too many.
    for (int32 i = 0; i < COMPUTERHILIGHT_MAX; i++) New<ComputerHilight>(ComputerHilight_GetTypeId());
    // The statement runs in a child process, so neither the changed handlers nor the extra
    // highlight reach this one. The handler prints to stderr because that is where EXPECT_DEATH
    // looks for the message.
    EXPECT_DEATH((Error_ClearHandlers(), Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z); }),
                  New<ComputerHilight>(ComputerHilight_GetTypeId())),
                 "QTaskList is full");
}

TEST_F(ComputerObjectTest, TheLampIsRedWhileCountingDownAndBlinksBetween1024And512EveryEightTicks) {
    if (IsSkipped()) return;
    SCamera* c = Camera();
    Target(200, 205, 0);
    std::vector<float> avSize;
    int32 nCountingTicks = 0;
    for (int32 i = 0; i < 60; i++) {
        Tick();
        // Only ticks with a running detection count are sampled; the lamp's colour and size in
        // other states are not this test's concern.
        if (!c->nDetectionTime) continue;
        nCountingTicks++;
        float c1, c2;
        SCameraLens_LampColour(c->ptLens, &c1, &c2);
        EXPECT_EQ(c1, 128.0f);
        EXPECT_EQ(c2, 0.0f);
        avSize.push_back(SCameraLens_LampSize(c->ptLens));
    }
    // More than 20 samples guarantee two finished runs: the first lasts at most 8 ticks and the
    // second exactly 8, so the third has begun by the 17th sample.
    ASSERT_GT(nCountingTicks, 20);
    int32 nRun = 1;
    std::vector<int32> anRuns;
    for (size_t i = 1; i < avSize.size(); i++) {
        if (avSize[i] == avSize[i - 1]) nRun++;
        else {
            // A run is stored only when the size changes, so the last, possibly unfinished one is
            // left out.
            anRuns.push_back(nRun);
            nRun = 1;
        }
        EXPECT_TRUE(avSize[i] == 1024.0f || avSize[i] == 512.0f);
    }
    ASSERT_GE(anRuns.size(), 2u);
    // The first run may be short, since counting can start in the middle of a blink. The second is
    // the first one known to be whole.
    EXPECT_EQ(anRuns[1], 8);
}

TEST_F(ComputerObjectTest, InSinglePlayerACameraDrawsNoMarkerOrConeUnlessTheConeIsAsked) {
    if (IsSkipped()) return;
    SCamera* c = Camera();
    Target(200, 205, 0);
    // Waits until the lens tracks the target, with a limit of 60 ticks. The empty log below then
    // cannot be explained by a camera that has seen nobody.
    for (int32 i = 0; i < 60 && !SCameraLens_GetTrackedTarget(c->ptLens); i++) Tick();
    ASSERT_NE(SCameraLens_GetTrackedTarget(c->ptLens), nullptr);
    ComputerDrawRecord r = Record();
    QTask* l = reinterpret_cast<QTask*>(c->ptLens);
    QTask_TriggerQTaskEvent(l, ComputerObject_GetDrawEvent(), &r);
    QTask_TriggerQTaskEvent(l, ComputerObject_GetConeEvent(), &r);
    EXPECT_TRUE(Log().empty());
    SCameraLens_ShowConeThisFrame(c->ptLens);
    QTask_TriggerQTaskEvent(l, ComputerObject_GetConeEvent(), &r);
    // Twelve rays enclose eleven slices, one between each pair of neighbours.
    EXPECT_EQ(Log().size(), 11u);
    Log().clear();
    // The request is used up by one drawing: a second cone event without a new request must add
    // nothing, even though no tick has passed.
    QTask_TriggerQTaskEvent(l, ComputerObject_GetConeEvent(), &r);
    EXPECT_TRUE(Log().empty());
}

// The pass gives the bomb planted in an area its "DrawComputerObject" in multiplayer, whatever groups
// it was asked for, and not in single player nor when no bomb is planted.
TEST_F(ComputerObjectTest, InMultiplayerThePassDrawsThePlantedBomb) {
    if (IsSkipped()) return;
    Bomb_RegisterTaskType();
    C4Bomb_RegisterTaskTypes();
    // Static because the handler has to convert to a plain function pointer and so cannot capture
    // a local. It keeps its contents between runs of the test, hence the clear.
    static std::vector<QTask*> s_aptDrawn;
    s_aptDrawn.clear();
    QTask_LinkQTaskEventHandler(Bomb_GetTaskType(), ComputerObject_GetDrawEvent(),
                                static_cast<QTaskEventHandler>([](QTask* p, void*) { s_aptDrawn.push_back(p); }),
                                __FILE__, __LINE__);
    C4BombArea* a = New<C4BombArea>(C4BombArea_GetTaskType());
    const struct {
        int32 eMode;
        bool isPlanted;
        size_t nDrawn;
    } atCases[] = {{GAME_GAMEMODE_MULTIPLAYER, false, 0},
                   {GAME_GAMEMODE_MULTIPLAYER, true, 1},
                   {GAME_GAMEMODE_SINGLEPLAYER, true, 0}};
    // The order of the cases matters. The bomb planted for the second case is still there in the
    // third, so only the game mode differs between them.
    for (const auto& k : atCases) {
        SCOPED_TRACE(k.eMode);
        if (k.isPlanted && !C4Bomb_GetPlantedBomb()) {
            BombRecord b{};
            b.vExplodeSeconds = 90.0f;
            b.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
            ASSERT_EQ(C4Bomb_ArmInArea(&b), a);
        }
        Game_SetGameMode(k.eMode);
        s_aptDrawn.clear();
        ComputerDrawRecord r = Record();
        ComputerObject_DrawPass(0, &r);
        ASSERT_EQ(s_aptDrawn.size(), k.nDrawn);
        if (k.nDrawn) {
            EXPECT_EQ(s_aptDrawn[0], reinterpret_cast<QTask*>(C4Bomb_GetPlantedBomb()));
        }
    }
    // The game mode is global and must be put back for later tests. The bomb and the area are
    // deleted before their types are unregistered.
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    if (Bomb* b = C4Bomb_GetPlantedBomb()) QTask_Delete(reinterpret_cast<QTask*>(b));
    QTask_Delete(&a->tQTask);
    C4Bomb_UnregisterTaskTypes();
    Bomb_UnregisterTaskType();
}

TEST_F(ComputerObjectTest, TheConeStopsAtAWallButNotAtASeeThroughSurfaceAndSpansItsOpening) {
    if (IsSkipped()) return;
    SCamera* c = Camera();
    Tick();
    // The walls keep pointers to these materials and live until the fixture is torn down, after
    // this function has returned, so the materials are static. The first engine value is what sets
    // glass, 0.5, apart from stone, 0.
    static GameMaterial tGlass{}, tStone{};
    tGlass.avEngine[0] = 0.5f;
    tStone.avEngine[0] = 0.0f;
    const double vWallY = 203.0 * M_UNITS;
    Vector3d tEye, atEnd[12];
    SCameraLens_ConeRays(c->ptLens, &tEye, atEnd);
    // Without walls: the full 10 m, from +45 degrees to -37.5 (five twelfths of the opening).
    const double kRange = 10.0 * M_UNITS;
    // The horizontal angle from the +y direction in degrees, positive towards negative x.
    auto Angle = [&](const Vector3d& e) { return atan2(-(e.vX - tEye.vX), e.vY - tEye.vY) * 180.0 / M_PI; };
    EXPECT_NEAR(Angle(atEnd[0]), 45.0, 1e-3);
    // The rays are 90 / 12 = 7.5 degrees apart and start at one edge: 45 - 11 * 7.5 = -37.5. The
    // other edge at -45 gets no ray, and ray 6 points straight ahead.
    EXPECT_NEAR(Angle(atEnd[11]), -37.5, 1e-3);
    EXPECT_NEAR(hypot(atEnd[5].vX - tEye.vX, atEnd[5].vY - tEye.vY), kRange, 1.0);
    NewWall(vWallY, &tGlass);
    SCameraLens_ConeRays(c->ptLens, &tEye, atEnd);
    EXPECT_NEAR(hypot(atEnd[5].vX - tEye.vX, atEnd[5].vY - tEye.vY), kRange, 1.0);
    // The stone stands half a metre behind the glass. Wall_Trace reports the nearer glass first,
    // so the cone has to look on past it to find the stone.
    NewWall(vWallY + 0.5 * M_UNITS, &tStone);
    SCameraLens_ConeRays(c->ptLens, &tEye, atEnd);
    // Even the outermost ray, at 45 degrees, would get about 7.07 m forward in its 10 m, well past
    // this wall, so all twelve must end on it.
    for (const Vector3d& e : atEnd) EXPECT_NEAR(e.vY, vWallY + 0.5 * M_UNITS, 1e-3);
}

}  // namespace

namespace {

// The cone's traces go through the object-collision filter with its record: an object that
// answers the filter (a wall of the sight-room kind) reads it, and must find it there.
TEST_F(ComputerObjectTest, TheConesTracesGiveTheCollisionFilterItsRecord) {
    if (IsSkipped()) return;
    SCamera* c = Camera();
    Tick();
    static uint16 eFiltered = QTASK_TYPE_UNDEFINED;
    // Static so that the filter handler below can count without a capture; set to 0 again for
    // repeated runs.
    static int32 nAsked = 0;
    nAsked = 0;
    eFiltered = QTaskType_New("FilteredWall", (int32)sizeof(Wall), DynCubeObj_GetType(), 0, 0);
    QTask_LinkQTaskEventHandler(eFiltered, QTASK_EVENT_TRACELINES, [](QTask* p, void* px) {
        TraceQuery* q = static_cast<TraceQuery*>(px);
        // The object first puts the query's filter event and record to itself, and answers as a
        // wall only if the filter lets it through.
        if (World_PassesFilter(p, q->eFilterEvent, q->pxFilterContext)) Wall_Trace(p, px);
    }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eFiltered, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                                [](QTask*, void* px) {
                                    nAsked++;
                                    // Accepts the trace. The write goes through the record, so the
                                    // handler depends on the query having passed one along.
                                    static_cast<WorldFilterRecord*>(px)->bResult = 1;
                                },
                                __FILE__, __LINE__);
    QTaskType_SetGroup(eFiltered, WORLD_COLLISION_GROUP);
    static GameMaterial tStone{};
    Wall* w = reinterpret_cast<Wall*>(QTask_New(ptTargets, eFiltered, nullptr, __FILE__, __LINE__));
    w->vY = 204.0 * M_UNITS;
    w->ptMaterial = &tStone;
    DynCubeObj_ResetWorldLinks(&w->tObj);
    const Vector3d tAt{200 * M_UNITS, w->vY, 2 * M_UNITS};
    World_AddObject(World_ptCurrentWorld, &w->tObj, &tAt, (float)(20.0 * M_UNITS), 1);
    Vector3d tEye, atEnd[12];
    SCameraLens_ConeRays(c->ptLens, &tEye, atEnd);
    EXPECT_GT(nAsked, 0);
    // Ray 6 runs straight along y, so its end shows directly that the accepted wall stopped it.
    EXPECT_NEAR(atEnd[6].vY, w->vY, 1e-3);
    // This type is not the fixture's eWall, so TearDown does not delete it. The object leaves the
    // world first, then the task is deleted, and its type goes last.
    World_RemoveObject(World_ptCurrentWorld, &w->tObj);
    QTask_Delete(&w->tObj.tQObj.tQTask);
    QTaskType_Delete(eFiltered);
}

}  // namespace
