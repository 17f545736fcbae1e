// Test support: captures every report of the error module and turns the program's abnormal end
// into an exception, so a fatal error or a failed assertion never ends the test runner.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

// Thrown by the exit handler that ErrorCapture installs.
struct ErrorExit {
    std::string zLast;  // the text of the last fatal report
};

class ErrorCapture {
public:
    ErrorCapture() { Install(); }
    ~ErrorCapture() { Error_ClearHandlers(); }

    // Installs the capture again (after something installed handlers of its own, such as the
    // program's start-up) and forgets what was captured.
    void Install() {
        Error_ClearHandlers();
        Error_SetFatalHandler(&ErrorCapture::OnFatal);
        Error_SetWarningHandler(&ErrorCapture::OnWarning);
        Error_SetMessageHandler(&ErrorCapture::OnMessage);
        Error_SetDebugHandler(&ErrorCapture::OnDebug);
        Error_SetExitHandler(&ErrorCapture::OnExit);
        Error_EnableDebug(1);
        Fatal().clear();
        Warnings().clear();
        Messages().clear();
        Debug().clear();
    }

    static std::vector<std::string>& Fatal() { static std::vector<std::string> v; return v; }
    static std::vector<std::string>& Warnings() { static std::vector<std::string> v; return v; }
    static std::vector<std::string>& Messages() { static std::vector<std::string> v; return v; }
    static std::vector<std::string>& Debug() { static std::vector<std::string> v; return v; }

private:
    static int OnFatal(const char* z) { Fatal().push_back(z); return 0; }
    static int OnWarning(const char* z) { Warnings().push_back(z); return 0; }
    static int OnMessage(const char* z) { Messages().push_back(z); return 0; }
    static int OnDebug(const char* z) { Debug().push_back(z); return 0; }
    static void OnExit() { throw ErrorExit{Fatal().empty() ? std::string() : Fatal().back()}; }
};
