// Music volume and CD audio. Game and menu music are looped samples played with SOUND_FLAG_MUSIC,
// scaled by the device's two master factors (SoundDevice_SetMixerVolume). Beside them, a music
// front plays tracks of the CD-audio device with pause, resume and stop; here the "disc" is the
// folder "music" of track files (platform/cdaudio), opened with the sound device. In files mode
// (the default, set by SoundSys_Init) the front only forms a track's path.
#pragma once

#include "base/qtypes.h"

typedef struct MilesDriver* HDIGDRIVER;

// Full scale of the CD-audio mixer line's channels.
#define CDAUDIO_LINE_FULLSCALE 65535u

// A music track: its CD track number and its file name.
struct MusicTrack {
    int32 nCDTrack;
    const char* zFileName;
};

// ---- music front (each returns an error code, 0 on success or when it does nothing) ----------
uint32 Music_PlayTrack(const MusicTrack* ptTrack, int32 isNotify);
uint32 Music_Pause(void);
uint32 Music_Resume(void);
uint32 Music_Stop(void);
void Music_SetVolumeA(float vVolume);
void Music_SetVolumeB(float vVolume);
float Music_GetVolumeA(void);
float Music_GetVolumeB(void);
void Music_SetDirectory(const char* zPath);
void Music_SetCDAudio(int32 isEnabled);
// The path the last files-mode play formed ("%s%s" of directory and file name).
const char* Music_GetLastPath(void);

// ---- CD audio ---------------------------------------------------------------------------------
// Opens the CD-audio device over the sound driver and sets the CD-available flag; 1 when open.
int32 CDAudio_Open(HDIGDRIVER ptDriver);
void CDAudio_Close(void);
uint32 CDAudio_PlayTrack(int32 nTrack, int32 isNotify);
uint32 CDAudio_Pause(void);
uint32 CDAudio_Resume(void);
uint32 CDAudio_Stop(void);
int32 CDAudio_GetPosition(void);
int32 CDAudio_GetTrackStart(int32 nTrack);
int32 CDAudio_GetTrack(void);
int32 CDAudio_IsPaused(void);
// The mixer line of CD audio: channel 0 or 1 set to a value of CDAUDIO_LINE_FULLSCALE.
void CDAudio_SetLineValue(int32 nChannel, uint32 nValue);
