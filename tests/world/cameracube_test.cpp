// The world render visit over a fake world: objects entered list by list, cells outside the view
// culled, sector objects skipped, the overlay reordering, a visit that draws nothing, and camera
// cubes.
#include "world/cameracube.h"

#include <cstring>

#include "app/debugconsole.h"
#include "app/infochannel.h"
#include "render/lightsource.h"
#include "render/transcontext.h"
#include "world/worldquery.h"
#include "world/worldslots.h"
#include "world_fixture.h"
#include "support/slot_fake.h"

SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

void LogEnter(QTask* ptQTask, void*) { WorldLog().push_back(TagOf(ptQTask)); }
void LogCameraCube(QTask* ptQTask, void*) { WorldLog().push_back(std::string("cube:") + TagOf(ptQTask)); }

class CameraCubeTest : public WorldTaskTest {
protected:
    std::vector<FakeObj*> apAll;
    CameraCubeTest() { zLastRow = "CameraCube_Init"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        QTask_LinkQTaskEventHandler(eFake, QTASK_EVENT_ENTER, LogEnter, __FILE__, __LINE__);
        // The camera at (1000, 1000, 1000) looks along +x: rows right, down, forward.
        TransContext t;
        memset(&t, 0, sizeof(t));
        float afAxes[9] = {0, 1, 0, 0, 0, -1, 1, 0, 0};
        memcpy(t.afAxes, afAxes, sizeof(afAxes));
        t.tPosition = {1000, 1000, 1000};
        t.vTanX = 1.0f;
        t.vTanY = 0.75f;
        t.isWorldVisible = 1;
        TransContext_SetActive(&t);
        World_isOverlayView = 0;
    }
    void TearDown() override {
        for (FakeObj* p : apAll) {
            World_RemoveObject(ptWorld, &p->tObj);
            QTask_Delete(T(p));
        }
        TransContext_ClearActive();
        World_isOverlayView = 0;
        WorldTaskTest::TearDown();
    }
    FakeObj* Add(const char* zTag, Vector3d p, int32 nList, float vRadius = 10.0f) {
        FakeObj* o = New(nullptr, zTag, p, vRadius);
        o->tObj.nRenderList = nList;
        World_AddObject(ptWorld, &o->tObj, &p, vRadius, 1);
        apAll.push_back(o);
        return o;
    }
};

TEST_F(CameraCubeTest, ObjectsInViewAreEnteredListByList) {
    Add("A", {1e6, 5000, 5000}, 5);
    Add("B", {1.2e6, 20000, 5000}, 9);
    Add("C", {-1e6, 5000, 5000}, 5);     // behind the camera
    Add("D", {2e6, -30000, 5000}, 3);
    Add("E", {1e6, 5e6, 5000}, 5);       // far outside the side of the view
    FakeObj* s = Add("S", {1e6, 9000, 5000}, 5);
    s->tObj.isInSector = 1;             // drawn through its sector
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "D A B");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    EXPECT_EQ(World_isOutdoorVisible, 1);
}

TEST_F(CameraCubeTest, OverlayViewDrawsListTwelveAfterFiveAndDropsThirteen) {
    Add("A", {1e6, 5000, 5000}, 5);
    Add("G", {1e6, 6000, 5000}, 6);
    Add("I", {1e6, 7000, 5000}, 12);
    Add("S", {1e6, 8000, 5000}, 13);
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "A G I S");
    WorldLog().clear();
    World_isOverlayView = 1;
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "A I G");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
}

TEST_F(CameraCubeTest, NoDrawFlagDrawsNothingAndReturnsTheEntries) {
    Add("A", {1e6, 5000, 5000}, 5);
    FakeObj* w = New(nullptr, "W", {0, 0, 0}, 1);
    World_AddAlwaysDrawn(ptWorld, &w->tObj);
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "A W");
    WorldLog().clear();
    World_Render(ptWorld, 0, nullptr);
    EXPECT_EQ(WorldJoinLog(), "");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    World_RemoveAlwaysDrawn(&w->tObj, ptWorld);
    QTask_Delete(T(w));
}

// A view whose context hides the world (isWorldVisible 0) enters nothing, the always-drawn
// objects included, and takes nothing from the pool.
TEST_F(CameraCubeTest, AViewThatHidesTheWorldDrawsNoneOfIt) {
    Add("A", {1e6, 5000, 5000}, 5);
    FakeObj* w = New(nullptr, "W", {0, 0, 0}, 1);
    World_AddAlwaysDrawn(ptWorld, &w->tObj);
    TransContext tHidden = *TransContext_GetActive();
    TransContext_SetWorldVisible(0, &tHidden);
    TransContext_SetActive(&tHidden);
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    TransContext_SetWorldVisible(1, &tHidden);
    TransContext_SetActive(&tHidden);
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "A W");
    World_RemoveAlwaysDrawn(&w->tObj, ptWorld);
    QTask_Delete(T(w));
}

TEST_F(CameraCubeTest, ContainingObjectIsDrawnInListOneAndHearsTheCameraCube) {
    QTask_LinkQTaskEventHandler(eFake, QTASK_EVENT_ENTERCAMERACUBE, LogCameraCube, __FILE__, __LINE__);
    FakeObj* h = Add("H", {1000, 1000, 1000}, 5, 100.0f);
    Add("A", {1e6, 5000, 5000}, 5);
    CameraSectorRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    tRecord.ptContainingObject = &h->tObj;
    World_Render(ptWorld, 1, &tRecord);
    EXPECT_EQ(WorldJoinLog(), "cube:H H A");
    EXPECT_EQ(h->tObj.nRenderList, 1);
    EXPECT_EQ(CameraCube_GetContainingObject(), nullptr);
    EXPECT_EQ(World_isOutdoorVisible, 1);
}

// Lights entered by the visit and never popped do not lock the next visits out.
TEST_F(CameraCubeTest, EveryVisitStartsWithAnEmptyLightStack) {
    Vector3d p = {0, 0, 0};
    Vector3 c = {1, 1, 1};
    for (int i = 0; i < 30; i++) Lightsource_PushPoint(&p, 10, &c);
    World_Render(ptWorld, 1, nullptr);
    Lightsource_PushPoint(&p, 10, &c);
    EXPECT_EQ(Lightsource_GetActiveCount(), 1);
}

// The visit's steps that other subsystems carry out, each logged where it runs.
void LogOcclusion() {
    Vector3d p = {0, 0, 0};
    Vector3 c = {1, 1, 1};
    Lightsource_PushPoint(&p, 10, &c);  // unwound by the frame start that follows
    WorldLog().push_back("occlusion");
}
void LogHazing() { WorldLog().push_back("hazing:" + std::to_string(Lightsource_GetActiveCount())); }
void LogNetwork() { WorldLog().push_back("net"); }

// (The shadow volumes, drawn after each list, are the world's own: their pictures are the scene's.)
TEST_F(CameraCubeTest, VisitCallsTheOtherSubsystemsInItsOrder) {
    WorldSlotsFake tSlots;
    tSlots.pfOcclusionUpdate = LogOcclusion;
    tSlots.pfResetHazingFrame = LogHazing;
    tSlots.pfRunNetworkInterrupt = LogNetwork;
    tSlots.Install();
    Add("A", {1e6, 5000, 5000}, 1);
    Add("B", {1e6, 6000, 5000}, 14);
    World_Render(ptWorld, 1, nullptr);
    std::string zWant = "occlusion hazing:0";
    for (int i = 0; i < CAMERACUBE_RENDER_LISTS; i++) zWant += std::string(" net") + (i == 1 ? " A" : i == 14 ? " B" : "");
    EXPECT_EQ(WorldJoinLog(), zWant);
    // Without a view only the frame start runs.
    WorldLog().clear();
    TransContext_ClearActive();
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(WorldJoinLog(), "occlusion hazing:0");
}

void KeepText(const char* zText, void* pxUser) { *static_cast<std::string*>(pxUser) += zText; }

TEST_F(CameraCubeTest, CameraSectorIsNamedOnTheRenderInfoChannel) {
    std::string zText;
    DebugConsole_Push(RenderInfo_GetInfoId());
    DebugConsole_SetHook(KeepText, &zText);
    DebugConsole_Pop();
    FakeObj* s = New(nullptr, "Sector", {0, 0, 0}, 1);
    CameraSectorRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    World_Render(ptWorld, 1, &tRecord);  // no sector: no line
    EXPECT_EQ(zText, "");
    tRecord.ptSector = T(s);
    World_Render(ptWorld, 1, &tRecord);
    EXPECT_EQ(zText, "Camera sector: FakeSphere_-1\n\n");
    EXPECT_EQ(World_isOutdoorVisible, 1);  // a sector alone leaves the outdoors visible
    QTask_Delete(T(s));
}

}  // namespace

namespace {

// The walk's worst case: every node on the path to the world's far corner has all eight children,
// and the camera in that corner sees them all, so the stack holds 1 + 17 x 8 elements at its
// deepest (beyond the 128 a fixed guess would give; the sanitizer run checks the bound).
TEST_F(CameraCubeTest, FullestTreeFitsTheWalkStack) {
    const double vTop = 1073741824.0;  // 2^30
    for (double S = vTop; S >= 16384.0; S /= 2) {
        double vLo = S == vTop ? -vTop : vTop - 2 * S;
        for (int i = 0; i < 8; i++)
            Add("P", {vLo + S / 2 + ((i & 1) ? S : 0), vLo + S / 2 + ((i & 2) ? S : 0), vLo + S / 2 + ((i & 4) ? S : 0)},
                5, 0.0f);
    }
    TransContext t;
    memset(&t, 0, sizeof(t));
    const float r2 = 0.70710678f, r3 = 0.57735027f, r6 = 0.40824829f;
    float afAxes[9] = {r2, -r2, 0, r6, r6, -2 * r6, -r3, -r3, -r3};
    memcpy(t.afAxes, afAxes, sizeof(afAxes));
    t.tPosition = {vTop - 100, vTop - 100, vTop - 100};
    t.vTanX = 2.0f;
    t.vTanY = 2.0f;
    t.isWorldVisible = 1;
    TransContext_SetActive(&t);
    World_Render(ptWorld, 1, nullptr);
    EXPECT_GE(WorldLog().size(), 8u);
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
}

}  // namespace
