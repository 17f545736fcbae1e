// Texture files and the texture commands. MakeTexture grabs a whole image through the converter
// of the output platform and writes one texture file ("VARK" version 11: a 32-byte header, the
// pixels, a mipmap chain for 32-bit PC textures and the palette of paletted ones);
// MakeMultiTexture cuts a vertical strip of square frames into a sprite animation file.
#pragma once

#include "base/qtypes.h"

// Bytes of the texture file header.
#define TEXTURE_HEADER_SIZE 32
// Added to the graphic type of a texture whose file carries a mipmap chain.
#define TEXTURE_FLAG_MIPMAPS 0x40

// Writes the texture file of one image (up-to-date check, load, convert, write through a
// temporary file); failures are reported and leave an existing target as it was.
void Texture_MakeTextureFile(const char* zSource, const char* zTarget);
// Writes the frames of a vertical strip of squares as a sprite animation file.
void Texture_MakeMultiTextureFile(const char* zSource, const char* zTarget);

// MakeTexture and MakeMultiTexture.
void Texture_RegisterCommands(void);
void Texture_Exit(void);
