// Texture references: the textures a model uses, by the name its description gives. A model
// keeps a list of them, whose positions are the texture indices its file stores; a virtual model
// copies the list and may point an entry at another texture and palette.
#pragma once

#include <string>
#include <vector>

#include "base/qtypes.h"

struct TextureRef {
    std::string zName;
    std::string zTexture;
    std::string zPalette;
};

// The position of zName in the list, appended (texture = name, no palette) when it is not there;
// -1 for "none" in any case.
int32 TextureRef_GetIndex(std::vector<TextureRef>* ptList, const char* zName);
// The reference named zName (any case), or null.
TextureRef* TextureRef_Find(std::vector<TextureRef>* ptList, const char* zName);
// Points the reference zName of a virtual model's list at zTexture and zPalette; a name that is
// not there is the engine message "Texture \"%s\" you are trying to redefine was not found in model!".
void TextureRef_Redefine(std::vector<TextureRef>* ptList, const char* zName, const char* zTexture, const char* zPalette);
