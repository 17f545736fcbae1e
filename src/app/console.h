// Console commands: a small command interpreter bound to the output channels. Modules register
// named commands with a usage and a help text; a typed line is split into words and runs the
// command named by its first word, in the list of the active channel (so a name may mean
// different things in different consoles) or else in the global list. Output goes to the active
// channel. Main thread only.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

typedef void (*ConsoleCallback)(int32 nArgs, char** azArgs, void* pxUser);

struct ConsoleCommand {
    Node tNode;
    char zName[64];
    char zUsage[256];
    char zHelp[256];
    void* pxUser;
    ConsoleCallback pfCallback;
};

// Sets up the empty lists (before any registration) and frees every list at shutdown.
void Console_Init(void);
void Console_FreeLists(void);

// These five do nothing while the active channel's ID is -1.
void Console_AddCommand(const char* zName, const char* zUsage, const char* zHelp, ConsoleCallback pfCallback,
                        void* pxUser);
void Console_RemoveCommand(const char* zName);
void Console_SetEcho(int isEcho);
void Console_SetLocalOnly(int isLocalOnly);
void Console_Execute(const char* zLine);

void Console_AddGlobalCommand(const char* zName, const char* zUsage, const char* zHelp, ConsoleCallback pfCallback,
                              void* pxUser);
void Console_RemoveGlobalCommand(const char* zName);

// Splits a line into words (blank, CR, tab and LF; double quotes keep separators and are removed
// from a word that begins and ends with one). The vector and the words are one block that the
// caller frees with Mem_Free; null with a count of 0 when there are no words.
char** Console_SplitCommandLine(const char* zLine, int32* pnArgs);
// The built-in "?" command.
void Console_PrintHelp(int32 nArgs, char** azArgs);
