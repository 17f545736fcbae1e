// The crash layer's own formatter (it runs in a dying program, without the C library's printf)
// gives what printf gives for every form the report uses, and never writes past its buffer.
#include "platform/crash/crash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define EXPECT_LIKE_PRINTF(zFormat, ...)                                   \
    do {                                                                   \
        char zOurs[128], zTheirs[128];                                     \
        Crash_Format(zOurs, sizeof(zOurs), zFormat, __VA_ARGS__);          \
        snprintf(zTheirs, sizeof(zTheirs), zFormat, __VA_ARGS__);          \
        EXPECT_STREQ(zOurs, zTheirs) << zFormat;                           \
    } while (0)

TEST(CrashFormat, MatchesPrintfForTheReportsForms) {
    EXPECT_LIKE_PRINTF("Exception code: %08X %s\n", 0xC0000005u, "ACCESS_VIOLATION");
    EXPECT_LIKE_PRINTF("%016lX %02X:%08X", 0x55d0c0ffee12ul, 1u, 0x36b9u);
    EXPECT_LIKE_PRINTF("%016lXh %8lu %-15.15s|", 0x7f00ul, 188736ul, "libstdc++.so.6-and-more");
    EXPECT_LIKE_PRINTF("\n%3d %c%c %016lx ", 7, '.', 'V', 0xdeadbeeful);
    EXPECT_LIKE_PRINTF("%s %+ld bytes", "memcpy", 42l);
    EXPECT_LIKE_PRINTF("%d %i %u %x %%", -2147483647 - 1, 0, 4294967295u, 0u);
    EXPECT_LIKE_PRINTF("%lld %llu", -9223372036854775807ll - 1, 18446744073709551615ull);
}

TEST(CrashFormat, CutsAtTheBufferAndTerminates) {
    char zOut[8];
    std::memset(zOut, 'x', sizeof(zOut));
    int nLength = Crash_Format(zOut, 6, "%s-%d", "abcdef", 12345);
    EXPECT_STREQ(zOut, "abcde");
    EXPECT_EQ(nLength, 5);
    EXPECT_EQ(zOut[6], 'x');  // not touched
}

TEST(CrashLayer, ProgramIsTheFirstModuleAndHoldsItsCode) {
    CrashModule tModule;
    ASSERT_TRUE(Crash_FindModule((const void*)&Crash_Format, &tModule));
    EXPECT_LE(tModule.nBase, (uintptr_t)&Crash_Format);
    EXPECT_STREQ(tModule.zPath, "");  // the loader names the program itself ""
    uintptr_t nDisplacement = 0;
    // A shared library's exported function, one byte in.
    EXPECT_NE(Crash_FindSymbol((const char*)(const void*)&qsort + 1, &nDisplacement), nullptr);
    EXPECT_EQ(nDisplacement, 1u);
    EXPECT_EQ(Crash_SystemMessage(EXCEPTION_ACCESS_VIOLATION), nullptr);
}
