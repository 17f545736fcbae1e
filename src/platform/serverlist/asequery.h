// The second listing service's reporting kit, ours: a UDP socket of its own at the game port + 123
// on the game socket's address, answering the one-byte query "s" with the server's status, its rules
// and its players as "\key\value" pairs ending in "\final\". The game fills each answer when asked
// (the want-status callback), through ASEQuery_Status, _AddRule and _AddPlayer. Answers per sender
// address are limited as the game socket's are (qr.h).
#pragma once

#include <cstdint>

#define ASEQUERY_PORT_OFFSET 123

struct ASEQuery;
typedef void (*ASEQueryWantStatus)(ASEQuery* pt, void* pxUser);

// Null on failure, with the reason in zError.
ASEQuery* ASEQuery_Initialize(uint16_t nGamePort, const char* zAddress, ASEQueryWantStatus pfWant, void* pxUser,
                              char* zError, int nErrorSize);
// Answers every waiting query; 0, or -1 with the reason in zError.
int ASEQuery_Check(ASEQuery* pt, char* zError, int nErrorSize);
void ASEQuery_Status(ASEQuery* pt, const char* zHostName, const char* zGameType, const char* zMap,
                     const char* zVersion, int isPassword, int nPlayers, int nMaxPlayers);
void ASEQuery_AddRule(ASEQuery* pt, const char* zKey, const char* zValue);
void ASEQuery_AddPlayer(ASEQuery* pt, const char* zName, const char* zTeam, int nScore, int nPing);
void ASEQuery_Shutdown(ASEQuery* pt);
// The local port of the kit's socket (tests).
uint16_t ASEQuery_GetPort(const ASEQuery* pt);
