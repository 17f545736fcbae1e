// Splits arbitrary message texts of level files as a status message does (language keys, comment
// lines, separators) and lays the parts out as its box does: the read position only moves on,
// every part is a text, and the box gets at most ten lines cut, each of them part of the text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "game/options/language.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "../tests/support/startup_prefix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static bool isStarted = false;
    if (!isStarted) {
        // The keys are looked up among the resources: the engine's systems run.
        if (!StartupPrefix::Start("Engine_Startup", "quiet")) abort();
        isStarted = true;
    }
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    float vWidth = (float)pData[0] * 4.0f - 8.0f;  // negative widths too
    std::vector<char> ac(pData + 1, pData + nSize);
    ac.push_back(0);
    StatusMessage tMessage;
    memset(&tMessage, 0, sizeof(tMessage));
    tMessage.zText = ac.data();
    tMessage.isTextKeys = (uint8)(pData[0] & 1);
    StatusMessage_Rewind(&tMessage);
    int32 nLast = -1, nParts = 0;
    while (tMessage.nNextPart >= 0) {
        if (tMessage.nNextPart <= nLast || tMessage.nNextPart >= (int32)ac.size()) __builtin_trap();
        nLast = tMessage.nNextPart;
        StatusMessage_NextPart(&tMessage);
        if (!tMessage.pzCurrentPart) __builtin_trap();
        if (++nParts > (int32)ac.size()) __builtin_trap();
        char az[3][256];
        const char* zPart = tMessage.pzCurrentPart;
        int32 nLength = (int32)strlen(zPart);
        if (nLength > STATUSMESSAGESCREEN_TEXT_SIZE) nLength = STATUSMESSAGESCREEN_TEXT_SIZE;
        int32 nLines = StatusMessageScreen_Layout(zPart, nLength, vWidth, nullptr, nullptr, az);
        if (nLines < 0 || nLines > 10) __builtin_trap();
        for (auto& z : az)
            if (strlen(z) > 255 || (z[0] && !memmem(zPart, (size_t)nLength, z, strlen(z)))) __builtin_trap();
    }
    tMessage.zText = nullptr;
    Language_FreeMissingTexts();  // the keys' stand-ins, made for each new key
    return 0;
}
