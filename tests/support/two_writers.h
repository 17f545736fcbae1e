// Test support: two programs saving the same file at once. Two child processes are started
// together and each calls the save nSaves times; the result is true when every save of both
// succeeded. What the file holds afterwards is for the caller to check.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// pfSave(nWriter) saves writer nWriter's version (0 or 1); true when the save succeeded.
inline bool TwoWritersSaveAtOnce(const std::function<bool(int)>& pfSave, int nSaves) {
    int anStart[2];
    if (pipe(anStart) != 0) return false;
    pid_t anChild[2] = {-1, -1};
    for (int nWriter = 0; nWriter < 2; nWriter++) {
        anChild[nWriter] = fork();
        if (anChild[nWriter] == 0) {
            close(anStart[1]);
            char c;
            (void)!read(anStart[0], &c, 1);  // both start when the parent closes its end
            int nFailed = 0;
            for (int i = 0; i < nSaves; i++) nFailed += !pfSave(nWriter);
            _exit(nFailed ? 1 : 0);  // no test teardown in the child
        }
    }
    close(anStart[0]);
    close(anStart[1]);
    bool isOk = true;
    for (pid_t nChild : anChild) {
        int nStatus = 0;
        if (nChild < 0 || waitpid(nChild, &nStatus, 0) != nChild || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
            isOk = false;
    }
    return isOk;
}
