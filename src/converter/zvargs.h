// What every converter command shares with the script system: reading a name argument,
// registering a command whose one argument is a name, and writing a name into script text so
// that it arrives as it was.
#pragma once

#include <string>

#include "base/qtypes.h"

struct ScriptArgList;

// Bytes of a file name argument of a command.
#define ZARVEL_NAME_SIZE 512

// Argument nArg of a command as a string into zBuffer (nSize bytes); false when the argument
// is missing or empty.
int Zarvel_GetNameArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize);
// A command of one name argument: registers zCommand so that it reads the argument (at most
// ZARVEL_NAME_SIZE - 1 characters, empty when missing) and runs pfCommand with it.
typedef void (*ZarvelNameCommand)(const char* zName);
void Zarvel_RegisterNameCommand(const char* zCommand, ZarvelNameCommand pfCommand);
// Arguments 0 and 1 of a command as a source (input path) and a target (output path), each into
// a buffer of ZARVEL_NAME_SIZE bytes; false when either is missing or empty (the command then does
// nothing) or a path does not fit (reported).
int Zarvel_GetSourceAndTarget(ScriptArgList* ptArgList, char* zSource, char* zTarget);
// Appends zText to *pzScript as a script string: in double quotes, with every backslash and
// double quote escaped and line ends written as "\n" and "\r", so that any name written into a
// script arrives as it was and cannot end the string or the line early.
void Zarvel_AppendScriptString(std::string* pzScript, const char* zText);
