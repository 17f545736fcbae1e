// The ".qvm" program file: a 64-byte header, an identifier table, a string table, the code, an
// optional comment and, in programs compiled from a source text, the source stamp. This module reads and writes the header field by field, tells a program from
// other data, checks every section of an image against the bytes really there, and builds images
// in the layout the assembler writes. The machine (qvm.h) runs on the checked image in place.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"

#define QVM_HEADER_SIZE 64
#define QVM_VERSION 8
#define QVM_VERSION2 7
// Stack sizes used when neither the loader nor the header asks for others.
#define QVM_DEFAULT_STACK_BYTES 2048
#define QVM_DEFAULT_STACK_ENTRIES 256
// The largest stacks a program may ask for; a header beyond them is damaged, not a wish.
#define QVM_MAX_STACK_BYTES (16 * 1024 * 1024)
#define QVM_MAX_STACK_ENTRIES (1024 * 1024)

// The header, as numbers (the file holds sixteen little-endian 32-bit words).
struct QVMHeader {
    uint8 acMagic[4];                // "VARK"
    uint32 nVersion;                 // 8
    int32 nVersion2;                 // 7 or more
    uint32 nIdentifierTableOffset;   // the identifier offset table (4 bytes per identifier)
    uint32 nIdentifierTextOffset;    // the identifier names
    uint32 nIdentifierTableLength;   // bytes of the offset table
    uint32 nIdentifierTextSize;      // bytes of the name area
    uint32 nStringTableOffset;
    uint32 nStringTextOffset;
    uint32 nStringTableLength;
    uint32 nStringTextSize;
    uint32 nCodeOffset;
    uint32 nCodeSize;
    uint32 nStackBytes;    // 0 = default
    uint32 nStackEntries;  // 0 = default
    uint32 nCommentOffset; // 0 = no comment
};

// 1 when the buffer holds a program: at least 64 bytes, "VARK", version 8, second version >= 7.
// A null buffer is a fatal assertion.
int QVM_IsQVM(const void* pxBuffer, int32 nSize);

// Reads the 64 header bytes (the caller has checked there are 64).
void QVMHeader_Read(QVMHeader* ptHeader, const uint8* pnData);
// Writes the 64 header bytes.
void QVMHeader_Write(uint8* pnData, const QVMHeader* ptHeader);

// Checks that every section the header names lies inside an image of nSize bytes, that the comment
// is terminated inside the image and that the stack fields are within the limits above. Returns 1,
// or 0 with the reason in zReason.
int QVMHeader_Check(const QVMHeader* ptHeader, const uint8* pnImage, int32 nSize, char* zReason, int32 nReasonSize);

// One table of a program (identifiers or strings), a parsed side table over the checked image.
struct QVMStringTable {
    int32 nNextFree;              // number of entries (table length / 4)
    uint32 nSize;                 // bytes of the text area
    const uint8* anStringOffset;  // the offset table in the image (unaligned u32)
    const char* zBuffer;          // the text area in the image
    // Bytes of the text area up to its last NUL: found once at load, so that an entry is known
    // to end inside the area when its offset is below this, without a search on every use.
    uint32 nTerminated;
};
// Sets a table from the header's fields (offset table at nOffset, nLength bytes; texts at
// nTextOffset, nTextSize bytes) of a checked image.
void QVMStringTable_Init(QVMStringTable* ptTable, const uint8* pnImage, uint32 nOffset, uint32 nLength,
                         uint32 nTextOffset, uint32 nTextSize);
// Entry n: its text, or null when n or its stored offset is out of range or the text is not
// terminated inside the text area.
const char* QVMStringTable_Get(const QVMStringTable* ptTable, int64 n);

// Builds a whole program in the assembler's layout: header (versions 8 and 7, stack fields 0),
// identifier offset table and names, string offset table and texts, code, comment and its NUL when
// zComment is not null.
void QVMFile_Build(std::vector<uint8>* pnOut, const std::vector<std::string>& azIdentifiers,
                   const std::vector<std::string>& azStrings, const std::vector<uint8>& anCode,
                   const char* zComment);

// The source stamp: the last 16 bytes of a program compiled from a source text, behind every
// section the header names: "QSRC", the source's size and its 64-bit FNV-1a hash, little-endian.
// It tells a program made from exactly this text from one made from another whatever the file
// times say (a copy that keeps no times makes a program look older than its source). No header
// field points at it, so a reader that does not know it never reads it.
#define QVM_STAMP_SIZE 16
struct QVMSourceStamp {
    uint32 nSize;
    uint64 nHash;
};
// The stamp of a source text of nSize bytes.
void QVMStamp_Make(QVMSourceStamp* ptStamp, const void* pxSource, int32 nSize);
// Appends the stamp to a built program image.
void QVMStamp_Append(std::vector<uint8>* pnImage, const QVMSourceStamp* ptStamp);
// 1 with the stamp when the program image of nSize bytes (its header checked) ends in one that
// lies behind all of its sections; 0 when it carries none.
int QVMStamp_Read(QVMSourceStamp* ptStamp, const uint8* pnImage, int32 nSize);
