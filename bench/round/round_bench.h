// What the whole-server benchmark's two sides share: programs started in a folder of their own and
// stopped in order, their CPU time from /proc, waits on their logs, free ports on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline double RoundBench_NowS() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

inline std::string RoundBench_ReadFile(const std::string& zPath) {
    std::ifstream t(zPath, std::ios::binary);
    std::stringstream s;
    s << t.rdbuf();
    return s.str();
}

// The CPU seconds (user and system) a process has used so far, from /proc; negative when gone.
inline double RoundBench_CpuSecondsOf(pid_t nPid) {
    std::string z = RoundBench_ReadFile("/proc/" + std::to_string(nPid) + "/stat");
    size_t n = z.rfind(')');
    if (n == std::string::npos) return -1.0;
    std::istringstream t(z.substr(n + 2));
    std::string zField;
    unsigned long long nUser = 0, nSystem = 0;
    for (int i = 3; i <= 15 && t >> zField; i++) {
        if (i == 14) nUser = std::stoull(zField);
        if (i == 15) nSystem = std::stoull(zField);
    }
    return (double)(nUser + nSystem) / (double)sysconf(_SC_CLK_TCK);
}

// A program started in its folder with its output into output.txt there; its pid.
inline pid_t RoundBench_StartIn(const std::string& zFolder, const std::vector<std::string>& azArgs,
              const std::vector<std::pair<std::string, std::string>>& atEnv = {}) {
    pid_t nPid = fork();
    if (nPid != 0) return nPid;
    if (chdir(zFolder.c_str()) != 0) _exit(127);
    int nOut = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int nIn = open("/dev/null", O_RDONLY);
    dup2(nIn, 0), dup2(nOut, 1), dup2(nOut, 2);
    for (const auto& [zKey, zValue] : atEnv) setenv(zKey.c_str(), zValue.c_str(), 1);
    std::vector<char*> ap;
    for (const std::string& z : azArgs) ap.push_back(const_cast<char*>(z.c_str()));
    ap.push_back(nullptr);
    execvp(ap[0], ap.data());
    _exit(127);
}

inline void RoundBench_Stop(pid_t nPid) {
    if (nPid <= 0) return;
    kill(nPid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(nPid, nullptr, WNOHANG) == nPid) return;
        usleep(50000);
    }
    kill(nPid, SIGKILL);
    waitpid(nPid, nullptr, 0);
}

inline bool RoundBench_WaitForText(const std::string& zPath, const std::string& zText, double vSeconds) {
    for (double vEnd = RoundBench_NowS() + vSeconds; RoundBench_NowS() < vEnd; usleep(100000))
        if (RoundBench_ReadFile(zPath).find(zText) != std::string::npos) return true;
    return false;
}

// A free UDP port on 127.0.0.1 (bound, read back and let go).
inline int RoundBench_FreeUdpPort() {
    int n = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in t{};
    t.sin_family = AF_INET, t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(n, (sockaddr*)&t, sizeof(t));
    socklen_t nSize = sizeof(t);
    getsockname(n, (sockaddr*)&t, &nSize);
    close(n);
    return ntohs(t.sin_port);
}

// The same load against openarena-server (openarena_load.cpp), installed when missing.
void RunOpenArena(double vSeconds);
