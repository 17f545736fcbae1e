// The weapon types' human animation tables: each type keeps two WeaponTypeAnim tasks, the
// soldiers' and the player's, bound to the skeletons of their models once the level's models are
// in; the look-ups go through the game data's services of the animation module.
#include "game/data/weapontype.h"

#include "base/error.h"

// The table of the type bound to the skeleton: the soldier's first, then the player's.
static QTask* WeaponType_BoundTable(void* pxSkeleton, WeaponType* ptType) {
    const GameDataSlots* ptSlots = GameData_GetSlots();
    if (!ptSlots->pfWeaponAnimIsBoundTo) return nullptr;
    for (QTask* ptTable : ptType->aptAnimTable)
        if (ptTable && ptSlots->pfWeaponAnimIsBoundTo(ptTable, pxSkeleton)) return ptTable;
    return nullptr;
}

void* WeaponType_FindAnim(void* pxSkeleton, WeaponType* ptType, int32 n, int32* pnLength) {
    const GameDataSlots* ptSlots = GameData_GetSlots();
    QTask* ptTable = WeaponType_BoundTable(pxSkeleton, ptType);
    int32 nLength = 0;
    void* pxAnim = ptTable && ptSlots->pfWeaponAnimEntry ? ptSlots->pfWeaponAnimEntry(ptTable, n + 10, &nLength)
                                                             : nullptr;
    if (pnLength) *pnLength = nLength;
    return pxAnim;
}

int32 WeaponType_FindAnimIndex(void* pxSkeleton, WeaponType* ptType, const char* zName) {
    const GameDataSlots* ptSlots = GameData_GetSlots();
    QTask* ptTable = WeaponType_BoundTable(pxSkeleton, ptType);
    return ptTable && ptSlots->pfWeaponAnimFindIndex ? ptSlots->pfWeaponAnimFindIndex(ptTable, zName) : 0;
}

struct WeaponTypeBindPass {
    int32 nTable;
    void* pxSkeleton;
};

static void WeaponType_BindOne(WeaponType* ptType, void* pxData) {
    const WeaponTypeBindPass* ptPass = static_cast<const WeaponTypeBindPass*>(pxData);
    QTask* ptTable = ptType->aptAnimTable[ptPass->nTable];
    if (ptTable) GameData_GetSlots()->pfWeaponAnimBind(ptTable, ptPass->pxSkeleton);
}

static void WeaponType_CountPlayerTable(WeaponType* ptType, void* pxData) {
    if (ptType->aptAnimTable[1]) ++*static_cast<int32*>(pxData);
}

void WeaponType_BindAnimations(void) {
    const GameDataSlots* ptSlots = GameData_GetSlots();
    if (!ptSlots->pfFindModelSkeleton || !ptSlots->pfWeaponAnimBind) return;
    // The first tables are rebuilt even when the soldiers' model is missing: bound to no skeleton
    // they are emptied, where kept they would point into the animations of an earlier level's
    // models, freed with them.
    WeaponTypeBindPass tPass = {0, ptSlots->pfFindModelSkeleton("000_01_1")};
    WeaponType_EnumerateTypes(WeaponType_BindOne, &tPass);
    const int isSoldierModel = tPass.pxSkeleton != nullptr;
    tPass = {1, ptSlots->pfFindModelSkeleton("holst_1")};
    // The player's tables need the hero's model. A level whose packages bring the humans' models
    // without the hero cannot be played; one that brings no human model at all (a level without
    // people) has nobody to animate, and its player tables stay empty.
    int32 nPlayerTables = 0;
    WeaponType_EnumerateTypes(WeaponType_CountPlayerTable, &nPlayerTables);
    if (!tPass.pxSkeleton && isSoldierModel && nPlayerTables > 0) Error_FatalExit("No holst_1 model found");
    WeaponType_EnumerateTypes(WeaponType_BindOne, &tPass);
}
