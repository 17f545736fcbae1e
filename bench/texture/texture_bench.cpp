// Texture conversion against ImageMagick. A 1024x1024 picture (a seeded plasma fractal with an
// alpha ramp, made by ImageMagick) becomes a 32-bit texture with its ten mipmap levels: by zarvel
// running MakeTexture (ARGB8888 on PC_Glide, the box-filtered chain) and by ImageMagick's convert
// writing an uncompressed DDS file with the same ten box-filtered levels, in turn (A B A B ...), each whole
// process timed from outside (reading and writing included). Then the console's vector quantiser
// (VqCalc, 256 codebook entries, ten rounds) at each texture side from 64 to 1024, with and
// without mipmaps, timed in this process in turn with ImageMagick reducing the same picture to 256
// colours (less work, named so in the output).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "../bench_turns.h"
#include "platform/vq/vq.h"

struct VqFigures {
    std::vector<double> avOurs[2], avTheirs;  // ours without and with mipmaps
};

// The quantiser at one side without and with mipmaps, in turn with ImageMagick reducing the same
// picture to 256 colours (a whole process, its start included), the order rotating over nRuns
// rounds; ms per run of each.
static VqFigures TimeVq(int nSize, int nRuns) {
    std::vector<uint8_t> anBGR((size_t)nSize * nSize * 3), anAlpha((size_t)nSize * nSize);
    uint32_t nSeed = 12345;
    for (size_t i = 0; i < anAlpha.size(); i++) {
        // A smooth picture with some noise, as textures are.
        int x = (int)(i % nSize), y = (int)(i / nSize);
        nSeed = nSeed * 1103515245u + 12345u;
        int nNoise = (int)(nSeed >> 28);
        anBGR[i * 3] = (uint8_t)(x * 255 / nSize + nNoise);
        anBGR[i * 3 + 1] = (uint8_t)(y * 255 / nSize);
        anBGR[i * 3 + 2] = (uint8_t)((x ^ y) & 255);
        anAlpha[i] = (uint8_t)(255 - (x & 63));
    }
    std::string zRaw = "vq" + std::to_string(nSize) + ".rgba";
    {
        std::vector<uint8_t> anRGBA(anAlpha.size() * 4);
        for (size_t i = 0; i < anAlpha.size(); i++) {
            anRGBA[i * 4] = anBGR[i * 3 + 2], anRGBA[i * 4 + 1] = anBGR[i * 3 + 1];
            anRGBA[i * 4 + 2] = anBGR[i * 3], anRGBA[i * 4 + 3] = anAlpha[i];
        }
        std::ofstream(zRaw, std::ios::binary).write((const char*)anRGBA.data(), (std::streamsize)anRGBA.size());
    }
    std::string zSide = std::to_string(nSize) + "x" + std::to_string(nSize);
    std::vector<std::string> azTheirs = {"convert", "-size",  zSide,    "-depth",      "8",
                                         "rgba:" + zRaw, "-dither", "None", "-colors", "256", "vq.tga"};
    static const float av3[3] = {1, 1, 1}, av4[4] = {1, 1, 1, 1};
    bool isFailed = false;
    auto Ours = [&](int isMipMap) {
        int nBytes = VqCalc(anBGR.data(), anAlpha.data(), nullptr, nSize, isMipMap, 1, 0, VQ_CODEBOOK_ENTRIES, 0, 10, 0,
                            av3, av4, 1, 0, 0.1f, nullptr);
        std::vector<uint8_t> anOut((size_t)nBytes);
        VqCalc(anBGR.data(), anAlpha.data(), anOut.data(), nSize, isMipMap, 1, 0, VQ_CODEBOOK_ENTRIES, 0, 10, 0, av3, av4,
               1, 0, 0.1f, nullptr);
    };
    VqFigures t;
    for (int r = 0; r < nRuns; r++)
        for (int k = 0; k < 3; k++) {
            int nSide = (r + k) % 3;
            if (nSide < 2) t.avOurs[nSide].push_back(TimeScaled(1e3, [&] { Ours(nSide); }));
            else t.avTheirs.push_back(TimeScaled(1e3, [&] { isFailed |= RunOnce(azTheirs).vWallMs < 0; }));
        }
    if (isFailed) fprintf(stderr, "texture_bench: convert failed to reduce the colours\n");
    return t;
}

int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 5;
    char zFolder[] = "/tmp/zultexture.XXXXXX";
    if (!mkdtemp(zFolder) || chdir(zFolder) != 0) {
        perror("texture_bench: working folder");
        return 2;
    }
    if (system("convert -seed 7 -size 1024x1024 plasma:fractal \\( -size 1024x1024 gradient: \\) "
               "-alpha off -compose CopyOpacity -composite -depth 8 pic.tga") != 0) {
        fprintf(stderr, "texture_bench: ImageMagick could not make the picture\n");
        return 1;
    }
    std::ofstream("texture.qsc") << "ConversionMode = ARGB8888;\nMakeTexture(\"pic.tga\", \"pic.tex\");\n";
    std::vector<std::string> azOurs = {ZARVEL_PROGRAM, "-UpToDateCheck=0", "texture.qsc"};
    // Box filtering for ImageMagick's levels too, so both make the same 2-by-2 means.
    std::vector<std::string> azTheirs = {"convert", "pic.tga",        "-filter", "Box",    "-define",
                                         "dds:compression=none",      "-define", "dds:mipmaps=10", "pic.dds"};
    // The runs after the first (a warm-up), in turn, the side that starts alternating.
    if (RunOnce(azOurs).vWallMs < 0 || RunOnce(azTheirs).vWallMs < 0) {
        fprintf(stderr, "texture_bench: the warm-up failed\n");
        return 1;
    }
    std::vector<double> avOursWall, avOursCpu, avTheirsWall, avTheirsCpu;
    for (int i = 0; i < nRuns; i++) {
        RunTime tOursRun, tTheirsRun;
        if (i % 2 == 0) {
            tOursRun = RunOnce(azOurs);
            tTheirsRun = RunOnce(azTheirs);
        } else {
            tTheirsRun = RunOnce(azTheirs);
            tOursRun = RunOnce(azOurs);
        }
        if (tOursRun.vWallMs < 0 || tTheirsRun.vWallMs < 0) {
            fprintf(stderr, "texture_bench: %s failed\n", tOursRun.vWallMs < 0 ? ZARVEL_PROGRAM : "convert");
            return 1;
        }
        avOursWall.push_back(tOursRun.vWallMs);
        avOursCpu.push_back(tOursRun.vCpuMs);
        avTheirsWall.push_back(tTheirsRun.vWallMs);
        avTheirsCpu.push_back(tTheirsRun.vCpuMs);
    }
    std::ifstream tOurs("pic.tex", std::ios::binary | std::ios::ate), tTheirs("pic.dds", std::ios::binary | std::ios::ate);
    printf("1024x1024 32-bit texture with 10 mipmap levels, %d runs of each whole process in turn\n", nRuns);
    printf("  zarvel MakeTexture writes %lld bytes, ImageMagick's DDS %lld bytes\n", (long long)tOurs.tellg(),
           (long long)tTheirs.tellg());
    PrintPair("  MakeTexture / ImageMagick DDS, wall", avOursWall, avTheirsWall, "ms");
    PrintPair("  MakeTexture / ImageMagick DDS, CPU", avOursCpu, avTheirsCpu, "ms");
    printf("\nConsole vector quantiser (VqCalc, 256 entries, 10 rounds), %d runs in turn with ImageMagick\n"
           "reducing the same picture to 256 colours (a whole process, its start included, no mipmaps);\n"
           "ours builds 256 entries of 2x2 blocks over 10 rounds, and with mipmaps the whole chain, more\n",
           nRuns);
    for (int nSize = 64; nSize <= 1024; nSize *= 2) {
        VqFigures t = TimeVq(nSize, nRuns);
        for (int isMipMap = 0; isMipMap < 2; isMipMap++) {
            char zLabel[64];
            snprintf(zLabel, sizeof(zLabel), "  side %4d%s / convert -colors", nSize, isMipMap ? " mipmaps" : "");
            PrintPair(zLabel, t.avOurs[isMipMap], t.avTheirs, "ms");
        }
    }
    std::string zClean = std::string("rm -rf ") + zFolder;
    if (chdir("/") == 0 && system(zClean.c_str()) != 0) return 1;
    return 0;
}
