// Platform probes of the game program's start-up: the DirectX version the display layer
// provides, the processor's SIMD features, the rounding mode of the main cycle, the gamma ramp.
#pragma once

#include "base/qtypes.h"

// Version of the display interface: major * 256 + minor (0x801 for 8.1).
int32 App_GetDirectXVersion(void);

// CPUID available, MMX, SSE, SSE2: one 32-bit flag each.
struct AppCpuFeatures {
    int32 isCpuid;
    int32 isMMX;
    int32 isSSE;
    int32 isSSE2;
};

// Probes the processor and the system and stores the result.
void App_DetectCpuFeatures(void);
const AppCpuFeatures* App_GetCpuFeatures(void);
// The rule of the probe on given inputs: the flags from CPUID function 1's EDX (bits 23, 25,
// 26), all 0 without CPUID; SSE and SSE2 dropped when the system cannot run SSE instructions.
AppCpuFeatures App_CpuFeaturesFrom(int isCpuid, uint32 nFeatureEdx, int isSystemSse);

// Kept for its callers: this program never changes the floating-point rounding mode, since
// every float-to-integer conversion truncates explicitly (Q_TruncToInt). Does nothing.
void FPU_SetTruncate(void);

// Fills the 256 entries of a gamma ramp: (i / 256) ^ exponent * 65535, rounded.
void App_BuildGammaRamp(float vExponent, uint16 pnRamp[256]);
// Sets the same ramp on red, green and blue of the program's window, only while it shows pixels
// and runs full screen.
void Display_SetGamma(float vExponent);
