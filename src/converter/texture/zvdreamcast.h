// Console textures: a rectangle of a loaded image as texture data of the console, whose graphics
// chip reads square power-of-two textures in twiddled order: paletted textures of 4 and 8 bits,
// 16-bit textures (plain, with mipmaps, or vector-quantised through VqCalc), intensity textures
// and bump maps. The grabber calls Dreamcast_MakeTexture for the output platform Dreamcast.
#pragma once

#include "base/qtypes.h"
#include "converter/texture/zvpc.h"

// Flags of the graphic type word that only console textures carry.
#define DREAMCAST_FLAG_VQ 0x10
#define DREAMCAST_FLAG_SMALLVQ 0x20
#define DREAMCAST_FLAG_MIPMAPS 0x40
#define DREAMCAST_FLAG_TRANSPARENT 0x80

extern int32 Dreamcast_nBumpHeight;
extern int32 Dreamcast_nUseVQdll;

// The side of the square texture of a rectangle: a power of two from 8 to 1024.
int32 Dreamcast_GetTextureSize(int32 nWidth, int32 nHeight);
// Index of texel (x, y) in twiddled order: bit 2i of the index is bit i of y, bit 2i+1 bit i of x.
uint32 Dreamcast_Twiddle(uint32 nX, uint32 nY);
// Converts the context's rectangle; 1 on success, 0 after reporting a mode it cannot make.
int Dreamcast_MakeTexture(MakeTextureContext* ptMakeTextureContext);

// The options AutoVQ, BumpHeight and UseVQdll and the variable ForceVQ.
void Dreamcast_RegisterOptions(void);
void Dreamcast_Exit(void);
