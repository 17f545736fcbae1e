// String utilities: a quote-aware splitter, the token reader of the script tokenizer, number
// parsing with the engine's hexadecimal notations, and a numeric-aware comparison.
#pragma once

#include "base/qtypes.h"

// "$", "0x" or "0X" then hexadecimal digits, else a signed decimal integer. Never fails; the
// result is the low 32 bits of the value.
int32 String_ToInt(const char* zString);

// Letters a to z as A to Z; every other character as it is (no locale).
inline char String_UpperChar(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
// Compares like strcmp with the letters a to z folded to upper case.
int String_CompareNoCase(const char* zString1, const char* zString2);
