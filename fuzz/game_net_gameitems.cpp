// The game-item table 'GMIM' on arbitrary bytes, as a client applies it: the records are walked
// by their own sizes and nothing is read past the body; a table that applies keeps at most 256
// items, and an item the server names twice is made once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "base/bytes.h"
#include "net/gamemsg.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "../tests/support/startup_prefix.h"

static uint16 fuzz_eItemType;

// Every record of the item type becomes a task (as a pickup from the table would).
static QTask* Fuzz_CreateItem(uint16 eType, const uint8*, int32, uint16) {
    if (eType != fuzz_eItemType) return nullptr;
    return QTask_New(nullptr, fuzz_eItemType, nullptr, __FILE__, __LINE__);
}

static void Fuzz_Setup(void) {
    // The engine's hub, then the game-item type itself (it lives in the game's network hub).
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    NetworkGameItem_RegisterTaskType();
    FuzzInstallErrorHandlers();
    fuzz_eItemType = QTaskType_New("FuzzGameItem", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    static NetGameSlots s_tSlots{};
    s_tSlots.pfCreateItem = Fuzz_CreateItem;
    NetGame_InstallSlots(&s_tSlots);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.gameitems.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > GAMEMSG_MAX_BODY) return 0;
    // An exact-size copy after the code, so that a read past the body is a read past the allocation.
    std::vector<uint8_t> tBody(4 + nSize);
    Bytes_Put32(tBody.data(), GAMEMSG_CODE('G', 'M', 'I', 'M'));
    if (nSize) memcpy(tBody.data() + 4, pData, nSize);
    NetworkGameItem_Apply(tBody.data(), (int32)tBody.size());
    if (NetworkGameItem_Count() > NETGAMEITEM_MAX) abort();
    // The table empties again for the next input: a last part listing nothing drops every item.
    uint8_t aEmpty[NETGAMEITEM_BODY_HEAD] = {};
    Bytes_Put32(aEmpty, GAMEMSG_CODE('G', 'M', 'I', 'M'));
    if (!NetworkGameItem_Apply(aEmpty, sizeof(aEmpty)) || NetworkGameItem_Count() != 0) abort();
    return 0;
}
