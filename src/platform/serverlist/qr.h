// The reporting side of our server-list service, as a server uses it: it answers status queries
// that arrive on the game's own socket (the transport hands it the datagrams that start with '\'
// or ';'), and in public mode sends heartbeats from that socket to the list service, which lists
// the server under the heartbeat's sender address. The game fills the answers through four
// callbacks that append "\key\value" pairs.
//
// Answers are bigger than the queries that ask for them: an address gets at most
// QR_ANSWERS_PER_WINDOW answers per QR_ANSWER_WINDOW ms, so that a forged sender address cannot
// turn the server into an amplifier against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serverlist/slwire.h"
#include "platform/sockets/sockets.h"

#define QR_ANSWERS_PER_WINDOW 8
#define QR_ANSWER_WINDOW 1000
#define QR_ADDRESSES 256           // senders remembered for the limit; the oldest is forgotten
#define QR_HEARTBEAT_PERIOD 60000  // ms between periodic heartbeats

// Answers per sender address in a window of time; the list service keeps one too.
struct QRSender {
    uint32_t nAddress;
    int64_t nWindowStart;
    int32_t nAnswers;
};
struct QRLimiter {
    std::vector<QRSender> tSenders;
};
// Whether this sender may have one more answer now (counted when so): at most nPerWindow per
// nWindowMs, with the QR_ADDRESSES most recent senders remembered.
bool QR_Admit(QRLimiter* pt, uint32_t nAddress, int32_t nPerWindow, int64_t nWindowMs);

// A callback appends pairs to the answer being built.
typedef void (*QRCallback)(std::string* pzOut, void* pxUser);
struct QRCallbacks {
    QRCallback pfBasic, pfInfo, pfRules, pfPlayers;
};

enum { QR_STATE_PERIODIC = 0, QR_STATE_CHANGED = 1, QR_STATE_EXITING = 2 };

struct QRState;

// Starts reporting on a socket the game owns (it is not closed here) for a query port (the port
// the heartbeat names, the game socket's own). Null when out of memory.
QRState* QR_Init(SOCKET hSocket, uint16_t nQueryPort, const char* zGameName, const char* zSecretKey,
                 const QRCallbacks* ptCallbacks, void* pxUser);
// Resolves the list service ("host" or "host:port", port 27900 by default) and sends the first
// heartbeat. 0 on success, -1 when the name does not resolve.
int QR_ConnectMaster(QRState* pt, const char* zMaster);
// One datagram that the transport handed over (a status query; anything else is dropped).
void QR_HandleDatagram(QRState* pt, const uint8_t* pData, int nLength, const SOCKADDR_IN* ptFrom);
// A heartbeat: QR_STATE_PERIODIC sends only when the period has passed since the last one.
void QR_SendHeartbeat(QRState* pt, int eState);
// Stops reporting and frees the state (the game's socket stays open).
void QR_Shutdown(QRState* pt);

// The clock the limit and the heartbeat period read (ms); null returns to the monotonic clock.
void QR_SetClock(int64_t (*pfNow)(void));
// Answers sent and queries refused by the limit since QR_Init (for tests and the log).
int QR_GetAnswerCount(const QRState* pt);
int QR_GetRefusedCount(const QRState* pt);
// Appends "\key\value" to an answer (the callbacks' helper); backslashes in the value become '.'.
void QR_AppendPair(std::string* pzOut, const char* zKey, const char* zValue);
