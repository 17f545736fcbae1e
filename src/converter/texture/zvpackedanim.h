// Packed animations: frames of one source image placed on a few shared textures, each texture
// with an occupancy map. Only the font maker uses them, for fonts whose glyphs share textures
// (an RGX container of type "FONT": header, one frame record a glyph, the character table and the
// textures).
#pragma once

#include "base/qtypes.h"

struct FontGlyphs;
struct GfxImage;

// Largest side a packed texture is meant to have; the size search may end one doubling past it.
#define PACKEDANIM_MAX_SIZE 256

// The texture size for the next textures: doubling width, then height, from 1 by 1 until it is at
// least the minimum and holds area * factor pixels, or passes the maximum.
void PackedAnim_ChooseTextureSize(int32* pnWidth, int32* pnHeight, int32 nMinWidth, int32 nMinHeight, int32 nMaxWidth,
                                  int32 nMaxHeight, int32 nArea, float vFactor);
// Packs the glyphs (their converted data is freed) and writes the font container to the target
// through a temporary file; failures are reported.
void PackedAnim_WriteFont(const GfxImage* ptImage, FontGlyphs* ptGlyphs, const char* zTarget);
