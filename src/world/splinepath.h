// Spline paths: a level object whose node children (position, orientation, tangent, speed in km/h)
// make a Hermite path, and guides that move another object along such a path tick by tick, at the
// node speeds interpolated along each segment.
#pragma once

#include "base/matrix3.h"
#include "base/quaternion.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/qobj.h"

#define SPLINEPATH_MAX_NODES 100
#define SPLINEPATH_SUBLENGTHS 10
#define SPLINEPATH_MAX_GUIDES 100
// Guide flag: the guide moves its object at every Run.
#define SPLINEPATHGUIDE_RUNNING 0x01

struct SplinePathNodeQTask;

struct SplinePathDynCubeObj {
    DynCubeObj tDynCubeObj;
    SplinePathNodeQTask* aptNode[SPLINEPATH_MAX_NODES];
    int32 nNodes;
    int32 isShowInEditor;
};

struct SplinePathNodeQTask {
    QTask tQTask;
    Vector3d tPosition;
    Matrix3 tOrientation;
    Quaternion tRotation;  // the orientation with its vector part negated, and its count
    Vector3d vTangent;
    float vSpeed;          // km/h, never negative
    float vTimeFromStart;  // seconds from the first node
    float vLength;         // arc length of the segment starting here (0 on the last node)
    float avSubLength[SPLINEPATH_SUBLENGTHS];
    uint8 isFreeOrientation;
    uint8 isComputedTangent;
};

struct SplinePathGuideQTask {
    QTask tQTask;
    int32 nPathID;    // level task id, -1 for none
    int32 nObjectID;  // level task id, -1 for none
    int32 nCurrentSegment;
    uint32 nFlags;
    int32 isLooping;
    int32 isRunFromStart;
    uint8 isSymbolsRegistered;
    double vSpeed;     // speed factor on the node speeds
    double vPosition;  // nCurrentSegment + vT
    float vT;          // 0 to 1 within the current segment
    float vSpeedFactor;
    float vStartPosition;  // fraction of the path length where the guide starts
};

// Both types of the path (the path and its nodes), and the guide.
void SplinePathDynCubeObj_RegisterTaskType(void);
void SplinePathDynCubeObj_UnregisterTaskType(void);
void SplinePathGuideQTask_RegisterTaskType(void);
void SplinePathGuideQTask_UnregisterTaskType(void);
uint16 SplinePathDynCubeObj_GetType(void);
uint16 SplinePathNodeQTask_GetType(void);
uint16 SplinePathGuideQTask_GetType(void);
uint16 SplinePathGuide_GetChangedPositionEvent(void);
uint16 SplinePathGuide_GetConnectObjectEvent(void);

// Collects the node children, then (with more than two nodes) computes tangents, lengths, times
// and node orientations.
void SplinePath_Recompute(SplinePathDynCubeObj* ptPath);
int32 SplinePath_GetNodeCount(const SplinePathDynCubeObj* ptPath);
SplinePathNodeQTask* SplinePath_GetNode(const SplinePathDynCubeObj* ptPath, int32 i);
void SplinePath_GetPosition(const SplinePathDynCubeObj* ptPath, int32 i, float t, Vector3d* pvOut);
void SplinePath_GetOrientation(const SplinePathDynCubeObj* ptPath, int32 i, float t, Matrix3* ptOut);
float SplinePathNode_GetSpeed(const SplinePathNodeQTask* ptNode);
float SplinePathNode_GetLength(const SplinePathNodeQTask* ptNode);
// Parameter change per world unit in the tenth of the segment that holds t; 0 for a tenth of zero
// length (the guide crosses such a tenth in one tick).
float SplinePathNode_GetParameterRate(const SplinePathNodeQTask* ptNode, float t);

// Applies the guide's parameters (start position, running flag, speed, object check).
void SplinePathGuide_Apply(SplinePathGuideQTask* ptGuide);
// The script native's effect: sets or clears the running flag of the guide whose children are
// being run; nothing outside a guide's Run.
void SplinePathGuide_SetRunning(int isRunning);
