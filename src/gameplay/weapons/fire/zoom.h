// Sights: the `Zoom` fire type of every scope and binocular, the `ThermoSight` (a zoom that also
// turns the game's infravision on) and `ZoomOverlay` (the parameter record of a sight overlay: a
// sprite name).
//
// A pull of a sight's trigger toggles its owner's view between normal and zoomed; zoom steps
// divide or multiply the view's target field of view by the step factor between the two limits,
// and the view moves there in three ticks. A zoom with an overlay type shows that overlay under the
// weapon handler while zoomed (on the machine of the player who zooms). A reload resets the view's
// field of view but leaves the overlay until the sight is toggled.
//
// The game's infravision flag is one word for the whole game (the thermal sights and the scopes
// set it; the binocular overlay and the drawing of humans read it), apart from the renderer's.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct QReference;

#define ZOOM_SOUND_SIZE 32

struct Zoom {
    QTask tQTask;
    float vTanMinFOV, vTanMaxFOV;  // tangents of the half angles, from the two limits
    float vMinFOV;                 // degrees, 5
    float vMaxFOV;                 // degrees, 90
    float vZoomStep;               // 2
    float vBreathStand, vBreathCrouch, vBreathFlat;  // degrees, held for the view
    uint8 isSoundLooped;
    char zSound[ZOOM_SOUND_SIZE];
    int32 eOverlayType;       // task type of the overlay; 512 = none
    int32 eOverlayTypeInUse;  // type of the overlay parameter task
    QReference* ptOverlayParameters;
};

#define ZOOMOVERLAY_SPRITE_SIZE 256
struct ZoomOverlay {
    QTask tQTask;
    char zSpriteFilename[ZOOMOVERLAY_SPRITE_SIZE];
};

// ---- registration (start-up rows) -----------------------------------------------------------------
void Zoom_RegisterTaskType(void);
void Zoom_UnregisterTaskType(void);
void ThermoSight_RegisterTaskType(void);
void ThermoSight_UnregisterTaskType(void);
void ZoomOverlay_RegisterTaskType(void);
void ZoomOverlay_UnregisterTaskType(void);
uint16 Zoom_GetTaskType(void);
uint16 ThermoSight_GetTaskType(void);
uint16 ZoomOverlay_GetTaskType(void);

// ---- a watched player's sight ----------------------------------------------------------------------
// A dead player who watches another through his eyes sees what he sees: while the watched human's
// sight is zoomed with an overlay, that overlay is shown under his weapon handler on this machine
// too (it is not made for another player's zoom otherwise). Null (or isShown 0) takes off the
// overlay made for the last watched human; the watched player's own toggle also takes it off.
void Zoom_ShowWatchedOverlay(QTask* ptOwner, int isShown);
// The overlay made for a watched human, or null.
QTask* Zoom_GetWatchedOverlay(void);

// ---- the game's infravision flag ------------------------------------------------------------------
int32 Zoom_IsInfravisionOn(void);
void Zoom_SetInfravision(int32 isOn);
