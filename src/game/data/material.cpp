// Surface materials: the natives SetActiveMaterial, DefineQMaterial and DefineGameMaterial, the
// effect types' parameter blocks and the debug print. The active index is refused outside 0 to
// 63, and every Define call without a valid active index is refused with it.
#include "game/data/material.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/debugconsole.h"
#include "base/error.h"
#include "base/mem.h"
#include "game/data/gamedata.h"
#include "script/script.h"
#include "task/qtask.h"
#include "world/world.h"

// Sixty-four static records are filled by a data script, one at a time: SetActiveMaterial picks
// the record and the Define calls after it write into it. Each effect of a record can own an
// allocated parameter block, built through a handler of the effect's task type and handed back to
// that type when the effect is created. Blocks are freed when a record is defined again, before a
// new load and at unregistration. The records never move, so the world can hold plain pointers to
// them. Registration has to come before a load, because it makes the event ids the parsing uses.
static struct {
    GameMaterial atMaterial[MATERIAL_COUNT];
    int32 nActive;
    uint16 eEffectSize, eParseEffect, eCreateEffect;
} material;

#define MATERIAL_NATIVE(name) static ScriptValue* name(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs)

// Setting the pointers to null keeps a block from being freed twice when the same record is freed
// again later.
static void Material_FreeEffects(GameMaterial* ptMaterial) {
    for (MaterialEffect& tEffect : ptMaterial->atEffect) {
        Mem_Free(tEffect.pxParameters);
        tEffect.pxParameters = nullptr;
    }
}

// The material the Define calls fill, or null (with a message) when none is active.
static GameMaterial* Material_Active(const char* zNative) {
    // The cast folds both range checks into one: -1, the value for none, becomes 4294967295 and
    // fails the test like 64 does.
    if ((uint32)material.nActive < MATERIAL_COUNT) return &material.atMaterial[material.nActive];
    Script_Warning("%s: no active material (SetActiveMaterial takes 0 to %d)", zNative, MATERIAL_COUNT - 1);
    return nullptr;
}

MATERIAL_NATIVE(Material_NativeSetActive) {
    (void)pxContext;
    int32 nIndex = Script_GetIntArg(ptArgs, 0);
    if ((uint32)nIndex >= MATERIAL_COUNT) {
        Script_Warning("SetActiveMaterial: index %d is outside 0 to %d", nIndex, MATERIAL_COUNT - 1);
        // Dropping the earlier choice keeps the Define calls that follow a bad index from
        // overwriting the material chosen before it.
        material.nActive = -1;
        return ScriptValue_SetInt(ptResult, 0);
    }
    material.nActive = nIndex;
    return ScriptValue_SetInt(ptResult, 1);
}

// Writes only engine words and leaves isDefined alone, while DefineGameMaterial never touches the
// engine words, so the two can come in either order for one index.
MATERIAL_NATIVE(Material_NativeDefineQMaterial) {
    (void)pxContext;
    GameMaterial* ptMaterial = Material_Active("DefineQMaterial");
    if (!ptMaterial) return ScriptValue_SetInt(ptResult, 0);
    ptMaterial->avEngine[0] = (float)Script_GetFloatArg(ptArgs, 0);
    ptMaterial->avEngine[3] = (float)Script_GetFloatArg(ptArgs, 1);
    ptMaterial->avEngine[2] = (float)Script_GetFloatArg(ptArgs, 2);
    // These three are whole numbers in the script, in steps of 1/1048576: 524288 is stored as 0.5
    // and 1048576 as 1.0.
    for (int32 i = 0; i < 3; i++)
        ptMaterial->avEngine[5 + i] = (float)Script_GetIntArg(ptArgs, 3 + i) * (1.0f / 1048576.0f);
    return ScriptValue_SetInt(ptResult, 1);
}

// Moves the caller's index on by nCount, so that calls in a row read arguments in a row. A single
// name is passed by its address, as an array of one.
static void Material_ReadNames(ScriptArgList* ptArgs, int32* pnIndex, char (*azNames)[MATERIAL_NAME_SIZE], int32 nCount) {
    for (int32 i = 0; i < nCount; i++) Script_GetStringArg(ptArgs, (*pnIndex)++, azNames[i], MATERIAL_NAME_SIZE);
}

MATERIAL_NATIVE(Material_NativeDefineGameMaterial) {
    (void)pxContext;
    GameMaterial* ptMaterial = Material_Active("DefineGameMaterial");
    if (!ptMaterial) return ScriptValue_SetInt(ptResult, 0);
    // A second definition of an index replaces the first; its effect blocks go with it.
    Material_FreeEffects(ptMaterial);
    // Material_FreeAll skips records without this flag, so a record that holds effect blocks must
    // carry it or the blocks would leak.
    ptMaterial->isDefined = 1;
    Script_GetStringArg(ptArgs, 0, ptMaterial->zName, MATERIAL_NAME_SIZE);
    ptMaterial->vPenetrationPower = (float)Script_GetFloatArg(ptArgs, 1);
    ptMaterial->vMaxRicochetAngle = (float)Script_GetFloatArg(ptArgs, 2);
    ptMaterial->vMinThickness = (float)Script_GetFloatArg(ptArgs, 3);
    ptMaterial->isWalkThrough = Script_GetIntArg(ptArgs, 4) != 0;
    ptMaterial->vAIEventRange = (float)Script_GetFloatArg(ptArgs, 5);
    // The six values above took arguments 0 to 5. The names take 30 more: walk 6 to 13, run 14 to
    // 21, land 22, dead body 23 to 25, rain 26, bullet 27 to 32, grenade 33 and 34, further name
    // 35. The first effect type is therefore argument 36, and a change to any count shifts
    // everything after it.
    int32 nIndex = 6;
    Material_ReadNames(ptArgs, &nIndex, ptMaterial->azWalkSound, 8);
    Material_ReadNames(ptArgs, &nIndex, ptMaterial->azRunSound, 8);
    Material_ReadNames(ptArgs, &nIndex, &ptMaterial->zLandSound, 1);
    Material_ReadNames(ptArgs, &nIndex, ptMaterial->azDeadBodyLandSound, 3);
    Material_ReadNames(ptArgs, &nIndex, &ptMaterial->zRainSound, 1);
    Material_ReadNames(ptArgs, &nIndex, ptMaterial->azBulletHitSound, 6);
    Material_ReadNames(ptArgs, &nIndex, ptMaterial->azGrenadeHitSound, 2);
    Material_ReadNames(ptArgs, &nIndex, &ptMaterial->zFurtherName, 1);
    for (MaterialEffect& tEffect : ptMaterial->atEffect) {
        int32 eType = Script_GetIntArg(ptArgs, nIndex++);
        tEffect.eType = (uint16)eType;
        // The index goes by address so that parsing can move it past the block's own arguments;
        // the second effect's type is read from wherever the first block ended.
        tEffect.pxParameters =
            DataScript_ParseTypeBlock(eType, material.eEffectSize, material.eParseEffect, ptArgs, &nIndex);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

// Only the effect blocks and the defined flags go. Names, numbers and the active index keep their
// last values until a script writes them again.
void Material_FreeAll(void) {
    for (GameMaterial& tMaterial : material.atMaterial) {
        if (!tMaterial.isDefined) continue;
        Material_FreeEffects(&tMaterial);
        tMaterial.isDefined = 0;
    }
}

void Material_RegisterNatives(void) {
    Script_RegisterIntFunction("SetActiveMaterial", Material_NativeSetActive, nullptr, 1);
    Script_RegisterIntFunction("DefineQMaterial", Material_NativeDefineQMaterial, nullptr, 6);
    // The other two natives read a fixed 1 and 6 arguments; here the count depends on the
    // parameter blocks of the two effect types, hence -1.
    Script_RegisterIntFunction("DefineGameMaterial", Material_NativeDefineGameMaterial, nullptr, -1);
    material.eEffectSize = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetEffectParametersSize");
    material.eParseEffect = QTask_NewQTaskEvent(QTask_GetBaseType(), "ParseEffectParameters");
    material.eCreateEffect = QTask_NewQTaskEvent(QTask_GetBaseType(), "CreateEffect");
    for (GameMaterial& tMaterial : material.atMaterial) tMaterial.isDefined = 0;
    material.nActive = -1;
}

void Material_UnregisterNatives(void) {
    Material_FreeAll();
    QTask_DeleteEvent(material.eCreateEffect);
    QTask_DeleteEvent(material.eParseEffect);
    QTask_DeleteEvent(material.eEffectSize);
    Script_UnregisterSymbol("DefineGameMaterial");
    Script_UnregisterSymbol("DefineQMaterial");
    Script_UnregisterSymbol("SetActiveMaterial");
}

void Material_Load(const char* zFile) {
    Material_FreeAll();
    DataScript_RunOrFail(zFile, "GameMaterial_LoadParameters: Couldn't load script \"%s\"");
}

// The record is returned whether or not it was ever defined; callers that care have to look at
// isDefined.
GameMaterial* Material_Get(int32 nIndex) {
    return (uint32)nIndex < MATERIAL_COUNT ? &material.atMaterial[nIndex] : nullptr;
}

int32 Material_GetActive(void) { return material.nActive; }

void Material_FillWorldTable(World* ptWorld) {
    static_assert(MATERIAL_COUNT == WORLD_MAX_MATERIALS, "the world holds one pointer per material");
    // The world gets addresses, not copies, so a later definition shows through them without
    // filling the table again.
    for (int32 i = 0; i < MATERIAL_COUNT; i++) ptWorld->apQMaterial[i] = &material.atMaterial[i];
}

void Material_CreateEffect(GameMaterial* ptMaterial, int32 nEffect, MaterialEffectRequest* ptRequest) {
    if ((uint32)nEffect >= 2) return;
    const MaterialEffect* ptEffect = &ptMaterial->atEffect[nEffect];
    QTaskEventHandler pf = DataScript_TypeHandler(ptEffect->eType, material.eCreateEffect);
    if (!pf) return;
    ptRequest->pxParameters = ptEffect->pxParameters;
    // The handler runs without a task of its own. The caller's request is passed on with only
    // pxParameters overwritten, and nothing happens when the type has no handler for the event.
    pf(nullptr, ptRequest);
}

/*
==============================================================================
DEBUG PRINT
==============================================================================
*/
struct MaterialText {
    char* zOut;
    int32 nSize;
    int32 nUsed;
};

static void Material_Append(MaterialText* ptText, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
static void Material_Append(MaterialText* ptText, const char* zFormat, ...) {
    if (ptText->nUsed >= ptText->nSize - 1) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    // vsnprintf returns the length the full text would have had, not what fitted. With nSize 4096,
    // nUsed 4090 and a text of 20, nUsed becomes 4110 and is cut back to 4095, the place of the
    // terminator; later calls then return at once.
    int32 n = vsnprintf(ptText->zOut + ptText->nUsed, (size_t)(ptText->nSize - ptText->nUsed), zFormat, tArgs);
    va_end(tArgs);
    if (n > 0) ptText->nUsed += n;
    if (ptText->nUsed > ptText->nSize - 1) ptText->nUsed = ptText->nSize - 1;
}

int32 Material_FormatInfo(const GameMaterial* ptMaterial, char* zOut, int32 nSize) {
    if (nSize <= 0) return 0;
    MaterialText tText = {zOut, nSize, 0};
    // Ends the text before anything is appended, so a buffer of one byte still holds a valid empty
    // string.
    zOut[0] = 0;
    const GameMaterial& m = *ptMaterial;
    Material_Append(&tText, "GameMaterial properties:\n");
    Material_Append(&tText, "  Name: '%s' \n", m.zName);
    for (int32 i = 0; i < 8; i++) Material_Append(&tText, "  Walk sound%d: '%s'\n", i, m.azWalkSound[i]);
    for (int32 i = 0; i < 8; i++) Material_Append(&tText, "  Run sound%d: '%s'\n", i, m.azRunSound[i]);
    Material_Append(&tText, "  Land sound: '%s'\n", m.zLandSound);
    for (int32 i = 0; i < 3; i++) Material_Append(&tText, "  Dead Body Land sound: '%s'\n", m.azDeadBodyLandSound[i]);
    for (int32 i = 0; i < 6; i++) Material_Append(&tText, "  Bullet hit sound%d: '%s'\n", i, m.azBulletHitSound[i]);
    for (int32 i = 0; i < 2; i++) Material_Append(&tText, "  Grenade hit sound%d: '%s'\n", i, m.azGrenadeHitSound[i]);
    Material_Append(&tText, "  Rain sound '%s'\n", m.zRainSound);
    Material_Append(&tText, "  AI event range: %f\n", (double)m.vAIEventRange);
    Material_Append(&tText, "  Max angle for riccochet: %f\n", (double)m.vMaxRicochetAngle);
    Material_Append(&tText, "  Min thickness: %f\n", (double)m.vMinThickness);
    Material_Append(&tText, "  Penetration power %f\n", (double)m.vPenetrationPower);
    Material_Append(&tText, "  Walk through? : %s\n", m.isWalkThrough ? "TRUE" : "FALSE");
    return tText.nUsed;
}

void Material_PrintInfo(int32 nIndex) {
    const GameMaterial* ptMaterial = Material_Get(nIndex);
    if (!ptMaterial) return;
    // Static, so the 4096 bytes stay off the stack; each call overwrites the text of the one
    // before.
    static char zText[4096];
    Material_FormatInfo(ptMaterial, zText, (int32)sizeof(zText));
    DebugConsole_Print(zText);
}

uint16 Material_GetEffectSizeEvent(void) { return material.eEffectSize; }
uint16 Material_GetParseEffectEvent(void) { return material.eParseEffect; }
uint16 Material_GetCreateEffectEvent(void) { return material.eCreateEffect; }
