// Test support for the QVM tests: assembling a text in memory, running it on a machine over an
// image the test owns, and reading what the program left on the stack.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/script.h"

struct QVMProgram {
    std::vector<uint8> anImage;
    QVM* ptQVM = nullptr;
    QVMProgram() = default;
    QVMProgram(const QVMProgram&) = delete;
    QVMProgram& operator=(const QVMProgram&) = delete;
    ~QVMProgram() { QVM_Free(ptQVM); }
    // Loads the image (stack sizes as QVM_LoadFromImage takes them); false when it does not load.
    bool Load(int32 nStackBytes = 0, int32 nStackEntries = 0) {
        QVM_Free(ptQVM);
        ptQVM = QVM_LoadFromImage(anImage.data(), (int32)anImage.size(), nStackBytes, nStackEntries, nullptr);
        return ptQVM != nullptr;
    }
    int32 Run() { return QVM_Run(ptQVM); }
    int32 Depth() const { return ptQVM->nDataTypeStackSize - ptQVM->nSP; }
    uint8 TopType() const { return ptQVM->anOperandStackDataType[ptQVM->nSP]; }
    int32 TopInt() const { return (int32)ptQVM->anOperandStack[ptQVM->nVSP]; }
    float TopFloat() const {
        float f;
        memcpy(&f, &ptQVM->anOperandStack[ptQVM->nVSP], 4);
        return f;
    }
    std::string TopString() const { return (const char*)&ptQVM->anOperandStack[ptQVM->nVSP + 1]; }
    std::vector<uint8> Code() const { return {ptQVM->anInstruction, ptQVM->anInstruction + ptQVM->nProgamSize}; }
};

// Assembles a text (expects success) into the program's image.
inline void QVMTest_Assemble(QVMProgram* ptProgram, const std::string& zText, const char* zComment = nullptr) {
    ASSERT_EQ(QVMAsm_AssembleText(zText.data(), (int32)zText.size(), zComment, &ptProgram->anImage), 0) << zText;
}

// The code bytes of an assembled text (empty on failure).
inline std::vector<uint8> QVMTest_Code(const std::string& zText) {
    std::vector<uint8> anImage;
    if (QVMAsm_AssembleText(zText.data(), (int32)zText.size(), nullptr, &anImage) != 0) return {};
    QVMHeader tHeader;
    QVMHeader_Read(&tHeader, anImage.data());
    return {anImage.begin() + tHeader.nCodeOffset, anImage.begin() + tHeader.nCodeOffset + tHeader.nCodeSize};
}
