// The input stream of every parse (scripts, expressions from text, assembly text). A line is at
// most the buffer size minus 2 characters; a longer one is cut at its last blank or tab and the rest
// read as the next line. Invariant: zBuffer is zero-terminated and zCurrent points into it.
#include "script/inputstream.h"

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/textencoding.h"
#include "script/script.h"

static int InputStream_IsLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Brings the source to UTF-8: UTF-16 with either mark is encoded into a new buffer, a UTF-8 mark is
// stepped over, and code-page text is converted only when it holds bytes above 0x7F.
static void InputStream_Normalise(InputStream* ptStream, const uint8* pnData, int32 nSize) {
    ptStream->pxData = (const char*)pnData;
    ptStream->nSize = nSize;
    ptStream->pnConverted = nullptr;
    if (nSize >= 2) {
        // Units are read little-endian from the bytes; a byte-swapped mark means big-endian text.
        uint16 nFirst = Bytes_Get16(pnData);
        if (nFirst == 0xFEFF || nFirst == 0xFFFE) {
            int32 nUnits = nSize / 2;
            uint16* pnUnits = (uint16*)MEM_ALLOC(nUnits * (int32)sizeof(uint16), 2);
            for (int32 i = 0; i < nUnits; i++) pnUnits[i] = Bytes_Get16(pnData + 2 * i);
            int isSwap = nFirst == 0xFFFE;
            int32 nBytes = TextEnc_Utf8Encode(pnUnits, nullptr, nUnits, isSwap);
            uint8* pnUtf8 = (uint8*)MEM_ALLOC(nBytes, 1);
            TextEnc_Utf8Encode(pnUnits, pnUtf8, nUnits, isSwap);
            Mem_Free(pnUnits);
            ptStream->pnConverted = pnUtf8;
            // The mark is now EF BB BF: step over it.
            ptStream->pxData = (const char*)pnUtf8 + 3;
            ptStream->nSize = nBytes - 3;
            return;
        }
    }
    if (Text_IsUtf8Bom(pnData, nSize)) {
        ptStream->pxData = (const char*)pnData + 3;
        ptStream->nSize = nSize - 3;
        return;
    }
    int32 nBytes = TextEnc_FromCodePage(pnData, nullptr, nSize);
    if (nBytes != nSize) {
        uint8* pnUtf8 = (uint8*)MEM_ALLOC(nBytes, 1);
        TextEnc_FromCodePage(pnData, pnUtf8, nSize);
        ptStream->pnConverted = pnUtf8;
        ptStream->pxData = (const char*)pnUtf8;
        ptStream->nSize = nBytes;
    }
}

void InputStream_Init(InputStream* ptStream, const void* pxData, int32 nSize, InputStreamReader pfGetInput) {
    QASSERT(ptStream);
    int32 nBufferSize = Script_GetLineBufferSize();
    // Room for one character and the terminator at least, or no line could ever be read.
    QCHECK(nBufferSize >= 3, "Script: line buffer of %d bytes.", (int)nBufferSize);
    ptStream->zBuffer = (char*)MEM_ALLOC(nBufferSize, 1);
    memset(ptStream->zBuffer, 0, (size_t)nBufferSize);
    ptStream->nBufferSize = nBufferSize;
    ptStream->zCurrent = ptStream->zBuffer;
    ptStream->nLine = 0;
    ptStream->nLineOfBuffer = 0;
    ptStream->nPosition = 0;
    ptStream->pfGetInput = pfGetInput;
    ptStream->isEnded = 0;
    InputStream_Normalise(ptStream, (const uint8*)pxData, pxData ? nSize : 0);
}

void InputStream_New(InputStream* ptStream, const void* pxData, int32 nSize) {
    InputStream_Init(ptStream, pxData, nSize, InputStream_ReadLine);
}

void InputStream_Free(InputStream* ptStream) {
    QASSERT(ptStream);
    QASSERT(ptStream->zBuffer);
    Mem_Free(ptStream->zBuffer);
    Mem_Free(ptStream->pnConverted);
    ptStream->zBuffer = nullptr;
    ptStream->zCurrent = nullptr;
    ptStream->pnConverted = nullptr;
}

int InputStream_GetInput(InputStream* ptStream) {
    QASSERT(ptStream->pfGetInput);
    return ptStream->pfGetInput(ptStream);
}

// Ends the line at the first "//" outside a double-quoted stretch; a backslash skips the
// character after it inside a stretch. Returns 1 when a comment was removed.
static int InputStream_RemoveComment(char* zLine) {
    int isQuoted = 0;
    for (char* pc = zLine; *pc; pc++) {
        if (isQuoted) {
            if (*pc == '\\') {
                if (!pc[1]) break;
                pc++;
            } else if (*pc == '"') {
                isQuoted = 0;
            }
        } else if (*pc == '"') {
            isQuoted = 1;
        } else if (pc[0] == '/' && pc[1] == '/') {
            *pc = 0;
            return 1;
        }
    }
    return 0;
}

int InputStream_ReadLine(InputStream* ptStream) {
    if (!InputStream_IsLineEnd(*ptStream->zCurrent)) return 1;
    if (ptStream->isEnded || ptStream->nPosition >= ptStream->nSize) return 0;

    const char* pcSource = ptStream->pxData + ptStream->nPosition;
    int32 nAvailable = ptStream->nSize - ptStream->nPosition;
    int32 nLimit = ptStream->nBufferSize - 2;
    int32 nCopied = 0;
    while (nCopied < nLimit && nCopied < nAvailable && !InputStream_IsLineEnd(pcSource[nCopied])) {
        ptStream->zBuffer[nCopied] = pcSource[nCopied];
        nCopied++;
    }
    ptStream->nLineOfBuffer = ptStream->nLine;
    int32 nConsumed = nCopied;
    int isCut = nCopied >= nLimit;
    if (!isCut) {
        // A line end or the end of the source stopped the copy.
        ptStream->zBuffer[nCopied] = 0;
        while (nConsumed < nAvailable && InputStream_IsLineEnd(pcSource[nConsumed])) {
            if (pcSource[nConsumed] == '\n') ptStream->nLine++;
            nConsumed++;
        }
    } else {
        // The limit stopped it: cut at the last blank or tab. A blank at the very start would
        // consume nothing and read the same line forever, so it does not count.
        int32 nCut = nCopied - 1;
        while (nCut > 0 && ptStream->zBuffer[nCut] != ' ' && ptStream->zBuffer[nCut] != '\t') nCut--;
        if (nCut <= 0) {
            ptStream->zBuffer[nCopied] = 0;
            Script_Warning("Token too big in line %d '%s'.", (int)ptStream->nLineOfBuffer + 1, ptStream->zBuffer);
            // The line cannot be cut: the text ends here, with the error flag set.
            ptStream->isEnded = 1;
            ptStream->zBuffer[0] = 0;
            ptStream->zCurrent = ptStream->zBuffer;
            return 0;
        }
        ptStream->zBuffer[nCut] = 0;
        nConsumed = nCut;
    }
    ptStream->nPosition += nConsumed;
    ptStream->zCurrent = ptStream->zBuffer;
    if (InputStream_RemoveComment(ptStream->zBuffer) && isCut) {
        // The comment runs to the end of the long line, past the cut: the rest is not script.
        while (ptStream->nPosition < ptStream->nSize && !InputStream_IsLineEnd(ptStream->pxData[ptStream->nPosition])) {
            ptStream->nPosition++;
        }
    }
    return 1;
}
