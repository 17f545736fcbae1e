// The telnet administration server: a listener thread accepts one client at a time over TCP,
// negotiates the telnet protocol (refusing every option: the client echoes itself), checks the
// login (one try: a wrong one closes the connection) and reads command lines; the main thread
// runs each line as a console command in the "telnetd" channel (Telnet_Poll, every tick of a
// TelnetDaemon task) and the listener sends the captured output back. The protocol is plain text: passwords and commands cross the network
// unencrypted, as telnet does.
//
// The account and the port are the server's settings, read from "LOCAL:telnetd.cfg" when the
// server starts: lines "port <n>" (23 when absent), "user <name>", "passwordhash <hash>" (the
// crypt(3) hash of the password in lower case, as scripts/telnetd-setup.sh writes it) or
// "password <text>" (the password itself, for files written by hand), and "timeout <seconds>"
// (an idle client is dropped after it; 300 when absent). Without a user and a password no client
// can log in and the server does not listen.
#pragma once

#include "base/qtypes.h"

// Telnet protocol bytes.
#define TELNET_IAC 255
#define TELNET_DONT 254
#define TELNET_DO 253
#define TELNET_WONT 252
#define TELNET_WILL 251
#define TELNET_SB 250
#define TELNET_SE 240

#define TELNET_BUFFER_SIZE 8192
#define TELNET_LINE_LIMIT 8128        // a line ends when this many characters are collected
#define TELNET_LOGIN_DELAY_MS 3000    // a connection from an address whose login failed waits this long
#define TELNET_TERMINAL_NAME_MAX 64   // characters of a terminal name kept

// Creates and frees the "telnetd" channel (echo off); Telnet_Exit stops a running server first.
void Telnet_Init(void);
void Telnet_Exit(void);
int32 Telnet_GetConsoleId(void);

// Starts the listener thread unless it runs; Telnet_Stop ends its waits, waits for it and
// releases what it held (a connected client is disconnected).
void Telnet_Start(void);
void Telnet_Stop(void);
int Telnet_IsRunning(void);
// The port the listener is bound to, once it listens (0 before, or when it could not).
int32 Telnet_GetListeningPort(void);
// The main thread's part, every tick: the listener's log into the channel, a received line run.
void Telnet_Poll(void);
// A log line of the listener thread, collected for the "telnetd" channel.
void Telnet_Print(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// The server's log (the shell's slot pfTelnetLog: the program's multiplayer log) gets a line for
// each login, failed login and a server that does not listen, with the client's address and never
// a password. Lines of the listener thread are written by the main thread (Telnet_Poll, Telnet_Stop).

void TelnetDaemon_RegisterTaskType(void);
void TelnetDaemon_UnregisterTaskType(void);

// The protocol on its own, for tests and fuzzing: a connection's receive and send functions, and
// the reading of one line from it.
struct TelnetLink {
    void* pxUser;
    // Up to nSize bytes: their count, 0 when the peer closed, -1 on failure, -2 when nothing came
    // within nTimeoutMs.
    int (*pfReceive)(void* pxUser, void* pxBuffer, int32 nSize, int32 nTimeoutMs);
    int (*pfSend)(void* pxUser, const void* pxData, int32 nSize);  // 0 when sent
    int32 nIdleTimeoutMs;  // 0: wait for ever
    const volatile int* pisStop;  // a stop request ends a wait (null: none)
    // The bytes of the last receive not used yet.
    uint8 anReceive[TELNET_BUFFER_SIZE];
    int32 nUnconsumed;
    int32 nConsumed;
};
void TelnetLink_Init(TelnetLink* ptLink);
// Reads a line after sending the prompt (when not empty): 1 with the line in zBuffer (cut to
// nSize - 1 characters), 0 when the connection failed, closed or stayed idle too long.
int Telnet_ReadLine(TelnetLink* ptLink, const char* zPrompt, char* zBuffer, int32 nSize, int isHidden);
// The command handler after an IAC, over the n bytes from the command byte on: answers and
// logs; returns the bytes used.
int32 Telnet_HandleCommand(TelnetLink* ptLink, const uint8* pnBytes, int32 nBytes);
// Sends text with every LF not preceded by CR sent as CR LF.
int Telnet_SendText(TelnetLink* ptLink, const char* zText, int32 nLength);
