// The model box on a menu screen: its size parameters, its own world, camera and viewport, the
// "minefield" model of a package converted in the test always drawn in its world and drawn through
// its viewport over the box's rectangle (the null device's call record), and everything it made
// taken down with it; without the model it still stands and draws nothing in 3-D.
#include "widgets_fixture.h"

#include <cstdlib>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "menus/modelviewbox.h"
#include "render/mtp.h"
#include "render/render_fixture.h"
#include "render/rendermode.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"

namespace {

class ModelViewBoxTest : public WidgetsTest {
protected:
    void TearDown() override {
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        // The menus go first (references before tasks, as the fixture does), then the models as a
        // level unload frees them.
        LevelQTaskID_Exit();
        for (QTask* ptRoot : aptRoots) QTask_Delete(ptRoot);
        aptRoots.clear();
        if (ptPackage) {
            CallModels(MTP_GetDeinitModelsMethod());
            MTP_FreeFile(ptPackage);
        }
        WidgetsTest::TearDown();
    }
    static void CallModels(int32 nMethod) {
        if (nMethod >= 0 && RenderMode_GetLiveMethod(nMethod)) RenderMode_CallLive(nMethod, nullptr);
    }
    // "minefield": a metre cube 3 m along the camera's axis (chequered grey), converted into the package "menumodels".
    std::string ConvertModel() {
        std::string zGen = "/usr/bin/python3 " + std::string(ZUL_SOURCE) +
                           "/content/tools/modelgen.py minefield.mef --scale 4096 box:1,1,1@0,0,3:mine:mine.tga >gen.log 2>&1";
        if (system(zGen.c_str()) != 0) return ScratchFolder::Get("gen.log");
        ScratchFolder::Put("menumodels.qsc", "SetTargetPlatform(\"PC\");\nSetModelDirectory(\"models\");\n"
                                             "SetTextureDirectory(\"textures\");\nSetPaletteDirectory(\"palettes\");\n"
                                             "StartTexScript(\"menutex\");\nCreateCompleteModelRigid(\"minefield\");\n"
                                             "EndTexScript();\nBuildStatic(\"menumodels\");\n");
        std::string zConvert = std::string(ZUL_ZARVEL) + " -Verbosity=0 -TempPath=out/ menumodels.qsc >zarvel.log 2>&1";
        if (system(zConvert.c_str()) != 0) return ScratchFolder::Get("zarvel.log");
        MTP_SetBaseDirectory("LOCAL:");
        ptPackage = MTP_LoadFile("menumodels");
        if (!ptPackage) return "the package does not load";
        CallModels(MTP_GetInitModelsMethod());
        return "";
    }
    ModelViewBox* OpenBox(MenuManager** pptManager) {
        MenuManager* ptManager = OpenScreen("Task_DeclareParameters(\"ModelViewBox\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\");\n",
                                            "Task_New(910, \"ModelViewBox\", \"Model\", 320, 160)");
        *pptManager = ptManager;
        return reinterpret_cast<ModelViewBox*>(LevelQTaskID_GetTask(910));
    }
    MTPFile* ptPackage = nullptr;
};

TEST_F(ModelViewBoxTest, ShowsTheModelThroughItsOwnViewport) {
    ASSERT_EQ(ConvertModel(), "");
    int32 nViewports = Viewport_GetCount();
    MenuManager* ptManager = nullptr;
    ModelViewBox* ptBox = OpenBox(&ptManager);
    ASSERT_NE(ptBox, nullptr);
    MenuWindow* w = &ptBox->tWindow;
    // "X-Pos" and "Y-Pos" are the width and the height.
    EXPECT_EQ(w->nWidth, 320);
    EXPECT_EQ(w->nHeight, 160);
    ParamList* ptList = nullptr;
    QTask_TriggerQTaskEvent(&w->tQTask, TaskParams_GetParameterListEvent(), &ptList);
    ASSERT_NE(ptList, nullptr);
    ASSERT_EQ(ptList->nCount, 2);
    EXPECT_STREQ(ptList->ptEntries[0].zLabel, "X-Pos");
    EXPECT_STREQ(ptList->ptEntries[1].zLabel, "Y-Pos");
    EXPECT_EQ(static_cast<const ParamRange*>(ptList->ptEntries[1].pxExtra)->vHighest, 640.0);
    // The camera: at the origin, unturned, 90 degrees across, offered by the box.
    const CameraChoice& c = ptBox->tCamera;
    EXPECT_FLOAT_EQ(c.vViewSlope, 1.0f);
    EXPECT_FLOAT_EQ(c.vNear, 409.6f);
    EXPECT_FLOAT_EQ(c.vVerticalFactor, 1.0f);
    EXPECT_FLOAT_EQ(c.vScore, 300.0f);
    EXPECT_EQ(c.ptSubject, &w->tQTask);
    EXPECT_EQ(c.tPosition.vX + c.tPosition.vY + c.tPosition.vZ, 0.0);
    EXPECT_EQ(c.tOrientation.avM[0] + c.tOrientation.avM[4] + c.tOrientation.avM[8], 3.0f);
    // The viewport: one more, under the manager's parent, on the box's world and camera.
    ViewportQTask* v = ModelViewBox_GetViewport(ptBox);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Viewport_GetCount(), nViewports + 1);
    EXPECT_EQ(QTask_GetParent(&v->tQTask), QTask_GetParent(&ptManager->tQTask));
    EXPECT_EQ(v->ptWorld, ptBox->ptWorld);
    EXPECT_EQ(v->ptCamera, &ptBox->tCamera);
    // The model object: the box's child, at the head of its world's always-drawn objects.
    ASSERT_NE(ptBox->ptObject, nullptr);
    EXPECT_EQ(QTask_GetParent(&ptBox->ptObject->tModelObj.tDynCubeObj.tQObj.tQTask), &w->tQTask);
    EXPECT_EQ(ptBox->ptWorld->ptAlwaysDrawnObjects, &ptBox->ptObject->tModelObj.tDynCubeObj);
    EXPECT_EQ(ptBox->ptObject->tModelObj.ptModel, MTP_GetVirModel("minefield"));
    // Updated again, it keeps one object.
    QTask_TriggerQTaskEvent(&w->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(ptBox->ptWorld->ptAlwaysDrawnObjects, &ptBox->ptObject->tModelObj.tDynCubeObj);
    EXPECT_EQ(ptBox->ptObject->tModelObj.tDynCubeObj.ptNextInNode, nullptr);

    // A frame: the viewport covers the box's rectangle and the cube is drawn in it.
    D3D8_ClearCalls();
    D3D8_SetRecording(1);
    Frame(ptManager);
    D3D8_SetRecording(0);
    const ViewportRect& r = v->tPixels;
    EXPECT_EQ(std::vector<float>({r.vLeft, r.vTop, r.vWidth, r.vHeight}),
              std::vector<float>({(float)MenuWindow_ToScreenX(w->nX), (float)MenuWindow_ToScreenY(w->nY), 320.0f, 160.0f}));
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0) << "the cube drawn";

    // Gone with the menu: the viewport and the object with it.
    QTask_Delete(&ptManager->tQTask);
    EXPECT_EQ(Viewport_GetCount(), nViewports);
}

TEST_F(ModelViewBoxTest, WithoutTheModelTheBoxStandsEmpty) {
    MenuManager* ptManager = nullptr;
    ModelViewBox* ptBox = OpenBox(&ptManager);
    ASSERT_NE(ptBox, nullptr);
    ASSERT_NE(ptBox->ptObject, nullptr);
    EXPECT_EQ(ptBox->ptObject->tModelObj.ptModel, nullptr);
    D3D8_ClearCalls();
    D3D8_SetRecording(1);
    Frame(ptManager);
    D3D8_SetRecording(0);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
}

// The same box drawn on the gl backend: the cube in the middle of the box, nothing 3-D around it.
class ModelViewBoxGlTest : public ModelViewBoxTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("ModelViewBoxGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        ModelViewBoxTest::SetUp();
    }
    void TearDown() override {
        if (hWnd) ModelViewBoxTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "ModelViewBoxGlTest");
    }
    HWND hWnd = nullptr;
};

TEST_F(ModelViewBoxGlTest, DrawsTheConvertedModelInTheBox) {
    ASSERT_EQ(ConvertModel(), "");
    MenuManager* ptManager = nullptr;
    ModelViewBox* ptBox = OpenBox(&ptManager);
    ASSERT_NE(ptBox, nullptr);
    Display_SetClearColour(0, 0, 0);
    Frame(ptManager);
    Display_SwapBuffers();
    std::vector<uint8> an(640 * 480 * 3);
    Display_Snapshot(an.data());
    auto grey = [&](int x, int y) {
        const uint8* p = &an[((size_t)y * 640 + x) * 3];
        return (p[0] + p[1] + p[2]) / 3;
    };
    // The box spans x 160..480 and y 160..320. The cube's near face, 1 m across at 2.5 m, fills the
    // middle of the box (its 3-D picture cut at the box's edges); the box's dim shade on either side.
    struct Probe {
        int x, y;
        bool isModel;
    } atProbes[] = {{320, 240, true},   {280, 220, true},   {360, 260, true},   {180, 240, false}, {460, 240, false},
                    {320, 130, false},  {320, 345, false},  {100, 100, false},  {560, 400, false}};
    for (const Probe& t : atProbes) {
        if (t.isModel)
            EXPECT_GT(grey(t.x, t.y), 18) << t.x << "," << t.y;
        else
            EXPECT_LT(grey(t.x, t.y), 15) << t.x << "," << t.y;
    }
}

}  // namespace
