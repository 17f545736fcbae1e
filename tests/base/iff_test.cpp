// IFF trees written and parsed back, and ILBM/PBM pictures with ByteRun1.
#include "base/iff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/ilbm.h"
#include "base/mem.h"
#include "support/error_capture.h"

// File_Init and File_Exit enclose each test because Write goes through the file layer. The
// ErrorCapture is a member, so it lasts as long as the test does.
class IffTest : public ::testing::Test {
protected:
    void SetUp() override { File_Init(); }
    void TearDown() override { File_Exit(); }
    // Writes the tree to a RAM: file and reads it back as raw bytes. The bytes are copied into a
    // vector so that the loaded block can be freed here. The chunk stays with the caller, who
    // deletes it.
    static std::vector<uint8> Write(IffChunk* ptChunk) {
        File* ptFile = File_New("RAM:t.iff", "w");
        EXPECT_TRUE(IFF_WriteChunk(ptChunk, ptFile));
        File_Delete(ptFile);
        int32 nSize = 0;
        uint8* pn = (uint8*)File_Load("RAM:t.iff", &nSize);
        std::vector<uint8> t(pn, pn + nSize);
        File_Free(pn);
        return t;
    }
    ErrorCapture tCapture;
};

// Big-endian helpers for hand-made images.
static void PutLong(std::vector<uint8>& t, uint32 n) {
    // Shifts of 24, 16, 8 and 0 put the high byte first, and the cast keeps the low eight bits: 12
    // becomes 00 00 00 0C.
    for (int s = 24; s >= 0; s -= 8) t.push_back((uint8)(n >> s));
}
// The size field holds the data length without the pad byte that follows odd data. Three bytes of
// data give size 3 but take 8 + 3 + 1 = 12 bytes.
static void PutChunk(std::vector<uint8>& t, const char* zId, const std::vector<uint8>& tData) {
    t.insert(t.end(), zId, zId + 4);
    PutLong(t, (uint32)tData.size());
    t.insert(t.end(), tData.begin(), tData.end());
    if (tData.size() & 1) t.push_back(0);
}
// A FORM of the given type around already-written children.
static std::vector<uint8> Form(const char* zType, const std::vector<uint8>& tChildren) {
    std::vector<uint8> t = {'F', 'O', 'R', 'M'};
    // The size counts the four type bytes and the children, but not the eight bytes of id and
    // size. An empty FORM thus says 4 and is 12 bytes long. No pad is added here, since children
    // from PutChunk already have an even length.
    PutLong(t, (uint32)tChildren.size() + 4);
    t.insert(t.end(), zType, zType + 4);
    t.insert(t.end(), tChildren.begin(), tChildren.end());
    return t;
}
// Builds a 20-byte BMHD with big-endian sizes. The plane count is at byte 8 and the compression at
// byte 10; width and height are repeated in the last four bytes.
static std::vector<uint8> Header(uint16 w, uint16 h, uint8 nPlanes, uint8 nCompression) {
    return {(uint8)(w >> 8), (uint8)w, (uint8)(h >> 8), (uint8)h, 0, 0, 0, 0, nPlanes, 0, nCompression, 0,
            0, 0, 1, 1, (uint8)(w >> 8), (uint8)w, (uint8)(h >> 8), (uint8)h};
}

TEST_F(IffTest, TreeWritesWithPadsAndParsesBack) {
    IffChunk* ptEmpty = IFF_NewChunk(IFF_ID_FORM, IFF_ID('E', 'M', 'P', 'T'));
    std::vector<uint8> t = Write(ptEmpty);
    EXPECT_EQ(t, Form("EMPT", {}));
    IFF_DeleteChunk(ptEmpty);

    IffChunk* ptRoot = IFF_NewChunk(IFF_ID_FORM, IFF_ID('M', 'O', 'D', 'L'));
    IffChunk* ptOdd = IFF_NewChunk(IFF_ID('O', 'D', 'D', ' '), 0);
    IFF_SetChunkData(ptOdd, "abc", 3);
    IFF_AddChild(ptOdd, ptRoot);
    // Four type bytes, then 8 + 3 + 1 for the odd chunk with its pad.
    EXPECT_EQ(ptRoot->nSize, 4u + 12u);
    IffChunk* ptInner = IFF_NewChunk(IFF_ID_FORM, IFF_ID('B', 'O', 'N', 'E'));
    IffChunk* ptName = IFF_NewChunk(IFF_ID('N', 'A', 'M', 'E'), 0);
    IFF_SetChunkData(ptName, "root", 4);
    IFF_AddChild(ptName, ptInner);
    IFF_AddChild(ptInner, ptRoot);
    // On top of the first 16 bytes come the inner FORM's 8-byte header, its 4 type bytes and the
    // 12 bytes of NAME, 40 in all.
    EXPECT_EQ(IFF_UpdateSize(ptRoot), 4u + 12u + 8u + 4u + 12u);
    t = Write(ptRoot);
    std::vector<uint8> tInner;
    PutChunk(tInner, "NAME", {'r', 'o', 'o', 't'});
    std::vector<uint8> tChildren;
    PutChunk(tChildren, "ODD ", {'a', 'b', 'c'});
    std::vector<uint8> tBone = Form("BONE", tInner);
    tChildren.insert(tChildren.end(), tBone.begin(), tBone.end());
    EXPECT_EQ(t, Form("MODL", tChildren));
    // Only the root is deleted; the other chunks hang in its tree. The parse below then works from
    // the written bytes alone.
    IFF_DeleteChunk(ptRoot);

    IffChunk* ptParsed = IFF_Parse(t.data(), (int32)t.size());
    ASSERT_NE(ptParsed, nullptr);
    EXPECT_EQ(ptParsed->nType, IFF_ID('M', 'O', 'D', 'L'));
    IffChunk* ptFound = IFF_FindChunk(ptParsed, IFF_ID('N', 'A', 'M', 'E'));
    ASSERT_NE(ptFound, nullptr);
    EXPECT_EQ(std::string((const char*)ptFound->pData, ptFound->nSize), "root");
    // A FORM's size leaves out its own header: 4 type bytes + 12 for NAME.
    EXPECT_EQ(IFF_FindForm(ptParsed, IFF_ID('B', 'O', 'N', 'E'))->nSize, 16u);
    EXPECT_EQ(IFF_FindForm(ptParsed, IFF_ID('N', 'O', 'N', 'E')), nullptr);
    // FORMs are looked up by type through IFF_FindForm; the FORM id itself finds nothing here,
    // although the tree holds two.
    EXPECT_EQ(IFF_FindChunk(ptParsed, IFF_ID_FORM), nullptr);
    IFF_DeleteChunk(ptParsed);
}

TEST_F(IffTest, ParseRefusesSizesPastTheirForm) {
    std::vector<uint8> tChildren;
    PutChunk(tChildren, "DATA", {1, 2, 3, 4});
    std::vector<uint8> tGood = Form("TEST", tChildren);
    IffChunk* ptTree = IFF_Parse(tGood.data(), (int32)tGood.size());
    EXPECT_NE(ptTree, nullptr);
    IFF_DeleteChunk(ptTree);
    // The good image is 24 bytes long. Offset 7 is the low byte of the FORM size (16) and offset
    // 19 that of the DATA size (4), so one changed byte is enough to break each rule.
    struct {
        const char* zWhat;
        size_t nOffset;
        uint8 nValue;
    } atDamage[] = {{"FORM larger than the image", 7, 200}, {"chunk larger than its FORM", 19, 9},
                    {"FORM smaller than its type", 7, 2}};
    for (const auto& tCase : atDamage) {
        std::vector<uint8> t = tGood;
        t[tCase.nOffset] = tCase.nValue;
        EXPECT_EQ(IFF_Parse(t.data(), (int32)t.size()), nullptr) << tCase.zWhat;
    }
    // Eleven bytes are one short of id, size and type.
    EXPECT_EQ(IFF_Parse(tGood.data(), 11), nullptr);
    // Size and length are right here, so only the LIST id can be the reason for refusal.
    const char azNot[] = "LIST\0\0\0\4TEST";
    EXPECT_EQ(IFF_Parse(azNot, 12), nullptr);
}

TEST(PackBits, RunsAndLiteralsWithinBothBudgets) {
    // A control byte below 0x80 copies that many bytes plus one; from 0x80 up, the next byte is
    // repeated 257 minus control times. 0xFE thus gives 3 copies, and 0x80 gives 129 instead of
    // being skipped. nBudget counts source bytes and nDest output bytes.
    struct {
        std::vector<uint8> tSource;
        int32 nBudget, nDest;
        int isOk;
        std::vector<uint8> tExpected;
    } atCases[] = {
        {{0xFE, 7}, 2, 3, 1, {7, 7, 7}},
        {{0x80, 7}, 2, 129, 1, std::vector<uint8>(129, 7)},
        {{0x02, 1, 2, 3, 0xFF, 9}, 6, 5, 1, {1, 2, 3, 9, 9}},
        {{0x02, 1, 2, 3}, 3, 3, 0, {}},  // literal run past the source budget
        {{0xFE, 7}, 2, 2, 0, {}},        // run past the destination
        {{0xFE}, 1, 3, 0, {}},           // run without its value
    };
    for (const auto& tCase : atCases) {
        std::vector<uint8> tDest(200);
        // PackBits_Unpack takes both pointers by address, so it gets local copies and the case
        // data stays untouched.
        const uint8* pSource = tCase.tSource.data();
        uint8* pDest = tDest.data();
        EXPECT_EQ(PackBits_Unpack(&pSource, &pDest, tCase.nBudget, tCase.nDest), tCase.isOk);
        // After a failure only the return value is checked, not what was already written to tDest.
        if (tCase.isOk) {
            EXPECT_EQ(std::vector<uint8>(tDest.begin(), tDest.begin() + tCase.nDest), tCase.tExpected);
        }
    }
}

TEST(Ilbm, PlanarPicturesDecodeToOneBytePerPixel) {
    // One plane, width 20: 4 bytes per plane row; 0xAA 0x55 gives 1,0,1,0,... then 0,1,0,1,...
    std::vector<uint8> tChildren;
    PutChunk(tChildren, "BMHD", Header(20, 2, 1, 0));
    PutChunk(tChildren, "CMAP", {0, 0, 0, 255, 255, 255});
    // The third byte, 0xF0, supplies pixels 16 to 19; the remaining bits of the row are padding
    // and must not show up as pixels.
    PutChunk(tChildren, "BODY", {0xAA, 0x55, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00});
    std::vector<uint8> tImage = Form("ILBM", tChildren);
    uint8* pnBitmap = nullptr;
    // The return value is the bitmap size in bytes, 20 * 2.
    ASSERT_EQ(ILBM_Load(tImage.data(), (int32)tImage.size(), &pnBitmap), 40);
    std::vector<uint8> tRow(pnBitmap, pnBitmap + 20);
    EXPECT_EQ(tRow, (std::vector<uint8>{1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
    Mem_Free(pnBitmap);
    EXPECT_EQ(ILBM_GetWidth(tImage.data(), (int32)tImage.size()), 20);
    EXPECT_EQ(ILBM_GetHeight(tImage.data(), (int32)tImage.size()), 2);
    const uint8* pnPalette = nullptr;
    EXPECT_EQ(ILBM_LoadPalette(tImage.data(), (int32)tImage.size(), &pnPalette), 6);
    // Byte 3 is the first component of the second colour.
    EXPECT_EQ(pnPalette[3], 255);

    // Two planes, compressed: plane 1 gives the high bit.
    tChildren.clear();
    PutChunk(tChildren, "BMHD", Header(16, 1, 2, 1));
    // 0x01 copies FF 00 for plane 0 and 0xFF repeats 0F twice for plane 1. A pixel is its plane 0
    // bit plus twice its plane 1 bit, so pixels 4 to 7 are 3 and pixels 12 to 15 are 2.
    PutChunk(tChildren, "BODY", {0x01, 0xFF, 0x00, 0xFF, 0x0F});
    tImage = Form("ILBM", tChildren);
    ASSERT_EQ(ILBM_Load(tImage.data(), (int32)tImage.size(), &pnBitmap), 16);
    EXPECT_EQ(std::vector<uint8>(pnBitmap, pnBitmap + 16),
              (std::vector<uint8>{1, 1, 1, 1, 3, 3, 3, 3, 0, 0, 0, 0, 2, 2, 2, 2}));
    Mem_Free(pnBitmap);
}

TEST(Ilbm, ChunkyPicturesUseUnpaddedRows) {
    std::vector<uint8> tChildren;
    PutChunk(tChildren, "BMHD", Header(5, 2, 8, 1));
    // 0x04 copies five bytes and 0xFC repeats 9 five times (257 - 252). That is exactly two rows
    // of five; rows padded to six would need 12 bytes.
    PutChunk(tChildren, "BODY", {0x04, 1, 2, 3, 4, 5, 0xFC, 9});
    std::vector<uint8> tImage = Form("PBM ", tChildren);
    uint8* pnBitmap = nullptr;
    ASSERT_EQ(ILBM_Load(tImage.data(), (int32)tImage.size(), &pnBitmap), 10);
    EXPECT_EQ(std::vector<uint8>(pnBitmap, pnBitmap + 10), (std::vector<uint8>{1, 2, 3, 4, 5, 9, 9, 9, 9, 9}));
    Mem_Free(pnBitmap);
}

TEST(Ilbm, MalformedPicturesGiveNothing) {
    // Each case breaks one thing. The nine-plane body has the full 9 * 2 = 18 bytes, so only the
    // plane count can refuse it. The huge picture would need 65535 * 65535 bytes, more than an
    // int32 can count.
    struct {
        const char* zWhat;
        const char* zType;
        std::vector<uint8> tHeader, tBody;
    } atCases[] = {
        {"no picture form", "ANIM", Header(4, 1, 1, 0), {0, 0}},
        {"uncompressed body too short", "PBM ", Header(4, 4, 8, 0), {1, 2, 3}},
        {"compressed body too short", "ILBM", Header(16, 4, 1, 1), {0x01, 1, 2}},
        {"unknown compression", "ILBM", Header(16, 1, 1, 2), {0, 0}},
        {"short header", "ILBM", {0, 16, 0, 1}, {0, 0}},
        {"more planes than a byte holds", "ILBM", Header(16, 1, 9, 0), std::vector<uint8>(18)},
        {"huge picture", "ILBM", Header(65535, 65535, 8, 1), {0x80, 0}},
    };
    for (const auto& tCase : atCases) {
        std::vector<uint8> tChildren;
        PutChunk(tChildren, "BMHD", tCase.tHeader);
        PutChunk(tChildren, "BODY", tCase.tBody);
        std::vector<uint8> tImage = Form(tCase.zType, tChildren);
        // Starts out non-null, so the check below proves that a failed load sets the pointer to
        // null itself.
        uint8* pnBitmap = (uint8*)1;
        EXPECT_EQ(ILBM_Load(tImage.data(), (int32)tImage.size(), &pnBitmap), 0) << tCase.zWhat;
        EXPECT_EQ(pnBitmap, nullptr) << tCase.zWhat;
    }
}
