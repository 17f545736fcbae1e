/*
 * Drives the application context, one process-wide set of values behind setters and getters, and
 * checks what each setter stores, derives or cuts off. Because that state outlives a test, the
 * tests end by putting back fields that later ones would otherwise inherit. The country is also
 * read from the environment when AppContext_Init runs, so those tests first set up the locale
 * variables and then call Init. Some behaviour differs by build flavour, and Q_CHECKING selects
 * which of the flavour tests are compiled.
 */
#include "base/appcontext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/error_capture.h"

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
    // All three old values are saved before the first one is changed. A null argument removes its
    // variable, while "" leaves it set but empty, and the cases rely on that difference.
    LocaleEnvironment(const char* zAll, const char* zMessages, const char* zLang) {
        for (int i = 0; i < 3; i++) {
            const char* zOld = getenv(azNames[i]);
            // An empty saved text could mean unset or set to nothing, so this flag keeps the two
            // apart for the destructor. The value itself is copied because a later setenv may
            // invalidate the pointer getenv returned.
            aisSet[i] = zOld != nullptr;
            if (zOld) azOld[i] = zOld;
        }
        Set("LC_ALL", zAll);
        Set("LC_MESSAGES", zMessages);
        Set("LANG", zLang);
    }
    ~LocaleEnvironment() {
        // A variable that did not exist before is removed again rather than left behind as an
        // empty one.
        for (int i = 0; i < 3; i++) Set(azNames[i], aisSet[i] ? azOld[i].c_str() : nullptr);
    }

private:
    static void Set(const char* zName, const char* zValue) {
        if (zValue) setenv(zName, zValue, 1);
        else unsetenv(zName);
    }
    // The index into this array is also the index into azOld and aisSet, so the three must stay in
    // step.
    const char* azNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string azOld[3];
    bool aisSet[3] = {};
};

// The first variable that is neither unset nor empty decides, in the order LC_ALL, LC_MESSAGES,
// LANG. "C" in LC_ALL therefore ends the search with no country, although LANG names Germany.
TEST(AppContext, CountryComesFromTheUserLocale) {
    struct Case {
        const char* zAll;
        const char* zMessages;
        const char* zLang;
        const char* zCountry;
    };
    // The region is the part after the underscore, up to a dot or an at sign, in either letter
    // case: "de_at.ISO-8859-1@euro" yields "at" and so Austria. A region that is not known, such
    // as QQ or 419, leaves the country empty.
    const Case atCases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "Germany"},
        {nullptr, nullptr, "de_at.ISO-8859-1@euro", "Austria"},
        {nullptr, nullptr, "fr_FR@euro", "France"},
        {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "USA"},
        {"", "en_GB.UTF-8", "fr_FR.UTF-8", "United Kingdom"},
        {nullptr, "", "pt_BR", "Brazil"},
        {"C", nullptr, "de_DE.UTF-8", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "xx_QQ.UTF-8", ""},
        {nullptr, nullptr, "es_419.UTF-8", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& tCase : atCases) {
        // Lives for one pass of the loop, so the real environment is back before the next case
        // saves it.
        LocaleEnvironment tEnvironment(tCase.zAll, tCase.zMessages, tCase.zLang);
        // The country must be empty before Init, since the checking flavour keeps one that is
        // already set.
        AppContext_SetCountry("");
        AppContext_SetGermany(0);
        AppContext_Init();
        EXPECT_STREQ(AppContext_GetCountry(), tCase.zCountry) << (tCase.zLang ? tCase.zLang : "(none)");
    }
    AppContext_SetCountry("");
    AppContext_SetGermany(0);
}

#if Q_CHECKING
TEST(AppContextChecking, GermanySetsItsFlagAndAKnownCountryStays) {
    LocaleEnvironment tEnvironment("de_DE.UTF-8", nullptr, nullptr);
    AppContext_SetCountry("");
    AppContext_SetGermany(0);
    AppContext_Init();
    EXPECT_TRUE(AppContext_IsGermany());
    // A country that the host already set is not read again.
    AppContext_SetCountry("usa");
    // With the flag cleared and the country preset, the second Init must leave both alone,
    // although the locale still says Germany.
    AppContext_SetGermany(0);
    AppContext_Init();
    EXPECT_STREQ(AppContext_GetCountry(), "usa");
    EXPECT_FALSE(AppContext_IsGermany());
    // The comparison ignores letter case but covers the whole text: "usa" matches, "USA of course"
    // does not.
    EXPECT_TRUE(AppContext_IsUSA());
    AppContext_SetCountry("USA of course");
    EXPECT_FALSE(AppContext_IsUSA());
    AppContext_SetCountry("");
}

// Each call has a single bad argument, so the expression found in the latest fatal message can be
// tied to that argument.
TEST(AppContextChecking, RegistryArgumentsAreAssertions) {
    ErrorCapture tCapture;
    char zBuffer[8] = "x";
    EXPECT_THROW(AppContext_ReadRegistryString("Software", "Key", zBuffer, 0), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'nLength > 0'"), std::string::npos);
    EXPECT_THROW(AppContext_ReadRegistryString("", "Key", zBuffer, sizeof(zBuffer)), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'strlen(zDir) > 0'"), std::string::npos);
    EXPECT_THROW(AppContext_ReadRegistryString("Software", "", zBuffer, sizeof(zBuffer)), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Expression 'strlen(zKey) > 0'"), std::string::npos);
}
#else
// Starting from "USA" proves that Init overwrites a country already set. Both country questions
// answer no in this flavour, even when the stored text matches.
TEST(AppContextGame, CountryIsAlwaysReadAndNeverSetsTheFlag) {
    LocaleEnvironment tEnvironment("de_DE.UTF-8", nullptr, nullptr);
    AppContext_SetCountry("USA");
    AppContext_SetGermany(0);
    AppContext_Init();
    EXPECT_STREQ(AppContext_GetCountry(), "Germany");
    EXPECT_FALSE(AppContext_IsGermany());
    AppContext_SetCountry("USA");
    EXPECT_FALSE(AppContext_IsUSA());
    AppContext_SetCountry("");
}

TEST(AppContextGame, TrackNumber) {
    AppContext_SetTrack(7);
    EXPECT_EQ(AppContext_GetTrack(), 7);
    AppContext_SetTrack(0);
}
#endif

TEST(AppContext, RegistryReadFailsWithAnEmptyText) {
    // Filled beforehand so that a failed read which left the buffer untouched would be noticed.
    char zBuffer[16] = "old value";
    AppContext_ReadRegistryString("SOFTWARE\\Tervolm", "InstallPath", zBuffer, sizeof(zBuffer));
    EXPECT_STREQ(zBuffer, "");
}

TEST(AppContext, TextFieldsAreCutToFit) {
    struct Case {
        void (*pfSet)(const char*);
        const char* (*pfGet)(void);
        // Characters that survive, not counting the terminating zero.
        size_t nKept;
    };
    const Case atCases[] = {
        {AppContext_SetIP, AppContext_GetIP, 15},
        {AppContext_SetPlayerName, AppContext_GetPlayerName, 63},
        {AppContext_SetPassword, AppContext_GetPassword, 63},
        {AppContext_SetCountry, AppContext_GetCountry, 255},
    };
    for (const Case& tCase : atCases) {
        // A text of exactly nKept characters must come back whole, and three more must change
        // nothing: for the IP field, 18 characters go in and 15 come out. Null then empties the
        // field.
        std::string zExact(tCase.nKept, 'a');
        tCase.pfSet(zExact.c_str());
        EXPECT_EQ(std::string(tCase.pfGet()), zExact);
        tCase.pfSet((zExact + "bcd").c_str());
        EXPECT_EQ(std::string(tCase.pfGet()), zExact);
        tCase.pfSet("short");
        EXPECT_STREQ(tCase.pfGet(), "short");
        tCase.pfSet(nullptr);
        EXPECT_STREQ(tCase.pfGet(), "");
    }
}

// A client needs a port above zero and an address that is not empty. The form of the address plays
// no part, as port 1 with "a" shows.
TEST(AppContext, ClientNeedsAPortAndAnAddress) {
    struct Case {
        int32 nPort;
        const char* zIP;
        bool isClient;
    };
    const Case atCases[] = {
        {26001, "127.0.0.2", true}, {1, "a", true},  {0, "127.0.0.2", false},
        {-1, "127.0.0.2", false},   {26001, "", false},
    };
    for (const Case& tCase : atCases) {
        AppContext_SetPort(tCase.nPort);
        AppContext_SetIP(tCase.zIP);
        EXPECT_EQ(AppContext_IsClient() != 0, tCase.isClient) << tCase.nPort << " " << tCase.zIP;
    }
    AppContext_SetPort(-1);
    AppContext_SetIP("");
}

TEST(AppContext, SwitchesAreOnWhenAllowedAndNotOff) {
    struct Pair {
        void (*pfAllow)(int);
        void (*pfOff)(int);
        int (*pfIsOn)(void);
    };
    const Pair atPairs[] = {
        {AppContext_SetLightmapCalcAllowed, AppContext_SetLightmapCalcOff, AppContext_IsLightmapCalcOn},
        {AppContext_SetTerrainLightmapCalcAllowed, AppContext_SetTerrainLightmapCalcOff, AppContext_IsTerrainLightmapCalcOn},
    };
    // Runs through all four combinations; only allowed = 1 with off = 0 may report on. The pair is
    // left at 0 and 0 afterwards.
    for (const Pair& tPair : atPairs) {
        for (int isAllowed = 0; isAllowed < 2; isAllowed++) {
            for (int isOff = 0; isOff < 2; isOff++) {
                tPair.pfAllow(isAllowed);
                tPair.pfOff(isOff);
                EXPECT_EQ(tPair.pfIsOn() != 0, isAllowed && !isOff);
            }
        }
        tPair.pfAllow(0);
        tPair.pfOff(0);
    }
}

TEST(AppContext, DisplayIsOnByDefaultAndADedicatedServerHasNone) {
    // Reads the initial value, so it holds only while no earlier test in the process has left the
    // display off.
    EXPECT_TRUE(AppContext_IsDisplayEnabled());
    AppContext_SetDisplayEnabled(0);
    EXPECT_FALSE(AppContext_IsDisplayEnabled());
    AppContext_SetDisplayEnabled(1);
    AppContext_SetDedicatedServer(0);
    EXPECT_TRUE(AppContext_IsDisplayEnabled());
    // Becoming a dedicated server turns the display off as a side effect. Clearing the flag does
    // not turn it on again, which is why the test ends with an explicit SetDisplayEnabled(1).
    AppContext_SetDedicatedServer(1);
    EXPECT_TRUE(AppContext_IsDedicatedServer());
    EXPECT_FALSE(AppContext_IsDisplayEnabled());
    AppContext_SetDedicatedServer(0);
    EXPECT_FALSE(AppContext_IsDisplayEnabled());
    AppContext_SetDisplayEnabled(1);
}

// The callback is a plain function, so it leaves its record in these statics for the test to read.
static int appcontext_test_nCalls;
static int appcontext_test_isLast;
static void* appcontext_test_pLastData;
static void OnActivate(int isActive, void* pUserData) {
    appcontext_test_nCalls++;
    appcontext_test_isLast = isActive;
    appcontext_test_pLastData = pUserData;
}

TEST(AppContext, ActivationCallsTheCallbackUntilInitOrExitClearsIt) {
    int nData = 0;
    appcontext_test_nCalls = 0;
    AppContext_SetActive(1);  // no callback yet
    EXPECT_EQ(appcontext_test_nCalls, 0);
    AppContext_SetActivateCallback(OnActivate, &nData);
    AppContext_SetActive(0);
    EXPECT_FALSE(AppContext_IsActive());
    EXPECT_EQ(appcontext_test_nCalls, 1);
    EXPECT_EQ(appcontext_test_isLast, 0);
    EXPECT_EQ(appcontext_test_pLastData, &nData);
    // Exit drops the callback, so the count stays at 1 through the next SetActive. The callback is
    // then installed a second time to show that Init drops it too.
    AppContext_Exit();
    AppContext_SetActive(1);
    EXPECT_EQ(appcontext_test_nCalls, 1);
    AppContext_SetActivateCallback(OnActivate, nullptr);
    AppContext_Init();
    AppContext_SetActive(1);
    EXPECT_EQ(appcontext_test_nCalls, 1);
    EXPECT_TRUE(AppContext_IsActive());
    // Init has read a country from the machine's own locale, so it is cleared here.
    AppContext_SetCountry("");
}

TEST(AppContext, NamesAndFlagsKeepWhatWasSet) {
    static const char zCmdLine[] = "zul2.exe Editor";
    AppContext_SetCmdLine(zCmdLine);
    AppContext_SetConfigFile("filesys.cfg");
    AppContext_SetLogFile("zarvel.log");
    // Compares addresses, not text: the context hands back the very pointer it was given, so a
    // command line must outlive its use there.
    EXPECT_EQ(AppContext_GetCmdLine(), zCmdLine);
    EXPECT_STREQ(AppContext_GetConfigFile(), "filesys.cfg");
    EXPECT_STREQ(AppContext_GetLogFile(), "zarvel.log");

    // Without a window the name is only stored; with one it retitles the window through the
    // title function the host installed.
    static std::vector<std::pair<HWND, std::string>> atTitles;
    // A lambda without captures can serve as a plain function pointer; it still reaches atTitles
    // because that vector is static.
    AppContext_SetTitleFunction([](HWND hWnd, const char* zTitle) {
        atTitles.push_back({hWnd, zTitle});
        return 1;
    });
    AppContext_SetWindow(nullptr);
    AppContext_SetAppName("Tervolm");
    EXPECT_STREQ(AppContext_GetAppName(), "Tervolm");
    EXPECT_TRUE(atTitles.empty());
    int nWindow = 0;
    AppContext_SetWindow(&nWindow);
    EXPECT_EQ(AppContext_GetWindow(), (HWND)&nWindow);
    AppContext_SetAppName("ZUL2 - Tarnwake");
    ASSERT_EQ(atTitles.size(), 1u);
    EXPECT_EQ(atTitles[0].first, (HWND)&nWindow);
    EXPECT_EQ(atTitles[0].second, "ZUL2 - Tarnwake");
    AppContext_SetTitleFunction(nullptr);
    AppContext_SetAppName("Tervolm");  // no function: only stored
    EXPECT_EQ(atTitles.size(), 1u);
    AppContext_SetWindow(nullptr);

    struct Flag {
        void (*pfSet)(int);
        int (*pfGet)(void);
    };
    const Flag atFlags[] = {
        {AppContext_SetGermany, AppContext_IsGermany},       {AppContext_SetWinInput, AppContext_IsWinInput},
        {AppContext_SetUseCompiledScripts, AppContext_UseCompiledScripts},
        {AppContext_SetQVMOnly, AppContext_IsQVMOnly},       {AppContext_SetDebugBreak, AppContext_IsDebugBreak},
        {AppContext_SetFullscreen, AppContext_IsFullscreen}, {AppContext_SetEditor, AppContext_IsEditor},
        {AppContext_SetIntro, AppContext_IsIntro},           {AppContext_SetServer, AppContext_IsServer},
    };
    // Going to 1 and back to 0 shows that the getter follows its setter both ways, and leaves the
    // flags cleared.
    for (const Flag& tFlag : atFlags) {
        tFlag.pfSet(1);
        EXPECT_TRUE(tFlag.pfGet());
        tFlag.pfSet(0);
        EXPECT_FALSE(tFlag.pfGet());
    }
    AppContext_SetZbias(2);
    EXPECT_EQ(AppContext_GetZbias(), 2);
    AppContext_SetZbias(0);
    int nInstance = 0;
    AppContext_SetInstance(&nInstance);
    EXPECT_EQ(AppContext_GetInstance(), (HINSTANCE)&nInstance);
    AppContext_SetInstance(nullptr);
    AppContext_SetCmdLine("");
}
