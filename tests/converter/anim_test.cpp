// The animation converter through converter scripts: animation descriptions in, animation files
// out, read back as the game's loader reads them (ticks of 1/4800 s, word offsets, chains).
#include <string>

#include "chunk_file.h"
#include "converter_fixture.h"

namespace {

const char* const kOneBone = "Bone(0, \"root\", -1, 0,0,0); BuildHierarchy();\n";
// A root with children declared as S then L: stored as root, L, S.
const char* const kThreeBones = "Bone(0, \"root\", -1, 0,0,0); Bone(1, \"S\", 0, 1,0,0); Bone(2, \"L\", 0, 0,1,0);\n"
                                "BuildHierarchy();\n";
const char* const kKeysAtZero = "TranslationKeyFrameData(0, 0, 0, 0,0,0);\n"
                                "RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n"
                                "RotationKeyFrameData(1, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n"
                                "RotationKeyFrameData(2, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n";

class AnimConvTest : public ConverterTest {
protected:
    // Writes the description zText as "<zName>.bef", converts it and reads the animation file.
    static RgxFile Convert(const std::string& zName, const std::string& zText) {
        Put(zName + ".bef", zText);
        RunScript("CreateAnim(\"" + zName + "\");\n");
        return ReadRgx("temp/" + zName + ".iff");
    }
    static bool Has(const std::string& zNeedle) { return JoinedErrors().find(zNeedle) != std::string::npos; }
};

TEST_F(AnimConvTest, ExampleGivesOrderOffsetsAndTicks) {
    RgxFile tFile = Convert("walk", std::string("AnimInit(\"walk\", 0, 30, 1);\n") + kOneBone +
                                        "RotationKeyFrameData(0, 0, 10, 1,2,3,4, 5,6,7,8, 9,10,11,12);\n"
                                        "RotationKeyFrameData(0, 0, 0, 0.1,0.2,0.3,0.9, 0,0,0,1, 0,0,0,-1);\n"
                                        "TranslationKeyFrameData(0, 0, 0, 1,2,3);\n");
    ASSERT_TRUE(tFile.isRead) << JoinedErrors();
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(Get("temp/walk.iff").substr(16, 4), "MINA");
    EXPECT_EQ(tFile.zType, "ANIM");
    EXPECT_EQ(tFile.Order(), "ANHD HIER EVNT ");  // no attached objects: no ATTA

    std::string zHeader = tFile.Chunk("ANHD");
    ASSERT_EQ(zHeader.size(), 52u + 5);
    EXPECT_EQ(LeU32(zHeader, 8), 4u);
    EXPECT_EQ(LeU32(zHeader, 12), 1u);     // the game's loop flag
    EXPECT_EQ(LeI32(zHeader, 16), 4640);   // 30 frames: the last is 29, in ticks of 1/4800 s
    EXPECT_EQ(LeU32(zHeader, 20), 1u);     // bones
    EXPECT_EQ(LeU32(zHeader, 28), 4u);     // events with the end event
    EXPECT_EQ(LeU32(zHeader, 36), 0u);     // attached objects
    EXPECT_EQ(zHeader.substr(52), std::string("walk", 5));
    EXPECT_EQ(tFile.Chunk("HIER"), std::string("\0\0\0\0", 4) + std::string(12, '\0'));

    // translation 0 (6 words), rotation 0 (18), rotation 10 (18), end (3)
    std::string zEvents = tFile.Chunk("EVNT");
    ASSERT_EQ(zEvents.size(), 24u + 72 + 72 + 12);
    struct Expected {
        size_t nOffset;
        uint32 nType, nWords;
        int32 nTime;
        uint32 nNext;
    };
    const Expected atExpected[] = {{0, 3, 6, 0, 0}, {24, 4, 18, 0, 24}, {96, 4, 18, 1600, 0}, {168, 255, 3, 4640, 0}};
    for (const Expected& t : atExpected) {
        SCOPED_TRACE(t.nOffset);
        EXPECT_EQ((uint8)zEvents[t.nOffset], t.nType);
        EXPECT_EQ((uint8)zEvents[t.nOffset + 1], 0u);
        EXPECT_EQ(LeU16(zEvents, t.nOffset + 2), t.nWords);
        EXPECT_EQ(LeI32(zEvents, t.nOffset + 4), t.nTime);
        EXPECT_EQ(LeU32(zEvents, t.nOffset + 8), t.nNext);
    }
    EXPECT_EQ(LeF32(zEvents, 12), 1.0f);
    // The quaternion as the game reads it: x, y, z, w at 12, then the count word; the control
    // values at 32 and 52.
    EXPECT_EQ(LeF32(zEvents, 24 + 12), 0.1f);
    EXPECT_EQ(LeF32(zEvents, 24 + 24), 0.9f);
    EXPECT_EQ(LeU32(zEvents, 24 + 28), 0u);
    EXPECT_EQ(LeF32(zEvents, 24 + 44), 1.0f);
    EXPECT_EQ(LeF32(zEvents, 24 + 64), -1.0f);
}

TEST_F(AnimConvTest, LinkTriggerAndAttachedObject) {
    RgxFile tFile = Convert("grab", std::string("AnimInit(\"grab\", 0, 11, 0);\n") + kThreeBones + kKeysAtZero +
                                        "SetScale(2);\n"
                                        "LinkEvent(2, 5, 1, 1,2,3, 4,5,6, 7,8,9, 0.5,1,1.5);\n"
                                        "TriggerData(0, 7, 3, -1, 1,0,0);\n"
                                        "AnimAttachObject(\"gun\", 0, 1,2,3, 4,5,6, 7,8,9, 1,2,3);\n"
                                        "AnimAttachObjectBoneID(0, 2);\n"
                                        "AttachObjectKeyFrame(0, 0, 4, 0,0,0,1, 1,1,1);\n"
                                        "SetScale(1);\n");
    ASSERT_TRUE(tFile.isRead) << JoinedErrors();
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(tFile.Order(), "ANHD HIER EVNT ATTA ");
    std::string zHeader = tFile.Chunk("ANHD");
    EXPECT_EQ(LeU32(zHeader, 12), 0u);
    EXPECT_EQ(LeI32(zHeader, 16), 1600);
    EXPECT_EQ(LeU32(zHeader, 20), 3u);
    EXPECT_EQ(LeU32(zHeader, 28), 8u);
    EXPECT_EQ(LeU32(zHeader, 36), 1u);

    // Time 0: translation and three rotations (6 + 3 x 18 words); trigger at 60, attach key at 68,
    // link at 79, end at 96.
    std::string zEvents = tFile.Chunk("EVNT");
    ASSERT_EQ(zEvents.size(), 4u * 99);
    EXPECT_EQ(LeU32(zEvents, 6 * 4 + 8), 0u);  // a channel per bone: no next key
    EXPECT_EQ((uint8)zEvents[24 * 4 + 1], 1u);  // the second rotation is bone L, stored at 1
    size_t nTrigger = 60 * 4, nAttach = 68 * 4, nLink = 79 * 4;
    EXPECT_EQ((uint8)zEvents[nTrigger], 6u);
    EXPECT_EQ(LeI32(zEvents, nTrigger + 4), 480);
    EXPECT_EQ(LeI32(zEvents, nTrigger + 12), -1);
    EXPECT_EQ(LeU16(zEvents, nTrigger + 16), 7u);
    EXPECT_EQ(LeF32(zEvents, nTrigger + 20), 2.0f);
    EXPECT_EQ((uint8)zEvents[nAttach], 7u);
    EXPECT_EQ(LeI32(zEvents, nAttach + 4), 640);
    EXPECT_EQ(LeF32(zEvents, nAttach + 12), 2.0f);   // position, scaled
    EXPECT_EQ(LeF32(zEvents, nAttach + 36), 1.0f);   // w of the rotation
    // The link moves attached object 2; its bone is S, stored at 2; the game reads the matrix
    // column by column, then a product count, then the scaled position.
    EXPECT_EQ((uint8)zEvents[nLink], 1u);
    EXPECT_EQ((uint8)zEvents[nLink + 1], 2u);
    EXPECT_EQ(LeI32(zEvents, nLink + 4), 800);
    EXPECT_EQ(LeI32(zEvents, nLink + 12), 2);
    const float atColumns[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; i++) EXPECT_EQ(LeF32(zEvents, nLink + 16 + 4 * (size_t)i), atColumns[i]) << i;
    EXPECT_EQ(LeU32(zEvents, nLink + 52), 0u);
    EXPECT_EQ(LeF32(zEvents, nLink + 56), 1.0f);
    EXPECT_EQ(LeF32(zEvents, nLink + 64), 3.0f);
    EXPECT_EQ((uint8)zEvents[96 * 4], 255u);

    std::string zAttach = tFile.Chunk("ATTA");
    ASSERT_EQ(zAttach.size(), 80u);
    EXPECT_EQ(zAttach.substr(0, 16), std::string("gun") + std::string(13, '\0'));
    EXPECT_EQ(LeF32(zAttach, 24), 6.0f);  // z, scaled
    // The game reads the first 72 bytes as a magic point: its matrix column by column.
    for (int i = 0; i < 9; i++) EXPECT_EQ(LeF32(zAttach, 28 + 4 * (size_t)i), atColumns[i]) << i;
    EXPECT_EQ(LeI32(zAttach, 68), 1);     // bone L
    EXPECT_EQ(LeU32(zAttach, 72), 0u);
    EXPECT_EQ(LeU32(zAttach, 76), 68u);   // its first key
}

TEST_F(AnimConvTest, DescriptionErrorsStopTheFile) {
    struct Case {
        const char* zText;
        const char* zError;
    };
    const Case atCases[] = {
        {"AnimAttachObject(\"a\", 0, 1,0,0,0,1,0,0,0,1, 0,0,0); AnimAttachObject(\"b\", 0, 1,0,0,0,1,0,0,0,1, 0,0,0);",
         "AttachObject with id 0 is doubly defined\n"},
        {"RotationKeyFrameData(5, 0, 3, 0,0,0,1, 0,0,0,1, 0,0,0,1);", "RotationKeyFrameData(): Bone 5 is not declared."},
        {"AnimAttachObject(\"a\", 0, 1,0,0,0,1,0,0,0,1, 0,0,0); AnimAttachObjectBoneID(0, 9);",
         "Model is attached to non-existent bone"},
        {"AnimAttachObject(\"a\", 1, 1,0,0,0,1,0,0,0,1, 0,0,0);", "AttachObject ids must run from 0 without gaps"},
        {"AttachObjectKeyFrame(3, 0, 1, 0,0,0,1, 0,0,0);", "keyframe of AttachObject 3, which is not defined"},
        {"TriggerData(0, 70000, 1, -1, 0,0,0);", "TriggerData(): Trigger value 70000 is not 0 .. 65535."},
        {"TranslationKeyFrameData(0, 0, 20000000, 0,0,0);", "TranslationKeyFrameData(): Time 20000000 is out of range."},
        {"Bone(300, \"x\", 0, 0,0,0);", "Invalid bone index 300"},
        {"NoSuchCommand(1);", "Unknown identifier 'NoSuchCommand' in expression"},
    };
    int n = 0;
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zText);
        Errors().clear();
        std::string zName = "bad" + std::to_string(n++);
        RgxFile tFile = Convert(zName, "AnimInit(\"x\", 0, 10, 0);\n" + std::string(kThreeBones) + kKeysAtZero +
                                           t.zText + "\n");
        EXPECT_FALSE(tFile.isRead);
        EXPECT_TRUE(Has(t.zError)) << JoinedErrors();
    }
    // Before the hierarchy, and without AnimInit.
    Errors().clear();
    EXPECT_FALSE(Convert("early", "AnimInit(\"x\", 0, 10, 0); Bone(0, \"root\", -1, 0,0,0);\n"
                                  "TranslationKeyFrameData(0, 0, 0, 0,0,0); BuildHierarchy();\n")
                     .isRead);
    EXPECT_TRUE(Has("TranslationKeyFrameData(): Bone 0 is used before BuildHierarchy().")) << JoinedErrors();
    Errors().clear();
    EXPECT_FALSE(Convert("nohier", "AnimInit(\"x\", 0, 10, 0); AnimAttachObject(\"a\", 0, 1,0,0,0,1,0,0,0,1, 0,0,0);\n"
                                   "AnimAttachObjectBoneID(0, 1);\n")
                     .isRead);
    EXPECT_TRUE(Has("Model is attached to bone, but no hierarchy information exists!")) << JoinedErrors();
    EXPECT_TRUE(Has("Animation LOCAL:nohier.bef has no bone hierarchy (BuildHierarchy)")) << JoinedErrors();
    Errors().clear();
    EXPECT_FALSE(Convert("noinit", kOneBone).isRead);
    EXPECT_TRUE(Has("Animation LOCAL:noinit.bef does not call AnimInit")) << JoinedErrors();
    EXPECT_TRUE(Has("Bone(): No model or animation is being described.")) << JoinedErrors();
    Errors().clear();
    RunScript("CreateAnim(\"absent\");\n");
    EXPECT_TRUE(Has("Animation \"LOCAL:absent.bef\" doesn't exist\n")) << JoinedErrors();
}

TEST_F(AnimConvTest, SerialisationErrorsKeepTheFile) {
    struct Case {
        const char* zName;
        const char* zKeys;
        const char* zError;
        size_t nEventBytes;
    };
    const Case atCases[] = {
        {"late", "TranslationKeyFrameData(0, 0, 2, 0,0,0); RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);",
         "Animation LOCAL:late.bef has no translation keyframe at time 0", 24 + 72 + 12},
        // A key at time -1 makes no event but counts as the bone's key at time 0; bone 1 has none.
        {"bare", "TranslationKeyFrameData(0, 0, 0, 0,0,0); RotationKeyFrameData(0, 0, -1, 0,0,0,1, 0,0,0,1, 0,0,0,1);",
         "Animation LOCAL:bare.bef has no rotation keyframe for bone 1 at time 0", 24 + 12},
    };
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zKeys);
        Errors().clear();
        RgxFile tFile = Convert(t.zName, "AnimInit(\"x\", 0, 10, 0);\n"
                                         "Bone(0, \"root\", -1, 0,0,0); Bone(1, \"b\", 0, 0,0,0); BuildHierarchy();\n" +
                                             std::string(t.zKeys) + "\n");
        ASSERT_TRUE(tFile.isRead);
        EXPECT_EQ(tFile.Chunk("EVNT").size(), t.nEventBytes);
        EXPECT_TRUE(Has(t.zError)) << JoinedErrors();
    }
}

TEST_F(AnimConvTest, EventLimitIsRefused) {
    // 10239 events and the end event fit; one more is refused and no file is written.
    auto Body = [](int nTranslations) {
        std::string z = std::string("AnimInit(\"x\", 0, 10, 0);\n") + kOneBone +
                        "RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n";
        for (int i = 0; i < nTranslations; i++) z += "TranslationKeyFrameData(0, 0, " + std::to_string(i) + ", 0,0,0);\n";
        return z;
    };
    RgxFile tFull = Convert("full", Body(10238));
    ASSERT_TRUE(tFull.isRead) << JoinedErrors();
    EXPECT_EQ(LeU32(tFull.Chunk("ANHD"), 28), 10240u);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    RgxFile tOver = Convert("over", Body(10239));
    EXPECT_FALSE(tOver.isRead);
    ASSERT_EQ(Errors().size(), 1u) << JoinedErrors();
    EXPECT_EQ(Errors()[0], "Animation LOCAL:over.bef has more than 10239 events");
}

// A command read inside another's arguments adds its own event first; neither is lost or mixed.
TEST_F(AnimConvTest, CommandsInsideArgumentsAddTheirOwnEvents) {
    RgxFile tFile = Convert("nested", std::string("AnimInit(\"x\", 0, 3, 0);\n") + kOneBone +
                                          "RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n"
                                          "TranslationKeyFrameData(0, 0, 0, 1, TranslationKeyFrameData(0, 0, 1, 5,6,7), 3);\n");
    ASSERT_TRUE(tFile.isRead) << JoinedErrors();
    std::string zEvents = tFile.Chunk("EVNT");
    ASSERT_EQ(zEvents.size(), 24u + 72 + 24 + 12);
    EXPECT_EQ(LeF32(zEvents, 12), 1.0f);
    EXPECT_EQ(LeF32(zEvents, 20), 3.0f);
    EXPECT_EQ(LeI32(zEvents, 96 + 4), 160);
    EXPECT_EQ(LeF32(zEvents, 96 + 12), 5.0f);
}

}  // namespace
