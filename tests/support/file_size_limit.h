// Test support: a full disk for one process. While a FileSizeLimit lives, no file of the process
// can grow beyond the given size, so a write past it fails as it does on a full disk (the signal
// that would end the process meanwhile is ignored).
#pragma once

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t nBytes) {
        getrlimit(RLIMIT_FSIZE, &tOld);
        pfOld = signal(SIGXFSZ, SIG_IGN);
        rlimit tNew = tOld;
        tNew.rlim_cur = nBytes;
        setrlimit(RLIMIT_FSIZE, &tNew);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &tOld);
        signal(SIGXFSZ, pfOld);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit tOld;
    void (*pfOld)(int);
};
