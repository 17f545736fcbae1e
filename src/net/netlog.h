// The multiplayer log: every line gets the local time ("[%02d:%02d:%02d] %s") and goes to standard
// output and to "LOCAL:Multiplayer.log". Tests and the server's announce forwarding listen through
// a sink that gets each line as it was given (without the time stamp).
#pragma once

#include "base/qtypes.h"

// Opens "LOCAL:Multiplayer.log" and "LOCAL:MultiMonitor.log" for writing, each only when no other
// program writes it (the file is then left as it is, and this program's lines go to standard
// output only); NetLog_Close closes them.
void NetLog_Open(void);
void NetLog_Close(void);
// Where this program's lines can be read: "Multiplayer.log" while it writes that file, else
// "standard output" (another program writes the file, or it is not open).
const char* NetLog_GetPlace(void);

void NetManager_Log(const char* zText);
void NetManager_Logf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));

// The listener of every line (null: none).
typedef void (*NetLogSink)(const char* zText);
void NetLog_SetSink(NetLogSink pfSink);
// The server's forwarding of its lines to the players who watch them (null: none); called after the
// line is written, never again for a line written while it forwards.
void NetLog_SetForwarder(NetLogSink pfForward);
// Lines go to standard output unless quiet (tests).
void NetLog_SetQuiet(int isQuiet);
