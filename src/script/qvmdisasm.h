// The QVM disassembler: a readable listing of a loaded program's code, one instruction a line with
// its code address, mnemonic and operand, in the address notation the assembler also reads.
#pragma once

#include <string>

#include "base/qtypes.h"

struct QVM;

// Column where operands start (address field 11 + mnemonic field 8 + "(" of a call list).
#define QVMDISASM_OPERAND_COLUMN 20

// Installs the listing handlers (event 3).
void QVMDisasm_Init(void);
void QVMDisasm_Exit(void);
// Writes the listing of the code from nStart to nEnd (clamped to the code) to a file. Returns 0,
// also when the file cannot be opened (nothing is written then). Null arguments are fatal
// assertions.
int32 QVMDisasm_Disassemble(const char* zDestinationFile, QVM* ptQVM, int32 nStart, int32 nEnd);
// The same listing as text.
std::string QVMDisasm_List(QVM* ptQVM, int32 nStart, int32 nEnd);
