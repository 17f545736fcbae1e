// Text encodings: byte-order marks, the Windows-1252 code page to UTF-8 and back, and UTF-8 to and
// from 16-bit code units in either byte order. Every conversion takes a null output to compute the
// size only; none writes a terminating zero. Code points above U+FFFF are not represented.
#pragma once

#include "base/qtypes.h"

// 1 when nLength >= 3 and the bytes begin EF BB BF.
int Text_IsUtf8Bom(const uint8* pnBytes, int32 nLength);
// Writes EF BB BF (when pnOutput is not null); returns 3.
int32 Text_WriteUtf8Bom(uint8* pnOutput);
// 1 when nUnits >= 1 and the first unit is 0xFEFF / 0xFFFE.
int Text_IsUtf16Bom(int32 nUnits, const uint16* pnUnits);
int Text_IsByteSwappedBom(int32 nUnits, const uint16* pnUnits);
// Write 0xFEFF / 0xFFFE (when pnOutput is not null); return 1.
int32 Text_WriteUtf16Bom(uint16* pnOutput);
int32 Text_WriteByteSwappedBom(uint16* pnOutput);

// The UTF-8 form of every code-page byte; returns the number of UTF-8 bytes.
int32 TextEnc_FromCodePage(const uint8* pnBytes, uint8* pnOutput, int32 nLength);
// One code-page byte per UTF-8 character; a byte-order mark is skipped, a character outside the
// code page is counted but not written, an invalid lead byte or a sequence cut off by the end of
// the input ends the conversion. Returns the characters counted (an upper bound of the bytes
// written).
int32 TextEnc_ToCodePage(const uint8* pnBytes, uint8* pnOutput, int32 nLength);
// One 16-bit unit (the low 16 bits of the value) per UTF-8 character, byte-swapped when isSwap;
// stops at an invalid lead byte or at a sequence cut off by the end. Returns the units.
int32 TextEnc_Utf8Decode(const uint8* pnBytes, uint16* pnOutput, int32 nLength, int isSwap);
// The UTF-8 form (one to three bytes) of every unit, each unit byte-swapped first when isSwap;
// surrogates are encoded one by one. Returns the bytes.
int32 TextEnc_Utf8Encode(const uint16* pnUnits, uint8* pnOutput, int32 nUnits, int isSwap);
