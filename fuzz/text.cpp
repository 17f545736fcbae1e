// Feeds outside text to the readers of the string utilities, the calendar and the option reader:
// none may read or write past a buffer, whatever the bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/appmain.h"
#include "base/calendar.h"
#include "base/qstring.h"

static void IgnoreValue(const char* zValue) { (void)strlen(zValue); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string zText((const char*)pData, nSize);  // stops at the first zero like any C text
    const char* zInput = zText.c_str();

    // Every token of the text, in both quote modes and with a small buffer that often overflows.
    for (size_t nBufferSize : {size_t(0), size_t(5), size_t(128)}) {
        for (int isStripQuotes = 0; isStripQuotes < 2; isStripQuotes++) {
            std::vector<char> acToken(nBufferSize ? nBufferSize : 1);
            const char* pc = zInput;
            for (int nGuard = 0; *pc && nGuard < 4096; nGuard++) {
                const char* pcNext = pc;
                if (!String_ParseToken(pc, &pcNext, acToken.data(), nBufferSize, isStripQuotes)) pcNext++;
                pc = pcNext;
                while (pc > zInput + zText.size()) pc--;
            }
        }
    }

    std::vector<char> acCopy(zInput, zInput + strlen(zInput) + 1);
    for (char* zToken = String_Tokenize(acCopy.data(), " \r\t\n"); zToken; zToken = String_Tokenize(nullptr, " \r\t\n")) {
        (void)String_ToInt(zToken);
        (void)String_ToFloat(zToken);
    }
    (void)Str_CompareNumeric(zInput, "file10", 1);
    (void)Str_CompareNumeric("a007", zInput, 0);

    Calendar tCalendar;
    Calendar_Parse(&tCalendar, zInput);
    char zBuffer[CALENDAR_TEXT_SIZE];
    Calendar_Format(&tCalendar, zBuffer, sizeof(zBuffer), 1, 1, 1);

    AppMain_ParseCommandLine(zInput, "Port", IgnoreValue);
    return 0;
}
