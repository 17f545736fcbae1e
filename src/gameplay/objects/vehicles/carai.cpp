// The car driver's tick: its patrol path, the route over the graph, the gun target, the thrust,
// steering and brake it hands its car, its damage and its save game.
#include "gameplay/objects/vehicles/carai.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "game/gameservices.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/weapons/fire/firetype.h"
#include "world/anim/animtask.h"

// Steers a computer driver's car tick by tick. CarAI_Drive either chases the gun target or carries
// out the current patrol command; both leave steering, thrust and brake in the CarAI, and
// CarAI_Hand then sends them to the car. CarAI_PlanRoute searches a node route into tRoute and
// CarAI_RoutePoint walks along it, moving nPathIndex and the edge nodes on as nodes are reached.
// Those helpers also refresh the gun target, so it can change or vanish in the middle of a tick.
// Registration must come first, as the handlers pass the type and save list kept here.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} carai;

uint16 CarAI_GetTaskType(void) { return carai.eType; }

// The casts between QTask and CarAI rely on tBone being the first member of CarAI; putting a field
// before it would break every handler.
static CarAI* A(QTask* p) { return reinterpret_cast<CarAI*>(p); }
static QTask* T(CarAI* d) { return reinterpret_cast<QTask*>(d); }
static const float carai_vTenDegrees = 0.17453294f;
static const float carai_vHalfPi = 1.5707964f;

// Level expressions read these fields by name. The same table goes to the registering and the
// removing row, so both work on the same set of symbols.
static const LevelObjectSymbol carai_atSymbols[] = {
    LEVELOBJECT_SYMBOL(CarAI, isDead),
};

// Left headings are positive and left steering is negative, hence the sign change. The inner slope
// reaches a third, not full lock: 5 degrees left gives about -0.167, just under 10 degrees gives
// -0.333, and beyond that the value jumps to -1.
float CarAI_SteeringFromHeading(float h) {
    if (h > carai_vTenDegrees) return -1.0f;
    if (h < -carai_vTenDegrees) return 1.0f;
    return h * -1.9098593f;
}

// Runs in a straight line from vLimit at angle 0 down to 5 km/h at a right angle: with a limit of
// 45, a 45 degree curve gives 25. With a limit above 5, larger angles fall below 5, which is why
// callers passing a heading cap it at half pi first.
float CarAI_CurveSpeed(float a, float vLimit) { return (carai_vHalfPi - a) * (2.0f / 3.14159265f) * (vLimit - 5.0f) + 5.0f; }

static const Vector3d& CarPos(Car* c) { return c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
static const Matrix3& CarAxes(Car* c) { return c->tVehicle.tPhysics.tRigid.tModelObj.tOrientation; }

// The point relative to the car in its side and forward axes.
static void CarAI_Local(Car* c, const Vector3d& p, float* pvSide, float* pvForward, float* pvUp) {
    // The columns of the orientation matrix are the car's side, forward and up axes in world
    // space, so a dot product with each gives the local coordinates. The offsets are taken in
    // double before narrowing, which keeps small distances exact at large world positions.
    const Vector3d& o = CarPos(c);
    const float* m = CarAxes(c).avM;
    const double dx = p.vX - o.vX, dy = p.vY - o.vY, dz = p.vZ - o.vZ;
    *pvSide = (float)(dx * m[0] + dy * m[3] + dz * m[6]);
    *pvForward = (float)(dx * m[1] + dy * m[4] + dz * m[7]);
    *pvUp = (float)(dx * m[2] + dy * m[5] + dz * m[8]);
}

// Heading of the point off the forward axis, positive to the left.
static float CarAI_Heading(Car* c, const Vector3d& p) {
    // The side axis points right, so its negated value makes left positive. A point straight left
    // gives half pi, one behind gives a value near plus or minus pi.
    float s, f, u;
    CarAI_Local(c, p, &s, &f, &u);
    return atan2f(-s, f);
}

static QTask* CarAI_GunTarget(CarAI* d) { return static_cast<QTask*>(QReference_GetObjectOrNull(d->ptGunTargetRef)); }

// The old reference is released before a new one is made, so the driver holds at most one. A null
// p just clears the target.
static void CarAI_SetGunTarget(CarAI* d, QTask* p) {
    QReference_DeleteAndClear(&d->ptGunTargetRef, &QTask_tQTaskRefMemPool);
    if (p) d->ptGunTargetRef = QTaskRef_New(p, __FILE__, __LINE__);
}

// The type test has to come before the cast: a target may be some other kind of task, and such a
// target never counts as dead here.
static int CarAI_IsDeadTarget(QTask* p) {
    return p && Human_GetTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(QTask_GetType(p), Human_GetTaskType()) && Human_IsDead(reinterpret_cast<Human*>(p));
}

// Runs several times a tick, since CarAI_IsNodeReached calls it too. nTargetMemory therefore
// counts evaluations rather than ticks, and 600 of them pass in fewer than 600 ticks whenever
// route points are being asked for.
void CarAI_UpdateGunTarget(CarAI* d) {
    if (!d->ptCar || !d->ptCar->isCanFire) {
        CarAI_SetGunTarget(d, nullptr);
        d->nTargetMemory = 0;
        return;
    }
    QTask* ptTarget = CarAI_GunTarget(d);
    // A dead target ends this evaluation before the detection list is read, so a replacement is
    // picked at the next call at the earliest.
    if (CarAI_IsDeadTarget(ptTarget)) {
        CarAI_SetGunTarget(d, nullptr);
        d->nTargetMemory = 0;
        return;
    }
    for (AIDetectionEntry* e = AIDetection_FirstEntry(&d->ptCar->tDetection, AIDETECTION_ENEMY_LIST); e;
         e = AIDetection_NextEntry(e)) {
        QTask* p = AIDetection_GetTarget(e);
        // The first entry in list order with a sight flag wins, even if the current target is also
        // in sight further down. Every sighting fills the memory up again.
        if (p && (e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2])) {
            CarAI_SetGunTarget(d, p);
            d->nTargetMemory = CARAI_TARGET_MEMORY;
            return;
        }
    }
    // Nobody is in sight: the old target is kept while the count runs down, and the evaluation
    // that brings it to 0 drops it.
    if (ptTarget && --d->nTargetMemory <= 0) {
        CarAI_SetGunTarget(d, nullptr);
        d->nTargetMemory = 0;
    }
}

/*
==============================================================================
ROUTE
==============================================================================
*/

static GraphNodeData* CarAI_Node(CarAI* d, int32 n) { return d->ptGraph && n >= 0 ? Graph_GetNode(n, d->ptGraph) : nullptr; }

// On failure *ptOut is left untouched. CarAI_RoutePoint depends on this, as it fills in the car's
// own position beforehand.
static int CarAI_NodePosition(CarAI* d, int32 n, Vector3d* ptOut) {
    GraphNodeData* g = CarAI_Node(d, n);
    if (!g) return 0;
    Graph_GetNodeWorldPosition(g, ptOut);
    return 1;
}

// Needs a car. A node that can't be found counts as not reached.
static int CarAI_IsNodeReached(CarAI* d, int32 n) {
    // The refresh comes first because the presence of a target decides which of the two tests
    // below applies.
    CarAI_UpdateGunTarget(d);
    Vector3d p;
    if (!CarAI_NodePosition(d, n, &p)) return 0;
    float s, f, u;
    CarAI_Local(d->ptCar, p, &s, &f, &u);
    // While chasing, the car must come within 12288 units in all three axes together. On patrol
    // the test is a box that ignores height and is wider to the side, so a node passed 30000 units
    // off to the side still counts once the car is level with it.
    if (CarAI_GunTarget(d)) return s * s + f * f + u * u < 12288.0f * 12288.0f;
    return fabsf(f) < 12288.0f && fabsf(s) < 32768.0f;
}

// The result is looked up by graph, start and destination, so nStartNode and nDestNode must be the
// pair the last search was run with.
static List* CarAI_RouteList(CarAI* d) {
    return AIRoute_GetResult(&d->tRoute, d->nGraphID, d->nStartNode, d->nDestNode);
}

// Makes tRoute lead to nDest. It is called again on each tick of a walk command, so an existing
// route to the same node is kept together with its progress.
static void CarAI_PlanRoute(CarAI* d, int32 nDest) {
    int32 nStart = d->nEdgeNode0;
    // Before the first route there is no edge node, so the car starts from the graph node nearest
    // to it. The search may deliver the node through g while returning a negative number, so both
    // results are considered.
    if (nStart < 0) {
        GraphNodeData* g = nullptr;
        nStart = AIGraph_FindNearestNode(d->ptGraph, &g, &CarPos(d->ptCar), 1);
        if (nStart < 0 && g) nStart = g->nNodeID;
    }
    if (nDest == d->nDestNode && CarAI_RouteList(d)) return;
    if (nStart < 0) return;
    // Between two nodes the new route may start from either end of the stretch. The end closer to
    // the destination in a straight line is taken, so that a change of destination does not send
    // the car back needlessly; squared distances are enough to compare.
    if (d->nEdgeNode0 >= 0 && d->nEdgeNode1 >= 0 && d->nEdgeNode1 != d->nEdgeNode0) {
        Vector3d a, b, t;
        if (CarAI_NodePosition(d, d->nEdgeNode0, &a) && CarAI_NodePosition(d, d->nEdgeNode1, &b) &&
            CarAI_NodePosition(d, nDest, &t)) {
            const double da = (a.vX - t.vX) * (a.vX - t.vX) + (a.vY - t.vY) * (a.vY - t.vY) + (a.vZ - t.vZ) * (a.vZ - t.vZ);
            const double db = (b.vX - t.vX) * (b.vX - t.vX) + (b.vY - t.vY) * (b.vY - t.vY) + (b.vZ - t.vZ) * (b.vZ - t.vZ);
            nStart = db < da ? d->nEdgeNode1 : d->nEdgeNode0;
        }
    }
    AIGraph_ResetRoute(&d->tRoute);
    // If the search fails, the start, destination, edge nodes and index keep their old values and
    // the car stays on the stretch it knew.
    if (!AIGraph_FindRoute(nStart, &d->tRoute, d->nGraphID, nDest, 0xFFFFFFFFu) ||
        !AIRoute_GetResult(&d->tRoute, d->nGraphID, nStart, nDest))
        return;
    d->nStartNode = nStart;
    d->nPathIndex = 0;
    // Both ends are the start node until CarAI_RoutePoint reports a node reached and opens a real
    // stretch.
    d->nEdgeNode0 = d->nEdgeNode1 = nStart;
    d->nDestNode = nDest;
}

// The current route point; reaching it moves the stretch on.
static Vector3d CarAI_RoutePoint(CarAI* d) {
    // Not a plain getter: the point returned is the one that was current on entry, but reaching it
    // advances the index, so the next call may return the following point. Without a route the
    // car's own position stands in.
    List* ptList = CarAI_RouteList(d);
    if (!ptList) return CarPos(d->ptCar);
    int32 nCount = 0, nNode = -1, nNext = -1;
    for (Node* p = List_First(ptList); p; p = List_Next(p), nCount++) {
        const int32 n = reinterpret_cast<AIRouteEntry*>(p)->nNodeID;
        // The last entry at or before the index is kept, so an index past the end still yields the
        // final node. With 3 entries, indexes 2 and 3 both give the third.
        if (nCount <= d->nPathIndex) nNode = n;
        if (nCount == d->nPathIndex + 1) nNext = n;
    }
    Vector3d tAt = CarPos(d->ptCar);
    CarAI_NodePosition(d, nNode, &tAt);
    // The bound stops the index at nCount, however long the car stays at the last node.
    if (CarAI_IsNodeReached(d, nNode) && d->nPathIndex < nCount) {
        d->nEdgeNode0 = nNode;
        // At the last node there is no next one, so both ends of the stretch become the same node
        // and CarAI_PlanRoute skips its comparison.
        d->nEdgeNode1 = nNext >= 0 ? nNext : nNode;
        d->nPathIndex++;
    }
    return tAt;
}

static float CarAI_ForwardSpeed(CarAI* d) {
    // Projects the velocity on the forward axis, so sideways sliding does not count and rolling
    // backwards is negative.
    const Vector3& v = d->ptCar->tVehicle.tPhysics.tBody.vVelocity;
    const float* m = CarAxes(d->ptCar).avM;
    return (v.vX * m[1] + v.vY * m[4] + v.vZ * m[7]) * CARAI_KMH_PER_UNIT;
}

// The angle at the car between its lines of sight to p and q, used as a measure of the bend ahead.
// A point lying on the car has no direction and gives 0.
static float CarAI_AngleBetween(Car* c, const Vector3d& p, const Vector3d& q) {
    const Vector3d& o = CarPos(c);
    Vector3 a{(float)(p.vX - o.vX), (float)(p.vY - o.vY), (float)(p.vZ - o.vZ)};
    Vector3 b{(float)(q.vX - o.vX), (float)(q.vY - o.vY), (float)(q.vZ - o.vZ)};
    const float la = Vector3_Length(&a), lb = Vector3_Length(&b);
    if (la <= 0.0f || lb <= 0.0f) return 0.0f;
    float c0 = Vector3_Dot(&a, &b) / (la * lb);
    // Rounding can push the cosine slightly past 1, where acosf would return NaN and spoil the
    // target speed.
    c0 = fmaxf(-1.0f, fminf(1.0f, c0));
    return acosf(c0);
}

static void CarAI_ThrustAndBrake(CarAI* d) {
    const float vDiff = d->vTargetSpeed - CarAI_ForwardSpeed(d);
    // Adds to the thrust the car really has, 0.01 for each km/h of difference: at thrust 0.4, a
    // target of 15 and a speed of 5 ask for 0.5. The result stays within 0 and 1, so the driver
    // never asks for reverse.
    d->vThrust = fmaxf(0.0f, fminf(1.0f, d->ptCar->vRealThrust + 0.01f * vDiff));
    // The brake is all or nothing. The margin of 3 km/h keeps it from flickering around the target
    // speed; up to there only the thrust is eased.
    d->vBrake = (d->vStop != 0.0f || vDiff < -3.0f) ? 1.0f : 0.0f;
}

static void CarAI_FollowRoute(CarAI* d) {
    const Vector3d p = CarAI_RoutePoint(d);
    float s, f, u;
    CarAI_Local(d->ptCar, p, &s, &f, &u);
    // Farther than 40960 units, the speed follows how far the car must turn towards the point;
    // nearer, it follows the bend between this point and the next.
    if (s * s + f * f + u * u > 40960.0f * 40960.0f) {
        const float a = fminf(fabsf(CarAI_Heading(d->ptCar, p)), carai_vHalfPi);
        d->vTargetSpeed = CarAI_CurveSpeed(a, d->vSpeedLimit);
    } else {
        // This call gives the next point only if the first one found its node reached. Otherwise p
        // and q are equal, the angle is 0 and the speed stays at the limit.
        const Vector3d q = CarAI_RoutePoint(d);
        const float a = CarAI_AngleBetween(d->ptCar, p, q);
        // A limit below 5 is used as it is, since the curve formula would raise it towards 5 in a
        // bend.
        d->vTargetSpeed = d->vSpeedLimit < 5.0f ? d->vSpeedLimit : CarAI_CurveSpeed(a, d->vSpeedLimit);
    }
    CarAI_ThrustAndBrake(d);
    const Vector3d r = CarAI_RoutePoint(d);
    // Steering is weakened by thrust, from its full value at no thrust to a fifth at full thrust;
    // thrust 0.5 leaves 0.6 of it. CarAI_ThrustAndBrake must therefore have run already.
    d->vSteering = CarAI_SteeringFromHeading(CarAI_Heading(d->ptCar, r)) * ((1.0f - d->vThrust) * 0.8f + 0.2f);
}

// The chase's counterpart of CarAI_FollowRoute. The caller sets vSpeedLimit and vStop first: a
// limit of 0 means the node is reached and the car should turn to face its target.
static void CarAI_SteerToTarget(CarAI* d) {
    const Vector3d p = CarAI_RoutePoint(d);
    // Fetched after the route point, because CarAI_RoutePoint may replace or drop the target.
    QTask* g = CarAI_GunTarget(d);
    const Vector3d tAim = d->vSpeedLimit == 0.0f && g ? reinterpret_cast<QObj*>(g)->tPosition : p;
    const float h = CarAI_Heading(d->ptCar, tAim);
    d->vSteering = CarAI_SteeringFromHeading(h);
    const int isOff = fabsf(h) > carai_vTenDegrees;
    if (d->vSpeedLimit > 0.0f) {
        const Vector3d q = CarAI_RoutePoint(d);
        float s, f, u;
        CarAI_Local(d->ptCar, q, &s, &f, &u);
        if (s * s + f * f + u * u > 81920.0f * 81920.0f) {
            d->vTargetSpeed = CarAI_CurveSpeed(fminf(fabsf(CarAI_Heading(d->ptCar, q)), carai_vHalfPi), d->vSpeedLimit);
        } else {
            const Vector3d q2 = CarAI_RoutePoint(d);
            const float a = CarAI_AngleBetween(d->ptCar, q, q2);
            // 1.3962634 is 80 degrees and the factor is its inverse, so a straight run gives the
            // full limit. With a limit of 15, a bend just under 10 degrees gives 13.75, and any
            // sharper one gives 5.
            d->vTargetSpeed = d->vSpeedLimit >= 5.0f && a < carai_vTenDegrees
                                  ? (1.3962634f - a) * 0.7161972f * (d->vSpeedLimit - 5.0f) + 5.0f
                                  : 5.0f;
        }
    } else {
        // The car creeps at 5 km/h while it is more than 10 degrees off. Within that the speed
        // shrinks with the angle, starting from the same 5 and reaching 0 when the car faces the
        // target.
        d->vTargetSpeed = isOff ? 5.0f : fabsf(h) * 28.647888f;
    }
    CarAI_ThrustAndBrake(d);
    // A car that has arrived but still points away needs its brake released despite vStop, or it
    // could not roll round to face the target.
    d->vBrake = (d->vSpeedLimit == 0.0f && isOff) ? 0.0f : (d->vStop != 0.0f ? 1.0f : d->vBrake);
}

// vThrust is not touched, so CarAI_Hand passes on its last value along with the full brake.
static void CarAI_Stopped(CarAI* d) {
    d->vSpeedLimit = 0.0f;
    d->vStop = 1.0f;
    d->vBrake = 1.0f;
    d->vTargetSpeed = 0.0f;
    d->vSteering = 0.0f;
}

static void CarAI_Next(CarAI* d) { PatrolPath_NextCommand(&d->tCursor); }

// The patrol command's step; 0 when the tick ends without output.
static int CarAI_Command(CarAI* d) {
    PatrolPathCommand* c = d->tCursor.ptCurrentCommand;
    // With no current command the driver holds the car still instead of ending the tick without
    // output.
    if (!c) {
        CarAI_Stopped(d);
        return 1;
    }
    switch (c->eCommand) {
        case PATROLPATHCOMMAND_WALKTO:
        case PATROLPATHCOMMAND_RUNTO:
            // An unknown node ends the tick before CarAI_Hand, so the car gets no step and nTime
            // stands still.
            if (!CarAI_Node(d, c->nCommandParameter)) return 0;
            // The tick that reaches the node only moves the cursor on; the next command takes
            // effect on the following tick.
            if (CarAI_IsNodeReached(d, c->nCommandParameter)) {
                CarAI_Next(d);
                return 1;
            }
            d->nTargetNode = c->nCommandParameter;
            CarAI_PlanRoute(d, d->nTargetNode);
            // The limit comes from the last set-speed command and is 0 until one has run.
            d->vSpeedLimit = d->vCommandSetSpeed;
            d->vStop = 0.0f;
            CarAI_FollowRoute(d);
            return 1;
        case PATROLPATHCOMMAND_DELAY: {
            d->vSpeedLimit = 0.0f;
            d->vStop = 1.0f;
            const int32 nBefore = d->nDelay++;
            // The count is compared before its increase, so a parameter of 2 waits while it is 0,
            // 1 and 2 and moves on at 3, the fourth tick. It is reset there for the next delay.
            if (c->nCommandParameter < nBefore) {
                CarAI_Next(d);
                d->nDelay = 0;
            }
            return 1;
        }
        case PATROLPATHCOMMAND_SETSPEED:
            d->vCommandSetSpeed = (float)c->nCommandParameter;
            d->vStop = 0.0f;
            CarAI_Next(d);
            return 1;
        case PATROLPATHCOMMAND_END:
        case PATROLPATHCOMMAND_QUIT:
            // The cursor is not moved, so the driver meets this command again on the next tick and
            // stays stopped.
            CarAI_Stopped(d);
            return 1;
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            // Evaluated once a tick; the car stands braked until the expression holds.
            if (PatrolPathCommand_EvaluateExpression(c))
                CarAI_Next(d);
            else
                CarAI_Stopped(d);
            return 1;
        default: CarAI_Next(d); return 1;
    }
}

static void CarAI_Hand(CarAI* d) {
    // Channel 3 carries the brake, or -1 when there is none; the two channels the driver does not
    // use are also -1.
    float av[CAR_CHANNELS] = {d->vSteering, d->vThrust, -1.0f, d->vBrake != 0.0f ? d->vBrake : -1.0f, -1.0f};
    AnimDataUpdate u{d->nTime, av};
    QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(d->ptCar), AnimTask_GetUpdateAnimDataEvent(), &u);
    // Counts the steps really handed over, so ticks that end early leave no gap in the numbering.
    d->nTime++;
}

void CarAI_Drive(CarAI* d) {
    // The cursor is set up on the first tick, and only if a route is given. A loaded game has
    // already set the flag, so its restored cursor is not overwritten.
    if (!d->isRouteStarted && d->nRouteID != -1) {
        PatrolPath_InitCursor(&d->tCursor, d->nRouteID, 0);
        d->isRouteStarted = 1;
    }
    if (!d->ptCar) d->ptCar = reinterpret_cast<Car*>(QTask_GetParentDerivedFrom(T(d), Car_GetTaskType()));
    if (!d->ptGraph) d->ptGraph = Graph_FindByLevelTaskID(d->nGraphID);
    CarAI_UpdateGunTarget(d);
    // A driver needs his car and graph, plus either a target or a patrol path; otherwise the car
    // receives nothing this tick.
    if (!d->ptCar || !d->ptGraph || (!CarAI_GunTarget(d) && !d->tCursor.ptPath)) return;
    int isStopped = d->isDead;
    if (!d->isDead) {
        // An unset expression means drive. The value is truncated, so 0.5 counts as 0 and idles
        // the driver.
        if (LevelExpression_IsSet(&d->tDrivingExpression) &&
            Q_TruncToInt(LevelExpression_Evaluate(&d->tDrivingExpression, T(d))) == 0) {
            // Animations are started only when the state changes; starting one on each tick would
            // keep it at its beginning.
            if (d->isDriving) EditBoneObj_PlayAnimation(&d->tBone, d->zIdleAnimation);
            d->isDriving = 0;
        } else if (!d->isDriving) {
            EditBoneObj_PlayAnimation(&d->tBone, d->zDrivingAnimation);
            d->isDriving = 1;
        }
        if (!d->isDriving) {
            isStopped = 1;
        } else if (CarAI_GunTarget(d)) {
            // A new goal is chosen only when there is none or the old one is reached. A car that
            // spots a target on patrol thus finishes the leg it is on before turning to the node
            // nearest the target.
            if (d->nTargetNode < 0 || CarAI_IsNodeReached(d, d->nTargetNode)) {
                // Fetched again and tested, because the CarAI_IsNodeReached call in the condition
                // may just have dropped the target.
                QTask* g = CarAI_GunTarget(d);
                GraphNodeData* n = nullptr;
                if (g) {
                    const int32 k = AIGraph_FindNearestNode(d->ptGraph, &n, &reinterpret_cast<QObj*>(g)->tPosition, 1);
                    d->nTargetNode = n ? n->nNodeID : k;
                    if (d->nTargetNode >= 0) CarAI_PlanRoute(d, d->nTargetNode);
                }
            }
            const int isReached = d->nTargetNode >= 0 && CarAI_IsNodeReached(d, d->nTargetNode);
            // The approach runs at 15 km/h; at the node the limit becomes 0, which makes
            // CarAI_SteerToTarget aim at the target itself.
            d->vSpeedLimit = isReached ? 0.0f : 15.0f;
            d->vStop = isReached ? 1.0f : 0.0f;
            CarAI_SteerToTarget(d);
        } else if (!CarAI_Command(d)) {
            return;
        }
    }
    // A dead or idle driver still hands over a step on each tick, with the brake on and the wheels
    // straight.
    if (isStopped) CarAI_Stopped(d);
    CarAI_Hand(d);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void CarAI_RunHandler(QTask* ptQTask) {
    // The children run before the driver decides on his step.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    CarAI_Drive(A(ptQTask));
}

static void CarAI_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The base part is created first, then the driver's own fields get values that are valid
    // before any parameters are read.
    QTask_CallBaseHandler(ptQTask, carai.eType, QTASK_EVENT_CREATE, pxContext);
    CarAI* d = A(ptQTask);
    d->vDamage = 0.0f;
    d->zDriverModel[0] = d->zAIType[0] = 0;
    d->zDrivingAnimation[0] = d->zIdleAnimation[0] = d->zDeathAnimation[0] = 0;
    d->nGraphID = d->nRouteID = -1;
    d->ptGraph = nullptr;
    memset(&d->tCursor, 0, sizeof(d->tCursor));
    d->nCurrentCommandID = d->nLastEndCommandID = -1;
    d->ptCar = nullptr;
    d->nTime = 0;
    d->isDead = d->isSymbolsRegistered = d->isRouteStarted = 0;
    // Starts as driving to match the animation the parameter update plays, so CarAI_Drive does not
    // start it a second time.
    d->isDriving = 1;
    d->tDrivingExpression = LevelExpression{};
    d->vThrust = d->vSteering = d->vBrake = d->vTargetSpeed = d->vSpeedLimit = d->vStop = 0.0f;
    d->nTargetNode = -1;
    d->ptGunTargetRef = nullptr;
    d->nTargetMemory = d->nDelay = 0;
    d->vCommandSetSpeed = 0.0f;
    AIRoute_Init(&d->tRoute);
    d->nPathIndex = 0;
    d->nStartNode = d->nEdgeNode0 = d->nEdgeNode1 = d->nDestNode = -1;
}

static void CarAI_DeleteHandler(QTask* ptQTask) {
    CarAI* d = A(ptQTask);
    // The driver's own resources are released while the task is still whole; the base handler
    // comes last.
    AIGraph_ResetRoute(&d->tRoute);
    QReference_DeleteAndClear(&d->ptGunTargetRef, &QTask_tQTaskRefMemPool);
    LevelExpression_Free(&d->tDrivingExpression);
    LevelObject_SendRemoveSymbols(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, carai.eType, QTASK_EVENT_DELETE);
}

static void CarAI_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    CarAI* d = A(ptQTask);
    d->vDamage = 0.0f;
    // The name must be in the bone object before the base handler below runs. The copy is of raw
    // bytes, so the last one is zeroed to end a name that fills the array.
    memcpy(d->tBone.zModel, d->zDriverModel, sizeof(d->tBone.zModel));
    d->tBone.zModel[sizeof(d->tBone.zModel) - 1] = 0;
    QTask_CallBaseHandler(ptQTask, carai.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    LevelExpression_Compile(&d->tDrivingExpression, ptQTask);
    if (d->zDriverModel[0]) EditBoneObj_PlayAnimation(&d->tBone, d->zDrivingAnimation);
}

static void CarAI_AfterLoadHandler(QTask* ptQTask, void*) {
    CarAI* d = A(ptQTask);
    d->ptCar = reinterpret_cast<Car*>(QTask_GetParentDerivedFrom(ptQTask, Car_GetTaskType()));
    d->ptGraph = Graph_FindByLevelTaskID(d->nGraphID);
    if (!d->ptCar) return;
    // Gives the car a neutral step at time 0, with no steering, thrust or brake. It bypasses
    // CarAI_Hand, so nTime does not advance.
    float av[CAR_CHANNELS] = {0.0f, 0.0f, -1.0f, -1.0f, -1.0f};
    AnimDataUpdate u{0, av};
    QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(d->ptCar), AnimTask_GetUpdateAnimDataEvent(), &u);
}

static void CarAI_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    CarAI* d = A(ptQTask);
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    // Hits after death are ignored, which keeps the death animation from starting again.
    if (!h || d->isDead) return;
    // Damage adds up over hits: two of 0.5 kill the driver, and CarAI_Drive brakes the car from
    // its next tick on.
    d->vDamage += h->vDamageFactor;
    if (d->vDamage >= 1.0f) {
        d->isDead = 1;
        EditBoneObj_PlayAnimation(&d->tBone, d->zDeathAnimation);
    }
}

static void CarAI_SerializeHandler(QTask* ptQTask, void* pxContext) {
    CarAI* d = A(ptQTask);
    // Pointers cannot be saved, so the cursor's commands become level task ids. This must happen
    // before the base handler, which writes the fields of the save list.
    d->nCurrentCommandID = d->tCursor.ptCurrentCommand ? LevelQTaskID_Find(&d->tCursor.ptCurrentCommand->tQTask) : -1;
    d->nLastEndCommandID = d->tCursor.ptEndAnchor ? LevelQTaskID_Find(&d->tCursor.ptEndAnchor->tQTask) : -1;
    QTask_CallBaseHandler(ptQTask, carai.eType, Serialize_GetSerializeEvent(), pxContext);
}

static void CarAI_DeSerializeHandler(QTask* ptQTask, void* pxContext) {
    CarAI* d = A(ptQTask);
    // The order matters: the cursor is first set to the start of the route, the base handler then
    // restores the ids, and the lookups below move the cursor to the saved commands.
    if (d->nRouteID != -1) PatrolPath_InitCursor(&d->tCursor, d->nRouteID, 0);
    d->isRouteStarted = 1;
    AIGraph_ResetRoute(&d->tRoute);
    QTask_CallBaseHandler(ptQTask, carai.eType, Serialize_GetDeSerializeEvent(), pxContext);
    // The target is not among the saved fields, so one held before loading is dropped and must be
    // sighted anew.
    CarAI_SetGunTarget(d, nullptr);
    d->nTargetMemory = 0;
    QTask* c = d->nCurrentCommandID >= 0 ? LevelQTaskID_GetTask(d->nCurrentCommandID) : nullptr;
    QTask* e = d->nLastEndCommandID >= 0 ? LevelQTaskID_GetTask(d->nLastEndCommandID) : nullptr;
    // The type is checked because an id could name another kind of task. Without a valid command
    // the cursor keeps what PatrolPath_InitCursor gave it.
    if (c && QTask_GetType(c) == PatrolPathCommand_GetTaskType()) d->tCursor.ptCurrentCommand = PatrolPathCommand_From(c);
    if (e && QTask_GetType(e) == PatrolPathCommand_GetTaskType()) d->tCursor.ptEndAnchor = PatrolPathCommand_From(e);
}

static void CarAI_GetSaveListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = carai.ptSaveList; }

void CarAI_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, CarAI, tBone.vPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, CarAI, tBone.tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Driver Model", String16, CarAI, zDriverModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Driving animation", String32, CarAI, zDrivingAnimation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Idle animation", String32, CarAI, zIdleAnimation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Death animation", String32, CarAI, zDeathAnimation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Driving expression", VarString, CarAI, tDrivingExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("AI Type", String32, CarAI, zAIType, PARAM_FLAGS_ALL),
        PARAM_FIELD("Graph ID", Int32, CarAI, nGraphID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Route ID", Int32, CarAI, nRouteID, PARAM_FLAGS_ALL),
    };
    // Built at run time rather than as a static table, because most event numbers come from
    // function calls.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, CarAI_CreateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), CarAI_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), static_cast<QTaskEventHandler>([](QTask* p, void* x) {
             // A weapon query asked by the driver himself leaves him out; for anyone else he
             // counts.
             WorldFilterRecord* q = static_cast<WorldFilterRecord*>(x);
             if (q) q->bResult = q->ptAsking != p;
         })},
        {TaskParams_GetUpdateInternalDataEvent(), CarAI_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, CarAI_RunHandler},
        {QTASK_EVENT_DELETE, CarAI_DeleteHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), CarAI_AfterLoadHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &A(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(carai_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &A(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(carai_atSymbols));
         })},
        {Serialize_GetSerializeParameterListEvent(), CarAI_GetSaveListHandler},
        {Serialize_GetSerializeEvent(), CarAI_SerializeHandler},
        {Serialize_GetDeSerializeEvent(), CarAI_DeSerializeHandler},
    };
    TaskTypeDesc tDesc = {"CarAI", (int32)sizeof(CarAI), EditBoneObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &carai.ptList};
    carai.eType = TaskTypeDesc_Register(&tDesc);
    // The route's progress is saved but not its node list, so the search has to be run again after
    // loading.
    static const ParamField atSave[] = {
        PARAM_FIELD("nCurrentCommandQTaskID", Int32, CarAI, nCurrentCommandID, PARAM_FLAGS_ALL),
        PARAM_FIELD("nLastEndCommandQTaskID", Int32, CarAI, nLastEndCommandID, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDead", Bool8, CarAI, isDead, PARAM_FLAGS_ALL),
        PARAM_FIELD("Damage", Real32, CarAI, vDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time", Int32, CarAI, nTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("CurrentPathIndex", Int32, CarAI, nPathIndex, PARAM_FLAGS_ALL),
        PARAM_FIELD("nCurrentStartNode", Int32, CarAI, nStartNode, PARAM_FLAGS_ALL),
        PARAM_FIELD("nCurrentEdgeNode0", Int32, CarAI, nEdgeNode0, PARAM_FLAGS_ALL),
        PARAM_FIELD("nCurrentEdgeNode1", Int32, CarAI, nEdgeNode1, PARAM_FLAGS_ALL),
        PARAM_FIELD("nCurrentDestNode", Int32, CarAI, nDestNode, PARAM_FLAGS_ALL),
        PARAM_FIELD("vCommandSetSpeed", Real32, CarAI, vCommandSetSpeed, PARAM_FLAGS_ALL),
    };
    carai.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
}

void CarAI_UnregisterTaskType(void) {
    ParamList_Free(carai.ptSaveList);
    carai.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&carai.eType);
}
