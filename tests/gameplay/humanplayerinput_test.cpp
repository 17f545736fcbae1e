// The player's input companion: the record it makes from a scripted input port, the multiplayer
// rules, the mission computer's expression, and the recording and playback files in a scratch
// folder, seen through a stand-in body that keeps every record it is sent.
#include "gameplay/humans/player/humanplayerinput.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/mem.h"
#include "human_fixture.h"
#include "support/slot_fake.h"
#include "support/update_receiver_fake.h"

SLOTS_FAKE(PlayerInputNet, PlayerInputNetSlots, PLAYERINPUTNET_SLOTS);

/*
==============================================================================
THE RECORD FROM THE PORT
==============================================================================
*/
struct PortScript {
    float vX = 0, vY = 0;
    // nLow becomes the port's held flags. nHigh and nPressedHigh both reach the held bits, but
    // nPressedHigh alone also reaches the pressed bits, so a key given in nHigh looks like one
    // held since an earlier tick. The cases fill this struct by position, so a new field belongs
    // at the end.
    uint32 nLow = 0, nHigh = 0, nPressedHigh = 0;
    float vSensitivity = 1.0f;
    int isInvert = 0;
};

// Turns a script into one channel record by calling HumanPlayerInput_FillChannels directly,
// without a task. tSource arrives by value, so the defaults put into it do not touch the caller's
// copy, while the script's sensitivity and inversion replace whatever the caller had set.
static std::array<float, HUMANINPUT_CHANNELS> Fill(const PortScript& s, HumanPlayerInputSource tSource = {},
                                                   int32* pisSuppress = nullptr) {
    static InputRecord tPort;
    // The port is static and outlives the call, so it is emptied first; fields not set below, such
    // as nPressedFlags, then begin at zero each time.
    tPort = InputRecord{};
    tPort.vX = s.vX;
    tPort.vY = s.vY;
    tPort.nFlags = s.nLow;
    tPort.nBits = s.nHigh | s.nPressedHigh;
    tPort.nPressedBits = s.nPressedHigh;
    static uint8 anNoKeys[INPUT_KEYS];
    tSource.ptPort = &tPort;
    if (!tSource.anKeys) tSource.anKeys = anNoKeys;
    tSource.vSensitivity = s.vSensitivity;
    tSource.isInvertLook = s.isInvert;
    if (!tSource.eSessionMode) tSource.eSessionMode = HUMANPLAYERINPUT_MODE_PLAY;
    // Without a caller's flag each call starts with Fire free. A caller that passes its own flag
    // sees it change from call to call, which the suppression test relies on.
    int32 isSuppress = 0;
    // Left uninitialised: the tests that look at each channel depend on the fill writing the whole
    // array, not just the channels that are active.
    std::array<float, HUMANINPUT_CHANNELS> av;
    HumanPlayerInput_FillChannels(av.data(), &tSource, pisSuppress ? pisSuppress : &isSuppress);
    return av;
}

TEST(HumanPlayerInputChannels, TurnAndLookScaleByTheClampedSensitivity) {
    const struct {
        PortScript s;
        float vTurn, vLook;
    } atCases[] = {
        {{0.0f, 0.0f, 0x100}, -0.05f, 0.0f},                        // TurnLeft alone
        {{0.0f, 0.0f, 0x200}, 0.05f, 0.0f},                         // TurnRight alone
        {{0.5f, 0.2f, 0x100, 0, 0, 0.5f}, 0.2f, 0.1f},               // the key's step after the scaling
        {{1.0f, 1.0f, 0, 0, 0, 3.0f}, 1.0f, 1.0f},                   // at most 1
        {{1.0f, 1.0f, 0, 0, 0, 0.01f}, 0.05f, 0.05f},                // at least 0.05
        {{1.0f, 1.0f, 0, 0, 0, NAN}, 0.05f, 0.05f},                  // a damaged profile value too
        {{0.0f, 0.4f, 0, 0, 0, 1.0f, 1}, 0.0f, -0.4f},               // inverted look
    };
    // In the third case 0.5 * 0.5 = 0.25, and the TurnLeft step of 0.05 comes off afterwards,
    // giving 0.2; scaling after the step would give 0.225. The sensitivity is held between 0.05
    // and 1, so 3 acts as 1 and both 0.01 and NaN act as 0.05.
    for (const auto& t : atCases) {
        auto av = Fill(t.s);
        EXPECT_FLOAT_EQ(av[HUMANINPUT_TURN], t.vTurn) << t.s.vSensitivity;
        EXPECT_FLOAT_EQ(av[HUMANINPUT_LOOK], t.vLook) << t.s.vSensitivity;
    }
}

TEST(HumanPlayerInputChannels, EachBoundActionFillsItsChannel) {
    const struct {
        uint32 nLow, nHigh, nPressedHigh;
        int32 nChannel;
    } atCases[] = {
        {0x1, 0, 0, 2},         {0x8, 0, 0, 5},          {0x80000, 0, 0, 6},    {0x100000, 0, 0, 7},
        {0x40000, 0, 0, 8},     {0x20000, 0, 0, 9},      {0x10000, 0, 0, 12},   {0x2000000, 0, 0, 14},
        {0x40000000, 0, 0, 17}, {0x80000000u, 0, 0, 18}, {0x4000, 0, 0, 23},    {0x10000000, 0, 0, 35},
        {0x1000000, 0, 0, 37},  {0x2000, 0, 0, 38},      {0x8000000, 0, 0, 43}, {0, 0x1000, 0, 44},
        {0, 0x4000, 0, 46},     {0, 0x20000, 0, 48},     {0, 0x400000, 0, 49},  {0, 0, 0x1, 26},
        {0, 0, 0x100, 34},      {0, 0, 0x40000, 47},
    };
    for (const auto& t : atCases) {
        auto av = Fill({0, 0, t.nLow, t.nHigh, t.nPressedHigh});
        for (int32 i = 0; i < HUMANINPUT_CHANNELS; i++) {
            // The row's own channel is tested first, then the weapon selection, whose idle value
            // is -1 and not 0. Walking over the whole record also catches a bit that raises a
            // second channel.
            float vExpected = i == t.nChannel ? 1.0f : i == HUMANINPUT_WEAPON_SELECT ? -1.0f : 0.0f;
            EXPECT_EQ(av[i], vExpected) << "channel " << i << " for " << t.nChannel;
        }
    }
    // A category key held from an earlier tick is no new press.
    EXPECT_EQ(Fill({0, 0, 0, 0x1, 0})[26], 0.0f);
}

TEST(HumanPlayerInputChannels, FireIsSuppressedUntilItIsLetGo) {
    // The flag starts set, as if Fire were still down from before. Records with Fire held leave it
    // set, one record without Fire clears it, and the next press comes through.
    int32 isSuppress = 1;
    PortScript tFire{0, 0, 0x80000 | 0x1};
    EXPECT_EQ(Fill(tFire, {}, &isSuppress)[HUMANINPUT_FIRE], 0.0f);
    EXPECT_EQ(Fill(tFire, {}, &isSuppress)[HUMANINPUT_FIRE], 0.0f);
    EXPECT_EQ(Fill(tFire, {}, &isSuppress)[HUMANINPUT_MOVE_LEFT], 1.0f);  // only Fire is held back
    EXPECT_EQ(isSuppress, 1);
    Fill({}, {}, &isSuppress);
    EXPECT_EQ(isSuppress, 0);
    EXPECT_EQ(Fill(tFire, {}, &isSuppress)[HUMANINPUT_FIRE], 1.0f);
}

TEST(HumanPlayerInputChannels, MultiplayerRules) {
    uint8 anKeys[INPUT_KEYS] = {};
    anKeys[0xCB] = 0x80;  // left arrow
    HumanPlayerInputSource tNet{};
    tNet.isNetwork = 1;
    tNet.nNetInputState = HUMANPLAYERINPUT_NET_INPUT_FREE;
    tNet.anKeys = anKeys;
    PortScript tMove{0, 0, 0x4 | 0x8000000 | 0x80000};  // forwards bound to a letter, thermal, fire

    // While the chat line is open only the arrow keys move.
    HumanPlayerInputSource tChat = tNet;
    tChat.isChatLineOpen = 1;
    auto av = Fill(tMove, tChat);
    // Left is not among tMove's flags, so this 1 comes from the arrow key in anKeys, while the
    // forwards flag, bound to a letter, is dropped.
    EXPECT_EQ(av[HUMANINPUT_MOVE_LEFT], 1.0f);
    EXPECT_EQ(av[HUMANINPUT_MOVE_FORWARDS], 0.0f);
    EXPECT_EQ(av[HUMANINPUT_THERMAL], 0.0f);
    EXPECT_EQ(Fill(tMove, tNet)[HUMANINPUT_MOVE_FORWARDS], 1.0f);
    EXPECT_EQ(Fill(tMove)[HUMANINPUT_THERMAL], 1.0f);  // single player keeps the thermal sight

    // The spectator mode does not fire.
    HumanPlayerInputSource tSpectate = tNet;
    tSpectate.eSessionMode = HUMANPLAYERINPUT_MODE_SPECTATE;
    EXPECT_EQ(Fill(tMove, tSpectate)[HUMANINPUT_FIRE], 0.0f);

    // A manager that holds the input leaves only the radio mode; other modes say and open the console.
    HumanPlayerInputSource tHeld = tNet;
    tHeld.nNetInputState = 3;
    av = Fill({0, 0, 0x4 | 0x40000000, 0x20000}, tHeld);
    EXPECT_EQ(av[HUMANINPUT_MOVE_FORWARDS], 0.0f);
    EXPECT_EQ(av[HUMANINPUT_SAY], 1.0f);
    EXPECT_EQ(av[HUMANINPUT_CONSOLE], 1.0f);

    // In the radio mode a digit key belongs to the radio menu: nothing is read.
    HumanPlayerInputSource tRadio = tHeld;
    tRadio.eSessionMode = HUMANPLAYERINPUT_MODE_RADIO;
    EXPECT_EQ(Fill(tMove, tRadio)[HUMANINPUT_MOVE_FORWARDS], 1.0f);
    tRadio.isDigitDown = 1;
    av = Fill(tMove, tRadio);
    // The zeros include the weapon selection, which idles at -1 elsewhere in these tests, so this
    // is not the usual idle record.
    for (float v : av) EXPECT_EQ(v, 0.0f);
}

/*
==============================================================================
THE TASK: FILES AND EXPRESSIONS
==============================================================================
*/
static std::string RecordBytes(int32 nRecords, float vTurnBase) {
    std::string zData((size_t)nRecords * HUMANINPUT_FILE_RECORD_SIZE, '\0');
    for (int32 n = 0; n < nRecords; n++) {
        float av[HUMANINPUT_CHANNELS] = {};
        // Turn carries the record's number on top of the base, so a played tick shows which record
        // it came from: with base 1 the third record holds 3.
        av[HUMANINPUT_TURN] = vTurnBase + (float)n;
        av[HUMANINPUT_WEAPON_SELECT] = -1.0f;
        HumanInputRecord_Write((uint8*)&zData[(size_t)n * HUMANINPUT_FILE_RECORD_SIZE], av);
    }
    return zData;
}

class HumanPlayerInputTest : public HumanTest {
protected:
    UpdateReceiverFake tReceiver;
    QTask* ptPlayer = nullptr;
    int32 nSavedMission = 0;

    void SetUp() override {
        HumanTest::SetUp();
        tReceiver.Register();
        nSavedMission = Game_nMission;
        Game_nMission = 3;
        *InputPort_Get(0) = InputPort{};
    }
    void TearDown() override {
        // The tasks go first, while their types are still registered; ptPlayer is null when a test
        // has already deleted it. The input type is expected to be registered at this point, so a
        // test that unregisters it must register it again.
        if (ptPlayer) QTask_Delete(ptPlayer);
        Game_nMission = nSavedMission;
        HumanPlayerInput_UnregisterTaskType();
        tReceiver.Unregister();
        HumanTest::TearDown();
    }
    // The input type registered with the options of zCmdLine, and a player at level task id 0.
    QTask* NewInput(const char* zCmdLine) {
        AppContext_SetCmdLine(zCmdLine);
        HumanPlayerInput_RegisterTaskType();
        ptPlayer = QTask_New(nullptr, tReceiver.eType, nullptr, __FILE__, __LINE__);
        // The id must be set before the input is made: the recording file appears as soon as the
        // input is created, and a player without a level task id gets no files.
        LevelQTaskID_Set(0, ptPlayer);
        return QTask_New(ptPlayer, HumanPlayerInput_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    static void Tick(QTask* ptInput, int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerQTaskEventNoContext(ptInput, QTASK_EVENT_RUN);
    }
    static const std::vector<UpdateReceiverFake::Channels>& Received() { return UpdateReceiverFake::Received(); }
};

TEST_F(HumanPlayerInputTest, PlaybackRunsThroughItsFileThenLiveInputResumes) {
    const struct {
        int32 nBytes;
        int32 nPlayed;
    } atCases[] = {{2520, 10}, {2521, 0}};
    for (const auto& t : atCases) {
        // Eleven records are built and then cut to the case's length. 2520 bytes are ten records
        // of 252, which play on ticks 0 to 9 before live input takes over; 2521 is not a whole
        // number of records, and nothing of that file is played.
        std::string zData = RecordBytes(11, 1.0f);
        zData.resize((size_t)t.nBytes);
        ScratchFolder::Put("run1_Human0_Mission3.bin", zData);
        QTask* ptInput = NewInput("quiet Playback:run1");
        InputPort_Get(0)->tRecord.nFlags = 0x4;  // live: forwards
        Tick(ptInput, 12);
        ASSERT_EQ(Received().size(), 12u);
        for (int32 i = 0; i < 12; i++) {
            int isPlayed = i < t.nPlayed;
            EXPECT_EQ(Received()[i][HUMANINPUT_TURN], isPlayed ? 1.0f + (float)i : 0.0f) << t.nBytes << " tick " << i;
            EXPECT_EQ(Received()[i][HUMANINPUT_MOVE_FORWARDS], isPlayed ? 0.0f : 1.0f) << t.nBytes << " tick " << i;
        }
        QTask_Delete(ptPlayer);
        // Cleared so that TearDown does not delete the player a second time. The received list is
        // emptied too, because it is shared and each case counts exactly 12 records.
        ptPlayer = nullptr;
        HumanPlayerInput_UnregisterTaskType();
        UpdateReceiverFake::Received().clear();
    }
    HumanPlayerInput_RegisterTaskType();  // for the tear-down
}

TEST_F(HumanPlayerInputTest, PlayedBackValuesThatAreNotNumbersOrWeaponsAreCleared) {
    std::string zData = RecordBytes(3, 0.0f);
    // A channel takes four bytes, so offsets 0 and 4 are the turn and look of the first record.
    // The weapon selection gets a different bad value in each record: far too large, not a number,
    // and 4000, which is finite but no weapon.
    Bytes_PutF32((uint8*)&zData[0], NAN);
    Bytes_PutF32((uint8*)&zData[4], INFINITY);
    Bytes_PutF32((uint8*)&zData[4 * HUMANINPUT_WEAPON_SELECT], 1e30f);
    Bytes_PutF32((uint8*)&zData[HUMANINPUT_FILE_RECORD_SIZE + 4 * HUMANINPUT_WEAPON_SELECT], NAN);
    Bytes_PutF32((uint8*)&zData[2 * HUMANINPUT_FILE_RECORD_SIZE + 4 * HUMANINPUT_WEAPON_SELECT], 4000.0f);
    ScratchFolder::Put("run1_Human0_Mission3.bin", zData);
    Tick(NewInput("quiet Playback:run1"), 3);
    ASSERT_EQ(Received().size(), 3u);
    EXPECT_EQ(Received()[0][HUMANINPUT_TURN], 0.0f);
    EXPECT_EQ(Received()[0][HUMANINPUT_LOOK], 0.0f);
    for (const auto& av : Received()) EXPECT_EQ(av[HUMANINPUT_WEAPON_SELECT], -1.0f);
}

TEST_F(HumanPlayerInputTest, RecordingAppendsEachTickAndStopsAtItsLimit) {
    QTask* ptInput = NewInput("quiet Record:rec");
    ASSERT_TRUE(std::filesystem::exists("rec_Human0_Mission3.bin"));
    EXPECT_EQ(std::filesystem::file_size("rec_Human0_Mission3.bin"), 0u);
    InputPort_Get(0)->tRecord.nFlags = 0x80000 | 0x200;  // fire, turn right
    Tick(ptInput, 3);
    std::string zData = ScratchFolder::Get("rec_Human0_Mission3.bin");
    ASSERT_EQ(zData.size(), 3u * HUMANINPUT_FILE_RECORD_SIZE);
    float av[HUMANINPUT_CHANNELS];
    ASSERT_TRUE(HumanInputRecord_Read((const uint8*)zData.data(), (int32)zData.size(), 2, av, nullptr));
    EXPECT_EQ(av[HUMANINPUT_FIRE], 1.0f);
    EXPECT_FLOAT_EQ(av[HUMANINPUT_TURN], 0.05f);
    EXPECT_EQ(memcmp(av, Received()[2].data(), sizeof(av)), 0);  // what was sent is what was written

    // One short of the limit: one more record, then nothing.
    reinterpret_cast<HumanPlayerInput*>(ptInput)->nRecordCount = HUMANPLAYERINPUT_MAX_RECORDS - 1;
    // Three ticks with room for one record: the file grows from 3 to 4 records, while the receiver
    // still gets all three and goes from 3 to 6.
    Tick(ptInput, 3);
    EXPECT_EQ(std::filesystem::file_size("rec_Human0_Mission3.bin"), 4u * HUMANINPUT_FILE_RECORD_SIZE);
    EXPECT_EQ(Received().size(), 6u);  // the body is still driven
}

TEST_F(HumanPlayerInputTest, NoLevelTaskIdMeansNoFiles) {
    ScratchFolder::Put("run1_Human0_Mission3.bin", RecordBytes(2, 5.0f));
    // This registers the type with both options, then drops the input again. That input had a
    // player with an id and so created the recording file, which has to be removed for the later
    // check to mean anything.
    QTask_Delete(NewInput("quiet Playback:run1 Record:rec"));
    std::filesystem::remove("rec_Human0_Mission3.bin");
    QTask* ptOther = QTask_New(nullptr, tReceiver.eType, nullptr, __FILE__, __LINE__);  // no level task id
    Tick(QTask_New(ptOther, HumanPlayerInput_GetTaskType(), nullptr, __FILE__, __LINE__));
    EXPECT_FALSE(std::filesystem::exists("rec_Human0_Mission3.bin"));
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0][HUMANINPUT_TURN], 0.0f);
    QTask_Delete(ptOther);
}

TEST_F(HumanPlayerInputTest, MapComputerUnavailableExpressionClearsTheComputerKeys) {
    QTask* ptInput = NewInput("quiet");
    InputPort_Get(0)->tRecord.nFlags = 0x10000000 | 0x4;
    InputPort_Get(0)->tRecord.nBits = 0x1000 | 0x2000 | 0x4000;
    Tick(ptInput);
    HumanPlayerInput* t = reinterpret_cast<HumanPlayerInput*>(ptInput);
    const char zText[] = "1";
    t->tMapComputerUnavailable.zSource = static_cast<char*>(MEM_ALLOC((int32)sizeof(zText), 1));
    memcpy(t->tMapComputerUnavailable.zSource, zText, sizeof(zText));
    // The new text is taken up through this event, and the tick after it already sends the four
    // computer channels as 0 while forwards stays at 1.
    QTask_TriggerQTaskEvent(ptInput, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    Tick(ptInput);
    ASSERT_EQ(Received().size(), 2u);
    for (int32 nChannel : {35, 44, 45, 46}) {
        EXPECT_EQ(Received()[0][nChannel], 1.0f) << nChannel;
        EXPECT_EQ(Received()[1][nChannel], 0.0f) << nChannel;
    }
    EXPECT_EQ(Received()[1][HUMANINPUT_MOVE_FORWARDS], 1.0f);
    EXPECT_EQ(HumanPlayerInput_IsMapComputerOn(), 1);
}

TEST_F(HumanPlayerInputTest, TheSessionGetsThePressedActionWords) {
    PlayerInputNetSlotsFake tNet;
    std::string zLog;
    uint32 nLow = 0, nHigh = 0;
    tNet.pfGetNetInputState = [] { return (int32)3; };
    tNet.pfGetSessionMode = [] { return (int32)HUMANPLAYERINPUT_MODE_RADIO; };
    tNet.pfLog = [&](const char* z) { zLog += z; };
    tNet.pfTakePressedKeys = [&](uint32 a, uint32 b) { nLow = a, nHigh = b; };
    tNet.Install();
    QTask* ptInput = NewInput("quiet");
    InputPort_Get(0)->tRecord.nPressedFlags = 0x20000000;
    InputPort_Get(0)->tRecord.nPressedBits = 0x200;
    Tick(ptInput);
    // Both pressed words arrive unchanged, even with the manager's state at 3 and the session in
    // radio mode.
    EXPECT_EQ(nLow, 0x20000000u);
    EXPECT_EQ(nHigh, 0x200u);
    EXPECT_EQ(zLog, "");
}
