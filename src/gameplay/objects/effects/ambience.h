// Effects that make a place feel alive. A MosquitoSwarm is a cloud of up to 100 insects, each two
// short flickering black strokes wandering round the centre on three looping counters; it moves
// only while a frame draws it within its cutoff. A RainEffect switches the world's rain or snow
// on, with colour, transparency, density and a level expression that turns it on and off (none
// on a machine that draws nothing). A SimpointObjGenerator is a model that throws a simulated
// point object every so many seconds.
#pragma once

#include "app/levelexpression.h"
#include "app/random.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"

struct Rain;
struct SimpointObjContainer;

#define MOSQUITOSWARM_MAX 100

struct MosquitoAxis {
    int32 nTick;
    int32 nPeriod;  // 5 to 124 ticks
};

struct Mosquito {
    float vX, vY, vZ;  // offset from the centre, world units
    MosquitoAxis atAxis[3];
};

struct MosquitoSwarm {
    DynCubeObj tDynCubeObj;
    Vector3d Position;        // "Position"
    float vRadius;            // "Radius (meter)", 1.5
    float vCutoffDistance;    // "Cutoff Distance (meter)", 25
    int32 nIndividuals;       // "Individuals (max 100)", 30
    int32 isVisible;          // set by every draw
    int32 isLinked;           // in the world's out-of-tree list
    Mosquito atIndividual[MOSQUITOSWARM_MAX];
};

struct RainEffect {
    QTask tQTask;
    Rain* ptRain;
    uint8 isLastRain;
    uint8 isRain;            // "Is Rain": rain, else snow
    float vTracelineStart;   // "Traceline start", metres
    float vTracelineEnd;     // "Traceline end", metres
    float vAlpha;            // "Rain Alpha"
    float avColour[3];       // "Rain Colour"
    int32 nDensity;          // "Density"
    LevelExpression tActive; // "Is Active"
};

#define SIMPOINTGENERATOR_NAME_SIZE 16

struct SimpointObjGenerator {
    RigidDynCubeObj tRigid;
    int32 nCountdown;
    Vector3d tPosition;        // "Position"
    Matrix3 tOrientation;      // "Orientation"
    char zGeneratorModel[SIMPOINTGENERATOR_NAME_SIZE];  // "Generator Model"
    char zObjectModel[SIMPOINTGENERATOR_NAME_SIZE];     // "SimpointObj Model"
    char zCollisionSound[SIMPOINTGENERATOR_NAME_SIZE];  // "Coll Sound"
    int32 nLifetime;           // "SimpointObj lifetime", seconds
    int32 nFrequency;          // "SimpointObj add frequency", seconds between throws
    float vAirResistance;      // "Air resistance"
    float vBounce;             // "Bounce factor"
    float vMass;               // "Mass"
    SimpointObjContainer* ptType;
    float avVelocity[3];       // "Velocity", metres per tick
    float avRotation[3];       // "Rotation velocity"
};

void MosquitoSwarm_RegisterTaskType(void);
void MosquitoSwarm_UnregisterTaskType(void);
uint16 MosquitoSwarm_GetTaskType(void);
void RainEffect_RegisterTaskType(void);
void RainEffect_UnregisterTaskType(void);
uint16 RainEffect_GetTaskType(void);
void SimpointObjGenerator_RegisterTaskType(void);
void SimpointObjGenerator_UnregisterTaskType(void);
uint16 SimpointObjGenerator_GetTaskType(void);

// The swarm's tick (moves the insects while visible) and the visibility from the centre's depth
// along the view; exposed for tests and benchmarks.
void MosquitoSwarm_Tick(MosquitoSwarm* ptSwarm);
int32 MosquitoSwarm_SetDepth(MosquitoSwarm* ptSwarm, float vDepth);
// The density a rain object is given for the parameter: within 1..32.
int32 RainEffect_Density(int32 nDensity);
