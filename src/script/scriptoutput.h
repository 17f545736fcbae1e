// Where the texts of the script modules go: each of the front end, the compiler, the assembler and
// the bytecode machine keeps one output record of three channels (errors, messages, debug texts),
// set through its own Set*Callback functions; the front end hands its callbacks on to the others.
#pragma once

#include <cstdarg>

// callback(text, context).
typedef void (*ScriptCallback)(const char* zText, void* pxContext);

// Size of one text sent to a channel, its NUL included; longer texts are cut.
#define SCRIPT_MESSAGE_SIZE 1024

struct ScriptOutputChannel {
    ScriptCallback pfCallback;  // null: the channel is not listened to
    void* pxContext;
};

struct ScriptOutput {
    ScriptOutputChannel tError;
    ScriptOutputChannel tMessage;
    ScriptOutputChannel tDebug;
};

// Defines a module's three public setters, Prefix_SetErrorCallback, Prefix_SetMessageCallback and
// Prefix_SetDebugCallback(callback, context), on its output record tRecord.
#define SCRIPT_OUTPUT_SETTERS(Prefix, tRecord)                                  \
    void Prefix##_SetErrorCallback(ScriptCallback pfCallback, void* pxContext) {   \
        tRecord.tError = {pfCallback, pxContext};                                  \
    }                                                                              \
    void Prefix##_SetMessageCallback(ScriptCallback pfCallback, void* pxContext) { \
        tRecord.tMessage = {pfCallback, pxContext};                                \
    }                                                                              \
    void Prefix##_SetDebugCallback(ScriptCallback pfCallback, void* pxContext) {   \
        tRecord.tDebug = {pfCallback, pxContext};                                  \
    }

// What a module does with a text nobody listens to.
typedef void (*ScriptOutputFallback)(const char* zText);

// Formats a text and hands it to the channel's callback, or to pfFallback when the channel has
// none; with neither, nothing is formatted.
void ScriptOutput_Send(const ScriptOutputChannel* ptChannel, ScriptOutputFallback pfFallback, const char* zFormat,
                       va_list tArgs);
// The fallback of errors that must not end the program: the warning log, as plain text.
void ScriptOutput_ToWarningLog(const char* zText);
