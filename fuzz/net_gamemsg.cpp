// Decodes arbitrary game-message bodies: the first byte picks a code of the table (so every code's
// decoder is reached), the rest is the body after the code. Decoding and the receive check must
// stay inside the body, and a position update that decodes must encode again to the same humans.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "net/gamemsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > GAMEMSG_MAX_BODY) return 0;
    const GameMessageInfo* ptInfo = GameMsg_Get(pData[0] % GameMsg_Count());
    // An exact-size copy, so that a read past the body is a read past the allocation.
    std::vector<uint8> tBody(4 + (nSize - 1));
    GameMsg_PutU32(tBody.data(), ptInfo->nCode);
    if (nSize > 1) memcpy(tBody.data() + 4, pData + 1, nSize - 1);
    int32 nLength = (int32)tBody.size();
    for (int isFromServer = 0; isFromServer < 2; isFromServer++) GameMsg_Check(tBody.data(), nLength, isFromServer, 3);
    if (ptInfo->nCode == GAMEMSG_CODE('H', 'N', 'U', 'P') || ptInfo->nCode == GAMEMSG_CODE('Z', 'N', 'U', 'P')) {
        GMUpdate* pt = new GMUpdate;
        if (GameMsg_Decode(pt, tBody.data(), nLength)) {
            std::vector<uint8> tAgain(GAMEMSG_MAX_BODY);
            int32 nAgain = GameMsg_Encode(*pt, ptInfo->nCode, tAgain.data(), (int32)tAgain.size());
            GMUpdate* ptBack = new GMUpdate;
            if (nAgain <= 0 || !GameMsg_Decode(ptBack, tAgain.data(), nAgain) || ptBack->nCount != pt->nCount) abort();
            for (int32 i = 0; i < pt->nCount; i++)
                if (memcmp(ptBack->atEntries[i].anPosition, pt->atEntries[i].anPosition, 12) != 0) abort();
            delete ptBack;
        }
        delete pt;
    } else {
        GameMsg_DecodeAny(tBody.data(), nLength);
    }
    return 0;
}
