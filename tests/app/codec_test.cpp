/*
 * Runs byte buffers through the codec in both directions and reads one compressed stream field by
 * field, so a change of the bit layout shows up even if both directions still agree. Bad streams
 * and destinations that are too small must come back as -1. The last test leaves the codec and
 * drives an idle counter on a live task tree: it counts ticks, expects a single event, then resets
 * and looks for the task under its first parent.
 */
#include "app/codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/activation.h"
#include "app/enginehub.h"
#include "app/flow.h"
#include "app_fixture.h"
#include "task/qtask.h"

// Compresses with method 0 into a buffer sized by Codec_GetBound, then trims it to the size
// returned. A failure is recorded without ending the test, and a negative size becomes an empty
// vector instead of a huge resize.
static std::vector<uint8> Compress(const std::vector<uint8>& anSource) {
    std::vector<uint8> anOut(Codec_GetBound((int32)anSource.size()));
    int32 nSize = Codec_Compress(0, anSource.data(), (int32)anSource.size(), anOut.data(), (int32)anOut.size());
    EXPECT_GE(nSize, 1);
    anOut.resize(nSize < 0 ? 0 : nSize);
    return anOut;
}

// The same seed gives the same bytes on every run, so a failing round trip can be repeated. Values
// stay in 0 to nAlphabet - 1: 256 gives full bytes, 4 gives only 0 to 3.
static std::vector<uint8> RandomBytes(size_t nSize, uint32 nSeed, int nAlphabet) {
    std::mt19937 tRandom(nSeed);
    std::vector<uint8> anBytes(nSize);
    for (auto& c : anBytes) c = (uint8)(tRandom() % nAlphabet);
    return anBytes;
}

TEST(CodecTest, EmptySourceIsTheIdentifierAndTheEndCode) {
    std::vector<uint8> anOut = Compress({});
    // 0x00, then flag 0 and 11 zero bits padded to whole bytes.
    EXPECT_EQ(anOut, (std::vector<uint8>{0x00, 0x00, 0x00}));
    // The destination has room for no bytes, so the result 0 has to mean an empty success, as
    // distinct from the -1 of an error.
    uint8 c = 0xEE;
    EXPECT_EQ(Codec_Decompress(anOut.data(), (int32)anOut.size(), &c, 0), 0);
}

TEST(CodecTest, RunIsOneLiteralAndMatchesOverlappingTheirOwnOutput) {
    std::vector<uint8> anRun(200, 'z');
    std::vector<uint8> anOut = Compress(anRun);
    // Identifier, a literal, a full 130-byte match that starts one byte behind its own output, a
    // match of the 69 bytes left and the end code: 8 + 9 + 19 + 19 + 12 bits.
    ASSERT_EQ(anOut.size(), 9u);
    // The stream is 67 bits long, which rounds up to the 9 bytes asserted above.
    CodecBitReader tIn = {anOut.data(), anOut.data() + anOut.size(), 0x80, 0, 0};
    EXPECT_EQ(CodecBits_Read(&tIn, 8), 0u);
    EXPECT_EQ(CodecBits_Read(&tIn, 1), 1u);
    EXPECT_EQ(CodecBits_Read(&tIn, 8), (uint32)'z');
    const uint32 anLengths[] = {130, 69};
    for (uint32 nLength : anLengths) {
        EXPECT_EQ(CodecBits_Read(&tIn, 1), 0u);
        // The position must not be 0, because flag 0 followed by 11 zero bits is the end code.
        EXPECT_NE(CodecBits_Read(&tIn, 11), 0u);
        // The 7-bit field holds the length less 3, so its largest value 127 means 130. One
        // literal, 130 and 69 add up to the 200 bytes of the run.
        EXPECT_EQ(CodecBits_Read(&tIn, 7) + 3, nLength);
    }
    EXPECT_EQ(CodecBits_Read(&tIn, 12), 0u);
    EXPECT_FALSE(tIn.isOverrun);
    std::vector<uint8> anBack(200);
    EXPECT_EQ(Codec_Decompress(anOut.data(), (int32)anOut.size(), anBack.data(), 200), 200);
    EXPECT_EQ(anBack, anRun);
}

TEST(CodecTest, RoundTripGivesTheSourceBack) {
    std::string zText;
    for (int i = 0; i < 300; i++) zText += "The squad moves to waypoint " + std::to_string(i % 17) + ".\n";
    const std::vector<uint8> aanSources[] = {
        RandomBytes(5000, 1, 256),  // noise: all literals
        RandomBytes(20000, 2, 4),   // few symbols: many short matches
        std::vector<uint8>(zText.begin(), zText.end()),
        {1},
        std::vector<uint8>(4096, 0),  // a run longer than the window
    };
    for (const auto& anSource : aanSources) {
        std::vector<uint8> anOut = Compress(anSource);
        std::vector<uint8> anBack(anSource.size());
        // The destination is exactly as large as the source, so decoding has to manage without any
        // spare room.
        ASSERT_EQ(Codec_Decompress(anOut.data(), (int32)anOut.size(), anBack.data(), (int32)anBack.size()),
                  (int32)anSource.size());
        EXPECT_EQ(anBack, anSource);
    }
}

TEST(CodecTest, DamagedInputIsAnErrorNotAWildWrite) {
    std::vector<uint8> anRun(200, 'z');
    std::vector<uint8> anOut = Compress(anRun);
    std::vector<uint8> anBack(300, 0xEE);
    // An output bound one short: refused, and nothing past the bound is touched.
    EXPECT_EQ(Codec_Decompress(anOut.data(), (int32)anOut.size(), anBack.data(), 199), -1);
    // The 0xEE fill differs from the 'z' being unpacked, so a single byte written at 199 or later
    // would show here.
    for (size_t i = 199; i < anBack.size(); i++) ASSERT_EQ(anBack[i], 0xEE) << i;
    // Cut before its end code, an unknown method, no input at all.
    EXPECT_EQ(Codec_Decompress(anOut.data(), (int32)anOut.size() - 2, anBack.data(), 300), -1);
    uint8 anUnknown[] = {0x07, 0x00, 0x00};
    EXPECT_EQ(Codec_Decompress(anUnknown, 3, anBack.data(), 300), -1);
    EXPECT_EQ(Codec_Decompress(anOut.data(), 0, anBack.data(), 300), -1);
    // Compression into too small a destination says so.
    EXPECT_EQ(Codec_Compress(0, anRun.data(), 200, anBack.data(), 4), -1);
    // 300 bytes are ample for this run, as the 9-byte result shows, so the refusal comes from the
    // method number and not from lack of space.
    EXPECT_EQ(Codec_Compress(1, anRun.data(), 200, anBack.data(), 300), -1);
}

/*
==============================================================================
ACTIVATION EVENTS
==============================================================================
*/
static std::vector<std::string> g_atRaised;
// Only records the call and leaves the task where it is, so the test itself decides when the
// parent changes.
static void OnDeactivate(QTask*, void*) { g_atRaised.push_back("Deactivate"); }

TEST(ActivationTest, DeactivateAfterTenTicksAndResetMovesTheTaskBack) {
    ScopedWorkFolder tFolder;
    StartProgram("");
    int32 eDeactivate = EngineHub_GetDeactivateEvent();
    int32 eActivate = EngineHub_GetActivateEvent();
    EXPECT_STREQ(QTask_GetEventName((uint16)eDeactivate), "Deactivate");
    EXPECT_STREQ(QTask_GetEventName((uint16)eActivate), "Activate");

    uint16 eType = QTaskType_New("Sleeper", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eType, (uint16)eDeactivate, OnDeactivate, __FILE__, __LINE__);
    QTask* ptHome = QTask_New(Flow_GetFlow(), QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptAway = QTask_New(Flow_GetFlow(), QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptTask = QTask_New(ptHome, eType, nullptr, __FILE__, __LINE__);
    // The counter holds ptHome as the parent that Activation_Reset returns the task to.
    ActivationCounter tCounter = {0, ptHome, 0};
    g_atRaised.clear();
    for (int i = 0; i < ACTIVATION_TICKS; i++) Activation_CountTick(&tCounter, ptTask);
    EXPECT_TRUE(g_atRaised.empty());
    EXPECT_FALSE(tCounter.isDeactivated);
    // The first ACTIVATION_TICKS calls raise nothing; the event comes with the call after them.
    Activation_CountTick(&tCounter, ptTask);
    EXPECT_EQ(g_atRaised, std::vector<std::string>{"Deactivate"});
    EXPECT_TRUE(tCounter.isDeactivated);
    for (int i = 0; i < 20; i++) Activation_CountTick(&tCounter, ptTask);
    EXPECT_EQ(g_atRaised.size(), 1u);  // once per idle period

    QTask_ChangeParent(ptTask, ptAway);  // where a Deactivate handler would park it
    Activation_Reset(&tCounter, ptTask);
    EXPECT_EQ(QTask_GetParent(ptTask), ptHome);
    EXPECT_FALSE(tCounter.isDeactivated);
    EXPECT_EQ(tCounter.nTicks, 0);

    // By now the reset has put the task back under ptHome, so it is deleted before that parent,
    // and its type goes only once no task of it is left.
    QTask_Delete(ptTask);
    QTask_Delete(ptAway);
    QTask_Delete(ptHome);
    QTaskType_Delete(eType);
    App_Shutdown();
}
