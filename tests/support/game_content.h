// Test support: the game's own content made at build time (ZUL_GAME_CONTENT: the menu set and
// intro, the loading screen's pack and fonts, the language packs) laid out in the current folder,
// as the program expects to find it where it runs. Linked, not copied, except the menu script and
// its compiled form: the script system may write a compiled form beside its source. "common" is
// the caller's own: only the menus' fonts in it are links, file by file, so a test's own font
// packs stay in its folder.
#pragma once

#include <filesystem>
#include <string>

// "" when everything is in place, else what failed.
inline std::string GameContent_Link(const std::filesystem::path& tContent) {
    namespace fs = std::filesystem;
    std::error_code tError;
    fs::create_directory("menusystem", tError);
    for (const char* zScript : {"menusystem/mainmenu.qsc", "menusystem/mainmenu.qvm"}) {
        fs::copy_file(tContent / zScript, zScript, tError);
        if (tError) return std::string(zScript) + ": " + tError.message();
    }
    fs::create_directory_symlink(tContent / "menusystem/main", "menusystem/main", tError);
    for (const char* zFile : {"menusystem/missionsprites.res", "menusystem/loadingscreen.res", "menusystem/loading.jpg"})
        fs::create_symlink(tContent / zFile, zFile, tError);
    fs::create_directories("common/fonts", tError);
    for (const fs::directory_entry& tEntry : fs::directory_iterator(tContent / "common/fonts", tError))
        fs::create_symlink(tEntry.path(), fs::path("common/fonts") / tEntry.path().filename(), tError);
    fs::create_directory_symlink(tContent / "language", "language", tError);
    fs::create_directory_symlink(tContent / "screens", "screens", tError);
    return tError ? tError.message() : "";
}
