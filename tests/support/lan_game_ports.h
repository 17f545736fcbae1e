// Test support: the game ports that the server browser's LAN search asks on 127.0.0.1 (26001 to
// 26011) are one resource for every test on this machine, whichever build or run it belongs to. A
// browser lists every server that answers there, so a test that puts a server on them and picks
// it from the list holds this lock while it does, and no other such test's server is listed.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Held from construction to destruction: an exclusive lock on a file in /tmp, so that it spans
// the plain and sanitizer builds, other checkouts and runs of the suite side by side. The system
// drops it when the process ends, however it ends. isHeld is false when the file cannot be
// opened or another holder kept it for over 200 seconds.
class LanGamePortsLock {
public:
    LanGamePortsLock() {
        nFile = open("/tmp/zul2-lan-game-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Another test holds the ports for half a minute or so: waiting is cheaper than a retry.
        // Bounded, so that a holder that hangs fails the waiting test with its reason rather
        // than through the test's time limit.
        for (int i = 0; nFile >= 0 && i < 2000 && !isHeld; i++) {
            isHeld = flock(nFile, LOCK_EX | LOCK_NB) == 0;
            if (!isHeld) usleep(100 * 1000);
        }
    }
    ~LanGamePortsLock() {
        if (nFile >= 0) close(nFile);
    }
    LanGamePortsLock(const LanGamePortsLock&) = delete;
    LanGamePortsLock& operator=(const LanGamePortsLock&) = delete;
    bool isHeld = false;

private:
    int nFile = -1;
};
