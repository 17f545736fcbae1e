// Reads arbitrary bytes as a forest data file: the reader never reads past the image, never raises
// the tree count the level gave, and a file it accepts as the current version, built again from
// the trees read, reads back to the same count.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "environment/forestfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    // First byte: the tree count the level claims.
    int32 nCount = pData[0];
    std::vector<ForestTree> atTrees((size_t)nCount);
    int32 n = nCount;
    ForestFileResult eResult = ForestFile_Parse(pData + 1, (int64)nSize - 1, atTrees.data(), &n);
    if (n < 0 || n > nCount) abort();
    if (eResult != FORESTFILE_CURRENT || n == 0) return 0;
    std::vector<uint8> anImage = ForestFile_Build(atTrees.data(), n);
    std::vector<ForestTree> atBack((size_t)n);
    int32 m = n;
    if (ForestFile_Parse(anImage.data(), (int64)anImage.size(), atBack.data(), &m) != FORESTFILE_CURRENT || m != n)
        abort();
    return 0;
}
