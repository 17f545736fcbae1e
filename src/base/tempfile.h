// Temporary files of a save: the new contents are written beside the target under a name no
// other writer uses and renamed over the target only once complete. The name carries the process
// id and a count kept per process, so two programs, or two writers in one program, saving the
// same file at once never write into one temporary file; a name left taken by an earlier run
// (a file or a folder) is passed over.
#pragma once

#include "base/file.h"
#include "base/qtypes.h"

// Room for a temporary name: a target of FILE_MAXPATH bytes, ".<process id>.<count>" and a suffix.
#define TEMPFILE_NAME_SIZE (FILE_MAXPATH + 40)
// Names tried before a save fails: each one taken is passed over.
#define TEMPFILE_TRIES 16

// Writes a fresh temporary name for zTarget to zOut: "<target>.<process id>.<count><zSuffix>",
// one that names no existing file. 1, or 0 when no such name fits nOutSize (zOut then empty).
int TempFile_MakeName(char* zOut, int32 nOutSize, const char* zTarget, const char* zSuffix);
// Creates and opens for writing a new temporary file for zTarget, its name into zOut. Null when
// none could be created; zOut then holds the last name tried, empty when none fit.
File* TempFile_Open(char* zOut, int32 nOutSize, const char* zTarget, const char* zSuffix);
// Flushes and closes ptFile, written under the temporary name zTemp; when isComplete (and the
// flush and close succeed) the file takes zTarget's place, else it is removed and zTarget stays as
// it was. On "LOCAL:" it is renamed; a device without renaming (RAM:) gets the complete copy
// written over the target. 1 when zTarget was replaced.
int TempFile_Commit(File* ptFile, const char* zTemp, const char* zTarget, int isComplete);

// What TempFile_CommitOrKeep did.
#define TEMPFILE_FAILED 0    // nothing complete was written: the temporary file is gone
#define TEMPFILE_REPLACED 1  // the target holds the new contents
#define TEMPFILE_KEPT 2      // complete, but the target could not be replaced: zTemp keeps them
// TempFile_Commit for a save whose contents must not be lost: a complete file that cannot take
// zTarget's place (a folder there, a device that will not write it) stays under zTemp.
int TempFile_CommitOrKeep(File* ptFile, const char* zTemp, const char* zTarget, int isComplete);
