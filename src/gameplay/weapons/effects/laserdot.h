// The laser dot: the small red square that a weapon's aiming laser, or the laser designator, puts
// where it meets a surface. Every weapon handler owns one (made without a parent at the handler's
// Create, deleted with it) and places it from its status display while the active weapon's laser
// is on; the player's HUD enables it only in first person, outside a reload and out of the water.
//
// A dot is a DynCubeObj in the world's always-drawn list (linked when first placed); its Enter, while
// it is visible and enabled and lies in front of the camera, copies its placement into its child,
// a polygon list of two triangles 10 cm across with the texture "laserdot.tga", and draws that.
// Every dot is in the list of laser dots (LaserDot_GetCount/LaserDot_Get) from Create to Delete.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/polylist.h"
#include "world/qobj.h"

#define LASERDOT_HALF_SIZE 204.8f  // 5 cm: the square is 10 cm across

struct LaserDot {
    DynCubeObj tObj;
    PolyListDynCubeObj* ptSquare;  // the child that draws it
    PolyListPolygon atPolygon[2];
    float aavCorner[4][3];  // in the dot's own frame: the square in its first two axes
    float avColour[3];
    int32 isEnabled;  // 1 at creation
    int32 isVisible;  // 0 at creation: the laser has met nothing yet
    Matrix3 tOrientation;  // its third axis is the surface's normal
    World* ptWorld;        // the world whose always-drawn list holds it, once placed
};

void LaserDot_RegisterTaskType(void);
void LaserDot_UnregisterTaskType(void);
uint16 LaserDot_GetTaskType(void);
// A new dot without a parent; null while the type is not registered.
LaserDot* LaserDot_New(void);
// The dot on the surface: at the point, its square facing along the normal.
void LaserDot_Place(LaserDot* ptDot, const Vector3d* ptPoint, const Vector3* ptNormal);
void LaserDot_SetVisible(LaserDot* ptDot, int32 isVisible);
void LaserDot_SetEnabled(LaserDot* ptDot, int32 isEnabled);
// The list of every dot, in creation order (null past the end).
int32 LaserDot_GetCount(void);
LaserDot* LaserDot_Get(int32 nIndex);
// The dots that would be drawn now: visible and enabled.
int32 LaserDot_CountShown(void);
