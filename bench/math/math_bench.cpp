// Times the table sine, table arc sine, rational arc cosine and the fast length estimate of the
// game's float math against std::sin, std::asin, std::acos and a square-root length in the same
// run, in turn over rounds, and prints ns per call with the ratio's min / median / max and the
// largest error over the same inputs of each side.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "base/qmath.h"
#include "base/vector3.h"
#include "../bench_process.h"
#include "../bench_turns.h"

static const int kInputs = 1 << 16;
static const int kRounds = 60;  // on each side

// The two functions over all inputs in turn, kRounds rounds, in ns per call. Results go to an
// output array (a running sum would make every call wait for the previous addition), which is
// then folded into the printed checksum so that no call can be dropped.
template <class Input, class Ours, class Theirs>
static TurnFigures NsPerCall(const std::vector<Input>& atInputs, Ours fOurs, Theirs fTheirs, double* pvSink) {
    std::vector<float> avOut(atInputs.size());
    int nRun = 0;
    auto Run = [&](auto fCall) {
        for (size_t i = 0; i < atInputs.size(); i++) avOut[i] = fCall(atInputs[i]);
        *pvSink += avOut[(size_t)(nRun++ / 2) % avOut.size()];
    };
    return InTurn(kRounds, 1e9 / (double)atInputs.size(), [&] { Run(fOurs); }, [&] { Run(fTheirs); });
}

template <class Input, class Function, class Exact>
static double MaxError(const std::vector<Input>& atInputs, Function fCall, Exact fExact) {
    double vMax = 0.;
    for (const Input& tInput : atInputs) vMax = std::fmax(vMax, std::fabs((double)fCall(tInput) - fExact(tInput)));
    return vMax;
}

static void PrintRow(const char* zName, const TurnFigures& t, double vOurs, double vTheirs, const char* zErrorKind) {
    PrintPair(zName, t.avOurs, t.avTheirs, "ns/call");
    std::printf("    max %s error: ours %.3g, reference %.3g\n", zErrorKind, vOurs, vTheirs);
}

int main() {
    Math_InitTables();
    std::mt19937 tRandom(1);
    double vSink = 0.;

    std::vector<float> avAngles(kInputs), avSines(kInputs), avCosines(kInputs);
    std::uniform_real_distribution<float> tTurn(0.f, 6.2831853f), tUnit(-1.f, 1.f), tInner(-0.99f, 0.99f);
    for (int i = 0; i < kInputs; i++) {
        avAngles[i] = tTurn(tRandom);
        avSines[i] = tUnit(tRandom);
        avCosines[i] = tUnit(tRandom);
    }
    std::vector<float> avInner(kInputs);
    for (float& v : avInner) v = tInner(tRandom);
    std::vector<Vector3> atVectors(kInputs);
    std::uniform_real_distribution<float> tCoordinate(-5000.f, 5000.f);
    for (Vector3& v : atVectors) v = {tCoordinate(tRandom), tCoordinate(tRandom), tCoordinate(tRandom)};

    auto fExactSin = [](float v) { return std::sin((double)v); };
    auto fExactASin = [](float v) { return std::asin((double)v); };
    auto fExactACos = [](float v) { return std::acos((double)v); };
    auto fExactLength = [](const Vector3& v) { return std::sqrt((double)v.vX * v.vX + (double)v.vY * v.vY + (double)v.vZ * v.vZ); };

    auto fFastSin = [](float v) { return Real32_FastSin(v); };
    auto fStdSin = [](float v) { return std::sin(v); };
    auto fFastASin = [](float v) { return Real32_FastASin(v); };
    auto fStdASin = [](float v) { return std::asin(v); };
    auto fFastACos = [](float v) { return Math_ACos(v); };
    auto fStdACos = [](float v) { return std::acos(v); };
    auto fFastLength = [](const Vector3& v) { return Math_Vec3fFastLength(&v); };
    auto fSqrtLength = [](const Vector3& v) { return std::sqrt(v.vX * v.vX + v.vY * v.vY + v.vZ * v.vZ); };

    std::printf("float math, %d inputs, %d rounds in turn (game flavour)\n", kInputs, kRounds);
    std::printf("sine, angles in [0, 2*pi):\n");
    PrintRow("  Real32_FastSin (table) / std::sin", NsPerCall(avAngles, fFastSin, fStdSin, &vSink),
             MaxError(avAngles, fFastSin, fExactSin), MaxError(avAngles, fStdSin, fExactSin), "abs");
    std::printf("arc sine, values in [-1, 1] and in [-0.99, 0.99]:\n");
    PrintRow("  Real32_FastASin (table) / std::asin", NsPerCall(avSines, fFastASin, fStdASin, &vSink),
             MaxError(avSines, fFastASin, fExactASin), MaxError(avSines, fStdASin, fExactASin), "abs");
    PrintRow("  same, |v| <= 0.99", NsPerCall(avInner, fFastASin, fStdASin, &vSink),
             MaxError(avInner, fFastASin, fExactASin), MaxError(avInner, fStdASin, fExactASin), "abs");
    std::printf("arc cosine, values in [-1, 1]:\n");
    PrintRow("  Math_ACos (rational) / std::acos", NsPerCall(avCosines, fFastACos, fStdACos, &vSink),
             MaxError(avCosines, fFastACos, fExactACos), MaxError(avCosines, fStdACos, fExactACos), "abs");
    std::printf("length of a vector, components in [-5000, 5000]:\n");
    auto fRelative = [&](auto fCall) {
        double vMax = 0.;
        for (const Vector3& v : atVectors) vMax = std::fmax(vMax, std::fabs(fCall(v) / fExactLength(v) - 1.));
        return vMax;
    };
    PrintRow("  Math_Vec3fFastLength / std::sqrt", NsPerCall(atVectors, fFastLength, fSqrtLength, &vSink),
             fRelative(fFastLength), fRelative(fSqrtLength), "relative");
    std::printf("(checksum %g)\n", vSink);
    return 0;
}
