// The action stack of a brain: what a guard does is the action on its top. Actions are pushed by
// the script's action natives (collected during a script run, started when it ends) and by
// built-in code; each is a record with callbacks the stack calls when the action is put on top,
// on the tick it acts, when another is pushed over it (pushable actions) and when it ends. All 32
// records and their 64-byte parameter blocks live in the brain: nothing is allocated.
#pragma once

#include "gameplay/ai/brain/humanai.h"

// The first free record, marked used and zeroed; a 33rd is fatal "ActionStack full".
AIAction* HumanAI_AllocAction(HumanAI* ptAI);
// A free parameter block (zeroed) or null; and its return.
AIActionData* HumanAI_AllocActionData(HumanAI* ptAI);
void HumanAI_FreeActionData(AIActionData* ptData, HumanAI* ptAI);
// During a script run: a record with the position of the event being handled, the block, the
// flags and the start callback, appended to the run's collecting list.
AIAction* HumanAI_PushScriptAction(AIActionCallback pfStart, AIActionData* ptData, int32 eFlags);
// Puts one collected action on the stack, or several (the first pushed ends on top).
void HumanAI_StartAction(HumanAI* ptAI, AIAction* ptAction);
void HumanAI_StartActions(HumanAI* ptAI, AIAction** aptActions, int32 nCount);
// Pushes an action built by built-in code (a restored patrol).
void HumanAI_PushAction(AIAction* ptAction, HumanAI* ptAI);
// Calls pfEnd, unlinks the record, frees it and its block.
void HumanAI_EndAction(AIAction* ptAction, HumanAI* ptAI);
// Ends actions from the top down to, not including, the first pushable one.
void HumanAI_EndUnkeptActions(HumanAI* ptAI);
void HumanAI_ClearActions(HumanAI* ptAI);
// The per-tick update: at most one action acts and at most one delay counts down.
void HumanAI_UpdateActions(HumanAI* ptAI);
// Leaves the route: search reset, destination = current node, waypoints released.
void HumanAI_ResetRoute(HumanAI* ptAI);
void HumanAI_PopPatrolPath(HumanAI* ptAI);
// Parameter-block access by word: a double over two words, three doubles over six.
void AIActionData_SetVector(AIActionData* ptData, int32 nWord, const Vector3d* ptValue);
Vector3d AIActionData_GetVector(const AIActionData* ptData, int32 nWord);
void AIActionData_SetReal(AIActionData* ptData, int32 nWord, double vValue);
double AIActionData_GetReal(const AIActionData* ptData, int32 nWord);
void AIActionData_SetFloat(AIActionData* ptData, int32 nWord, float vValue);
float AIActionData_GetFloat(const AIActionData* ptData, int32 nWord);
