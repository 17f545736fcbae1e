// Camera filters: the four filter task types, their mode-independent render methods and queued
// parts, and the state all filters share (noise generator, time code, band camera number, font and
// sprite names). The Direct3D drawing of lines, bands and the hand-held frame is in
// d3d/d3dcamerafilter.cpp.
#include "render/camerafilter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/random.h"
#include "app/timer.h"
#include "render/d3d/d3dcamerafilter.h"
#include "render/d3d/direct3d.h"
#include "render/draw2d.h"
#include "render/rendermode.h"
#include "render/screentext.h"
#include "render/transcontext.h"
#include "script/script.h"

// The text flags of the caption and the time code: on the strip path, drawn with depth.
#define CAMERAFILTER_TEXT_FLAGS 0x40000
#define CAMERAFILTER_SPRITE_FLAGS 0x10C0000u

// One instance serves every filter in the game. Type ids stay at QTASK_TYPE_UNDEFINED and method
// ids at -1 until registration fills them, and unregistering puts those values back.
static struct {
    uint16 eLine = QTASK_TYPE_UNDEFINED, eWideScreen = QTASK_TYPE_UNDEFINED, eBand = QTASK_TYPE_UNDEFINED,
           eHandiCam = QTASK_TYPE_UNDEFINED;
    CameraFilterMethods tMethods{-1, -1, -1, -1, -1, -1, -1};
    // Wider than the uint16 event id it holds, so that -1 can mean "not found yet"; it is cast
    // down when handlers are linked.
    int32 eDraw = -1;  // the draw tree's event once linked
    RandomState tRandom;  // the noise generator
    float vTimeCode;
    // Stays within 1 to 9. CameraFilter_ResetShared leaves it alone, so the numbering carries on
    // across resets.
    int32 nBandCamera = 1;
    // An empty name means that no font is fetched, and then no caption is drawn; the two hand-held
    // names below work the same way.
    char zBandFont[CAMERAFILTER_NAME_SIZE];
    float vBandXFactor, vBandYFactor, vBandXOffset, vBandYOffset;
    char zHandiSprite[CAMERAFILTER_NAME_SIZE];
    int32 nSpriteX, nSpriteY;
    char zHandiFont[CAMERAFILTER_NAME_SIZE];
    int32 nTimeX, nTimeY;
} camerafilter;

/*
==============================================================================
SHARED STATE
==============================================================================
*/
float CameraFilter_Random(void) { return Random_GetFloat(&camerafilter.tRandom); }

// The seeds are fixed, so the same sequence of noise follows each reset. Only the generator and
// the time code are reset; the camera number, names and offsets keep their values.
void CameraFilter_ResetShared(void) {
    camerafilter.tRandom = RandomState{0x1085D7B6u, 0x478ABDAFu, 0x7E60CAF9u};
    camerafilter.vTimeCode = CAMERAFILTER_TIMECODE_START;
}

float CameraFilter_GetTimeCode(void) { return camerafilter.vTimeCode; }
void CameraFilter_SetTimeCode(float vFrames) { camerafilter.vTimeCode = vFrames; }

// Rounds to the nearest whole frame, then splits it by 24 frames a second: 1440 frames make a
// minute and 86400 an hour. The start value 18200.6 rounds to 18201 and gives "00 : 12 : 38 : 09".
void CameraFilter_FormatTimeCode(float vFrames, char* zOut, size_t nSize) {
    int32 n = Q_TruncToInt(std::floor(vFrames + 0.5f));
    // Negative times show as zero; otherwise the divisions and remainders below would print minus
    // signs.
    if (n < 0) n = 0;
    // The hours are not wrapped, so they grow past two digits from 100 hours on. snprintf cuts the
    // text to nSize.
    snprintf(zOut, nSize, "%2.2d : %2.2d : %2.2d : %2.2d", n / 86400, (n / 1440) % 60, (n / 24) % 60, n % 24);
}

// A band filter copies the number when it is created, so a step changes the caption of filters
// created afterwards and not of those already on screen.
int32 CameraFilter_NextBandCamera(void) {
    camerafilter.nBandCamera = camerafilter.nBandCamera >= 9 ? 1 : camerafilter.nBandCamera + 1;
    return camerafilter.nBandCamera;
}
int32 CameraFilter_GetBandCamera(void) { return camerafilter.nBandCamera; }

// The font name is read when a band filter is created, but the factors and offsets at each draw,
// so a new position also moves the captions of existing filters. A null name is stored as empty,
// and names longer than 127 characters are cut.
void CameraFilter_SetBandText(const char* zFont, float vXFactor, float vYFactor, float vXOffset, float vYOffset) {
    snprintf(camerafilter.zBandFont, sizeof(camerafilter.zBandFont), "%s", zFont ? zFont : "");
    camerafilter.vBandXFactor = vXFactor, camerafilter.vBandYFactor = vYFactor;
    camerafilter.vBandXOffset = vXOffset, camerafilter.vBandYOffset = vYOffset;
}

// The file is loaded when a hand-held filter is created, so a new name does not reach existing
// ones, while the offsets are read at each draw. They are added to the symbol's position, unlike
// those of the time code.
void CameraFilter_SetHandiCamSprite(const char* zFile, int32 nXOffset, int32 nYOffset) {
    snprintf(camerafilter.zHandiSprite, sizeof(camerafilter.zHandiSprite), "%s", zFile ? zFile : "");
    camerafilter.nSpriteX = nXOffset, camerafilter.nSpriteY = nYOffset;
}

// These offsets are subtracted from the time code's position, so larger values move it towards the
// view's origin.
void CameraFilter_SetHandiCamFont(const char* zFont, int32 nXOffset, int32 nYOffset) {
    snprintf(camerafilter.zHandiFont, sizeof(camerafilter.zHandiFont), "%s", zFont ? zFont : "");
    camerafilter.nTimeX = nXOffset, camerafilter.nTimeY = nYOffset;
}

// Points at the live table, not a copy: the ids seen through it turn to -1 when the types are
// unregistered.
const CameraFilterMethods* CameraFilter_GetMethods(void) { return &camerafilter.tMethods; }
uint16 CameraFilter_GetLineType(void) { return camerafilter.eLine; }
uint16 CameraFilter_GetWideScreenType(void) { return camerafilter.eWideScreen; }
uint16 CameraFilter_GetBandType(void) { return camerafilter.eBand; }
uint16 CameraFilter_GetHandiCamType(void) { return camerafilter.eHandiCam; }

// Needs a current view, whose clip node is read directly. The origin is rounded to whole pixels
// but the size is not, so callers round the positions and sizes they derive from it where whole
// pixels matter.
void CameraFilter_GetViewRect(float* pvX, float* pvY, float* pvWidth, float* pvHeight) {
    const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
    *pvX = std::floor(c.vX + 0.5f);
    *pvY = std::floor(c.vY + 0.5f);
    *pvWidth = c.vWidth;
    *pvHeight = c.vHeight;
}

static inline float CameraFilter_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
static inline float CameraFilter_Round(float v) { return std::floor(v + 0.5f); }

// The depth of a filter's parts: its own, but not nearer than the near plane.
static float CameraFilter_Depth(float vDepth) {
    float vNear = TransContext_GetWorldNear(1);
    return vDepth > vNear ? vDepth : vNear;
}

/*
==============================================================================
METHODS
==============================================================================
*/
// Runs a filter's method now through a node of the frame's buffer, as the queue would; a full
// buffer skips the method for this frame (the queued parts still draw).
static void CameraFilter_RunNow(int32 nMethod, QTask* ptFilter) {
    // The node comes from the render queue's buffer and is not freed here. It is called directly
    // and never added to a queue, which is why its link is cleared.
    CameraFilterNode* ptNode = static_cast<CameraFilterNode*>(RenderQueue_Alloc((int32)sizeof(CameraFilterNode)));
    if (!ptNode) return;
    ptNode->tNode.ptNext = nullptr;
    ptNode->tNode.nMethod = nMethod;
    ptNode->ptFilter = ptFilter;
    RenderQueue_CallNodeMethod(&ptNode->tNode);
}

// The forwarding methods: the current mode's drawing method, when it has one.
static int32 CameraFilter_Forward(int32 nDrawMethod, void* pxNode) {
    // A negative id means that the methods are not registered. A mode without a drawing method
    // also ends in 0, so there the filter shows only its queued parts.
    if (!pxNode || nDrawMethod < 0) return 0;
    RenderMethod pf = RenderMode_GetLiveMethod(nDrawMethod);
    return pf ? pf(pxNode) : 0;
}
// This wrapper and the next two are stored in every mode, while the method they look up is set for
// Direct3D only. The node is passed on unchanged, so the drawing method can reach the filter task
// through it.
static int32 CameraFilter_LineMethod(void* pxNode) { return CameraFilter_Forward(camerafilter.tMethods.nDrawLine, pxNode); }
static int32 CameraFilter_BandMethod(void* pxNode) { return CameraFilter_Forward(camerafilter.tMethods.nDrawBand, pxNode); }
static int32 CameraFilter_HandiCamMethod(void* pxNode) {
    return CameraFilter_Forward(camerafilter.tMethods.nDrawHandiCam, pxNode);
}

// The letter box: the view is narrowed to the filter's rectangle and the two bars drawn at once.
static int32 CameraFilter_WideScreenMethod(void* pxNode) {
    // Runs when the queue reaches the node, not when the filter's draw handler does, and reads the
    // rectangle from the task at that moment. The task must therefore still exist then.
    if (!pxNode) return 0;
    const WideScreenFilter* f = reinterpret_cast<const WideScreenFilter*>(static_cast<CameraFilterNode*>(pxNode)->ptFilter);
    RenderViewRect tRect{f->vX, f->vY, f->vWidth, f->vHeight};
    RenderView_SetViewport(RenderQueue_GetCurrentView(), &tRect);
    // The two bars lie inside the rectangle, at its far and near ends in y. With vY 0, vHeight 480
    // and vBarHeight 60 they start at 420 and 0 and leave 60 to 420 open. The colours go in
    // unscaled, as this filter already keeps them in 0..128.
    Draw2D_RectZ(f->vX, f->vY + f->vHeight - f->vBarHeight, f->vWidth, f->vBarHeight, f->vRed, f->vGreen, f->vBlue, 0, -1, 1.0f);
    Draw2D_RectZ(f->vX, f->vY, f->vWidth, f->vBarHeight, f->vRed, f->vGreen, f->vBlue, 0, -1, 1.0f);
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void CameraFilter_DrawText(Font* ptFont, const char* zText, float vX, float vY, float vDepth) {
    // Filters created without a font name have a null font and simply show no text.
    if (!ptFont) return;
    ScreenText* ptText = ScreenText_Create(ptFont, vX, vY, zText);
    if (!ptText) return;
    // The text object exists for this call only: it is created, set up, drawn and freed at each
    // draw. Its grey is fixed and does not follow the filter's colour.
    ptText->vRed = ptText->vGreen = ptText->vBlue = 100.0f;
    ptText->vZ = vDepth;
    ptText->nFlags = CAMERAFILTER_TEXT_FLAGS;
    ScreenText_Draw(ptText);
    ScreenText_Free(ptText);
}

static void LineFilter_DrawHandler(QTask* ptQTask) { CameraFilter_RunNow(camerafilter.tMethods.nLine, ptQTask); }

// Unlike the other three handlers, this one queues its method instead of running it at once,
// because the clip node must take effect before the bars are drawn. When the buffer is full,
// neither the bars nor the clip window is added for this frame.
static void WideScreenFilter_DrawHandler(QTask* ptQTask) {
    const WideScreenFilter* f = reinterpret_cast<const WideScreenFilter*>(ptQTask);
    CameraFilterNode* ptNode = static_cast<CameraFilterNode*>(RenderQueue_Alloc((int32)sizeof(CameraFilterNode)));
    if (!ptNode) return;
    ptNode->tNode.nMethod = camerafilter.tMethods.nWideScreen;
    ptNode->ptFilter = ptQTask;
    RenderQueue_AddNode(0, &ptNode->tNode);
    // Added after the method's node, so that it runs first: the clip window comes before the bars.
    RenderClipNode tClip{};
    // The clip window takes x, y, width and height in this order, not two corners.
    tClip.avClip[0] = f->vX, tClip.avClip[1] = f->vY, tClip.avClip[2] = f->vWidth, tClip.avClip[3] = f->vHeight;
    RenderQueue_AddClipNode(0, &tClip);
}

static void BandFilter_DrawHandler(QTask* ptQTask) {
    BandFilter* f = reinterpret_cast<BandFilter*>(ptQTask);
    // The band pattern comes first in both cases; then either the caption or the tint follows,
    // never both.
    CameraFilter_RunNow(camerafilter.tMethods.nBand, ptQTask);
    float x, y, w, h;
    CameraFilter_GetViewRect(&x, &y, &w, &h);
    if (f->vMaxNoise != 0.0f) {
        char zCaption[32];
        snprintf(zCaption, sizeof(zCaption), "CAMERA %d", f->nCamera);
        // The position is a fraction of the view plus a pixel offset. In a view 640 wide at x 0, a
        // factor of 0.1 and an offset of 5 put the caption at 69.
        CameraFilter_DrawText(f->ptFont, zCaption, CameraFilter_Round(x + w * camerafilter.vBandXFactor + camerafilter.vBandXOffset),
                              CameraFilter_Round(y + h * camerafilter.vBandYFactor + camerafilter.vBandYOffset), f->vDepth);
    } else {
        // The colour is kept in 0..1 and drawn on a scale of 0..128, hence the factor. The tint
        // covers the whole view, and its depth is held at the near plane or beyond.
        Draw2D_RectZ(x, y, CameraFilter_Round(w), CameraFilter_Round(h), f->vRed * 128.0f, f->vGreen * 128.0f,
                     f->vBlue * 128.0f, 0x80000000u, 0, CameraFilter_Depth(f->vDepth));
    }
}

static void BandFilter_RunHandler(QTask* ptQTask) {
    BandFilter* f = reinterpret_cast<BandFilter*>(ptQTask);
    // Noise fades by 4 / nPeriod a run, so a burst of full strength 1 is gone after about a
    // quarter of the period: with nPeriod 100 it loses 0.04 a run and lasts 25 runs. A period of 0
    // subtracts the noise from itself, which clears it without dividing by zero.
    f->vNoise -= f->nPeriod != 0 ? 4.0f / (float)f->nPeriod : f->vNoise;
    if (f->vNoise < 0.0f) f->vNoise = 0.0f;
    // The phase reaches nPeriod itself before it returns to 0, so a full cycle takes nPeriod + 1
    // runs.
    f->nPhase = f->nPhase < f->nPeriod ? f->nPhase + 1 : 0;
    // When the counter reaches the interval a new burst starts, replacing whatever noise is left
    // with a random strength below vMaxNoise.
    if (f->nGlitch >= f->nGlitchInterval) {
        // The counter restarts at a random point up to 70 percent of the interval, so bursts come
        // irregularly but not back to back. With an interval of 100 and a random 0.5 it restarts
        // at 35, counts 65 runs up to 100 and fires on the next one. The order of the two random
        // calls matters for a repeatable sequence.
        f->nGlitch = (int32)CameraFilter_Round(CameraFilter_Random() * (float)f->nGlitchInterval * 0.7f);
        f->vNoise = CameraFilter_Random() * f->vMaxNoise;
    } else {
        f->nGlitch++;
    }
}

static void BandFilter_DeleteHandler(QTask* ptQTask) {
    BandFilter* f = reinterpret_cast<BandFilter*>(ptQTask);
    // The font is shared through the cache, so only this filter's hold on it is given up; the
    // texture belongs to the filter and is freed with it.
    if (f->ptFont) FontCache_Release(f->ptFont);
    f->ptFont = nullptr;
    Texture_Free(&f->tTexture);
}

static void HandiCamFilter_DrawHandler(QTask* ptQTask) {
    HandiCamFilter* f = reinterpret_cast<HandiCamFilter*>(ptQTask);
    CameraFilter_RunNow(camerafilter.tMethods.nHandiCam, ptQTask);
    float x, y, w, h;
    CameraFilter_GetViewRect(&x, &y, &w, &h);
    char zTime[48];
    CameraFilter_FormatTimeCode(camerafilter.vTimeCode, zTime, sizeof(zTime));
    // Placed from 90 percent of the width and 80 percent of the height, less the offsets: in a
    // view 640 wide at x 0, an nTimeX of 200 gives 576 - 200 = 376.
    CameraFilter_DrawText(f->ptFont, zTime, CameraFilter_Round(x + 0.9f * w - (float)camerafilter.nTimeX),
                          CameraFilter_Round(y + 0.8f * h - (float)camerafilter.nTimeY), f->vDepth);
    if (!f->isSprites) return;
    int32 nCell = Font_GetCellWidth(&f->tSprites);
    float vX0 = x + 0.1f * w + (float)camerafilter.nSpriteX, vY0 = y + 0.2f * h + (float)camerafilter.nSpriteY;
    float vWidth = 0.07f * w;
    // The symbol is 7 percent of the view's width, and its height keeps the proportions of the
    // sprite cell: at 640 pixels it is 44.8 wide, and a cell of 32 by 16 makes it 22.4 high. A
    // cell width of 0 would divide by zero, so the symbol is then square.
    float vHeight = nCell ? vWidth * ((float)Font_GetLineHeight(&f->tSprites) / (float)nCell) : vWidth;
    // The corners are given in pairs, first the edge at vY0 + vHeight and then the one at vY0. The
    // value after the colour is 0 for the first 0.75 seconds of the blink and 1 for the rest,
    // which makes the symbol blink evenly.
    Draw2D_SpriteQuadZW(&f->tSprites, vX0, vY0 + vHeight, vX0 + vWidth, vY0 + vHeight, vX0, vY0, vX0 + vWidth, vY0, 128.0f,
                        128.0f, 128.0f, f->vBlink >= 0.75f ? 1.0f : 0.0f, f->vDepth, 0, CAMERAFILTER_SPRITE_FLAGS, 0);
}

static void HandiCamFilter_RunHandler(QTask* ptQTask) {
    HandiCamFilter* f = reinterpret_cast<HandiCamFilter*>(ptQTask);
    int64 nNow = Timer_GetTime();
    // Milliseconds since the last run, or since creation on the first one. Both clocks below
    // follow real time and so do not depend on the frame rate.
    float vDelta = (float)(nNow - f->nLastTime);
    f->nLastTime = nNow;
    // 0.024 frames a millisecond is 24 frames a second. The time code is shared, so each hand-held
    // filter that runs adds its own elapsed time to it.
    camerafilter.vTimeCode += vDelta * 0.024f;
    f->vBlink += vDelta * 0.001f;
    // Starts again from 0 rather than carrying the excess over, so a long pause costs at most one
    // restart of the blink.
    if (f->vBlink > 1.5f) f->vBlink = 0.0f;
}

static void HandiCamFilter_DeleteHandler(QTask* ptQTask) {
    HandiCamFilter* f = reinterpret_cast<HandiCamFilter*>(ptQTask);
    if (f->isSprites) Font_Release(&f->tSprites);  // the record is the task's own
    f->isSprites = 0;
    if (f->ptFont) FontCache_Release(f->ptFont);
    f->ptFont = nullptr;
}

// Fills the run slot of filters with nothing to update, since registration links that slot without
// testing it for null.
static void Filter_NoRun(QTask*) {}

// Picks the handler by task type, so a single function can serve all four types; a task of another
// type is ignored.
void CameraFilter_Draw(QTask* ptFilter) {
    uint16 e = QTask_GetType(ptFilter);
    if (e == camerafilter.eLine) LineFilter_DrawHandler(ptFilter);
    else if (e == camerafilter.eWideScreen) WideScreenFilter_DrawHandler(ptFilter);
    else if (e == camerafilter.eBand) BandFilter_DrawHandler(ptFilter);
    else if (e == camerafilter.eHandiCam) HandiCamFilter_DrawHandler(ptFilter);
}

// One row for each filter type. pfDelete may be null, in which case no delete handler is linked.
struct CameraFilterHandlers {
    uint16 eType;
    QTaskEventHandlerNoContext pfDraw, pfRun, pfDelete;
};

// Built anew at each call because the type ids are known only once the types are created; a static
// table could keep undefined ids. Call it after the four ids are set.
static std::array<CameraFilterHandlers, 4> CameraFilter_Handlers(void) {
    return {{{camerafilter.eLine, LineFilter_DrawHandler, Filter_NoRun, Filter_NoRun},
             {camerafilter.eWideScreen, WideScreenFilter_DrawHandler, Filter_NoRun, nullptr},
             {camerafilter.eBand, BandFilter_DrawHandler, BandFilter_RunHandler, BandFilter_DeleteHandler},
             {camerafilter.eHandiCam, HandiCamFilter_DrawHandler, HandiCamFilter_RunHandler, HandiCamFilter_DeleteHandler}}};
}

static void CameraFilter_DrawHandler(QTask* ptFilter, void*) { CameraFilter_Draw(ptFilter); }

// The draw tree's event belongs to the screens, which may register after the filters: it is looked
// for at registration and again at each creation until found. Until then a filter draws only when
// called (CameraFilter_Draw). The screens define it with a context; a draw tree without the
// screens may define it without one.
static void CameraFilter_LinkDrawEvent(void) {
    // Once the event is found nothing more is linked, which keeps the handlers from being linked
    // again at each creation.
    if (camerafilter.eDraw >= 0) return;
    camerafilter.eDraw = QTask_FindEvent("Draw", 1);
    if (camerafilter.eDraw >= 0) {
        // An event with a context needs a handler of the other signature, so all types share the
        // one that drops the context and dispatches by type.
        for (const CameraFilterHandlers& t : CameraFilter_Handlers())
            QTask_LinkQTaskEventHandler(t.eType, (uint16)camerafilter.eDraw, CameraFilter_DrawHandler, __FILE__, __LINE__);
        return;
    }
    // Reached only when there is no event with a context; here each type gets its own draw handler
    // directly.
    camerafilter.eDraw = QTask_FindEvent("Draw", 0);
    if (camerafilter.eDraw < 0) return;
    for (const CameraFilterHandlers& t : CameraFilter_Handlers())
        QTask_LinkQTaskEventHandlerNoContext(t.eType, (uint16)camerafilter.eDraw, t.pfDraw, __FILE__, __LINE__);
}

/*
==============================================================================
CREATION
==============================================================================
*/
template <typename T>
static T* CameraFilter_New(QTask* ptParent, uint16 eType) {
    // Done before the task is made, so that even the first filter created after the event appears
    // is drawn by it.
    CameraFilter_LinkDrawEvent();
    // The cast relies on QTask being the first member of each filter struct, and on eType being
    // registered with the size of that same T.
    return reinterpret_cast<T*>(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
}

LineFilter* CameraFilter_CreateLine(QTask* ptParent, float vRed, float vGreen, float vBlue, float vDepth) {
    LineFilter* f = CameraFilter_New<LineFilter>(ptParent, camerafilter.eLine);
    f->vRed = vRed, f->vGreen = vGreen, f->vBlue = vBlue;
    f->vDepth = vDepth;
    // Nothing in this filter's own handlers changes the noise afterwards, as its run handler is
    // empty; the owner has to set it.
    f->vNoise = 0.0f;
    return f;
}

WideScreenFilter* CameraFilter_CreateWideScreen(QTask* ptParent, float vRed, float vGreen, float vBlue, float vWidth,
                                                float vHeight, float vX, float vY, float vBarHeight) {
    WideScreenFilter* f = CameraFilter_New<WideScreenFilter>(ptParent, camerafilter.eWideScreen);
    f->vRed = vRed, f->vGreen = vGreen, f->vBlue = vBlue;
    f->vWidth = vWidth, f->vHeight = vHeight, f->vX = vX, f->vY = vY;
    f->vBarHeight = vBarHeight;
    return f;
}

BandFilter* CameraFilter_CreateBand(QTask* ptParent, float vDepth, float vRed, float vGreen, float vBlue, int32 nPeriod,
                                    int32 nGlitchInterval, float vMaxNoise) {
    BandFilter* f = CameraFilter_New<BandFilter>(ptParent, camerafilter.eBand);
    f->vDepth = vDepth;
    f->vNoise = 0.0f;
    f->vMaxNoise = vMaxNoise;
    f->nPhase = 0;
    f->nPeriod = nPeriod;
    // Starting the counter at the interval makes the first run begin a burst at once.
    f->nGlitch = f->nGlitchInterval = nGlitchInterval;
    CameraFilter_SetBandColour(f, vRed, vGreen, vBlue);
    f->nCamera = camerafilter.nBandCamera;
    Texture_AllocOnly(&f->tTexture, nullptr, CAMERAFILTER_BAND_TEXELS * 4, CAMERAFILTER_BAND_TEXELS, CAMERAFILTER_BAND_TEXELS,
                      3, 0, 0, nullptr);
    f->ptFont = camerafilter.zBandFont[0] ? FontCache_Get(camerafilter.zBandFont) : nullptr;
    return f;
}

HandiCamFilter* CameraFilter_CreateHandiCam(QTask* ptParent, float vRed, float vGreen, float vBlue, float vDepth) {
    HandiCamFilter* f = CameraFilter_New<HandiCamFilter>(ptParent, camerafilter.eHandiCam);
    f->vRed = vRed, f->vGreen = vGreen, f->vBlue = vBlue;
    f->vDepth = vDepth;
    f->vBlink = 0.0f;
    // Taken here so that the first run measures from creation and not from an arbitrary earlier
    // time.
    f->nLastTime = Timer_GetTime();
    f->ptFont = camerafilter.zHandiFont[0] ? FontCache_Get(camerafilter.zHandiFont) : nullptr;
    // True only when a name is set and its file loaded. Drawing and releasing the sprite set both
    // depend on this flag, so a failed load costs just the symbol.
    f->isSprites = camerafilter.zHandiSprite[0] && Font_LoadFile(&f->tSprites, camerafilter.zHandiSprite) != nullptr;
    return f;
}

void CameraFilter_SetBandColour(BandFilter* f, float vRed, float vGreen, float vBlue) {
    f->vRed = CameraFilter_Clamp01(vRed);
    f->vGreen = CameraFilter_Clamp01(vGreen);
    f->vBlue = CameraFilter_Clamp01(vBlue);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static void CameraFilter_StoreEverywhere(int32 nMethod, RenderMethod pfMethod) {
    RenderModeStoreMethod tStore{nMethod, pfMethod};
    RenderMode_ForEach(RenderMode_StoreMethodCallback, &tStore);
}

void CameraFilter_RegisterTaskTypes(void) {
    static const struct {
        const char* zName;
        int32 nValue;
    } atConstants[] = {{"CAMERAFILTER_TYPE_NONE", CAMERAFILTER_TYPE_NONE},
                       {"CAMERAFILTER_TYPE_LINE", CAMERAFILTER_TYPE_LINE},
                       {"CAMERAFILTER_TYPE_BAND", CAMERAFILTER_TYPE_BAND},
                       {"CAMERAFILTER_TYPE_BAND_UPDATE", CAMERAFILTER_TYPE_BAND_UPDATE},
                       {"CAMERAFILTER_TYPE_HANDICAM", CAMERAFILTER_TYPE_HANDICAM}};
    for (const auto& t : atConstants) Script_RegisterIntConstant(t.zName, t.nValue);
    uint16 eBase = QTask_GetBaseType();
    camerafilter.eLine = QTaskType_New("LineFilter", (int32)sizeof(LineFilter), eBase, 0, 0);
    camerafilter.eWideScreen = QTaskType_New("WideScreenFilter", (int32)sizeof(WideScreenFilter), eBase, 0, 0);
    camerafilter.eBand = QTaskType_New("BandFilter", (int32)sizeof(BandFilter), eBase, 0, 0);
    camerafilter.eHandiCam = QTaskType_New("HandiCamFilter", (int32)sizeof(HandiCamFilter), eBase, 0, 0);
    // The types must exist by now, as the handler table copies their ids.
    for (const CameraFilterHandlers& t : CameraFilter_Handlers()) {
        QTask_LinkQTaskEventHandlerNoContext(t.eType, QTASK_EVENT_RUN, t.pfRun, __FILE__, __LINE__);
        if (t.pfDelete) QTask_LinkQTaskEventHandlerNoContext(t.eType, QTASK_EVENT_DELETE, t.pfDelete, __FILE__, __LINE__);
    }
    // Forgets any earlier link, which belonged to earlier type ids, so that the draw event is
    // looked up and linked for the new types.
    camerafilter.eDraw = -1;
    CameraFilter_LinkDrawEvent();
    CameraFilterMethods* m = &camerafilter.tMethods;
    m->nLine = RenderMode_CreateMethod("LineFilter");
    m->nWideScreen = RenderMode_CreateMethod("WideScreenFilter");
    m->nBand = RenderMode_CreateMethod("BandFilter");
    m->nHandiCam = RenderMode_CreateMethod("HandiCamFilter");
    m->nDrawLine = RenderMode_CreateMethod("DrawLineFilter");
    m->nDrawBand = RenderMode_CreateMethod("DrawBandFilter");
    m->nDrawHandiCam = RenderMode_CreateMethod("DrawHandiCamFilter");
    int32 nDirect3D = Direct3D_GetRenderMode();
    // Drawing methods are set only when the Direct3D mode is registered, so that mode must come
    // before the filters.
    if (nDirect3D >= 0) {
        RenderMode_SetMethod(nDirect3D, m->nDrawLine, D3DCameraFilter_DrawLine);
        RenderMode_SetMethod(nDirect3D, m->nDrawBand, D3DCameraFilter_DrawBand);
        RenderMode_SetMethod(nDirect3D, m->nDrawHandiCam, D3DCameraFilter_DrawHandiCam);
    }
    // These four go into each mode, so a filter can run its method whichever mode is current.
    CameraFilter_StoreEverywhere(m->nLine, CameraFilter_LineMethod);
    CameraFilter_StoreEverywhere(m->nWideScreen, CameraFilter_WideScreenMethod);
    CameraFilter_StoreEverywhere(m->nBand, CameraFilter_BandMethod);
    CameraFilter_StoreEverywhere(m->nHandiCam, CameraFilter_HandiCamMethod);
    CameraFilter_ResetShared();
}

// Method ids return to -1 as they are freed, so a repeated call skips them and forwarding does
// nothing. The types are then deleted in the reverse order of their creation.
void CameraFilter_UnregisterTaskTypes(void) {
    camerafilter.eDraw = -1;
    CameraFilterMethods* m = &camerafilter.tMethods;
    for (int32* pn : {&m->nLine, &m->nWideScreen, &m->nBand, &m->nHandiCam, &m->nDrawLine, &m->nDrawBand, &m->nDrawHandiCam}) {
        if (*pn >= 0) RenderMode_FreeMethod(*pn);
        *pn = -1;
    }
    for (uint16* pe : {&camerafilter.eHandiCam, &camerafilter.eBand, &camerafilter.eWideScreen, &camerafilter.eLine}) {
        QTaskType_Delete(*pe);
        *pe = QTASK_TYPE_UNDEFINED;
    }
    // Must name the same constants as the table in CameraFilter_RegisterTaskTypes; one added only
    // there would stay registered with the script.
    for (const char* z : {"CAMERAFILTER_TYPE_NONE", "CAMERAFILTER_TYPE_LINE", "CAMERAFILTER_TYPE_BAND",
                          "CAMERAFILTER_TYPE_BAND_UPDATE", "CAMERAFILTER_TYPE_HANDICAM"})
        Script_UnregisterSymbol(z);
}
