// Colour reduction against pngquant. Four 512x512 pictures are made with ImageMagick's own
// sample images (two photograph-like: the rose photograph enlarged, a seeded plasma fractal;
// two drawn: the logo and the wizard), each as PNG for pngquant and as Targa for the converter.
// Each is reduced to 256 and 16 colours, with and without error diffusion, by zarvel running
// ReduceColours and by pngquant, in turn (A B A B ...), each run timed from outside (wall and
// CPU time of the whole process, reading and writing included). The PSNR of each result
// against the picture is measured by ImageMagick's compare, the same tool for both.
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
    bool isPngquant = RunOnce({"pngquant", "--version"}).vWallMs >= 0;
    printf("Colour reduction of 512x512 pictures, median of %d runs of each whole process (reading and writing\n"
           "included); CPU = user + system time of the process (pngquant runs on several threads).\n\n",
           nRuns);
    printf("%-8s %-10s %6s %-6s | %-9s %9s %9s %8s | %-9s %9s %9s %8s\n", "picture", "kind", "colours", "dither",
           "converter", "wall ms", "CPU ms", "PSNR dB", "pngquant", "wall ms", "CPU ms", "PSNR dB");
    std::vector<double> avWallRatio, avCpuRatio, avPsnrDiff;
    for (const Picture& tPicture : atPicture) {
        std::string zName = tPicture.zName;
        for (int nColours : {256, 16}) {
            for (int isDither : {1, 0}) {
                std::ofstream("reduce.qsc") << "Dither = " << isDither << ";\nReduceColours(\"" << zName
                                            << ".tga\", \"ours.tga\", " << nColours << ");\n";
                std::vector<std::string> azOurs = {ZARVEL_PROGRAM, "-UpToDateCheck=0", "reduce.qsc"};
                std::vector<std::string> azTheirs = {"pngquant", "--force", "--output", "theirs.png"};
                if (!isDither) azTheirs.push_back("--nofs");
                azTheirs.push_back(std::to_string(nColours));
                azTheirs.push_back(zName + ".png");
                std::vector<double> avOursWall, avOursCpu, avTheirsWall, avTheirsCpu;
                for (int i = 0; i < nRuns + 1; i++) {
                    RunTime tOurs = RunOnce(azOurs);
                    RunTime tTheirs = isPngquant ? RunOnce(azTheirs) : RunTime{0, 0};
                    if (tOurs.vWallMs < 0) {
                        fprintf(stderr, "palette_bench: %s failed on %s\n", ZARVEL_PROGRAM, tPicture.zName);
                        return 1;
                    }
                    if (i == 0) continue;  // warm-up
                    avOursWall.push_back(tOurs.vWallMs);
                    avOursCpu.push_back(tOurs.vCpuMs);
                    avTheirsWall.push_back(tTheirs.vWallMs);
                    avTheirsCpu.push_back(tTheirs.vCpuMs);
                }
                double vOursPsnr = Psnr(zName + ".png", "ours.tga");
                printf("%-8s %-10s %6d  %-6s | %-9s %9.1f %9.1f %8.2f |", tPicture.zName, tPicture.zKind, nColours,
                       isDither ? "on" : "off", "", Median(avOursWall), Median(avOursCpu), vOursPsnr);
                if (!isPngquant) {
                    printf(" pngquant not installed (run bench/palette/setup.sh)\n");
                    continue;
                }
                double vTheirsPsnr = Psnr(zName + ".png", "theirs.png");
                printf(" %-9s %9.1f %9.1f %8.2f\n", "", Median(avTheirsWall), Median(avTheirsCpu), vTheirsPsnr);
                avWallRatio.push_back(Median(avOursWall) / Median(avTheirsWall));
                avCpuRatio.push_back(Median(avOursCpu) / Median(avTheirsCpu));
                avPsnrDiff.push_back(vOursPsnr - vTheirsPsnr);
            }
        }
    }
    if (!avWallRatio.empty()) {
        printf("\nconverter / pngquant: wall time %.2f, CPU time %.2f (medians of the ratios); PSNR difference "
               "median %+.2f dB (min %+.2f, max %+.2f)\n",
               Median(avWallRatio), Median(avCpuRatio), Median(avPsnrDiff),
               *std::min_element(avPsnrDiff.begin(), avPsnrDiff.end()),
               *std::max_element(avPsnrDiff.begin(), avPsnrDiff.end()));
    }
    std::string zCommand = std::string("rm -rf ") + zFolder;
    if (system(zCommand.c_str()) != 0) fprintf(stderr, "palette_bench: %s left behind\n", zFolder);
    return 0;
}
