// The name tag and the radio label over another player's body, drawn with the body in the 3-D pass
// (its Enter event): a team mate of the local player whom the local player does not watch gets his
// name over his head within 150 m (or at any range through a zoomed view), and while he talks on
// the radio "RADIO" goes over him, or "RADIO:<name>" at the screen's edge when he is off screen.
// Only players taking part in the game (isInGame) get either. The names come from the session and
// the labels are drawn by the status screen, both above the gameplay layer: the slot record
// RemoteTagSlots below.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"

struct HumanRemote;
struct QTask;

#define HUMANREMOTE_TAG_RANGE 614400.0    // 150 m
#define HUMANREMOTE_HEAD_HEIGHT 8192.0    // the head point, 2 m above the position
#define HUMANREMOTE_BODY_HEIGHT 4096.0    // the body point, 1 m above

// SLOT(name, what an empty slot means, function type)
#define REMOTETAG_SLOTS(SLOT)                                                                                          \
    /* The session's name of the body's player, null when the body is no player's. */                                 \
    SLOT(pfGetName, "remote bodies carry no names", const char*(QTask* ptHuman))                                       \
    /* The local player's team in the session, -1 none. */                                                             \
    SLOT(pfGetLocalTeam, "the local player has no team mates", int32(void))                                           \
    /* The local player watches the body's player. */                                                                  \
    SLOT(pfIsSpectated, "the local player watches nobody", int(QTask* ptHuman))                                       \
    /* One line centred at a screen point (fractions of the screen) with its alpha (0 to 1). */                       \
    SLOT(pfDrawLabel, "no name tag or radio label is drawn", void(const char* zText, float x, float y, float vAlpha))

struct RemoteTagSlots {
    REMOTETAG_SLOTS(SLOT_FIELD)
};
// RemoteTag_GetSlots (never null), RemoteTag_InstallSlots and RemoteTag_RemoveSlots (the status
// screen's side), RemoteTag_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(RemoteTag, RemoteTagSlots);

// What the viewer knows of one projected point of the body.
struct RemoteTagPoint {
    float x, y;        // fractions of the screen
    float vDepth;      // in front of the camera when positive
    double vDistance;  // from the camera, world units
};

// Whether the name goes at that point: in front, within range or zoomed, inside the screen.
int HumanRemote_IsTagPoint(const RemoteTagPoint* ptPoint, int isZoomed);
// Whether the body gets a name tag at all: in the game, a team mate, not the one watched.
int HumanRemote_IsTagged(int isInGame, int isTeamMate, int isSpectated);

// The radio label of a countdown at the head point: its text (zName filled in when it goes to the
// edge), place and alpha; 0 while the countdown has run out.
struct RemoteRadioLabel {
    char zText[80];
    float x, y, vAlpha;
};
int HumanRemote_GetRadioLabel(int32 nTicks, int32 nTicksMax, const RemoteTagPoint* ptHead, const char* zName,
                              RemoteRadioLabel* ptOut);

// The body's labels for the active camera, then the body itself: the Enter handler.
void HumanRemote_DrawTags(HumanRemote* ptRemote);
void HumanRemote_EnterHandler(QTask* ptQTask, void* pxContext);
// Its marker on the mission computer's map ("DrawComputerObject"): only a team mate of the local
// player in the game, as a view cone (diamond, green) of the body's bounding radius. Linked to the
// type when the map computer's event exists.
void HumanRemote_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext);
void HumanRemote_LinkComputerObject(uint16 eType);
