// Physics object types: the native DefinePhysicsObjType and the table of 100 records it fills.
// A model defined twice ends the program; a definition beyond the table or with more than 16
// contact points is refused with a message, so neither is written past its end.
#include "world/physics/physicsobjtype.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "render/mtp.h"
#include "app/datascript.h"
#include "script/script.h"
#include "task/qtask.h"

// Keeps a fixed table of type records that scripts fill one call at a time and the simulation
// looks up by model name. The native checks a definition and appends it, the lookups hand out
// pointers into the table, and the size query may fill in a record's size later. Records are never
// moved, so such a pointer stays good while more types are defined, but not past the deletion of
// all types, after which the slots are filled anew. The natives must be registered before a script
// defines a type, because the definition uses the event ids created there.
static struct {
    PhysicsObjType atType[PHYSICSOBJTYPE_MAX];
    int32 nCount;
    uint16 eParse, eSize, eDelete;
} physicsobjtype;

// Gathers the record in a local and copies it to the table only after the checks have passed, so a
// refused definition leaves the table as it was. The script gets 1 for an added type and 0 for a
// refused one.
static ScriptValue* PhysicsObjType_NativeDefine(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    if (physicsobjtype.nCount >= PHYSICSOBJTYPE_MAX) {
        Script_Warning("DefinePhysicsObjType: the table holds %d types; definition refused", PHYSICSOBJTYPE_MAX);
        return ScriptValue_SetInt(ptResult, 0);
    }
    PhysicsObjType tType;
    memset(&tType, 0, sizeof(tType));
    int32 eType = Script_GetIntArg(ptArgs, 0);
    tType.eType = (uint16)eType;
    tType.nValue1 = Script_GetIntArg(ptArgs, 1);
    tType.vValue2 = (float)Script_GetFloatArg(ptArgs, 2);
    for (int32 i = 0; i < 3; i++) tType.avSize[i] = (float)Script_GetFloatArg(ptArgs, 3 + i);
    Script_GetStringArg(ptArgs, 6, tType.zName, sizeof(tType.zName));
    Script_GetStringArg(ptArgs, 7, tType.zText, sizeof(tType.zText));
    Script_GetStringArg(ptArgs, 8, tType.zModel, sizeof(tType.zModel));
    // Keeps model names unique, which is what lets PhysicsObjType_Find stop at its first match.
    for (int32 i = 0; i < physicsobjtype.nCount; i++) {
        if (strcmp(physicsobjtype.atType[i].zModel, tType.zModel) == 0) {
            Error_Fatal("Physics obj model %s is defined multiple times.", tType.zModel);
            return ScriptValue_SetInt(ptResult, 0);
        }
    }
    tType.nPoints = Script_GetIntArg(ptArgs, 9);
    // Must come before the loop below, which writes nPoints entries into the fixed array atPoint.
    if (tType.nPoints < 0 || tType.nPoints > PHYSICSOBJTYPE_MAX_POINTS) {
        Script_Warning("DefinePhysicsObjType: %s has %d contact points (0 to %d); definition refused", tType.zModel,
                       tType.nPoints, PHYSICSOBJTYPE_MAX_POINTS);
        return ScriptValue_SetInt(ptResult, 0);
    }
    // Six arguments go to each contact point, so the positions behind them depend on nPoints: with
    // 4 points the points take 10 to 33, the two floats 34 and 35, and the type block starts at
    // 36.
    int32 nIndex = 10;
    for (int32 i = 0; i < tType.nPoints; i++) {
        PhysicsContactPoint* ptPoint = &tType.atPoint[i];
        ptPoint->nVertex = Script_GetIntArg(ptArgs, nIndex++);
        ptPoint->anValue[0] = Script_GetIntArg(ptArgs, nIndex++);
        ptPoint->anValue[1] = Script_GetIntArg(ptArgs, nIndex++);
        for (float& v : ptPoint->avValue) v = (float)Script_GetFloatArg(ptArgs, nIndex++);
    }
    for (float& v : tType.avAfterPoints) v = (float)Script_GetFloatArg(ptArgs, nIndex++);
    PhysicsObjType* ptType = &physicsobjtype.atType[physicsobjtype.nCount];
    *ptType = tType;
    // nIndex now stands just behind the common values, where the simulating type's own arguments
    // begin. The table owns the returned block; PhysicsObjType_DeleteAll frees it. The count goes
    // up only afterwards, so lookups do not see the record while its block is being parsed.
    ptType->pxTypeBlock = DataScript_ParseTypeBlock(eType, physicsobjtype.eSize, physicsobjtype.eParse, ptArgs, &nIndex);
    physicsobjtype.nCount++;
    return ScriptValue_SetInt(ptResult, 1);
}

void PhysicsObjType_RegisterNatives(void) {
    Script_RegisterIntFunction("DefinePhysicsObjType", PhysicsObjType_NativeDefine, nullptr, -1);
    physicsobjtype.eParse = QTask_NewQTaskEvent(QTask_GetBaseType(), "ParsePhysicsObjType");
    physicsobjtype.eSize = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetPhysicsObjTypeSize");
    physicsobjtype.eDelete = QTask_NewQTaskEvent(QTask_GetBaseType(), "PhysicsObjTypeDelete");
    physicsobjtype.nCount = 0;
}

void PhysicsObjType_UnregisterNatives(void) {
    // Has to run while eDelete still exists, since the deletion looks up each type's handler by
    // that event.
    PhysicsObjType_DeleteAll();
    QTask_DeleteEvent(physicsobjtype.eDelete);
    QTask_DeleteEvent(physicsobjtype.eSize);
    QTask_DeleteEvent(physicsobjtype.eParse);
    Script_UnregisterSymbol("DefinePhysicsObjType");
}

// Compares exactly, upper and lower case included, by a linear search over the filled records.
PhysicsObjType* PhysicsObjType_Find(const char* zModel) {
    for (int32 i = 0; i < physicsobjtype.nCount; i++)
        if (strcmp(physicsobjtype.atType[i].zModel, zModel) == 0) return &physicsobjtype.atType[i];
    return nullptr;
}

// The extent of the contact points on the model; a point whose vertex the model does not have
// (or a model that is not loaded) counts as the origin.
static void PhysicsObjType_ComputeSize(PhysicsObjType* ptType) {
    float avLow[3] = {0, 0, 0}, avHigh[3] = {0, 0, 0};
    for (int32 i = 0; i < ptType->nPoints; i++) {
        float avPoint[3] = {0, 0, 0};
        if (!MTP_GetModelVertex(ptType->zModel, ptType->atPoint[i].nVertex, avPoint))
            avPoint[0] = avPoint[1] = avPoint[2] = 0.0f;
        for (int32 k = 0; k < 3; k++) {
            // The first point sets both bounds, so the origin does not count by itself: points at
            // x = 2 and x = 5 give a size of 3, not 5. Without points all sizes stay 0.
            if (i == 0 || avPoint[k] < avLow[k]) avLow[k] = avPoint[k];
            if (i == 0 || avPoint[k] > avHigh[k]) avHigh[k] = avPoint[k];
        }
    }
    for (int32 k = 0; k < 3; k++) ptType->avSize[k] = fabsf(avHigh[k] - avLow[k]);
}

// The returned pointer leads into the record itself, so it shows later changes to the size. A size
// that is still 0 after the computation, as with a single contact point, is computed again at the
// next query.
const float* PhysicsObjType_GetSize(PhysicsObjType* ptType) {
    if (ptType->avSize[0] == 0.0f || ptType->avSize[1] == 0.0f || ptType->avSize[2] == 0.0f)
        PhysicsObjType_ComputeSize(ptType);
    return ptType->avSize;
}

void PhysicsObjType_DeleteAll(void) {
    for (int32 i = 0; i < physicsobjtype.nCount; i++) {
        PhysicsObjType* ptType = &physicsobjtype.atType[i];
        QTaskEventHandler pf = DataScript_TypeHandler(ptType->eType, physicsobjtype.eDelete);
        // The handler runs before the block is freed, so it can still read the block and release
        // what the block refers to.
        if (pf) pf(nullptr, ptType);
        Mem_Free(ptType->pxTypeBlock);
        ptType->pxTypeBlock = nullptr;
    }
    physicsobjtype.nCount = 0;
}

void PhysicsObjType_ParseConfigFile(const char* zFile) {
    DataScript_RunOrFail(zFile, "PhysicsObjType_ParseConfigFile(): Couldn't load script: %s");
}

void PhysicsObjType_LoadFolder(const char* zPath) { DataScript_ListScripts(zPath, PhysicsObjType_ParseConfigFile); }

PhysicsObjType* PhysicsObjType_Get(int32 nIndex) {
    // The unsigned comparison covers negative indices as well: -1 becomes 4294967295 and gives
    // null.
    return (uint32)nIndex < (uint32)physicsobjtype.nCount ? &physicsobjtype.atType[nIndex] : nullptr;
}
int32 PhysicsObjType_GetCount(void) { return physicsobjtype.nCount; }
uint16 PhysicsObjType_GetParseEvent(void) { return physicsobjtype.eParse; }
uint16 PhysicsObjType_GetSizeEvent(void) { return physicsobjtype.eSize; }
uint16 PhysicsObjType_GetDeleteEvent(void) { return physicsobjtype.eDelete; }
