// The level side of the mission computer's map: the drawing pass (ComputerObject) that asks the
// level's objects to draw their markers, the designer's highlights (ComputerHilight), the square
// the map may show (DefineComputerLimit), and the marker-drawing functions the objects' handlers
// use. The map page (menus/computer) creates the pass under itself and reads the limit.
//
// Records. ComputerDrawRecord travels with "DrawComputerObject" and "DrawCameraCone": the map view
// (origin, axes, zoom) set by the pass, the object's position, orientation and size set by the
// object's handler, and its marker (sprite, shape, colour, texts). The map frame of a vector is
// its dot products with the axes matrix's columns; ComputerObject_WorldToMap uses the rows.
//
// Drawing goes through ComputerDrawTarget: the renderer's 2-D calls by default; tests put a
// recorder there.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct Font;
struct QTaskList;

#define MARKER_NONE (-1)
#define MARKER_BOX 0
#define MARKER_TRIANGLE 1
#define MARKER_LARGE_TRIANGLE 2
#define MARKER_DIAMOND 3
#define MARKER_COLOR_NONE (-1)
#define MARKER_COLOR_RED 0
#define MARKER_COLOR_YELLOW 1
#define MARKER_COLOR_GREEN 2
#define MARKER_COLOR_LIGHT_GREEN 3
#define MARKER_COLOR_BLUE 4
#define COMPUTEROBJECT_COLOURS 6
#define COMPUTEROBJECT_DEPTH 532.48f
#define COMPUTEROBJECT_MIN_SIZE 3072.0f  // 0.75 m
#define COMPUTERHILIGHT_MAX 32
#define COMPUTERHILIGHT_MAX_IDS 64

// Group flags of a pass.
#define COMPUTEROBJECT_HUMANS 1
#define COMPUTEROBJECT_VEHICLES 2
#define COMPUTEROBJECT_HILIGHTS 4
#define COMPUTEROBJECT_CAMERAS 8
#define COMPUTEROBJECT_NOTIFY 16

struct ComputerDrawRecord {
    const Vector3d* ptOrigin;
    const Matrix3* ptAxes;
    float vZoom;
    const Vector3d* ptPosition;
    const Matrix3* ptOrientation;
    float vSize;
    const Font* ptSprite;
    int32 eShape;
    int32 eColour;
    const char* zTitle;
    const char* zInfo;
    int32 nDetail;       // the map's detail level
    float vScreenWidth;  // the map screen
    float vScreenHeight;
    QTask* ptPickedCamera;  // the lens the map picked last (its cone is shown), or none
};

// What the markers are drawn with.
struct ComputerDrawTarget {
    void (*pfSpriteRect)(const Font* ptSprite, int32 nFrame, float vX, float vY, float vR, float vG, float vB,
                         float vA, float vZ, uint32 nFlags);
    void (*pfPolyline)(int32 nPoints, const float* avPoints, float vX, float vY, float vZ, float vR, float vG,
                       float vB, float vA, float vAngle, float vScaleX, float vScaleY, uint32 nFlags);
    // Corners in the order c - au - bv, c + au - bv, c - au + bv, c + au + bv (x, y pairs).
    void (*pfSpriteQuad)(const Font* ptSprite, const float* avCorners, float vR, float vG, float vB, float vA,
                         float vZ, uint32 nFlags);
    // Three screen points (x, y pairs) of one cone triangle.
    void (*pfTriangle)(const float* avPoints, float vZ, uint32 nFlags);
    void (*pfLabel)(const char* zText, float vX, float vY, float vZ);
};
// The map computer's sprites this side draws: its 20 marker sprites by name, and the two camera
// markers. The map page hands over its look-up; without one there are none.
enum { COMPUTEROBJECT_SPRITE_CAMERA_ON, COMPUTEROBJECT_SPRITE_CAMERA_OFF };
#define COMPUTEROBJECT_MARKER_SPRITES 20
extern const char* const ComputerObject_azMarkerSprites[COMPUTEROBJECT_MARKER_SPRITES];
typedef const Font* (*ComputerSpriteLookup)(const char* zName);
void ComputerObject_SetSpriteLookup(ComputerSpriteLookup pfLookup);
const Font* ComputerObject_GetMarkerSprite(const char* zName);
const Font* ComputerObject_GetMapSprite(int32 eWhich);
// How the renderer's target writes a label (text key, screen point, depth): the map page hands over
// its own, which looks the key up and draws it with the map's font; without one labels are not drawn.
typedef void (*ComputerLabelWriter)(const char* zKey, float vX, float vY, float vZ);
void ComputerObject_SetLabelWriter(ComputerLabelWriter pfWriter);
// Null restores the renderer's calls.
void ComputerObject_SetDrawTarget(const ComputerDrawTarget* ptTarget);
const ComputerDrawTarget* ComputerObject_GetDrawTarget(void);

// The pass: a task whose "Draw" sends the events to the groups of its flag word.
struct ComputerObject {
    QTask tQTask;
    uint32 bGroups;
};

void ComputerObject_RegisterTaskType(void);
void ComputerObject_UnregisterTaskType(void);
uint16 ComputerObject_GetTaskType(void);
QTask* ComputerObject_New(QTask* ptParent, uint32 bGroups);
uint16 ComputerObject_GetDrawEvent(void);
uint16 ComputerObject_GetConeEvent(void);
// The colour of a marker colour 0..5 (red, green, blue on 0..255); 0 for -1 and for any value
// outside the table (nothing is drawn then).
int ComputerObject_GetColour(int32 eColour, float* avRGB);
// One pass over the groups with the map view (the screen size and detail in the record).
void ComputerObject_DrawPass(uint32 bGroups, ComputerDrawRecord* ptRecord);

// The marker functions of the objects' handlers.
void ComputerObject_DrawMarker(ComputerDrawRecord* ptRecord);
void ComputerObject_DrawCameraCone(ComputerDrawRecord* ptRecord);
void ComputerObject_DrawLabel(ComputerDrawRecord* ptRecord);
// The map-screen point and depth of a world position (rows of the axes; no clamp).
void ComputerObject_WorldToMap(const ComputerDrawRecord* ptRecord, const Vector3d* ptPoint, float* pvX, float* pvY,
                               float* pvDepth);
// The map-screen point of a point in the map frame; with isClamp kept inside the screen margins.
void ComputerObject_MapProject(const ComputerDrawRecord* ptRecord, const float* avPoint, int isClamp, float* pvX,
                               float* pvY);
// A world vector in the map frame (the columns of the axes).
void ComputerObject_ToMapFrame(const ComputerDrawRecord* ptRecord, const Vector3d* ptPoint, float* avOut);
// The ground below (or above) the record's position; the position itself when nothing is hit.
Vector3d ComputerObject_GroundPoint(const ComputerDrawRecord* ptRecord);

// ---- highlights -------------------------------------------------------------------------------
struct ComputerHilight {
    QTask tQTask;  // EditorRigidObj adds no fields
    Vector3d tPosition;                 // "Position"
    LevelExpression tHilightExpression;  // "Hilight"
    char* zSpriteName;                  // "Click to select sprite" (heap, owned)
    char zTaskIds[256];                 // "TaskID"
    int32 nTaskIds;
    int32 anTaskIds[COMPUTERHILIGHT_MAX_IDS];
    const Font* ptSprite;
    char zMarkerMesh[32];               // "Marker mesh"
    int32 eShape;
    char zMarkerColour[32];             // "Marker color"
    int32 eColour;
    char zTitle[256];                   // "Title text resource"
    char zInfo[256];                    // "Info text resource"
    int32 nObjective;                   // "Objective"
    int32 isHilight;
};
void ComputerHilight_RegisterTaskType(void);
void ComputerHilight_UnregisterTaskType(void);
uint16 ComputerHilight_GetTypeId(void);
QTaskList* ComputerHilight_GetList(void);
// Parses a "TaskID" text into at most nMax ids; the count.
int32 ComputerHilight_ParseTaskIds(const char* zText, int32* anIds, int32 nMax);
// The number of highlights with the key; the first one's object position into *ptFirst, later
// ones into *ptSecond.
int32 ComputerHilight_GetPositionsByKey(int32 nKey, Vector3d* ptFirst, Vector3d* ptSecond);
void ComputerHilight_PlaceAbove(Vector3d* ptObject, const Vector3d* ptPosition);
// Names the highlight's map marker by its number in the marker sprite table (19 the C4 charge);
// a number outside the table leaves it without one.
void ComputerHilight_SetMarkerName(ComputerHilight* ptHilight, int32 nMarker);

// ---- the map's limit ------------------------------------------------------------------------
void DefineComputerLimit_RegisterTaskType(void);
void DefineComputerLimit_UnregisterTaskType(void);
uint16 DefineComputerLimit_GetTaskType(void);
// The limit square: centre and half side in world units; 0 without a limit (the whole level).
int DefineComputerLimit_Get(double* pvCentreX, double* pvCentreY, double* pvHalfSize);
