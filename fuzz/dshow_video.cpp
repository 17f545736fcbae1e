// Feeds outside bytes as a video file to the intro's video layer (the libav backend): the file is
// opened, run and polled to its end on a virtual clock, its pictures converted, and released. No
// input may crash, loop or read or write outside a buffer; a file that is no video simply does not
// start.
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "platform/dshow/dshow.h"

extern "C" {
#include <libavutil/log.h>
}

static uint64_t g_nNowMs;
static uint64_t VirtualNow(void) { return g_nNowMs; }

static void Setup(void) {
    av_log_set_level(AV_LOG_QUIET);
    DShow_SetClock(VirtualNow);
    DShow_SetBackend(DShow_GetAvBackend());
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzvideo.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    if (FILE* ptFile = fopen("input.avi", "wb")) {
        fwrite(pnData, 1, nSize, ptFile);
        fclose(ptFile);
    }
    DShowGraph* ptGraph = nullptr;
    if (DShow_CreateGraph(&ptGraph) != DSHOW_S_OK) return 0;
    g_nNowMs = 0;
    if (DShow_RenderFile(ptGraph, "input.avi") == DSHOW_S_OK && DShow_Run(ptGraph) == DSHOW_S_OK) {
        // A bounded run: ten seconds of the video's clock in steps of a tenth.
        for (int i = 0; i < 100; i++, g_nNowMs += 100) {
            int32_t nCode = 0;
            if (const DShowFrame* ptFrame = DShow_GetFrame(ptGraph)) {
                volatile uint8_t n = ptFrame->pnPixels[(size_t)ptFrame->nPitch * ptFrame->nHeight - 1];
                (void)n;
            }
            if (DShow_GetEvent(ptGraph, &nCode) == DSHOW_S_OK) break;
        }
    }
    DShow_Release(ptGraph);
    return 0;
}
