// Command-line options: any module registers an option by its prefix and a handler that receives
// the text behind the prefix, for every matching word of the command line. The prefixes are
// remembered, so that a host can name the words that no module asked for.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"

typedef void (*AppMainOptionHandler)(const char* zValue);

// Size of the work buffer; longer command lines keep their first 1023 characters.
#define APPMAIN_CMDLINE_SIZE 1024

// Calls pfParseCmdLineArg(rest of word) for every word of zCommandline that begins with zPrefix
// (letters compared case-insensitively), in command-line order.
void AppMain_ParseCommandLine(const char* zCommandline, const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg);
// The same on the application context's command line.
void AppMain_ParseOption(const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg);
// Copies the command line into zBuffer (nBufferSize bytes, at least 1), drops every double quote
// and replaces every blank outside quotes by the character 1.
void AppMain_SplitCommandLine(const char* zCommandline, char* zBuffer, size_t nBufferSize);
// The words of the application context's command line that begin with none of the prefixes
// registered through AppMain_ParseOption so far: words no module reads.
std::vector<std::string> AppMain_GetUnknownWords(void);
// The prefixes registered through AppMain_ParseOption so far, each once (letter case aside), in
// the order they were first registered, separated by ", ".
std::string AppMain_GetOptionNames(void);
