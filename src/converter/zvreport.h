// The converter's two text channels and its error count. Every module reports through zvError
// (counted, shown as the error level says) and zvMessage (shown below the verbosity), both
// declared in zarvelapi.h; a front end may take either channel over with a callback.
#pragma once

#include "base/qtypes.h"
#include "converter/zarvelapi.h"

// Bytes of the text of one zvError report when no callback takes it.
#define ZARVEL_ERROR_TEXT_SIZE 2048

// Message levels of zvMessage: Verbosity N shows the levels below N.
#define ZARVEL_LEVEL_ALWAYS 0    // usage, script messages, zvTest
#define ZARVEL_LEVEL_PROGRESS 1  // files being written, echoed options, totals
#define ZARVEL_LEVEL_DETAIL 2    // files being loaded, script debug output, ignored settings
#define ZARVEL_LEVEL_DUMP 3      // header dumps
#define ZARVEL_LEVEL_UPTODATE 4  // targets skipped as up to date

// The settings of the channels; like every setting also the script variable and command-line
// option of the name behind "Zarvel_n".
extern int32 Zarvel_nVerbosity;
extern int32 Zarvel_nErrorLevel;

// The name behind its device prefix, for messages.
const char* Zarvel_ShortName(const char* zName);

// Between these two, zvError neither counts nor shows anything: for a step whose failure is
// meant to pass without a word (a file a walk cannot load). They nest.
void ZvReport_BeginSilentErrors(void);
void ZvReport_EndSilentErrors(void);
// Clears both callbacks and sets verbosity and error level to their values at start.
void ZvReport_Init(void);
// Routes the script system's errors, messages and debug output into the channels, sets its
// warning level and starts the error count at 0; the script system must be started.
void ZvReport_ConnectScript(void);
