// The sniper-scope overlays (see sniperoverlay.h): the five types, their parameter task, the
// reticles as tables of lines, the range readout and the compass tape. Drawn in the draw pass only.
// Every position follows from the screen size; W and H are whole pixels, the centre is their half
// in integer division, and the truncations are those of the game's truncating conversions.
#include "gameplay/weapons/fire/sniperoverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "base/qmath.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/meshmethods.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"
#include "world/world.h"
#include "world/worldquery.h"

// Draws what the player sees through a scope: a mirrored frame, a reticle made of lines and,
// depending on the kind, sprites, a range readout and a compass. Position events store where the
// weapon is and looks; a later status display or "Draw" event builds the transform context from
// that and calls SniperOverlay_Draw. The common type carries the create, delete, position and
// parameter handlers, which the G36, Dragunov and G11 types take over as its children, so it must
// be registered before them. Sprites and type ids are shared in one static struct, while texts
// belong to the single overlay. Infravision is a global switch set on create and cleared on
// delete.
#define SNIPEROVERLAY_FONT "LOCAL:common/fonts/font1.fnt"
#define SNIPEROVERLAY_PI 3.14159265358979f
#define FLAGS_LINEAR 0x1000000u
// The two flags around it combined: 0x1000000 | 0x800000.
#define FLAGS_FIRST_LINE 0x1800000u
#define FLAGS_LINE 0x800000u

// The ids are indexed by the overlay kind. The sprites are requested at registration and shared by
// the overlays; drawing goes through SpriteOf, so a null one is simply left out.
static struct {
    uint16 aeType[5] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                        QTASK_TYPE_UNDEFINED};
    GameSprite* ptScope = nullptr;
    GameSprite* ptG36Range = nullptr;
    GameSprite* ptDragunovAim = nullptr;
    GameSprite* ptG11Sight = nullptr;
    GameSprite* ptInfravision = nullptr;
} sniperoverlay;

// Indexed by kind, so the order has to match the SNIPEROVERLAY_ constants, as does that of apfDraw
// below.
static const char* const sniperoverlay_azName[5] = {"SniperOverlay", "G36SniperOverlay", "DragunovSniperOverlay",
                                                    "AugSniperOverlay", "G11SniperOverlay"};
// The order in which the letters follow each other from left to right on the tape, a quarter turn
// apart.
static const char* const sniperoverlay_azLetter[SNIPEROVERLAY_LETTERS] = {"W", "N", "E", "S"};

uint16 SniperOverlay_GetTaskTypeID(void) { return sniperoverlay.aeType[SNIPEROVERLAY_COMMON]; }
uint16 G36SniperOverlay_GetTaskTypeID(void) { return sniperoverlay.aeType[SNIPEROVERLAY_G36]; }
uint16 DragunovSniperOverlay_GetTaskTypeID(void) { return sniperoverlay.aeType[SNIPEROVERLAY_DRAGUNOV]; }
uint16 AugSniperOverlay_GetTaskTypeID(void) { return sniperoverlay.aeType[SNIPEROVERLAY_AUG]; }
uint16 G11SniperOverlay_GetTaskTypeID(void) { return sniperoverlay.aeType[SNIPEROVERLAY_G11]; }

static SniperOverlay* O(QTask* ptQTask) { return reinterpret_cast<SniperOverlay*>(ptQTask); }
static int32 Trunc(float v) { return Q_TruncToInt(v); }

/*
==============================================================================
THE RETICLES
==============================================================================
*/
struct LineList {
    SniperOverlayLine* at;
    int32 nMax, n;
    // Counts lines even when the table is full but does not store them, so a table that is too
    // small loses its last lines instead of being overrun. SniperOverlay_GetLines clamps the count
    // afterwards.
    void Add(float x0, float y0, float x1, float y1, float t, uint32 f) {
        if (n < nMax) at[n] = SniperOverlayLine{x0, y0, x1, y1, t, f};
        n++;
    }
};

// Approximates a circle by chords. Each one ends at the angle where the next begins, so the ring
// closes; 48 segments make steps of 7.5 degrees.
static void Ring(LineList* l, float cx, float cy, float r, int32 nSegments, float t) {
    const float vStep = 2.0f * SNIPEROVERLAY_PI / (float)nSegments;
    for (int32 i = 0; i < nSegments; i++) {
        const float a0 = vStep * (float)i, a1 = vStep * (float)(i + 1);
        l->Add(cx + r * cosf(a0), cy + r * sinf(a0), cx + r * cosf(a1), cy + r * sinf(a1), t, FLAGS_FIRST_LINE);
    }
}

// Fills atOut with the reticle of a kind and returns how many entries are valid, never more than
// nMax. It draws nothing and reads no state, so the result depends on the arguments alone. The
// longest reticle is the Aug's with 48 + 6 + 32 = 86 lines; the Dragunov's has none, as its mark
// is a sprite.
int32 SniperOverlay_GetLines(int32 eKind, int32 W, int32 H, SniperOverlayLine* atOut, int32 nMax) {
    LineList l{atOut, nMax, 0};
    // Sizes follow the height so that the ring stays round on wide screens. At 640 x 480 the
    // centre is 320, 240 and R is 192.
    const float cx = (float)(W / 2), cy = (float)(H / 2), fH = (float)H, fW = (float)W, R = 0.4f * fH;
    // Thickness and length of the heavy bars in whole pixels: 7 and 96 at a height of 480.
    const float T = (float)Trunc(0.015f * fH), P = (float)Trunc(0.2f * fH);
    if (eKind != SNIPEROVERLAY_DRAGUNOV) Ring(&l, cx, cy, R, 48, 0.003f * fH);
    // The inner ring never gets thinner than one pixel; the floor takes effect at heights below
    // 250.
    const float vInnerT = 0.004f * fH > 1.0f ? 0.004f * fH : 1.0f;
    switch (eKind) {
        case SNIPEROVERLAY_COMMON: {
            // The bars stop half their thickness short of the ring's radius. At 640 x 480 the
            // right one runs from 412.5 to 508.5, and the lower one starts at Y = 332.5.
            const float Y = cy + R - T / 2 - P;
            l.Add(cx + R - T / 2 - P, cy, cx + R - T / 2, cy, T, FLAGS_FIRST_LINE);
            l.Add(cx - R + T / 2 + P, cy, cx - R + T / 2, cy, T, FLAGS_LINE);
            l.Add(cx, Y, cx, cy + R - T / 2, T, FLAGS_LINE);
            // A thinner piece continues the lower bar towards the centre, from 296.5 to 332.5 and
            // 3 pixels thick at 640 x 480.
            l.Add(cx, Y - (float)Trunc(0.075f * fH), cx, Y, (float)Trunc(0.007f * fH), FLAGS_LINE);
            // The horizontal hairline is the one length here taken from the width: 128 pixels to
            // either side at 640.
            l.Add(cx - (float)Trunc(0.2f * fW), cy, cx + (float)Trunc(0.2f * fW), cy, 1.0f, FLAGS_LINE);
            l.Add(cx, cy, cx, cy + (float)Trunc(0.05f * fH), 1.0f, FLAGS_LINE);
            break;
        }
        case SNIPEROVERLAY_G36: {
            // Leaves the inner ring open. At a height of 480, K is 172 of the 192 pixels, so the
            // lines end 20 pixels from the centre while the inner ring has a radius of 19.2.
            const float K = (float)Trunc(R - 0.04f * fH);
            l.Add(cx + R - K, cy, cx + R, cy, 1.0f, FLAGS_FIRST_LINE);
            l.Add(cx - R + K, cy, cx - R, cy, 1.0f, FLAGS_LINE);
            Ring(&l, cx, cy, 0.04f * fH, 32, vInnerT);
            break;
        }
        case SNIPEROVERLAY_AUG: {
            // X, Xl and Y are the inner ends of the three heavy bars, and G is the radius of the
            // inner ring, where the thin lines have to stop.
            const float X = cx + R - T / 2 - P, Xl = cx - R + T / 2 + P, Y = cy + R - T / 2 - P, G = 0.04f * fH;
            l.Add(X, cy, cx + R - T / 2, cy, T, FLAGS_FIRST_LINE);
            // The length is truncated, so the thin line ends on or just outside the ring: at 640 x
            // 480, 73.3 becomes 73 and the line runs from 339.5 to 412.5, with the ring's edge at
            // 339.2.
            l.Add(X - (float)Trunc(X - cx - G), cy, X, cy, 1.0f, FLAGS_FIRST_LINE);
            l.Add(Xl, cy, cx - R + T / 2, cy, T, FLAGS_LINE);
            l.Add(Xl + (float)Trunc(cx - Xl - G), cy, Xl, cy, 1.0f, FLAGS_LINE);
            l.Add(cx, Y, cx, cy + R - T / 2, T, FLAGS_LINE);
            l.Add(cx, Y - (float)Trunc(Y - cy - G), cx, Y, 1.0f, FLAGS_LINE);
            Ring(&l, cx, cy, 0.04f * fH, 32, vInnerT);
            break;
        }
        case SNIPEROVERLAY_G11: {
            const float a = 0.05f * fH, b = 0.2f * fH;
            l.Add(cx, cy + a, cx, cy + b, 1.0f, FLAGS_FIRST_LINE);
            l.Add(cx, cy - a, cx, cy - b, 1.0f, FLAGS_FIRST_LINE);
            l.Add(cx - a, cy, cx - b, cy, 1.0f, FLAGS_FIRST_LINE);
            l.Add(cx + a, cy, cx + b, cy, 1.0f, FLAGS_FIRST_LINE);
            // Four corners with the first repeated at the end, so that the loop can join each
            // entry to the next and still close the diamond. Its corners touch the inner ends of
            // the four lines above.
            const float avDiamond[5][2] = {{cx - a, cy}, {cx, cy + a}, {cx + a, cy}, {cx, cy - a}, {cx - a, cy}};
            for (int32 i = 0; i < 4; i++)
                l.Add(avDiamond[i][0], avDiamond[i][1], avDiamond[i + 1][0], avDiamond[i + 1][1], 1.0f, FLAGS_FIRST_LINE);
            break;
        }
        default: break;
    }
    // The counter may have passed nMax, but no more than nMax entries were written.
    return l.n < nMax ? l.n : nMax;
}

// Writes the readout, cut to nSize by snprintf. World units are divided by 4096 and rounded to
// whole metres, so a hit at 409600 gives "Range: 100m". Without a hit vRange is ignored and the
// text is "Range: 1000+m".
void SniperOverlay_FormatRange(char* zOut, int32 nSize, const char* zLabel, double vRange, int isHit) {
    if (isHit) snprintf(zOut, (size_t)nSize, "%s: %0.f%s", zLabel, vRange / 4096.0, "m");
    else snprintf(zOut, (size_t)nSize, "%s: %0.f+%s", zLabel, 1000.0, "m");
}

/*
==============================================================================
DRAWING
==============================================================================
*/
static const Font* SpriteOf(const GameSprite* g) { return g ? g->ptFont : nullptr; }

static void SniperOverlay_GetScreen(int32* pW, int32* pH) {
    // With no display mode set, the layout falls back to 640 x 480.
    const DisplayMode* m = Display_GetMode();
    *pW = m ? m->nWidth : 640;
    *pH = m ? m->nHeight : 480;
}

static void SniperOverlay_DrawFrame(int32 W, int32 H) {
    const Font* f = SpriteOf(sniperoverlay.ptScope);
    const FontGlyph* g = f ? Font_GetGlyph(f, 1) : nullptr;
    // A glyph without width would divide by zero in the scale below.
    if (!g || g->nWidth == 0) return;
    // The scale s also serves as a margin: the quads begin s pixels outside the screen. A glyph
    // 256 wide on a 640 screen gives 2.5.
    const float s = (float)W / (float)g->nWidth, cx = (float)(W / 2), cy = (float)(H / 2), w = (float)W, h = (float)H;
    // The sprite is the top-left quarter; the other three are its mirrors meeting at the centre.
    Draw2D_SpriteQuad(f, -s, -s, cx, -s, -s, cy, cx, cy, 128, 128, 128, 0, FLAGS_LINEAR, -1);
    Draw2D_SpriteQuad(f, w + s, -s, cx, -s, w + s, cy, cx, cy, 128, 128, 128, 0, FLAGS_LINEAR, -1);
    Draw2D_SpriteQuad(f, -s, h + s, cx, h + s, -s, cy, cx, cy, 128, 128, 128, 0, FLAGS_LINEAR, -1);
    Draw2D_SpriteQuad(f, w + s, h + s, cx, h + s, w + s, cy, cx, cy, 128, 128, 128, 0, FLAGS_LINEAR, -1);
}

static void SniperOverlay_DrawLines(int32 eKind, int32 W, int32 H) {
    SniperOverlayLine at[SNIPEROVERLAY_MAX_LINES];
    const int32 n = SniperOverlay_GetLines(eKind, W, H, at, SNIPEROVERLAY_MAX_LINES);
    for (int32 i = 0; i < n; i++)
        Draw2D_Line(at[i].vX0, at[i].vY0, 1, at[i].vX1, at[i].vY1, 1, 0, 0, 0, 0, 0, 0, 1.0f, at[i].vThickness,
                    at[i].nFlags, -1);
}

static void SniperOverlay_DrawText(ScreenText* t, float x, float y) {
    if (!t || !t->ptGrid) return;
    // Truncates the position to whole pixels, then passes on the text's own scale, depth, alpha
    // and list.
    TextGrid_Draw(t->ptGrid, (float)Trunc(x), (float)Trunc(y), 0, 0, 0, t->vScale, t->vZ,
                  t->nFlags | 0x40000000, t->vAlpha, t->nList);
}

// The owner: the parent of the overlay's parent (the human holding the weapon handler).
static QTask* SniperOverlay_Owner(SniperOverlay* o) {
    QTask* ptHandler = QTask_GetParent(&o->tQTask);
    return ptHandler ? QTask_GetParent(ptHandler) : nullptr;
}

static void SniperOverlay_DrawRange(SniperOverlay* o, int32 W, int32 H, float fx, float fy) {
    // The far end of the sight line, SNIPEROVERLAY_RANGE units along the forward vector from the
    // last position event.
    const Vector3d e = {o->tPosition.vX + o->tForward.vX * SNIPEROVERLAY_RANGE,
                        o->tPosition.vY + o->tForward.vY * SNIPEROVERLAY_RANGE,
                        o->tPosition.vZ + o->tForward.vZ * SNIPEROVERLAY_RANGE};
    TraceResult tHit;
    // Cleared because the trace is skipped without a world; isHit is then zero and the readout
    // shows the "1000+" form.
    memset(&tHit, 0, sizeof(tHit));
    if (World_ptCurrentWorld) {
        // The holder goes into the filter record that accompanies the collision evaluation event
        // of this trace.
        WorldFilterRecord tFilter{1, SniperOverlay_Owner(o)};
        World_TraceLines(World_ptCurrentWorld, &o->tPosition, &e, &tHit, 1,
                         ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), &tFilter, 0x98000000u);
    }
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Without an active profile language 0 is used, and without a string for the label the word
    // "Range".
    const char* zLabel = Language_GetString("weapons/strings/Binoculars/range", ptProfile ? ptProfile->eLanguage : 0, 0);
    char z[128];
    SniperOverlay_FormatRange(z, (int32)sizeof(z), zLabel ? zLabel : "Range", tHit.vDistance, tHit.isHit);
    // The text object is missing when the font could not be loaded; the rest of the scope is still
    // drawn.
    if (!o->ptRangeText) return;
    ScreenText_SetString(o->ptRangeText, z);
    SniperOverlay_DrawText(o->ptRangeText, (float)W * fx, (float)H * fy);
}

static void SniperOverlay_Triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
    // Zeroed first, so vertex members not set below, colour among them, do not hold stack
    // contents.
    QVertex av[3] = {};
    const float avXY[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int32 i = 0; i < 3; i++) av[i].x = avXY[i][0], av[i].y = avXY[i][1], av[i].z = 1.0f, av[i].w = 1.0f;
    QVertexStrip t = {0, FLAGS_LINE, -1, 3, av};
    // The strip has no texture, so the current one is reset before it is registered.
    QVertex_SetStripTexture(nullptr);
    QVertex_RegisterStrip(&t);
}

// Draws a full turn as a tape L pixels wide. Its 64 marks start at an offset given by the yaw and
// wrap at the right end, so the tape is always full and turns by sliding. The heading is read at
// the middle, between the two triangles.
static void SniperOverlay_DrawCompass(SniperOverlay* o, int32 W, int32 H, float fw, float fx, float fy) {
    float vPitch, vYaw;
    Math_VectorToAngles(&o->tForward, &vPitch, &vYaw);
    // Brings negative angles into the range from 0 to a full turn, so that the first offset is not
    // left of the tape.
    if (vYaw < 0.0f) vYaw += 2.0f * SNIPEROVERLAY_PI;
    const float x0 = (float)W * fx, y0 = (float)H * fy, L = (float)W * fw;
    const TextGrid* ptW = o->aptCompassLetter[0] ? o->aptCompassLetter[0]->ptGrid : nullptr;
    const float Th = ptW ? (float)TextGrid_GetHeight(ptW) : 0.0f;
    // Leaves room for a letter above and below the longest mark. From the middle, half a mark
    // takes 6, the gap 2 and the letter Th, which leaves 5 of the 13 for a triangle 4 high.
    // Without letters the height is 26.
    const float h = 2.0f * Th + 26.0f, yc = y0 + h / 2.0f, d = L / 64.0f;
    // At a width of 640 the tape is 224 wide and the marks are 3.5 apart. Yaw 0 puts W at 0 and E
    // at 112, the middle; a quarter turn gives an offset of 56 and brings N there.
    float off = vYaw * L / (2.0f * SNIPEROVERLAY_PI);
    for (int32 i = 0; i < 64; i++) {
        // Long marks at the quarter turns, where the letters stand, medium ones halfway between
        // and short ones elsewhere.
        const float vLength = i % 16 == 0 ? 12.0f : i % 8 == 0 ? 8.0f : 4.0f;
        Draw2D_Line(x0 + off, yc - vLength / 2, 1, x0 + off, yc + vLength / 2, 1, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0, -1);
        if (i % 16 == 0 && o->aptCompassLetter[i / 16]) {
            ScreenText* t = o->aptCompassLetter[i / 16];
            const float x = x0 + off - (float)TextGrid_GetMaxRowWidth(t->ptGrid) / 2.0f;
            const float vLetter = (float)TextGrid_GetHeight(t->ptGrid);
            SniperOverlay_DrawText(t, x, yc - vLength / 2 - vLetter - 2);
            SniperOverlay_DrawText(t, x, yc + vLength / 2 + 2);
        }
        off += d;
        // One subtraction is enough, since a step is just a 64th of the tape.
        if (off >= L) off -= L;
    }
    const float xm = x0 + L / 2.0f;
    // The upper triangle points down and the lower one up, both at the middle of the tape.
    SniperOverlay_Triangle(xm, y0 + 4, xm - 4, y0, xm + 4, y0);
    SniperOverlay_Triangle(xm, y0 + h - 4, xm - 4, y0 + h, xm + 4, y0 + h);
}

static void SniperOverlay_Sprite(const GameSprite* g, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                                 float y3, uint32 nFlags) {
    if (const Font* f = SpriteOf(g)) Draw2D_SpriteQuad(f, x0, y0, x1, y1, x2, y2, x3, y3, 128, 128, 128, 0, nFlags, -1);
}

void SniperOverlay_Draw(SniperOverlay* o, int32 eKind) {
    int32 W, H;
    SniperOverlay_GetScreen(&W, &H);
    const float cx = (float)(W / 2), cy = (float)(H / 2), fW = (float)W, fH = (float)H, R = 0.4f * fH;
    SniperOverlay_DrawFrame(W, H);
    SniperOverlay_DrawLines(eKind, W, H);
    switch (eKind) {
        case SNIPEROVERLAY_COMMON: {
            // The texts are made at the first draw instead of on create. The isTextTried flag
            // keeps a font that fails to load from being asked for again on every frame. The
            // overlay owns the texts, and its delete handler frees them.
            if (!o->ptRangeText && !o->isTextTried) {
                o->isTextTried = 1;
                if (Font* ptFont = FontCache_Get(SNIPEROVERLAY_FONT)) {
                    o->ptRangeText = ScreenText_Create(ptFont, 0, 0, "");
                    for (int32 i = 0; i < SNIPEROVERLAY_LETTERS; i++)
                        o->aptCompassLetter[i] = ScreenText_Create(ptFont, 0, 0, sniperoverlay_azLetter[i]);
                }
            }
            SniperOverlay_DrawRange(o, W, H, 0.365f, 0.52f);
            SniperOverlay_DrawCompass(o, W, H, 0.35f, 0.325f, 0.56f);
            if (o->isInfrared) {
                const Font* f = SpriteOf(sniperoverlay.ptInfravision);
                const FontGlyph* g = f ? Font_GetGlyph(f, 1) : nullptr;
                if (g && g->nWidth) {
                    // Here the sprite is one half of the screen at full height, drawn once for the
                    // left and mirrored for the right, with the same margin of s pixels as the
                    // frame.
                    const float s = fW / (float)g->nWidth;
                    Draw2D_SpriteQuad(f, -s, -s, cx, -s, -s, fH + s, cx, fH + s, 128, 128, 128, 0, FLAGS_LINEAR, -1);
                    Draw2D_SpriteQuad(f, fW + s, -s, cx, -s, fW + s, fH + s, cx, fH + s, 128, 128, 128, 0, FLAGS_LINEAR, -1);
                }
            }
            break;
        }
        case SNIPEROVERLAY_G36: {
            // Both sides of the square come from the width, so it stays square in any screen
            // shape: 22.4 pixels at 640.
            const float X = 0.35f * fW, Y = 0.52f * fH, S = 0.035f * fW;
            SniperOverlay_Sprite(sniperoverlay.ptG36Range, X, Y, X + S, Y, X, Y + S, X + S, Y + S, 0);
            break;
        }
        case SNIPEROVERLAY_DRAGUNOV: {
            // The upper edge of the sprite lies on the centre line, so the mark hangs below the
            // aiming point: at 640 x 480 it covers 192 to 448 across and 240 to 368 down.
            const float a = 0.2f * fW;
            SniperOverlay_Sprite(sniperoverlay.ptDragunovAim, cx - a, cy, cx + a, cy, cx - a, cy + a, cx + a, cy + a,
                                 FLAGS_LINEAR);
            break;
        }
        case SNIPEROVERLAY_G11: {
            const float B = 0.2f * fW, E = 0.006f * fW;
            const GameSprite* g = sniperoverlay.ptG11Sight;
            // Four copies of one sprite reach from the ring's radius inwards by B. At 640 x 480
            // the left one spans 128 to 256.
            SniperOverlay_Sprite(g, cx - R, cy - E, cx - R + B, cy - E, cx - R, cy + E, cx - R + B, cy + E, FLAGS_LINEAR);
            SniperOverlay_Sprite(g, cx + R, cy - E, cx + R - B, cy - E, cx + R, cy + E, cx + R - B, cy + E, FLAGS_LINEAR);
            // For the upright arms the corners are passed in another order, which turns the
            // sprite: the edge from the first to the second corner again runs from the ring
            // towards the centre.
            SniperOverlay_Sprite(g, cx - E, cy - R, cx - E, cy - R + B, cx + E, cy - R, cx + E, cy - R + B, FLAGS_LINEAR);
            SniperOverlay_Sprite(g, cx - E, cy + R, cx - E, cy + R - B, cx + E, cy + R, cx + E, cy + R - B, FLAGS_LINEAR);
            break;
        }
        default: break;
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void SniperOverlay_SetInfravision(int32 isOn) {
    // Zoom and mesh drawing keep separate switches, which have to change together.
    Zoom_SetInfravision(isOn);
    MeshDraw_SetInfravision(isOn);
}

// Clears the pointers before anything can draw or delete the overlay, then copies the infrared
// setting from the parameter task and applies it globally. Null data leaves infravision off.
static void SniperOverlay_CreateHandler(QTask* ptQTask, void* pxContext) {
    SniperOverlay* o = O(ptQTask);
    o->isInfrared = 0;
    o->isTextTried = 0;
    o->ptRangeText = nullptr;
    for (ScreenText*& t : o->aptCompassLetter) t = nullptr;
    Matrix3_Identity(&o->tOrientation);
    // The data is the sight's parameter task: a scope's own (another overlay's says nothing here).
    QTask* ptData = static_cast<QTask*>(pxContext);
    const uint16 eCommon = sniperoverlay.aeType[SNIPEROVERLAY_COMMON];
    // The type check has to come before the cast: the data may be a task of another type, whose
    // memory has no isInfrared at that place.
    if (ptData && eCommon != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptData), eCommon))
        o->isInfrared = O(ptData)->isInfrared;
    SniperOverlay_SetInfravision(o->isInfrared);
}

// Frees the texts made by the first draw, if there was one, and nulls the pointers. Infravision is
// switched off here because it is global and would otherwise outlast the scope.
static void SniperOverlay_DeleteHandler(QTask* ptQTask) {
    SniperOverlay* o = O(ptQTask);
    if (o->ptRangeText) ScreenText_Free(o->ptRangeText);
    o->ptRangeText = nullptr;
    for (ScreenText*& t : o->aptCompassLetter) {
        if (t) ScreenText_Free(t);
        t = nullptr;
    }
    SniperOverlay_SetInfravision(0);
}

static void SniperOverlay_PositionHandler(QTask* ptQTask, void* pxContext) {
    SniperOverlay* o = O(ptQTask);
    const WeaponParentParameters* p = static_cast<const WeaponParentParameters*>(pxContext);
    if (!p) return;
    o->tPosition = Vector3d{p->avPosition[0], p->avPosition[1], p->avPosition[2]};
    o->tOrientation = p->tOrientation;
    // Elements 1, 4 and 7 are the second column of the matrix; an identity orientation looks along
    // (0, 1, 0). The range trace and the compass both use this vector.
    o->tForward = Vector3{p->tOrientation.avM[1], p->tOrientation.avM[4], p->tOrientation.avM[7]};
}

// The parameter task: a parentless SniperOverlay with the weapon type's "Infrared on/off" tag,
// which is made (false) where it is missing.
static void SniperOverlay_CreateParametersHandler(QTask*, void* pxContext) {
    WeaponTypeParametersRequest* r = static_cast<WeaponTypeParametersRequest*>(pxContext);
    if (!r) return;
    QTask* ptTagOwner = r->ptContainer;
    // The result is of the common type even when the event reaches a child type, and that is the
    // type the create handler looks for in its data. It has no parent, so the delete parameters
    // event has to dispose of it.
    r->ptResult = QTask_New(nullptr, sniperoverlay.aeType[SNIPEROVERLAY_COMMON], nullptr, __FILE__, __LINE__);
    if (!r->ptResult || !ptTagOwner) return;
    TagItem* t = TagItem_Find(ptTagOwner, "Infrared on/off");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateBool8("Infrared on/off", ptTagOwner, 0));
    // Reading through the tag, found or new, gives the same path for both cases; if no tag could
    // be made, infrared stays off.
    O(r->ptResult)->isInfrared = t ? t->uValue.bValue != 0 : 0;
}

static void SniperOverlay_DeleteParametersHandler(QTask* ptQTask, void*) { QTask_Delete(ptQTask); }

// A handler receives just the task and the context, so the kind is built into the function as a
// template argument instead of being stored in the overlay.
template <int32 eKind>
static void SniperOverlay_StatusDisplayHandler(QTask* ptQTask, void*) {
    SniperOverlay* o = O(ptQTask);
    // The context is rebuilt from the last stored position and made active before drawing starts.
    TransContext_Build(&o->tTransContext, &o->tOrientation, &o->tPosition, 1.0f);
    TransContext_SetActive(&o->tTransContext);
    SniperOverlay_Draw(o, eKind);
}

// Collects the handler rows of one kind, registers the type and requests its sprites. The common
// kind adds the lifetime, position and parameter rows; the other kinds add drawing rows alone. The
// weapon events must already exist, since their numbers are read here.
static void SniperOverlay_Register(int32 eKind, uint16 eParent, const char* zConstant, const char* zSprite) {
    std::vector<QTaskHandlerRow> atRows;
    const int isOwn = eKind == SNIPEROVERLAY_COMMON;
    if (isOwn) {
        atRows.push_back(QTaskHandlerRow(QTASK_EVENT_CREATE, SniperOverlay_CreateHandler));
        atRows.push_back(QTaskHandlerRow(QTASK_EVENT_DELETE, SniperOverlay_DeleteHandler));
        // An event that is not registered reports QTASK_MAX_EVENTS, and its row is then left out.
        if (Weapon_GetPositionOverlayEvent() != QTASK_MAX_EVENTS)
            atRows.push_back(QTaskHandlerRow(Weapon_GetPositionOverlayEvent(), SniperOverlay_PositionHandler));
        atRows.push_back(QTaskHandlerRow(WeaponType_GetCreateParametersEvent(), SniperOverlay_CreateParametersHandler));
        atRows.push_back(QTaskHandlerRow(WeaponType_GetDeleteParametersEvent(), SniperOverlay_DeleteParametersHandler));
    }
    static const QTaskEventHandler apfDraw[5] = {
        SniperOverlay_StatusDisplayHandler<SNIPEROVERLAY_COMMON>, SniperOverlay_StatusDisplayHandler<SNIPEROVERLAY_G36>,
        SniperOverlay_StatusDisplayHandler<SNIPEROVERLAY_DRAGUNOV>, SniperOverlay_StatusDisplayHandler<SNIPEROVERLAY_AUG>,
        SniperOverlay_StatusDisplayHandler<SNIPEROVERLAY_G11>};
    if (WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(WeaponType_GetStatusDisplayEvent(), apfDraw[eKind]));
    // "Draw" from the screen's pass draws the scope as the status display does.
    const int32 eDraw = QTask_FindEvent("Draw", 1);
    if (eDraw >= 0) atRows.push_back(QTaskHandlerRow((uint16)eDraw, apfDraw[eKind]));
    // The descriptor points into atRows, so no row may be added after this: growing the vector
    // could move its storage.
    const TaskTypeDesc tType = {sniperoverlay_azName[eKind], (int32)sizeof(SniperOverlay), eParent, TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_NO_CHILDREN};
    sniperoverlay.aeType[eKind] = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant(zConstant, sniperoverlay.aeType[eKind]);
    sniperoverlay.ptScope = GameSprite_Request("snipersight.spr");
    // zSprite is used by these three kinds alone, so the others can pass null.
    if (eKind == SNIPEROVERLAY_G36) sniperoverlay.ptG36Range = GameSprite_Request(zSprite);
    if (eKind == SNIPEROVERLAY_DRAGUNOV) sniperoverlay.ptDragunovAim = GameSprite_Request(zSprite);
    if (eKind == SNIPEROVERLAY_G11) sniperoverlay.ptG11Sight = GameSprite_Request(zSprite);
    if (isOwn) sniperoverlay.ptInfravision = GameSprite_Request("infravision.spr");
}

// Removes the script constant first, while the type it names is still registered.
static void SniperOverlay_Unregister(int32 eKind, const char* zConstant) {
    Script_UnregisterSymbol(zConstant);
    TaskTypeDesc_Unregister(&sniperoverlay.aeType[eKind]);
}

// The children run their parent's Create and Delete by inheritance.
void SniperOverlay_RegisterTaskType(void) {
    SniperOverlay_Register(SNIPEROVERLAY_COMMON, QTask_GetBaseType(), "TASKTYPE_SNIPEROVERLAY", nullptr);
}
void SniperOverlay_UnregisterTaskType(void) { SniperOverlay_Unregister(SNIPEROVERLAY_COMMON, "TASKTYPE_SNIPEROVERLAY"); }
void G36SniperOverlay_RegisterTaskType(void) {
    // The parent id is read at the moment of the call, so the common type must have been
    // registered by then; otherwise the parent would be QTASK_TYPE_UNDEFINED.
    SniperOverlay_Register(SNIPEROVERLAY_G36, SniperOverlay_GetTaskTypeID(), "TASKTYPE_G36SNIPEROVERLAY", "g36range.spr");
}
void G36SniperOverlay_UnregisterTaskType(void) { SniperOverlay_Unregister(SNIPEROVERLAY_G36, "TASKTYPE_G36SNIPEROVERLAY"); }
void DragunovSniperOverlay_RegisterTaskType(void) {
    SniperOverlay_Register(SNIPEROVERLAY_DRAGUNOV, SniperOverlay_GetTaskTypeID(), "TASKTYPE_DRAGUNOVSNIPEROVERLAY",
                           "dragunovAIM.spr");
}
void DragunovSniperOverlay_UnregisterTaskType(void) {
    SniperOverlay_Unregister(SNIPEROVERLAY_DRAGUNOV, "TASKTYPE_DRAGUNOVSNIPEROVERLAY");
}
void AugSniperOverlay_RegisterTaskType(void) {
    SniperOverlay_Register(SNIPEROVERLAY_AUG, QTask_GetBaseType(), "TASKTYPE_AUGSNIPEROVERLAY", nullptr);
}
void AugSniperOverlay_UnregisterTaskType(void) { SniperOverlay_Unregister(SNIPEROVERLAY_AUG, "TASKTYPE_AUGSNIPEROVERLAY"); }
void G11SniperOverlay_RegisterTaskType(void) {
    // Registered as a child of the common type, whose position handler supplies the orientation
    // and position used for drawing.
    SniperOverlay_Register(SNIPEROVERLAY_G11, SniperOverlay_GetTaskTypeID(), "TASKTYPE_G11SNIPEROVERLAY", "g11sight.spr");
}
void G11SniperOverlay_UnregisterTaskType(void) { SniperOverlay_Unregister(SNIPEROVERLAY_G11, "TASKTYPE_G11SNIPEROVERLAY"); }
