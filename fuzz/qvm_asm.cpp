// Assembles arbitrary text. A text that assembles must give a program that loads, lists and
// assembles again from its listing to the same code (when its strings survive the listing).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/qvmfile.h"
#include "script/script.h"

static void Quiet(const char*, void*) {}

static std::vector<uint8> CodeOf(const std::vector<uint8>& anImage) {
    QVMHeader tHeader;
    QVMHeader_Read(&tHeader, anImage.data());
    return {anImage.begin() + tHeader.nCodeOffset, anImage.begin() + tHeader.nCodeOffset + tHeader.nCodeSize};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    static bool isSetUp = (Mem_Init(), Script_Init(), QVMAsm_SetErrorCallback(Quiet, nullptr), true);
    (void)isSetUp;
    if (nSize > 1 << 16) return 0;
    std::vector<uint8> anImage;
    if (QVMAsm_AssembleText((const char*)pnData, (int32)nSize, "comment", &anImage) != 0) return 0;
    QVM* ptQVM = QVM_LoadFromImage(anImage.data(), (int32)anImage.size(), 0, 0, nullptr);
    if (!ptQVM) abort();  // the assembler wrote a program the loader refuses
    std::string zListing = QVMDisasm_List(ptQVM, 0, ptQVM->nProgamSize);
    std::vector<uint8> anAgain;
    int32 nAgain = QVMAsm_AssembleText(zListing.data(), (int32)zListing.size(), nullptr, &anAgain);
    // Strings (tabs, backslashes) and floats (six decimals) may change in the listing; texts
    // without either must come back exactly.
    if (!memchr(pnData, '"', nSize) && !memchr(pnData, '.', nSize)) {
        if (nAgain != 0 || CodeOf(anAgain) != CodeOf(anImage)) abort();
    }
    QVM_Free(ptQVM);
    return 0;
}
