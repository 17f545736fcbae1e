// QSpriteEx: a sprite record with its own sprite set and four prepared vertices, placed by an
// alignment hot spot (a cell of the set's size) or by four corners and drawn as one strip. The
// sprite particle system draws its particles with it. Drawing sets no texture: the strip takes
// the current strip texture and palette as the last drawing left them; the record's sprite set
// gives only the cell size.
#pragma once

#include "base/qtypes.h"
#include "render/font.h"
#include "render/qvertex.h"

// Four-vertex mode: the four corners are drawn; otherwise vertices 0 and 1 are a rectangle.
#define QSPRITEEX_FOURVERTEX 0x1000
// Rotation and scaling (not supported).
#define QSPRITEEX_ROTATESCALE 0xE000
// Alignment flags of QSpriteEx_SetAnchor.
#define QSPRITEEX_ALIGN_HCENTRE 0x80
#define QSPRITEEX_ALIGN_RIGHT 0x100
#define QSPRITEEX_ALIGN_VCENTRE 0x400
#define QSPRITEEX_ALIGN_BOTTOM 0x800

struct QSpriteEx {
    Font tSpriteSet;
    QVertex atVertex[4];
    uint32 nFlags;
    uint8 nColours;    // 1: one colour, in vertex 0; 4: per corner
    uint8 nTexCoords;  // 4 once texture coordinates were set
    int32 nList;       // below 0: drawn at once
    float vHotX, vHotY;
};

// A cleared record with the sprite set loaded, white, one colour; none when the file is missing.
QSpriteEx* QSpriteEx_Load(const char* zName);
void QSpriteEx_Free(QSpriteEx* ptSprite);
void QSpriteEx_SetAnchor(QSpriteEx* ptSprite, uint32 nAlign, float vX, float vY);
// Fatal with rotation or scaling flags; clears the four-vertex mode.
void QSpriteEx_SetPosition(QSpriteEx* ptSprite, float vX, float vY);
void QSpriteEx_SetCorners(QSpriteEx* ptSprite, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                          float vX3, float vY3);
// Colours on the 0..128 scale.
void QSpriteEx_SetColour(QSpriteEx* ptSprite, float vRed, float vGreen, float vBlue);
void QSpriteEx_SetColours(QSpriteEx* ptSprite, float vR0, float vG0, float vB0, float vR1, float vG1, float vB1,
                          float vR2, float vG2, float vB2, float vR3, float vG3, float vB3);
void QSpriteEx_SetUV(QSpriteEx* ptSprite, float vU0, float vV0, float vU1, float vV1, float vU2, float vV2, float vU3,
                     float vV3);
// At least 1.0; turns on the depth test.
void QSpriteEx_SetDepth(QSpriteEx* ptSprite, float vZ);
void QSpriteEx_SetList(QSpriteEx* ptSprite, int32 nList);
void QSpriteEx_AddFlags(QSpriteEx* ptSprite, uint32 nFlags);
void QSpriteEx_Draw(QSpriteEx* ptSprite);
