// The application context record and its getters and setters. The host fills it at start-up;
// engine modules only read it through these functions.
#include "base/appcontext.h"

#include "base/error.h"

static struct {
    const char* zCmdLine;
} appcontext;

const char* AppContext_GetCmdLine(void) { return appcontext.zCmdLine; }

void AppContext_SetCmdLine(const char* zCmdLine) {
    QASSERT(zCmdLine);
    appcontext.zCmdLine = zCmdLine;
}
