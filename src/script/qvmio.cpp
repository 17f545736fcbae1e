// Programs as files: loading a ".qvm" into a machine, and writing a machine's program back in the
// save layout. The image a machine runs on stays owned by the layer that loaded it and goes back
// there when the machine is freed.
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "script/qvm.h"

// Images of QVM_Load and QVM_LoadFromBuffer are data of the resource manager.
static void QVM_ReleaseResource(void* pxImage) { Resource_UnloadByPointer(pxImage); }

QVM* QVM_LoadFromBuffer(void* pxBuffer, int32 nSize, int32 nStackBytes, int32 nStackEntries) {
    return QVM_LoadFromImage(pxBuffer, nSize, nStackBytes, nStackEntries, QVM_ReleaseResource);
}

QVM* QVM_Load(const char* zName, int32 nStackBytes, int32 nStackEntries) {
    if (!Resource_Exists(zName)) return nullptr;
    int32 nSize = 0;
    void* pxData = Resource_Load(zName, &nSize);
    if (!pxData) return nullptr;
    if (!QVM_IsQVM(pxData, nSize)) {
        Resource_UnloadByPointer(pxData);
        return nullptr;
    }
    QVM* ptQVM = QVM_LoadFromImage(pxData, nSize, nStackBytes, nStackEntries, QVM_ReleaseResource);
    if (!ptQVM) Resource_UnloadByPointer(pxData);
    return ptQVM;
}

// Appends the raw offset table and text area of a table (both empty when it has no entries).
static void QVM_AppendRaw(std::vector<uint8>* pnOut, const uint8* pn, size_t n) {
    if (n) pnOut->insert(pnOut->end(), pn, pn + n);
}

int32 QVM_Save(QVM* ptQVM, const char* zFileName, int32 nStackBytes, int32 nStackEntries, const char* zComment) {
    QCHECK(ptQVM->anInstruction, "ptQVM->anInstruction");
    QCHECK(ptQVM->nProgamSize, "ptQVM->nProgamSize");
    const QVMStringTable* ptStrings = &ptQVM->tStringTable;
    const QVMStringTable* ptIdentifiers = &ptQVM->tIdentifierTable;
    QVMHeader tHeader = {};
    memcpy(tHeader.acMagic, "VARK", 4);
    tHeader.nVersion = QVM_VERSION;
    tHeader.nVersion2 = QVM_VERSION2;
    tHeader.nStackBytes = (uint32)nStackBytes;
    tHeader.nStackEntries = (uint32)nStackEntries;

    // Header; string offset table; identifier offset table; string texts; identifier texts; code.
    std::vector<uint8> anOut(QVM_HEADER_SIZE, 0);
    uint32 nStringTable = 4u * (uint32)ptStrings->nNextFree, nIdentifierTable = 4u * (uint32)ptIdentifiers->nNextFree;
    if (nStringTable) {
        tHeader.nStringTableOffset = (uint32)anOut.size();
        tHeader.nStringTableLength = nStringTable;
    }
    QVM_AppendRaw(&anOut, ptStrings->anStringOffset, nStringTable);
    if (nIdentifierTable) {
        tHeader.nIdentifierTableOffset = (uint32)anOut.size();
        tHeader.nIdentifierTableLength = nIdentifierTable;
    }
    QVM_AppendRaw(&anOut, ptIdentifiers->anStringOffset, nIdentifierTable);
    if (nStringTable) {
        tHeader.nStringTextOffset = (uint32)anOut.size();
        tHeader.nStringTextSize = ptStrings->nSize;
    }
    QVM_AppendRaw(&anOut, (const uint8*)ptStrings->zBuffer, nStringTable ? ptStrings->nSize : 0);
    if (nIdentifierTable) {
        tHeader.nIdentifierTextOffset = (uint32)anOut.size();
        tHeader.nIdentifierTextSize = ptIdentifiers->nSize;
    }
    QVM_AppendRaw(&anOut, (const uint8*)ptIdentifiers->zBuffer, nIdentifierTable ? ptIdentifiers->nSize : 0);
    tHeader.nCodeOffset = (uint32)anOut.size();
    tHeader.nCodeSize = (uint32)ptQVM->nProgamSize;
    QVM_AppendRaw(&anOut, ptQVM->anInstruction, (size_t)ptQVM->nProgamSize);
    if (zComment) {
        tHeader.nCommentOffset = (uint32)anOut.size();
        anOut.insert(anOut.end(), zComment, zComment + strlen(zComment) + 1);
    }
    QVMHeader_Write(anOut.data(), &tHeader);

    File* ptFile = File_New(zFileName, "w");
    if (!ptFile) return -1;
    // A full disk often shows only when the buffer is flushed: check that too, and remove what
    // was written, so that no cut program is left to be taken for a good one.
    int isWritten = File_Write(ptFile, anOut.data(), (int32)anOut.size()) && File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) == 0;
    if (File_Delete(ptFile) != 0) isWritten = 0;
    if (!isWritten) File_Remove(zFileName);
    return isWritten ? 0 : -1;
}
