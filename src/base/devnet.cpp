// "REMOTE:" device: reads files by URL through the internet layer. Read-only; 16 open records;
// the device keeps the position itself. Registered only when an internet session opens.
#include "base/devnet.h"

#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "platform/inet/inet.h"

// Records live in devnet_atFile and are reused: isUsed marks an open one, and devnet_New resets
// the rest before handing it out.
struct DevNetFile : File {
    HINTERNET hUrl;
    int32 nError;  // 1 once a read delivered fewer bytes than asked
    int32 nStatus;
    int32 nMode;
    int32 nPos;
    int32 isUsed;
};

// One session serves every open URL; it is null before the device is registered and after it is
// deleted.
static HINTERNET devnet_hSession;
static DevNetFile devnet_atFile[DEVNET_MAXFILES];

// Turns a handle back into its record; the range test catches foreign pointers and isUsed catches
// closed ones.
static DevNetFile* devnet_Record(File* ptFile) {
    DevNetFile* ptRecord = static_cast<DevNetFile*>(ptFile);
    QCHECK(ptRecord >= devnet_atFile && ptRecord < devnet_atFile + DEVNET_MAXFILES && ptRecord->isUsed,
           "Illegal file handle");
    return ptRecord;
}

// The record is marked used only after the URL has opened, so a failed open leaves the slot free.
// Null also comes back when all records are taken.
static File* devnet_New(int32 eDeviceID, const char* zUrl, int32 nMode) {
    (void)eDeviceID;
    DevNetFile* ptRecord = nullptr;
    for (DevNetFile& tRecord : devnet_atFile) {
        if (!tRecord.isUsed) {
            ptRecord = &tRecord;
            break;
        }
    }
    if (!ptRecord) return nullptr;
    QASSERT_AS(nMode == FILE_CREATIONMODE_READ, "(bOpenMode == FILE_CREATIONMODE_READ)", "INTERNETFILE IS READ-ONLY");
    if (nMode != FILE_CREATIONMODE_READ) return nullptr;
    HINTERNET hUrl = InternetOpenUrlA(devnet_hSession, zUrl, nullptr, 0, INTERNET_FLAG_RAW_DATA, 0);
    if (!hUrl) return nullptr;
    memset(static_cast<File*>(ptRecord), 0, sizeof(File));
    ptRecord->hUrl = hUrl;
    ptRecord->nMode = nMode;
    ptRecord->nError = 0;
    ptRecord->nStatus = 0;
    ptRecord->nPos = 0;
    ptRecord->isUsed = 1;
    return ptRecord;
}

static int32 devnet_Delete(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    DevNetFile* ptRecord = devnet_Record(ptFile);
    InternetCloseHandle(ptRecord->hUrl);
    ptRecord->hUrl = nullptr;
    ptRecord->isUsed = 0;
    return 0;
}

// Returns the bytes delivered. Asking for 4096 and getting 1000 moves nPos by 1000 and sets
// nError, which stays set until the record is opened again; a read that runs over the end of the
// data therefore sets it too.
static int32 devnet_Read(int32 eDeviceID, File* ptFile, void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    DevNetFile* ptRecord = devnet_Record(ptFile);
    if (nSize < 0) nSize = 0;
    uint32_t nRead = 0;
    InternetReadFile(ptRecord->hUrl, pxBuffer, (uint32_t)nSize, &nRead);
    if (nRead < (uint32_t)nSize) ptRecord->nError = 1;
    ptRecord->nPos += (int32)nRead;
    return (int32)nRead;
}

// The device is read-only, so a write is a fatal error rather than a count of 0.
static int32 devnet_Write(int32 eDeviceID, File* ptFile, const void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    (void)ptFile;
    (void)pxBuffer;
    (void)nSize;
    Error_FatalExit("UNABLE TO WRITE TO FILE");
}

// The result is 0 in every case: a failed seek or an unknown origin shows only in the position
// staying as it was.
static int32 devnet_Seek(int32 eDeviceID, File* ptFile, int32 nOffset, int32 eOrigin) {
    (void)eDeviceID;
    DevNetFile* ptRecord = devnet_Record(ptFile);
    // Indexed by eOrigin, so the FILE_SEEK_ values must run 0, 1, 2 in the order start, current,
    // end.
    static const uint32_t anMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (eOrigin < 0 || eOrigin > 2) return 0;
    uint32_t nPos = InternetSetFilePointer(ptRecord->hUrl, nOffset, nullptr, anMethod[eOrigin], 0);
    if (nPos != INVALID_SET_FILE_POINTER) ptRecord->nPos = (int32)nPos;
    return 0;
}

// Finds the size by moving to the end and back. At position 300 of 1000 bytes, nPos becomes 1000,
// is kept as the size, and is then set back to 300.
static int32 devnet_GetSize(int32 eDeviceID, File* ptFile) {
    DevNetFile* ptRecord = devnet_Record(ptFile);
    int32 nPos = ptRecord->nPos;
    devnet_Seek(eDeviceID, ptFile, 0, FILE_SEEK_END);
    int32 nSize = ptRecord->nPos;
    devnet_Seek(eDeviceID, ptFile, nPos, FILE_SEEK_SET);
    return nSize;
}

static int32 devnet_GetPos(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devnet_Record(ptFile)->nPos;
}

// Each call costs the two seeks of devnet_GetSize; as that puts nPos back, the order in which the
// two sides are evaluated does not matter.
static int32 devnet_IsEOF(int32 eDeviceID, File* ptFile) {
    return devnet_Record(ptFile)->nPos >= devnet_GetSize(eDeviceID, ptFile);
}

// nStatus is set to 0 on open and not changed afterwards.
static int32 devnet_GetStatus(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devnet_Record(ptFile)->nStatus;
}

static int32 devnet_GetError(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devnet_Record(ptFile)->nError;
}

static int32 devnet_Sync(int32 eDeviceID, File* ptFile, int32 nFlags) {
    (void)eDeviceID;
    (void)ptFile;
    (void)nFlags;
    return 0;
}

// The URL handles are closed before the session they were opened from. Clearing the session lets
// DevNet_NewDevice open a fresh one later and makes a second call do nothing.
static void devnet_DeleteDevice(int32 eDeviceID) {
    (void)eDeviceID;
    if (!devnet_hSession) return;
    for (DevNetFile& tRecord : devnet_atFile) {
        if (!tRecord.isUsed) continue;
        InternetCloseHandle(tRecord.hUrl);
        tRecord.hUrl = nullptr;
        tRecord.isUsed = 0;
    }
    InternetCloseHandle(devnet_hSession);
    devnet_hSession = nullptr;
}

int32 DevNet_NewDevice(const char* zDevicename) {
    // Without a session the device stays absent and its paths fall to the default device.
    if (!devnet_hSession)
        devnet_hSession = InternetOpenA("CONNECTION NAME", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!devnet_hSession) return 0;
    int32 eDeviceID = File_AllocateDeviceID();
    File_SetDeviceNewDevice(eDeviceID, DevNet_NewDevice);
    File_SetDeviceDeleteDevice(eDeviceID, devnet_DeleteDevice);
    File_SetDeviceNew(eDeviceID, devnet_New);
    File_SetDeviceDelete(eDeviceID, devnet_Delete);
    File_SetDeviceRead(eDeviceID, devnet_Read);
    File_SetDeviceWrite(eDeviceID, devnet_Write);
    File_SetDeviceSeek(eDeviceID, devnet_Seek);
    File_SetDeviceGetPos(eDeviceID, devnet_GetPos);
    File_SetDeviceGetSize(eDeviceID, devnet_GetSize);
    File_SetDeviceisEOF(eDeviceID, devnet_IsEOF);
    File_SetDeviceGetStatus(eDeviceID, devnet_GetStatus);
    File_SetDeviceGetError(eDeviceID, devnet_GetError);
    File_SetDeviceSync(eDeviceID, devnet_Sync);
    File_SetDeviceName(eDeviceID, zDevicename);
    File_SetDeviceDescription(eDeviceID, "Internet files");
    for (DevNetFile& tRecord : devnet_atFile) {
        tRecord.isUsed = 0;
        tRecord.hUrl = nullptr;
    }
    return eDeviceID;
}
