// The translation table of the hook library: keys (the game's English texts, stored lower-cased)
// and their replacements (texts in the GBK code page, drawn by the glyph font), read from the
// translation file "\LANGUAGE\english\local.res". The table is built once when the library
// starts and never changes afterwards.
//
// The file: a line that begins with ">>" holds a key, one that begins with "=>" the replacement of
// the key before it, each up to the end of its line (a carriage return and the line feed after
// it, or a lone line feed). Keys and replacements are counted separately, in file order: key n
// and replacement n belong together. Blanks and control characters between entries are skipped;
// any other byte is logged ("error:%s" with the most recent key) and skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Replaces the table with the entries of the file's bytes.
void TextTable_Parse(const char* pnBytes, size_t nSize);
// Reads the file at zPath (any letter case, "\" or "/") and parses it; a file that cannot be read
// leaves the table empty and logs "fopen error1!" (or the seek that failed). False then.
bool TextTable_Load(const char* zPath);
void TextTable_Clear(void);
int TextTable_GetKeyCount(void);
int TextTable_GetReplacementCount(void);

// Whether the text, lower-cased, equals a key exactly. The text is not changed.
bool TextTable_IsKnown(const char* zText);
// The text to draw for a game text: the replacement of the key it equals (lower-cased), or the
// text itself when that replacement is empty; a text of up to 80 bytes that equals no key comes
// back as it is; a longer one that a longer key contains gives that key's replacement when the
// key starts with it and an empty text when it lies further in (the game cut a long message into
// pieces: only the first piece shows the whole translation), else the text itself.
std::string TextTable_GetReplacement(const char* zText);

// Cuts a text into lines of at most nLimit bytes, one byte more where a cut would split a
// two-byte character: a byte of 0xA1 or more after an odd count of such bytes since the last
// byte below 0xA1 is the first half of a character.
std::vector<std::string> TextTable_SplitLines(const std::string& zText, size_t nLimit);
