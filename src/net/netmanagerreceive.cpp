// The network manager's receive path: the registry of game-message codes, sending with per-pair
// sequences, and a received message's way from the transport through its check, sequence and
// buffering to the task event on the manager and its children. Invariant: a handler sees a message
// only after GameMsg_Check accepted it, its sender field overwritten by the transport's id.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "net/netdebug.h"
#include "net/netlog.h"
#include "net/netmanagerinternal.h"

/*
==============================================================================
REGISTRY, SENDING AND THE RECEIVE PATH
==============================================================================
*/
void NetManager_RegisterGameMessage(uint32 nCode, uint16 eEvent) {
    // Codes are unique in the registry: a second registration of one is fatal, so whoever
    // registers a code again must unregister it first. The lookup takes the first match and would
    // never reach a second entry.
    for (auto& t : NetManager_tState.tRegistry)
        if (t.first == nCode) Error_FatalExit("Duplicate NetManagerGameMessage");
    NetManager_tState.tRegistry.emplace_back(nCode, eEvent);
}

// Removing a code that is not registered does nothing. The return right after the erase matters,
// since the erase shifts the entries the loop is walking.
void NetManager_UnregisterGameMessage(uint32 nCode) {
    auto& r = NetManager_tState.tRegistry;
    for (size_t i = 0; i < r.size(); i++)
        if (r[i].first == nCode) {
            r.erase(r.begin() + (ptrdiff_t)i);
            return;
        }
}

// An unregistered code gives NETMANAGER_UNDEFINED_EVENT, which NetManager_RaiseGameMessage takes
// as the order to log and drop the message.
uint16 NetManager_GetGameMessageEvent(uint32 nCode) {
    for (auto& t : NetManager_tState.tRegistry)
        if (t.first == nCode) return t.second;
    return NETMANAGER_UNDEFINED_EVENT;
}

// Each pair counts for itself: its first call stores 1 as the next number and returns 0, the
// second returns 1. A call uses the number up, so ask only for a message that is then sent; the
// receiver counts a gap as losses.
int32 NetManager_NextSequence(int32 nSenderId, int32 nDestination) {
    // Sender 3 to destination 5 gives (3 << 8) | 5 = 773. The mask keeps a negative destination
    // out of the sender's bits: -1 becomes 255.
    int32 nKey = (int32)(((uint32)nSenderId << 8) | (uint32)(nDestination & 0xFF));
    for (auto& t : NetManager_tState.tPairSequences)
        if (t.first == nKey) return t.second++;
    NetManager_tState.tPairSequences.emplace_back(nKey, 1);
    return 0;
}

static NetworkContext* NetManager_Context(void) {
    return NetManager_tState.ptServer ? NetManager_tState.ptServer : NetManager_tState.ptClient;
}
NetworkContext* NetManager_GetContext(void) { return NetManager_Context(); }
int NetManager_WaitForDatagram(int32 nTimeoutMs) { return Network_WaitForDatagram(NetManager_Context(), nTimeoutMs); }

void NetManager_SendMessage(int32 nSenderId, const uint8* pBody, int32 nBodyLength, int32 nDestination,
                            int isNonGuaranteed) {
    NetworkContext* ptContext = NetManager_Context();
    // Without a context the message is silently dropped, so callers need not test for a session.
    // The 8-byte minimum matches the one NetManager_DispatchMessage applies on arrival.
    if (!ptContext || nBodyLength < 8 || nBodyLength > GAMEMSG_MAX_BODY) return;
    // Only non-guaranteed messages use up a number; guaranteed ones carry 0, and the receiver does
    // not read the field for them.
    int32 nSequence = isNonGuaranteed ? NetManager_NextSequence(nSenderId, nDestination) : 0;
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    ptOwn->nSent++;
    ptOwn->nBytesSent += nBodyLength + 60;
    NetManager_CountMessage(NetManager_GetCounters(1), GameMsg_GetCode(pBody), nBodyLength + 60);
    NetDebug_PrintSend(GameMsg_GetCode(pBody), nDestination, nBodyLength + 60, !isNonGuaranteed);
    std::vector<uint8> tMessage((size_t)nBodyLength + GAMEMSG_HEAD);
    // The head is the sender at byte 0 and the sequence at byte 4, with the body behind it;
    // NetManager_DispatchMessage reads the same layout.
    GameMsg_PutU32(tMessage.data(), (uint32)nSenderId);
    GameMsg_PutU32(tMessage.data() + 4, (uint32)nSequence);
    memcpy(tMessage.data() + GAMEMSG_HEAD, pBody, (size_t)nBodyLength);
    Network_AddPacketToQueue(ptContext, (int32)tMessage.size(), nDestination, isNonGuaranteed, tMessage.data());
    Network_HandleSendQueues(NetManager_Context());
}

// Returns 0 only for a repeat of the last number, which the caller drops. The last number is not
// changed here; the caller moves it on.
int NetManager_CheckSequence(NetworkClient* ptClient, int32 nReceived, int32 nLast) {
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    // Events count for the local player and for the manager. When both are the same record the
    // second entry is null, or each event would count twice.
    NetPlayerStats* aptCounts[2] = {ptOwn, ptOwn == &NetManager_tState.tManagerStats ? nullptr : &NetManager_tState.tManagerStats};
    (void)ptClient;
    // Sequences come from the network: compared in 64 bits, so no value can overflow the sums.
    int64 nNext = (int64)nLast + 1;
    // A last number of -1 means nothing was heard yet, so any first number is accepted without
    // counting a gap.
    if (nLast == -1 || nReceived == nNext) return 1;
    if (nReceived > nNext) {
        // With 7 as the last number and 10 received, 8 was expected, so 10 - 8 = 2 messages (8 and
        // 9) are missing.
        int64 nMissed = (int64)nReceived - nNext;
        for (NetPlayerStats* p : aptCounts)
            if (p) p->nLost = (int32)std::min<int64>((int64)p->nLost + nMissed, INT32_MAX);
        return 1;
    }
    if (nReceived == nLast) {
        for (NetPlayerStats* p : aptCounts)
            if (p) p->nDuplicates++;
        return 0;
    }
    for (NetPlayerStats* p : aptCounts)
        if (p) p->nLate++;
    // A late message normally left a gap that was counted as lost, so one loss is taken back, but
    // not below zero.
    if (ptOwn->nLost > 0) ptOwn->nLost--;
    return 1;
}

int NetManager_IsUnbufferedMessage(int isGuaranteed, uint32 nCode) {
    // Guaranteed messages never overtake the buffer; the codes below do so only while the
    // interrupt flag is set.
    if (!NetManager_tState.isInterrupt || isGuaranteed) return 0;
    static const uint32 anCodes[] = {GAMEMSG_CODE('H', 'N', 'U', 'P'), GAMEMSG_CODE('Z', 'N', 'U', 'P'),
                                     GAMEMSG_CODE('P', 'I', 'N', 'G'), GAMEMSG_CODE('P', 'O', 'N', 'G'),
                                     GAMEMSG_CODE('S', 'T', 'A', 'T'), GAMEMSG_CODE('U', 'P', 'G', 'R')};
    for (uint32 n : anCodes)
        if (n == nCode) return 1;
    return 0;
}

int NetManager_IsBuffering(void) {
    // Only the top entry decides: a 0 pushed over a 1 lets messages through until it is popped.
    return NetManager_tState.nBufferTop >= 0 && NetManager_tState.anBuffering[NetManager_tState.nBufferTop] != 0;
}

void NetManager_PushBuffering(int32 nValue) {
    if (NetManager_tState.nBufferTop + 1 >= NETMANAGER_BUFFER_DEPTH) return;
    NetManager_tState.anBuffering[++NetManager_tState.nBufferTop] = nValue;
}

void NetManager_PopBuffering(void) {
    // A pop delivers nothing by itself. Held messages go out with the next
    // NetManager_DrainReceiveBuffer, called directly or at the end of a dispatch.
    if (NetManager_tState.nBufferTop >= 0) NetManager_tState.nBufferTop--;
}

int NetManager_IsBufferingEmpty(void) { return NetManager_tState.nBufferTop < 0; }
void NetManager_SetInterrupt(int isInterrupt) { NetManager_tState.isInterrupt = isInterrupt; }

void NetManager_ClearBuffer(void) {
    if (!NetManager_tState.tBuffer.empty())
        NetManager_Logf("ClearBuffer: Deleted %d packet(s) in receive buffer\n", (int32)NetManager_tState.tBuffer.size());
    NetManager_tState.tBuffer.clear();
}

void NetManager_RaiseGameMessage(const uint8* pMessage, int32 nLength, int32 nSenderId) {
    uint16 eEvent = NetManager_GetGameMessageEvent(GameMsg_GetCode(pMessage + GAMEMSG_HEAD));
    if (eEvent == NETMANAGER_UNDEFINED_EVENT || !NetManager_tState.ptTask) {
        NetManager_Log("Unknown message type received\n");
        return;
    }
    // The record points into the caller's local buffer, so a handler that needs the bytes after it
    // returns must copy them.
    NetManagerGameMessage tRecord{nSenderId, NetManager_tState.nLocalId, nLength, pMessage};
    QTaskEventHandler pfHandler = QTask_GetQTaskEventHandler(NetManager_tState.eType, eEvent);
    // Kept aside so that the test after the handler can tell whether the manager's task was
    // cleared or replaced meanwhile.
    QTask* ptTask = NetManager_tState.ptTask;
    if (pfHandler) pfHandler(ptTask, &tRecord);
    // The protected walk: a handler may delete the child it is called on (or others).
    if (NetManager_tState.ptTask == ptTask) QTask_TriggerOptionalEventOnEachChild(ptTask, eEvent, &tRecord);
}

void NetManager_DrainReceiveBuffer(void) {
    // Both conditions are tested again for every message, because a handler may start buffering or
    // clear the buffer.
    while (!NetManager_IsBuffering() && !NetManager_tState.tBuffer.empty()) {
        // The message leaves the buffer before it is raised: a handler that drains again must not
        // deliver it twice, and one that clears the buffer must not free it.
        std::vector<uint8> tMessage = std::move(NetManager_tState.tBuffer.front());
        NetManager_tState.tBuffer.erase(NetManager_tState.tBuffer.begin());
        int32 nSender = (int32)GameMsg_GetU32(tMessage.data());
        NetManager_RaiseGameMessage(tMessage.data(), (int32)tMessage.size(), nSender);
        NetManager_TouchSender(nSender);
    }
}

void NetManager_DispatchMessage(const NetworkEvent* ptEvent, int isGuaranteed) {
    int32 nSender = ptEvent->nSenderId;
    int32 nLength = ptEvent->nLength;
    if (nLength < GAMEMSG_HEAD + 8) {
        NetManager_tState.nBadMessages++;
        Network_GetStatistics()->nBadMessages++;
        return;
    }
    const uint8* pBody = ptEvent->pPayload + GAMEMSG_HEAD;
    int32 nCheck = GameMsg_Check(pBody, nLength - GAMEMSG_HEAD, nSender == 0, nSender);
    uint32 nCode = GameMsg_GetCode(pBody);
    char zCode[5];
    GameMsg_CodeText(nCode, zCode);
    if (nCheck != GAMEMSG_OK) {
        // Dropped and counted: a bad message is the sender's problem, never this machine's.
        NetManager_tState.nBadMessages++;
        Network_GetStatistics()->nBadMessages++;
        NetManager_Logf("Dropped message [%s] from [%d]: check %d\n", zCode, nSender, nCheck);
        return;
    }
    // A copy, because the sender field is overwritten and the message may stay in the buffer after
    // the event is gone.
    std::vector<uint8> tMessage(ptEvent->pPayload, ptEvent->pPayload + nLength);
    GameMsg_PutU32(tMessage.data(), (uint32)nSender);  // the sender is who the transport says it is
    NetManager_CountMessage(NetManager_GetCounters(0), nCode, nLength + 52);
    NetworkClient* ptClient = NetManager_FindClientById(nSender);
    // A joining player's own CRPL is what makes its record: that one is expected, not unknown.
    if (!ptClient && nSender != 0 && nCode != GAMEMSG_CODE('C', 'R', 'P', 'L'))
        NetManager_Logf("Received [%s] from unknown source[%d]\n", zCode, nSender);
    if (!isGuaranteed) {
        int32 nSequence = (int32)GameMsg_GetU32(tMessage.data() + 4);
        // A server without a player record has its last number in nServerSequence instead.
        int32* pnLast = ptClient ? &ptClient->nLastSequence : nSender == 0 ? &NetManager_tState.nServerSequence : nullptr;
        if (!pnLast) {
            NetManager_Logf("Received non-guaranteed message[%s] from unknown client: %d\n", zCode, nSender);
        } else {
            if (!NetManager_CheckSequence(ptClient, nSequence, *pnLast)) return;
            // The number only moves forward: a late 8 after 10 is handled but leaves 10 in place,
            // or 11 would count as a gap.
            if (nSequence > *pnLast) *pnLast = nSequence;
        }
    }
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    ptOwn->nReceived++;
    ptOwn->nBytesReceived += nLength + 52;
    // The buffer must be empty as well, or a new message would overtake older ones still held.
    if ((!NetManager_IsBuffering() && NetManager_tState.tBuffer.empty()) || NetManager_IsUnbufferedMessage(isGuaranteed, nCode)) {
        NetManager_RaiseGameMessage(tMessage.data(), nLength, nSender);
    } else if (isGuaranteed || NetManager_tState.isInterrupt) {
        // While messages are held, a non-guaranteed one is kept only if the interrupt flag is set;
        // otherwise it is dropped here.
        NetManager_tState.tBuffer.push_back(std::move(tMessage));
    }
    // If the handler just called has ended the buffering, the held messages follow within this
    // same call.
    NetManager_DrainReceiveBuffer();
}
