// Vertex strips: the two method ids, the current strip texture and palette, and the submission
// every 2-D drawing function ends in. The modes' implementations live with the modes
// (render/d3d/d3dstrip, render/offscreen).
#include "render/qvertex.h"

#include "render/d3d/d3dstrip.h"
#include "render/offscreen.h"
#include "render/rendermode.h"

static int32 qvertex_nRegisterStrip = -1;
static int32 qvertex_nDrawStrip = -1;
static const Texture* qvertex_ptTexture;
static const Palette* qvertex_ptPalette;
static int32 qvertex_nBatchDepth;

void QVertex_RegisterMethods(void) {
    qvertex_nRegisterStrip = RenderMode_CreateMethod("QVertex:RegisterStrip");
    qvertex_nDrawStrip = RenderMode_CreateMethod("QVertex:DrawStrip");
    OffscreenBuffer_InstallStripMethods();
    Direct3DStrip_Install();
}

void QVertex_UnregisterMethods(void) {
    if (qvertex_nDrawStrip >= 0) RenderMode_FreeMethod(qvertex_nDrawStrip);
    if (qvertex_nRegisterStrip >= 0) RenderMode_FreeMethod(qvertex_nRegisterStrip);
    qvertex_nRegisterStrip = qvertex_nDrawStrip = -1;
    qvertex_ptTexture = nullptr;
    qvertex_ptPalette = nullptr;
    qvertex_nBatchDepth = 0;
}

int32 QVertex_GetRegisterStripMethod(void) { return qvertex_nRegisterStrip; }
int32 QVertex_GetDrawStripMethod(void) { return qvertex_nDrawStrip; }

void QVertex_SetStripTexture(const Texture* ptTexture) { qvertex_ptTexture = ptTexture; }
void QVertex_SetStripPalette(const Palette* ptPalette) { qvertex_ptPalette = ptPalette; }
const Texture* QVertex_GetStripTexture(void) { return qvertex_ptTexture; }
const Palette* QVertex_GetStripPalette(void) { return qvertex_ptPalette; }

void QVertex_RegisterStrip(QVertexStrip* ptStrip) {
    if (qvertex_nRegisterStrip < 0 || RenderMode_GetCurrent() < 0) return;
    RenderMode_CallLive(qvertex_nRegisterStrip, ptStrip);
}

void QVertex_BeginBatch(void) { qvertex_nBatchDepth++; }

void QVertex_EndBatch(void) {
    if (qvertex_nBatchDepth > 0) qvertex_nBatchDepth--;
    if (qvertex_nBatchDepth > 0 || qvertex_nDrawStrip < 0 || RenderMode_GetCurrent() < 0) return;
    RenderMode_CallLive(qvertex_nDrawStrip, nullptr);
}

int32 QVertex_IsBatchOpen(void) { return qvertex_nBatchDepth > 0; }

void QVertex_ReleaseTexture(const Texture* ptTexture) {
    if (!ptTexture) return;
    // The Direct3D mode alone keeps strips pending between calls; the memory frame buffer draws
    // each at once or copies the texture record into its node.
    Direct3DStrip_ReleaseTexture(ptTexture);
    if (qvertex_ptTexture == ptTexture) qvertex_ptTexture = nullptr;
}
