// Output channels and console commands, a timed program. Prints, for each workload, the engine's
// figure next to the same work done with the standard library in the same run:
//  - lines written into a full channel of 100 lines (formatted, then stored with scrolling)
//    against snprintf into a std::string kept in a std::deque of the last 100;
//  - console lines executed (split into words, the command found among 20 by name and run)
//    against splitting into std::vector<std::string> and a linear search of a std::deque.
// The two sides of each workload run in turn over rounds, the first alternating; each figure is in
// ns per line (lower is faster), its median printed with the ratio's minimum, median and maximum.
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "../bench_process.h"
#include "../bench_turns.h"

using Clock = std::chrono::steady_clock;

static volatile int64 bench_nSink;

// ns per operation of one run of pfRun doing nOps.
template <typename F>
static double NsPerOp(int64 nOps, F&& pfRun) {
    auto tStart = Clock::now();
    pfRun();
    return std::chrono::duration<double, std::nano>(Clock::now() - tStart).count() / (double)nOps;
}

// nRounds of ours and the reference in turn, the first of a pair alternating; the pair's line.
template <typename F, typename G>
static void InTurn(const char* zLabel, int nRounds, int64 nOps, F&& pfOurs, G&& pfReference) {
    std::vector<double> avOurs, avReference;
    InTurns(
        nRounds, [&](int) { avOurs.push_back(NsPerOp(nOps, pfOurs)); },
        [&](int) { avReference.push_back(NsPerOp(nOps, pfReference)); });
    PrintPair(zLabel, avOurs, avReference, "ns per line");
}

static void BenchCommand(int32 nArgs, char** azArgs, void*) { bench_nSink += nArgs + azArgs[nArgs - 1][0]; }

// The reference interpreter: words split at blanks (quotes keep them), a deque of named commands.
struct RefCommand {
    std::string zName;
    void (*pfRun)(const std::vector<std::string>&);
};
static void RefRun(const std::vector<std::string>& azWords) { bench_nSink += (int64)azWords.size() + azWords.back()[0]; }

static std::vector<std::string> RefSplit(const std::string& zLine) {
    std::vector<std::string> azWords;
    std::string zWord;
    bool isQuoted = false, isInWord = false;
    for (char c : zLine) {
        if (c == '"') {
            isQuoted = !isQuoted;
            isInWord = true;
        } else if (!isQuoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (isInWord) azWords.push_back(zWord);
            zWord.clear();
            isInWord = false;
        } else {
            zWord += c;
            isInWord = true;
        }
    }
    if (isInWord) azWords.push_back(zWord);
    return azWords;
}

int main() {
    const int64 nLines = 400000;
    const int nRounds = 7;
    DebugConsole_Init();
    Console_Init();

    int32 nId = DebugConsole_Alloc("Bench", DEBUGCONSOLE_MAX_LINES);
    DebugConsole_Push(nId);
    std::deque<std::string> azRef;
    InTurn("channel lines / std::deque<std::string>", nRounds, nLines, [&] {
        for (int64 i = 0; i < nLines; i++) DebugConsole_Printf("frame %lld: %d objects drawn\n", (long long)i, (int)(i & 1023));
    }, [&] {
        char zBuffer[1024];
        for (int64 i = 0; i < nLines; i++) {
            snprintf(zBuffer, sizeof(zBuffer), "frame %lld: %d objects drawn", (long long)i, (int)(i & 1023));
            azRef.emplace_back(zBuffer);
            if (azRef.size() > DEBUGCONSOLE_MAX_LINES) azRef.pop_front();
        }
    });

    Console_SetEcho(0);
    std::deque<RefCommand> atRef;
    char zName[32];
    for (int i = 0; i < 20; i++) {
        snprintf(zName, sizeof(zName), "command%02d", i);
        Console_AddCommand(zName, "", "", BenchCommand, nullptr);
        atRef.push_back({zName, RefRun});
    }
    const char* zLine = "command17 spawn \"guard post\" 12 34";
    const int64 nCommands = 400000;
    InTurn("console commands / string split + deque", nRounds, nCommands, [&] {
        for (int64 i = 0; i < nCommands; i++) Console_Execute(zLine);
    }, [&] {
        for (int64 i = 0; i < nCommands; i++) {
            std::vector<std::string> azWords = RefSplit(zLine);
            for (const RefCommand& t : atRef) {
                if (t.zName == azWords[0]) {
                    t.pfRun(azWords);
                    break;
                }
            }
        }
    });
    DebugConsole_Pop();
    Console_FreeLists();
    DebugConsole_DeAlloc(nId);
    DebugConsole_Exit();
    return 0;
}
