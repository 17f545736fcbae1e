// The input stream: cuts a script's source text into lines for the tokenizer, counts lines for
// messages and removes "//" comments. Sources in UTF-16 (with a byte-order mark) or in the
// Windows-1252 code page are converted to UTF-8 once, when the stream is made.
#pragma once

#include "base/qtypes.h"

struct InputStream;
// Makes the next line readable; returns 1 when the buffer holds text to read, 0 at the end.
typedef int (*InputStreamReader)(InputStream* ptStream);

struct InputStream {
    char* zCurrent;       // read position inside the line buffer
    char* zBuffer;        // the line buffer, always zero-terminated
    int32 nBufferSize;    // its size in bytes
    int32 nLine;          // line ends consumed so far
    int32 nLineOfBuffer;  // nLine when the line now in the buffer was read (messages add 1)
    int32 nSize;          // the source's length in bytes
    int32 nPosition;      // read offset into the source
    InputStreamReader pfGetInput;
    const char* pxData;   // the source text (not zero-terminated; nSize bounds it)
    uint8* pnConverted;   // the UTF-8 copy that pxData points into, when the source needed one
    int isEnded;          // a line could not be read (too long to cut): the text ends there
};

// Allocates the line buffer (the script module's line-buffer size), normalises the encoding of
// the source, sets every counter to 0.
void InputStream_Init(InputStream* ptStream, const void* pxData, int32 nSize, InputStreamReader pfGetInput);
// InputStream_Init with the standard line reader.
void InputStream_New(InputStream* ptStream, const void* pxData, int32 nSize);
// Frees the line buffer and any converted copy of the source.
void InputStream_Free(InputStream* ptStream);
// Calls the stream's line reader: 1 when the buffer holds text, 0 at the end of the source.
int InputStream_GetInput(InputStream* ptStream);
// The standard line reader.
int InputStream_ReadLine(InputStream* ptStream);
