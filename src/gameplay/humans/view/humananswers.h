// The answers of a human to the cameras, the shots and the shadow: "GetHumanCameraInfo", the
// traces with lag compensation on a multiplayer server, the shot test with the fly-by sound, the
// shadow information and the muzzle from the view. The Human type links them at registration.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "task/qtask.h"

struct Human;
struct ShadowInfo;

// The handler rows of the answers whose events exist now.
void HumanAnswers_AddRows(std::vector<QTaskHandlerRow>* patRows);
// "ComputerMapFollowQTask" (context: a byte): the map computer may follow a human of team 1. The
// map owns the event and links this answer to the human type when it registers.
void HumanAnswers_MapFollow(QTask* ptQTask, void* pxContext);

// The answer to "GetShadowInfoEvent": no volume inside (isInside), where the flat shadow shows
// unless the human is attached or only the blood pool outside; with isProneShadowless a lying
// human has no shadow at all. Sets isFlatShadowOn and, when asked for, vShadowExtrusion.
void Human_AnswerShadowInfo(Human* h, ShadowInfo* I, int isInside, int isProneShadowless);

// The shot time (network milliseconds) the next traces rewind the humans for; 0 = no rewind.
void Human_SetTraceTime(uint32 nShotTime);
// The history entry a trace rewinds a human to for a shot nAge 30 ms units old at a tick count,
// or -1 when the shot is older than the history (the current position is used).
int32 Human_GetTraceHistoryIndex(int32 nTicks, int32 nAge);
// The input channel that toggles third person.
#define HUMAN_CHANNEL_THIRD_PERSON 22
