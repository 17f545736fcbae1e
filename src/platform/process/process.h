// Starting programs and loading libraries, as the converter and its front end need them: a
// command line in the Windows form (program name first, arguments split by the Windows quoting
// rules) is started directly, without a shell, and waited for; a shared library is loaded into
// this process and its exported functions are looked up by name.
#pragma once

#include <string>
#include <vector>

// Splits a command line by the Windows rules. The program name (first word) ends at the first
// blank or tab, or runs between double quotes without escapes. In the arguments, blanks and tabs
// separate words outside quotes; 2n backslashes before a double quote give n backslashes and the
// quote opens or closes quoting, 2n+1 give n backslashes and a literal quote; backslashes before
// anything else stay as they are; inside quotes, two double quotes give one literal quote.
std::vector<std::string> Process_SplitCommandLine(const char* zCommandLine);

// Starts the command line as a new program (searched on PATH when it names no folder), with no
// shell and only the standard streams inherited, and waits without time limit until it ends.
// Returns false when the command line is empty or the program cannot be started; *pnExitCode
// (when given) gets the exit code, or 128 + the signal number when a signal ended it.
bool Process_Run(const char* zCommandLine, int* pnExitCode);

// A program started without waiting for it (its process id; 0 for none).
typedef int ProcessHandle;
// Starts the command line as a new program, with no shell and only the standard streams
// inherited, and returns at once. A program named without a folder is looked for where the
// platform's process start looks: the folder of the running program, the working folder, then
// PATH. Returns 0 when the command line is empty or the program cannot be started.
ProcessHandle Process_Start(const char* zCommandLine);
// Waits up to nMilliseconds (negative: without limit) for the program to end. Returns 1 when it
// has ended (*pnExitCode, when given, as Process_Run gives it; the handle is then spent), 0 when
// it still runs, -1 for a handle that is not a running child.
int Process_Wait(ProcessHandle hProcess, int nMilliseconds, int* pnExitCode);
// Asks the program to end (SIGTERM), as a close request does.
void Process_Terminate(ProcessHandle hProcess);

// A loaded shared library; null when it cannot be loaded (Process_GetLibraryError tells why).
typedef void* ProcessLibrary;
ProcessLibrary Process_LoadLibrary(const char* zPath);
// The exported function of that name, or null.
void* Process_GetProcAddress(ProcessLibrary hLibrary, const char* zName);
// Unloads the library (its unload functions run now).
void Process_FreeLibrary(ProcessLibrary hLibrary);
// The text of the last load failure.
const char* Process_GetLibraryError(void);
// The path of the shared library (or program) whose code holds pxAddress; "" when unknown.
std::string Process_GetLibraryPathOf(const void* pxAddress);
// The folder of the running program, ending in "/" ("" when unknown).
std::string Process_GetProgramFolder(void);
// The id of this process, for names that must not meet those of another run at the same time.
int Process_GetId(void);
