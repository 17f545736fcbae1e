// The music front and CD audio. All CD commands go to the one CD-audio device with the time
// format milliseconds; while the device is not open (a dedicated server, no sound driver) play
// requests return 0 and stop requests fail harmlessly on device id 0.
#include "sound/music.h"

#include <cstdio>

#include "platform/cdaudio/cdaudio.h"
#include "sound/sounddevice.h"

// Routes music requests either to a CD device driven by MCI commands or, in files mode, to nothing
// more than a stored path. The front's mode and volumes are kept here, the device's id, track and
// pause position in the struct after it. Pause stores a position and Resume plays from there to
// the track's end, so Resume depends on a track started and then paused through these functions.
// Positions are exchanged only after the time format has been set.
static struct {
    int32 isFromFiles = 1;
    const char* zDirectory = "";
    float vVolumeA = 1.0f, vVolumeB = 1.0f;
    char zLastPath[520] = "";
} music;

// A track of -1 means that none is playing. The notify choice is kept so that Resume can repeat
// it, and the line values are kept while the device is closed so that CDAudio_Open can apply them.
static struct {
    MCIDEVICEID nDevice;
    int32 isAvailable;
    int32 nTrack = -1;
    int32 isPaused;
    uint32 nPausedPosition;
    int32 isNotify;
    uint32 anLine[2] = {CDAUDIO_LINE_FULLSCALE, CDAUDIO_LINE_FULLSCALE};
} cdaudio;

/*
==============================================================================
MUSIC FRONT
==============================================================================
*/
uint32 Music_PlayTrack(const MusicTrack* ptTrack, int32 isNotify) {
    if (!ptTrack) return 0;
    if (music.isFromFiles) {
        // No separator is put between the two parts, so the directory must end with one: "music/"
        // and "a.wav" give "music/a.wav". A path longer than 519 characters is cut to fit the
        // buffer.
        snprintf(music.zLastPath, sizeof music.zLastPath, "%s%s", music.zDirectory,
                 ptTrack->zFileName ? ptTrack->zFileName : "");
        return 0;
    }
    return CDAudio_PlayTrack(ptTrack->nCDTrack, isNotify);
}

uint32 Music_Pause(void) { return music.isFromFiles ? 0 : CDAudio_Pause(); }
uint32 Music_Resume(void) { return music.isFromFiles ? 0 : CDAudio_Resume(); }
uint32 Music_Stop(void) { return music.isFromFiles ? 0 : CDAudio_Stop(); }

static float Music_Clamp(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The clamped value is stored in both modes, but the mixer is told only in CD mode. It takes the
// two factors as a pair, so each setter sends the other one along unchanged.
void Music_SetVolumeA(float vVolume) {
    music.vVolumeA = Music_Clamp(vVolume);
    if (!music.isFromFiles) SoundDevice_SetMixerVolume(music.vVolumeA, music.vVolumeB);
}

void Music_SetVolumeB(float vVolume) {
    music.vVolumeB = Music_Clamp(vVolume);
    if (!music.isFromFiles) SoundDevice_SetMixerVolume(music.vVolumeA, music.vVolumeB);
}

float Music_GetVolumeA(void) { return music.vVolumeA; }
float Music_GetVolumeB(void) { return music.vVolumeB; }
// Only the pointer is kept, so the caller's string must stay valid while files-mode plays may use
// it. Null becomes an empty prefix.
void Music_SetDirectory(const char* zPath) { music.zDirectory = zPath ? zPath : ""; }
void Music_SetCDAudio(int32 isEnabled) { music.isFromFiles = !isEnabled; }
const char* Music_GetLastPath(void) { return music.zLastPath; }

/*
==============================================================================
CD AUDIO
==============================================================================
*/
int32 CDAudio_Open(HDIGDRIVER ptDriver) {
    MCI_OPEN_PARMS tOpen{};
    tOpen.lpstrDeviceType = "cdaudio";
    tOpen.lpstrElementName = "music";
    tOpen.ptDriver = ptDriver;
    // MCI commands return 0 on success. On failure nothing has been stored yet, so the device
    // state stays as it was.
    if (mciSendCommandA(0, MCI_OPEN, 0, &tOpen) != 0) return 0;
    cdaudio.nDevice = tOpen.wDeviceID;
    cdaudio.isAvailable = 1;
    cdaudio.nTrack = -1;
    cdaudio.isPaused = 0;
    // The device has one volume while the line has two channels, so the louder one counts: 65535
    // and 32768 give 1.0. This also applies values that were set before the device was open.
    cdaudio_SetVolume((float)(cdaudio.anLine[0] > cdaudio.anLine[1] ? cdaudio.anLine[0] : cdaudio.anLine[1]) /
                      CDAUDIO_LINE_FULLSCALE);
    return 1;
}

void CDAudio_Close(void) {
    // Makes a second close harmless: the command is sent only for a device that was opened.
    if (!cdaudio.isAvailable) return;
    mciSendCommandA(cdaudio.nDevice, MCI_CLOSE, 0, nullptr);
    cdaudio.nDevice = 0;
    cdaudio.isAvailable = 0;
    cdaudio.nTrack = -1;
    cdaudio.isPaused = 0;
}

static uint32 CDAudio_SetMilliseconds(void) {
    MCI_SET_PARMS tSet{};
    tSet.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    return mciSendCommandA(cdaudio.nDevice, MCI_SET, MCI_SET_TIME_FORMAT, &tSet);
}

// The result is written even when the command fails, so callers check the error before they use
// it. Flags decide whether nTrack counts: without MCI_TRACK the question concerns the disc as a
// whole.
static uint32 CDAudio_Status(uintptr_t bFlags, uint32 eItem, uint32 nTrack, uintptr_t* pnResult) {
    MCI_STATUS_PARMS tStatus{};
    tStatus.dwItem = eItem;
    tStatus.dwTrack = nTrack;
    uint32 nError = mciSendCommandA(cdaudio.nDevice, MCI_STATUS, bFlags, &tStatus);
    *pnResult = tStatus.dwReturn;
    return nError;
}

// Length and start of a track.
static uint32 CDAudio_TrackExtent(int32 nTrack, uintptr_t* pnLength, uintptr_t* pnStart) {
    uint32 nError = CDAudio_Status(MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_LENGTH, (uint32)nTrack, pnLength);
    if (nError) return nError;
    return CDAudio_Status(MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_POSITION, (uint32)nTrack, pnStart);
}

// Both ends are absolute positions on the disc in the current time format, not offsets into a
// track.
static uint32 CDAudio_PlayRange(uint32 nFrom, uint32 nTo, int32 isNotify) {
    MCI_PLAY_PARMS tPlay{};
    tPlay.dwFrom = nFrom;
    tPlay.dwTo = nTo;
    return mciSendCommandA(cdaudio.nDevice, MCI_PLAY, MCI_FROM | MCI_TO | (isNotify ? MCI_NOTIFY : 0), &tPlay);
}

// Asks in turn whether a disc is present, how many tracks it has and what type the track is. A
// failed command returns its MCI error, but a request that cannot be served returns 0, just as a
// started track does. The stored track changes only after the play command has succeeded.
uint32 CDAudio_PlayTrack(int32 nTrack, int32 isNotify) {
    if (!cdaudio.isAvailable) return 0;
    uintptr_t nValue = 0;
    uint32 nError = CDAudio_Status(MCI_STATUS_ITEM, MCI_STATUS_MEDIA_PRESENT, 0, &nValue);
    if (nError) return nError;
    if (!nValue) return 0;
    nError = CDAudio_Status(MCI_STATUS_ITEM, MCI_STATUS_NUMBER_OF_TRACKS, 0, &nValue);
    if (nError) return nError;
    if (nTrack < 0 || (uintptr_t)nTrack > nValue) return 0;
    nError = CDAudio_Status(MCI_STATUS_ITEM | MCI_TRACK, MCI_CDA_STATUS_TYPE_TRACK, (uint32)nTrack, &nValue);
    if (nError) return nError;
    if (nValue == MCI_CDA_TRACK_OTHER) return 0;
    if ((nError = CDAudio_SetMilliseconds()) != 0) return nError;
    uintptr_t nLength = 0, nStart = 0;
    if ((nError = CDAudio_TrackExtent(nTrack, &nLength, &nStart)) != 0) return nError;
    // The end is start plus length: a track at 60000 ms that lasts 180000 ms is played from 60000
    // to 240000.
    if ((nError = CDAudio_PlayRange((uint32)nStart, (uint32)(nStart + nLength), isNotify)) != 0) return nError;
    cdaudio.nTrack = nTrack;
    cdaudio.isPaused = 0;
    cdaudio.isNotify = isNotify;
    return 0;
}

uint32 CDAudio_Pause(void) {
    if (!cdaudio.isAvailable) return 0;
    uint32 nError = CDAudio_SetMilliseconds();
    if (nError) return nError;
    uintptr_t nPosition = 0;
    // The position is saved before the pause command because CDAudio_Resume issues a new play
    // command from it. The paused flag is set only when both commands have succeeded.
    if ((nError = CDAudio_Status(MCI_STATUS_ITEM, MCI_STATUS_POSITION, 0, &nPosition)) != 0) return nError;
    cdaudio.nPausedPosition = (uint32)nPosition;
    MCI_GENERIC_PARMS tGeneric{};
    if ((nError = mciSendCommandA(cdaudio.nDevice, MCI_PAUSE, 0, &tGeneric)) != 0) return nError;
    cdaudio.isPaused = 1;
    return 0;
}

uint32 CDAudio_Resume(void) {
    // Needs both a pause and a known track, since the track supplies the end of the range. A pause
    // made while no track was stored therefore resumes nothing.
    if (!cdaudio.isPaused || cdaudio.nTrack < 0) return 0;
    uint32 nError = CDAudio_SetMilliseconds();
    if (nError) return nError;
    uintptr_t nLength = 0, nStart = 0;
    if ((nError = CDAudio_TrackExtent(cdaudio.nTrack, &nLength, &nStart)) != 0) return nError;
    // Starts at the saved position but keeps the track's own end: paused at 100000 in a track from
    // 60000 to 240000, it plays 100000 to 240000.
    if ((nError = CDAudio_PlayRange(cdaudio.nPausedPosition, (uint32)(nStart + nLength), cdaudio.isNotify)) != 0)
        return nError;
    cdaudio.isPaused = 0;
    return 0;
}

uint32 CDAudio_Stop(void) {
    MCI_GENERIC_PARMS tGeneric{};
    uint32 nError = mciSendCommandA(cdaudio.nDevice, MCI_STOP, 0, &tGeneric);
    // Track and pause are forgotten even if the command failed, so a later Resume does nothing.
    cdaudio.nTrack = -1;
    cdaudio.isPaused = 0;
    return nError;
}

int32 CDAudio_GetPosition(void) {
    // Gives -1 when no track is stored or a command fails. Otherwise it is the position on the
    // disc, so CDAudio_GetTrackStart must be subtracted to get the time within the track.
    if (cdaudio.nTrack < 0 || CDAudio_SetMilliseconds() != 0) return -1;
    uintptr_t nPosition = 0;
    if (CDAudio_Status(MCI_STATUS_ITEM, MCI_STATUS_POSITION, 0, &nPosition) != 0) return -1;
    return (int32)nPosition;
}

// Does not need a playing track, only a device that answers; a negative number or a failed command
// gives -1.
int32 CDAudio_GetTrackStart(int32 nTrack) {
    if (nTrack < 0 || CDAudio_SetMilliseconds() != 0) return -1;
    uintptr_t nStart = 0;
    if (CDAudio_Status(MCI_STATUS_ITEM | MCI_TRACK, MCI_STATUS_POSITION, (uint32)nTrack, &nStart) != 0) return -1;
    return (int32)nStart;
}

int32 CDAudio_GetTrack(void) { return cdaudio.nTrack; }
int32 CDAudio_IsPaused(void) { return cdaudio.isPaused; }

void CDAudio_SetLineValue(int32 nChannel, uint32 nValue) {
    // Other channel numbers are ignored, and values above full scale are cut to it. The value is
    // stored even while the device is closed.
    if (nChannel < 0 || nChannel > 1) return;
    cdaudio.anLine[nChannel] = nValue > CDAUDIO_LINE_FULLSCALE ? CDAUDIO_LINE_FULLSCALE : nValue;
    if (cdaudio.isAvailable)
        cdaudio_SetVolume((float)(cdaudio.anLine[0] > cdaudio.anLine[1] ? cdaudio.anLine[0] : cdaudio.anLine[1]) /
                          CDAUDIO_LINE_FULLSCALE);
}
