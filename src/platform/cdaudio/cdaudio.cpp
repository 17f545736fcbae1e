// CD audio from a folder of track files: the device lists the folder at its opening, and opens a
// track's stream when the track is first asked about (its length needs the decoded file), keeping
// the one stream of the track last used.
#include "platform/cdaudio/cdaudio.h"

#include <strings.h>

#include <cstring>

#include <string>
#include <vector>

#include "platform/hostfs/hostfs.h"

// Plays a folder of sound files as if it were an audio CD, driven by device commands. Opening
// builds the track list, and the other commands are refused until then; status and play requests
// turn track numbers and disc positions into one another and fetch the stream through a common
// loader. That loader holds a single stream, so asking for another track closes the one before.
// Stop and close both drop the stream, while the volume stays and is applied to the next one.
static struct {
    bool isOpen;
    HDIGDRIVER ptDriver;
    std::vector<std::string>* pazTracks;  // host paths, in track order
    int32_t iLoaded;                      // track of ptStream (from 1), 0 = none
    HSTREAM ptStream;
    float vVolume = 1.0f;
} cdaudio;

// The one device number that opening hands out; the other commands must bring it back.
static const MCIDEVICEID CDAUDIO_DEVICE = 1;

// The length must exceed 4 so that something stands before the extension: "a.wav" is a track, a
// file named just ".wav" is not.
static bool CDAudio_IsTrackFile(const char* zName) {
    size_t n = strlen(zName);
    return n > 4 && (strcasecmp(zName + n - 4, ".wav") == 0 || strcasecmp(zName + n - 4, ".mp3") == 0);
}

// The context pairs the folder's path with the list to fill. Tracks are numbered in the order in
// which the entries arrive here.
static void CDAudio_ListCallback(const HostFsEntry* ptEntry, void* pxContext) {
    auto* pz = static_cast<std::pair<std::string, std::vector<std::string>*>*>(pxContext);
    if (!ptEntry->isDirectory && CDAudio_IsTrackFile(ptEntry->zName))
        pz->second->push_back(pz->first + "/" + ptEntry->zName);
}

static void CDAudio_Unload(void) {
    if (cdaudio.ptStream) AIL_close_stream(cdaudio.ptStream);
    cdaudio.ptStream = nullptr;
    // The number has to be cleared with the stream, or CDAudio_Load would take the closed track
    // for the loaded one and return null.
    cdaudio.iLoaded = 0;
}

// The stream of track n (from 1), opened when needed; null for a track that does not decode.
static HSTREAM CDAudio_Load(int32_t nTrack) {
    // This also answers for a track that failed to open: its number is kept with a null stream, so
    // the file is not tried again until something unloads it.
    if (cdaudio.iLoaded == nTrack) return cdaudio.ptStream;
    CDAudio_Unload();
    cdaudio.iLoaded = nTrack;
    // The index is not checked here; callers make sure that the track lies between 1 and the track
    // count.
    cdaudio.ptStream = AIL_open_stream(cdaudio.ptDriver, (*cdaudio.pazTracks)[(size_t)nTrack - 1].c_str(), 0);
    if (cdaudio.ptStream) AIL_set_stream_volume_pan(cdaudio.ptStream, cdaudio.vVolume, 0.5f);
    return cdaudio.ptStream;
}

// Measuring a track loads it, which closes the stream of a different track. The total stays 0 when
// there is no stream.
static uint32_t CDAudio_TrackLength(int32_t nTrack) {
    HSTREAM ptStream = CDAudio_Load(nTrack);
    int32_t nTotal = 0;
    if (ptStream) AIL_stream_ms_position(ptStream, &nTotal, nullptr);
    return (uint32_t)nTotal;
}

static int32_t CDAudio_TrackCount(void) { return (int32_t)cdaudio.pazTracks->size(); }

static MCIERROR CDAudio_Status(uintptr_t bFlags, MCI_STATUS_PARMS* ptStatus) {
    int32_t nTrack = (int32_t)ptStatus->dwTrack;
    bool isTrack = (bFlags & MCI_TRACK) != 0;
    // The track number is read as meaningful only with MCI_TRACK, so a query about the whole disc
    // may leave it unset.
    if (isTrack && (nTrack < 1 || nTrack > CDAudio_TrackCount())) return MCIERR_OUTOFRANGE;
    switch (ptStatus->dwItem) {
        case MCI_STATUS_MEDIA_PRESENT: ptStatus->dwReturn = CDAudio_TrackCount() > 0; return 0;
        case MCI_STATUS_NUMBER_OF_TRACKS: ptStatus->dwReturn = (uintptr_t)CDAudio_TrackCount(); return 0;
        case MCI_CDA_STATUS_TYPE_TRACK:
            if (!isTrack) return MCIERR_OUTOFRANGE;
            ptStatus->dwReturn = MCI_CDA_TRACK_AUDIO;
            return 0;
        case MCI_STATUS_LENGTH:
            if (!isTrack) return MCIERR_OUTOFRANGE;
            ptStatus->dwReturn = CDAudio_TrackLength(nTrack);
            return 0;
        case MCI_STATUS_POSITION:
            if (isTrack) {
                // Track 3 begins at 2 x 3600000 = 7200000.
                ptStatus->dwReturn = (uintptr_t)(nTrack - 1) * CDAUDIO_TRACK_SPAN;
            } else {
                // Without a track the answer is the current place on the disc: 1500 ms into track
                // 2 gives 3600000 + 1500 = 3601500, and with nothing loaded it is 0.
                int32_t nNow = 0;
                if (cdaudio.ptStream) AIL_stream_ms_position(cdaudio.ptStream, nullptr, &nNow);
                uint32_t nStart = cdaudio.iLoaded > 0 ? (uint32_t)(cdaudio.iLoaded - 1) * CDAUDIO_TRACK_SPAN : 0;
                ptStatus->dwReturn = nStart + (uint32_t)nNow;
            }
            return 0;
        default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

// Plays from a disc position to the end of its track (a "to" inside the track is not kept: the
// music module always asks for whole tracks).
static MCIERROR CDAudio_Play(uintptr_t bFlags, const MCI_PLAY_PARMS* ptPlay) {
    uint32_t nFrom = (bFlags & MCI_FROM) ? ptPlay->dwFrom : 0;
    // The quotient names the track and the remainder the place in it: 7205000 is track 3 at 5000
    // ms. Without MCI_FROM the position is 0, the start of track 1.
    int32_t nTrack = (int32_t)(nFrom / CDAUDIO_TRACK_SPAN) + 1;
    if (nTrack > CDAudio_TrackCount()) return MCIERR_OUTOFRANGE;
    HSTREAM ptStream = CDAudio_Load(nTrack);
    if (!ptStream) return 0;  // a track that does not decode is silence
    // The position is set before the pause is lifted, so that no sound from the old position is
    // heard.
    AIL_set_stream_ms_position(ptStream, (int32_t)(nFrom % CDAUDIO_TRACK_SPAN));
    AIL_pause_stream(ptStream, 0);
    return 0;
}

MCIERROR mciSendCommandA(MCIDEVICEID nDevice, uint32_t eMessage, uintptr_t bFlags, void* pxParams) {
    // Opening is handled ahead of the device check because the caller has no device number yet.
    if (eMessage == MCI_OPEN) {
        auto* ptOpen = static_cast<MCI_OPEN_PARMS*>(pxParams);
        if (cdaudio.isOpen) return MCIERR_DEVICE_OPEN;
        if (!ptOpen || !ptOpen->ptDriver) return MCIERR_INVALID_DEVICE_ID;
        cdaudio.pazTracks = new std::vector<std::string>();
        char zDir[4096];
        const char* zFolder = ptOpen->lpstrElementName ? ptOpen->lpstrElementName : "music";
        // A folder that is not found still opens the device, with an empty list;
        // MCI_STATUS_MEDIA_PRESENT then answers 0.
        if (HostFs_FindPath(zDir, sizeof zDir, zFolder)) {
            std::pair<std::string, std::vector<std::string>*> tContext(zDir, cdaudio.pazTracks);
            HostFs_List(zDir, CDAudio_ListCallback, &tContext);
        }
        cdaudio.ptDriver = ptOpen->ptDriver;
        cdaudio.isOpen = true;
        cdaudio.iLoaded = 0;
        cdaudio.ptStream = nullptr;
        ptOpen->wDeviceID = CDAUDIO_DEVICE;
        return 0;
    }
    if (!cdaudio.isOpen || nDevice != CDAUDIO_DEVICE) return MCIERR_INVALID_DEVICE_ID;
    switch (eMessage) {
        case MCI_CLOSE:
            CDAudio_Unload();
            delete cdaudio.pazTracks;
            cdaudio.pazTracks = nullptr;
            cdaudio.isOpen = false;
            return 0;
        case MCI_SET: {
            auto* ptSet = static_cast<MCI_SET_PARMS*>(pxParams);
            // Positions are computed in milliseconds throughout, so another time format is
            // refused; other settings are accepted without effect.
            if ((bFlags & MCI_SET_TIME_FORMAT) && ptSet && ptSet->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
                return MCIERR_BAD_TIME_FORMAT;
            return 0;
        }
        case MCI_STATUS:
            if (!pxParams) return MCIERR_OUTOFRANGE;
            return CDAudio_Status(bFlags, static_cast<MCI_STATUS_PARMS*>(pxParams));
        case MCI_PLAY: {
            // Without parameters the zeroed defaults play from position 0.
            MCI_PLAY_PARMS tDefault{};
            return CDAudio_Play(bFlags, pxParams ? static_cast<MCI_PLAY_PARMS*>(pxParams) : &tDefault);
        }
        case MCI_PAUSE:
            if (cdaudio.ptStream) AIL_pause_stream(cdaudio.ptStream, 1);
            return 0;
        case MCI_STOP:
            // Stopping forgets the position too: a status query afterwards gives 0, whereas
            // MCI_PAUSE keeps the stream and its place.
            CDAudio_Unload();
            return 0;
        default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

// The clamped value is stored even with no stream open, because CDAudio_Load applies it to each
// stream it opens.
void cdaudio_SetVolume(float vVolume) {
    cdaudio.vVolume = vVolume < 0.0f ? 0.0f : (vVolume > 1.0f ? 1.0f : vVolume);
    if (cdaudio.ptStream) AIL_set_stream_volume_pan(cdaudio.ptStream, cdaudio.vVolume, 0.5f);
}
