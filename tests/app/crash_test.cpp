/*
 * Covers what happens when the program dies: choosing the report's path, turning an address into a
 * symbol name through a linker map, and writing the report itself. The first two run inside the
 * test process. The crashes can't, so a separate victim program is started for each one, and the
 * test then judges how it died and what text it left behind.
 */
#include "app/crash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/mem.h"
#include "support/scratch_folder.h"

// A file of the scratch folder, by its full path (the victim runs elsewhere).
static std::string Here(const std::string& zName) { return (std::filesystem::current_path() / zName).string(); }

TEST(CrashReportPath, ExtensionReplacedOrAppendedNeverThePathItself) {
    const struct {
        const char* zPath;
        const char* zReport;
    } atCases[] = {
        {"C:\\Games\\zul2.exe", "C:\\Games\\zul2.RPT"},
        {"/opt/game/zul2", "/opt/game/zul2.RPT"},  // no extension: the program must survive
        {"/opt/game.v2/zul2", "/opt/game.v2/zul2.RPT"},  // a "." in a folder is no extension
        {"zul2.bin", "zul2.RPT"},
    };
    for (const auto& tCase : atCases) {
        char zReport[CRASH_PATH_SIZE];
        Crash_ReplaceExtension(tCase.zPath, "RPT", zReport, sizeof(zReport));
        EXPECT_STREQ(zReport, tCase.zReport);
    }
    // The path has CRASH_PATH_SIZE - 3 characters and would fit by itself; four more don't. The
    // result is then empty rather than a shortened path, which could name some other file.
    std::string zLong = "/" + std::string(CRASH_PATH_SIZE - 4, 'z');  // no room for ".RPT"
    char zReport[CRASH_PATH_SIZE];
    Crash_ReplaceExtension(zLong.c_str(), "RPT", zReport, sizeof(zReport));
    EXPECT_STREQ(zReport, "");
}

TEST(CrashMapFile, SymbolBeforeTheAddressNamesIt) {
    Mem_Init();
    char zProgram[CRASH_PATH_SIZE];
    // The path stays available after Crash_Uninstall, so the handlers needn't remain in place
    // while the test runs.
    Crash_Install();  // records the program's own path
    Crash_Uninstall();
    ScratchFolder tFolder;
    std::string zMap = Here("test.map");
    std::ofstream(zMap) << " test\n\n  Address         Publics by Value              Rva+Base       Lib:Object\n\n"
                        << " 0001:00000400       _start                     00401400 f   crt:start.obj\n"
                        << " 0001:00001000       _Flow_Run                  00402000 f   app:flow.obj\n"
                        << " 0002:00000010       _g_nData                   00405010     app:flow.obj\n"
                        << " 0001:00002000       _Flow_Draw                 00403000 f   app:flow.obj\n"
                        << "\n Static symbols\n\n"
                        << " 0001:00001800       _Flow_Helper               00402800 f   app:flow.obj\n";
    ASSERT_TRUE(MapFile_Parse(zMap.c_str()));
    // Counted are _start, _Flow_Run, _Flow_Draw and _Flow_Helper; the last comes from the static
    // section, so parsing has to go on past that heading.
    EXPECT_EQ(MapFile_GetCount(), 4);  // the data symbol has no kind flag
    const char* zPath = Crash_GetReportPath();
    // The program's own module path is the report path's stem.
    std::string zOwn(zPath, strlen(zPath) - 4);
    snprintf(zProgram, sizeof(zProgram), "%s", zOwn.c_str());
    char zText[256];
    // Addresses are matched against the offset in the first column, not against Rva+Base: 0x1234 -
    // 0x1000 leaves 0x234 within _Flow_Run.
    ASSERT_TRUE(MapFile_FormatAddress(zProgram, 0x1234, zText, sizeof(zText), 1));
    EXPECT_STREQ(zText, "_Flow_Run + 0x234 (app:flow.obj)");
    // _Flow_Helper at 0x1800 is listed after _Flow_Draw at 0x2000, so the nearest symbol below
    // must be found by address and not by its place in the file.
    ASSERT_TRUE(MapFile_FormatAddress(zProgram, 0x1900, zText, sizeof(zText), 1));
    EXPECT_STREQ(zText, "_Flow_Helper + 0x100 (app:flow.obj)");
    EXPECT_FALSE(MapFile_FormatAddress(zProgram, 0x100, zText, sizeof(zText), 1));  // before every symbol
    // The offset is one that was found above, so it is the foreign module name alone that makes
    // this fail.
    EXPECT_FALSE(MapFile_FormatAddress("/usr/lib/libc.so.6", 0x1234, zText, sizeof(zText), 1));
    MapFile_Free();
    Mem_Exit();
}

// Runs the victim to its death; its exit status, with the report read back.
static int RunVictim(const char* zHow, const std::string& zReport, std::string* pzText,
                     const char* zProgram = CRASH_VICTIM) {
    pid_t nChild = fork();
    if (nChild == 0) {
        int nNull = open("/dev/null", O_WRONLY);
        dup2(nNull, 1);
        execl(zProgram, zProgram, zHow, zReport.c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and the normal exit status makes the WIFSIGNALED checks fail.
        _exit(127);
    }
    int nStatus = 0;
    // The report is read only after the child has ended, when nothing more can be written to it.
    waitpid(nChild, &nStatus, 0);
    *pzText = ScratchFolder::Get(zReport);
    return nStatus;
}

TEST(CrashReport, FatalSignalsWriteTheirReport) {
    ScratchFolder tFolder;
    const struct {
        const char* zHow;
        int nSignal;
        const char* zException;
        const char* zFunction;
    } atCases[] = {
        {"segv", SIGSEGV, "C0000005 ACCESS_VIOLATION", "Victim_WriteThroughNull"},
        {"fpe", SIGFPE, "C0000094 INT_DIVIDE_BY_ZERO", "Victim_DivideByZero"},
        {"stack", SIGSEGV, "C00000FD STACK_OVERFLOW", "Victim_Recurse"},
        {"ill", SIGILL, "C000001D ILLEGAL_INSTRUCTION", "Victim_Trap"},
        {"abort", SIGABRT, "40000015 {Fatal Application Exit}", "abort"},
    };
    for (const auto& tCase : atCases) {
        std::string zReport = Here(std::string(tCase.zHow) + ".RPT");
        std::string zText;
        int nStatus = RunVictim(tCase.zHow, zReport, &zText);
        // An assertion that stops the test, because WTERMSIG means something only for a process
        // killed by a signal.
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << tCase.zHow;
        EXPECT_EQ(WTERMSIG(nStatus), tCase.nSignal) << tCase.zHow;
        EXPECT_EQ(zText.rfind("UNHANDLED EXCEPTION\n\nException code: ", 0), 0u) << zText;
        // The signal alone isn't enough: a write through null and a stack overflow both die of
        // SIGSEGV and differ only in the reported code.
        EXPECT_NE(zText.find(tCase.zException), std::string::npos) << zText;
        EXPECT_NE(zText.find("\nRegisters:\nRAX:"), std::string::npos);
        EXPECT_NE(zText.find("CS:RIP:"), std::string::npos);
        EXPECT_NE(zText.find(tCase.zFunction), std::string::npos) << zText;
        EXPECT_NE(zText.find("crash_victim"), std::string::npos);  // the module list
        // Without 8 characters the unsigned subtraction below would wrap and substr would throw.
        // The closing line shows that the report was written to its end.
        ASSERT_GE(zText.size(), 8u);
        EXPECT_EQ(zText.substr(zText.size() - 8), "\r\nEnd.\r\n") << tCase.zHow;
    }
    // The faulting function is named from the map file beside the program, stripped or not.
    for (const char* zProgram : {CRASH_VICTIM, CRASH_VICTIM_STRIPPED}) {
        std::string zText;
        RunVictim("segv", Here("map.RPT"), &zText, zProgram);
        // The offset after "0x" is left open, since it depends on how the victim was compiled.
        EXPECT_NE(zText.find("DbgMap: Victim_WriteThroughNull + 0x"), std::string::npos) << zText;
    }
}

TEST(CrashReport, UnwritableReportFolderStillLetsTheProgramDie) {
    auto tStart = std::chrono::steady_clock::now();
    std::string zText;
    // A "folder" that is a file: no report can be made there, whoever runs the test.
    std::string zNotAFolder = Here("not-a-folder");
    FILE* pFile = fopen(zNotAFolder.c_str(), "w");
    ASSERT_TRUE(pFile);
    fclose(pFile);
    // The path goes through a regular file as if it were a folder, so opening the report fails,
    // and the victim must still end by its own signal.
    int nStatus = RunVictim("segv", zNotAFolder + "/zul2.RPT", &zText);
    EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGSEGV);
    EXPECT_TRUE(zText.empty());
    // Covers the whole run from start to collected child, so a handler that keeps retrying the
    // file for long would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(10));
}
