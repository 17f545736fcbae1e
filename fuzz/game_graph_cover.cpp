// The cover file reader on arbitrary containers: nothing is read past the image, a refused file
// adds no record, and an accepted one writes and reads back to the same records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "gameplay/ai/graph/graphfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> anImage(pData, pData + nSize);
    List tList, tBack;
    List_Init(&tList);
    List_Init(&tBack);
    try {
        if (!AIGraphCover_ReadImage(anImage.data(), anImage.size(), &tList)) {
            if (!List_IsEmpty(&tList)) abort();
            return 0;
        }
        std::vector<uint8> anFirst, anSecond;
        AIGraphCover_WriteImage(&tList, &anFirst);
        if (!AIGraphCover_ReadImage(anFirst.data(), anFirst.size(), &tBack)) abort();
        AIGraphCover_WriteImage(&tBack, &anSecond);
        if (anFirst != anSecond || List_Count(&tList) != List_Count(&tBack)) abort();
    } catch (const FuzzErrorExit&) {
    }
    AIGraphCover_FreeList(&tList);
    AIGraphCover_FreeList(&tBack);
    return 0;
}
