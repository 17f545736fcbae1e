// zul2-listd: our list service as a program. Servers with "public" on send it heartbeats; the
// server browser's Internet search asks it for their addresses. It keeps nothing on disk and ends
// at SIGTERM or SIGINT within one poll (a fifth of a second).
//   zul2-listd [-bind a.b.c.d] [-port n]      (defaults 0.0.0.0 and 27900)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/serverlist/listservice.h"
#include "platform/serverlist/slwire.h"
#include "platform/sockets/sockets.h"
#include "platform/win32/win32_system.h"

static void ListD_Log(const char* zLine) {
    fputs(zLine, stdout);
    fflush(stdout);
}

int main(int nArgs, char** azArgs) {
    uint32_t nAddress = INADDR_ANY_WS;
    long nPort = SLWIRE_MASTER_PORT;
    for (int i = 1; i < nArgs; i++) {
        if (!strcmp(azArgs[i], "-bind") && i + 1 < nArgs) {
            nAddress = inet_addr_ws(azArgs[++i]);
            if (nAddress == 0xFFFFFFFFu) {
                fprintf(stderr, "zul2-listd: not an address: %s\n", azArgs[i]);
                return 2;
            }
        } else if (!strcmp(azArgs[i], "-port") && i + 1 < nArgs) {
            char* pEnd = nullptr;
            nPort = strtol(azArgs[++i], &pEnd, 10);
            if (*pEnd || nPort < 1 || nPort > 65535) {
                fprintf(stderr, "zul2-listd: not a port: %s\n", azArgs[i]);
                return 2;
            }
        } else {
            fprintf(stderr, "usage: zul2-listd [-bind a.b.c.d] [-port n]\n");
            return 2;
        }
    }
    Win32_InstallCloseSignals();
    ListService* pt = ListService_Open(nAddress, (uint16_t)nPort);
    if (!pt) {
        fprintf(stderr, "zul2-listd: cannot bind port %ld\n", nPort);
        return 1;
    }
    ListService_SetLog(pt, ListD_Log);
    printf("zul2-listd listening on port %ld\n", nPort);
    fflush(stdout);
    while (!Win32_IsCloseRequested() && !Win32_TakeCloseSignal()) ListService_Poll(pt, 200);
    ListService_Close(pt);
    printf("zul2-listd stopped\n");
    return 0;
}
