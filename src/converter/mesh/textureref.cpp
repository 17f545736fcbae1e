// Texture references of models and virtual models: the texture index a model file stores is the
// position of the texture's name in its model's list, so entries are only ever appended, and a
// virtual model redefines an entry in place rather than adding one.
#include "converter/mesh/textureref.h"

#include <strings.h>

#include "base/error.h"

int32 TextureRef_GetIndex(std::vector<TextureRef>* ptList, const char* zName) {
    if (!strcasecmp(zName, "none")) return -1;
    for (size_t i = 0; i < ptList->size(); i++)
        if (!strcasecmp((*ptList)[i].zName.c_str(), zName)) return (int32)i;
    ptList->push_back(TextureRef{zName, zName, ""});
    return (int32)ptList->size() - 1;
}

TextureRef* TextureRef_Find(std::vector<TextureRef>* ptList, const char* zName) {
    for (TextureRef& tRef : *ptList)
        if (!strcasecmp(tRef.zName.c_str(), zName)) return &tRef;
    return nullptr;
}

void TextureRef_Redefine(std::vector<TextureRef>* ptList, const char* zName, const char* zTexture, const char* zPalette) {
    TextureRef* ptRef = TextureRef_Find(ptList, zName);
    if (!ptRef) {
        Error_Message("Texture \"%s\" you are trying to redefine was not found in model!", zName);
        return;
    }
    ptRef->zTexture = zTexture;
    ptRef->zPalette = zPalette;
}
