// Reporting to our list service: status answers on the game's socket, limited per sender address,
// and heartbeats to the service. The game's socket belongs to the transport; this module only
// sends on it. No state is global except the clock, so tests can run several servers in one process.
#include "platform/serverlist/qr.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// Reports a game server's state over the game's own socket: it answers status queries the
// transport hands over and sends heartbeats to a list service. QR_Init comes first; heartbeats go
// out only after QR_ConnectMaster has resolved the service, and QR_HandleDatagram works with or
// without it. Answers are built by the game's callbacks, mostly through QR_AppendPair, and leave
// by QR_SendTo. QR_Admit is the per-address limit, used with separate limiters by the other query
// sockets too.
static int64_t QR_MonotonicNow(void) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// One clock for the whole process: replacing it also moves the limits of the other users of
// QR_Admit, but not the list service's expiry, which reads its own.
static int64_t (*qr_pfNow)(void) = QR_MonotonicNow;
void QR_SetClock(int64_t (*pfNow)(void)) { qr_pfNow = pfNow ? pfNow : QR_MonotonicNow; }

struct QRState {
    SOCKET hSocket;
    uint16_t nQueryPort;
    char zGameName[SLWIRE_VALUE_SIZE];
    QRCallbacks tCallbacks;
    void* pxUser;
    bool isMaster;
    SLWireAddress tMaster;
    int64_t nLastHeartbeat;
    QRLimiter tLimiter;
    int32_t nAnswers, nRefused;
};

QRState* QR_Init(SOCKET hSocket, uint16_t nQueryPort, const char* zGameName, const char* zSecretKey,
                 const QRCallbacks* ptCallbacks, void* pxUser) {
    (void)zSecretKey;  // our service lists any game that heartbeats: the key is kept for its peers
    QRState* pt = new QRState();
    pt->hSocket = hSocket;
    pt->nQueryPort = nQueryPort;
    snprintf(pt->zGameName, sizeof(pt->zGameName), "%s", zGameName ? zGameName : "");
    // The table of callbacks is copied, so the caller's may go away; pxUser is kept as a pointer
    // and must outlive the state.
    if (ptCallbacks) pt->tCallbacks = *ptCallbacks;
    pt->pxUser = pxUser;
    return pt;
}

static void QR_SendTo(QRState* pt, const std::string& z, uint32_t nAddress, uint16_t nPort) {
    SOCKADDR_IN tTo{};
    tTo.sin_family = AF_INET_WS;
    tTo.sin_port = htons_ws(nPort);
    tTo.sin_addr = nAddress;
    ws::sendto(pt->hSocket, z.data(), (int)z.size(), &tTo);
}

int QR_ConnectMaster(QRState* pt, const char* zMaster) {
    // The name is resolved once, here; later heartbeats go to the stored address.
    if (!SLWire_ParseEndpoint(zMaster, SLWIRE_MASTER_PORT, &pt->tMaster)) return -1;
    pt->isMaster = true;
    QR_SendHeartbeat(pt, QR_STATE_CHANGED);
    return 0;
}

void QR_SendHeartbeat(QRState* pt, int eState) {
    if (!pt || !pt->isMaster) return;
    int64_t nNow = qr_pfNow();
    // The period holds back periodic heartbeats only; a change or an exit goes out at once and
    // restarts it. With the last one at 5000, a periodic call at 64999 sends nothing and one at
    // 65000 sends.
    if (eState == QR_STATE_PERIODIC && pt->nLastHeartbeat != 0 && nNow - pt->nLastHeartbeat < QR_HEARTBEAT_PERIOD)
        return;
    // 0 means that none was sent yet, so a clock that reads 0 is stored as 1.
    pt->nLastHeartbeat = nNow ? nNow : 1;
    char z[160];
    snprintf(z, sizeof(z), "\\heartbeat\\%d\\gamename\\%s\\statechanged\\%d", pt->nQueryPort, pt->zGameName, eState);
    QR_SendTo(pt, z, pt->tMaster.nAddress, pt->tMaster.nPort);
}

bool QR_Admit(QRLimiter* pt, uint32_t nAddress, int32_t nPerWindow, int64_t nWindowMs) {
    int64_t nNow = qr_pfNow();
    QRSender* ptSender = nullptr;
    for (QRSender& t : pt->tSenders)
        if (t.nAddress == nAddress) ptSender = &t;
    if (!ptSender) {
        // When the table is full, the sender whose window began longest ago makes room, and starts
        // afresh if it returns.
        if (pt->tSenders.size() >= QR_ADDRESSES) {
            size_t nOldest = 0;
            for (size_t i = 1; i < pt->tSenders.size(); i++)
                if (pt->tSenders[i].nWindowStart < pt->tSenders[nOldest].nWindowStart) nOldest = i;
            pt->tSenders.erase(pt->tSenders.begin() + (ptrdiff_t)nOldest);
        }
        pt->tSenders.push_back({nAddress, nNow, 0});
        // Taken after the erase and push_back, which move the elements.
        ptSender = &pt->tSenders.back();
    }
    // The window is fixed, not sliding: with 8 per 1000 ms and a first answer at 0, a ninth
    // request at 999 is refused and one at 1000 opens a new window. Refusals neither count nor
    // prolong it.
    if (nNow - ptSender->nWindowStart >= nWindowMs) {
        ptSender->nWindowStart = nNow;
        ptSender->nAnswers = 0;
    }
    if (ptSender->nAnswers >= nPerWindow) return false;
    ptSender->nAnswers++;
    return true;
}

void QR_HandleDatagram(QRState* pt, const uint8_t* pData, int nLength, const SOCKADDR_IN* ptFrom) {
    if (!pt || !ptFrom) return;
    const char* zQuery = SLWire_ReadQuery(pData, nLength);
    if (!zQuery) return;
    if (!SLWire_IsListable(ptFrom->sin_addr, ntohs_ws(ptFrom->sin_port))) return;
    if (!QR_Admit(&pt->tLimiter, ptFrom->sin_addr, QR_ANSWERS_PER_WINDOW, QR_ANSWER_WINDOW)) {
        pt->nRefused++;
        return;
    }
    std::string z;
    // "status" asks for all four parts, in the order below; the other names give one part each.
    bool isAll = strcmp(zQuery, "status") == 0;
    const QRCallbacks& c = pt->tCallbacks;
    if ((isAll || !strcmp(zQuery, "basic")) && c.pfBasic) c.pfBasic(&z, pt->pxUser);
    if ((isAll || !strcmp(zQuery, "info")) && c.pfInfo) c.pfInfo(&z, pt->pxUser);
    if ((isAll || !strcmp(zQuery, "rules")) && c.pfRules) c.pfRules(&z, pt->pxUser);
    if ((isAll || !strcmp(zQuery, "players")) && c.pfPlayers) c.pfPlayers(&z, pt->pxUser);
    // One datagram: an answer too long loses its last pairs whole, never half a pair.
    const size_t nRoom = SLWIRE_DATAGRAM - 8;
    if (z.size() > nRoom) {
        size_t nCut = nRoom;
        int nSlashes = 0;
        // In whole pairs the separators alternate between key and value, so a backslash with an
        // even number before it starts a key. In "\a\b\c\d", a cut at index 6 has three before it
        // and falls back to index 4, which has two, leaving "\a\b".
        for (size_t i = 0; i < nCut; i++)
            if (z[i] == '\\') nSlashes++;
        // keep an even number of separators before the cut: end just before a key's backslash
        while (nCut > 0 && !(z[nCut] == '\\' && nSlashes % 2 == 0)) {
            nCut--;
            if (z[nCut] == '\\') nSlashes--;
        }
        z.resize(nCut);
    }
    z += "\\final\\";
    QR_SendTo(pt, z, ptFrom->sin_addr, ntohs_ws(ptFrom->sin_port));
    pt->nAnswers++;
}

// Sends nothing: for the server to leave the list before it expires, QR_STATE_EXITING must be sent
// first.
void QR_Shutdown(QRState* pt) { delete pt; }

int QR_GetAnswerCount(const QRState* pt) { return pt ? pt->nAnswers : 0; }
int QR_GetRefusedCount(const QRState* pt) { return pt ? pt->nRefused : 0; }

void QR_AppendPair(std::string* pzOut, const char* zKey, const char* zValue) {
    *pzOut += '\\';
    *pzOut += zKey;
    *pzOut += '\\';
    // A backslash in the value would read as a separator and shift the pairs after it: "a\b" is
    // sent as "a.b". Keys are copied unchanged, so they must hold none.
    for (const char* p = zValue; *p; p++) *pzOut += *p == '\\' ? '.' : *p;
}
