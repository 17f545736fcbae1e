// Immediate 2-D drawing: filled and gradient rectangles, sprites of sprite sets (Font glyphs) at
// their natural size or on any quad, lines and polylines. Each call makes one vertex strip and
// hands it to the current mode's "QVertex:RegisterStrip" (render/qvertex.h), which draws it at
// once (list below 0) or queues it in that list of the current view.
//
// Units: positions in screen pixels (x right, y down); r, g, b on 0..128 (128 full, multiplied
// by 1/128 into the vertex); alpha 0..1 (1.0 where not given); depth z (1.0 where not given);
// flags are strip flags. Sprites name a glyph by its index (glyph number - 1) and use its page,
// the font's palette and the glyph's texture rectangle.
#pragma once

#include "base/qtypes.h"

struct Font;

void Draw2D_Rect(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue, uint32 nFlags,
                 int32 nList);
void Draw2D_RectZ(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue,
                  uint32 nFlags, int32 nList, float vZ);
void Draw2D_RectW(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue, float vAlpha,
                  uint32 nFlags, int32 nList);
void Draw2D_RectZW(float vX, float vY, float vWidth, float vHeight, float vRed, float vGreen, float vBlue,
                   float vAlpha, float vZ, uint32 nFlags, int32 nList);
// Colours and alphas by corner: top-left, top-right, bottom-left, bottom-right.
void Draw2D_GradientRect(float vX, float vY, float vWidth, float vHeight, float vR0, float vG0, float vB0, float vR1,
                         float vG1, float vB1, float vR2, float vG2, float vB2, float vR3, float vG3, float vB3,
                         float vA0, float vA1, float vA2, float vA3, float vZ, uint32 nFlags, int32 nList);

// Natural size: from (x + x offset, y + y offset), the glyph's width and height.
void Draw2D_Sprite(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                   uint32 nFlags, int32 nList);
void Draw2D_SpriteZ(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                    uint32 nFlags, int32 nList, float vZ);
void Draw2D_SpriteZW(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                     float vAlpha, float vZ, uint32 nFlags, int32 nList);
// The text grid's glyph: natural size times the scale (offsets scaled too).
void Draw2D_SpriteRect(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,
                       float vScale, float vZ, uint32 nFlags, float vAlpha, int32 nList);
// Quads: corners top-left, top-right, bottom-left, bottom-right as x, y pairs.
void Draw2D_SpriteQuad(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2, float vX3,
                       float vY3, float vRed, float vGreen, float vBlue, int32 nGlyph, uint32 nFlags, int32 nList);
void Draw2D_SpriteQuadZW(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                         float vX3, float vY3, float vRed, float vGreen, float vBlue, float vAlpha, float vZ,
                         int32 nGlyph, uint32 nFlags, int32 nList);
// The glyph's page with the given u, v of each corner.
void Draw2D_SpriteQuadUV(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                         float vX3, float vY3, float vU0, float vV0, float vU1, float vV1, float vU2, float vV2,
                         float vU3, float vV3, float vRed, float vGreen, float vBlue, float vAlpha, float vZ,
                         int32 nGlyph, uint32 nFlags, int32 nList);
void Draw2D_SpriteQuadColours(const Font* ptFont, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                              float vX3, float vY3, float vR0, float vG0, float vB0, float vR1, float vG1, float vB1,
                              float vR2, float vG2, float vB2, float vR3, float vG3, float vB3, float vA0, float vA1,
                              float vA2, float vA3, float vZ, int32 nGlyph, uint32 nFlags, int32 nList);

// Thickness exactly 1: a two-vertex line strip moved by half a pixel back; any other thickness a
// quad that overhangs both ends by half the thickness (a zero-length line points along x).
void Draw2D_Line(float vX0, float vY0, float vZ0, float vX1, float vY1, float vZ1, float vR0, float vG0, float vB0,
                 float vR1, float vG1, float vB1, float vAlpha, float vThickness, uint32 nFlags, int32 nList);
// count - 1 segments of (x, y) pairs, scaled, rotated by the angle (radians) and moved by x, y.
void Draw2D_Polyline(int32 nPoints, const float* pvPoints, float vX, float vY, float vZ, float vRed, float vGreen,
                     float vBlue, float vAlpha, float vThickness, float vAngle, float vScaleX, float vScaleY,
                     uint32 nFlags, int32 nList);
// nCount points (cos a, sin a) x radius for angles spread evenly from the first to the second,
// both included; fewer than 2 leave the array untouched.
void Draw2D_SpreadAngles(int32 nCount, float* pvPoints, float vFrom, float vTo, float vRadius);
// A colour byte of the 0..128 scale (128 gives 255, 64 gives 127).
uint8 Draw2D_ColourByte(float vValue128);
