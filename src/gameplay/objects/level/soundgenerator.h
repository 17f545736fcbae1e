// Sound generators: a named sound slot for level scripts. While a generator runs its children, the
// natives SoundGenerator_PlaySound(name) and SoundGenerator_StopSound() act on it, so a script
// placed under it starts and stops its sound by name; "%s.isPlaying" tells whether the sound still
// plays. The sound is an instance of a sound definition, created under the generator and held by
// a weak reference; a save game keeps its name and whether it plays, and a load starts it again.
#pragma once

#include "base/qtypes.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

struct SoundGenerator {
    QTask tQTask;
    char zSound[SOUNDSYS_NAME_SIZE];  // the definition being played
    uint8 isPlaying;                  // the sound plays (script "%s.isPlaying")
    QTaskRef* ptSoundRef;             // the playing sound instance
    uint8 isSymbolsRegistered;
};

void SoundGenerator_RegisterTaskType(void);
void SoundGenerator_UnregisterTaskType(void);
uint16 SoundGenerator_GetTypeId(void);
// Deletes the current sound, then creates zSound under the generator (nothing for an empty or
// unknown name); isPlaying says whether one was created.
void SoundGenerator_Play(SoundGenerator* ptGenerator);
// Deletes the current sound; isPlaying becomes 0.
void SoundGenerator_Stop(SoundGenerator* ptGenerator);
