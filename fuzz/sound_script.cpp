// Feeds arbitrary text to the loading of a sound definition script ("sounds.qsc"): the script
// runs (interpreted, under a bound on executed statements) with the four Define natives, its
// definitions are found by name and written back, and everything is deleted again. No input may
// crash, hang, leak or read outside a buffer.
#include <cstdint>
#include <string>

#include <cstdlib>

#include "base/appcontext.h"
#include "base/mem.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "script/control.h"
#include "script/script.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "../tests/support/startup_prefix.h"
#include "task/qtask.h"

namespace {

void Quiet(const char*, void*) {}

// The engine as the game's hubs start it, on to the sound definitions' types, without a sound
// device (as on a dedicated server: the system is off; definitions are made all the same); the
// scripts run interpreted.
void Init(void) {
    AppContext_SetDedicatedServer(1);
    if (!StartupPrefix::Start("SoundDefTriggerOnce_RegisterTaskType", "quiet")) abort();
    AppContext_SetUseCompiledScripts(0);
    FuzzInstallErrorHandlers();
    Script_SetErrorCallback(Quiet, nullptr);
    Script_SetMessageCallback(Quiet, nullptr);
    Script_SetDebugCallback(Quiet, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool isInitialised = (Init(), true);
    (void)isInitialised;
    if (nSize == 0 || nSize > (1u << 16)) return 0;
    std::string zText((const char*)pData, nSize);
    Resource_AddROM("LOCAL:fuzz/sounds.qsc", (int32)zText.size(), &zText[0]);
    ScriptControl_SetStepLimit(20000);
    QTask* ptDefs = nullptr;
    try {
        ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:fuzz");
        (void)SoundSys_FindDef("a");
        QTask* ptScript = QTask_GetFirstChild(ptDefs);
        int32 nCapacity = 1;
        char* zOut = (char*)MEM_ALLOC(1, 1);
        zOut[0] = '\0';
        SoundSaveData tData{&zOut, &nCapacity, 0};
        if (ptScript) QTask_TriggerOptionalEventOnEachChild(ptScript, SoundSys_GetSaveSoundsEvent(), &tData);
        Mem_Free(zOut);
    } catch (const FuzzErrorExit&) {
    }
    ScriptControl_SetStepLimit(-1);
    QTask_Delete(ptDefs);
    Resource_UnloadROM("LOCAL:fuzz/sounds.qsc");
    return 0;
}
