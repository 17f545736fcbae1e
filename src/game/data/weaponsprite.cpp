// Weapon sprite sets shared by name: a list of loaded sets with reference counts. Main thread only.
#include "game/data/weaponsprite.h"

#include <cstdio>

#include "base/list.h"
#include "base/mem.h"
#include "base/qstring.h"
#include "render/font.h"

// Callers get a pointer to the font inside a list entry, so that pointer holds only until the last
// release of its name or WeaponSprite_ReleaseAll. The list is set up on first use, through the
// search that acquiring, releasing and counting share. A new entry joins the list only after its
// font has loaded.
struct WeaponSpriteEntry {
    // Must stay the first member, because list nodes are cast straight back to entries.
    Node tNode;
    char zFile[256];
    Font tFont;
    int32 nCount;
};

static List weaponsprite_tList;
static int weaponsprite_isReady;

static void WeaponSprite_EnsureList(void) {
    if (weaponsprite_isReady) return;
    List_Init(&weaponsprite_tList);
    weaponsprite_isReady = 1;
}

static WeaponSpriteEntry* WeaponSprite_Find(const char* zFile) {
    WeaponSprite_EnsureList();
    for (Node* ptNode = List_First(&weaponsprite_tList); ptNode; ptNode = List_Next(ptNode)) {
        WeaponSpriteEntry* ptEntry = reinterpret_cast<WeaponSpriteEntry*>(ptNode);
        if (String_CompareNoCase(ptEntry->zFile, zFile) == 0) return ptEntry;
    }
    return nullptr;
}

Font* WeaponSprite_Acquire(const char* zFile) {
    WeaponSpriteEntry* ptEntry = WeaponSprite_Find(zFile);
    if (ptEntry) {
        ptEntry->nCount++;
        return &ptEntry->tFont;
    }
    ptEntry = static_cast<WeaponSpriteEntry*>(MEM_ALLOC((int32)sizeof(WeaponSpriteEntry), 16));
    snprintf(ptEntry->zFile, sizeof(ptEntry->zFile), "%s", zFile);
    // The entry is not linked yet, so a failed load only has to free the memory.
    if (!Font_LoadFile(&ptEntry->tFont, zFile)) {
        Mem_Free(ptEntry);
        return nullptr;
    }
    ptEntry->nCount = 1;
    List_AddTail(&weaponsprite_tList, &ptEntry->tNode);
    return &ptEntry->tFont;
}

static void WeaponSprite_Free(WeaponSpriteEntry* ptEntry) {
    // Unlinking comes first; WeaponSprite_ReleaseAll relies on it to reach a new first node each
    // time round.
    List_Remove(&ptEntry->tNode);
    Font_Release(&ptEntry->tFont);
    Mem_Free(ptEntry);
}

void WeaponSprite_Release(const char* zFile) {
    WeaponSpriteEntry* ptEntry = WeaponSprite_Find(zFile);
    if (ptEntry && --ptEntry->nCount <= 0) WeaponSprite_Free(ptEntry);
}

void WeaponSprite_ReleaseAll(void) {
    WeaponSprite_EnsureList();
    while (Node* ptNode = List_First(&weaponsprite_tList)) WeaponSprite_Free(reinterpret_cast<WeaponSpriteEntry*>(ptNode));
}

int32 WeaponSprite_GetCount(const char* zFile) {
    WeaponSpriteEntry* ptEntry = WeaponSprite_Find(zFile);
    return ptEntry ? ptEntry->nCount : 0;
}
