// The "ScreenGrab" task: after each drawn frame it writes the frame when a grab was asked for by
// a key or a sequence runs. A take starts on a fresh block of 100000 file numbers. The destination
// comes from a level file, so a folder outside the working folder is refused with a warning.
#include "game/screengrab.h"

#include <cstdio>
#include <cstring>

#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/tempfile.h"
#include "render/display.h"
#include "task/qtask.h"

// tQTask has to stay the first member, because the handlers get a QTask pointer and cast it to
// ScreenGrab.
struct ScreenGrab {
    QTask tQTask;
    // Heap memory owned by the task: ScreenGrab_Delete frees it, and null makes
    // ScreenGrab_UpdateInternalData fill in the default.
    char* zDestinationPath;  // VarString
    uint8 isSaveSequenceFromStart;
    uint8 isAllowEditorSequence;
    // The value of isSaveSequenceFromStart at the last update, kept to notice when it changes; it
    // is not a level parameter.
    uint8 isSequenceWasSet;
};

enum { SCREENGRAB_KEY_LCONTROL = 0x1D, SCREENGRAB_KEY_LSHIFT = 0x2A, SCREENGRAB_KEY_LALT = 0x38,
       SCREENGRAB_KEY_DIVIDE = 0xB5, SCREENGRAB_KEY_PRINT = 0xB7 };

// One state for all tasks of this type. nStep does double duty: SCREENGRAB_BLOCK means that the
// next grab opens a new take, 1 that it continues the current one.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList;
    int32 nCounter;
    int32 nStep;
    int isGrabRequested;
    int isSequence;
} screengrab;

uint16 ScreenGrab_GetTaskType(void) { return screengrab.eType; }

void ScreenGrab_WriteHeader(uint8* pnOut, int32 nWidth, int32 nHeight) {
    memset(pnOut, 0, SCREENGRAB_HEADER_SIZE);
    pnOut[2] = 2;  // uncompressed true colour
    // Width and height are stored low byte first: 1920 (0x780) becomes 0x80, 0x07.
    pnOut[12] = (uint8)(nWidth & 0xFF);
    pnOut[13] = (uint8)((nWidth >> 8) & 0xFF);
    pnOut[14] = (uint8)(nHeight & 0xFF);
    pnOut[15] = (uint8)((nHeight >> 8) & 0xFF);
    pnOut[16] = 24;
    pnOut[17] = 32;  // top-left origin
}

// Gives 0 for a refused folder, but zOut still holds its name, which the caller prints in its
// warning.
int ScreenGrab_MakeFolder(char* zOut, int32 nSize, const char* zPath) {
    snprintf(zOut, (size_t)nSize, "%s", zPath && zPath[0] ? zPath : "LOCAL:grab");
    size_t nLength = strlen(zOut);
    while (nLength > 0 && (zOut[nLength - 1] == '/' || zOut[nLength - 1] == '\\')) zOut[--nLength] = 0;
    // A path made up of slashes alone is empty after the trimming and gets the default too.
    if (!zOut[0]) snprintf(zOut, (size_t)nSize, "LOCAL:grab");
    // The prefix is skipped so that its own colon does not fail the test below, which turns away
    // absolute paths and drive names such as "C:".
    const char* zRest = strncmp(zOut, "LOCAL:", 6) == 0 ? zOut + 6 : zOut;
    if (zRest[0] == '/' || zRest[0] == '\\' || strchr(zRest, ':')) return 0;
    // No step may go up.
    for (const char* z = zRest; *z;) {
        // Each step is compared as a whole: "a/../b" is refused, while a folder named "..a" passes
        // with its length of 3.
        size_t nStep = strcspn(z, "/\\");
        if (nStep == 2 && z[0] == '.' && z[1] == '.') return 0;
        z += nStep;
        if (*z) z++;
    }
    return 1;
}

static int ScreenGrab_CanOpen(const char* zFile) {
    File* ptFile = File_New(zFile, "r");
    if (!ptFile) return 0;
    File_Delete(ptFile);
    return 1;
}

// Called after each drawn frame. It settles the folder, finds a free file number, and only then
// takes the snapshot and writes it.
void ScreenGrab_AfterDraw(QTask* ptQTask) {
    if (!screengrab.isSequence && !screengrab.isGrabRequested) return;
    // Cleared before anything can fail, so one key press gives one attempt and not a retry on
    // every frame.
    screengrab.isGrabRequested = 0;
    // Back to the start of the block, so that whole steps land on block starts: from 100005 the
    // counter returns to 100000, and if A0100000.tga exists the loop below moves on to 200000.
    if (screengrab.nStep == SCREENGRAB_BLOCK) screengrab.nCounter -= screengrab.nCounter % SCREENGRAB_BLOCK;
    char zFolder[FILE_MAXPATH];
    if (!ScreenGrab_MakeFolder(zFolder, sizeof(zFolder), reinterpret_cast<ScreenGrab*>(ptQTask)->zDestinationPath)) {
        Error_Warning("Screen grab: the folder '%s' is outside the game's folder; nothing is written", zFolder);
        return;
    }
    char zFile[FILE_MAXPATH + 32];
    snprintf(zFile, sizeof(zFile), "%s/empty.dat", zFolder);
    // Opening a marker file for writing shows that the folder can be written. If it fails, counter
    // and step stay as they are, and a pending take still opens its block later.
    File* ptMarker = File_New(zFile, "w");
    if (!ptMarker) return;
    File_Delete(ptMarker);
    // Numbers whose file can be opened are passed over, so earlier grabs are not overwritten;
    // within a take the step is 1.
    for (;;) {
        snprintf(zFile, sizeof(zFile), "%s/A%07d.tga", zFolder, (int)screengrab.nCounter);
        if (!ScreenGrab_CanOpen(zFile)) break;
        screengrab.nCounter += screengrab.nStep;
    }
    // zFile already holds the chosen name, so the counter can move on here. The number counts as
    // used even if one of the checks below ends the grab.
    screengrab.nStep = 1;
    screengrab.nCounter++;
    DisplayMode* ptMode = Display_GetMode();
    int32 nWidth = ptMode ? ptMode->nWidth : 0, nHeight = ptMode ? ptMode->nHeight : 0;
    // The header has 16 bits each for width and height, so larger sizes cannot be described.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return;
    int32 nBytes = nWidth * nHeight * 3;
    uint8* pnPixels = (uint8*)MEM_ALLOC(nBytes, 4);
    if (!pnPixels) return;
    // A grab is written whole or not at all: a broken one would be taken for a frame of the take.
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TaskFiles_OpenTemp(zFile, zTemp);
    if (ptFile) {
        Display_Snapshot(pnPixels);
        uint8 anHeader[SCREENGRAB_HEADER_SIZE];
        ScreenGrab_WriteHeader(anHeader, nWidth, nHeight);
        int isComplete = File_Write(ptFile, anHeader, SCREENGRAB_HEADER_SIZE) == 1 &&
                         File_Write(ptFile, pnPixels, nBytes) == 1;
        TaskFiles_CommitTemp(ptFile, zTemp, zFile, isComplete);
    }
    Mem_Free(pnPixels);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static int ScreenGrab_IsNewlyDown(const uint8* pbNow, const uint8* pbBefore, int32 nKey) {
    // The top bit of a key's byte means down. Testing the previous state as well makes a held key
    // count once.
    return (pbNow[nKey] & 0x80) && !(pbBefore[nKey] & 0x80);
}

static void ScreenGrab_Run(QTask* ptQTask) {
    (void)ptQTask;
    const uint8* pbNow = Keyboard_GetState();
    const uint8* pbBefore = Keyboard_GetPreviousState();
    // Outside fullscreen the keys are ignored, but a sequence that is already running goes on,
    // since ScreenGrab_AfterDraw does not test this.
    if (!pbNow || !pbBefore || !AppContext_IsFullscreen()) return;
    int isDivide = ScreenGrab_IsNewlyDown(pbNow, pbBefore, SCREENGRAB_KEY_DIVIDE);
    int isAlt = pbNow[SCREENGRAB_KEY_LALT] & 0x80;
    // Control with divide, or print alone, asks for a single frame, which opens its own block even
    // while a sequence runs.
    if ((isDivide && (pbNow[SCREENGRAB_KEY_LCONTROL] & 0x80)) ||
        ScreenGrab_IsNewlyDown(pbNow, pbBefore, SCREENGRAB_KEY_PRINT)) {
        screengrab.isGrabRequested = 1;
        screengrab.nStep = SCREENGRAB_BLOCK;
    }
    // The combination with shift must be tested first: it stops the sequence, and the branch below
    // would otherwise match it and start one.
    if (isDivide && isAlt && (pbNow[SCREENGRAB_KEY_LSHIFT] & 0x80)) {
        screengrab.isSequence = 0;
        screengrab.nStep = SCREENGRAB_BLOCK;
    } else if (isDivide && isAlt) {
        // Pressing the keys again during a sequence must not split the take into a second block.
        if (!screengrab.isSequence) screengrab.nStep = SCREENGRAB_BLOCK;
        screengrab.isSequence = 1;
    }
}

static void ScreenGrab_Draw(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ScreenGrab_AfterDraw(ptQTask);
}

static void ScreenGrab_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ScreenGrab* ptGrab = reinterpret_cast<ScreenGrab*>(ptQTask);
    ptGrab->zDestinationPath = nullptr;
    ptGrab->isSaveSequenceFromStart = 0;
    ptGrab->isAllowEditorSequence = 0;
    ptGrab->isSequenceWasSet = 0;
}

static void ScreenGrab_Delete(QTask* ptQTask) {
    ScreenGrab* ptGrab = reinterpret_cast<ScreenGrab*>(ptQTask);
    Mem_Free(ptGrab->zDestinationPath);
    ptGrab->zDestinationPath = nullptr;
}

// Acts on changes of the level parameter: going from 0 to 1 starts a take, staying at 1 leaves a
// sequence as the keys set it, and 0 stops any sequence, including one started by keys.
static void ScreenGrab_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ScreenGrab* ptGrab = reinterpret_cast<ScreenGrab*>(ptQTask);
    if (!ptGrab->zDestinationPath) {
        // The default is copied to the heap because ScreenGrab_Delete frees the path.
        static const char zDefault[] = "LOCAL:grab";
        ptGrab->zDestinationPath = (char*)MEM_ALLOC((int32)sizeof(zDefault), 1);
        memcpy(ptGrab->zDestinationPath, zDefault, sizeof(zDefault));
    }
    if (ptGrab->isSaveSequenceFromStart && !ptGrab->isSequenceWasSet) {
        screengrab.nStep = SCREENGRAB_BLOCK;
        screengrab.isSequence = 1;
    } else if (!ptGrab->isSaveSequenceFromStart) {
        screengrab.isSequence = 0;
    }
    ptGrab->isSequenceWasSet = ptGrab->isSaveSequenceFromStart;
}

// The screen module's "Draw", or QTASK_MAX_EVENTS while it is not registered.
static uint16 ScreenGrab_FindDrawEvent(void) {
    // -1 marks "not found", as the callback only writes when the name matches.
    int32 eDraw = -1;
    QTask_EnumerateQTaskEvents(
        [](const QTaskEventInfo* ptInfo, void* pxUser) {
            if (ptInfo->zName && strcmp(ptInfo->zName, "Draw") == 0) *(int32*)pxUser = ptInfo->eQTaskEvent;
        },
        &eDraw);
    return eDraw < 0 ? (uint16)QTASK_MAX_EVENTS : (uint16)eDraw;
}

void ScreenGrab_RegisterTaskType(void) {
    screengrab.nCounter = 0;
    screengrab.nStep = SCREENGRAB_BLOCK;
    screengrab.isGrabRequested = 0;
    screengrab.isSequence = 0;
    static const ParamField atFields[] = {
        PARAM_FIELD("Destination Path", VarString, ScreenGrab, zDestinationPath, PARAM_FLAGS_ALL),
        PARAM_FIELD("Save sequence from start", Bool8, ScreenGrab, isSaveSequenceFromStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Allow sequence grabbing from editor", Bool8, ScreenGrab, isAllowEditorSequence, PARAM_FLAGS_ALL),
    };
    // The draw handler is not in this table, since its event is found by name and may not exist;
    // it is linked separately after the type is registered.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, ScreenGrab_Create},
        {QTASK_EVENT_RUN, ScreenGrab_Run},
        {QTASK_EVENT_DELETE, ScreenGrab_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), ScreenGrab_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"ScreenGrab", (int32)sizeof(ScreenGrab), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &screengrab.ptList};
    screengrab.eType = TaskTypeDesc_Register(&tDesc);
    uint16 eDraw = ScreenGrab_FindDrawEvent();
    // The link is made only here, so the screen module has to register its event before this call;
    // otherwise key presses set their flags but no frame is written.
    if (eDraw != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(screengrab.eType, eDraw, ScreenGrab_Draw, __FILE__, __LINE__);
}

void ScreenGrab_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&screengrab.eType); }
