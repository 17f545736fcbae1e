// The stream sockets of the telnet administration server, over POSIX sockets: one listening
// socket on a port of every local address, one client at a time. Every wait is bounded by a
// time-out, so that the listener's thread can notice a request to stop between two waits.
// Sockets are plain descriptors; -1 is none.
#pragma once

#include <cstddef>
#include <cstdint>

#define TCP_TIMEOUT (-2)  // a wait that ran out

// The host's own name and its first IPv4 address as four bytes; 0 when it has none.
int Tcp_GetHostAddress(char* zHostName, size_t nHostNameSize, uint8_t anAddress[4]);

// A socket bound to every local address on nPort and listening with the backlog; -1 on failure
// (the socket closed).
int Tcp_Listen(uint16_t nPort, int nBacklog);
// The port a listening socket is bound to (the one the system chose for port 0); 0 on failure.
uint16_t Tcp_GetPort(int nSocket);
// Waits up to nTimeoutMs for a client: its socket and its IPv4 address (host order) in
// *pnAddress, TCP_TIMEOUT, or -1 on failure.
int Tcp_Accept(int nListener, int nTimeoutMs, uint32_t* pnAddress);
// Sends all of the bytes; 0 when they went out, -1 when the connection failed.
int Tcp_Send(int nSocket, const void* pxData, size_t nSize);
// Waits up to nTimeoutMs and receives up to nSize bytes: their count, 0 when the peer closed the
// connection, TCP_TIMEOUT, or -1 on failure.
int Tcp_Receive(int nSocket, void* pxBuffer, size_t nSize, int nTimeoutMs);
// Connects to 127.0.0.1:nPort (for tests and tools on the same machine); -1 on failure.
int Tcp_ConnectLoopback(uint16_t nPort);
void Tcp_Close(int nSocket);
