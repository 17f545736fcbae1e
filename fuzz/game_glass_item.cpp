// A pane's network game item on arbitrary bytes, as the session hands them over: nothing may be
// read past the bytes; only a whole item of the pane's kind and type is taken, and then the pane is
// broken exactly when its last byte says so; an item read back from the pane takes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "game/gameservices.h"
#include "gameplay/objects/traversal/fence.h"
#include "world/world.h"
#include "../tests/support/startup_prefix.h"

static QTask* fuzz_ptRoot;

static void Fuzz_Setup(void) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    FuzzInstallErrorHandlers();
    ObjectEvents_Register();
    Glass_RegisterTaskType();
    World_ptCurrentWorld = World_Create(64);
    fuzz_ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.glass.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 64) return 0;
    Glass* g = reinterpret_cast<Glass*>(QTask_New(fuzz_ptRoot, Glass_GetTypeId(), nullptr, __FILE__, __LINE__));
    // An exact-size copy, so that a read past the item is a read past the allocation.
    std::vector<uint8_t> tBytes(pData, pData + nSize);
    const int isTaken = Glass_ApplyItemData(g, tBytes.data(), (int32)tBytes.size());
    if (isTaken && (nSize < GLASS_ITEM_SIZE || (g->isBroken != 0) != (tBytes[6] != 0))) abort();
    if (!isTaken && g->isBroken) abort();
    uint8_t aItem[GLASS_ITEM_SIZE];
    Glass_GetItemData(g, aItem);
    if (!Glass_ApplyItemData(g, aItem, GLASS_ITEM_SIZE)) abort();
    QTask_Delete(reinterpret_cast<QTask*>(g));
    return 0;
}
