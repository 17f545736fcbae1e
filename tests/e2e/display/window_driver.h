// What the whole-program tests of the game's window share: the program's window on a real X
// server (Xvfb with a white root window), its 640 x 480 client area found in a screenshot, probe
// counts over it, and the shell functions of a driver script that waits for what the window shows.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_file.h"

inline bool HasCommand(const char* zName) {
    std::string zProbe = std::string("command -v ") + zName + " >/dev/null 2>&1";
    return system(zProbe.c_str()) == 0;
}

inline std::string ReadAll(const std::string& zPath) {
    std::string zText;
    if (FILE* ptFile = fopen(zPath.c_str(), "r")) {
        char zLine[512];
        while (fgets(zLine, sizeof(zLine), ptFile)) zText += zLine;
        fclose(ptFile);
    }
    return zText;
}

// The 640 x 480 client area of the window in a screenshot of the white root window, or an empty
// picture when there is none of that size.
inline PngImage ClientArea(const PngImage& tShot) {
    int nLeft = tShot.nWidth, nRight = -1, nTop = tShot.nHeight, nBottom = -1;
    for (int y = 0; y < tShot.nHeight; y++)
        for (int x = 0; x < tShot.nWidth; x++) {
            const unsigned char* pn = &tShot.anRgb[(y * tShot.nWidth + x) * 3];
            if (pn[0] == 255 && pn[1] == 255 && pn[2] == 255) continue;
            nLeft = std::min(nLeft, x), nRight = std::max(nRight, x);
            nTop = std::min(nTop, y), nBottom = std::max(nBottom, y);
        }
    PngImage tArea;
    if (nRight - nLeft + 1 != 640 || nBottom - nTop + 1 != 480) return tArea;
    tArea.nWidth = 640, tArea.nHeight = 480;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            for (int c = 0; c < 3; c++)
                tArea.anRgb.push_back(tShot.anRgb[((nTop + y) * tShot.nWidth + nLeft + x) * 3 + c]);
    return tArea;
}

// The pixels of a rectangle of the client area that pass a colour test.
template <typename Test>
inline int CountPixels(const PngImage& tArea, int x0, int y0, int x1, int y1, Test isMatch) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned char* pn = &tArea.anRgb[(y * tArea.nWidth + x) * 3];
            if (isMatch((int)pn[0], (int)pn[1], (int)pn[2])) n++;
        }
    return n;
}

// The shell functions a test's driver script starts with, once it has started the program in the
// window (P its process, W its window). The driver waits for what the window
// shows rather than for fixed times (a loaded machine is slow to start and to draw): `seen` takes a
// note and one or more rectangles of the 640 x 480 client area (x, y, width, height), each with a
// test of its pixels and whether any pixel ("maxima") or most of them ("mean") must pass, and
// waits until one screenshot passes them all, or writes "not seen: <note>" to drive.txt. A window
// that is mapped but not yet drawn shows the white root window, so every wait also asks for a
// colour that white does not have (the menu's dark blue background, the level's sky). `shot`
// takes the client area into a file.
inline const char* const kDriverFunctions =
    "P=$!\n"
    "W=''; for i in $(seq 60); do W=$(xdotool search --name ZUL2 | head -1); [ -n \"$W\" ] && break; sleep 1; done\n"
    "shot() {\n"
    "  rm -f \"$1\"; eval $(xdotool getwindowgeometry --shell $W)\n"
    "  import -window root -crop 640x480+$X+$Y +repage \"$1\" 2>/dev/null\n"
    "}\n"
    "passes() {\n"
    "  while [ $# -ge 6 ]; do\n"
    "    M=$(convert window.png -crop ${3}x${4}+${1}+${2} +repage -fx \"$5\" -format \"%[fx:int(255*$6)]\" info: 2>/dev/null)\n"
    "    [ \"${M:-0}\" -gt 128 ] || return 1\n"
    "    shift 6\n"
    "  done\n"
    "}\n"
    "seen() {\n"
    "  N=$1; shift\n"
    "  for i in $(seq ${TRIES:-90}); do\n"
    "    shot window.png\n"
    "    passes \"$@\" && sleep 1 && return 0\n"
    "    sleep 1\n"
    "  done\n"
    "  echo \"not seen: $N\" >>drive.txt\n"
    "}\n"
    // The main menu (give it to `seen` through eval): its background's blue in the top-left
    // corner, and the "Profiles" label's light blue ink, that light only once the menu has faded
    // in. LABEL is the test of a label's ink, light blue or (highlighted) white.
    "LABEL='b > 0.85 && g > 0.5'\n"
    "MENU=\"10 10 20 20 'b > r + 0.15' mean 290 294 60 12 '$LABEL' maxima\"\n"
    // The popup that asks before the program ends: its question's white ink over the dialog.
    "POPUP=\"10 10 20 20 'b > r + 0.15' mean 264 212 112 14 'min(r,min(g,b)) > 0.8' maxima\"\n"
    // The size of the program's sound output so far (its wave file), as a line of sizes.txt.
    "size() { stat -c %s out.wav >>sizes.txt; }\n";

// The end of a driver: the program is given half a minute to leave by itself, then stopped.
inline const char* const kDriverEnd =
    "for i in $(seq 30); do kill -0 $P 2>/dev/null || break; sleep 1; done\n"
    "if kill -0 $P 2>/dev/null; then echo 'still running' >>drive.txt; kill -TERM $P; fi\n"
    "wait $P\n"
    "echo \"exit $?\" >>drive.txt\n";

// An options file of one profile whose display mode is 640 x 480: the game then plays in the
// client area the probes below are laid out for (a new profile's mode is 1024 x 768).
inline void PutOptions640(const std::string& zFolder) {
    std::ofstream(zFolder + "/config.qsc", std::ios::binary)
        << "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Anna\");\r\n"
           "GOGfxDisp(640, 480, 32);\r\nGOComplete();\r\n";
}

// An options file like PutOptions640's whose profile binds the keys a test presses: a profile read
// from the file has only the bindings written in it (GOInRemap lines), as the game writes them.
inline void PutOptions640WithKeys(const std::string& zFolder, const std::vector<std::string>& azBindings) {
    std::string zKeys;
    for (const std::string& z : azBindings) zKeys += "GOInRemap(" + z + ");\r\n";
    std::ofstream(zFolder + "/config.qsc", std::ios::binary)
        << "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"Anna\");\r\n"
           "GOGfxDisp(640, 480, 32);\r\n" + zKeys + "GOComplete();\r\n";
}
