// Resource loading speed. Builds, in a fresh temporary folder, 1,000 small files (1 to 4 KiB),
// one "RESOURCE" pack holding the same 1,000 entries, and one large pack (64 entries of 1 MiB).
// Each case runs in turn with its floor, plain open()/read()/close() of the same bytes, over
// rounds, and prints both and the ratio's min / median / max. The page cache is warm for every
// case (the files were just written and are read once before).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "../bench_process.h"
#include "../bench_turns.h"

namespace fs = std::filesystem;

static const int nSmallFiles = 1000;
static const int nLargeEntries = 64;
static const int nLargeEntrySize = 1 << 20;

static std::vector<std::string> tSmallNames;  // "LOCAL:loose/fNNNN.dat"
static std::vector<std::string> tSmallPaths;  // "loose/fNNNN.dat"
static std::vector<char> tReadBuffer(nLargeEntries * (nLargeEntrySize + 64) + 4096);

static void AppendWord(std::string& t, uint32_t n) {
    for (int b = 0; b < 4; b++) t += (char)(uint8_t)(n >> (8 * b));
}

// A "RESOURCE" pack of the given entries (32-byte steps).
static std::string MakePack(const std::vector<std::pair<std::string, std::string>>& tEntries) {
    std::string t = "RESOURCE";
    AppendWord(t, (uint32_t)tEntries.size());
    t.append(20, '\0');
    for (const auto& tEntry : tEntries) {
        AppendWord(t, 0);
        AppendWord(t, (uint32_t)tEntry.second.size());
        AppendWord(t, (uint32_t)tEntry.first.size());
        t += tEntry.first;
        t.append((32 - t.size() % 32) % 32, '\0');
        t += tEntry.second;
        t.append((32 - t.size() % 32) % 32, '\0');
    }
    return t;
}

static void WriteFile(const std::string& zPath, const std::string& zData) {
    std::ofstream(zPath, std::ios::binary).write(zData.data(), (std::streamsize)zData.size());
}

static void Prepare() {
    char zTemplate[] = "/tmp/zulbench.XXXXXX";
    if (!mkdtemp(zTemplate)) abort();
    fs::current_path(zTemplate);
    fs::create_directory("loose");
    std::vector<std::pair<std::string, std::string>> tEntries;
    for (int i = 0; i < nSmallFiles; i++) {
        char zName[64];
        snprintf(zName, sizeof(zName), "loose/f%04d.dat", i);
        std::string zData((size_t)(1024 + (i * 37) % 3072), (char)('a' + i % 26));
        WriteFile(zName, zData);
        tSmallPaths.push_back(zName);
        tSmallNames.push_back(std::string("LOCAL:") + zName);
        tEntries.emplace_back(std::string("LOCAL:packed/") + (zName + 6), zData);
    }
    WriteFile("small.res", MakePack(tEntries));
    tEntries.clear();
    for (int i = 0; i < nLargeEntries; i++)
        tEntries.emplace_back("LOCAL:large/e" + std::to_string(i), std::string((size_t)nLargeEntrySize, (char)i));
    WriteFile("large.res", MakePack(tEntries));
    File_Init();
}

// Plain read() of one whole file into the buffer; the floor for every case.
static size_t PlainRead(const char* zPath) {
    int nFd = open(zPath, O_RDONLY);
    if (nFd < 0) abort();
    size_t nTotal = 0;
    for (;;) {
        ssize_t n = read(nFd, tReadBuffer.data() + nTotal, tReadBuffer.size() - nTotal);
        if (n <= 0) break;
        nTotal += (size_t)n;
    }
    close(nFd);
    return nTotal;
}

// Each case is one run of a whole load (a fresh resource system each time), FILES_REPEAT times a
// round; ours and the floor take turns over FILES_ROUNDS rounds. ms per load.
static const int FILES_ROUNDS = 11, FILES_REPEAT = 2;

template <typename FO, typename FT>
static void FilesPair(const char* zLabel, FO&& pfOurs, FT&& pfFloor) {
    TurnFigures t = InTurn(
        FILES_ROUNDS, 1e3 / FILES_REPEAT,
        [&] {
            for (int i = 0; i < FILES_REPEAT; i++) pfOurs();
        },
        [&] {
            for (int i = 0; i < FILES_REPEAT; i++) pfFloor();
        });
    PrintPair(zLabel, t.avOurs, t.avTheirs, "ms");
}

static void SmallLooseFiles_Resource() {
    Resource_Init();
    for (const std::string& zName : tSmallNames) benchmark::DoNotOptimize(Resource_Load(zName.c_str(), nullptr));
    Resource_Exit();
}

static void SmallPackEntries_Resource(const std::vector<std::string>& tPacked) {
    Resource_Init();
    Resource_Load("LOCAL:small.res", nullptr);
    for (const std::string& zName : tPacked) benchmark::DoNotOptimize(Resource_Load(zName.c_str(), nullptr));
    Resource_Exit();
}

static void SmallLooseFiles_PlainRead() {
    for (const std::string& zPath : tSmallPaths) benchmark::DoNotOptimize(PlainRead(zPath.c_str()));
}

static int64_t nLargeBytes = 0;

static void LargePack_Resource() {
    Resource_Init();
    int32 nSize = 0;
    benchmark::DoNotOptimize(Resource_Load("LOCAL:large.res", &nSize));
    benchmark::DoNotOptimize(Resource_Load("LOCAL:large/e63", nullptr));
    nLargeBytes = nSize;
    Resource_Exit();
}

// The floor once more, into a block allocated (and its pages touched) for each read, as a
// whole-file load must: it shows how much of the gap is the fresh memory, not the loader.
static void LargePack_PlainReadFreshBlock() {
    size_t nSize = (size_t)fs::file_size("large.res");
    char* pnBlock = (char*)malloc(nSize);
    int nFd = open("large.res", O_RDONLY);
    size_t nTotal = 0;
    for (ssize_t n; nTotal < nSize && (n = read(nFd, pnBlock + nTotal, nSize - nTotal)) > 0;) nTotal += (size_t)n;
    close(nFd);
    benchmark::DoNotOptimize(pnBlock);
    free(pnBlock);
}

int main() {
    Error_ClearHandlers();
    Prepare();
    fs::path zDir = fs::current_path();
    std::vector<std::string> tPacked;
    for (const std::string& zPath : tSmallPaths) tPacked.push_back("LOCAL:packed/" + zPath.substr(6));
    // Warm the page cache and the allocator once on every path.
    SmallLooseFiles_Resource();
    SmallPackEntries_Resource(tPacked);
    LargePack_Resource();
    printf("resource loads against plain open()/read()/close() of the same bytes, %d rounds in turn\n",
           FILES_ROUNDS);
    FilesPair("1000 loose files / plain reads", SmallLooseFiles_Resource, SmallLooseFiles_PlainRead);
    FilesPair("1000 pack entries / plain read of pack", [&] { SmallPackEntries_Resource(tPacked); },
              [] { benchmark::DoNotOptimize(PlainRead("small.res")); });
    FilesPair("64 MiB pack / plain read", LargePack_Resource,
              [] { benchmark::DoNotOptimize(PlainRead("large.res")); });
    FilesPair("64 MiB pack / read into fresh block", LargePack_Resource, LargePack_PlainReadFreshBlock);
    printf("  (the large pack's load returned %lld bytes)\n", (long long)nLargeBytes);
    File_Exit();
    fs::current_path("/");
    fs::remove_all(zDir);
    return 0;
}
