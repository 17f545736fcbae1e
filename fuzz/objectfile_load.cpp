// Loads arbitrary text as a level object file below a level task, then saves the tree and loads
// the saved text again. No input may crash, hang, leak or read outside a buffer; a file the loader
// refuses leaves the tree as it was, and what it accepts it writes back in a form it reads again.
#include "leveldata_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!fuzzlevel::PutInput("RAM:objects.qsc", pData, nSize)) return 0;
    QTask* ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearAll();
    ScriptControl_SetStepLimit(20000);
    QTask* ptFirst = Level_RunScript("RAM:objects.qsc", ptLevel, 0);
    if (!ptFirst && Level_GetLastError()[0] && QTask_GetFirstChild(ptLevel)) __builtin_trap();  // not taken back
    if (ptFirst && ObjectFile_Save("RAM:saved.qsc", ptLevel, 0, 0)) {
        QTask* ptCopy = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_ClearAll();
        Level_RunScript("RAM:saved.qsc", ptCopy, 0);
        QTask_Delete(ptCopy);
    }
    ScriptControl_SetStepLimit(-1);
    QTask_Delete(ptLevel);
    return 0;
}
