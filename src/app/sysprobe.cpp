// The start-up probes. The DirectX version is the one our own display layer provides, since the
// program brings its display interface with it; the CPU features come from CPUID on x86.
#include "app/sysprobe.h"

#include <cmath>

#include "base/appcontext.h"
#include "platform/window/window.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

static AppCpuFeatures sysprobe_tCpu;

int32 App_GetDirectXVersion(void) { return Win32_GetDirectXVersion(); }

AppCpuFeatures App_CpuFeaturesFrom(int isCpuid, uint32 nFeatureEdx, int isSystemSse) {
    AppCpuFeatures tFeatures{0, 0, 0, 0};
    if (!isCpuid) return tFeatures;
    tFeatures.isCpuid = 1;
    tFeatures.isMMX = (nFeatureEdx >> 23) & 1;
    tFeatures.isSSE = (nFeatureEdx >> 25) & 1;
    tFeatures.isSSE2 = (nFeatureEdx >> 26) & 1;
    if (!isSystemSse) tFeatures.isSSE = tFeatures.isSSE2 = 0;
    return tFeatures;
}

void App_DetectCpuFeatures(void) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int nEax = 0, nEbx = 0, nEcx = 0, nEdx = 0;
    int isCpuid = __get_cpuid(1, &nEax, &nEbx, &nEcx, &nEdx);
    // Bit 24 (FXSR) tells that the system saves the SSE state across task switches, which on
    // Linux it always does where the processor has it: the system-support test of the probe.
    sysprobe_tCpu = App_CpuFeaturesFrom(isCpuid, nEdx, (nEdx >> 24) & 1);
#else
    sysprobe_tCpu = App_CpuFeaturesFrom(0, 0, 0);
#endif
}

const AppCpuFeatures* App_GetCpuFeatures(void) { return &sysprobe_tCpu; }

void FPU_SetTruncate(void) {}

void App_BuildGammaRamp(float vExponent, uint16 pnRamp[256]) {
    for (int i = 0; i < 256; i++) {
        double vValue = std::pow(i / 256.0, (double)vExponent) * 65535.0;
        pnRamp[i] = (uint16)Q_TruncToInt(vValue + 0.5);
    }
}

void Display_SetGamma(float vExponent) {
    HWND hWindow = (HWND)AppContext_GetWindow();
    if (!Win32_HasDisplay(hWindow) || !AppContext_IsFullscreen()) return;
    uint16 pnRamp[256];
    App_BuildGammaRamp(vExponent, pnRamp);
    Win32_SetGammaRamp(hWindow, pnRamp, pnRamp, pnRamp);
}
