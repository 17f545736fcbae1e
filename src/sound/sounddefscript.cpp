// The four natives of the sound definition scripts ("sounds.qsc"). Each reads its arguments in a
// fixed order into a prototype of its definition type and creates a definition task of the type
// the native stands for now (the base type, or its editor variant) under its symbol context: the
// script task, or the group whose arguments it stands in. On a dedicated server they create nothing.
#include <cstring>

#include "base/appcontext.h"
#include "script/script.h"
#include "sound/sounddefs.h"

static const char* const sounddefscript_azNatives[4] = {"DefineGroup", "DefineSound", "DefineGraph",
                                                         "DefineTriggerOnce"};

static float SoundDefScript_Float(ScriptArgList* ptArgs, int32 n) { return (float)Script_GetFloatArg(ptArgs, n); }

// Text arguments are cut to the 31 characters of a name field.
static void SoundDefScript_Text(ScriptArgList* ptArgs, int32 n, char* zOut) {
    Script_GetStringArg(ptArgs, n, zOut, SOUNDSYS_NAME_SIZE);
}

// Arguments 0 to 7, the same in the three single natives: name, sample, x, y, z, volume and the
// fall-off range.
static void SoundDefScript_ReadHead(ScriptArgList* ptArgs, char* zName, char* zSample, double* pvPosition,
                                    SoundDefLevels* ptLevels) {
    SoundDefScript_Text(ptArgs, 0, zName);
    SoundDefScript_Text(ptArgs, 1, zSample);
    for (int32 i = 0; i < 3; i++) pvPosition[i] = Script_GetFloatArg(ptArgs, 2 + i);
    ptLevels->vVolume = SoundDefScript_Float(ptArgs, 5);
    ptLevels->vFalloffBegin = SoundDefScript_Float(ptArgs, 6);
    ptLevels->vFalloffEnd = SoundDefScript_Float(ptArgs, 7);
    ptLevels->vVolume2 = ptLevels->vPitch = ptLevels->vRadius = 1.0f;
}

static QTask* SoundDefScript_New(void* pxContext, uint16 eType, const void* pxPrototype) {
    if (!pxContext) return nullptr;
    SoundDefCreate tCreate{pxPrototype, 1};
    return QTask_New(static_cast<QTask*>(pxContext), eType, &tCreate, __FILE__, __LINE__);
}

ScriptValue* SoundDef_DefineSound(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    if (AppContext_IsDedicatedServer()) return ScriptValue_SetInt(ptResult, 0);
    SoundDefSound tProto;
    memset(&tProto, 0, sizeof tProto);
    SoundDefScript_ReadHead(ptArgs, tProto.zName, tProto.zSample, tProto.avDefPosition, &tProto.tLevels);
    if (tProto.tLevels.vFalloffBegin == 0.0f) tProto.tLevels.vFalloffBegin = tProto.tLevels.vFalloffEnd * 0.02f;
    tProto.nVolumeChannel = Script_GetIntArg(ptArgs, 8);
    tProto.nPitchChannel = Script_GetIntArg(ptArgs, 9);
    tProto.nSoundChannel = Script_GetIntArg(ptArgs, 10);
    tProto.vMinPlayLength = SoundDefScript_Float(ptArgs, 11);
    tProto.isLooped = (uint8)Script_GetIntArg(ptArgs, 12);
    SoundDefScript_New(pxContext, SoundDefSound_GetNativeType(), &tProto);
    return ScriptValue_SetInt(ptResult, 13);
}

ScriptValue* SoundDef_DefineTriggerOnce(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    if (AppContext_IsDedicatedServer()) return ScriptValue_SetInt(ptResult, 0);
    SoundDefTriggerOnce tProto;
    memset(&tProto, 0, sizeof tProto);
    SoundDefScript_ReadHead(ptArgs, tProto.zName, tProto.zSample, tProto.avLocal, &tProto.tLevels);
    memcpy(tProto.avWorld, tProto.avLocal, sizeof tProto.avWorld);
    tProto.vMinPlayLength = SoundDefScript_Float(ptArgs, 8);
    tProto.nTriggerChannel = Script_GetIntArg(ptArgs, 9);
    tProto.nVolumeChannel = Script_GetIntArg(ptArgs, 10);
    tProto.nPitchChannel = Script_GetIntArg(ptArgs, 11);
    tProto.nSoundChannel = Script_GetIntArg(ptArgs, 12);
    tProto.isLooped = (uint8)Script_GetIntArg(ptArgs, 13);
    tProto.isReversed = (uint8)Script_GetIntArg(ptArgs, 14);
    SoundDefScript_New(pxContext, SoundDefTriggerOnce_GetNativeType(), &tProto);
    return ScriptValue_SetInt(ptResult, 15);
}

ScriptValue* SoundDef_DefineGraph(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    if (AppContext_IsDedicatedServer()) return ScriptValue_SetInt(ptResult, 0);
    SoundDefGraph tProto;
    memset(&tProto, 0, sizeof tProto);
    SoundDefScript_ReadHead(ptArgs, tProto.zName, tProto.zSample, tProto.avLocal, &tProto.tLevels);
    memcpy(tProto.avWorld, tProto.avLocal, sizeof tProto.avWorld);
    tProto.nVolumeChannel = Script_GetIntArg(ptArgs, 8);
    tProto.nPitchChannel = Script_GetIntArg(ptArgs, 9);
    tProto.nSoundChannel = Script_GetIntArg(ptArgs, 10);
    tProto.nPitchOffsetChannel = Script_GetIntArg(ptArgs, 11);
    for (int32 i = 0; i < SOUNDGRAPH_POINTS; i++) {
        tProto.avVolumeEnvelope[i] = SoundDefScript_Float(ptArgs, 12 + i);
        tProto.avPitchEnvelope[i] = SoundDefScript_Float(ptArgs, 23 + i);
    }
    SoundDefScript_New(pxContext, SoundDefGraph_GetNativeType(), &tProto);
    return ScriptValue_SetInt(ptResult, 34);
}

// The members are the group's further arguments: each is evaluated here, after the context was
// switched to the new group, so nested definitions become its children in either script form.
ScriptValue* SoundDef_DefineGroup(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    if (AppContext_IsDedicatedServer()) return ScriptValue_SetInt(ptResult, 0);
    SoundDefGroup tProto;
    memset(&tProto, 0, sizeof tProto);
    SoundDefScript_Text(ptArgs, 0, tProto.zName);
    QTask* ptGroup = SoundDefScript_New(pxContext, SoundDefGroup_GetNativeType(), &tProto);
    int32 nArguments = Script_GetNumberOfArguments(ptArgs);
    for (const char* zNative : sounddefscript_azNatives) Script_SetSymbolContext(zNative, ptGroup);
    for (int32 i = 1; i < nArguments; i++) Script_GetIntArg(ptArgs, i);
    for (const char* zNative : sounddefscript_azNatives) Script_SetSymbolContext(zNative, pxContext);
    return ScriptValue_SetInt(ptResult, nArguments);
}
