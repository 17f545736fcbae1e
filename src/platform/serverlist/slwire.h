// The wire of our server-list services: what a browser, a reporting server and the list service
// say to each other in UDP datagrams. Everything is text of "\key\value" pairs except the list
// reply, whose addresses are binary. The layout, once:
//
//   status query   (browser -> server)   "\status\"  (or "\basic\", "\info\", "\rules\", "\players\")
//   status answer  (server -> browser)   "\key\value" pairs ... "\final\"
//   heartbeat      (server -> service)   "\heartbeat\<query port>\gamename\<game>\statechanged\<n>"
//   list request   (browser -> service)  "\list\<game>"
//   list reply     (service -> browser)  "\list\" u16 count (little-endian), count x (4 address
//                                        bytes in network order, u16 port big-endian), "\final\"
//
// A server's entry in the service is the sender's address of its heartbeat (never an address the
// datagram claims). The readers here check every size against the bytes there; they are pure.
#pragma once

#include <cstdint>

enum {
    SLWIRE_KEY_SIZE = 32,       // longer keys are cut
    SLWIRE_VALUE_SIZE = 72,     // longer values are cut (a player name of 64 fits)
    SLWIRE_MAX_PAIRS = 256,     // pairs read from one datagram; the rest are dropped
    SLWIRE_MAX_SERVERS = 1000,  // addresses in one list reply
    SLWIRE_DATAGRAM = 8192,     // the largest datagram any side sends or reads
};
#define SLWIRE_MASTER_PORT 27900

struct SLWirePair {
    char zKey[SLWIRE_KEY_SIZE];
    char zValue[SLWIRE_VALUE_SIZE];
};

// An IPv4 endpoint: address in network order, port in host order.
struct SLWireAddress {
    uint32_t nAddress;
    uint16_t nPort;
};

// Reads "\k\v\k\v..." into at most nMax pairs; a key "final" ends the reading (*pisFinal 1). Keys
// and values are cut to their sizes; bytes below 32 become '?'. The count read, -1 when the data
// does not start with a backslash.
int SLWire_ReadPairs(const uint8_t* pData, int nLength, SLWirePair* atOut, int nMax, int* pisFinal);
// The value of a key among pairs (exact, case-insensitive), null when absent.
const char* SLWire_Find(const SLWirePair* atPairs, int nCount, const char* zKey);

// The query word of a status query ("status", "basic", "info", "rules", "players"), null when
// the datagram is no such query.
const char* SLWire_ReadQuery(const uint8_t* pData, int nLength);

// "\list\" + addresses + "\final\" into pOut (nSize bytes); the length, 0 when it does not fit.
int SLWire_WriteList(const SLWireAddress* atServers, int nCount, uint8_t* pOut, int nSize);
// Reads a list reply into at most nMax addresses (those not listable are dropped); the count,
// -1 when the datagram is not a whole list reply.
int SLWire_ReadList(const uint8_t* pData, int nLength, SLWireAddress* atOut, int nMax);

// Whether a browser may send to this endpoint: not 0.0.0.0/8, not a multicast or broadcast
// address, port not 0. A list reply names nothing else.
bool SLWire_IsListable(uint32_t nAddress, uint16_t nPort);

// "host" or "host:port" into an endpoint (port nDefaultPort when absent); false when the host does
// not resolve or the port is not 1-65535.
bool SLWire_ParseEndpoint(const char* zText, uint16_t nDefaultPort, SLWireAddress* ptOut);
