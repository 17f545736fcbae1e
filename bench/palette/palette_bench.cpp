// Colour reduction against pngquant. Four 512x512 pictures are made with ImageMagick's own
// sample images (two photograph-like: the rose photograph enlarged, a seeded plasma fractal;
// two drawn: the logo and the wizard), each as PNG for pngquant and as Targa for the converter.
// Each is reduced to 256 and 16 colours, with and without error diffusion, by zarvel running
// ReduceColours and by pngquant at its default and its fastest speed, in turn (the one that goes
// first rotating from run to run), all on one processor, each run timed from outside (CPU time of the whole process, reading and
// writing included). The PSNR of each result against the picture is measured by ImageMagick's
// compare, the same tool for both.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_process.h"

// A command's standard output and error.
static std::string Capture(const std::string& zCommand) {
    std::string zOut;
    FILE* ptPipe = popen((zCommand + " 2>&1").c_str(), "r");
    if (!ptPipe) return zOut;
    char aBuffer[512];
    size_t nRead;
    while ((nRead = fread(aBuffer, 1, sizeof(aBuffer), ptPipe)) > 0) zOut.append(aBuffer, nRead);
    pclose(ptPipe);
    return zOut;
}

// PSNR in dB of the result against the picture, as ImageMagick measures it; -1 when unreadable.
static double Psnr(const std::string& zPicture, const std::string& zResult) {
    std::string zOut = Capture("compare -metric PSNR " + zPicture + " " + zResult + " null:");
    char* pEnd = nullptr;
    double v = strtod(zOut.c_str(), &pEnd);
    return pEnd == zOut.c_str() ? -1.0 : v;
}

struct Picture {
    const char* zName;
    const char* zKind;
    const char* zMake;  // ImageMagick arguments that make it
};

int main(int nArgs, char** azArgs) {
    const int nRuns = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 5;
    char zFolder[] = "/tmp/zulpalette.XXXXXX";
    if (!mkdtemp(zFolder) || chdir(zFolder) != 0) {
        perror("palette_bench: working folder");
        return 2;
    }
    const Picture atPicture[] = {
        {"rose", "photograph", "rose: -resize 512x512!"},
        {"plasma", "photograph", "-seed 7 -size 512x512 plasma:fractal"},
        {"logo", "drawn", "logo: -resize 512x512!"},
        {"wizard", "drawn", "wizard: -resize 512x512! -background white -flatten"},
    };
    for (const Picture& tPicture : atPicture) {
        std::string zName = tPicture.zName;
        std::string zMake = "convert " + std::string(tPicture.zMake) + " -type TrueColor " + zName + ".png && convert " +
                            zName + ".png " + zName + ".tga";
        if (system(zMake.c_str()) != 0) {
            fprintf(stderr, "palette_bench: ImageMagick could not make %s (run bench/palette/setup.sh)\n", tPicture.zName);
            return 1;
        }
    }
    // pngquant would run a thread per core: the benchmark and every program it starts keep to one
    // processor, so that both sides are single-threaded (and OpenMP is told so as well).
    int nProcessor = PinToOneProcessor();
    setenv("OMP_NUM_THREADS", "1", 1);
    bool isPngquant = RunOnce({"pngquant", "--version"}).vWallMs >= 0;
    printf("Colour reduction of 512x512 pictures, %d interleaved runs of each whole process (reading and\n"
           "writing included), all on processor %d. Both read the same pixels (the Targa file is made from the\n"
           "PNG file); pngquant at its default speed (4) and at its fastest (11). Times are CPU = user + system\n"
           "ms, the three in turn (the first rotating), ratios ours / pngquant pair by pair (min / median / max);\n"
           "PSNR in dB by ImageMagick.\n\n",
           nRuns, nProcessor);
    printf("Unlike work: ours reads and writes raw Targa while pngquant decodes and encodes PNG (zlib both ways),\n"
           "and the two do not reach the same quality: compare the PSNR columns beside the times.\n\n");
    printf("%-8s %6s %-6s | %8s %7s | %-25s %7s | %-25s %7s\n", "picture", "colours", "dither", "ours ms", "PSNR",
           "ours/pngquant -s4", "PSNR", "ours/pngquant -s11", "PSNR");
    std::vector<double> avRatio4, avRatio11, avPsnrDiff4, avPsnrDiff11, avAllOurs, avAllTheirs[2];
    for (const Picture& tPicture : atPicture) {
        std::string zName = tPicture.zName;
        for (int nColours : {256, 16}) {
            for (int isDither : {1, 0}) {
                std::ofstream("reduce.qsc") << "Dither = " << isDither << ";\nReduceColours(\"" << zName
                                            << ".tga\", \"ours.tga\", " << nColours << ");\n";
                std::vector<std::string> azOurs = {ZARVEL_PROGRAM, "-UpToDateCheck=0", "reduce.qsc"};
                std::vector<std::string> azTheirs[2];
                const char* azSpeed[2] = {"4", "11"};
                for (int k = 0; k < 2; k++) {
                    azTheirs[k] = {"pngquant", "--force", "--speed", azSpeed[k], "--output",
                                   std::string("theirs") + azSpeed[k] + ".png"};
                    if (!isDither) azTheirs[k].push_back("--nofs");
                    azTheirs[k].push_back(std::to_string(nColours));
                    azTheirs[k].push_back(zName + ".png");
                }
                std::vector<double> avOurs, avTheirs[2];
                for (int i = 0; i < nRuns + 1; i++) {
                    // The three run in turn, the one that goes first rotating from run to run.
                    RunTime atRun[3] = {};
                    for (int k = 0; k < 3; k++) {
                        const int nSide = (i + k) % 3;
                        if (nSide == 0) atRun[0] = RunOnce(azOurs);
                        else atRun[nSide] = isPngquant ? RunOnce(azTheirs[nSide - 1]) : RunTime{0, 0};
                    }
                    const RunTime tOurs = atRun[0], tTheirs4 = atRun[1], tTheirs11 = atRun[2];
                    if (tOurs.vWallMs < 0) {
                        fprintf(stderr, "palette_bench: %s failed on %s\n", ZARVEL_PROGRAM, tPicture.zName);
                        return 1;
                    }
                    if (i == 0) continue;  // warm-up
                    avOurs.push_back(tOurs.vCpuMs);
                    avTheirs[0].push_back(tTheirs4.vCpuMs);
                    avTheirs[1].push_back(tTheirs11.vCpuMs);
                    avAllOurs.push_back(tOurs.vCpuMs);
                    avAllTheirs[0].push_back(tTheirs4.vCpuMs);
                    avAllTheirs[1].push_back(tTheirs11.vCpuMs);
                }
                double vOursPsnr = Psnr(zName + ".png", "ours.tga");
                printf("%-8s %6d  %-6s | %8.1f %7.2f |", tPicture.zName, nColours, isDither ? "on" : "off",
                       Median(avOurs), vOursPsnr);
                if (!isPngquant) {
                    printf(" pngquant not installed (run bench/palette/setup.sh)\n");
                    continue;
                }
                for (int k = 0; k < 2; k++) {
                    Spread t = SpreadOf(PairRatios(avOurs, avTheirs[k]));
                    double vTheirsPsnr = Psnr(zName + ".png", std::string("theirs") + azSpeed[k] + ".png");
                    printf(" %5.2f %5.2f %5.2f (%6.1f ms) %7.2f |", t.vMin, t.vMedian, t.vMax, Median(avTheirs[k]),
                           vTheirsPsnr);
                    (k ? avRatio11 : avRatio4).push_back(t.vMedian);
                    (k ? avPsnrDiff11 : avPsnrDiff4).push_back(vOursPsnr - vTheirsPsnr);
                }
                printf("\n");
            }
        }
    }
    const char* azWhich[2] = {"default speed", "fastest speed"};
    for (int k = 0; k < 2 && !avRatio4.empty(); k++) {
        // Every run of every case, pair by pair.
        PrintPair(k ? "CPU time, ours / pngquant -s11, all runs" : "CPU time, ours / pngquant -s4, all runs", avAllOurs,
                  avAllTheirs[k], "ms");
        Spread tPsnr = SpreadOf(k ? avPsnrDiff11 : avPsnrDiff4);
        printf("  PSNR ours - pngquant at its %s: %+.2f min %+.2f median %+.2f max dB over the cases\n", azWhich[k],
               tPsnr.vMin, tPsnr.vMedian, tPsnr.vMax);
    }
    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "palette_bench: %s left behind\n", zFolder);
    return 0;
}
