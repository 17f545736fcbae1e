// The ".qvm" program file: header fields, the program test, the section checks that every loaded
// image passes before the machine runs on it, and the assembler's layout. Nothing here trusts a
// number from the file until it was compared with the bytes really there.
#include "script/qvmfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "script/qvmopcode.h"

// Tests, reads, checks and builds program images, in which a fixed header locates the sections by
// offset and size. A loader has to keep an order: program test, header read, section check, and
// only then the string tables, which hold pointers into the image and so need it to stay in place.
// Building appends the sections to one growing vector and fills in the header last, when the
// offsets are known. The source stamp is outside this scheme: it is found by its distance from the
// end of the image and accepted only behind the last section.
static const uint8 QVM_acMagic[4] = {'V', 'A', 'R', 'K'};

int QVM_IsQVM(const void* pxBuffer, int32 nSize) {
    QASSERT(pxBuffer);
    // The size is tested first because the reads below reach up to byte 11.
    if (!pxBuffer || nSize < QVM_HEADER_SIZE) return 0;
    const uint8* pn = (const uint8*)pxBuffer;
    if (memcmp(pn, QVM_acMagic, 4) != 0) return 0;
    if (Bytes_Get32(pn + 4) != QVM_VERSION) return 0;
    // The first version must match exactly, while this one is a minimum. The comparison is signed,
    // so a stored FFFFFFFF counts as -1 and is refused.
    return (int32)Bytes_Get32(pn + 8) >= QVM_VERSION2;
}

void QVMHeader_Read(QVMHeader* ptHeader, const uint8* pnData) {
    memcpy(ptHeader->acMagic, pnData, 4);
    // The order of this list is the file layout: entry i is read from byte 4 + 4 * i, so
    // nCodeOffset, entry 10, comes from byte 44. Moving an entry changes the format.
    uint32* apnField[15] = {&ptHeader->nVersion,
                            (uint32*)&ptHeader->nVersion2,
                            &ptHeader->nIdentifierTableOffset,
                            &ptHeader->nIdentifierTextOffset,
                            &ptHeader->nIdentifierTableLength,
                            &ptHeader->nIdentifierTextSize,
                            &ptHeader->nStringTableOffset,
                            &ptHeader->nStringTextOffset,
                            &ptHeader->nStringTableLength,
                            &ptHeader->nStringTextSize,
                            &ptHeader->nCodeOffset,
                            &ptHeader->nCodeSize,
                            &ptHeader->nStackBytes,
                            &ptHeader->nStackEntries,
                            &ptHeader->nCommentOffset};
    for (int i = 0; i < 15; i++) *apnField[i] = Bytes_Get32(pnData + 4 + 4 * i);
}

void QVMHeader_Write(uint8* pnData, const QVMHeader* ptHeader) {
    memcpy(pnData, ptHeader->acMagic, 4);
    // Must name the fields in the same order as QVMHeader_Read, or a written header reads back
    // with its values swapped.
    const uint32 anField[15] = {ptHeader->nVersion,
                                (uint32)ptHeader->nVersion2,
                                ptHeader->nIdentifierTableOffset,
                                ptHeader->nIdentifierTextOffset,
                                ptHeader->nIdentifierTableLength,
                                ptHeader->nIdentifierTextSize,
                                ptHeader->nStringTableOffset,
                                ptHeader->nStringTextOffset,
                                ptHeader->nStringTableLength,
                                ptHeader->nStringTextSize,
                                ptHeader->nCodeOffset,
                                ptHeader->nCodeSize,
                                ptHeader->nStackBytes,
                                ptHeader->nStackEntries,
                                ptHeader->nCommentOffset};
    for (int i = 0; i < 15; i++) Bytes_Put32(pnData + 4 + 4 * i, anField[i]);
}

// True when [nOffset, nOffset + nLength) lies inside nSize bytes (64-bit sums: no wrap-around).
static int QVMFile_IsInside(uint32 nOffset, uint32 nLength, int32 nSize) {
    // A section that ends exactly at nSize is inside. Offset FFFFFFF0 with length 20 hex would
    // wrap to 10 in 32 bits and pass; as a 64-bit sum it is refused.
    return (uint64)nOffset + (uint64)nLength <= (uint64)(uint32)nSize;
}

int QVMHeader_Check(const QVMHeader* ptHeader, const uint8* pnImage, int32 nSize, char* zReason, int32 nReasonSize) {
    // Only the first problem found is reported.
    const char* zProblem = nullptr;
    // An empty table needs no room, whatever its offsets say (QVM_Save writes them as 0).
    if (ptHeader->nIdentifierTableLength &&
        (!QVMFile_IsInside(ptHeader->nIdentifierTableOffset, ptHeader->nIdentifierTableLength, nSize) ||
         !QVMFile_IsInside(ptHeader->nIdentifierTextOffset, ptHeader->nIdentifierTextSize, nSize))) {
        zProblem = "identifier table outside the file";
    } else if (ptHeader->nStringTableLength &&
               (!QVMFile_IsInside(ptHeader->nStringTableOffset, ptHeader->nStringTableLength, nSize) ||
                !QVMFile_IsInside(ptHeader->nStringTextOffset, ptHeader->nStringTextSize, nSize))) {
        zProblem = "string table outside the file";
    } else if (!QVMFile_IsInside(ptHeader->nCodeOffset, ptHeader->nCodeSize, nSize) ||
               ptHeader->nCodeSize > (uint32)INT32_MAX) {
        // The disassembler holds code addresses as int32, so the size must fit that type too.
        zProblem = "code outside the file";
    } else if (ptHeader->nStackBytes > QVM_MAX_STACK_BYTES || ptHeader->nStackEntries > QVM_MAX_STACK_ENTRIES) {
        zProblem = "stack size too large";
    } else if (ptHeader->nCommentOffset &&
               (ptHeader->nCommentOffset >= (uint32)nSize ||
                !memchr(pnImage + ptHeader->nCommentOffset, 0, (size_t)nSize - ptHeader->nCommentOffset))) {
        // The offset is compared with nSize before the search, because the search length is their
        // difference and would wrap for an offset beyond the end. The NUL must exist so that the
        // comment can be read as a C string.
        zProblem = "comment outside the file";
    }
    if (zProblem) {
        // The reason is optional, and one too long for the buffer is cut but still terminated.
        if (zReason && nReasonSize > 0) snprintf(zReason, (size_t)nReasonSize, "%s", zProblem);
        return 0;
    }
    return 1;
}

void QVMStringTable_Init(QVMStringTable* ptTable, const uint8* pnImage, uint32 nOffset, uint32 nLength,
                         uint32 nTextOffset, uint32 nTextSize) {
    // Division drops an incomplete last entry: a length of 10 gives 2 entries.
    ptTable->nNextFree = (int32)(nLength / 4);
    // An empty table gets null pointers and ignores its offsets, which QVMHeader_Check did not
    // test. QVMStringTable_Get never touches them, as no index is below a count of 0.
    ptTable->anStringOffset = ptTable->nNextFree ? pnImage + nOffset : nullptr;
    ptTable->zBuffer = ptTable->nNextFree ? (const char*)pnImage + nTextOffset : nullptr;
    ptTable->nSize = ptTable->nNextFree ? nTextSize : 0;
    // Steps back from the end to just behind the last NUL. A text area of "ab", NUL, "cd" has size
    // 5 and ends up with 3, so offsets 0 to 2 are valid and 3 is refused. Without any NUL it
    // reaches 0 and every lookup gives null.
    ptTable->nTerminated = ptTable->nSize;
    while (ptTable->nTerminated > 0 && ptTable->zBuffer[ptTable->nTerminated - 1] != 0) ptTable->nTerminated--;
}

const char* QVMStringTable_Get(const QVMStringTable* ptTable, int64 n) {
    // The 64-bit index lets a caller pass an unsigned 32-bit number unchanged: FFFFFFFF arrives as
    // 4294967295 and is refused as too large, not taken for -1.
    if (n < 0 || n >= ptTable->nNextFree) return nullptr;
    uint32 nOffset = Bytes_Get32(ptTable->anStringOffset + 4 * n);
    // The text must end inside its area, or a read would run on into whatever follows.
    if (nOffset >= ptTable->nTerminated) return nullptr;
    return ptTable->zBuffer + nOffset;
}

// Appends one table in the assembler's form: running offsets, then the NUL-terminated texts.
static void QVMFile_AppendTable(std::vector<uint8>* pnOut, size_t nTableAt, const std::vector<std::string>& azText) {
    // Offsets count from the start of the text area, not of the file: "ab" and "c" get 0 and 3,
    // the NUL included.
    uint32 nRunning = 0;
    // The caller has already made room for the offset table at nTableAt; this loop only fills it
    // in, and the texts are then appended at the end.
    for (size_t i = 0; i < azText.size(); i++) {
        Bytes_Put32(pnOut->data() + nTableAt + 4 * i, nRunning);
        nRunning += (uint32)azText[i].size() + 1;
    }
    for (const std::string& z : azText) pnOut->insert(pnOut->end(), z.c_str(), z.c_str() + z.size() + 1);
}

void QVMFile_Build(std::vector<uint8>* pnOut, const std::vector<std::string>& azIdentifiers,
                   const std::vector<std::string>& azStrings, const std::vector<uint8>& anCode,
                   const char* zComment) {
    // Zeroing leaves the stack fields at 0, which asks for the defaults, and the comment offset at
    // 0, which means no comment.
    QVMHeader tHeader = {};
    memcpy(tHeader.acMagic, QVM_acMagic, 4);
    tHeader.nVersion = QVM_VERSION;
    tHeader.nVersion2 = QVM_VERSION2;
    // Reserves the header's room, so that every later offset is simply the vector's size at that
    // moment.
    pnOut->assign(QVM_HEADER_SIZE, 0);

    // The text offset must be taken after the table's room is added and before the texts are. With
    // identifiers "ab" and "c" the table is at 64 with 8 bytes, the texts at 72 with 5, and the
    // string table begins at 77; nothing is aligned, so its entries are read bytewise.
    tHeader.nIdentifierTableOffset = (uint32)pnOut->size();
    tHeader.nIdentifierTableLength = (uint32)(4 * azIdentifiers.size());
    pnOut->resize(pnOut->size() + tHeader.nIdentifierTableLength);
    tHeader.nIdentifierTextOffset = (uint32)pnOut->size();
    QVMFile_AppendTable(pnOut, tHeader.nIdentifierTableOffset, azIdentifiers);
    tHeader.nIdentifierTextSize = (uint32)pnOut->size() - tHeader.nIdentifierTextOffset;

    tHeader.nStringTableOffset = (uint32)pnOut->size();
    tHeader.nStringTableLength = (uint32)(4 * azStrings.size());
    pnOut->resize(pnOut->size() + tHeader.nStringTableLength);
    tHeader.nStringTextOffset = (uint32)pnOut->size();
    QVMFile_AppendTable(pnOut, tHeader.nStringTableOffset, azStrings);
    tHeader.nStringTextSize = (uint32)pnOut->size() - tHeader.nStringTextOffset;

    tHeader.nCodeOffset = (uint32)pnOut->size();
    tHeader.nCodeSize = (uint32)anCode.size();
    pnOut->insert(pnOut->end(), anCode.begin(), anCode.end());
    if (zComment) {
        // Never 0, since the header comes first, so it cannot be confused with "no comment". The
        // NUL is stored too, as QVMHeader_Check requires it.
        tHeader.nCommentOffset = (uint32)pnOut->size();
        pnOut->insert(pnOut->end(), zComment, zComment + strlen(zComment) + 1);
    }
    // The address is taken only now because each insertion above may have moved the vector's
    // memory.
    QVMHeader_Write(pnOut->data(), &tHeader);
}

/*
==============================================================================
SOURCE STAMP
==============================================================================
*/
static const uint8 QVMStamp_acMagic[4] = {'Q', 'S', 'R', 'C'};

void QVMStamp_Make(QVMSourceStamp* ptStamp, const void* pxSource, int32 nSize) {
    uint64 nHash = 14695981039346656037ull;
    const uint8* pn = (const uint8*)pxSource;
    // FNV-1a combines each byte before multiplying, and the product wraps at 64 bits by design. An
    // empty source keeps the starting value.
    for (int32 i = 0; i < nSize; i++) nHash = (nHash ^ pn[i]) * 1099511628211ull;
    ptStamp->nSize = (uint32)nSize;
    ptStamp->nHash = nHash;
}

void QVMStamp_Append(std::vector<uint8>* pnImage, const QVMSourceStamp* ptStamp) {
    uint8 anStamp[QVM_STAMP_SIZE];
    memcpy(anStamp, QVMStamp_acMagic, 4);
    Bytes_Put32(anStamp + 4, ptStamp->nSize);
    Bytes_Put64(anStamp + 8, ptStamp->nHash);
    // Has to be the last thing added to the image, because QVMStamp_Read looks only at the final
    // 16 bytes.
    pnImage->insert(pnImage->end(), anStamp, anStamp + QVM_STAMP_SIZE);
}

// The first byte behind every section the header names (the comment with its NUL).
static uint64 QVMStamp_SectionsEnd(const QVMHeader* ptHeader, const uint8* pnImage, int32 nSize) {
    uint64 nEnd = QVM_HEADER_SIZE;
    auto Section = [&nEnd](uint32 nOffset, uint32 nLength) {
        // A section of length 0 is left out, as its offset may be any number and would push the
        // end too far.
        if (nLength) nEnd = std::max(nEnd, (uint64)nOffset + nLength);
    };
    Section(ptHeader->nIdentifierTableOffset, ptHeader->nIdentifierTableLength);
    // Text counts only when its table has entries, the same condition under which QVMHeader_Check
    // tests it.
    if (ptHeader->nIdentifierTableLength) Section(ptHeader->nIdentifierTextOffset, ptHeader->nIdentifierTextSize);
    Section(ptHeader->nStringTableOffset, ptHeader->nStringTableLength);
    if (ptHeader->nStringTableLength) Section(ptHeader->nStringTextOffset, ptHeader->nStringTextSize);
    Section(ptHeader->nCodeOffset, ptHeader->nCodeSize);
    if (ptHeader->nCommentOffset && ptHeader->nCommentOffset < (uint32)nSize) {
        const uint8* pnNul = (const uint8*)memchr(pnImage + ptHeader->nCommentOffset, 0,
                                                 (size_t)nSize - ptHeader->nCommentOffset);
        // A comment without a NUL is taken to fill the rest of the image, which leaves no place
        // for a stamp.
        nEnd = std::max(nEnd, pnNul ? (uint64)(pnNul - pnImage) + 1 : (uint64)(uint32)nSize);
    }
    return nEnd;
}

int QVMStamp_Read(QVMSourceStamp* ptStamp, const uint8* pnImage, int32 nSize) {
    // Header and stamp need 80 bytes together; this keeps the header read inside the image and the
    // subtraction below from wrapping.
    if (nSize < QVM_HEADER_SIZE + QVM_STAMP_SIZE) return 0;
    QVMHeader tHeader;
    QVMHeader_Read(&tHeader, pnImage);
    // A stamp inside a section would be code or text that happens to look like one.
    uint32 nAt = (uint32)nSize - QVM_STAMP_SIZE;
    // With sections ending at 200, an image of 216 bytes has its stamp at exactly 200 and passes;
    // one of 210 would have it begin at 194, inside a section, and is refused.
    if (QVMStamp_SectionsEnd(&tHeader, pnImage, nSize) > nAt) return 0;
    const uint8* pn = pnImage + nAt;
    if (memcmp(pn, QVMStamp_acMagic, 4) != 0) return 0;
    ptStamp->nSize = Bytes_Get32(pn + 4);
    ptStamp->nHash = Bytes_Get64(pn + 8);
    return 1;
}
