// 2-D drawing: every function fills a vertex strip on its stack and submits it through the
// current mode (QVertex_RegisterStrip). Called from draw handlers (HUD, menus, text grids, fades);
// nothing is kept between calls but the current strip texture and palette, set before each strip.
#include "render/draw2d.h"

#include <cmath>

#include "render/font.h"
#include "render/qvertex.h"

// 0..128 colours into the vertex's 0..1.
#define DRAW2D_SCALE 0.0078125f

// Builds flat rectangles, glyph pictures and thick or thin lines in screen space, as vertex strips
// of two or four corners. The shorter variants fill in scale, alpha or depth and forward to a
// fuller function of their family, which makes the strip. Strip mode 0 with two vertices takes
// opposite corners of an upright rectangle, with four vertices a free quad; mode 1 is a line.
// Texture and palette are shared state outside the strip, so they have to be set before the
// submit: a glyph's page for sprites, none for plain shapes.
uint8 Draw2D_ColourByte(float vValue128) {
    float v = vValue128 * DRAW2D_SCALE;
    // Written as "not above 0" so that a NaN also ends as 0; the cast below then always gets a
    // value from 0 to 255.
    v = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
    // The cast cuts the fraction off: 32 becomes 0.25, then 63.75, then 63.
    return (uint8)(v * 255.0f);
}

// Only the colours are scaled; alpha goes in as given, ahead of them, because the initialiser
// follows the field order of QVertex. Nothing is clamped here, so a colour of 255 reaches the
// vertex as about 1.99.
static QVertex Draw2D_Vertex(float x, float y, float z, float u, float v, float vAlpha, float vRed, float vGreen,
                             float vBlue) {
    return {x, y, z, u, v, vAlpha, vRed * DRAW2D_SCALE, vGreen * DRAW2D_SCALE, vBlue * DRAW2D_SCALE};
}

// Both the strip record and the vertices it points to are on the stack, so these pointers die with
// the calling functions. Whatever outlives the call, such as a queued strip, needs its own copy of
// the vertices.
static void Draw2D_Submit(int32 nMode, uint32 nFlags, int32 nList, int32 nVertices, QVertex* ptVertices) {
    QVertexStrip tStrip = {nMode, nFlags, nList, nVertices, ptVertices};
    QVertex_RegisterStrip(&tStrip);
}

// Takes away the page and palette that an earlier sprite may have left current; without this a
// plain shape would be drawn with that glyph page.
static void Draw2D_Untextured(void) {
    QVertex_SetStripTexture(nullptr);
    QVertex_SetStripPalette(nullptr);
}

// The glyph of an index, with its page and the font's palette made current; null when the font
// has no such glyph.
static const FontGlyph* Draw2D_UseGlyph(const Font* ptFont, int32 nGlyph) {
    // Font_GetGlyph counts from 1, so index 0 asks for glyph number 1. A missing glyph returns
    // before the current texture and palette are touched.
    const FontGlyph* g = Font_GetGlyph(ptFont, nGlyph + 1);
    if (!g) return nullptr;
    QVertex_SetStripTexture(g->ptPage);
    QVertex_SetStripPalette(ptFont->ptPalette);
    return g;
}

/*
==============================================================================
RECTANGLES
==============================================================================
*/

void Draw2D_RectZW(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue,
                   float vAlpha, float vZ, uint32 nFlags, int32 nList) {
    // Two vertices are enough because the sides are parallel to the screen's and the colour is
    // uniform; a colour per corner needs the four vertices of Draw2D_GradientRect.
    QVertex at[2] = {Draw2D_Vertex(vX, vY, vZ, 0.0f, 0.0f, vAlpha, vRed, vGreen, vBlue),
                     Draw2D_Vertex(vX + vWidth, vY + vHeight, vZ, 1.0f, 1.0f, vAlpha, vRed, vGreen, vBlue)};
    Draw2D_Untextured();
    Draw2D_Submit(0, nFlags, nList, 2, at);
}

void Draw2D_Rect(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue, uint32 nFlags,
                 int32 nList) {
    Draw2D_RectZW(vX, vY, vWidth, vHeight, vRed, vGreen, vBlue, 1.0f, 1.0f, nFlags, nList);
}

// In the names of the rectangle variants Z means that the caller gives the depth and W the alpha;
// what is not given is 1.0.
void Draw2D_RectZ(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue,
                  uint32 nFlags, int32 nList, float vZ) {
    Draw2D_RectZW(vX, vY, vWidth, vHeight, vRed, vGreen, vBlue, 1.0f, vZ, nFlags, nList);
}

void Draw2D_RectW(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue, float vAlpha,
                  uint32 nFlags, int32 nList) {
    Draw2D_RectZW(vX, vY, vWidth, vHeight, vRed, vGreen, vBlue, vAlpha, 1.0f, nFlags, nList);
}

void Draw2D_GradientRect(float vX, float vY, float vWidth, float vHeight, float vR0, float vG0, float vB0, float vR1,
                         float vG1, float vB1, float vR2, float vG2, float vB2, float vR3, float vG3, float vB3,
                         float vA0, float vA1, float vA2, float vA3, float vZ, uint32 nFlags, int32 nList) {
    float vRight = vX + vWidth, vBottom = vY + vHeight;
    // The corners run row by row, not round the outline, and colour and alpha number i belong to
    // corner i. Line quads and sprite quads keep the same strip order, so swapping two corners
    // would twist the shape.
    QVertex at[4] = {Draw2D_Vertex(vX, vY, vZ, 0.0f, 0.0f, vA0, vR0, vG0, vB0),
                     Draw2D_Vertex(vRight, vY, vZ, 1.0f, 0.0f, vA1, vR1, vG1, vB1),
                     Draw2D_Vertex(vX, vBottom, vZ, 0.0f, 1.0f, vA2, vR2, vG2, vB2),
                     Draw2D_Vertex(vRight, vBottom, vZ, 1.0f, 1.0f, vA3, vR3, vG3, vB3)};
    Draw2D_Untextured();
    Draw2D_Submit(0, nFlags, nList, 4, at);
}

/*
==============================================================================
SPRITES
==============================================================================
*/

void Draw2D_SpriteRect(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                       float vScale, float vZ, uint32 nFlags, float vAlpha, int32 nList) {
    const FontGlyph* g = Draw2D_UseGlyph(ptFont, nGlyph);
    // A glyph without area makes no strip. Its page and palette are current by now, which does not
    // matter to the next draw because each one sets its own first.
    if (!g || g->nWidth == 0 || g->nHeight == 0) return;
    // The offset grows with the scale, so that glyphs keep their relative places in enlarged text.
    // With vX 100, an x offset of 4, a width of 10 and scale 2, the glyph spans x 108 to 128.
    float x = vX + g->nXOffset * vScale, y = vY + g->nYOffset * vScale;
    QVertex at[2] = {
        Draw2D_Vertex(x, y, vZ, g->vLeftU, g->vTopV, vAlpha, vRed, vGreen, vBlue),
        Draw2D_Vertex(x + g->nWidth * vScale, y + g->nHeight * vScale, vZ, g->vRightU, g->vBottomV, vAlpha, vRed,
                      vGreen, vBlue)};
    Draw2D_Submit(0, nFlags, nList, 2, at);
}

// Alpha and depth stand before the flags here, but Draw2D_SpriteRect takes the alpha after them.
// All are plain numbers that convert silently, so the compiler would not report a mix-up.
void Draw2D_SpriteZW(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                     float vAlpha, float vZ, uint32 nFlags, int32 nList) {
    Draw2D_SpriteRect(nGlyph, ptFont, vX, vY, vRed, vGreen, vBlue, 1.0f, vZ, nFlags, vAlpha, nList);
}

void Draw2D_Sprite(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                   uint32 nFlags, int32 nList) {
    Draw2D_SpriteRect(nGlyph, ptFont, vX, vY, vRed, vGreen, vBlue, 1.0f, 1.0f, nFlags, 1.0f, nList);
}

void Draw2D_SpriteZ(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                    uint32 nFlags, int32 nList, float vZ) {
    Draw2D_SpriteRect(nGlyph, ptFont, vX, vY, vRed, vGreen, vBlue, 1.0f, vZ, nFlags, 1.0f, nList);
}

// Stretches the glyph's texture rectangle over the caller's four corners. The glyph's offsets and
// natural size play no part, so a caller who wants them must work them into the corners.
void Draw2D_SpriteQuadColours(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                              float vX3, float vY3, float vR0, float vG0, float vB0, float vR1, float vG1, float vB1,
                              float vR2, float vG2, float vB2, float vR3, float vG3, float vB3, float vA0, float vA1,
                              float vA2, float vA3, float vZ, int32 nGlyph, uint32 nFlags, int32 nList) {
    const FontGlyph* g = Draw2D_UseGlyph(ptFont, nGlyph);
    // Only a missing glyph is refused; the size test of Draw2D_SpriteRect is not needed, as the
    // corners give the size.
    if (!g) return;
    QVertex at[4] = {Draw2D_Vertex(vX0, vY0, vZ, g->vLeftU, g->vTopV, vA0, vR0, vG0, vB0),
                     Draw2D_Vertex(vX1, vY1, vZ, g->vRightU, g->vTopV, vA1, vR1, vG1, vB1),
                     Draw2D_Vertex(vX2, vY2, vZ, g->vLeftU, g->vBottomV, vA2, vR2, vG2, vB2),
                     Draw2D_Vertex(vX3, vY3, vZ, g->vRightU, g->vBottomV, vA3, vR3, vG3, vB3)};
    Draw2D_Submit(0, nFlags, nList, 4, at);
}

void Draw2D_SpriteQuadZW(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                         float vX3, float vY3, float vRed, float vGreen, float vBlue, float vAlpha, float vZ,
                         int32 nGlyph, uint32 nFlags, int32 nList) {
    // One colour and alpha are repeated for the four corners, which leaves the vertex building in
    // a single place.
    Draw2D_SpriteQuadColours(ptFont, vX0, vY0, vX1, vY1, vX2, vY2, vX3, vY3, vRed, vGreen, vBlue, vRed, vGreen, vBlue,
                             vRed, vGreen, vBlue, vRed, vGreen, vBlue, vAlpha, vAlpha, vAlpha, vAlpha, vZ, nGlyph,
                             nFlags, nList);
}

void Draw2D_SpriteQuad(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2, float vX3,
                       float vY3, float vRed, float vGreen, float vBlue, int32 nGlyph, uint32 nFlags, int32 nList) {
    Draw2D_SpriteQuadZW(ptFont, vX0, vY0, vX1, vY1, vX2, vY2, vX3, vY3, vRed, vGreen, vBlue, 1.0f, 1.0f, nGlyph, nFlags,
                        nList);
}

void Draw2D_SpriteQuadUV(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                         float vX3, float vY3, float vU0, float vV0, float vU1, float vV1, float vU2, float vV2,
                         float vU3, float vV3, float vRed, float vGreen, float vBlue, float vAlpha, float vZ,
                         int32 nGlyph, uint32 nFlags, int32 nList) {
    // The glyph serves only to make its page and palette current. The u, v pairs are therefore
    // relative to the whole page, not to the glyph's rectangle: 0 to 1 covers the page with all
    // its glyphs.
    if (!Draw2D_UseGlyph(ptFont, nGlyph)) return;
    QVertex at[4] = {Draw2D_Vertex(vX0, vY0, vZ, vU0, vV0, vAlpha, vRed, vGreen, vBlue),
                     Draw2D_Vertex(vX1, vY1, vZ, vU1, vV1, vAlpha, vRed, vGreen, vBlue),
                     Draw2D_Vertex(vX2, vY2, vZ, vU2, vV2, vAlpha, vRed, vGreen, vBlue),
                     Draw2D_Vertex(vX3, vY3, vZ, vU3, vV3, vAlpha, vRed, vGreen, vBlue)};
    Draw2D_Submit(0, nFlags, nList, 4, at);
}

/*
==============================================================================
LINES
==============================================================================
*/

void Draw2D_Line(float vX0, float vY0, float vZ0, float vX1, float vY1, float vZ1, float vR0, float vG0, float vB0,
                 float vR1, float vG1, float vB1, float vAlpha, float vThickness, uint32 nFlags, int32 nList) {
    // Done once for both branches below, since thin and thick lines are equally untextured.
    Draw2D_Untextured();
    // An exact comparison: 1.0 takes the device line, while 0.99 or 1.01 becomes a quad.
    if (vThickness == 1.0f) {
        // Exactly 1: a device line through the pixel centres.
        QVertex at[2] = {Draw2D_Vertex(vX0 - 0.5f, vY0 - 0.5f, vZ0, 0.0f, 0.0f, vAlpha, vR0, vG0, vB0),
                         Draw2D_Vertex(vX1 - 0.5f, vY1 - 0.5f, vZ1, 0.0f, 0.0f, vAlpha, vR1, vG1, vB1)};
        Draw2D_Submit(1, nFlags, nList, 2, at);
        return;
    }
    float dx = vX1 - vX0, dy = vY1 - vY0;
    float vLength = std::sqrt(dx * dx + dy * dy);
    // Equal end points have no direction, and dividing by their zero length would put NaN into all
    // four corners.
    if (vLength > 0.0f) {
        dx /= vLength, dy /= vLength;
    } else {
        dx = 1.0f, dy = 0.0f;  // a point still shows as a square of the thickness
    }
    float h = vThickness * 0.5f;
    // (ex, ey) is half the thickness along the line, (nx, ny) the same length at right angles to
    // it. From (10, 20) to (30, 20) with thickness 4 they are (2, 0) and (0, 2), so the quad
    // covers x 8 to 32 and y 18 to 22. The overhang makes neighbouring polyline segments overlap
    // at their shared point instead of leaving a notch.
    float ex = dx * h, ey = dy * h, nx = -dy * h, ny = dx * h;
    QVertex at[4] = {Draw2D_Vertex(vX0 - ex - nx, vY0 - ey - ny, vZ0, 0.0f, 0.0f, vAlpha, vR0, vG0, vB0),
                     Draw2D_Vertex(vX0 - ex + nx, vY0 - ey + ny, vZ0, 0.0f, 0.0f, vAlpha, vR0, vG0, vB0),
                     Draw2D_Vertex(vX1 + ex - nx, vY1 + ey - ny, vZ1, 0.0f, 0.0f, vAlpha, vR1, vG1, vB1),
                     Draw2D_Vertex(vX1 + ex + nx, vY1 + ey + ny, vZ1, 0.0f, 0.0f, vAlpha, vR1, vG1, vB1)};
    Draw2D_Submit(0, nFlags, nList, 4, at);
}

void Draw2D_Polyline(int32 nPoints, const float* pvPoints, float vX, float vY, float vZ, float vRed, float vGreen,
                     float vBlue, float vAlpha, float vThickness, float vAngle, float vScaleX, float vScaleY,
                     uint32 nFlags, int32 nList) {
    // The angle is the same for the whole polyline, so its sine and cosine are taken once, outside
    // the loop.
    float vCos = std::cos(vAngle), vSin = std::sin(vAngle);
    // The order is scale, rotate, move: the scales act along the shape's own axes, and the turn is
    // about its origin, not the screen's. Point (1, 0) with scales of 10, a quarter turn and a
    // move by (100, 50) goes to (10, 0), (0, 10) and then (100, 60). With y pointing down, a
    // positive angle turns clockwise on the screen.
    auto Place = [&](int32 i, float* px, float* py) {
        float x = pvPoints[i * 2] * vScaleX, y = pvPoints[i * 2 + 1] * vScaleY;
        if (vAngle != 0.0f) {
            // The new x is held apart because the next line still needs the old one.
            float xr = x * vCos - y * vSin;
            y = x * vSin + y * vCos;
            x = xr;
        }
        *px = x + vX, *py = y + vY;
    };
    // Zero or one point draws nothing. The last point is not joined to the first; a closed outline
    // has to repeat its first point at the end.
    for (int32 i = 0; i + 1 < nPoints; i++) {
        float x0, y0, x1, y1;
        Place(i, &x0, &y0);
        Place(i + 1, &x1, &y1);
        Draw2D_Line(x0, y0, vZ, x1, y1, vZ, vRed, vGreen, vBlue, vRed, vGreen, vBlue, vAlpha, vThickness, nFlags, nList);
    }
}

// Writes x, y pairs in the layout Draw2D_Polyline reads, centred on the origin; the array must
// have room for 2 * nCount floats.
void Draw2D_SpreadAngles(int32 nCount, float* pvPoints, float vFrom, float vTo, float vRadius) {
    // One point would make the divisor below zero.
    if (nCount < 2) return;
    // Dividing by the number of gaps, not points, puts the last point on vTo. Five points from 0
    // to a full turn are a quarter turn apart, and the fifth falls on the first, which closes the
    // circle for a polyline.
    float vStep = (vTo - vFrom) / (float)(nCount - 1);
    for (int32 i = 0; i < nCount; i++) {
        // Multiplied out for each point instead of summed, so rounding errors do not pile up along
        // the arc.
        float a = vFrom + vStep * (float)i;
        pvPoints[i * 2] = std::cos(a) * vRadius;
        pvPoints[i * 2 + 1] = std::sin(a) * vRadius;
    }
}
