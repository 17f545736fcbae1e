// The user's locale and the local clock for the Win32 stand-ins. The engine only asks for the
// English name of the user's country; POSIX locales carry a territory code ("de_DE.UTF-8"),
// which one table turns into that name.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "platform/win32/win32.h"

// Territory code (ISO 3166, upper case) to English country name. The United States is "USA":
// that is the text the engine compares against.
static const struct {
    const char* zCode;
    const char* zName;
} locale_atCountries[] = {
    {"AR", "Argentina"},      {"AT", "Austria"},        {"AU", "Australia"},
    {"BE", "Belgium"},        {"BG", "Bulgaria"},       {"BR", "Brazil"},
    {"CA", "Canada"},         {"CH", "Switzerland"},    {"CL", "Chile"},
    {"CN", "China"},          {"CZ", "Czech Republic"}, {"DE", "Germany"},
    {"DK", "Denmark"},        {"EE", "Estonia"},        {"EG", "Egypt"},
    {"ES", "Spain"},          {"FI", "Finland"},        {"FR", "France"},
    {"GB", "United Kingdom"}, {"GR", "Greece"},         {"HK", "Hong Kong"},
    {"HR", "Croatia"},        {"HU", "Hungary"},        {"ID", "Indonesia"},
    {"IE", "Ireland"},        {"IL", "Israel"},         {"IN", "India"},
    {"IS", "Iceland"},        {"IT", "Italy"},          {"JP", "Japan"},
    {"KR", "Korea"},          {"LI", "Liechtenstein"},  {"LT", "Lithuania"},
    {"LU", "Luxembourg"},     {"LV", "Latvia"},         {"MX", "Mexico"},
    {"MY", "Malaysia"},       {"NL", "Netherlands"},    {"NO", "Norway"},
    {"NZ", "New Zealand"},    {"PH", "Philippines"},    {"PL", "Poland"},
    {"PT", "Portugal"},       {"RO", "Romania"},        {"RS", "Serbia"},
    {"RU", "Russia"},         {"SA", "Saudi Arabia"},   {"SE", "Sweden"},
    {"SG", "Singapore"},      {"SI", "Slovenia"},       {"SK", "Slovakia"},
    {"TH", "Thailand"},       {"TR", "Turkey"},         {"TW", "Taiwan"},
    {"UA", "Ukraine"},        {"US", "USA"},            {"VN", "Vietnam"},
    {"ZA", "South Africa"},
};

const char* Win32_CountryOfLocale(const char* zLocale) {
    if (!zLocale) return nullptr;
    // language[_territory][.codeset][@modifier]: the territory stands between '_' and '.' or '@'.
    const char* pcStart = strchr(zLocale, '_');
    if (!pcStart) return nullptr;
    pcStart++;
    size_t nLength = strcspn(pcStart, ".@");
    if (nLength != 2) return nullptr;
    char zCode[3] = {(char)toupper((unsigned char)pcStart[0]), (char)toupper((unsigned char)pcStart[1]), 0};
    for (const auto& tCountry : locale_atCountries) {
        if (strcmp(tCountry.zCode, zCode) == 0) return tCountry.zName;
    }
    return nullptr;
}

// The locale whose messages the user reads: the first of these variables that is set and not
// empty wins, as for the C library's own choice.
static const char* Locale_GetUserLocale(void) {
    static const char* const azVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* zVariable : azVariables) {
        const char* zValue = getenv(zVariable);
        if (zValue && *zValue) return zValue;
    }
    return nullptr;
}

int GetLocaleInfoA(LCID nLocale, LCTYPE nType, char* zData, int nData) {
    const char* zName = nullptr;
    if (nLocale == LOCALE_USER_DEFAULT && nType == LOCALE_SENGCOUNTRY) zName = Win32_CountryOfLocale(Locale_GetUserLocale());
    int nNeeded = zName ? (int)strlen(zName) + 1 : 0;
    if (nData == 0) return nNeeded;
    if (!zData || nData < 0) return 0;
    if (!zName || nNeeded > nData) {
        zData[0] = 0;
        return 0;
    }
    memcpy(zData, zName, (size_t)nNeeded);
    return nNeeded;
}

void GetLocalTime(SYSTEMTIME* ptTime) {
    struct timeval tNow;
    gettimeofday(&tNow, nullptr);
    time_t nSeconds = tNow.tv_sec;
    struct tm tLocal;
    localtime_r(&nSeconds, &tLocal);
    ptTime->wYear = (unsigned short)(tLocal.tm_year + 1900);
    ptTime->wMonth = (unsigned short)(tLocal.tm_mon + 1);
    ptTime->wDayOfWeek = (unsigned short)tLocal.tm_wday;
    ptTime->wDay = (unsigned short)tLocal.tm_mday;
    ptTime->wHour = (unsigned short)tLocal.tm_hour;
    ptTime->wMinute = (unsigned short)tLocal.tm_min;
    // A leap second reads as second 60 here; the Win32 record never holds it.
    ptTime->wSecond = (unsigned short)(tLocal.tm_sec > 59 ? 59 : tLocal.tm_sec);
    ptTime->wMilliseconds = (unsigned short)(tNow.tv_usec / 1000);
}
