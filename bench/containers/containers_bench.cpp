// Containers benchmark, a timed program. Prints, for each workload, the engine's figure and the
// standard reference run in turn over rounds (the side that starts alternating), and the ratio
// ours / reference with its min / median / max (below 1 means ours is faster):
//  - string-key lookups (hits and misses) in a 4999-slot open-addressed QHashTable at 80% load,
//    before and after heavy add/remove churn, against std::unordered_map<std::string, void*>;
//  - the churn itself;
//  - MemPool alloc/free churn against malloc/free, random and last-in-first-out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/hashtable.h"
#include "base/mem.h"
#include "base/mempool.h"
#include "../bench_process.h"
#include "../bench_turns.h"

static volatile uintptr_t bench_nSink;

// Identifier-like names of 4 to 24 characters, all distinct.
static std::vector<std::string> MakeNames(size_t nCount, std::mt19937& tRandom) {
    static const char zChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::unordered_map<std::string, int> tSeen;
    std::vector<std::string> azName;
    while (azName.size() < nCount) {
        std::string z;
        for (int i = 0, n = 4 + (int)(tRandom() % 21); i < n; i++) z += zChars[tRandom() % (sizeof(zChars) - 1)];
        if (tSeen.emplace(z, 0).second) azName.push_back(z);
    }
    return azName;
}

/*
==============================================================================
STRING TABLE
==============================================================================
*/

struct TableBench {
    static const uint32 nSlots = 4999;
    static const size_t nLive = 3999;  // 80% load
    std::vector<std::string> azName;   // the table's keys live here; first 2 x nLive names
    std::vector<std::string> azProbe;  // separate copies to look up (other pointers, same text)
    std::vector<std::string> azAbsent; // names never stored
    std::vector<char> aisIn;           // per name: stored now
    QHashTable* ptTable;
    std::unordered_map<std::string, void*> tMap;

    explicit TableBench(std::mt19937& tRandom) {
        std::vector<std::string> azAll = MakeNames(nLive * 3, tRandom);
        azName.assign(azAll.begin(), azAll.begin() + nLive * 2);
        azAbsent.assign(azAll.begin() + nLive * 2, azAll.end());
        azProbe = azName;
        aisIn.assign(azName.size(), 0);
        ptTable = QHashTable_NewStringTable(nSlots, 0, 0);
        for (size_t i = 0; i < nLive; i++) Add(i);
    }
    ~TableBench() {
        QHashTable_Delete(ptTable);
    }
    void Add(size_t i) {
        QHashTable_AddElement(ptTable, azName[i].c_str(), &azName[i]);
        tMap.emplace(azName[i], &azName[i]);
        aisIn[i] = 1;
    }
    void Remove(size_t i) {
        QHashTable_RemoveElement(ptTable, azName[i].c_str());
        tMap.erase(azName[i]);
        aisIn[i] = 0;
    }
    // The stored names, in a shuffled order, as separate strings.
    std::vector<const std::string*> Present(std::mt19937& tRandom) {
        std::vector<const std::string*> apz;
        for (size_t i = 0; i < azName.size(); i++)
            if (aisIn[i]) apz.push_back(&azProbe[i]);
        std::shuffle(apz.begin(), apz.end(), tRandom);
        return apz;
    }

    void MeasureLookups(const char* zWhen, std::mt19937& tRandom) {
        std::vector<const std::string*> apzHit = Present(tRandom);
        std::vector<const std::string*> apzMiss;
        for (const std::string& z : azAbsent) apzMiss.push_back(&z);
        const int nRepeat = 100;
        for (int isHit : {1, 0}) {
            const std::vector<const std::string*>& apz = isHit ? apzHit : apzMiss;
            uint64 nOps = (uint64)apz.size() * nRepeat;
            TurnFigures t = InTurn(5, 1e9 / (double)nOps, [&] {
                uintptr_t n = 0;
                for (int r = 0; r < nRepeat; r++)
                    for (const std::string* pz : apz) n += (uintptr_t)QHashTable_GetElement(ptTable, pz->c_str());
                bench_nSink = n;
            }, [&] {
                uintptr_t n = 0;
                for (int r = 0; r < nRepeat; r++)
                    for (const std::string* pz : apz) {
                        auto it = tMap.find(*pz);
                        n += it == tMap.end() ? 0 : (uintptr_t)it->second;
                    }
                bench_nSink = n;
            });
            char zName[64];
            snprintf(zName, sizeof(zName), "lookup %s, %s / unordered_map", isHit ? "hit" : "miss", zWhen);
            PrintPair(zName, t.avOurs, t.avTheirs, "ns/op");
        }
        // The share of the string hash, whose exact values are fixed, against the standard one.
        uint64 nOps = (uint64)apzHit.size() * nRepeat;
        TurnFigures t = InTurn(5, 1e9 / (double)nOps, [&] {
            uintptr_t n = 0;
            for (int r = 0; r < nRepeat; r++)
                for (const std::string* pz : apzHit) n += QHashTable_HashString(nSlots, pz->c_str());
            bench_nSink = n;
        }, [&] {
            uintptr_t n = 0;
            for (int r = 0; r < nRepeat; r++)
                for (const std::string* pz : apzHit) n += std::hash<std::string>()(*pz);
            bench_nSink = n;
        });
        PrintPair("  of which: string hash / std::hash", t.avOurs, t.avTheirs, "ns/op");
    }

    // Removes a random stored name and adds a random absent one, nSteps times on each side, in
    // CHURN_ROUNDS chunks that the two sides run in turn; prints the times per step.
    void Churn(uint64 nSteps, std::mt19937& tRandom) {
        const uint64 CHURN_ROUNDS = 5;
        std::vector<size_t> aiIn, aiOut;
        for (size_t i = 0; i < azName.size(); i++) (aisIn[i] ? aiIn : aiOut).push_back(i);
        std::vector<std::pair<uint32, uint32>> atStep(nSteps);
        for (auto& t : atStep) t = {(uint32)(tRandom() % aiIn.size()), (uint32)(tRandom() % aiOut.size())};
        // Each side keeps its own stored and absent lists; the same steps keep them equal.
        std::vector<size_t> aiTableIn = aiIn, aiTableOut = aiOut, aiMapIn = aiIn, aiMapOut = aiOut;
        uint64 nChunk = nSteps / CHURN_ROUNDS, iChunk = 0;
        auto Run = [&](bool isTable) {
            std::vector<size_t>& aiA = isTable ? aiTableIn : aiMapIn;
            std::vector<size_t>& aiB = isTable ? aiTableOut : aiMapOut;
            uint64 nFirst = iChunk * nChunk, nEnd = std::min(nSteps, nFirst + nChunk);
            for (uint64 s = nFirst; s < nEnd; s++) {
                auto [iIn, iOut] = atStep[s];
                size_t nRemove = aiA[iIn], nAdd = aiB[iOut];
                if (isTable) {
                    QHashTable_RemoveElement(ptTable, azName[nRemove].c_str());
                    QHashTable_AddElement(ptTable, azName[nAdd].c_str(), &azName[nAdd]);
                } else {
                    tMap.erase(azName[nRemove]);
                    tMap.emplace(azName[nAdd], &azName[nAdd]);
                }
                aiA[iIn] = nAdd;
                aiB[iOut] = nRemove;
            }
        };
        TurnFigures t;
        double vScale = 1e9 / (double)nChunk;
        for (iChunk = 0; iChunk < CHURN_ROUNDS; iChunk++) {
            bool isTableFirst = iChunk % 2 == 0;
            double vFirst = TimeScaled(vScale, [&] { Run(isTableFirst); });
            double vSecond = TimeScaled(vScale, [&] { Run(!isTableFirst); });
            t.avOurs.push_back(isTableFirst ? vFirst : vSecond);
            t.avTheirs.push_back(isTableFirst ? vSecond : vFirst);
        }
        std::fill(aisIn.begin(), aisIn.end(), 0);
        for (size_t i : aiMapIn) aisIn[i] = 1;
        PrintPair("churn (remove + add) / unordered_map", t.avOurs, t.avTheirs, "ns/step");
    }

    // Slot states after the churn.
    void PrintSlots() {
        const QHashTableSlot* ptSlots = static_cast<const QHashTableSlot*>(ptTable->tPrivate.papxElement);
        uint32 nEmpty = 0, nDeleted = 0;
        for (uint32 i = 0; i < nSlots; i++) {
            if (!ptSlots[i].pxKey) nEmpty++;
            else if (ptSlots[i].pxKey == QHASHTABLE_DELETED_KEY) nDeleted++;
        }
        uint64 nLimits = 0, nHomes = 0;
        for (uint32 i = 0; i < nSlots; i++)
            if (ptTable->tPrivate.patProbe[i].nProbeLimit) nLimits += ptTable->tPrivate.patProbe[i].nProbeLimit, nHomes++;
        printf("  slots: %u used, %u deleted, %u empty; mean probe limit of a home %.2f\n",
               QHashTable_GetNumEntries(ptTable), nDeleted, nEmpty, (double)nLimits / (double)nHomes);
    }
};

/*
==============================================================================
MEMORY POOL
==============================================================================
*/

static void PoolChurn(std::mt19937& tRandom) {
    const int32 nBlockSize = 48;  // about a reference or a small task record
    const size_t nLive = 10000;
    const uint64 nSteps = 4000000;
    std::vector<uint32> aiVictim(nSteps);
    for (uint32& i : aiVictim) i = (uint32)(tRandom() % nLive);

    // Random: free a random live block and allocate a new one in its place.
    MemPool tPool;
    MemPool_Init(&tPool, nBlockSize, 0, 1024, 8);
    std::vector<void*> apxPool(nLive), apxMalloc(nLive);
    for (void*& px : apxPool) px = MemPool_Alloc(&tPool);
    for (void*& px : apxMalloc) px = malloc(nBlockSize);
    double vScale = 1e9 / (double)nSteps;
    TurnFigures t = InTurn(3, vScale, [&] {
        for (uint32 i : aiVictim) {
            MemPool_Free(&tPool, apxPool[i]);
            apxPool[i] = MemPool_Alloc(&tPool);
            *static_cast<uint64*>(apxPool[i]) = i;
        }
    }, [&] {
        for (uint32 i : aiVictim) {
            free(apxMalloc[i]);
            apxMalloc[i] = malloc(nBlockSize);
            *static_cast<uint64*>(apxMalloc[i]) = i;
        }
    });
    for (void* px : apxPool) MemPool_Free(&tPool, px);
    for (void* px : apxMalloc) free(px);
    PrintPair("pool churn, random / malloc+free", t.avOurs, t.avTheirs, "ns/op");

    // Last in, first out: bursts of 64 allocations freed in reverse.
    const int nBurst = 64;
    const uint64 nBursts = nSteps / nBurst;
    void* apxBurst[nBurst];
    t = InTurn(3, 1e9 / (double)(nBursts * nBurst), [&] {
        for (uint64 b = 0; b < nBursts; b++) {
            for (int i = 0; i < nBurst; i++) *static_cast<uint64*>(apxBurst[i] = MemPool_Alloc(&tPool)) = b;
            for (int i = nBurst - 1; i >= 0; i--) MemPool_Free(&tPool, apxBurst[i]);
        }
    }, [&] {
        for (uint64 b = 0; b < nBursts; b++) {
            for (int i = 0; i < nBurst; i++) *static_cast<uint64*>(apxBurst[i] = malloc(nBlockSize)) = b;
            for (int i = nBurst - 1; i >= 0; i--) free(apxBurst[i]);
        }
    });
    PrintPair("pool churn, bursts of 64 / malloc+free", t.avOurs, t.avTheirs, "ns/op");
    printf("  pool: %d blocks in %d-block steps\n", tPool.nBlocks, tPool.nGrowBlocks);
    MemPool_Exit(&tPool);
}

int main() {
    Mem_Init();
    printf("containers benchmark, %s flavour (ns per operation; ratio = ours / reference)\n",
           Q_CHECKING ? "checking" : "game");
    std::mt19937 tRandom(1234);
    {
        TableBench tBench(tRandom);
        printf("string table: %u open-addressed slots, %zu keys (80%% load)\n", TableBench::nSlots, TableBench::nLive);
        tBench.MeasureLookups("fresh", tRandom);
        tBench.Churn(2000000, tRandom);
        tBench.PrintSlots();
        tBench.MeasureLookups("after churn", tRandom);
    }
    PoolChurn(tRandom);
    Mem_Exit();
    return 0;
}
