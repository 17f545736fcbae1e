// The folder order kept over the include graph: each folder of src/ includes only the folders that
// cmake/Engine.cmake allows it (handed in as ZUL_LAYERS), so an include of a folder below, or of a
// game folder from the converter, fails here with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Each folder and, in order, the folders it may include.
using Layers = std::map<std::string, std::vector<std::string>>;

// Reads "folder:used,used folder:used,..." as cmake/Engine.cmake writes it.
Layers ParseLayers(const std::string& zRules) {
    Layers tLayers;
    std::istringstream tIn(zRules);
    for (std::string zRule; tIn >> zRule;) {
        size_t nColon = zRule.find(':');
        std::vector<std::string>& tUses = tLayers[zRule.substr(0, nColon)];
        if (nColon == std::string::npos) continue;
        std::istringstream tUsed(zRule.substr(nColon + 1));
        for (std::string zUsed; std::getline(tUsed, zUsed, ',');) tUses.push_back(zUsed);
    }
    return tLayers;
}

bool Allows(const Layers& tLayers, const std::string& zFrom, const std::string& zTo) {
    auto it = tLayers.find(zFrom);
    return it != tLayers.end() && std::find(it->second.begin(), it->second.end(), zTo) != it->second.end();
}

// The folder of src/ that a path lies in, "programs" under programs/, "" elsewhere.
std::string FolderOf(const fs::path& tRoot, const fs::path& tPath) {
    fs::path tRelative = tPath.lexically_normal().lexically_relative(tRoot);
    auto it = tRelative.begin();
    if (it == tRelative.end()) return "";
    if (*it == "programs") return "programs";
    if (*it != "src" || ++it == tRelative.end()) return "";
    return it->string();
}

// The folder an include names: a quoted name is looked for beside the including file first, as the
// compiler does, so "../app/app.h" counts; otherwise a name whose first component is a folder.
std::string IncludedFolder(const fs::path& tRoot, const Layers& tLayers, const fs::path& tFile,
                           char cOpen, const std::string& zName) {
    if (cOpen == '"') {
        fs::path tBeside = tFile.parent_path() / zName;
        if (fs::exists(tBeside)) return FolderOf(tRoot, tBeside);
    }
    size_t nSlash = zName.find('/');
    if (nSlash == std::string::npos) return "";
    std::string zFirst = zName.substr(0, nSlash);
    return tLayers.count(zFirst) ? zFirst : "";
}

struct Scan {
    int nIncludes = 0;                   // include lines that name a folder
    std::vector<std::string> tRefused;   // "file:line: from -> to (...)", sorted
};

// Reads every source file under src/ and programs/ of tRoot and lists each include the layers refuse.
// Programs come last and may include any folder; no folder includes a program.
Scan ScanTree(const fs::path& tRootIn, const Layers& tLayers) {
    static const std::regex tInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const fs::path tRoot = tRootIn.lexically_normal();
    Scan tScan;
    for (const char* zTop : {"src", "programs"}) {
        if (!fs::is_directory(tRoot / zTop)) continue;
        for (const fs::directory_entry& tEntry : fs::recursive_directory_iterator(tRoot / zTop)) {
            const fs::path& tFile = tEntry.path();
            std::string zExt = tFile.extension().string();
            bool bSource = zExt == ".h" || zExt == ".hpp" || zExt == ".c" || zExt == ".cpp";
            if (!tEntry.is_regular_file() || !bSource) continue;
            std::string zWhere = tFile.lexically_relative(tRoot).generic_string();
            std::string zFrom = FolderOf(tRoot, tFile);
            if (zFrom != "programs" && !tLayers.count(zFrom)) {
                tScan.tRefused.push_back(zWhere + ": '" + zFrom + "' is no folder of ZUL_FOLDERS");
                continue;
            }
            std::ifstream tIn(tFile);
            int nLine = 0;
            for (std::string zLine; std::getline(tIn, zLine);) {
                nLine++;
                std::smatch tMatch;
                if (!std::regex_search(zLine, tMatch, tInclude)) continue;
                std::string zName = tMatch[2];
                std::string zTo = IncludedFolder(tRoot, tLayers, tFile, tMatch[1].str()[0], zName);
                if (zTo.empty()) continue;
                tScan.nIncludes++;
                if (zFrom == "programs" || Allows(tLayers, zFrom, zTo)) continue;
                std::string zAllowed;
                for (const std::string& zUsed : tLayers.at(zFrom))
                    zAllowed += (zAllowed.empty() ? "" : ", ") + zUsed;
                tScan.tRefused.push_back(zWhere + ":" + std::to_string(nLine) + ": " + zFrom + " -> " + zTo +
                                         " (\"" + zName + "\"); " + zFrom + " may include only " + zAllowed);
            }
        }
    }
    std::sort(tScan.tRefused.begin(), tScan.tRefused.end());
    return tScan;
}

TEST(Layering, IncludesFollowTheFolderOrder) {
    Layers tLayers = ParseLayers(ZUL_LAYERS);
    ASSERT_TRUE(tLayers.count("platform")) << "no rules handed in: " << ZUL_LAYERS;
    Scan tScan = ScanTree(ZUL_SOURCE_ROOT, tLayers);
    EXPECT_GT(tScan.nIncludes, 100) << "the scan did not find the source tree at " << ZUL_SOURCE_ROOT;
    std::string zList;
    for (const std::string& z : tScan.tRefused) zList += "\n  " + z;
    EXPECT_TRUE(tScan.tRefused.empty())
        << "Includes against the folder order (ZUL_FOLDERS in cmake/Engine.cmake):" << zList;
}

// The rules handed in keep what the design says, whatever the order of the list grows into.
TEST(Layering, RulesKeepTheSidesApart) {
    struct Case {
        const char* zFrom;
        const char* zTo;
        bool bAllowed;
    };
    const Case tCases[] = {
        {"base", "platform", true},    {"platform", "base", false},  {"base", "script", false},
        {"task", "script", true},      {"app", "task", true},        {"task", "app", false},
        {"render", "app", true},       {"app", "render", false},     {"net", "menus", true},
        {"converter", "task", true},   {"converter", "app", false},  {"converter", "render", false},
        {"net", "converter", false},   {"launcher", "platform", true}, {"launcher", "base", false},
        {"texthook", "launcher", false}, {"texthook", "app", false},
        // The gameplay layer stands on the game data and below the menus and the session.
        {"gameplay", "game", true},    {"game", "gameplay", false},  {"gameplay", "world", true},
        {"menus", "gameplay", true},   {"gameplay", "menus", false}, {"net", "gameplay", true},
        {"gameplay", "net", false},    {"world", "game", false},
    };
    Layers tLayers = ParseLayers(ZUL_LAYERS);
    for (const Case& t : tCases)
        EXPECT_EQ(Allows(tLayers, t.zFrom, t.zTo), t.bAllowed) << t.zFrom << " -> " << t.zTo;
}

// The scan itself, on a small tree of its own: each way an include can go against the order.
TEST(Layering, ScanRefusesIncludesAgainstTheOrder) {
    struct Case {
        const char* zFile;
        const char* zLine;
        const char* zRefusal;  // the start of the one refusal expected, "" for none
    };
    const Case tCases[] = {
        {"src/high/a.cpp", "#include \"low/low.h\"", ""},
        {"src/high/a.cpp", "#include \"high/high.h\"", ""},
        {"src/low/a.cpp", "#include \"low.h\"", ""},
        {"src/low/a.cpp", "// #include \"high/high.h\"", ""},
        {"src/low/a.cpp", "#include <vector>", ""},
        {"programs/tool/main.cpp", "#include \"high/high.h\"", ""},
        {"src/low/a.cpp", "#include \"high/high.h\"",
         "src/low/a.cpp:2: low -> high (\"high/high.h\"); low may include only platform, low"},
        {"src/low/a.h", "  #  include <high/high.h>", "src/low/a.h:2: low -> high"},
        {"src/low/a.cpp", "#include \"../high/high.h\"", "src/low/a.cpp:2: low -> high"},
        {"src/platform/a.cpp", "#include \"low/low.h\"", "src/platform/a.cpp:2: platform -> low"},
        {"src/side/a.cpp", "#include \"low/low.h\"", "src/side/a.cpp:2: side -> low"},
        {"src/high/a.cpp", "#include \"../../programs/tool/tool.h\"",
         "src/high/a.cpp:2: high -> programs"},
        {"src/odd/a.cpp", "#include \"low/low.h\"", "src/odd/a.cpp: 'odd' is no folder"},
    };
    Layers tLayers =
        ParseLayers("platform:platform low:platform,low high:platform,low,high side:platform,side");
    for (const Case& t : tCases) {
        ScratchFolder tScratch;
        for (const char* zDir : {"src/platform", "src/low", "src/high", "src/side", "programs/tool"})
            fs::create_directories(zDir);
        ScratchFolder::Put("src/low/low.h", "#pragma once\n");
        ScratchFolder::Put("src/high/high.h", "#pragma once\n#include \"low/low.h\"\n");
        ScratchFolder::Put("programs/tool/tool.h", "#pragma once\n");
        fs::create_directories(fs::path(t.zFile).parent_path());
        ScratchFolder::Put(t.zFile, std::string("// what this file is for\n") + t.zLine + "\n");

        Scan tScan = ScanTree(fs::current_path(), tLayers);
        if (!*t.zRefusal) {
            EXPECT_TRUE(tScan.tRefused.empty())
                << t.zFile << ": " << t.zLine << "\n  " << tScan.tRefused[0];
        } else {
            ASSERT_EQ(tScan.tRefused.size(), 1u) << t.zFile << ": " << t.zLine;
            EXPECT_EQ(tScan.tRefused[0].rfind(t.zRefusal, 0), 0u) << tScan.tRefused[0];
        }
    }
}

}  // namespace
