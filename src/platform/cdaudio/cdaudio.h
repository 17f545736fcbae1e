// CD audio as the music module commands it (the multimedia command interface's CD-audio device),
// without a drive: the "disc" is a folder of music track files (WAV or MP3; track n is the n-th
// such file in name order, letter case ignored), played through the sound library's streams. There
// is a disc when the folder holds at least one track; every track is audio. Times are milliseconds;
// track n starts at (n - 1) x CDAUDIO_TRACK_SPAN on the disc, so a position names its track without
// the lengths of the others. A track file that does not decode is a silent track of length 0.
// Main thread only; one device at a time.
#pragma once

#include <cstdint>

#include "platform/miles/miles.h"

typedef uint32_t MCIDEVICEID;
typedef uint32_t MCIERROR;

// Commands.
#define MCI_OPEN 0x0803
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_STOP 0x0808
#define MCI_PAUSE 0x0809
#define MCI_SET 0x080D
#define MCI_STATUS 0x0814

// Flags.
#define MCI_NOTIFY 0x00000001
#define MCI_WAIT 0x00000002
#define MCI_FROM 0x00000004
#define MCI_TO 0x00000008
#define MCI_TRACK 0x00000010
#define MCI_STATUS_ITEM 0x00000100
#define MCI_SET_TIME_FORMAT 0x00000400

// Status items and answers.
#define MCI_STATUS_LENGTH 0x00000001
#define MCI_STATUS_POSITION 0x00000002
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003
#define MCI_STATUS_MEDIA_PRESENT 0x00000005
#define MCI_CDA_STATUS_TYPE_TRACK 0x00004001
#define MCI_CDA_TRACK_AUDIO 1088
#define MCI_CDA_TRACK_OTHER 1089
#define MCI_FORMAT_MILLISECONDS 0

// Errors (0 is success).
#define MCIERR_INVALID_DEVICE_ID 257
#define MCIERR_UNRECOGNIZED_COMMAND 261
#define MCIERR_OUTOFRANGE 263
#define MCIERR_DEVICE_OPEN 265
#define MCIERR_BAD_TIME_FORMAT 293

// Where a track begins on the "disc": one hour per track.
#define CDAUDIO_TRACK_SPAN 3600000u

struct MCI_OPEN_PARMS {
    uintptr_t dwCallback;
    MCIDEVICEID wDeviceID;         // out
    const char* lpstrDeviceType;   // "cdaudio"
    const char* lpstrElementName;  // the folder of the track files
    HDIGDRIVER ptDriver;           // the sound driver the tracks play through
};
struct MCI_GENERIC_PARMS {
    uintptr_t dwCallback;
};
struct MCI_SET_PARMS {
    uintptr_t dwCallback;
    uint32_t dwTimeFormat;
    uint32_t dwAudio;
};
struct MCI_STATUS_PARMS {
    uintptr_t dwCallback;
    uintptr_t dwReturn;
    uint32_t dwItem;
    uint32_t dwTrack;
};
struct MCI_PLAY_PARMS {
    uintptr_t dwCallback;
    uint32_t dwFrom;
    uint32_t dwTo;
};

// One command to the device; 0 or an MCIERR_ code.
MCIERROR mciSendCommandA(MCIDEVICEID nDevice, uint32_t eMessage, uintptr_t bFlags, void* pxParams);

// The device's output volume, 0..1 (the mixer line of CD audio).
void cdaudio_SetVolume(float vVolume);
