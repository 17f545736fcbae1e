// String utilities: a quote-aware splitter, the token reader of the script tokenizer, number
// parsing with the engine's hexadecimal notations, case and character replacement, and a
// comparison that orders embedded numbers by value. No function here checks for null texts.
#pragma once

#include "base/qtypes.h"

// Splits a text in place, like strtok, but a separator between double quotes does not split
// (the quotes stay in the token). A non-null zString starts a new text; null goes on with the
// previous one. Behind each token one pass over zSeparators, in its order, skips each listed
// character that stands next, so longer runs of separators give empty tokens. Returns the
// token, or null when the text is used up. Keeps one position for the whole program.
char* String_Tokenize(char* zString, const char* zSeparators);

// Reads one token after blanks, tabs and line breaks: a double-quoted string (isStripQuotes:
// quotes dropped and escapes \xHH \b \n \r \t \<any> decoded; else copied as written, a
// backslash protecting the next character), a number ("$", "0x" hexadecimal; decimal with points
// and one exponent), or a name of letters, digits, "_" and ".". Returns 1 with the token in
// zToken, or 0 with an empty token (anything else at the position, the end of the input, an
// unterminated string, nBufferSize 0, or a token that does not fit with its zero). *pzNext,
// when given, receives the position behind the token (on 0: the position the token would start).
int String_ParseToken(const char* zInput, const char** pzNext, char* zToken, size_t nBufferSize, int isStripQuotes);

// "$", "0x" or "0X" then hexadecimal digits, else a signed decimal integer. Never fails; the
// result is the low 32 bits of the value.
int32 String_ToInt(const char* zString);
// Reads a decimal integer like strtol (blanks, optional sign, digits) but wrapping to 32 bits.
// Returns 1 when a digit was read, with the value in *pnValue and *pzEnd (when given) behind the
// digits; else 0, leaving both alone.
int String_ReadDecimal(const char* zString, const char** pzEnd, int32* pnValue);
// Standard decimal floating-point conversion; 0 when the text holds no number.
double String_ToFloat(const char* zString);
// Changes a to z into A to Z in place.
void String_ToUpper(char* zString);
// Replaces every cFrom by cTo in place; returns how many were replaced.
int32 String_ReplaceChar(char* zString, char cFrom, char cTo);
// Compares like strcmp (negative, 0, positive), but runs of digits compare by value, so
// "file9" < "file10"; equal values with more leading zeros come later ("a7" < "a007").
// isNoCase folds letters.
int Str_CompareNumeric(const char* zString1, const char* zString2, int isNoCase);

// Letters a to z as A to Z; every other character as it is (no locale).
inline char String_UpperChar(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
// Compares like strcmp with the letters a to z folded to upper case.
int String_CompareNoCase(const char* zString1, const char* zString2);
