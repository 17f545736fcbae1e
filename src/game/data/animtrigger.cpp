// Animation triggers: the native DefineAnimTrigger, the table it fills and the firing of a key.
// The table holds 256 entries; a definition beyond them is refused with a message rather than
// written past its end.
#include "game/data/animtrigger.h"

#include "base/mem.h"
#include "game/data/gamedata.h"
#include "script/script.h"
#include "task/qtask.h"
#include "world/anim/animcontroller.h"

// Keeps a fixed table that pairs keys with a reacting task type and a parameter block, filled by
// scripts and searched when an animation fires a key. AnimTrigger_RegisterNatives has to run
// before the scripts, as it provides the native and the events used to parse the blocks. The table
// owns those blocks until AnimTrigger_FreeAll. Firing calls the type's handler directly, with no
// task of that type.
static struct {
    AnimTriggerEntry atEntry[ANIMTRIGGER_MAX];
    int32 nCount;
    uint16 eTrigger, eParameterSize, eParse;
    int isRegistered;
} animtrigger;

static ScriptValue* AnimTrigger_NativeDefine(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    if (animtrigger.nCount >= ANIMTRIGGER_MAX) {
        Script_Warning("DefineAnimTrigger: the table holds %d triggers; key %d refused", ANIMTRIGGER_MAX,
                       Script_GetIntArg(ptArgs, 0));
        return ScriptValue_SetInt(ptResult, 0);
    }
    AnimTriggerEntry* ptEntry = &animtrigger.atEntry[animtrigger.nCount];
    ptEntry->nKey = Script_GetIntArg(ptArgs, 0);
    int32 eType = Script_GetIntArg(ptArgs, 1);
    ptEntry->eType = (uint16)eType;
    // Arguments 0 and 1 are the key and the type, so the type's own parameters start at 2.
    int32 nIndex = 2;
    ptEntry->pxParameters =
        DataScript_ParseTypeBlock(eType, animtrigger.eParameterSize, animtrigger.eParse, ptArgs, &nIndex);
    // Counted once the entry is complete. A repeated key is not refused, but takes a slot that
    // AnimTrigger_Fire never reaches.
    animtrigger.nCount++;
    return ScriptValue_SetInt(ptResult, 1);
}

// The animators' trigger slot: a played animation's trigger goes to this table, with the world
// position where it fired as the caller's data.
static void AnimTrigger_FireFromAnimation(uint16 nKey, QTask* ptObject, const Vector3d* ptPosition) {
    // Keys from animations are 16 bits wide, so an entry with a key outside 0 to 65535 can be
    // fired only by a direct call.
    AnimTrigger_Fire(nKey, ptObject, ptPosition);
}
static const AnimModelSlots animtrigger_tAnimSlots = [] {
    AnimModelSlots t{};
    t.pfFireTrigger = AnimTrigger_FireFromAnimation;
    return t;
}();

void AnimTrigger_RegisterNatives(void) {
    Script_RegisterIntFunction("DefineAnimTrigger", AnimTrigger_NativeDefine, nullptr, -1);
    animtrigger.eTrigger = QTask_NewQTaskEvent(QTask_GetBaseType(), "TriggerAnimTrigger");
    animtrigger.eParameterSize = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetAnimTriggerParameterSize");
    animtrigger.eParse = QTask_NewQTaskEvent(QTask_GetBaseType(), "ParseAnimTriggerParameters");
    // Resets the count without freeing blocks, so AnimTrigger_FreeAll must come before another
    // registration.
    animtrigger.nCount = 0;
    animtrigger.isRegistered = 1;
    AnimController_InstallSlots(&animtrigger_tAnimSlots);
}

void AnimTrigger_FreeAll(void) {
    for (int32 i = 0; i < animtrigger.nCount; i++) {
        Mem_Free(animtrigger.atEntry[i].pxParameters);
        animtrigger.atEntry[i].pxParameters = nullptr;
    }
    animtrigger.nCount = 0;
    // The flag makes a second call harmless: the events and the slot are given up once.
    if (!animtrigger.isRegistered) return;
    animtrigger.isRegistered = 0;
    // The slot goes before the events, so no animation can fire through it with a deleted event.
    AnimController_RemoveSlots(&animtrigger_tAnimSlots);
    QTask_DeleteEvent(animtrigger.eParse);
    QTask_DeleteEvent(animtrigger.eParameterSize);
    QTask_DeleteEvent(animtrigger.eTrigger);
    Script_UnregisterSymbol("DefineAnimTrigger");
}

void AnimTrigger_ParseConfigFile(const char* zFile) {
    DataScript_RunOrFail(zFile, "AnimTrigger_ParseConfigFile(): Couldn't load script: %s");
}

// All files append to the same table, so the limit of 256 covers them together.
void AnimTrigger_LoadFolder(const char* zPath) { DataScript_ListScripts(zPath, AnimTrigger_ParseConfigFile); }

void AnimTrigger_Fire(int32 nKey, QTask* ptQTask, const void* pxData) {
    for (int32 i = 0; i < animtrigger.nCount; i++) {
        AnimTriggerEntry* ptEntry = &animtrigger.atEntry[i];
        if (ptEntry->nKey != nKey) continue;
        QTaskEventHandler pf = DataScript_TypeHandler(ptEntry->eType, animtrigger.eTrigger);
        AnimTriggerRequest tRequest = {nKey, ptEntry->pxParameters, ptQTask, pxData};
        if (pf) pf(nullptr, &tRequest);
        // The search ends at the first match even when its type has no handler.
        return;
    }
}

int32 AnimTrigger_GetCount(void) { return animtrigger.nCount; }
const AnimTriggerEntry* AnimTrigger_GetEntry(int32 nIndex) {
    // As unsigned, a negative index becomes a huge one, so a single comparison rejects both ends.
    return (uint32)nIndex < (uint32)animtrigger.nCount ? &animtrigger.atEntry[nIndex] : nullptr;
}
uint16 AnimTrigger_GetTriggerEvent(void) { return animtrigger.eTrigger; }
uint16 AnimTrigger_GetParameterSizeEvent(void) { return animtrigger.eParameterSize; }
uint16 AnimTrigger_GetParseEvent(void) { return animtrigger.eParse; }
