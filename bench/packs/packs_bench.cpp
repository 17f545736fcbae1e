// Times whole processes from outside, each pair in turn (A B A B ...) so that a drift of the
// machine's speed touches both alike: zarvel building a pack of 2,000 small files and one of a
// few large files beside tar archiving the same files, and zarvel coding a WAVE file as IMA
// ADPCM beside sox coding it to raw IMA ADPCM. Figures are MB/s of input (the files packed, the
// WAVE file's samples), medians over the runs; start-up is included for both sides alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../bench_process.h"

// The wall time of a shell command in seconds, or a negative value when it failed.
static double Time(const std::string& zCommand) {
    auto tStart = std::chrono::steady_clock::now();
    int nStatus = std::system((zCommand + " >/dev/null 2>&1").c_str());
    double v = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    return nStatus == 0 ? v : -1.0;
}

static void Put(const std::string& zPath, const std::string& zData) { std::ofstream(zPath, std::ios::binary) << zData; }

// Bytes that do not repeat in short runs, from a small linear congruential generator.
static std::string Bytes(size_t nSize, uint32_t nSeed) {
    std::string z(nSize, '\0');
    for (size_t i = 0; i < nSize; i++) {
        nSeed = nSeed * 1664525u + 1013904223u;
        z[i] = (char)(nSeed >> 24);
    }
    return z;
}

// Runs both commands nRuns times in turn and prints their medians as MB/s of nBytes, then the
// time ratio ours / reference pair by pair (lower is better).
static void Compare(const char* zWhat, const std::string& zOurs, const char* zReference, const std::string& zTheirs,
                    double vBytes, int nRuns) {
    std::vector<double> avOurs, avTheirs;
    for (int i = 0; i < nRuns + 1; i++) {
        double vOurs = Time(zOurs), vTheirs = Time(zTheirs);
        if (vOurs < 0 || vTheirs < 0) {
            fprintf(stderr, "packs_bench: %s failed\n", vOurs < 0 ? zOurs.c_str() : zTheirs.c_str());
            exit(1);
        }
        if (i == 0) continue;  // warm-up: the page cache holds the files afterwards
        avOurs.push_back(vOurs);
        avTheirs.push_back(vTheirs);
    }
    double vMB = vBytes / 1e6;
    printf("%-34s zarvel %8.1f MB/s (%.3f s)   %-5s %8.1f MB/s (%.3f s)\n", zWhat, vMB / Median(avOurs),
           Median(avOurs), zReference, vMB / Median(avTheirs), Median(avTheirs));
    PrintPair((std::string("  time, zarvel / ") + zReference).c_str(), avOurs, avTheirs, "s");
}

// A pack script over the files and a tar command over the same files.
static void ComparePack(const char* zWhat, const std::vector<std::string>& azFiles, double vBytes, int nRuns) {
    std::string zScript = "BeginResource(\"pack.res\");\n";
    for (const std::string& zFile : azFiles) zScript += "AddResource(\"" + zFile + "\", \"DATA:" + zFile + "\");\n";
    zScript += "EndResource();\n";
    std::string zScriptName = azFiles[0].substr(0, azFiles[0].find('/')) + ".qsc";
    Put(zScriptName, zScript);
    std::string zList = zScriptName + ".list";
    std::string zNames;
    for (const std::string& zFile : azFiles) zNames += zFile + "\n";
    Put(zList, zNames);
    Compare(zWhat, std::string(ZARVEL_PROGRAM) + " " + zScriptName, "tar", "tar cf pack.tar -T " + zList, vBytes,
            nRuns);
}

static std::string Wave(uint32_t nFrames) {
    std::string z = "RIFF";
    auto Put32 = [&z](uint32_t n) { for (int b = 0; b < 4; b++) z += (char)(n >> (8 * b)); };
    auto Put16 = [&z](uint32_t n) { for (int b = 0; b < 2; b++) z += (char)(n >> (8 * b)); };
    Put32(36 + nFrames * 2);
    z += "WAVEfmt ";
    Put32(16);
    Put16(1);
    Put16(1);
    Put32(44100);
    Put32(88200);
    Put16(2);
    Put16(16);
    z += "data";
    Put32(nFrames * 2);
    uint32_t nSeed = 7;
    for (uint32_t i = 0; i < nFrames; i++) {
        nSeed = nSeed * 1664525u + 1013904223u;
        double v = 12000 * std::sin(i * 0.0627) + 6000 * std::sin(i * 0.2113) + (double)(nSeed >> 22) - 512;
        Put16((uint32_t)(int32_t)std::lround(v));
    }
    return z;
}

int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 5;
    char zFolder[] = "/tmp/zulpacks.XXXXXX";
    if (!mkdtemp(zFolder) || chdir(zFolder) != 0) {
        perror("packs_bench: working folder");
        return 2;
    }
    std::vector<std::string> azSmall;
    double vSmall = 0;
    if (system("mkdir -p small large") != 0) return 2;
    for (int i = 0; i < 2000; i++) {
        std::string zName = "small/f" + std::to_string(i) + ".bin";
        std::string zData = Bytes(512 + (size_t)(i * 37) % 3584, (uint32_t)i);
        Put(zName, zData);
        azSmall.push_back(zName);
        vSmall += (double)zData.size();
    }
    std::vector<std::string> azLarge;
    double vLarge = 0;
    for (int i = 0; i < 4; i++) {
        std::string zName = "large/f" + std::to_string(i) + ".bin";
        std::string zData = Bytes((size_t)16 << 20, (uint32_t)(1000 + i));
        Put(zName, zData);
        azLarge.push_back(zName);
        vLarge += (double)zData.size();
    }
    const uint32_t nFrames = 44100 * 120;
    Put("voice.wav", Wave(nFrames));
    Put("adpcm.qsc", "ConvertSoundFile(\"voice.wav\", \"voice.snd\", SOUNDPACKMETHOD_ADPCM);\n");

    printf("packs_bench: %d runs each after one warm-up, medians\n", nRuns);
    char zSmall[64], zLarge[64];
    snprintf(zSmall, sizeof(zSmall), "small files (2000, %.1f MB)", vSmall / 1e6);
    snprintf(zLarge, sizeof(zLarge), "large files (4, %.1f MB)", vLarge / 1e6);
    ComparePack(zSmall, azSmall, vSmall, nRuns);
    ComparePack(zLarge, azLarge, vLarge, nRuns);
    Compare("IMA ADPCM, 120 s mono 44.1 kHz", std::string(ZARVEL_PROGRAM) + " adpcm.qsc", "sox",
            "sox voice.wav -t ima voice.ima", (double)nFrames * 2, nRuns);

    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "packs_bench: %s left behind\n", zFolder);
    return 0;
}
