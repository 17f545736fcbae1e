// Viewports and the camera choice on the null device: the pixel rectangle under the vertical
// factor, the offer rules, the hook slots, the frame's viewport list, a viewport that draws only
// its children, and the sort layers.
#include "world/viewport.h"

#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {

std::vector<std::string>& Heard() {
    static std::vector<std::string> v;
    return v;
}
void ChildDraw(QTask*) { Heard().push_back("draw"); }
void ObjectGetSector(QTask*, void*) { Heard().push_back("sector"); }
void Hook(CameraChoice*) { Heard().push_back("hook"); }
void SortedDraw(void* pxData) {
    if (pxData) Heard().push_back("sorted");
}
// A transparent thing of the world: it puts itself into the current sort buffer.
void ObjectAddsSorted(QTask*, void*) {
    Heard().push_back("sector");
    void* px = SortRender_Add(SortedDraw, 8, SortRender_FloatKey(1.0f));
    Heard().push_back(px ? "added" : "dropped");
}

}  // namespace

class ViewportTest : public SceneTest {
protected:
    void SetUp() override {
        OpenScene();
        ViewportQTask_RegisterTaskType();  // after the draw tree's "Draw", without the screens
        Heard().clear();
        Camera_ResetCandidate(&tCamera);
        tCamera.nFrame = 0;
        Matrix3 tForward{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};  // looking along +y
        Vector3d tAt{0, 0, 0};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tForward, 1.0f, 1.0f, 300.0f, nullptr, 12.0f, 0);
    }
    void TearDown() override {
        for (QTask* p : aptTasks) QTask_Delete(p);
        ViewportQTask_UnregisterTaskType();
        CloseScene();
        RenderTest::TearDown();
    }
    ViewportQTask* NewViewport(float vY0 = 0.0f, float vY1 = 1.0f) {
        ViewportQTask* v = Viewport_Create(nullptr, 0.0f, vY0, 1.0f, vY1, ptWorld, &tCamera, nullptr, 1.0f);
        aptTasks.push_back(&v->tQTask);
        return v;
    }
    // A world object at the origin whose camera-sector handler is pfGetSector, and a child of the
    // viewport that hears the draw; RemoveScene takes both types and the object away again.
    DynCubeObj* PutScene(ViewportQTask* v, QTaskEventHandler pfGetSector) {
        eChild = QTaskType_New("FakeViewChild", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        QTask_LinkQTaskEventHandlerNoContext(eChild, eDraw, ChildDraw, __FILE__, __LINE__);
        eObject = QTaskType_New("FakeSceneObject", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), 0, 0);
        QTask_LinkQTaskEventHandler(eObject, CameraCube_GetSectorEvent(), pfGetSector, __FILE__, __LINE__);
        DynCubeObj* ptObject = reinterpret_cast<DynCubeObj*>(QTask_New(nullptr, eObject, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(ptObject);
        Vector3d tAt{0, 0, 0};
        World_AddObject(ptWorld, ptObject, &tAt, 4096.0f, 1);
        QTask_New(&v->tQTask, eChild, nullptr, __FILE__, __LINE__);
        return ptObject;
    }
    void RemoveScene(ViewportQTask* v, DynCubeObj* ptObject) {
        World_RemoveObject(ptWorld, ptObject);
        QTask_Delete(&ptObject->tQObj.tQTask);
        QTask_Delete(&v->tQTask);
        aptTasks.clear();
        QTaskType_Delete(eObject);
        QTaskType_Delete(eChild);
    }
    CameraChoice tCamera{};
    std::vector<QTask*> aptTasks;
    uint16 eChild = 0, eObject = 0;
};

TEST_F(ViewportTest, AVerticalFactorOfAHalfDrawsIntoRows120To359) {
    tCamera.vVerticalFactor = 0.5f;
    ViewportQTask* v = NewViewport();
    ViewportQTask_Draw(&v->tQTask);
    ASSERT_EQ(Viewport_GetFrameCount(), 1);
    const ViewportRect* r = Viewport_GetFrameRect(0);
    EXPECT_EQ(r->vLeft, 0.0f);
    EXPECT_EQ(r->vTop, 120.0f);
    EXPECT_EQ(r->vWidth, 640.0f);
    EXPECT_EQ(r->vHeight, 240.0f);
    EXPECT_EQ(Viewport_GetFrameCamera(0), &tCamera);
    const RenderViewClip& c = v->tView.tClipNode;  // what the view's clip window is set to
    EXPECT_EQ(c.vY, 120.0f);
    EXPECT_EQ(c.vHeight, 240.0f);
    EXPECT_EQ(c.vWidth, 640.0f);
    EXPECT_EQ(Viewport_GetCurrent(), nullptr);  // only while drawing
}

TEST_F(ViewportTest, OffersKeepTheBestScoreOfTheFrameAndTheLaterOfEqualOnes) {
    struct Offer {
        int32 nFrame;
        float vScore;
        double vX;  // tells the offers apart
        double vKeptX;
        int32 nOffers;
    };
    // The set-up offered x = 0 with 300 in frame 1.
    const Offer atOffers[] = {
        {1, 300.0f, 1, 1, 2},    // equal: the later wins
        {1, 100.0f, 2, 1, 3},    // lower: only counted
        {1, 2000.0f, 3, 3, 4},   // higher
        {2, -1.0f, 4, 4, 5},     // a new frame's first offer is kept whatever its score
        {2, -2.0f, 5, 4, 6},
    };
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    for (const Offer& t : atOffers) {
        Vector3d tAt{t.vX, 0, 0};
        Camera_OfferCandidate(&tCamera, t.nFrame, &tAt, &tIdentity, 1.0f, 1.0f, t.vScore, nullptr, 0.0f, 0);
        EXPECT_EQ(tCamera.tPosition.vX, t.vKeptX) << t.vX;
        EXPECT_EQ(tCamera.nOffers, t.nOffers) << t.vX;
    }
    Camera_ResetCandidate(&tCamera);
    EXPECT_EQ(tCamera.vScore, -1.0f);
    EXPECT_EQ(tCamera.nOffers, 0);
    EXPECT_FLOAT_EQ(tCamera.vNear, 409.6f);
}

TEST_F(ViewportTest, FifteenPreDrawHooksRunInOrderAndTheSixteenthIsRefused) {
    for (int i = 0; i < 15; i++) EXPECT_EQ(Viewport_AddPreDrawHook(Hook), 1);
    EXPECT_EQ(Viewport_AddPreDrawHook(Hook), 0);
    ViewportQTask* v = NewViewport();
    ViewportQTask_Draw(&v->tQTask);
    EXPECT_EQ(Heard().size(), 15u);
}

TEST_F(ViewportTest, AViewportThatDrawsNoWorldDrawsOnlyItsChildrenAndAsksForNoSector) {
    ViewportQTask* v = NewViewport();
    DynCubeObj* ptObject = PutScene(v, ObjectGetSector);
    ViewportQTask_Draw(&v->tQTask);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"sector", "draw"}));
    Heard().clear();
    Viewport_SetDrawWorld(v, 0);
    ViewportQTask_Draw(&v->tQTask);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"draw"}));
    RemoveScene(v, ptObject);
}

// What the world puts into the sorted drawing while the viewport draws it is drawn from the
// viewport's own sort buffer once the world is in, before the viewport's children; afterwards no
// buffer is current, so nothing drawn outside a viewport lands in it.
TEST_F(ViewportTest, TheWorldsSortedThingsAreDrawnFromTheViewportsBufferBeforeItsChildren) {
    ViewportQTask* v = NewViewport();
    DynCubeObj* ptObject = PutScene(v, ObjectAddsSorted);
    ViewportQTask_Draw(&v->tQTask);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"sector", "added", "sorted", "draw"}));
    EXPECT_FALSE(SortRender_IsActive());
    EXPECT_EQ(SortRender_GetList(), nullptr);
    EXPECT_EQ(v->ptSortList->nCount, 0);
    RemoveScene(v, ptObject);
}

TEST_F(ViewportTest, TheFrameListEmptiesAtFrameStartAndSortLayersAreReused) {
    ViewportQTask* a = NewViewport(0.0f, 0.5f);
    ViewportQTask* b = NewViewport(0.5f, 1.0f);
    EXPECT_EQ(Viewport_GetSortLayer(a), 0);
    EXPECT_EQ(Viewport_GetSortLayer(b), 1);
    EXPECT_EQ(Viewport_GetCount(), 2);
    ViewportQTask_Draw(&a->tQTask);
    ViewportQTask_Draw(&b->tQTask);
    EXPECT_EQ(Viewport_GetFrameCount(), 2);
    EXPECT_EQ(Viewport_GetFrameRect(1)->vTop, 240.0f);
    Display_SwapBuffers();
    EXPECT_EQ(Viewport_GetFrameCount(), 0);
    QTask_Delete(&a->tQTask);
    aptTasks.erase(aptTasks.begin());
    EXPECT_EQ(Viewport_GetCount(), 1);
    ViewportQTask* c = NewViewport();
    EXPECT_EQ(Viewport_GetSortLayer(c), 0);
}
