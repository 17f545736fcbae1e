// The placed-model steps shared by doors, explodable objects, switches, terminals and cabinets.
// Callers pass their own fields; nothing is kept here.
#include "gameplay/objects/doors/placedmodel.h"

#include <cmath>
#include <cstring>

#include "render/mtp.h"
#include "sound/soundsys.h"
#include "world/modelobj.h"
#include "world/sector.h"
#include "world/world.h"

// Half the width of the strip in front of an object from which it is used: 0.75 m.
#define PLACEDMODEL_SIDE_LIMIT 3072.0

void PlacedModel_Init(RigidDynCubeObj* ptObject, const void* pxContext) {
    if (!pxContext) RigidDynCubeObj_InitInstance(ptObject, World_ptCurrentWorld);
}

LODVirModel* PlacedModel_Find(const char* zName, int32 nSize) {
    // The buffer starts as zeros and takes at most 63 bytes, so a 16-byte name that fills its
    // field still ends in a terminator.
    char z[64] = {};
    if (nSize > (int32)sizeof(z) - 1) nSize = (int32)sizeof(z) - 1;
    memcpy(z, zName, (size_t)nSize);
    return z[0] ? MTP_GetVirModel(z) : nullptr;
}

// The radius is read from the model selected now, so a model change has to come before this call.
void PlacedModel_Place(RigidDynCubeObj* ptObject, const Vector3d* ptPosition, int isInSector) {
    ModelObj* m = &ptObject->tModelObj;
    DynCubeObj* d = &m->tDynCubeObj;
    const float vRadius = RigidDynCubeObj_GetRadius(ptObject);
    // Without a world there is no octree or room to enter; the position is only stored for later.
    if (!m->ptWorld) {
        d->tQObj.tPosition = *ptPosition;
        return;
    }
    if (DynCubeObj_IsRegistered(d))
        World_MoveObject(m->ptWorld, d, ptPosition, vRadius);
    else
        World_AddObject(m->ptWorld, d, ptPosition, vRadius, ptObject->nRegisterKind);
    if (isInSector) Sector_ReaddObject(d, m->ptWorld, ptPosition);
}

// May be called for an object that was never placed: the octree step is skipped without a world or
// a registration. The room is left first, the reverse of placing.
void PlacedModel_Remove(RigidDynCubeObj* ptObject, int isInSector) {
    ModelObj* m = &ptObject->tModelObj;
    if (isInSector) Sector_RemoveObject(&m->tDynCubeObj);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
}

Vector3d PlacedModel_Point0(RigidDynCubeObj* ptObject) {
    Vector3d t;
    ModelObj_GetPointPosition(&ptObject->tModelObj, 0, &t);
    return t;
}

// The matrix is stored row by row, so a column is read in steps of three: axis 1 is made of
// elements 1, 4 and 7.
Vector3 PlacedModel_Axis(const Matrix3* ptOrientation, int32 i) {
    return Vector3{ptOrientation->avM[i], ptOrientation->avM[3 + i], ptOrientation->avM[6 + i]};
}

int PlacedModel_IsNear(const RigidDynCubeObj* ptObject, const GameActivateSearch* ptQuery) {
    const QObj* o = &ptObject->tModelObj.tDynCubeObj.tQObj;
    const double dx = ptQuery->tPosition.vX - o->tPosition.vX;
    const double dy = ptQuery->tPosition.vY - o->tPosition.vY;
    const double dz = ptQuery->tPosition.vZ - o->tPosition.vZ;
    // Squares are compared to save the root. A reach of 8192 and a radius of 4096 allow a distance
    // of 16384, which is 4 m.
    const double vReach = ptQuery->vMaxDistance + 2.0 * (double)o->vRadius;
    return dx * dx + dy * dy + dz * dz <= vReach * vReach;
}

int PlacedModel_OfferFront(RigidDynCubeObj* ptObject, const Vector3d* ptPoint, GameActivateSearch* ptQuery) {
    const Matrix3* o = &ptObject->tModelObj.tOrientation;
    const double dx = ptQuery->tPosition.vX - ptPoint->vX;
    const double dy = ptQuery->tPosition.vY - ptPoint->vY;
    const double dz = ptQuery->tPosition.vZ - ptPoint->vZ;
    const Vector3 a = PlacedModel_Axis(o, 0), b = PlacedModel_Axis(o, 1);
    // The offset from the point is projected on two axes: b tells how far in front the activator
    // stands, a how far to the side.
    const double vFront = dx * b.vX + dy * b.vY + dz * b.vZ;
    const double vSide = dx * a.vX + dy * a.vY + dz * a.vZ;
    // Written as negated tests so that a result that is not a number is refused as well.
    if (!(vFront > 0.0) || !(std::fabs(vSide) < PLACEDMODEL_SIDE_LIMIT)) return 0;
    return Math_VectorOp(ptPoint, ptQuery, &ptObject->tModelObj.tDynCubeObj.tQObj.tQTask);
}

QTask* PlacedModel_StartSound(const char* zName, int32 nSize, QTask* ptOwner, const Vector3d* ptPosition) {
    char z[64] = {};
    if (nSize > (int32)sizeof(z) - 1) nSize = (int32)sizeof(z) - 1;
    memcpy(z, zName, (size_t)nSize);
    // An empty name is an object without a sound, not an error, so no task is made.
    if (!z[0]) return nullptr;
    QTask* ptSound = SoundSys_CreateSound(z, ptOwner);
    if (!ptSound) return nullptr;
    const double av[3] = {ptPosition->vX, ptPosition->vY, ptPosition->vZ};
    Sound_SetPosition(ptSound, av);
    return ptSound;
}
