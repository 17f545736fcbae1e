// Texture conversion against ImageMagick. A 1024x1024 picture (a seeded plasma fractal with an
// alpha ramp, made by ImageMagick) becomes a 32-bit texture with its ten mipmap levels: by zarvel
// running MakeTexture (ARGB8888 on PC_Glide, the box-filtered chain) and by ImageMagick's convert
// writing an uncompressed DDS file with the same ten box-filtered levels, in turn (A B A B ...), each whole
// process timed from outside (reading and writing included). Then the console's vector quantiser
// (VqCalc, 256 codebook entries, ten rounds) at each texture side from 64 to 1024, with and
// without mipmaps, timed in this process.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "platform/vq/vq.h"

// The quantiser at one side: the median time in ms of nRuns.
static double TimeVq(int nSize, int isMipMap, int nRuns) {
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
    static const float av3[3] = {1, 1, 1}, av4[4] = {1, 1, 1, 1};
    std::vector<double> avMs;
    for (int r = 0; r < nRuns; r++) {
        auto tStart = std::chrono::steady_clock::now();
        int nBytes = VqCalc(anBGR.data(), anAlpha.data(), nullptr, nSize, isMipMap, 1, 0, VQ_CODEBOOK_ENTRIES, 0, 10, 0,
                            av3, av4, 1, 0, 0.1f, nullptr);
        std::vector<uint8_t> anOut((size_t)nBytes);
        VqCalc(anBGR.data(), anAlpha.data(), anOut.data(), nSize, isMipMap, 1, 0, VQ_CODEBOOK_ENTRIES, 0, 10, 0, av3, av4,
               1, 0, 0.1f, nullptr);
        avMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count());
    }
    return Median(avMs);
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
    // The runs after the first (a warm-up), in turn.
    struct Samples {
        std::vector<double> avWall, avCpu;
    } tOursRuns, tTheirsRuns;
    for (int i = 0; i <= nRuns; i++) {
        const RunTime atRun[2] = {RunOnce(azOurs), RunOnce(azTheirs)};
        if (atRun[0].vWallMs < 0 || atRun[1].vWallMs < 0) {
            fprintf(stderr, "texture_bench: %s failed\n", atRun[0].vWallMs < 0 ? ZARVEL_PROGRAM : "convert");
            return 1;
        }
        Samples* aptTo[2] = {&tOursRuns, &tTheirsRuns};
        for (int k = 0; k < 2 && i > 0; k++) {
            aptTo[k]->avWall.push_back(atRun[k].vWallMs);
            aptTo[k]->avCpu.push_back(atRun[k].vCpuMs);
        }
    }
    std::ifstream tOurs("pic.tex", std::ios::binary | std::ios::ate), tTheirs("pic.dds", std::ios::binary | std::ios::ate);
    printf("1024x1024 32-bit texture with 10 mipmap levels, median of %d runs of each whole process\n\n", nRuns);
    printf("%-22s %9s %9s %10s\n", "", "wall ms", "CPU ms", "bytes");
    printf("%-22s %9.1f %9.1f %10lld\n", "zarvel MakeTexture", Median(tOursRuns.avWall), Median(tOursRuns.avCpu),
           (long long)tOurs.tellg());
    printf("%-22s %9.1f %9.1f %10lld\n", "ImageMagick DDS", Median(tTheirsRuns.avWall), Median(tTheirsRuns.avCpu),
           (long long)tTheirs.tellg());
    printf("ratio (ours / theirs)  %9.2f %9.2f\n\n", Median(tOursRuns.avWall) / Median(tTheirsRuns.avWall),
           Median(tOursRuns.avCpu) / Median(tTheirsRuns.avCpu));
    printf("Console vector quantiser (VqCalc, 256 entries, 10 rounds), median of %d runs, ms\n\n", nRuns);
    printf("%6s %12s %12s\n", "side", "no mipmaps", "mipmaps");
    for (int nSize = 64; nSize <= 1024; nSize *= 2)
        printf("%6d %12.1f %12.1f\n", nSize, TimeVq(nSize, 0, nRuns), TimeVq(nSize, 1, nRuns));
    std::string zClean = std::string("rm -rf ") + zFolder;
    if (chdir("/") == 0 && system(zClean.c_str()) != 0) return 1;
    return 0;
}
