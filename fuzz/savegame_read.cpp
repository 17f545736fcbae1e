// Reads arbitrary text as save-game statements over a small fixed tree of doors with ids, then
// writes the tree's statements; then the same text read and written in carry-over mode. No input
// may crash, hang, leak or read outside a buffer; counts in the text are checked against the
// fields and the arguments there before anything is stored.
#include "leveldata_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!fuzzlevel::PutInput("RAM:save.qsc", pData, nSize)) return 0;
    QTask* ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearAll();
    for (int32 i = 0; i < 4; i++) {
        QTask* ptDoor = QTask_New(ptLevel, fuzzlevel::g_eDoor, nullptr, __FILE__, __LINE__);
        LevelQTaskID_Set(i + 1, ptDoor);
        QTask_New(ptDoor, fuzzlevel::g_eDoor, nullptr, __FILE__, __LINE__);
    }
    ScriptControl_SetStepLimit(20000);
    // No fatal report is expected here: a damaged save is refused with a reason.
    Serialize_DeSerialize("RAM:save.qsc", ptLevel);
    Serialize_Serialize("RAM:out.qsc", ptLevel);
    // The same text as a carry-over file read into one door (every anchor then means that door),
    // and that door's child written the way a carry-over writes.
    QTask* ptOwner = LevelQTaskID_GetTask(1);
    Serialize_SetCarryOver(ptOwner);
    Serialize_DeSerialize("RAM:save.qsc", ptOwner);
    if (QTask_GetFirstChild(ptOwner)) Serialize_Serialize("RAM:carry.qsc", QTask_GetFirstChild(ptOwner));
    Serialize_SetCarryOver(nullptr);
    ScriptControl_SetStepLimit(-1);
    QTask_Delete(ptLevel);
    return 0;
}
