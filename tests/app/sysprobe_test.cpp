/*
 * Checks what the program finds out about its machine: the DirectX version, the processor's
 * features and the gamma ramp it builds. The feature rule gets its CPUID bits as arguments, so its
 * cases give the same result on every processor; the x86-64 test alone asks the real one.
 */
#include "app/sysprobe.h"

#include <gtest/gtest.h>

TEST(SysProbe, DisplayLayerProvidesDirectX81) { EXPECT_EQ(App_GetDirectXVersion(), 0x801); }

TEST(SysProbe, CpuFeatureRule) {
    // Bits of EDX as CPUID leaf 1 returns them.
    const uint32 nMMX = 1u << 23, nSSE = 1u << 25, nSSE2 = 1u << 26;
    struct Case {
        int isCpuid;
        uint32 nEdx;
        int isSystemSse;
        AppCpuFeatures tExpected;
    } atCases[] = {
        {0, nMMX | nSSE | nSSE2, 1, {0, 0, 0, 0}},  // no CPUID: nothing is known
        {1, nMMX | nSSE | nSSE2, 1, {1, 1, 1, 1}},
        {1, nMMX | nSSE, 0, {1, 1, 0, 0}},          // SSE on a system without SSE support: MMX only
        {1, nMMX, 1, {1, 1, 0, 0}},
    };
    for (const Case& t : atCases) {
        AppCpuFeatures tGot = App_CpuFeaturesFrom(t.isCpuid, t.nEdx, t.isSystemSse);
        EXPECT_EQ(tGot.isCpuid, t.tExpected.isCpuid);
        EXPECT_EQ(tGot.isMMX, t.tExpected.isMMX);
        EXPECT_EQ(tGot.isSSE, t.tExpected.isSSE);
        EXPECT_EQ(tGot.isSSE2, t.tExpected.isSSE2);
    }
}

#if defined(__x86_64__)
TEST(SysProbe, ThisProcessorHasSse2) {
    App_DetectCpuFeatures();
    const AppCpuFeatures* ptCpu = App_GetCpuFeatures();
    EXPECT_TRUE(ptCpu->isCpuid && ptCpu->isMMX && ptCpu->isSSE && ptCpu->isSSE2);  // part of x86-64
}
#endif

TEST(SysProbe, GammaRampOfExponentOneEndsBelowFullScale) {
    uint16 pnRamp[256];
    App_BuildGammaRamp(1.0f, pnRamp);
    EXPECT_EQ(pnRamp[0], 0);
    EXPECT_EQ(pnRamp[128], 32768);
    EXPECT_EQ(pnRamp[255], 65279);
    App_BuildGammaRamp(2.0f, pnRamp);
    // Entry 128 is half way up the ramp: 0.5 squared is 0.25, and 0.25 * 65536 gives 16384.
    EXPECT_EQ(pnRamp[128], 16384);
    for (int i = 1; i < 256; i++) EXPECT_GE(pnRamp[i], pnRamp[i - 1]);
}
