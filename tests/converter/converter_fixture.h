// Test support for the converter library: each test runs in its own empty working folder with
// the library started, its text channels captured, and fatal reports turned into exceptions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvmain.h"
#include "script/script.h"
#include "support/error_capture.h"

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        zOld = std::filesystem::current_path();
        char zTemplate[] = "/tmp/zulconv.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        std::filesystem::current_path(zDir);
        Zarvel_Init();
        ptCapture = std::make_unique<ErrorCapture>();
        Messages().clear();
        Errors().clear();
        zvSetMessageCallback(&ConverterTest::OnMessage);
        zvSetErrorCallback(&ConverterTest::OnError);
    }
    void TearDown() override {
        Zarvel_ExitModules();
        for (const std::string& zText : ErrorCapture::Debug())
            EXPECT_EQ(zText.find("Memory leak"), std::string::npos) << zText;
        ptCapture.reset();
        std::filesystem::current_path(zOld);
        std::filesystem::remove_all(zDir);
    }

    static std::string& Messages() {
        static std::string z;
        return z;
    }
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> v;
        return v;
    }
    static void OnMessage(const char* zFormat, va_list tArgs) { Messages() += Format(zFormat, tArgs); }
    static void OnError(const char* zFormat, va_list tArgs) { Errors().push_back(Format(zFormat, tArgs)); }
    static std::string Format(const char* zFormat, va_list tArgs) {
        char zText[4096];
        vsnprintf(zText, sizeof(zText), zFormat, tArgs);
        return zText;
    }

public:
    // A file of the working folder, written and read whole (folders made as needed).
    static void Put(const std::string& zPath, const std::string& zData) {
        std::filesystem::path tPath(zPath);
        if (tPath.has_parent_path()) std::filesystem::create_directories(tPath.parent_path());
        std::ofstream(zPath, std::ios::binary) << zData;
    }
    static std::string Get(const std::string& zPath) {
        std::ifstream tIn(zPath, std::ios::binary);
        std::stringstream tOut;
        tOut << tIn.rdbuf();
        return tOut.str();
    }

protected:
    // Runs a converter script of that text from a file in the working folder.
    static void RunScript(const std::string& zScript) {
        Put("run.qsc", zScript);
        zvExecuteScript("LOCAL:run.qsc");
    }
    // Every error reported so far, one line each.
    static std::string JoinedErrors() {
        std::string z;
        for (const std::string& zError : Errors()) z += zError + "\n";
        return z;
    }

    std::filesystem::path zOld;
    std::string zDir;
    std::unique_ptr<ErrorCapture> ptCapture;
};
