// Test support of textures and fonts: the renderer on the null device with the files, resources,
// texture, palette and font modules the game's start-up registers before it, in a scratch working
// folder; and the converter's front end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/tga.h"
#include "render_fixture.h"
#include "app/textgrid.h"
#include "support/scratch_folder.h"

// Little-endian fields of hand-made files.
inline void Put16(std::string* z, uint32 n) {
    z->push_back((char)(n & 0xFF));
    z->push_back((char)(n >> 8 & 0xFF));
}
inline void Put32(std::string* z, uint32 n) {
    Put16(z, n & 0xFFFF);
    Put16(z, n >> 16);
}

class RenderFontTest : public RenderTest {
protected:
    void SetUp() override {
        Open(zBackend);
        Texture_SetCompression(1);
        Texture_ClearError();
    }
    // Runs a converter script in the scratch folder; the log on failure.
    static std::string Convert(const std::string& zScript, const std::string& zOptions = "") {
        ScratchFolder::Put("script.qsc", zScript);
        int nResult = system((std::string(ZUL_ZARVEL) + " " + zOptions + " script.qsc >zarvel.log 2>&1").c_str());
        return nResult == 0 ? "" : ScratchFolder::Get("zarvel.log");
    }
    // The demo font drawn from DejaVu Sans and packed by the converter ("demo.fnt").
    static std::string MakeDemoFont(void) {
        std::string zMake = "/usr/bin/python3 " + std::string(ZUL_SOURCE) + "/content/demo/make_sources.py . >make.log 2>&1";
        if (system(zMake.c_str()) != 0) return ScratchFolder::Get("make.log");
        return Convert("ConversionMode = ARGB8888;\nFontSpacing = 1;\nMakeFont(\"glyphs.tga\", \"demo.fnt\");\n",
                       "-PackFonts=ON");
    }
    // "pic.spr": an 8 x 8 picture cut by the converter into 4 x 4 tiles, red and blue over red and
    // green, so that three tiles are stored and the bottom-left one repeats the first.
    static std::string MakePicture(void) {
        std::vector<uint8> an(8 * 8 * 4);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                uint8* p = &an[(size_t)(y * 8 + x) * 4];
                int nTile = (y / 4) * 2 + x / 4;  // 0 red, 1 blue, 2 red, 3 green
                p[0] = nTile == 1 ? 0xFF : 0, p[1] = nTile == 3 ? 0xFF : 0, p[2] = nTile % 2 == 0 ? 0xFF : 0;
                p[3] = 0xFF;
            }
        TGA_Write("LOCAL:pic.tga", 8, an.data(), 8);
        return Convert("Dither = 0;\nTransparency = 0;\nEqualTileCheck = 1;\nSetTileSize(4, 4);\n"
                       "MakePicture(\"pic.tga\", \"pic.spr\");\n");
    }
    const char* zBackend = "null";
    ScratchFolder tFolder;
};
