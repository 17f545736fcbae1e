// The demo mission of the built content in this process, on the null device, as "zul2 Level1
// Window quiet" runs it in a copy of the built game folder: its placed props (the house, the
// crates and the lamps) carry the models their object file names, standing as they were built.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/levelqtaskid.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "task/qtask.h"
#include "world/editrigidobj.h"
#include "zul2/startup.h"

namespace {

class DemoLevel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(zCwd, sizeof(zCwd)));
        char zTemplate[] = "/tmp/zuldemolevelXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
        const std::string zCopy = std::string("cp -r --preserve=timestamps " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. ") + zDir;
        ASSERT_EQ(system(zCopy.c_str()), 0);
        ASSERT_EQ(chdir(zDir.c_str()), 0);
        setenv("ZUL_D3D8", "null", 1);
        App_SetNeighbours(&Startup_tNeighbours);
        AppContext_SetCmdLine("Level1 Window quiet");
        AppContext_SetDedicatedServer(0);
        ASSERT_TRUE(App_ReadOptions());
        App_SetRunning(App_Init());
        isStarted = true;
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    }
    void TearDown() override {
        if (isStarted) App_Shutdown();
        unsetenv("ZUL_D3D8");
        EXPECT_EQ(chdir(zCwd), 0);
        if (!zDir.empty()) {
            EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
        }
    }
    static bool IsLevelLoaded() {
        return Game_ptGame && Game_ptGame->ptLevelTask && QTask_GetFirstChild(Game_ptGame->ptLevelTask);
    }
    char zCwd[PATH_MAX] = {};
    std::string zDir;
    bool isStarted = false;
};

TEST_F(DemoLevel, PropsCarryTheirModelsUnturned) {
    ASSERT_TRUE(IsLevelLoaded());
    const struct {
        int32 nId;
        const char* zModel;
    } atProps[] = {{20, "house"}, {21, "crate"}, {22, "crate"}, {23, "crate"}, {24, "crate"},
                   {30, "lamp"},  {31, "lamp"},  {32, "lamp"}};
    for (const auto& t : atProps) {
        SCOPED_TRACE(t.nId);
        QTask* ptQTask = LevelQTaskID_GetTask(t.nId);
        ASSERT_NE(ptQTask, nullptr);
        ASSERT_EQ(QTask_GetType(ptQTask), EditRigidObj_GetType());
        const EditRigidObj* o = reinterpret_cast<const EditRigidObj*>(ptQTask);
        EXPECT_STREQ(o->zModel, t.zModel);
        const ModelObj* m = &o->tInterior.tRigid.tModelObj;
        ASSERT_NE(m->ptModel, nullptr);
        EXPECT_STREQ(m->ptModel->zName, t.zModel);
        EXPECT_GT(m->ptModel->nLod, 0);
        for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(m->tOrientation.avM[k], k % 4 == 0 ? 1.0f : 0.0f) << k;
    }
}

}  // namespace
