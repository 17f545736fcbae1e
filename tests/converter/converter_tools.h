// Outside programs for the converter tests: Debian's Python with its imaging library and
// ImageMagick read what the converter wrote (independent readers), and the front end program
// zarvel runs converter scripts as a user does.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/qtypes.h"

namespace {

// Runs a command; its standard output (and error).
inline std::string RunCommand(const std::string& zCommand, bool* pisOk) {
    FILE* ptPipe = popen(zCommand.c_str(), "r");
    std::string zOut;
    if (!ptPipe) {
        *pisOk = false;
        return zOut;
    }
    char aBuffer[4096];
    size_t nRead;
    while ((nRead = fread(aBuffer, 1, sizeof(aBuffer), ptPipe)) > 0) zOut.append(aBuffer, nRead);
    *pisOk = pclose(ptPipe) == 0;
    return zOut;
}

// Runs Debian's Python with its imaging library.
inline std::string RunPython(const std::string& zProgram, bool* pisOk) {
    return RunCommand("/usr/bin/python3 -c '" + zProgram + "' 2>&1", pisOk);
}

// The same for a program of any text: it is written to a file in the working folder first.
inline std::string RunPythonFile(const std::string& zProgram, bool* pisOk) {
    std::ofstream("check.py", std::ios::binary) << zProgram;
    return RunCommand("/usr/bin/python3 check.py 2>&1", pisOk);
}

// Runs checks written in Python after a reader's definitions; they print "ok" when they hold.
// Returns what the program printed, "ok\n" when every check held.
inline std::string RunChecks(const char* zReader, const std::string& zChecks) {
    bool isOk = false;
    std::string zOut = RunPythonFile(std::string(zReader) + zChecks + "print(\"ok\")\n", &isOk);
    return isOk ? zOut : "failed: " + zOut;
}

#ifdef ZUL_ZARVEL
// Runs a converter script through the front end program in the working folder; its output
// (messages and errors), and in *pisOk whether it exited with 0 (no error counted).
inline std::string RunZarvel(const std::string& zScript, bool* pisOk, const std::string& zOptions = "") {
    std::ofstream("script.qsc", std::ios::binary) << zScript;
    return RunCommand(std::string(ZUL_ZARVEL) + " " + zOptions + " script.qsc 2>&1", pisOk);
}
#endif

// Reads a picture with ImageMagick; its pixels as "aarrggbb" words (rows top to bottom).
inline std::string ReadWithImageMagick(const std::string& zPath, bool* pisOk) {
    std::string zOut = RunCommand("/usr/bin/convert " + zPath + " -auto-orient -depth 8 txt:- 2>&1", pisOk);
    std::istringstream tLines(zOut);
    std::string zLine, zPixels;
    while (std::getline(tLines, zLine)) {
        unsigned nX, nY, nR, nG, nB, nA;
        if (sscanf(zLine.c_str(), "%u,%u: (%u,%u,%u,%u)", &nX, &nY, &nR, &nG, &nB, &nA) != 6) continue;
        char aText[16];
        snprintf(aText, sizeof(aText), "%s%02x%02x%02x%02x", zPixels.empty() ? "" : " ", nA, nR, nG, nB);
        zPixels += aText;
    }
    return zPixels.empty() ? zOut : zPixels;
}

const char* const PIL_DUMP =
    "import sys\nfrom PIL import Image\n"
    "def dump(n):\n"
    "    im = Image.open(n).convert(\"RGBA\")\n"
    "    print(\" \".join(\"%02x%02x%02x%02x\" % (p[3], p[0], p[1], p[2]) for p in im.getdata()))\n";

inline std::string Hex(const std::vector<uint32>& tPixels) {
    std::string z;
    char aText[16];
    for (uint32 n : tPixels) {
        snprintf(aText, sizeof(aText), "%s%08x", z.empty() ? "" : " ", (unsigned)n);
        z += aText;
    }
    return z;
}

}  // namespace
