// The disassembler: the listing's exact layout against golden files, and assemble -> list ->
// assemble giving the same code bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file.h"
#include "script/qvmdisasm.h"
#include "support/error_capture.h"
#include "qvmtest.h"

namespace {

std::string Fixture(const char* zName) {
    std::ifstream tIn(std::string(ZUL_FIXTURES) + "/qvm/" + zName, std::ios::binary);
    std::stringstream tText;
    tText << tIn.rdbuf();
    return tText.str();
}

class QVMDisasmTest : public ::testing::Test {
protected:
    void SetUp() override { Script_Init(); }
    void TearDown() override {
        QVM_Free(tProgram.ptQVM);
        tProgram.ptQVM = nullptr;
        Script_Exit();
    }
    std::string List(const std::string& zText, int32 nStart = 0, int32 nEnd = 1 << 30) {
        tProgram.anImage.clear();
        QVMTest_Assemble(&tProgram, zText);
        EXPECT_TRUE(tProgram.Load());
        return QVMDisasm_List(tProgram.ptQVM, nStart, nEnd);
    }
    ErrorCapture tCapture;
    QVMProgram tProgram;
};

}  // namespace

TEST_F(QVMDisasmTest, ListingMatchesTheGoldenFiles) {
    EXPECT_EQ(List(Fixture("listing.qas")), Fixture("listing.lst"));
    EXPECT_EQ(List(Fixture("call.qas")), Fixture("call.lst"));
}

TEST_F(QVMDisasmTest, ListingAssemblesBackToTheSameCode) {
    for (const char* zName : {"listing.qas", "call.qas"}) {
        std::vector<uint8> anCode = QVMTest_Code(Fixture(zName));
        ASSERT_FALSE(anCode.empty()) << zName;
        std::string zListing = List(Fixture(zName));
        EXPECT_EQ(QVMTest_Code(zListing), anCode) << zName;
    }
}

TEST_F(QVMDisasmTest, StartAndEndAreClampedToTheCode) {
    const std::string zText = "NOP PUSH 5 BRK";
    EXPECT_EQ(List(zText, -5, 0), "00000000:  NOP     \r\n");
    EXPECT_EQ(List(zText, 1, 1), "00000001:  PUSHB   5\r\n");
    EXPECT_EQ(List(zText, 3, 100), "00000003:  BRK     \r\n");
    EXPECT_EQ(List(zText, 4, 100), "");
    // An opcode byte beyond the table ends the listing.
    QVMFile_Build(&tProgram.anImage, {}, {}, {1, 99, 1}, nullptr);
    ASSERT_TRUE(tProgram.Load());
    EXPECT_EQ(QVMDisasm_List(tProgram.ptQVM, 0, 3), "00000000:  NOP     \r\n00000001:  ILLEGAL\r\n");
    // Inline texts, which only hand-made programs hold, are listed rather than fatal.
    QVMFile_Build(&tProgram.anImage, {}, {}, {13, 'h', 'i', 0, 17, 'n', 0, 8, 1}, nullptr);
    ASSERT_TRUE(tProgram.Load());
    EXPECT_EQ(QVMDisasm_List(tProgram.ptQVM, 0, 9),
              "00000000:  PUSHS   \"hi\"\r\n00000004:  PUSHI   n\r\n00000007:  PUSH    \r\n");
}

TEST_F(QVMDisasmTest, PushAddressAndBlockAreListedAsOneByteAnywhereInTheCode) {
    // The assembler writes them as their opcode byte alone; near the end of the code the listing
    // goes on past them as it does elsewhere.
    const std::string zText = "PUSHA BRK BLK NOP";
    const std::string zListing = List(zText);
    EXPECT_EQ(zListing, "00000000:  PUSHA   \r\n00000001:  BRK     \r\n00000002:  BLK     \r\n00000003:  NOP     \r\n");
    EXPECT_EQ(QVMTest_Code(zListing), QVMTest_Code(zText));
}

TEST_F(QVMDisasmTest, DisassembleWritesTheListingToAFile) {
    char zTemplate[] = "/tmp/zulqvmdis.XXXXXX";
    ASSERT_NE(mkdtemp(zTemplate), nullptr);
    File_Init();
    std::string zFile = std::string(zTemplate) + "/out.lst";
    List(Fixture("listing.qas"));
    EXPECT_EQ(QVMDisasm_Disassemble(zFile.c_str(), tProgram.ptQVM, 0, 1000), 0);
    std::ifstream tIn(zFile, std::ios::binary);
    std::stringstream tText;
    tText << tIn.rdbuf();
    EXPECT_EQ(tText.str(), Fixture("listing.lst"));
    // A destination that cannot be opened: nothing written, still 0.
    EXPECT_EQ(QVMDisasm_Disassemble(zTemplate, tProgram.ptQVM, 0, 1000), 0);
    File_Exit();
    std::filesystem::remove_all(zTemplate);
}
