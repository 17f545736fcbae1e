// The start of another player's use as this machine hears it, through the program's own slot: the
// bomb area's placing sound starts at his body when his start comes and ends with his next
// activation; a completed use starts none, and the local player's own uses are not sounded again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/qreference.h"
#include "gameplay/human_fixture.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"
#include "zul2/netactbodies.h"

namespace {

class NetActSoundTest : public HumanTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    QTask* ptDefs = nullptr;
    Human* h = nullptr;
    NetworkClient* ptOther = nullptr;

    void SetUp() override {
        HumanTest::SetUp();
        ASSERT_FALSE(SoundSys_IsOff());
        std::filesystem::create_directories("sounds");
        ScratchFolder::Put("sounds/sounds.qsc",
                           "DefineSound(\"tba_placec4_2\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n");
        ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
        ASSERT_NE(SoundSys_FindDef("tba_placec4_2"), nullptr);
        h = NewHuman();
        ptOther = new NetworkClient();
        ptOther->nNetworkId = 3;
        ptOther->ptHumanRef = QTaskRef_New(T(h), __FILE__, __LINE__);
        NetActBodies_ProvideSlots();
    }
    void TearDown() override {
        NetActBodies_WithdrawSlots();
        QReference_DeleteAndClear(&ptOther->ptHumanRef, &QTask_tQTaskRefMemPool);
        delete ptOther;
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        if (ptDefs) QTask_Delete(ptDefs);
        HumanTest::TearDown();
    }
    void Hear(int32 eKind, int32 nValue) {
        GMActivate t{0, eKind, -1, {3, nValue}};
        NetGame_GetSlots()->pfActivate(ptOther, &t);
    }
};

TEST_F(NetActSoundTest, AnothersStartSoundsAtHisBodyUntilHisNextActivation) {
    Hear(11, 0);  // he starts placing the bomb
    QTask* ptSound = NetActBodies_GetUseSound(3);
    ASSERT_NE(ptSound, nullptr);
    EXPECT_EQ(QTask_GetParent(ptSound), T(h));
    QTaskRef* ptWatch = QTaskRef_New(ptSound, __FILE__, __LINE__);
    Hear(0, 0);  // his use ends
    EXPECT_EQ(NetActBodies_GetUseSound(3), nullptr);
    EXPECT_EQ(QReference_GetObjectOrNull(ptWatch), nullptr) << "the sound is gone from his body";
    QReference_DeleteAndClear(&ptWatch, &QTask_tQTaskRefMemPool);
    Hear(11, 1);  // a completed placing starts none
    EXPECT_EQ(NetActBodies_GetUseSound(3), nullptr);
    ptOther->nSocketFlags |= NETCLIENT_LOCAL;  // this machine's own player sounds his uses himself
    Hear(11, 0);
    EXPECT_EQ(NetActBodies_GetUseSound(3), nullptr);
}

}  // namespace
