// Feeds arbitrary text as an animation description through the animation converter: CreateAnim
// runs it (under a bound on executed statements) with every description command, checks it,
// serialises its events and writes the animation file. No input may crash, hang, leak or write
// past a table of the animation record.
#include <cstdint>
#include <string>

#include "base/resource.h"
#include "converter/mesh/anim.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvfile.h"
#include "converter/zvmain.h"
#include "fuzz_support.h"
#include "script/control.h"

static void Setup(void) {
    Zarvel_Init();
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    // Every run converts: the file of the last run is never up to date.
    ZvFile_SetOverride(1);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzanim.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > (1u << 16)) return 0;
    std::string zText((const char*)pnData, nSize);
    Resource_AddROM("LOCAL:fuzzanim.bef", (int32)zText.size(), &zText[0]);
    ScriptControl_SetStepLimit(20000);
    try {
        AnimConv_CreateAnim("fuzzanim");
    } catch (const FuzzErrorExit&) {
        // A fatal error ends the conversion; the animation record is freed below all the same.
    }
    AnimConv_Exit();
    MeshConv_GetBoneAnims()->clear();
    ScriptControl_SetStepLimit(-1);
    Scale_Set(1.0f);
    Resource_UnloadROM("LOCAL:fuzzanim.bef");
    return 0;
}
