#pragma once
// A bare server transport for client tests: it lets every client in, answers the server-info
// request, keeps the game-message bodies it receives and sends bodies of its own.
#include <cstring>
#include <vector>
#include "net/gamemsg.h"
#include "net/network.h"

struct BareServer {
    NetworkContext* ptContext = nullptr;
    uint8 aSession[GAMEMSG_SESSION_SIZE];
    std::vector<std::vector<uint8>> tReceived;
    static int32 Callback(void* pxUser, int32 eCode, NetworkEvent* ptEvent) {
        if (eCode == NETWORKMESSAGE_SERVER_CONNECTREQUEST) return NETWORKCONNECTIONRESPONSE_SUCCESS;
        if (eCode == NETWORKMESSAGE_SERVER_SERVERINFOREQUEST) return 1;
        if (eCode == NETWORKMESSAGE_DATA || eCode == NETWORKMESSAGE_GUARANTEEDDATA)
            static_cast<BareServer*>(pxUser)->tReceived.emplace_back(ptEvent->pPayload + GAMEMSG_HEAD,
                                                                     ptEvent->pPayload + ptEvent->nLength);
        return 0;
    }
    void Send(const uint8* pBody, int32 nLength) {
        std::vector<uint8> t((size_t)nLength + GAMEMSG_HEAD);
        std::memcpy(t.data() + GAMEMSG_HEAD, pBody, (size_t)nLength);
        Network_AddPacketToQueue(ptContext, (int32)t.size(), 1, 0, t.data());
        Network_HandleSendQueues(ptContext);
    }
};
