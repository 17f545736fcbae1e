// Our second reporting kit (see asequery.h): one socket, answered in the game's tick, the answer
// built by the game's callback into a text that is sent once and dropped.
#include "platform/serverlist/asequery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/serverlist/qr.h"
#include "platform/serverlist/slwire.h"
#include "platform/sockets/sockets.h"

// Answers one-byte status queries on a UDP socket opened beside the game's port. ASEQuery_Check
// drains the socket when the game calls it: an admitted query empties the shared answer text, runs
// the game's callback and sends what it appended back to the asker. ASEQuery_Status, _AddRule and
// _AddPlayer append to that same text, so they count only when called from inside the callback.
// Nothing here locks, so a kit belongs to one thread.
struct ASEQuery {
    SOCKET hSocket;
    ASEQueryWantStatus pfWant;
    void* pxUser;
    std::string zAnswer;
    int nPlayers;
    QRLimiter tLimiter;
};

ASEQuery* ASEQuery_Initialize(uint16_t nGamePort, const char* zAddress, ASEQueryWantStatus pfWant, void* pxUser,
                              char* zError, int nErrorSize) {
    uint32_t nAddress = inet_addr_ws(zAddress ? zAddress : "");
    if (nAddress == 0xFFFFFFFFu) {
        snprintf(zError, (size_t)nErrorSize, "bad address");
        return nullptr;
    }
    WSADATA tData;
    if (WSAStartup(MAKEWORD_WS(1, 1), &tData) != 0) {
        snprintf(zError, (size_t)nErrorSize, "%s", Sock_ErrorDescription(WSAGetLastError()));
        return nullptr;
    }
    SOCKET h = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    SOCKADDR_IN tAt{};
    tAt.sin_family = AF_INET_WS;
    // The sum must fit in 16 bits: game port 7777 gives 7900, and 65412 is the highest that does
    // not wrap.
    tAt.sin_port = htons_ws((uint16_t)(nGamePort + ASEQUERY_PORT_OFFSET));
    tAt.sin_addr = nAddress;
    unsigned long nOn = 1;
    if (h == INVALID_SOCKET || ws::bind(h, &tAt) == SOCKET_ERROR || ws::ioctlsocket(h, FIONBIO_WS, &nOn) != 0) {
        // The reason is read before closesocket and WSACleanup, either of which could replace the
        // last error.
        snprintf(zError, (size_t)nErrorSize, "%s", Sock_ErrorDescription(WSAGetLastError()));
        if (h != INVALID_SOCKET) ws::closesocket(h);
        WSACleanup();
        return nullptr;
    }
    ASEQuery* pt = new ASEQuery();
    pt->hSocket = h;
    pt->pfWant = pfWant;
    pt->pxUser = pxUser;
    return pt;
}

static void ASEQuery_Pair(ASEQuery* pt, const char* zKey, const char* zValue) { QR_AppendPair(&pt->zAnswer, zKey, zValue); }

void ASEQuery_Status(ASEQuery* pt, const char* zHostName, const char* zGameType, const char* zMap,
                     const char* zVersion, int isPassword, int nPlayers, int nMaxPlayers) {
    ASEQuery_Pair(pt, "hostname", zHostName);
    ASEQuery_Pair(pt, "gametype", zGameType);
    ASEQuery_Pair(pt, "mapname", zMap);
    ASEQuery_Pair(pt, "gamever", zVersion);
    ASEQuery_Pair(pt, "password", isPassword ? "1" : "0");
    ASEQuery_Pair(pt, "numplayers", std::to_string(nPlayers).c_str());
    ASEQuery_Pair(pt, "maxplayers", std::to_string(nMaxPlayers).c_str());
}

void ASEQuery_AddRule(ASEQuery* pt, const char* zKey, const char* zValue) { ASEQuery_Pair(pt, zKey, zValue); }

void ASEQuery_AddPlayer(ASEQuery* pt, const char* zName, const char* zTeam, int nScore, int nPing) {
    // The index restarts at 0 for each answer, so the second player's keys are name_1, team_1,
    // score_1 and ping_1.
    std::string n = std::to_string(pt->nPlayers++);
    ASEQuery_Pair(pt, ("name_" + n).c_str(), zName);
    ASEQuery_Pair(pt, ("team_" + n).c_str(), zTeam);
    ASEQuery_Pair(pt, ("score_" + n).c_str(), std::to_string(nScore).c_str());
    ASEQuery_Pair(pt, ("ping_" + n).c_str(), std::to_string(nPing).c_str());
}

int ASEQuery_Check(ASEQuery* pt, char* zError, int nErrorSize) {
    uint8_t aBuffer[64];
    // At most 100 datagrams are read per call, dropped ones included, so a flood cannot hold up
    // the game's tick; the rest wait for the next call.
    for (int nRead = 0; nRead < 100 && Sock_PollRead(pt->hSocket, 0) == 1; nRead++) {
        SOCKADDR_IN tFrom{};
        int n = ws::recvfrom(pt->hSocket, aBuffer, (int)sizeof(aBuffer), &tFrom);
        if (n == SOCKET_ERROR) {
            // Neither error ends the reading: the first echoes an earlier answer that met a closed
            // port, the second is a datagram longer than the buffer, which cannot be a query.
            if (WSAGetLastError() == WSAECONNRESET || WSAGetLastError() == WSAEMSGSIZE) continue;
            snprintf(zError, (size_t)nErrorSize, "%s", Sock_ErrorDescription(WSAGetLastError()));
            return -1;
        }
        if (n != 1 || aBuffer[0] != 's') continue;
        if (!SLWire_IsListable(tFrom.sin_addr, ntohs_ws(tFrom.sin_port))) continue;
        // Admission comes before the callback, so a refused query costs the game no work.
        if (!QR_Admit(&pt->tLimiter, tFrom.sin_addr, QR_ANSWERS_PER_WINDOW, QR_ANSWER_WINDOW)) continue;
        pt->zAnswer.clear();
        pt->nPlayers = 0;
        if (pt->pfWant) pt->pfWant(pt, pt->pxUser);
        // The closing "\final\" takes 7 bytes, so the finished answer is at most SLWIRE_DATAGRAM -
        // 1 bytes long.
        if (pt->zAnswer.size() > SLWIRE_DATAGRAM - 8) pt->zAnswer.resize(SLWIRE_DATAGRAM - 8);
        pt->zAnswer += "\\final\\";
        ws::sendto(pt->hSocket, pt->zAnswer.data(), (int)pt->zAnswer.size(), &tFrom);
    }
    return 0;
}

// Must not be called from the want-status callback: ASEQuery_Check still uses the kit after the
// callback returns.
void ASEQuery_Shutdown(ASEQuery* pt) {
    if (!pt) return;
    ws::closesocket(pt->hSocket);
    WSACleanup();
    delete pt;
}

uint16_t ASEQuery_GetPort(const ASEQuery* pt) {
    SOCKADDR_IN t{};
    if (ws::getsockname(pt->hSocket, &t) != 0) return 0;
    return ntohs_ws(t.sin_port);
}
