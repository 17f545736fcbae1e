// Placed models: the few steps every placed model object of the doors and the usable objects
// repeats - finding a model by its name, standing in the octree and in its room with the model's
// radius, the front-and-side test of an activation point, and a sound started at the object.
// Main thread only; no state of its own.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "game/gameservices.h"
#include "world/rigidmodelobj.h"

// Create: a placed object made by an object file (no creation record) starts as a rigid object
// of the current world without a model; one made from a record was set up by its base type.
void PlacedModel_Init(RigidDynCubeObj* ptObject, const void* pxContext);
// The model of a name held in a fixed field of nSize bytes (not always terminated), null for an
// empty name or a name that names no model.
LODVirModel* PlacedModel_Find(const char* zName, int32 nSize);
// In the octree at ptPosition with the model's radius (moved when already in it), then back into
// the room that holds the position, or out of every room for an object outside.
void PlacedModel_Place(RigidDynCubeObj* ptObject, const Vector3d* ptPosition, int isInSector);
// Out of its room and the octree.
void PlacedModel_Remove(RigidDynCubeObj* ptObject, int isInSector);
// The cheap first test of an activation offer: the activator is within its reach of the object's
// bounding sphere, doubled (a model's points lie about it). Most objects of the list are far from
// any activator; this keeps their cost to one read of their position.
int PlacedModel_IsNear(const RigidDynCubeObj* ptObject, const GameActivateSearch* ptQuery);
// The shared test of an object used from its front: the activator stands in front of the point
// (positive along the model's second axis) and less than 0.75 m to the side along its first; then
// the point is offered with Math_VectorOp. 1 when it was taken.
int PlacedModel_OfferFront(RigidDynCubeObj* ptObject, const Vector3d* ptPoint, GameActivateSearch* ptQuery);
// A sound task of the name under ptOwner, placed at ptPosition; null when there is none.
QTask* PlacedModel_StartSound(const char* zName, int32 nSize, QTask* ptOwner, const Vector3d* ptPosition);
// The world position of model point 0, the activation point of most placed objects (a placed model
// is a rigid model object: no look-up of its kind).
Vector3d PlacedModel_Point0(RigidDynCubeObj* ptObject);
// Column i of the model's orientation (its local axis i in world axes).
Vector3 PlacedModel_Axis(const Matrix3* ptOrientation, int32 i);
