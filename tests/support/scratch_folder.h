// Test support: a fresh working folder for tests that write files, entered on construction and
// removed with everything in it on destruction; and whole-file helpers for checking what was
// written.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder() {
        zOld = std::filesystem::current_path();
        char zTemplate[] = "/tmp/zulscratch.XXXXXX";
        if (mkdtemp(zTemplate)) zDir = zTemplate;
        std::filesystem::current_path(zDir);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(zOld);
        std::error_code tError;
        std::filesystem::remove_all(zDir, tError);
    }
    static void Put(const std::string& zPath, const std::string& zData) {
        std::ofstream(zPath, std::ios::binary) << zData;
    }
    static std::string Get(const std::string& zPath) {
        std::ifstream tIn(zPath, std::ios::binary);
        std::stringstream tText;
        tText << tIn.rdbuf();
        return tText.str();
    }
    // The names in a folder that begin with zPrefix, sorted: what a save left beside its target,
    // temporary files and all.
    static std::vector<std::string> Names(const std::string& zPath = ".", const std::string& zPrefix = "") {
        std::vector<std::string> azName;
        for (const auto& tEntry : std::filesystem::directory_iterator(zPath)) {
            std::string zName = tEntry.path().filename().string();
            if (zName.rfind(zPrefix, 0) == 0) azName.push_back(zName);
        }
        std::sort(azName.begin(), azName.end());
        return azName;
    }

private:
    std::filesystem::path zOld, zDir;
};
