// Test support: a fresh working folder for tests that write files, entered on construction and
// removed with everything in it on destruction; and whole-file helpers for checking what was
// written.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

private:
    std::filesystem::path zOld, zDir;
};
