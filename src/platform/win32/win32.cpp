// Win32 stand-ins over POSIX that need no window: the debugger break. The locale and the clock
// are in locale.cpp, the system services in win32_system.cpp.
#include "platform/win32/win32.h"

#include <csignal>

void DebugBreak(void) { raise(SIGTRAP); }
