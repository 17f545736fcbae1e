// Resource loading speed. Builds, in a fresh temporary folder, 1,000 small files (1 to 4 KiB),
// one "RESOURCE" pack holding the same 1,000 entries, and one large pack (64 entries of 1 MiB).
// Each case is measured next to its floor: plain open()/read()/close() of the same bytes. The
// page cache is warm for every case (the files were just written and are read once before).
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

static void BM_SmallLooseFiles_Resource(benchmark::State& state) {
    for (auto _ : state) {
        Resource_Init();
        for (const std::string& zName : tSmallNames) benchmark::DoNotOptimize(Resource_Load(zName.c_str(), nullptr));
        Resource_Exit();
    }
    state.SetItemsProcessed(state.iterations() * nSmallFiles);
}

static void BM_SmallPackEntries_Resource(benchmark::State& state) {
    std::vector<std::string> tPacked;
    for (const std::string& zPath : tSmallPaths) tPacked.push_back("LOCAL:packed/" + zPath.substr(6));
    for (auto _ : state) {
        Resource_Init();
        Resource_Load("LOCAL:small.res", nullptr);
        for (const std::string& zName : tPacked) benchmark::DoNotOptimize(Resource_Load(zName.c_str(), nullptr));
        Resource_Exit();
    }
    state.SetItemsProcessed(state.iterations() * nSmallFiles);
}

static void BM_SmallLooseFiles_PlainRead(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& zPath : tSmallPaths) benchmark::DoNotOptimize(PlainRead(zPath.c_str()));
    state.SetItemsProcessed(state.iterations() * nSmallFiles);
}

static void BM_SmallPack_PlainRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead("small.res"));
    state.SetItemsProcessed(state.iterations() * nSmallFiles);
}

static void BM_LargePack_Resource(benchmark::State& state) {
    int64_t nBytes = 0;
    for (auto _ : state) {
        Resource_Init();
        int32 nSize = 0;
        benchmark::DoNotOptimize(Resource_Load("LOCAL:large.res", &nSize));
        benchmark::DoNotOptimize(Resource_Load("LOCAL:large/e63", nullptr));
        nBytes += nSize;
        Resource_Exit();
    }
    state.SetBytesProcessed(nBytes);
}

static void BM_LargePack_PlainRead(benchmark::State& state) {
    int64_t nBytes = 0;
    for (auto _ : state) nBytes += (int64_t)PlainRead("large.res");
    state.SetBytesProcessed(nBytes);
}

// The floor once more, into a block allocated (and its pages touched) for each read, as a
// whole-file load must: it shows how much of the gap is the fresh memory, not the loader.
static void BM_LargePack_PlainReadFreshBlock(benchmark::State& state) {
    int64_t nBytes = 0;
    size_t nSize = (size_t)fs::file_size("large.res");
    for (auto _ : state) {
        char* pnBlock = (char*)malloc(nSize);
        int nFd = open("large.res", O_RDONLY);
        size_t nTotal = 0;
        for (ssize_t n; nTotal < nSize && (n = read(nFd, pnBlock + nTotal, nSize - nTotal)) > 0;) nTotal += (size_t)n;
        close(nFd);
        benchmark::DoNotOptimize(pnBlock);
        free(pnBlock);
        nBytes += (int64_t)nTotal;
    }
    state.SetBytesProcessed(nBytes);
}

BENCHMARK(BM_SmallLooseFiles_Resource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallLooseFiles_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPackEntries_Resource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPack_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePack_Resource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePack_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePack_PlainReadFreshBlock)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Error_ClearHandlers();
    Prepare();
    fs::path zDir = fs::current_path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    File_Exit();
    fs::current_path("/");
    fs::remove_all(zDir);
    return 0;
}
