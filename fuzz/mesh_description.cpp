// Feeds arbitrary text as a model description script through the model record: the script runs
// (under a bound on executed statements) with every description function against a conversion
// record of a rigid, a bone, a lightmap or a shadow-volume model, and the record is then written
// as a model file (with its collision meshes, or its shadow meshes). The first byte chooses the
// kind (bit 2 shadow, else bit 0 bone, else bit 1 lightmap). A lightmap model's materials all count
// as textured, since the textures a description names are not there, so that its faces reach the
// charts and pages. No input may crash, hang, leak or index past a table of the record.
#include <cstdint>
#include <string>

#include "base/resource.h"
#include "converter/mesh/convert.h"
#include "converter/mesh/output.h"
#include "converter/zarvelapi.h"
#include "converter/zvmain.h"
#include "fuzz_support.h"
#include "script/control.h"

static void Setup(void) {
    Zarvel_Init();
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzmesh.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > (1u << 16)) return 0;
    int32 eType = (pnData[0] & 4)   ? CONVERT_TYPE_SHADOW
                  : (pnData[0] & 1) ? CONVERT_TYPE_BONE
                  : (pnData[0] & 2) ? CONVERT_TYPE_LIGHTMAP
                                    : CONVERT_TYPE_RIGID;
    std::string zText((const char*)pnData + 1, nSize - 1);
    Resource_AddROM("LOCAL:fuzzmodel.mef", (int32)zText.size(), &zText[0]);
    ScriptControl_SetStepLimit(20000);
    Convert* ptConvert = Convert_New(eType, "fuzzmodel", "LOCAL:fuzzmodel.mef");
    MeshConv_PushState(ptConvert, nullptr, nullptr);
    try {
        Convert_Parse(ptConvert);
        if (eType == CONVERT_TYPE_LIGHTMAP)
            for (InternalMaterial& tMaterial : ptConvert->atInternalMaterial) tMaterial.iDiffuseTexture = 0;
        Output_WriteModel(ptConvert, "LOCAL:fuzzmodel.mex");
    } catch (const FuzzErrorExit&) {
        // Fatal errors (too many influences, a bone vertex without influences, 16-bit overflow)
        // end the conversion; the record is freed below all the same.
    }
    MeshConv_PopState();
    Convert_Delete(ptConvert);
    ScriptControl_SetStepLimit(-1);
    Scale_Set(1.0f);
    Resource_UnloadROM("LOCAL:fuzzmodel.mef");
    return 0;
}
