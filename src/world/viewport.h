// Viewports and camera choice. A ViewportQTask draws the scene seen from one camera into a
// rectangle of the screen: on the draw event it computes its pixel rectangle, builds and activates
// its camera's transformation context, runs the pre-draw hooks, finds the camera's sector, has the
// world drawn, passes the draw event to its children and flushes the render queue.
//
// The camera is a CameraChoice record that every task able to provide a view offers its camera to
// each frame with a score; the best offer of the frame is kept (the later of equal ones).
//
// Limits: at most 8 viewports exist at once (one sort layer each) and at most 16 draw in a frame;
// 15 pre-draw hooks.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/renderqueue.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "task/qtask.h"
#include "world/cameracube.h"

struct World;

#define VIEWPORT_MAX_HOOKS 15
#define VIEWPORT_MAX_FRAME 16
#define VIEWPORT_SORT_LAYERS 8
#define VIEWPORT_NODE_LISTS 256
#define VIEWPORT_SORT_CAPACITY 17500  // entries of a viewport's sort buffer
#define CAMERA_DEFAULT_NEAR 409.6f
#define FIRSTPERSON_LIST_SIZE 256

struct CameraChoice {
    Matrix3 tOrientation;  // with its product count
    Vector3d tPosition;    // world units
    float vViewSlope;      // tangent of half the horizontal field of view
    float vNear;           // 409.6 after a reset; offers keep it
    float vVerticalFactor; // scales the pixel rectangle vertically about its centre
    float vScore;          // -1 after a reset and at a new frame's first offer
    int32 nFrame;          // the frame of the current choice
    int32 nOffers;
    QTask* ptSubject;      // whose camera won (the human whose view it is)
    float vTimeOfDay;      // hours
    int32 nCallerWord;
};

struct ViewportRect {
    float vLeft, vTop, vWidth, vHeight;
};

struct ViewportQTask {
    QTask tQTask;
    float vX0, vY0, vX1, vY1;  // fractions of the display's width and height
    float vFovFactor;          // multiplies the camera's view slope
    ViewportRect tPixels;      // whole pixels, computed at each draw
    World* ptWorld;
    CameraChoice* ptCamera;
    RenderView tView;
    TransContext tContext;
    CameraSectorRecord tSector;
    int32 anReserved[3];
    int32 nSortLayer;  // 0..7
    SortRenderList* ptSortList;  // the viewport's own: its transparent things, drawn after its world
    int32 isFogEnabled;
    int32 isDrawWorld;
};

typedef void (*ViewportPreDrawHook)(CameraChoice* ptCamera);

void ViewportQTask_RegisterTaskType(void);
void ViewportQTask_UnregisterTaskType(void);
uint16 ViewportQTask_GetType(void);
// The draw: what the draw event does (the event "Draw" of the draw tree, when it exists at
// registration, is linked to it).
void ViewportQTask_Draw(QTask* ptQTask);

ViewportQTask* Viewport_Create(QTask* ptParent, float vX0, float vY0, float vX1, float vY1, World* ptWorld,
                               CameraChoice* ptCamera, const int32* anReserved, float vFovFactor);
ViewportQTask* Viewport_GetCurrent(void);
World* Viewport_GetCurrentWorld(void);
CameraChoice* Viewport_GetCurrentCamera(void);
const ViewportRect* Viewport_GetCurrentRect(void);
int32 Viewport_GetFrameCount(void);
const ViewportRect* Viewport_GetFrameRect(int32 i);
CameraChoice* Viewport_GetFrameCamera(int32 i);
const ViewportRect* Viewport_GetRect(const ViewportQTask* ptViewport);
CameraChoice* Viewport_GetCamera(const ViewportQTask* ptViewport);
int32 Viewport_GetSortLayer(const ViewportQTask* ptViewport);
void Viewport_SetDrawWorld(ViewportQTask* ptViewport, int32 isOn);
int32 Viewport_GetDrawWorld(const ViewportQTask* ptViewport);
void Viewport_SetFog(ViewportQTask* ptViewport, int32 isOn);
int32 Viewport_GetFog(const ViewportQTask* ptViewport);
// The sort layer of the viewport being drawn (-1 outside a draw).
int32 Viewport_GetCurrentSortLayer(void);
// 1 when added; 0 when all 15 slots are used.
int32 Viewport_AddPreDrawHook(ViewportPreDrawHook pfHook);
// Frees the hook's slot (a module that unregisters leaves no hook behind).
void Viewport_RemovePreDrawHook(ViewportPreDrawHook pfHook);
// The number of viewports that exist.
int32 Viewport_GetCount(void);

void Camera_ResetCandidate(CameraChoice* ptCamera);
void Camera_OfferCandidate(CameraChoice* ptCamera, int32 nFrame, const Vector3d* ptPosition, const Matrix3* ptOrientation,
                           float vViewSlope, float vVerticalFactor, float vScore, QTask* ptSubject, float vTimeOfDay,
                           int32 nCallerWord);

// The engine hub's context event "FirstPerson" (-1 when it does not exist) and the first-person
// task list every offer sends it to (made with the viewport type).
int32 Camera_GetFirstPersonEvent(void);
struct QTaskList* Camera_GetFirstPersonList(void);
