// The elevator and floor indicator task types (see elevator.h): the destination from the wanted
// floors and the rising edges of up and down, the travel step along the spline with its
// proportional slow-down, the placement on the spline, the position in floors, the sounds under
// the level's sound root and the level script symbols.
#include "gameplay/objects/lifts/elevator.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "sound/soundsys.h"
#include "world/splineobj.h"

// Metres per second to world units per tick (4096 / 30).
#define ELEVATOR_UNITS_PER_TICK 136.53334f

// Registration state shared by both task types. The ids stay QTASK_TYPE_UNDEFINED until the
// register functions store what TaskTypeDesc_Register returns, and the two list pointers are
// handed to it to be filled.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eIndicator = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptIndicatorList = nullptr;
    char azWantedLabel[ELEVATOR_FLOORS][32];
} elevator;

// The ranges of the editor: "Pos" follows the spline of the elevator updated last.
static ParamRange elevator_tPosRange = {0.0, 10000000.0};

uint16 Elevator_GetTypeId(void) { return elevator.eType; }
uint16 ElevatorFloorIndicator_GetTypeId(void) { return elevator.eIndicator; }
double Elevator_GetPosRangeHigh(void) { return elevator_tPosRange.vHighest; }

// The cast relies on tRigid staying the first member of Elevator, so that the task and the
// elevator share one address.
static Elevator* E(QTask* ptQTask) { return reinterpret_cast<Elevator*>(ptQTask); }
static QTask* T(Elevator* e) { return &e->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Elevator* e) { return &e->tRigid.tModelObj; }

// #i pastes the argument into the script name, so it must be a literal digit:
// ELEVATOR_WANTED_SYMBOL(3) gives "isWantedFloor3". An index variable would put its own name there
// instead.
#define ELEVATOR_WANTED_SYMBOL(i) LEVELOBJECT_SYMBOL_AS("isWantedFloor" #i, Elevator, isWantedFloor[i])
// The fields level scripts can read. One table serves both registering and removing, so the two
// cannot drift apart. The ten wanted floor rows are written out by hand and must follow
// ELEVATOR_FLOORS.
static const LevelObjectSymbol elevator_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Elevator, vFloor),  LEVELOBJECT_SYMBOL(Elevator, vLastFloor),  ELEVATOR_WANTED_SYMBOL(0),
    ELEVATOR_WANTED_SYMBOL(1),             ELEVATOR_WANTED_SYMBOL(2),                 ELEVATOR_WANTED_SYMBOL(3),
    ELEVATOR_WANTED_SYMBOL(4),             ELEVATOR_WANTED_SYMBOL(5),                 ELEVATOR_WANTED_SYMBOL(6),
    ELEVATOR_WANTED_SYMBOL(7),             ELEVATOR_WANTED_SYMBOL(8),                 ELEVATOR_WANTED_SYMBOL(9),
    LEVELOBJECT_SYMBOL(Elevator, nInactive), LEVELOBJECT_SYMBOL(Elevator, nWantedFloor), LEVELOBJECT_SYMBOL(Elevator, isMoving),
    LEVELOBJECT_SYMBOL(Elevator, isStart), LEVELOBJECT_SYMBOL(Elevator, isStop),
};

// An expression the level left unset gives nDefault, which lets "Can start" default to 1 while the
// floor buttons default to 0. The result is cut to a whole number, so 0.9 counts as 0, not as
// true.
static int32 Elevator_Value(LevelExpression* ptExpression, QTask* ptOwner, int32 nDefault) {
    return LevelExpression_IsSet(ptExpression) ? Q_TruncToInt(LevelExpression_Evaluate(ptExpression, ptOwner)) : nDefault;
}

// The distances along the spline to its waypoints, fetched once per tick (the spline is walked
// once); floors past the first ELEVATOR_PATH_MAX are asked of the spline one by one.
#define ELEVATOR_PATH_MAX 64
struct ElevatorPath {
    int32 nSplineId;
    int32 nFloors;
    float avLength[ELEVATOR_PATH_MAX];
};

// nFloors may be larger than the array, and entries past the count are left unset, so read the
// distances through Elevator_Length and not from avLength directly. Without a spline the count is
// 0, which callers take as "no floors".
static void Elevator_GetPath(const Elevator* e, ElevatorPath* p) {
    p->nSplineId = e->nSplineId;
    p->nFloors = e->nSplineId == -1 ? 0 : SplineObj_GetLengths(e->nSplineId, p->avLength, ELEVATOR_PATH_MAX);
}

// As SplineObj_GetLength: a floor past the last gives the whole length.
static float Elevator_Length(const ElevatorPath* p, int32 i) {
    if (p->nFloors <= 0 || i < 0) return 0.0f;
    // With 3 floors, index 7 becomes 2, so a wanted floor the spline does not have sends the
    // elevator to its last floor.
    if (i >= p->nFloors) i = p->nFloors - 1;
    return i < ELEVATOR_PATH_MAX ? p->avLength[i] : SplineObj_GetLength(p->nSplineId, i);
}

// A sound under the level's sound root, placed once where the elevator is.
static QTask* Elevator_Sound(const char* zField, const Vector3d* ptPosition) {
    char zName[ELEVATOR_SOUND_SIZE + 1] = {};
    memcpy(zName, zField, ELEVATOR_SOUND_SIZE);
    // An empty name is the normal way to have no sound; the caller gets null and carries on.
    if (!zName[0]) return nullptr;
    QTask* ptSound = SoundSys_CreateSound(zName, Level_GetCurrentDynamic());
    if (ptSound) Sound_SetPosition(ptSound, &ptPosition->vX);
    return ptSound;
}

// A null ptMoveSound means that no move sound has been made for this trip. Both the arrival in Run
// and the deletion of the elevator come through here.
static void Elevator_DeleteMoveSound(Elevator* e) {
    if (e->ptMoveSound) QTaskRef_DeleteTask(&e->ptMoveSound);
}

// a x b, row-major.
static void Elevator_Multiply(Matrix3* ptOut, const Matrix3* a, const Matrix3* b) {
    // The product is built in a local, so ptOut may be the same matrix as a or b.
    Matrix3 r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.avM[3 * i + j] =
                a->avM[3 * i] * b->avM[j] + a->avM[3 * i + 1] * b->avM[3 + j] + a->avM[3 * i + 2] * b->avM[6 + j];
    *ptOut = r;
}

// Puts the model where vDistance says and corrects vDistance itself when it lies outside the
// spline. Travel and UpdateInternalData both change the distance first and then call this. The
// result also goes into tPositionParam, which is where the sounds are placed.
void Elevator_Place(Elevator* e) {
    if (e->nSplineId == -1) return;
    const float vTotal = SplineObj_GetTotalLength(e->nSplineId);
    float vPoint = e->vDistance;
    // At or past the end the stored distance becomes the full length, while the curve is evaluated
    // 0.1 units before it. For a length of 8192 vDistance is 8192 and vPoint 8191.9. Keeping the
    // two apart lets vDistance equal the last floor's distance exactly, which Run tests for.
    if (!(e->vDistance < vTotal)) {
        e->vDistance = vTotal;
        vPoint = vTotal - 0.1f;
    }
    // Also covers a spline shorter than 0.1 units, where the step back from the end has made
    // vPoint negative; both values then become 0.
    if (vPoint < 0.0f) vPoint = e->vDistance = 0.0f;
    if (!e->isLinear) {
        Matrix3 tFrame;
        Vector3d tPosition;
        uint8 isValid = 0;
        SplineObj_Evaluate(e->nSplineId, &tFrame, &tPosition, &isValid, vPoint, 0, nullptr, nullptr);
        // When the spline gives no valid point, the model keeps its earlier position and
        // orientation.
        if (!isValid) return;
        e->tPositionParam = tPosition;
        // The product starts from tOrientationParam each time, not from the current orientation,
        // so the turns do not pile up from tick to tick. With isForceOrientation set, the
        // orientation given in UpdateInternalData stays.
        if (!e->isForceOrientation) Elevator_Multiply(&M(e)->tOrientation, &e->tOrientationParam, &tFrame);
    } else {
        Vector3d p0{0, 0, 0}, pn{0, 0, 0};
        const int32 n = SplineObj_GetWaypointCount(e->nSplineId);
        SplineObj_GetWaypointPosition(e->nSplineId, 0, &p0);
        SplineObj_GetWaypointPosition(e->nSplineId, n - 1, &pn);
        // The share of the curve's length already travelled is applied to the straight line: 250
        // of 1000 units puts the model a quarter of the way from the first to the last waypoint,
        // wherever the waypoints between them lie. A spline of length 0 gives 0 instead of a
        // division by zero.
        const double f = vTotal > 0.0f ? (double)e->vDistance / vTotal : 0.0;
        e->tPositionParam = Vector3d{p0.vX + (pn.vX - p0.vX) * f, p0.vY + (pn.vY - p0.vY) * f, p0.vZ + (pn.vZ - p0.vZ) * f};
    }
    PlacedModel_Move(&e->tRigid, &e->tPositionParam);
}

// Moves vDistance one tick towards nWantedFloor. The speed comes from the distance still to go,
// then the step is applied and cut off at the floor, and last the model is placed. Run and
// Elevator_TravelStep share it, each with a path it has fetched.
static void Elevator_Travel(Elevator* e, const ElevatorPath* p) {
    if (p->nFloors <= 0) return;
    const float vWanted = Elevator_Length(p, e->nWantedFloor);
    const float vDiff = vWanted - e->vDistance;
    if (fabsf(vDiff) >= ELEVATOR_SLOWDOWN_DISTANCE) {
        // Far from the floor the speed nears vMaxSpeed by vSpeedInertia per tick from either side,
        // without passing it. With the defaults 5 and 0.99 a start from 0 gives 0.99, 1.98, 2.97,
        // 3.96, 4.95 and then 5.
        if (e->vMaxSpeed > e->vSpeed) {
            e->vSpeed += e->vSpeedInertia;
            if (e->vSpeed > e->vMaxSpeed) e->vSpeed = e->vMaxSpeed;
        } else if (e->vMaxSpeed < e->vSpeed) {
            e->vSpeed -= e->vSpeedInertia;
            if (e->vSpeed < e->vMaxSpeed) e->vSpeed = e->vMaxSpeed;
        }
    } else {
        // Here the speed depends on the distance alone, not on the speed before. With a maximum of
        // 5 and 8192 units to go it is 2.5, a step of about 341 units. A trip shorter than the
        // slow-down distance therefore starts without the gradual acceleration.
        e->vSpeed = fabsf(vDiff) * e->vMaxSpeed / ELEVATOR_SLOWDOWN_DISTANCE;
        // Without a lowest speed the steps would shrink with the distance and the elevator would
        // creep towards the floor without arriving. 0.1 still moves it about 13.7 units per tick.
        // An elevator resting on its floor also holds this speed.
        if (e->vSpeed < 0.1f) e->vSpeed = 0.1f;
    }
    const float vStep = e->vSpeed * ELEVATOR_UNITS_PER_TICK;
    if (vDiff > 0.001f) {
        e->vDistance += vStep;
        // Stopping at exactly vWanted matters beyond avoiding an overshoot: Run compares the two
        // floats with == to detect rest, start and stop.
        if (e->vDistance > vWanted) e->vDistance = vWanted;
    } else if (vDiff < -0.001f) {
        e->vDistance -= vStep;
        if (e->vDistance < vWanted) e->vDistance = vWanted;
    } else {
        e->vDistance = vWanted;
    }
    Elevator_Place(e);
    // Sent after the placement, so that the children see the new position.
    QTask_TriggerOptionalEventOnEachChildNoContext(T(e), ModelObj_GetUpdateAttachmentEvent());
}

// Travels without the rest of Run: no check for a new tick, no expressions, no sounds and no
// update of vFloor or the moving flags.
void Elevator_TravelStep(Elevator* e) {
    ElevatorPath tPath;
    Elevator_GetPath(e, &tPath);
    Elevator_Travel(e, &tPath);
}

// The position in floors: fractional between two waypoints, the last floor beyond the last one.
static double Elevator_FloorOf(const Elevator* e, const ElevatorPath* p) {
    const int32 n = p->nFloors;
    float vPrevious = 0.0f;
    for (int32 i = 1; i < n; i++) {
        const float d = Elevator_Length(p, i);
        // With waypoints at 0, 1000 and 3000 and a distance of 1500, i is 2 and the result is 2 -
        // 1500 / 2000 = 1.25. The divisor cannot be 0: the loop gets here only with vPrevious <=
        // vDistance < d.
        if (e->vDistance < d) return (double)i - (double)(d - e->vDistance) / (double)(d - vPrevious);
        vPrevious = d;
    }
    return n >= 1 ? (double)(n - 1) : 0.0;
}

/*
==============================================================================
ELEVATOR HANDLERS
==============================================================================
*/
static void Elevator_CreateHandler(QTask* ptQTask, void*) {
    Elevator* e = E(ptQTask);
    PlacedModel_Init(&e->tRigid);
    Matrix3_Identity(&e->tOrientationParam);
    e->tPositionParam = Vector3d{0, 0, 0};
    e->nSplineId = -1;
    memset(e->zModel, 0, sizeof(e->zModel));
    e->vDistance = e->vSpeed = 0.0f;
    e->vPosParam = 0.0f;
    e->vMaxSpeed = 5.0f;
    e->vSpeedInertia = 0.99f;
    e->vFloor = e->vLastFloor = 0.0;
    e->nInactive = e->nWantedFloor = 0;
    memset(e->isWantedFloor, 0, sizeof(e->isWantedFloor));
    for (LevelExpression& t : e->atWantedFloor) t = LevelExpression{};
    e->tFloorUp = e->tFloorDown = e->tCanStart = LevelExpression{};
    e->tLastPosition = M(e)->tDynCubeObj.tQObj.tPosition;
    e->tLastOrientation = M(e)->tOrientation;
    e->isSymbolsRegistered = 0;
    e->isLastUp = e->isLastDown = e->isMoving = e->isStart = e->isStop = 0;
    // Matches the default of an unset "Can start", so the first tick does not count as a change
    // and nInactive can begin counting.
    e->isLastCanStart = 1;
    memset(e->zStartSound, 0, sizeof(e->zStartSound));
    memset(e->zStopSound, 0, sizeof(e->zStopSound));
    memset(e->zMoveSound, 0, sizeof(e->zMoveSound));
    e->ptMoveSound = nullptr;
    e->isLinear = e->isForceOrientation = 0;
    e->nLastRunTick = -1;
}

// The destination: a rising "Floor up" first, else a rising "Floor down", else the highest wanted
// floor that is set. So "Floor up" wins when both rise on one tick.
static void Elevator_ChooseFloor(Elevator* e, int32 n, int32 nUp, int32 nDown) {
    // Compares with the flags of the previous tick, so Run must store the new ones only after this
    // call. With 3 floors and floor 1 wanted, a rise of up selects 2; holding it does nothing
    // more, and on the last floor or without floors it has no effect.
    if (nUp && !e->isLastUp) {
        if (e->nWantedFloor < n - 1) e->nWantedFloor++;
    } else if (nDown && !e->isLastDown) {
        if (e->nWantedFloor > 0) e->nWantedFloor--;
    } else {
        // The loop runs on after a match, so with floors 2 and 5 set it ends on 5. With none set
        // the destination stays. Since this branch runs on each tick without a rising edge, a
        // wanted floor that stays set takes the destination back one tick after an up or down.
        for (int32 i = 0; i < ELEVATOR_FLOORS; i++)
            if (LevelExpression_IsSet(&e->atWantedFloor[i]) && e->isWantedFloor[i]) e->nWantedFloor = i;
    }
}

// One tick of the elevator. It evaluates the expressions, chooses the floor, travels, and then
// derives the script values and sounds by comparing distance and destination before and after. The
// order matters: the old values must be read before the floor is chosen and the elevator moves.
static void Elevator_RunHandler(QTask* ptQTask) {
    Elevator* e = E(ptQTask);
    const float vDistanceBefore = e->vDistance;
    // A second Run in the same tick ends here, before the children run or the elevator moves
    // again.
    if (!LiftClock_IsNewTick(&e->nLastRunTick)) return;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    ElevatorPath tPath;
    Elevator_GetPath(e, &tPath);
    const int32 n = tPath.nFloors;
    // Taken before Elevator_ChooseFloor can change nWantedFloor; the start test below needs the
    // floor the elevator was heading for until now.
    const float vWantedBefore = n > 0 ? Elevator_Length(&tPath, e->nWantedFloor) : 0.0f;
    for (int32 i = 0; i < ELEVATOR_FLOORS; i++)
        if (LevelExpression_IsSet(&e->atWantedFloor[i]))
            e->isWantedFloor[i] = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&e->atWantedFloor[i], ptQTask));
    const int32 nUp = Elevator_Value(&e->tFloorUp, ptQTask, 0);
    const int32 nDown = Elevator_Value(&e->tFloorDown, ptQTask, 0);
    const int32 nCanStart = Elevator_Value(&e->tCanStart, ptQTask, 1);
    Elevator_ChooseFloor(e, n, nUp, nDown);
    // Saved before travelling, so these hold the placement from the end of the previous tick.
    e->tLastPosition = M(e)->tDynCubeObj.tQObj.tPosition;
    e->tLastOrientation = M(e)->tOrientation;
    e->isLastUp = nUp != 0;
    e->isLastDown = nDown != 0;
    // "Can start" holds back only the movement. The destination and the edge flags are already
    // updated, so a button pressed meanwhile is remembered and the trip begins once the expression
    // allows it.
    if (nCanStart) Elevator_Travel(e, &tPath);
    e->vLastFloor = e->vFloor;
    e->vFloor = n > 0 ? Elevator_FloorOf(e, &tPath) : 0.0;
    const float vWanted = n > 0 ? Elevator_Length(&tPath, e->nWantedFloor) : 0.0f;
    const int isChanged = e->vDistance != vDistanceBefore;
    // Means "not at the wanted floor", so it is also set while "Can start" holds the elevator away
    // from its destination.
    e->isMoving = e->vDistance != vWanted;
    if (e->isMoving && !e->ptMoveSound) {
        // Made once per trip: a move sound that has ended is not started again before the stop.
        QTask* ptSound = Elevator_Sound(e->zMoveSound, &e->tPositionParam);
        if (ptSound) e->ptMoveSound = QTaskRef_New(ptSound, __FILE__, __LINE__);
    } else if (!e->isMoving) {
        Elevator_DeleteMoveSound(e);
    }
    // A start is leaving the floor it was resting on. A new destination in the middle of a trip is
    // none, because the distance did not equal the old destination.
    e->isStart = vDistanceBefore == vWantedBefore && isChanged;
    if (e->isStart) Elevator_Sound(e->zStartSound, &e->tPositionParam);
    // Requires movement in this tick, so the stop shows for the arrival tick only. A trip short
    // enough for one step sets both isStart and isStop.
    e->isStop = e->vDistance == vWanted && isChanged;
    if (e->isStop) Elevator_Sound(e->zStopSound, &e->tPositionParam);
    // Counts ticks at rest, the arrival tick included, so it reads 1 on arrival. Leaving the floor
    // or a change of "Can start" sets it back to 0.
    if (e->vDistance == vWanted && !e->isMoving && nCanStart == e->isLastCanStart)
        e->nInactive++;
    else
        e->nInactive = 0;
    e->isLastCanStart = (uint8)nCanStart;
}

// Applies edited or loaded parameters. nWantedFloor is left alone, so a new elevator placed at a
// "Pos" away from floor 0 sets off for floor 0 on its first tick, unless an expression picks
// another floor or forbids the start.
static void Elevator_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Elevator* e = E(ptQTask);
    PlacedModel_SetModel(&e->tRigid, e->zModel, ELEVATOR_MODEL_SIZE, 0);
    e->nInactive = 0;
    e->vSpeed = 0.0f;
    // Must come before Elevator_Place, which replaces it only when it follows the spline's frame.
    // A linear or forced orientation elevator keeps this value.
    M(e)->tOrientation = e->tOrientationParam;
    e->vLastFloor = e->vFloor;
    for (LevelExpression& t : e->atWantedFloor) LevelExpression_Compile(&t, ptQTask);
    LevelExpression_Compile(&e->tFloorDown, ptQTask);
    LevelExpression_Compile(&e->tFloorUp, ptQTask);
    LevelExpression_Compile(&e->tCanStart, ptQTask);
    const float vTotal = e->nSplineId == -1 ? 0.0f : SplineObj_GetTotalLength(e->nSplineId);
    // Clamped to the spline: a "Pos" of 5000 on a length of 4096 starts at 4096, and without a
    // spline the distance is 0.
    e->vDistance = e->vPosParam < 0.0f ? 0.0f : e->vPosParam > vTotal ? vTotal : e->vPosParam;
    Elevator_Place(e);
    // Taken after the placement, so that the jump to the new position does not look like movement
    // between two ticks.
    e->tLastPosition = M(e)->tDynCubeObj.tQObj.tPosition;
    e->tLastOrientation = M(e)->tOrientation;
    elevator_tPosRange.vHighest = vTotal;
    e->isStart = e->isStop = 0;
    e->isLastCanStart = 1;
}

// The move sound lives under the level's sound root and not under the elevator, so it has to be
// deleted explicitly. The script symbols refer to fields of this task and are removed before its
// expressions and model go.
static void Elevator_DeleteHandler(QTask* ptQTask) {
    Elevator* e = E(ptQTask);
    Elevator_DeleteMoveSound(e);
    LevelObject_SendRemoveSymbols(ptQTask);
    for (LevelExpression& t : e->atWantedFloor) LevelExpression_Free(&t);
    LevelExpression_Free(&e->tFloorUp);
    LevelExpression_Free(&e->tFloorDown);
    LevelExpression_Free(&e->tCanStart);
    PlacedModel_Delete(&e->tRigid);
}

// isSymbolsRegistered is passed to both this handler and the removing one, so the pair must keep
// using the same flag and table.
static void Elevator_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &E(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(elevator_atSymbols));
}
static void Elevator_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &E(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(elevator_atSymbols));
}

/*
==============================================================================
FLOOR INDICATOR HANDLERS
==============================================================================
*/
static ElevatorFloorIndicator* I(QTask* ptQTask) { return reinterpret_cast<ElevatorFloorIndicator*>(ptQTask); }

static void Indicator_CreateHandler(QTask* ptQTask, void*) {
    ElevatorFloorIndicator* d = I(ptQTask);
    PlacedModel_Init(&d->tRigid);
    Matrix3_Identity(&d->tOrientationParam);
    d->tPositionParam = Vector3d{0, 0, 0};
    memset(d->zOnModel, 0, sizeof(d->zOnModel));
    memset(d->zOffModel, 0, sizeof(d->zOffModel));
    memset(d->zSound, 0, sizeof(d->zSound));
    d->tOn = d->tSoundOn = LevelExpression{};
    d->isShowingOn = 0;
}

// Starts with the off model; the "On" expression compiled here is first consulted in the next Run,
// which then picks the model.
static void Indicator_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    ElevatorFloorIndicator* d = I(ptQTask);
    PlacedModel_SetModel(&d->tRigid, d->zOffModel, ELEVATOR_MODEL_SIZE, 0);
    PlacedModel_Move(&d->tRigid, &d->tPositionParam);
    d->tRigid.tModelObj.tOrientation = d->tOrientationParam;
    LevelExpression_Compile(&d->tOn, ptQTask);
    LevelExpression_Compile(&d->tSoundOn, ptQTask);
}

// Unlike the elevator it has no check for a new tick, so it does its work on each Run event. An
// unset expression counts as 1 here, so an indicator without "On" shows its on model.
static void Indicator_RunHandler(QTask* ptQTask) {
    ElevatorFloorIndicator* d = I(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    const int32 nOn = LevelExpression_IsSet(&d->tOn) ? Q_TruncToInt(LevelExpression_Evaluate(&d->tOn, ptQTask)) : 1;
    const int32 nSound =
        LevelExpression_IsSet(&d->tSoundOn) ? Q_TruncToInt(LevelExpression_Evaluate(&d->tSoundOn, ptQTask)) : 1;
    d->isShowingOn = nOn != 0;
    PlacedModel_SetModel(&d->tRigid, nOn ? d->zOnModel : d->zOffModel, ELEVATOR_MODEL_SIZE, 0);
    if (nSound) Elevator_Sound(d->zSound, &d->tPositionParam);
}

static void Indicator_DeleteHandler(QTask* ptQTask) {
    ElevatorFloorIndicator* d = I(ptQTask);
    LevelExpression_Free(&d->tOn);
    LevelExpression_Free(&d->tSoundOn);
    PlacedModel_Delete(&d->tRigid);
}

// Registered for the weapon hit event with an empty body, so that a hit has no effect on the
// indicator.
static void Indicator_IgnoreHit(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Elevator_RegisterTaskType(void) {
    // The labels are written before atFields takes their addresses, and they live in the static
    // struct so that they outlast this function.
    for (int32 i = 0; i < ELEVATOR_FLOORS; i++)
        snprintf(elevator.azWantedLabel[i], sizeof(elevator.azWantedLabel[i]), "Wanted floor %d", (int)i);
    // Puts back the wide range, since UpdateInternalData narrows it to the length of one spline
    // and a later registration would otherwise start with that.
    elevator_tPosRange = ParamRange{0.0, 10000000.0};
    // Static because the field table holds pointers to these ranges.
    static ParamRange tSpeedRange = {0.0, 10000.0}, tInertiaRange = {0.0, 1.0};
#define ELEVATOR_WANTED_FIELD(i) \
    PARAM_FIELD(elevator.azWantedLabel[i], VarString, Elevator, atWantedFloor[i], PARAM_FLAGS_ALL)
    const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Elevator, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Elevator, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Elevator, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("SplineObj taskid", Int32, Elevator, nSplineId, PARAM_FLAGS_ALL),
        PARAM_FIELD("Linear", Bool8, Elevator, isLinear, PARAM_FLAGS_ALL),
        PARAM_FIELD("Force orientation", Bool8, Elevator, isForceOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("Pos", Real32, Elevator, vPosParam, PARAM_FLAGS_ALL, &elevator_tPosRange),
        PARAM_FIELD_EXTRA("Max speed", Real32, Elevator, vMaxSpeed, PARAM_FLAGS_ALL, &tSpeedRange),
        PARAM_FIELD_EXTRA("Speed inertia", Real32, Elevator, vSpeedInertia, PARAM_FLAGS_ALL, &tInertiaRange),
        PARAM_FIELD("Floor down", VarString, Elevator, tFloorDown, PARAM_FLAGS_ALL),
        PARAM_FIELD("Floor up", VarString, Elevator, tFloorUp, PARAM_FLAGS_ALL),
        PARAM_FIELD("Can start", VarString, Elevator, tCanStart, PARAM_FLAGS_ALL),
        ELEVATOR_WANTED_FIELD(0), ELEVATOR_WANTED_FIELD(1), ELEVATOR_WANTED_FIELD(2), ELEVATOR_WANTED_FIELD(3),
        ELEVATOR_WANTED_FIELD(4), ELEVATOR_WANTED_FIELD(5), ELEVATOR_WANTED_FIELD(6), ELEVATOR_WANTED_FIELD(7),
        ELEVATOR_WANTED_FIELD(8), ELEVATOR_WANTED_FIELD(9),
        PARAM_FIELD("Start sound", String32, Elevator, zStartSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Stop sound", String32, Elevator, zStopSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Move sound", String32, Elevator, zMoveSound, PARAM_FLAGS_ALL),
    };
#undef ELEVATOR_WANTED_FIELD
    // Several event ids come from functions at run time, so the table is built anew on each
    // registration. Those events must already exist by then, as must the base type asked for
    // below.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Elevator_CreateHandler},
        {QTASK_EVENT_RUN, Elevator_RunHandler},
        {QTASK_EVENT_DELETE, Elevator_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Elevator_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Elevator_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Elevator_RemoveSymbolsHandler},
    };
    const TaskTypeDesc tDesc = {"Elevator", (int32)sizeof(Elevator), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &elevator.ptList};
    elevator.eType = TaskTypeDesc_Register(&tDesc);
}

void Elevator_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&elevator.eType); }

void ElevatorFloorIndicator_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, ElevatorFloorIndicator, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, ElevatorFloorIndicator, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("On model", String16, ElevatorFloorIndicator, zOnModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Off model", String16, ElevatorFloorIndicator, zOffModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sound", String16, ElevatorFloorIndicator, zSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("On", VarString, ElevatorFloorIndicator, tOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("SoundOnExpression", VarString, ElevatorFloorIndicator, tSoundOn, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Indicator_CreateHandler},
        {QTASK_EVENT_RUN, Indicator_RunHandler},
        {QTASK_EVENT_DELETE, Indicator_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Indicator_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Indicator_IgnoreHit},
    };
    const TaskTypeDesc tDesc = {"ElevatorFloorIndicator", (int32)sizeof(ElevatorFloorIndicator),
                                RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows),
                                TASKFILES_SAVE_ALL, &elevator.ptIndicatorList};
    elevator.eIndicator = TaskTypeDesc_Register(&tDesc);
    // No bullet holes on it.
    const int32 eHole = QTask_FindEvent("CreateBulletHole", 1);
    // Runs after the registration because it needs the new type id. The event is looked up by
    // name, and a negative result means it does not exist, in which case there is nothing to link.
    if (eHole >= 0) QTask_LinkQTaskEventHandler(elevator.eIndicator, (uint16)eHole, (QTaskEventHandler) nullptr, __FILE__, __LINE__);
}

void ElevatorFloorIndicator_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&elevator.eIndicator); }
