// The library's hub as a front end sees it: error count, error and message levels with and
// without callbacks, the setters, the command line with its usage text, the setting stacks, the
// option table and the command table.
#include <gtest/gtest.h>

#include <cstring>

#include "converter/zvfile.h"
#include "converter_fixture.h"

namespace {

using ZvMainTest = ConverterTest;

// Runs zvParseCommandLine on the words (argv[0] added).
void ParseCommandLine(std::vector<std::string> tWords) {
    tWords.insert(tWords.begin(), "zarvel");
    std::vector<char*> tArgv;
    for (std::string& zWord : tWords) tArgv.push_back(&zWord[0]);
    zvParseCommandLine((int)tArgv.size(), tArgv.data());
}

TEST_F(ZvMainTest, ErrorIsCountedAtEveryLevelAndPrintedWithoutCallback) {
    zvSetErrorCallback(nullptr);
    struct Case {
        int nLevel;
        bool isPrinted;
        bool isLogged;
    } atCase[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    int nCount = 0;
    for (const Case& tCase : atCase) {
        zvSetErrorLevel(tCase.nLevel);
        ErrorCapture::Warnings().clear();
        testing::internal::CaptureStderr();
        zvError("bad %s %d", "thing", tCase.nLevel);
        std::string zStderr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zvGetNumberOfErrors(), ++nCount);
        std::string zExpected = "\n**ERROR** bad thing " + std::to_string(tCase.nLevel) + "\n\n";
        EXPECT_EQ(zStderr, tCase.isPrinted ? zExpected : std::string()) << tCase.nLevel;
        EXPECT_EQ(!ErrorCapture::Warnings().empty(), tCase.isLogged) << tCase.nLevel;
    }
}

TEST_F(ZvMainTest, ErrorCallbackTakesErrorsEvenAtAbortLevel) {
    zvSetErrorLevel(3);
    zvError("first %d", 1);
    zvError("second");
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "first 1");
    EXPECT_EQ(zvGetNumberOfErrors(), 2);
    // Level 0 stops before the callback, and still counts.
    zvSetErrorLevel(0);
    zvError("third");
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(zvGetNumberOfErrors(), 3);
}

TEST_F(ZvMainTest, AbortLevelWithoutCallbackEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zvSetErrorCallback(nullptr);
    zvSetErrorLevel(3);
    EXPECT_EXIT(zvError("fatal %d", 7), testing::ExitedWithCode(1), "\\*\\*ERROR\\*\\* fatal 7\n\nAborting\\.");
}

TEST_F(ZvMainTest, MessagesShowBelowTheVerbosity) {
    for (int nVerbosity : {0, 2, 5}) {
        zvSetVerbosity(nVerbosity);
        Messages().clear();
        for (int nLevel = 0; nLevel <= 4; nLevel++) zvMessage(nLevel, "%d", nLevel);
        std::string zExpected;
        for (int nLevel = 0; nLevel < nVerbosity && nLevel <= 4; nLevel++) zExpected += std::to_string(nLevel);
        EXPECT_EQ(Messages(), zExpected) << nVerbosity;
    }
    zvSetMessageCallback(nullptr);
    zvSetVerbosity(1);
    testing::internal::CaptureStdout();
    zvMessage(0, "plain %s\n", "text");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain text\n");
}

TEST_F(ZvMainTest, SettersRefuseValuesOutsideTheirRange) {
    zvSetVerbosity(3);
    zvSetTextureFormat(0);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB1555);
    EXPECT_EQ(Messages(), "zvSetTextureFormat() : Illegal or unsupported texture format ignored.");
    zvSetTextureFormat(5);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_RGB565);
    Messages().clear();
    zvSetOutputMode(3);
    EXPECT_EQ(Zarvel_nOutputMode, ZARVEL_PLATFORM_PC_GLIDE);
    EXPECT_EQ(Messages(), "zvSetOutputMode(): Illegal or unsupported output mode ignored.");
    zvSetOutputMode(2);
    EXPECT_EQ(Zarvel_nOutputMode, ZARVEL_PLATFORM_DREAMCAST);
    zvSetVerbosity(-4);
    EXPECT_EQ(Zarvel_nVerbosity, -4);
    zvSetTransparency(0);
    zvSetTransparentColour(0xFF00FF);
    zvSetDithering(0);
    zvSetAutoMipmap(0);
    EXPECT_EQ(Zarvel_nTransparency, 0);
    EXPECT_EQ(Zarvel_nTransparentColour, 0xFF00FF);
    EXPECT_EQ(Zarvel_nDither, 0);
    EXPECT_EQ(Zarvel_nAutoMipMap, 0);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvMainTest, PathsIgnoreNullAreCutAndReadBackNormalised) {
    zvSetInputPath("in");
    zvSetInputPath(nullptr);
    EXPECT_STREQ(zvGetInputPath(), "in/");
    zvSetInputPath(std::string(600, 'a').c_str());
    EXPECT_EQ(strlen(zvGetInputPath()), 511u);
    zvSetOutputPath("out\\tex");
    EXPECT_STREQ(zvGetOutputPath(), "out/tex/");
    EXPECT_STREQ(zvGetTempPath(), "temp/");
    zvSetTempPath("c:\\tmp");
    EXPECT_STREQ(ZvFile_GetTempPathBuffer(), "c:/tmp/");
}

TEST_F(ZvMainTest, MallocAndFreeGoThroughTheCallbacksWhenSet) {
    void* pxBlock = zvMalloc(100);
    ASSERT_NE(pxBlock, nullptr);
    zvFree(pxBlock);
    static int nAllocs, nFrees;
    static char aBuffer[64];
    zvSetMallocCallback([](unsigned int nSize) -> void* {
        nAllocs += (int)nSize;
        return aBuffer;
    });
    zvSetFreeCallback([](void* pxFreed) { nFrees += pxFreed == aBuffer; });
    EXPECT_EQ(zvMalloc(12), aBuffer);
    zvFree(aBuffer);
    EXPECT_EQ(nAllocs, 12);
    EXPECT_EQ(nFrees, 1);
}

TEST_F(ZvMainTest, HelpOrNoArgumentPrintsUsageAndRunsNothing) {
    for (std::vector<std::string> tWords : {std::vector<std::string>{"-help"}, std::vector<std::string>{}}) {
        Messages().clear();
        ParseCommandLine(tWords);
        EXPECT_NE(Messages().find("\r\nZarvel 3.4 Usage:\r\nZARVEL [options] <filename>\r\n"), std::string::npos);
        EXPECT_NE(Messages().find("  -AutoMipMap=<[ON]|[OFF]>"), std::string::npos);
        EXPECT_NE(Messages().find("All options are case-sensitive.\r\n"), std::string::npos);
        EXPECT_EQ(Messages().find("Total errors"), std::string::npos);
        EXPECT_NE(Messages().find("Finished.\r\n"), std::string::npos);
    }
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvMainTest, NoExecNeitherRunsTheScriptNorPrintsUsage) {
    ParseCommandLine({"-noexec", "missing.qsc"});
    EXPECT_EQ(Messages().find("Usage"), std::string::npos);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    std::string zSeparator(79, '-');
    EXPECT_EQ(Messages(), zSeparator + "\r\n" + zSeparator + "\r\nFinished.\r\n");
}

TEST_F(ZvMainTest, UnknownOptionsAreSkippedWithAWarning) {
    ParseCommandLine({"-Foo=1", "-Foo", "-verbosity=5", "-noexec"});
    std::string zSeparator = std::string(79, '-') + "\r\n";
    EXPECT_EQ(Messages(), zSeparator +
                              "Option ignored: -Foo=1\r\n"
                              "Option ignored: -Foo\r\n"
                              "Option ignored: -verbosity=5\r\n" +
                              zSeparator + "Finished.\r\n");
    EXPECT_EQ(Zarvel_nVerbosity, 2);
}

TEST_F(ZvMainTest, PlainArgumentsJoinIntoOneScriptNameAndMissingScriptIsCounted) {
    ParseCommandLine({"a", "b.qsc"});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Zarvel: Failed to load script: 'ab.qsc'.");
    EXPECT_NE(Messages().find("Total errors: 1\nFinished.\r\n"), std::string::npos);
}

TEST_F(ZvMainTest, SlashBeginsAnOptionUnlessItNamesAnExistingFile) {
    ParseCommandLine({"/Verbosity=5", "-noexec"});
    EXPECT_NE(Messages().find("Verbosity=5;\r\n"), std::string::npos);
    EXPECT_EQ(Zarvel_nVerbosity, 5);

    Put("script.qsc", "zvTest(17);\n");
    std::string zScript = zDir + "/script.qsc";
    Messages().clear();
    ParseCommandLine({zScript});
    EXPECT_EQ(Messages().find("Option ignored"), std::string::npos);
    EXPECT_NE(Messages().find("17\r\n"), std::string::npos);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvMainTest, StringOptionValueIsEscapedForTheScriptString) {
    ParseCommandLine({"-InputPath=c:\\data\"x", "-noexec"});
    EXPECT_NE(Messages().find("InputPath=\"c:\\\\data\\\"x\";\r\n"), std::string::npos) << Messages();
    EXPECT_STREQ(ZvFile_GetInputPathBuffer(), "c:\\data\"x");
}

TEST_F(ZvMainTest, NamesWrittenIntoAScriptArriveAsTheyWere) {
    const char* zName = "dir\\sub \"quoted\"\\\");Exec(\"x";
    std::string zScript = "// This file is machine generated\nInputPath = ";
    Zarvel_AppendScriptString(&zScript, zName);
    zScript += ";\n";
    Put("generated.qsc", zScript);
    zvExecuteScript("LOCAL:generated.qsc");
    EXPECT_EQ(zvGetNumberOfErrors(), 0) << (Errors().empty() ? "" : Errors()[0]);
    EXPECT_STREQ(ZvFile_GetInputPathBuffer(), zName);
}

TEST_F(ZvMainTest, LongHelpIsWrappedWithIndentedContinuationLines) {
    ParseCommandLine({"-?"});
    // The widest option head is "ConversionMode=<[ARGB1555]|[...]>" (33), so W is 34.
    const size_t nWidth = 34;
    std::istringstream tLines(Messages());
    std::string zLine, zHelp;
    bool isInErrorLevel = false;
    while (std::getline(tLines, zLine)) {
        if (!zLine.empty() && zLine.back() == '\r') zLine.pop_back();
        if (zLine.rfind("  -ErrorLevel=[0..3]", 0) == 0) {
            isInErrorLevel = true;
            ASSERT_EQ(zLine.substr(3 + nWidth, 2), ": ");
            zHelp = zLine.substr(3 + nWidth + 2);
            EXPECT_LE(zHelp.size() + nWidth, 74u);
            continue;
        }
        if (!isInErrorLevel) continue;
        if (zLine.rfind(std::string(nWidth + 4, ' '), 0) != 0) break;
        std::string zPart = zLine.substr(nWidth + 4);
        ASSERT_NE(zPart[0], ' ');
        EXPECT_LE(zPart.size() + nWidth, 74u);
        zHelp += " " + zPart;
    }
    EXPECT_EQ(zHelp,
              "Set converter error level. 0 : Ignore all errors. 1 : Print all errors to (stderr). 2 : Display "
              "error message box. 3 : Abort");
}

TEST_F(ZvMainTest, AllAndNoneDecideTheUpToDateCheck) {
    ParseCommandLine({"-none", "-noexec"});
    EXPECT_TRUE(ZvFile_IsUpToDate("LOCAL:nothing.tga", "LOCAL:nothing.tex"));
    ZvFile_SetBuildNoFiles(0);
    Put("a.tga", "a");
    Put("a.tex", "b");
    ParseCommandLine({"-all", "-noexec"});
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:a.tga", "LOCAL:a.tex"));
}

TEST_F(ZvMainTest, RepeatedCommandLinesKeepTheOptionTable) {
    ParseCommandLine({"-noexec"});
    int32 nOptions = Zarvel_GetOptionCount();
    for (int i = 0; i < 40; i++) ParseCommandLine({"-noexec"});
    EXPECT_EQ(Zarvel_GetOptionCount(), nOptions);
}

TEST_F(ZvMainTest, SettingStacksRestoreInOrderAndRefuseOverflow) {
    for (int32 i = 0; i < ZARVEL_STACK_SIZE; i++) Zarvel_PushAutoMipMap(100 + i);
    EXPECT_EQ(Zarvel_nAutoMipMap, 115);
    EXPECT_THROW(Zarvel_PushAutoMipMap(0), ErrorExit);
    EXPECT_EQ(Zarvel_nAutoMipMap, 115);
    for (int32 i = 0; i < ZARVEL_STACK_SIZE; i++) Zarvel_PopAutoMipMap();
    EXPECT_EQ(Zarvel_nAutoMipMap, 1);
    EXPECT_THROW(Zarvel_PopAutoMipMap(), ErrorExit);

    Zarvel_PushImageConversionMode(ZARVEL_FORMAT_ARGB8888);
    Zarvel_PushTextureScaleFactor(3);
    Zarvel_PushEqualCheckEnabled(1);
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB8888);
    EXPECT_EQ(Zarvel_nTextureScaleFactor, 3);
    EXPECT_EQ(Zarvel_nEqualTileCheck, 1);
    Zarvel_PopEqualCheckEnabled();
    Zarvel_PopTextureScaleFactor();
    Zarvel_PopImageConversionMode();
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB1555);
    EXPECT_EQ(Zarvel_nTextureScaleFactor, 5);
    EXPECT_EQ(Zarvel_nEqualTileCheck, 0);
}

TEST_F(ZvMainTest, OptionTableRefusesBadOptions) {
    int32 nValue = 0;
    EXPECT_THROW(zvNewOption(nullptr, nullptr, nullptr, 1, &nValue, 4), ErrorExit);
    EXPECT_THROW(zvNewOption("NoData", nullptr, nullptr, 1, nullptr, 4), ErrorExit);
    EXPECT_THROW(zvNewOption("NoSize", nullptr, nullptr, 2, &nValue, 0), ErrorExit);
    EXPECT_THROW(zvNewOption("BadType", nullptr, nullptr, 7, &nValue, 4), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Illegal option type."), std::string::npos);
    int32 nOptions = Zarvel_GetOptionCount();
    EXPECT_THROW(
        {
            for (int32 i = nOptions; i <= ZARVEL_MAXOPTIONS; i++) zvNewOption("Flag", nullptr, nullptr, 0, &nValue, 4);
        },
        ErrorExit);
    EXPECT_EQ(Zarvel_GetOptionCount(), ZARVEL_MAXOPTIONS);
}

TEST_F(ZvMainTest, EveryCommandAndConstantIsRegistered) {
    ASSERT_GT(Zarvel_GetCommandCount(), 100);
    for (int32 i = 0; i < Zarvel_GetCommandCount(); i++) {
        int32 nArguments = 0;
        const char* zName = Zarvel_GetCommandName(i, &nArguments);
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(zName, &ptSymbol)) << zName;
        EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_FUNCTION) << zName;
        EXPECT_EQ(ptSymbol->nSize, nArguments) << zName;
    }
    EXPECT_EQ(Zarvel_GetCommandName(Zarvel_GetCommandCount(), nullptr), nullptr);
    struct {
        const char* zName;
        int32 nValue;
    } atConstant[] = {{"Palette4", 0}, {"Palette8", 1},    {"RGB16", 2},      {"ARGB16", 2},    {"ARGB1555", 2},
                      {"ARGB32", 3},   {"ARGB8888", 3},    {"ARGB4444", 4},   {"RGB565", 5},    {"Intensity8", 6},
                      {"Bumpmap", 7},  {"PC_Glide", 0},    {"PC_Software", 1}, {"Dreamcast", 2}, {"PSX", 3},
                      {"N64", 4},      {"TRANSPARENCY_FIRSTPIXEL", 2}};
    for (const auto& tConstant : atConstant) {
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(tConstant.zName, &ptSymbol)) << tConstant.zName;
        ScriptValue tValue{};
        EXPECT_EQ(ptSymbol->pfFunction(&tValue, ptSymbol->pxData, nullptr)->nValue, tConstant.nValue);
    }
    for (const char* zVariable : {"Debug", "SemiTransparency", "EqualTileCheck", "FlipTileCheck", "OutputMode",
                                  "InputPath", "TransparencySource", "UpToDateCheck"}) {
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(zVariable, &ptSymbol)) << zVariable;
        EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_VARIABLE) << zVariable;
    }
}

TEST_F(ZvMainTest, CommandNotYetBuiltReportsItsName) {
    ScriptSymbol* ptSymbol = nullptr;
    ASSERT_TRUE(Symbol_Find("MakePalette", &ptSymbol));
    ScriptArgList tArgs{};
    ScriptValue tValue{};
    ptSymbol->pfFunction(&tValue, ptSymbol->pxData, &tArgs);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "MakePalette(): This command is not part of this build of the library.");
    EXPECT_EQ(zvGetNumberOfErrors(), 1);
}

TEST_F(ZvMainTest, ScriptRunsCommandsAndLoadsOtherScripts) {
    Put("inner.qsc", "zvTest(4, 5);\n");
    Put("outer.qsc", "zvTest(1+2);\nLoadScript(\"inner.qsc\");\n");
    zvExecuteScript("LOCAL:outer.qsc");
    EXPECT_EQ(Messages(), "3\r\n4\r\n5\r\n");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvMainTest, ScriptThatLoadsItselfStopsWithAnErrorInsteadOfOverflowing) {
    Put("self.qsc", "zvTest(1);\nLoadScript(\"self.qsc\");\nzvTest(2);\n");
    zvExecuteScript("LOCAL:self.qsc");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Zarvel: Scripts nested too deeply: 'self.qsc'.");
    // Every level ran its statements before and after the refused load.
    std::string zExpected;
    for (int i = 0; i < 32; i++) zExpected = "1\r\n" + zExpected + "2\r\n";
    EXPECT_EQ(Messages(), zExpected);
    // The depth is counted down again: the next script runs as usual.
    Put("plain.qsc", "zvTest(3);\n");
    Messages().clear();
    zvExecuteScript("LOCAL:plain.qsc");
    EXPECT_EQ(Messages(), "3\r\n");
}

TEST_F(ZvMainTest, ConverterScriptSetsOptionsConvertsAndStartsPrograms) {
    Put("pic.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18) + "\x30\x20\x10");
    Put("convert.qsc",
        "ConversionMode = ARGB8888;\n"
        "OutputPath = \"out\";\n"
        "MakeTGA(\"pic.tga\", \"pic.tga\");\n"
        "Exec(\"sh -c \\\"echo started > started.txt\\\"\");\n"
        "MakePalette(\"a\", \"b\");\n");
    zvExecuteScript("LOCAL:convert.qsc");
    EXPECT_EQ(Zarvel_nConversionMode, ZARVEL_FORMAT_ARGB8888);
    EXPECT_EQ(Get("out/pic.tga").size(), 18u + 4u);
    EXPECT_EQ(Get("started.txt"), "started\n");
    // The one command not built yet says so, and only it.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "MakePalette(): This command is not part of this build of the library.");
}

}  // namespace
