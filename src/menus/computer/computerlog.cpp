// The mission computer's log list (see computerlog.h). Entries are only appended or all freed at
// once, so an index stays valid until the next clear.
#include "menus/computer/computerlog.h"

#include <string>
#include <vector>

static std::vector<std::string> computerlog_atEntries;

void ComputerLog_Add(const char* zText) {
    if (!zText) return;
    // The list grows in steps rather than one entry at a time: a mission logs a few hundred texts.
    if (computerlog_atEntries.capacity() == 0) computerlog_atEntries.reserve(128);
    computerlog_atEntries.emplace_back(zText);
}

void ComputerLog_Clear(void) {
    computerlog_atEntries.clear();
    computerlog_atEntries.shrink_to_fit();
}

int32 ComputerLog_GetCount(void) { return (int32)computerlog_atEntries.size(); }

const char* ComputerLog_Get(int32 nIndex) {
    if ((uint32)nIndex >= (uint32)computerlog_atEntries.size()) return nullptr;
    return computerlog_atEntries[(size_t)nIndex].c_str();
}
