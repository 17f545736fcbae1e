// Area activation: an invisible oriented box that a level designer places to watch who is inside.
// Each tick it counts the objects that meet its criteria (the player, any human, a sidekick, the
// camera, a vehicle, one of eight numbered humans) and publishes the count as nActive, which level
// scripts read as "<name>.nActive" and which is saved with the game. The criteria are named bits
// registered by the modules that own them, each with a counting function; their names become
// script constants, so a level states its criteria as an expression of constants.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

// Table entries: bits 0 to 30.
#define AREAACTIVATE_MAX_CRITERIA 31

struct AreaActivate {
    QTask tQTask;
    Vector3d tPosition;        // centre of the box ("Position")
    Matrix3 tOrientation;      // the box's axes as rows ("Orientation")
    float avHalfDimensions[3]; // derived
    float avDimensions[3];     // full size along the axes ("Dimensions"), 4096 each at creation
    int32 nActive;
    uint32 nCriteriaMask;
    char* zCriteria;           // the criteria expression ("Criteria"), null when empty
    uint8 isScriptSymbolsRegistered;
    uint8 isKeepActive;        // the tick does not overwrite nActive
    int32 nClientID;           // reported by the last criterion that found something
    Vector3d tBoxMin, tBoxMax; // the axis-aligned box around the oriented one
};

// The record a criterion's counting function fills: the number of matching objects inside the
// area and, with it, a client id.
struct AreaActivateCount {
    AreaActivate* ptArea;
    int32 nCount;
    int32 nClientID;
};
typedef void (*AreaActivateCriteriaFunction)(AreaActivateCount* ptCount);

void AreaActivate_RegisterTaskType(void);
void AreaActivate_UnregisterTaskType(void);
uint16 AreaActivate_GetTaskType(void);
uint16 AreaActivate_GetEvent(void);

// Takes the first free entry, defines the name as the script constant 1 << entry and returns that
// bit; fatal "Unable to register AreaActivate criteria" when all 31 are used.
uint32 AreaActivate_RegisterCriteria(const char* zName, AreaActivateCriteriaFunction pfCount);
// Frees the entry of the lowest set bit and removes its constant.
void AreaActivate_UnregisterCriteria(uint32 nBit);

// The point lies within the box on every axis (the faces count as inside).
int AreaActivate_IsPointInside(const Vector3d* ptPoint, const AreaActivate* ptArea);
uint32 AreaActivate_GetCriteriaMask(const AreaActivate* ptArea);
int32 AreaActivate_GetActive(const AreaActivate* ptArea);
AreaActivate* AreaActivate_SetActive(AreaActivate* ptArea, int32 nClientID, int32 nCount);
void AreaActivate_SetKeepActive(AreaActivate* ptArea, uint8 isKeep);
