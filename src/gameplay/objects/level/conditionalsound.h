// Conditional sounds: a sound that starts when a level expression, "Condition", becomes true (on
// each rising edge, or only the first with "OneShot"). It plays a sound definition, created under
// the task at "Position" or at the listener ("Relative to microphone"), which stops when the
// condition falls; or, in "Simple" mode, the sample named "SoundDef" directly, which plays to its
// end. Level scripts read "%s.isRun", "%s.isLastRun", "%s.isPlaying" and "%s.nPlayTick".
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

struct ConditionalSound {
    QTask tQTask;
    LevelExpression tCondition;        // "Condition"
    char zSoundDef[SOUNDSYS_NAME_SIZE];  // "SoundDef": a definition, or a sample in simple mode
    Vector3d tPosition;                // "Position": where a definition sound plays
    uint8 isSimple;                    // "Simple"
    uint8 isOneShot;                   // "OneShot": plays only once in the level
    int32 nPlayTick;                   // script "%s.nPlayTick"; kept at -1
    uint8 isRun;                       // the condition holds
    uint8 isLastRun;                   // isRun before the last evaluation
    uint8 isPlaying;                   // the sound plays
    uint8 isRelativeToMicrophone;      // "Relative to microphone"
    uint8 isSymbolsRegistered;
    SoundHandle tHandle;               // simple mode
    QTaskRef* ptSoundRef;              // the definition sound
    uint8 hasPlayed;                   // started at least once
};

void ConditionalSound_RegisterTaskType(void);
void ConditionalSound_UnregisterTaskType(void);
uint16 ConditionalSound_GetTypeId(void);
// isPlaying from the sound: in simple mode whether the voice still plays (a playing voice is
// played on, which keeps it alive and its parameters current); else whether the definition sound
// still exists.
void ConditionalSound_UpdatePlaying(ConditionalSound* ptSound);
