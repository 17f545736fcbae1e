// Test support for the mission computer: its types registered and removed in the game hub's
// order, and the files its resources load written into the scratch folder (plain files stand in
// for the packs; the font given stands in for the fonts and the named sprites).
#pragma once

#include <filesystem>
#include <string>

#include "menus/computer/computermap.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerobjectives.h"
#include "menus/computer/computerpages.h"
#include "menus/computer/computersave.h"
#include "support/scratch_folder.h"

inline void ComputerContent_Put(const std::string& zFont, std::initializer_list<const char*> azSprites) {
    std::filesystem::create_directories("common/fonts");
    for (const char* zName : {"font1", "font2", "font3", "font4"})
        ScratchFolder::Put(std::string("common/fonts/") + zName + ".fnt", zFont);
    std::filesystem::create_directories("computer");
    ScratchFolder::Put("computer/computer.res", "computer pack");
    for (const char* zSprite : azSprites) ScratchFolder::Put(std::string("computer/") + zSprite + ".spr", zFont);
    for (const char* zLanguage : {"english", "usa", "german", "french", "spanish", "italian"}) {
        std::filesystem::create_directories(std::string("language/") + zLanguage);
        ScratchFolder::Put(std::string("language/") + zLanguage + "/computer.res", "texts");
        ScratchFolder::Put(std::string("language/") + zLanguage + "/objectives.res", "texts");
    }
}

inline void ComputerTypes_Register(void) {
    ComputerTextItem_RegisterTaskType();
    ComputerButtonItem_RegisterTaskType();
    ComputerMenu_RegisterTaskType();
    ComputerMap_RegisterTaskType();
    ComputerObjectives_RegisterTaskType();
    ComputerLog_RegisterTaskType();
    DefineComputerObjective_RegisterTaskType();
    ComputerPlanMenu_RegisterTaskType();
    ComputerSaveMenu_RegisterTaskTypes();
    ComputerPlan_RegisterTaskType();
}

inline void ComputerTypes_Unregister(void) {
    ComputerPlan_UnregisterTaskType();
    ComputerSaveMenu_UnregisterTaskTypes();
    ComputerPlanMenu_UnregisterTaskType();
    DefineComputerObjective_UnregisterTaskType();
    ComputerLog_UnregisterTaskType();
    ComputerObjectives_UnregisterTaskType();
    ComputerMap_UnregisterTaskType();
    ComputerMenu_UnregisterTaskType();
    ComputerButtonItem_UnregisterTaskType();
    ComputerTextItem_UnregisterTaskType();
}
