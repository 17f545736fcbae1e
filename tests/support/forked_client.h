// Test support: a server session on 127.0.0.1 in this process while a forked child plays the
// client. The child runs the given function (the port and the read end of a pipe) and exits with
// its result; the server passes until the child has ended, and once isHeard() answers true it
// writes one byte on the pipe, which tells the child that the server has what it sent.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>

#include "app/timer.h"
#include "net/netmanager.h"

// The child's wait for the server's byte, passing its own session meanwhile: 1 when it came within
// nMilliseconds.
inline int ForkedClient_WaitForServer(int nDone, int64_t nMilliseconds = 20000) {
    for (int64_t nEnd = Timer_GetTime() + nMilliseconds; Timer_GetTime() < nEnd;) {
        NetManager_RunPass();
        pollfd tPoll = {nDone, POLLIN, 0};
        if (poll(&tPoll, 1, 5) > 0) return 1;
    }
    return 0;
}

// Forks the client, starts the server session on nPort (afterStart runs once it is up) and passes
// it for up to 30 s. The child's exit status (0..255), or -1 when it did not end in time (it is
// killed) or did not exit normally.
inline int ForkedClient_Serve(uint16_t nPort, const std::function<int(uint16_t nPort, int nDone)>& client,
                              const std::function<bool()>& isHeard, const std::function<void()>& afterStart = {}) {
    int anDone[2];
    if (pipe(anDone) != 0) return -1;
    const pid_t nClient = fork();
    if (nClient < 0) return -1;
    if (nClient == 0) {
        close(anDone[1]);
        _exit(client(nPort, anDone[0]));
    }
    close(anDone[0]);
    NetManager_InitServerSession();
    NetManager_StartServerInterface(nPort);
    if (afterStart) afterStart();
    NetManager_SetGameStarted(1);
    int nStatus = -1;
    bool isExited = false;
    for (int64_t nEnd = Timer_GetTime() + 30000; Timer_GetTime() < nEnd && !isExited;) {
        NetManager_RunPass();
        usleep(2000);
        if (anDone[1] >= 0 && isHeard()) {
            if (write(anDone[1], "x", 1) != 1) break;
            close(anDone[1]);
            anDone[1] = -1;
        }
        isExited = waitpid(nClient, &nStatus, WNOHANG) == nClient;
    }
    if (!isExited) {
        kill(nClient, SIGKILL);
        waitpid(nClient, &nStatus, 0);
    }
    if (anDone[1] >= 0) close(anDone[1]);
    return isExited && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
