// QSpriteEx records: a sprite set for the cell size and four vertices that the setters fill and
// QSpriteEx_Draw hands to the current render mode as one strip. The record owns its sprite set
// from load to free.
#include "render/qspriteex.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// The setters write straight into the record's vertices and flags, and nothing reaches the
// renderer until the draw call wraps them in a strip. A position selects two vertices and a set of
// corners four, so the later of these two calls decides the shape. The anchor is read only while a
// position is being set: it must come first, and changing it afterwards moves nothing until the
// next position.
#define QSPRITEEX_SCALE (1.0f / 128.0f)

QSpriteEx* QSpriteEx_Load(const char* zName) {
    QSpriteEx* ptSprite = static_cast<QSpriteEx*>(Mem_Alloc((int32)sizeof(QSpriteEx), 8, __FILE__, __LINE__));
    // Zeroing also selects list 0, so a record whose list is not changed is queued rather than
    // drawn at once.
    memset(ptSprite, 0, sizeof(*ptSprite));
    if (!Font_LoadFile(&ptSprite->tSpriteSet, zName)) {
        Mem_Free(ptSprite);
        return nullptr;
    }
    ptSprite->atVertex[0].r = ptSprite->atVertex[0].g = ptSprite->atVertex[0].b = 1.0f;
    ptSprite->nColours = 1;
    return ptSprite;
}

void QSpriteEx_Free(QSpriteEx* ptSprite) {
    if (!ptSprite) return;
    // The sprite set is embedded in the record, so it must be released while that memory is still
    // valid.
    Font_Release(&ptSprite->tSpriteSet);
    Mem_Free(ptSprite);
}

void QSpriteEx_SetAnchor(QSpriteEx* ptSprite, uint32 nAlign, float vX, float vY) {
    float vWidth = (float)Font_GetCellWidth(&ptSprite->tSpriteSet);
    float vHeight = (float)Font_GetLineHeight(&ptSprite->tSpriteSet);
    // Centre wins when both horizontal flags are set. With a 32-pixel cell, centring and vX 4 the
    // hot spot is 4 + 16 = 20.
    ptSprite->vHotX = vX + (nAlign & QSPRITEEX_ALIGN_HCENTRE ? vWidth / 2 : nAlign & QSPRITEEX_ALIGN_RIGHT ? vWidth : 0.0f);
    ptSprite->vHotY = vY + (nAlign & QSPRITEEX_ALIGN_VCENTRE ? vHeight / 2 : nAlign & QSPRITEEX_ALIGN_BOTTOM ? vHeight : 0.0f);
}

void QSpriteEx_SetPosition(QSpriteEx* ptSprite, float vX, float vY) {
    // Any one of the three bits in the mask is enough to stop here.
    if (ptSprite->nFlags & QSPRITEEX_ROTATESCALE) Error_FatalExit("Rotation and scaling for QSpriteEx not implemented.");
    QVertex* at = ptSprite->atVertex;
    at[0].x = vX - ptSprite->vHotX;
    at[0].y = vY - ptSprite->vHotY;
    // With hot spot 20, position 100 and a 32-pixel cell, x runs from 80 to 112.
    at[1].x = at[0].x + (float)Font_GetCellWidth(&ptSprite->tSpriteSet);
    at[1].y = at[0].y + (float)Font_GetLineHeight(&ptSprite->tSpriteSet);
    ptSprite->nFlags &= ~(uint32)QSPRITEEX_FOURVERTEX;
}

void QSpriteEx_SetCorners(QSpriteEx* ptSprite, float vX0, float vY0, float vX1, float vY1, float vX2, float vY2,
                          float vX3, float vY3) {
    const float av[8] = {vX0, vY0, vX1, vY1, vX2, vY2, vX3, vY3};
    // The corners go out as a triangle strip, 0-1-2 and 1-2-3, so they must zigzag; an order round
    // the outline would fold the shape. The hot spot is not applied.
    for (int i = 0; i < 4; i++) ptSprite->atVertex[i].x = av[2 * i], ptSprite->atVertex[i].y = av[2 * i + 1];
    ptSprite->nFlags |= QSPRITEEX_FOURVERTEX;
}

void QSpriteEx_SetColour(QSpriteEx* ptSprite, float vRed, float vGreen, float vBlue) {
    // 128 becomes 1.0 and 64 becomes 0.5; nothing is clamped, so 255 gives about 1.99.
    ptSprite->atVertex[0].r = vRed * QSPRITEEX_SCALE;
    ptSprite->atVertex[0].g = vGreen * QSPRITEEX_SCALE;
    ptSprite->atVertex[0].b = vBlue * QSPRITEEX_SCALE;
    ptSprite->nColours = 1;
}

void QSpriteEx_SetColours(QSpriteEx* ptSprite, float vR0, float vG0, float vB0, float vR1, float vG1, float vB1,
                          float vR2, float vG2, float vB2, float vR3, float vG3, float vB3) {
    const float av[12] = {vR0, vG0, vB0, vR1, vG1, vB1, vR2, vG2, vB2, vR3, vG3, vB3};
    for (int i = 0; i < 4; i++) {
        ptSprite->atVertex[i].r = av[3 * i] * QSPRITEEX_SCALE;
        ptSprite->atVertex[i].g = av[3 * i + 1] * QSPRITEEX_SCALE;
        ptSprite->atVertex[i].b = av[3 * i + 2] * QSPRITEEX_SCALE;
    }
    ptSprite->nColours = 4;
}

void QSpriteEx_SetUV(QSpriteEx* ptSprite, float vU0, float vV0, float vU1, float vV1, float vU2, float vV2, float vU3,
                     float vV3) {
    const float av[8] = {vU0, vV0, vU1, vV1, vU2, vV2, vU3, vV3};
    for (int i = 0; i < 4; i++) ptSprite->atVertex[i].u = av[2 * i], ptSprite->atVertex[i].v = av[2 * i + 1];
    ptSprite->nTexCoords = 4;
}

void QSpriteEx_SetDepth(QSpriteEx* ptSprite, float vZ) {
    // The negated test also turns a NaN into 1.0.
    if (!(vZ >= 1.0f)) vZ = 1.0f;
    for (QVertex& t : ptSprite->atVertex) t.z = vZ;
    ptSprite->nFlags |= QVERTEX_DEPTHTEST;
}

void QSpriteEx_SetList(QSpriteEx* ptSprite, int32 nList) { ptSprite->nList = nList; }
// Bits can only be added here. Adding a rotation or scaling bit makes the next
// QSpriteEx_SetPosition fatal.
void QSpriteEx_AddFlags(QSpriteEx* ptSprite, uint32 nFlags) { ptSprite->nFlags |= nFlags; }

void QSpriteEx_Draw(QSpriteEx* ptSprite) {
    // One colour is kept in vertex 0 only; every corner shows it (the rectangle's last corner
    // would otherwise take vertex 1's, never set).
    if (ptSprite->nColours == 1)
        for (int i = 1; i < 4; i++) {
            ptSprite->atVertex[i].r = ptSprite->atVertex[0].r;
            ptSprite->atVertex[i].g = ptSprite->atVertex[0].g;
            ptSprite->atVertex[i].b = ptSprite->atVertex[0].b;
        }
    int32 nVertices = ptSprite->nFlags & QSPRITEEX_FOURVERTEX ? 4 : 2;
    // The flag word is passed whole, so the record's own 0x1000 bit travels along with the strip
    // flags.
    QVertexStrip tStrip = {0, ptSprite->nFlags, ptSprite->nList, nVertices, ptSprite->atVertex};
    QVertex_RegisterStrip(&tStrip);
}
