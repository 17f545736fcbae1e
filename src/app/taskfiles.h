// Level object files: a level's objects stored as a script of two natives. Task_DeclareParameters
// names, per task type, the labels and parameter types that the type's Task_New statements carry,
// in order; Task_New(id, type, name, values..., children...) creates one task below the current
// parent, parses its declared values by label into its parameter list (taskparams.h), takes its
// level task id (levelqtaskid.h) and then runs its nested Task_New statements as its children.
// Saving writes the tree back in the same form, declarations first, lines re-flowed at 255
// characters; two saves of one tree give the same bytes.
//
// A file that cannot be read as a whole (an unknown task type, too few values for a declaration,
// a Task_New in a value's place) fails its load: the tasks the run created are deleted again, the
// tree stays as it was, and Level_GetLastError tells why. Files are written to a temporary file
// beside the target that replaces the target only once it is complete.
#pragma once

#include "base/qtypes.h"
#include "base/tempfile.h"
#include "task/qtask.h"

struct File;

// The writer's line buffer: one task's line must fit.
#define TASKFILES_LINE_SIZE 262144
// The re-flowed copy: line breaks and indentation make it longer than the line, never twice.
#define TASKFILES_WORK_SIZE (2 * TASKFILES_LINE_SIZE)
// Task_New statements nested deeper are refused (the task system walks trees with a stack of 64).
#define TASKFILES_MAX_DEPTH 32
// Output lines are broken behind the word that makes them this long.
#define TASKFILES_REFLOW_WIDTH 255

// The context of "AllowSaveTask"; the writer reads the second and third flags.
struct SaveTaskPermission {
    int32 isFirst;
    int32 isSaveTask;
    int32 isSaveChildren;
};

// ---- events ------------------------------------------------------------------------------------
uint16 TaskFiles_GetPrintQTaskInfoEvent(void);
uint16 TaskFiles_GetUniqueQTaskNameEvent(void);
uint16 TaskFiles_GetSaveTaskEvent(void);
uint16 TaskFiles_GetAllowSaveTaskEvent(void);
uint16 TaskFiles_GetLevelQTaskRangeEvent(void);
uint16 TaskFiles_GetRegisterLevelScriptSymbolsEvent(void);  // no context
uint16 TaskFiles_GetRemoveLevelScriptSymbolsEvent(void);    // no context
uint16 TaskFiles_GetUpdateInternalDataAfterLoadEvent(void); // no context

// ---- the standard "AllowSaveTask" handlers and their links -------------------------------------
void TaskFiles_AllowSaveAll(QTask* ptQTask, void* pxContext);
void TaskFiles_AllowSaveNoChildren(QTask* ptQTask, void* pxContext);
void TaskFiles_AllowSaveNone(QTask* ptQTask, void* pxContext);
void TaskFiles_AllowSaveFirstFlag(QTask* ptQTask, void* pxContext);
void TaskFiles_LinkAllowSaveAll(uint16 eQTaskType);
void TaskFiles_LinkAllowSaveNoChildren(uint16 eQTaskType);
void TaskFiles_LinkAllowSaveNone(uint16 eQTaskType);
void TaskFiles_LinkAllowSaveFirstFlag(uint16 eQTaskType);
// A type's save mode: which of those answers it gives.
enum TaskFilesSaveMode {
    TASKFILES_SAVE_INHERITED = 0,  // none of its own: its parent's answer, or never written
    TASKFILES_SAVE_ALL,            // the task and its children
    TASKFILES_SAVE_NO_CHILDREN,    // the task without its children
    TASKFILES_SAVE_NONE,           // neither (a parent's answer is not inherited)
    TASKFILES_SAVE_FIRST_FLAG,     // the first flag alone: not written either
};
// Links the answer of the mode (nothing for TASKFILES_SAVE_INHERITED).
void TaskFiles_LinkAllowSave(uint16 eQTaskType, int32 eSaveMode);

// ---- loading -------------------------------------------------------------------------------------
// Runs a level script below ptParent (first child when isInsertFirst); returns the first task it
// created, or null when the script could not be loaded or failed (then nothing it made is left).
QTask* Level_RunScript(const char* zFile, QTask* ptParent, int isInsertFirst);
// Level_RunScript below the current "Dynamic" container, then the level clock at nTickRate; fatal
// "Level_Load(): Couldn't load script: %s" when the script cannot be loaded.
void Level_Load(const char* zFile, int32 nTickRate);
// Clears every id's in-use byte, runs "<zDirectory>/objects.qsc" below the current "Level" task,
// resets the level clock. A missing file is not reported.
void Level_LoadObjects(const char* zDirectory, int32 nTickRate);
// Why the last Level_RunScript failed (a statement refused, or the compiled form of the file
// refused: Script_GetLoadFailure), or the empty text.
const char* Level_GetLastError(void);

// The level's object root: the parent under which created level objects are placed (debris
// groups, wrecks). The level sets it and clears it (null) before the root goes; null when none.
void ObjectFile_SetRootTask(QTask* ptRoot);
QTask* ObjectFile_GetRootTask(void);

// ---- saving --------------------------------------------------------------------------------------
// Writes ptRoot's children (isSingle 0) or ptRoot itself (isSingle 1) with the declarations of
// their types; isAssignIds gives every written task without an id one. 1 when the file was
// written, else 0 with the reason in ObjectFile_GetLastError.
int ObjectFile_Save(const char* zFile, QTask* ptRoot, int isSingle, int isAssignIds);
const char* ObjectFile_GetLastError(void);
// Called by a parameter's writer whose own file beside the object file (a navigation graph's
// nodes) could not be written: the object file is still written, and ObjectFile_Save then gives
// 0 with the file named in its error, so the save does not pass for complete.
void ObjectFile_ReportUnwrittenFile(const char* zFile);
// The whole text ObjectFile_Save writes, into a string the caller frees with Mem_Free (its
// length in *pnSize). A task whose line does not fit TASKFILES_LINE_SIZE makes the save fail.
char* ObjectFile_Format(QTask* ptRoot, int isSingle, int isAssignIds, int32* pnSize);
// Re-flows one line (words joined by one blank, a line break and nIndent blanks behind a word that
// ends an output line of 255 characters or more) into pcOut; returns the length written.
int32 ObjectFile_Reflow(char* pcOut, int32 nOutSize, const char* zLine, int32 nIndent);

// Writes nSize bytes as the whole new contents of zFile: to a temporary file beside it, renamed
// over it once complete. 1 on success; 0 leaves the old file as it was.
int TaskFiles_WriteWhole(const char* zFile, const void* pxData, int32 nSize);
// The two halves of it for a writer that streams: a temporary file beside zFile, of a name no
// other writer uses (base/tempfile.h), opened for writing (its name into zTemp,
// TEMPFILE_NAME_SIZE bytes), or null; then closed and, when isComplete, put in
// the place of zFile, else removed. 1 when zFile was replaced.
File* TaskFiles_OpenTemp(const char* zFile, char* zTemp);
int TaskFiles_CommitTemp(File* ptFile, const char* zTemp, const char* zFile, int isComplete);

// ---- start and end ---------------------------------------------------------------------------------
// Events, the container types, the built-in parameter types, the natives, the id table.
void TaskFiles_Init(void);
void TaskFiles_Exit(void);
