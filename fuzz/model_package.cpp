// Fuzzes the model-package reader of the model resource manager: any image is refused with a
// reason or read whole, and every instance's materials lie in the texture table and its model in
// the package's list or the common range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "render/modelfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tImage(pnData, pnData + nSize);
    ModelFilePackage tPackage;
    char zError[MODELFILE_ERROR_SIZE];
    if (!ModelFile_ReadPackage(tImage.data(), (int32)nSize, &tPackage, zError, sizeof(zError))) return 0;
    for (const ModelFileInstance& t : tPackage.atInstance) {
        if (t.nMesh < MODELFILE_COMMON_INDEX && t.nMesh >= tPackage.azModel.size()) __builtin_trap();
        for (uint32 n : t.anMaterial)
            if (n >= tPackage.atTexRef.size()) __builtin_trap();
    }
    return 0;
}
