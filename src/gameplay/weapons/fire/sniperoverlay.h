// The sniper-scope overlays: the pictures a scoped rifle's zoom shows while the owner looks
// through it. SniperOverlay is the common scope (frame, ring, posts and hairlines, a range readout,
// a compass tape and, for infrared scopes, the infravision frame); G36SniperOverlay,
// DragunovSniperOverlay and G11SniperOverlay are its children with reticles of their own;
// AugSniperOverlay draws its scope the same way but stands under the root type, without
// parameters or infravision.
//
// Life cycle. A zoom whose "Overlay QTaskType" names one of them creates the overlay under the
// owner's weapon handler when it zooms in (with its parameter task, a parentless SniperOverlay
// holding the weapon type's "Infrared on/off" tag) and deletes it when it zooms out. While it lives
// the handler places it each drawn frame (Weapon_PositionOverlay) and draws it ("StatusDisplay").
// A SniperOverlay (and its three children) holds both infravision flags at isInfrared for its life.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/transcontext.h"
#include "task/qtask.h"

struct ScreenText;

#define SNIPEROVERLAY_LETTERS 4
#define SNIPEROVERLAY_RANGE 4096000.0  // 1000 m

struct SniperOverlay {
    QTask tQTask;
    ScreenText* ptRangeText;  // null until the first drawing
    ScreenText* aptCompassLetter[SNIPEROVERLAY_LETTERS];  // "W", "N", "E", "S"
    int32 isInfrared;
    Vector3d tPosition;
    Vector3 tForward;
    Matrix3 tOrientation;
    TransContext tTransContext;
    int32 isTextTried;  // the texts' font was looked for (once: a missing font is not looked for again)
};

// The five scopes, in the order of their drawings.
enum SniperOverlayKind {
    SNIPEROVERLAY_COMMON,
    SNIPEROVERLAY_G36,
    SNIPEROVERLAY_DRAGUNOV,
    SNIPEROVERLAY_AUG,
    SNIPEROVERLAY_G11,
};

// One black line of a scope's reticle (the ring segments included), in screen pixels.
struct SniperOverlayLine {
    float vX0, vY0, vX1, vY1;
    float vThickness;
    uint32 nFlags;
};
#define SNIPEROVERLAY_MAX_LINES 112

// The lines the scope of that kind draws at W x H, in their order; the count.
int32 SniperOverlay_GetLines(int32 eKind, int32 W, int32 H, SniperOverlayLine* atOut, int32 nMax);
// The readout for a range in world units (isHit 0: nothing within 1000 m).
void SniperOverlay_FormatRange(char* zOut, int32 nSize, const char* zLabel, double vRange, int isHit);

// The start-up rows: each type with its sprites, constant and handlers; the children after
// SniperOverlay.
void SniperOverlay_RegisterTaskType(void);
void SniperOverlay_UnregisterTaskType(void);
void G36SniperOverlay_RegisterTaskType(void);
void G36SniperOverlay_UnregisterTaskType(void);
void DragunovSniperOverlay_RegisterTaskType(void);
void DragunovSniperOverlay_UnregisterTaskType(void);
void AugSniperOverlay_RegisterTaskType(void);
void AugSniperOverlay_UnregisterTaskType(void);
void G11SniperOverlay_RegisterTaskType(void);
void G11SniperOverlay_UnregisterTaskType(void);
uint16 SniperOverlay_GetTaskTypeID(void);
uint16 G36SniperOverlay_GetTaskTypeID(void);
uint16 DragunovSniperOverlay_GetTaskTypeID(void);
uint16 AugSniperOverlay_GetTaskTypeID(void);
uint16 G11SniperOverlay_GetTaskTypeID(void);

// The drawing of one frame at the renderer's screen size.
void SniperOverlay_Draw(SniperOverlay* ptOverlay, int32 eKind);
