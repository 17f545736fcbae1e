// The PSG1's scope (see psg1sniperoverlay.h).
#include "menus/hud/psg1sniperoverlay.h"

#include <cmath>
#include <vector>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/transcontext.h"
#include "script/script.h"

// Draws the PSG1's scope picture and offers it as a task type based on SniperOverlay. Creation and
// deletion are passed on to the base type, and only the drawing is its own. On a draw event the
// handler activates a transform made from the overlay's position and orientation, then draws
// vignette, ring, arms, hairlines and dots for the current display size. The two sprites are
// requested once at registration and shared by all overlays of the type.
#define PSG1_FIRST_LINE 0x1800000u
#define PSG1_LINE 0x800000u
#define PSG1_RING_SEGMENTS 48
#define PSG1_CONSTANT "TASKTYPE_PSG1SNIPEROVERLAY"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    GameSprite* ptSight = nullptr;
    GameSprite* ptDot = nullptr;
} psg1;

uint16 Psg1SniperOverlay_GetTaskType(void) { return psg1.eType; }

// Passes a missing sprite on as a null font, which lets the drawing leave out just the part that
// needs it.
static const Font* SpriteOf(const GameSprite* g) { return g ? g->ptFont : nullptr; }

static void Line(float x0, float y0, float x1, float y1, float vThickness, uint32 nFlags) {
    Draw2D_Line(x0, y0, 1.0f, x1, y1, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, vThickness, nFlags, -1);
}

void Psg1SniperOverlay_DrawScope(int32 W, int32 H) {
    // The centre is cut to whole pixels. The lines are sized from the height alone, so the ring
    // stays round on a wide screen.
    const float fW = (float)W, fH = (float)H, cx = (float)(W / 2), cy = (float)(H / 2);
    // 1. The vignette: the sprite is the top-left quarter, the other three its mirrors.
    const Font* f = SpriteOf(psg1.ptSight);
    const FontGlyph* g = f ? Font_GetGlyph(f, 1) : nullptr;
    // A glyph of width 0 would make the scale below divide by zero.
    if (g && g->nWidth) {
        // The quads start s pixels outside the screen: a glyph 256 wide on a display 1024 wide
        // gives 4.
        const float s = fW / (float)g->nWidth;
        const uint32 q = PSG1SNIPEROVERLAY_QUAD_FLAGS;
        // Each quad names its outer corner first and the screen centre last. Running from the
        // right or bottom edge inwards is what mirrors the sprite, so the order of the corners
        // matters.
        Draw2D_SpriteQuad(f, -s, -s, cx, -s, -s, cy, cx, cy, 128, 128, 128, 0, q, -1);
        Draw2D_SpriteQuad(f, fW + s, -s, cx, -s, fW + s, cy, cx, cy, 128, 128, 128, 0, q, -1);
        Draw2D_SpriteQuad(f, -s, fH + s, cx, fH + s, -s, cy, cx, cy, 128, 128, 128, 0, q, -1);
        Draw2D_SpriteQuad(f, fW + s, fH + s, cx, fH + s, fW + s, cy, cx, cy, 128, 128, 128, 0, q, -1);
    }
    // 2. The ring.
    const float r = 0.4f * fH, vStep = 0.1308997f, vRingThickness = 0.003f * fH > 1.0f ? 0.003f * fH : 1.0f;
    // vStep is a full turn divided by 48, so it must change together with PSG1_RING_SEGMENTS or
    // the ring will not close. The thickness is held at 1 pixel or more, which matters for heights
    // below about 334.
    for (int32 k = 0; k < PSG1_RING_SEGMENTS; k++) {
        const float a0 = vStep * (float)k, a1 = vStep * (float)(k + 1);
        Line(cx + r * cosf(a0), cy + r * sinf(a0), cx + r * cosf(a1), cy + r * sinf(a1), vRingThickness, PSG1_FIRST_LINE);
    }
    // 3. The arms, then the two hairlines.
    const float l = (float)Q_TruncToInt(0.18f * fH), gap = (float)Q_TruncToInt(0.025f * fH);
    // The gap serves both as the arm's thickness and, halved, as its distance from the ring. At a
    // height of 480, r is 192, l is 86 and gap is 12, so the right arm runs from cx + 100 to cx +
    // 186.
    Line(cx + r - gap / 2 - l, cy, cx + r - gap / 2, cy, gap, PSG1_FIRST_LINE);
    Line(cx - r + gap / 2 + l, cy, cx - r + gap / 2, cy, gap, PSG1_LINE);
    Line(cx, cy + r - gap / 2 - l, cx, cy + r - gap / 2, gap, PSG1_LINE);
    Line(cx, cy - r + gap / 2 + l, cx, cy - r + gap / 2, gap, PSG1_LINE);
    const float vLength = (float)Q_TruncToInt(0.8f * fH);
    // The length of 0.8 of the height is twice the radius, so both hairlines cross the ring from
    // side to side. At 480 the upright one runs from 48 to 432.
    Line(cx - r, cy, cx - r + vLength, cy, 1.0f, PSG1_LINE);
    Line(cx, 0.1f * fH, cx, 0.1f * fH + vLength, 1.0f, PSG1_LINE);
    // 4. The range dots on the four arms.
    const Font* ptDot = SpriteOf(psg1.ptDot);
    // Without the dot sprite only the dots are missing; all else is already drawn.
    if (!ptDot) return;
    // Four steps of a fifth of 0.2 of the height: at 480 the dots lie 19.2, 38.4, 57.6 and 76.8
    // pixels from the centre, on the hairlines and short of the arms. Here e is half a dot's side,
    // 3.2 pixels at a width of 640.
    const float vUnit = (float)Q_TruncToInt(0.2f * fH) * 0.2f, e = 0.005f * fW;
    const float avDir[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int32 k = 1; k <= 4; k++) {
        for (const auto& d : avDir) {
            const float x = cx + d[0] * vUnit * (float)k, y = cy + d[1] * vUnit * (float)k;
            Draw2D_SpriteQuad(ptDot, x - e, y - e, x + e, y - e, x - e, y + e, x + e, y + e, 128, 128, 128, 0,
                              PSG1SNIPEROVERLAY_QUAD_FLAGS, -1);
        }
    }
}

static void Psg1SniperOverlay_DrawHandler(QTask* ptQTask, void*) {
    // The cast holds because the type is registered with the size of SniperOverlay and adds no
    // fields.
    SniperOverlay* o = reinterpret_cast<SniperOverlay*>(ptQTask);
    TransContext_Build(&o->tTransContext, &o->tOrientation, &o->tPosition, 1.0f);
    TransContext_SetActive(&o->tTransContext);
    const DisplayMode* m = Display_GetMode();
    Psg1SniperOverlay_DrawScope(m ? m->nWidth : 640, m ? m->nHeight : 480);
}

static void Psg1SniperOverlay_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The base handler does the whole set-up, as this type has no state of its own.
    QTask_CallBaseHandler(ptQTask, psg1.eType, QTASK_EVENT_CREATE, pxContext);
}
static void Psg1SniperOverlay_DeleteHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, psg1.eType, QTASK_EVENT_DELETE);
}

void Psg1SniperOverlay_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        QTaskHandlerRow(QTASK_EVENT_CREATE, Psg1SniperOverlay_CreateHandler),
        QTaskHandlerRow(QTASK_EVENT_DELETE, Psg1SniperOverlay_DeleteHandler),
    };
    if (WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(WeaponType_GetStatusDisplayEvent(), Psg1SniperOverlay_DrawHandler));
    // The same handler also answers the "Draw" event where there is one; a negative result means
    // that there is none.
    const int32 eDraw = QTask_FindEvent("Draw", 1);
    if (eDraw >= 0) atRows.push_back(QTaskHandlerRow((uint16)eDraw, Psg1SniperOverlay_DrawHandler));
    // The id of SniperOverlay goes in as the base type, so that type has to be registered before
    // this one.
    const TaskTypeDesc tType = {"Psg1SniperOverlay", (int32)sizeof(SniperOverlay), SniperOverlay_GetTaskTypeID(),
                                TASKTYPEDESC_NONE, atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_NO_CHILDREN};
    psg1.eType = TaskTypeDesc_Register(&tType);
    // The constant carries the id just handed out, so it can only be registered after the type.
    Script_RegisterIntConstant(PSG1_CONSTANT, psg1.eType);
    psg1.ptSight = GameSprite_Request(PSG1SNIPEROVERLAY_SIGHT);
    psg1.ptDot = GameSprite_Request(PSG1SNIPEROVERLAY_DOT);
}

void Psg1SniperOverlay_UnregisterTaskType(void) {
    Script_UnregisterSymbol(PSG1_CONSTANT);
    TaskTypeDesc_Unregister(&psg1.eType);
    psg1.ptSight = psg1.ptDot = nullptr;
}
