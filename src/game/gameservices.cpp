// Shared game services: the object-interaction events and live-object lists (made once at
// start-up), the game's random generator, the game textures and sprites (entries requested at
// registration, their handles loaded and freed with each level), ground probes, activation
// targeting, explosion falloff with occlusion, and vector helpers used by the object modules.
#include "game/gameservices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/random.h"
#include "base/error.h"
#include "base/file.h"
#include "base/objectvector.h"
#include "base/qmath.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "game/game.h"
#include "game/data/material.h"
#include "game/gameslots.h"
#include "render/font.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/bonemodelobj.h"
#include "world/modelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Indexed by ObjectEvent, so the order must follow that enumeration. ObjectEvents_Register creates
// each event under the name at its index, and a swapped pair would give two events each other's
// name.
static const char* const gameservices_azEvents[OBJECTEVENT_COUNT] = {
    "Notify",       "Pickup",      "EvaluateActivate", "GetActivate",   "Activate",
    "Deactivate",   "ActivateDisplay", "WeaponCollisionEvaluate", "ObjectCollisionEvaluate",
    "WeaponHit",    "ObjectHit",   "ExplosionHit",     "ElectricDamage", "GetNextZEvaluate",
};
// Indexed by ObjectList. Only the explosion list grows when it is full; for the others
// ObjectEvents_AddToList keeps the capacity given here.
static const int32 gameservices_anListCapacity[OBJECTLIST_COUNT] = {512, 64, 256, 512, 16, 128};

// Lengths are in world units, 4096 to the metre: 1638400 / 4096 = 400, 409.6 / 4096 = 0.1 and
// 40.96 / 4096 = 0.01.
#define GAMESERVICES_GROUND_PROBE 1638400.0  // 400 metres
#define GAMESERVICES_TRACE_RAISE 409.6       // 0.1 metre
#define GAMESERVICES_TRACE_STEP 40.96        // 0.01 metre
#define GAMESERVICES_MAX_TRACE_HITS 256      // a trace through more obstacles than this is blocked

// Static storage starts zeroed, and the guards below rely on it: until registration both vectors
// are null and isRegistered is 0.
static struct {
    uint16 aeEvents[OBJECTEVENT_COUNT];
    QTaskList* aptLists[OBJECTLIST_COUNT];
    QObjectVector* ptTextures;
    QObjectVector* ptSprites;
    int isRegistered;
} gameservices;

/*
==============================================================================
EVENTS AND LISTS
==============================================================================
*/
void ObjectEvents_Register(void) {
    // Each call overwrites the stored pointers, so a second one needs ObjectEvents_Unregister in
    // between. The vectors must exist before a type requests a texture or sprite, otherwise the
    // request gives null.
    gameservices.ptTextures = QObjectVector_New((int32)sizeof(GameTexture), 8, 16, 8, 1);
    gameservices.ptSprites = QObjectVector_New((int32)sizeof(GameSprite), 8, 16, 8, 1);
    for (int32 i = 0; i < OBJECTEVENT_COUNT; i++)
        gameservices.aeEvents[i] = QTask_NewQTaskEvent(0, gameservices_azEvents[i]);
    for (int32 i = 0; i < OBJECTLIST_COUNT; i++) gameservices.aptLists[i] = QTaskList_New(gameservices_anListCapacity[i]);
    gameservices.isRegistered = 1;
}

void ObjectEvents_Unregister(void) {
    // A call before registration, or a second one after it, does nothing, so no event or list is
    // deleted twice.
    if (!gameservices.isRegistered) return;
    for (int32 i = 0; i < OBJECTEVENT_COUNT; i++) QTask_DeleteEvent(gameservices.aeEvents[i]);
    for (int32 i = 0; i < OBJECTLIST_COUNT; i++) {
        QTaskList_Free(gameservices.aptLists[i]);
        gameservices.aptLists[i] = nullptr;
    }
    // Once these pointers are null, GameTexture_FreeAll and GameSprite_FreeAll return at once. The
    // loaded handles therefore have to be freed before this point.
    QObjectVector_Delete(gameservices.ptTextures);
    QObjectVector_Delete(gameservices.ptSprites);
    gameservices.ptTextures = gameservices.ptSprites = nullptr;
    gameservices.isRegistered = 0;
}

// The index is not checked against the range. Before registration an event reads as 0 and a list
// as null.
uint16 ObjectEvents_GetEvent(ObjectEvent eEvent) { return gameservices.aeEvents[eEvent]; }
QTaskList* ObjectEvents_GetList(ObjectList eList) { return gameservices.aptLists[eList]; }

void ObjectEvents_AddToList(ObjectList eList, QTask* ptQTask) {
    QTaskList* ptList = gameservices.aptLists[eList];
    // Every human, pane and explodable object of a level joins the explosion list, so a level
    // with more of them than the first capacity must not end the game: the list doubles instead.
    // Its senders read it anew through ObjectEvents_GetList after each receiver.
    if (eList == OBJECTLIST_EXPLOSION && ptList->nCount >= ptList->nCapacity) {
        // The members are copied in their old order, and the old list is freed only after that. A
        // list full at 512 entries, for instance, is replaced by one of 1024.
        QTaskList* ptGrown = QTaskList_New(ptList->nCapacity * 2);
        for (int32 i = 0; i < ptList->nCount; i++) QTaskList_Add(ptGrown, ptList->aptQTask[i]);
        QTaskList_Free(ptList);
        // Both the table and the local pointer move to the new list, because the add below goes
        // through the local one.
        gameservices.aptLists[eList] = ptList = ptGrown;
    }
    QTaskList_Add(ptList, ptQTask);
}
QTaskList* ObjectEvents_GetExplosivesList(void) { return gameservices.aptLists[OBJECTLIST_EXPLOSIVES]; }
uint16 ObjectEvents_GetCarType(void) { return QTaskType_Find("Car"); }

/*
==============================================================================
RANDOM NUMBERS
==============================================================================
*/
// The Game record keeps its generators as three words each (s0, s1, s2 in that order).
uint32 Game_RandomStep(uint32* anState) {
    // The three words are copied into a generator record, advanced by one step and written back in
    // the same order, so the caller's array is the whole state and the next call goes on from
    // there.
    RandomState tState = {anState[0], anState[1], anState[2]};
    uint32 n = Random_Next(&tState);
    anState[0] = tState.s0, anState[1] = tState.s1, anState[2] = tState.s2;
    return n;
}

uint32 Game_Random(void) {
    // Callers share one state, so an additional draw anywhere shifts the numbers that all later
    // callers get. Without a state the assertion reports it, and where assertions do not stop the
    // program the result is 0.
    uint32* anState = Game_GetRandomState();
    QASSERT(anState);
    return anState ? Game_RandomStep(anState) : 0;
}

/*
==============================================================================
GAME TEXTURES AND SPRITES
==============================================================================
*/
template <typename Entry>
static Entry* GameServices_Request(QObjectVector* ptVector, const char* zName) {
    // Before the lists exist (a start-up without the game's services) there is nothing to load
    // the entry with.
    QASSERT(strlen(zName) < GAMESERVICES_NAME_SIZE);
    if (!ptVector) return nullptr;
    // Finds an entry by exact, case-sensitive name, so several types asking for one file share one
    // entry. A new entry only holds its name; its handle is filled by the next LoadAll.
    for (int32 i = 0; i < QObjectVector_GetSize(ptVector); i++) {
        Entry* ptEntry = (Entry*)QObjectVector_GetElement(ptVector, i);
        if (strcmp(ptEntry->zName, zName) == 0) return ptEntry;
    }
    Entry* ptEntry = (Entry*)QObjectVector_Add(ptVector);
    // The zeroing matters for sprites: GameSprite_LoadAll takes a null ptFont to mean that the
    // font is not loaded yet.
    memset(ptEntry, 0, sizeof(*ptEntry));
    snprintf(ptEntry->zName, sizeof(ptEntry->zName), "%s", zName);
    return ptEntry;
}

// A file a type asked for that the content does not hold: one line of the warning log, not shown
// (the log names every hole in the content a level reached).
static void GameServices_NoteMissing(const char* zKind, const char* zPath) {
    // The additional 64 bytes hold the fixed text. For a texture that is 27 characters around the
    // path, so a path of full length still fits.
    char zText[FILE_MAXPATH + 64];
    snprintf(zText, sizeof(zText), "Missing content: %s \"%s\"", zKind, zPath);
    WarningLog_Add(zText, 0);
}

GameTexture* GameTexture_Request(const char* zName) {
    return GameServices_Request<GameTexture>(gameservices.ptTextures, zName);
}
GameSprite* GameSprite_Request(const char* zName) { return GameServices_Request<GameSprite>(gameservices.ptSprites, zName); }

void GameTexture_LoadAll(void) {
    if (!gameservices.ptTextures) return;
    for (int32 i = 0; i < QObjectVector_GetSize(gameservices.ptTextures); i++) {
        GameTexture* ptEntry = (GameTexture*)QObjectVector_GetElement(gameservices.ptTextures, i);
        char zPath[FILE_MAXPATH];
        snprintf(zPath, sizeof(zPath), "LOCAL:common/textures/%s", ptEntry->zName);
        // Set again for each level, so the value left by the previous level's load is not handed
        // to Texture_Load.
        ptEntry->tTexture.nRenderMode = -1;
        // A missing file is only noted. The load below is still attempted, and the loop goes on
        // with the next entry.
        if (!Resource_Exists(zPath)) GameServices_NoteMissing("texture", zPath);
        Texture_Load(zPath, &ptEntry->tTexture, nullptr);
    }
}

void GameTexture_FreeAll(void) {
    if (!gameservices.ptTextures) return;
    // Only the textures are freed. The entries keep their names, so the next level's
    // GameTexture_LoadAll can load them again without new requests.
    for (int32 i = 0; i < QObjectVector_GetSize(gameservices.ptTextures); i++)
        Texture_Free(&((GameTexture*)QObjectVector_GetElement(gameservices.ptTextures, i))->tTexture);
}

void GameSprite_LoadAll(void) {
    if (!gameservices.ptSprites) return;
    for (int32 i = 0; i < QObjectVector_GetSize(gameservices.ptSprites); i++) {
        GameSprite* ptEntry = (GameSprite*)QObjectVector_GetElement(gameservices.ptSprites, i);
        char zPath[FILE_MAXPATH];
        snprintf(zPath, sizeof(zPath), "LOCAL:common/sprites/%s", ptEntry->zName);
        // A font that is still held is kept, so calling this twice does not load it a second time.
        // Unlike with textures, a gap is noticed by the failed load, not by a check beforehand.
        if (!ptEntry->ptFont) ptEntry->ptFont = Font_Load(zPath);
        if (!ptEntry->ptFont) GameServices_NoteMissing("sprite", zPath);
    }
}

void GameSprite_FreeAll(void) {
    if (!gameservices.ptSprites) return;
    for (int32 i = 0; i < QObjectVector_GetSize(gameservices.ptSprites); i++) {
        GameSprite* ptEntry = (GameSprite*)QObjectVector_GetElement(gameservices.ptSprites, i);
        if (!ptEntry->ptFont) continue;
        Font_Free(ptEntry->ptFont);
        // Cleared so that the next GameSprite_LoadAll loads the font again and a second free skips
        // it.
        ptEntry->ptFont = nullptr;
    }
}

/*
==============================================================================
GROUND, ACTIVATION AND EXPLOSIONS
==============================================================================
*/
void Game_GetGroundHeight(QTask* ptIgnore, Vector3d* ptPosition) {
    // Replaces only the height of the position. Without a world, or when neither probe hits
    // anything, the position stays as it was, and the caller is not told.
    World* ptWorld = Game_GetWorld();
    if (!ptWorld) return;
    uint16 eFilter = gameservices.aeEvents[OBJECTEVENT_GET_NEXT_Z_EVALUATE];
    // Downwards first and upwards only if nothing was hit, so ground below wins over a surface
    // overhead. The upward probe helps a position that lies below the ground.
    const double avLengths[2] = {-GAMESERVICES_GROUND_PROBE, GAMESERVICES_GROUND_PROBE};
    for (double vLength : avLengths) {
        TraceResult tResult{};
        // The filter's answer byte is reset before each probe: an object's "no" is for that probe.
        WorldFilterRecord tFilter{1, ptIgnore};
        World_ProbeNextZ(ptWorld, ptPosition, &vLength, &tResult, 1, eFilter, &tFilter, 0xFFFFFFFFu);
        if (tResult.isHit) {
            ptPosition->vZ = tResult.tHitPoint.vZ;
            return;
        }
    }
}

float Math_AngleFromVectorXY(float x, float y) {
    // The zero vector has no direction and would divide by zero, so it gives angle 0.
    if (x == 0.0f && y == 0.0f) return 0.0f;
    // The arc cosine covers only 0 to pi, and the sign of y picks the half. The angle is counted
    // from +X towards +Y: (0, -2) gives acos(0) = pi/2 and, as y is negative, -pi/2.
    float a = Math_ACos(x / sqrtf(x * x + y * y));
    return y < 0.0f ? -a : a;
}

float Math_AngleFromVectorYX(float x, float y) {
    if (x == 0.0f && y == 0.0f) return 0.0f;
    // Counted from +Y, and positive towards -X: (-1, 0) gives pi/2 and (1, 0) gives -pi/2.
    // Math_VectorOp uses it for the deviation from straight ahead.
    float a = Math_ACos(y / sqrtf(x * x + y * y));
    return x > 0.0f ? -a : a;
}

// Offers one candidate to an activation search and returns 1 when it becomes the best so far. It
// must be nearer than vMaxDistance, lie in front, and deviate sideways by no more than vBestAngle.
// The angle the caller starts with is thus the widest one accepted.
int Math_VectorOp(const Vector3d* ptPoint, GameActivateSearch* ptSearch, QTask* ptCandidate) {
    const double dx = ptPoint->vX - ptSearch->tPosition.vX;
    const double dy = ptPoint->vY - ptSearch->tPosition.vY;
    const double dz = ptPoint->vZ - ptSearch->tPosition.vZ;
    if (sqrt(dx * dx + dy * dy + dz * dz) >= ptSearch->vMaxDistance) return 0;
    const float* m = ptSearch->avOrientation;  // transposed: column j is the frame's axis j
    // Turns the offset into the searcher's frame, x sideways and y ahead. The third component is
    // not needed: height counts in the distance but not in the angle. With an identity matrix an
    // offset of (1, 1, 0) gives x = y = 1 and an angle of pi/4.
    float x = (float)(m[0] * dx + m[3] * dy + m[6] * dz);
    float y = (float)(m[1] * dx + m[4] * dy + m[7] * dz);
    // Written as a negation so that a NaN is rejected together with points beside or behind the
    // searcher.
    if (!(y > 0.0f)) return 0;
    float a = fabsf(Math_AngleFromVectorYX(x, y));
    // An equal angle passes, so of two candidates in the same direction the one offered later
    // wins.
    if (a > ptSearch->vBestAngle) return 0;
    ptSearch->vBestAngle = a;
    ptSearch->ptBest = ptCandidate;
    ptSearch->nState = 0;
    return 1;
}

// Which of the two model kinds a task is: 2 bone, 1 rigid, 0 none.
static int Game_ModelKind(QTask* ptObject) {
    if (!ptObject) return 0;
    const uint16 eType = QTask_GetType(ptObject);
    const uint16 eBone = BoneDynCubeObj_GetType(), eModel = ModelObj_GetType();
    // The bone kind is tested first and wins if a type should derive from both. A kind whose type
    // is undefined is left out of the comparison.
    if (eBone != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(eType, eBone)) return 2;
    if (eModel != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(eType, eModel)) return 1;
    return 0;
}

Vector3d Game_GetObjectPointPosition(QTask* ptObject, uint32 nPoint) {
    // A task that is null or of neither model kind gives the zero vector, which a caller cannot
    // tell from a real point at the origin. Game_ModelKind has to decide before the casts below,
    // as they check nothing themselves.
    Vector3d tOut = {0.0, 0.0, 0.0};
    switch (Game_ModelKind(ptObject)) {
        case 2: ModelObj_GetBonePointPosition(nPoint, reinterpret_cast<BoneDynCubeObj*>(ptObject), &tOut); break;
        case 1: ModelObj_GetPointPosition(reinterpret_cast<ModelObj*>(ptObject), nPoint, &tOut); break;
        default: break;
    }
    return tOut;
}

void Game_GetObjectPointLocal(uint32 nPoint, Vector3* pvOut, QTask* ptObject) {
    *pvOut = Vector3{0.0f, 0.0f, 0.0f};
    switch (Game_ModelKind(ptObject)) {
        case 2: ModelObj_GetBonePoint(nPoint, reinterpret_cast<BoneDynCubeObj*>(ptObject), pvOut); break;
        case 1: ModelObj_GetPoint(reinterpret_cast<ModelObj*>(ptObject), nPoint, pvOut); break;
        default: break;
    }
}

void Game_IsOtherTaskCallback(QTask* ptQTask, void* pxContext) {
    // The context must be a WorldFilterRecord. The answer is 0 for the asking task itself and 1
    // for others, so a trace passes through the object that started it.
    WorldFilterRecord* ptRecord = static_cast<WorldFilterRecord*>(pxContext);
    ptRecord->bResult = (uint8)(ptRecord->ptAsking != ptQTask);
}

// The share of an explosion's budget left after the obstacles between origin and target.
static double Game_OcclusionFactor(const GameEffect* ptEffect, const Vector3d* ptTarget) {
    World* ptWorld = Game_GetWorld();
    if (!ptWorld) return 1.0;
    // The budget is the inner radius in metres: 8192 units give 2. The caller leaves out a radius
    // of 0, which would make the division at the end 0 / 0.
    const double vBudget = ptEffect->vInnerRadius / 4096.0;
    double vLeft = vBudget;
    Vector3d tFrom = *ptEffect->ptOrigin, tTo = *ptTarget;
    // Both ends are raised by the same 0.1 metre, which keeps a ray between two points on the
    // floor from running along the floor, and leaves its direction and length unchanged.
    tFrom.vZ += GAMESERVICES_TRACE_RAISE;
    tTo.vZ += GAMESERVICES_TRACE_RAISE;
    double vx = tTo.vX - tFrom.vX, vy = tTo.vY - tFrom.vY, vz = tTo.vZ - tFrom.vZ;
    double vLength = sqrt(vx * vx + vy * vy + vz * vz);
    if (vLength <= 0.0) return 1.0;
    // A step of 0.01 metre along the ray. After each hit the next trace starts this far behind the
    // hit point, so that it does not hit the same surface again.
    const Vector3d tStep = {vx / vLength * GAMESERVICES_TRACE_STEP, vy / vLength * GAMESERVICES_TRACE_STEP,
                            vz / vLength * GAMESERVICES_TRACE_STEP};
    uint16 eFilter = gameservices.aeEvents[OBJECTEVENT_WEAPON_COLLISION_EVALUATE];
    for (int32 nHits = 0; nHits < GAMESERVICES_MAX_TRACE_HITS; nHits++) {
        TraceResult tResult{};
        // The filter handlers read and write a filter record: the source task alone is no record.
        WorldFilterRecord tFilter = {1, ptEffect->ptIgnore};
        World_TraceLines(ptWorld, &tFrom, &tTo, &tResult, 1, eFilter, &tFilter, 0xFFFFFFFFu);
        if (!tResult.isHit) break;
        const void* ptMaterial = tResult.ptFrontMaterial ? tResult.ptFrontMaterial : tResult.ptBackMaterial;
        // An obstacle without any material ends the search, and what is left of the budget at that
        // point counts.
        if (!ptMaterial) break;
        // Each obstacle takes its material's penetration power from the budget. With a budget of 2
        // and one obstacle of 0.5, 1.5 is left and the result is 0.75; a budget used up gives 0.
        vLeft -= static_cast<const GameMaterial*>(ptMaterial)->vPenetrationPower;
        if (vLeft <= 0.0) return 0.0;
        tFrom = {tResult.tHitPoint.vX + tStep.vX, tResult.tHitPoint.vY + tStep.vY, tResult.tHitPoint.vZ + tStep.vZ};
        // The 256th hit counts as blocked even if some budget is left, which bounds the number of
        // traces for one target.
        if (nHits == GAMESERVICES_MAX_TRACE_HITS - 1) return 0.0;
    }
    return vLeft / vBudget;
}

float Game_ObjectDistanceFactor(const GameEffect* ptEffect, const Vector3d* ptTarget, QTask* ptTargetTask,
                                float vTargetRadius) {
    const Vector3d* ptOrigin = ptEffect->ptOrigin;
    double dx = ptOrigin->vX - ptTarget->vX, dy = ptOrigin->vY - ptTarget->vY, dz = ptOrigin->vZ - ptTarget->vZ;
    double vDistance = sqrt(dx * dx + dy * dy + dz * dz);
    // The gap between the edge of the inner radius and the target's own sphere. With a distance of
    // 5, a target radius of 1 and an inner radius of 2 it is 2.
    double vDist = vDistance - vTargetRadius - ptEffect->vInnerRadius;
    double vValue;
    if (vDist < 0.0) {
        vValue = ptEffect->vFullValue;
    } else if (vDist >= ptEffect->vFalloffRange) {
        return 0.0f;
    } else {
        // The first two branches have taken negative gaps and those at or beyond the range, so the
        // range is above 0 here and can divide. A gap of 2 in a range of 4 gives f = 0.5: half the
        // full value, or a quarter when eFalloff is 1.
        double f = 1.0 - vDist / ptEffect->vFalloffRange;
        vValue = ptEffect->vFullValue * f;
        if (ptEffect->eFalloff == 1) vValue *= f;
    }
    uint16 eTimed = Game_GetSlots()->pfGetTimedActivationType ? Game_GetSlots()->pfGetTimedActivationType()
                                                                   : (uint16)QTASK_TYPE_UNDEFINED;
    int isTimed = ptTargetTask && eTimed != QTASK_TYPE_UNDEFINED &&
                  QTask_IsQTaskTypeDerived(QTask_GetType(ptTargetTask), eTimed);
    // Cases where tracing would change nothing or could not work: no effect left, target at the
    // origin of the blast, no budget to divide by, or a target of the exempt type. They keep the
    // plain distance value.
    if (vValue == 0.0 || vDistance == 0.0 || ptEffect->vInnerRadius == 0.0f || isTimed) return (float)vValue;
    return (float)(vValue * Game_OcclusionFactor(ptEffect, ptTarget));
}

/*
==============================================================================
VECTORS
==============================================================================
*/
static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.vY * b.vZ - a.vZ * b.vY, a.vZ * b.vX - a.vX * b.vZ, a.vX * b.vY - a.vY * b.vX};
}
static float Length(const Vector3& a) { return sqrtf(a.vX * a.vX + a.vY * a.vY + a.vZ * a.vZ); }
// A zero vector is left as it is.
static Vector3 Normalise(const Vector3& a) {
    float v = Length(a);
    return v > 0.0f ? Vector3{a.vX / v, a.vY / v, a.vZ / v} : a;
}

// Gives a random unit vector inside a cone around the direction. Two draws are made, first the
// angle around the axis, then the distance from it. The half angle must stay below a right angle,
// where the tangent has no limit. A zero direction gives a zero vector.
Vector3 Game_RandomOffset(const Vector3* ptDirection, float vHalfAngle) {
    float r1 = (float)(Game_Random() & 0xFFFF), r2 = (float)(Game_Random() & 0xFFFF);
    // The draw runs from 0 to 65535, so the fraction stays below 1 and the full turn is not
    // reached twice; 32768 gives pi.
    float vPhi = r1 / 65536.0f * 2.0f * (float)M_PI;
    // The distance grows linearly with the draw, so the results lie denser near the axis than at
    // the rim.
    float vRho = tanf(vHalfAngle) * r2 / 65536.0f;
    Vector3 d = Normalise(*ptDirection), a1, a2;
    const Vector3 tUp = {0, 0, 1}, tX = {1, 0, 0};
    // The length of this product is the sine of the angle to the vertical. Below 0.1, about 6
    // degrees, it is too short to give a steady side axis, and the X axis is used instead.
    if (Length(Cross(d, tUp)) > 0.1f) {
        a1 = Normalise(Cross(d, tUp));
        a2 = Normalise(Cross(a1, d));
    } else {
        a2 = Normalise(Cross(tX, d));
        a1 = Normalise(Cross(d, a2));
    }
    // The two side axes are unit vectors at right angles to d, so the sum has length sqrt(vRho *
    // vRho + 1), and dividing by n makes it a unit vector again.
    float s = vRho * sinf(vPhi), c = vRho * cosf(vPhi), n = sqrtf(vRho * vRho + 1.0f);
    return {(s * a1.vX + c * a2.vX + d.vX) / n, (s * a1.vY + c * a2.vY + d.vY) / n, (s * a1.vZ + c * a2.vZ + d.vZ) / n};
}

// Builds a frame whose y axis is the direction, the layout Math_VectorOp reads. The direction is
// stored as given, so it has to be a unit vector already, and m needs room for nine floats.
void Math_OrientationFromDirection(const Vector3* ptDirection, float* m) {
    const Vector3 d = *ptDirection, tUp = {0, 0, 1}, tX = {1, 0, 0};
    Vector3 c0, c2;
    // Within about 18 degrees of the vertical the X axis replaces the up vector, as the product
    // with up would come close to zero. Straight up, (0, 0, 1), gives c2 = (0, -1, 0) and c0 = (1,
    // 0, 0).
    if (fabsf(d.vZ) > 0.95f) {
        c2 = Normalise(Cross(tX, d));
        c0 = Normalise(Cross(d, c2));
    } else {
        c0 = Normalise(Cross(d, tUp));
        c2 = Normalise(Cross(c0, d));
    }
    // Stored row by row, with c0, d and c2 as the columns. A direction of (0, 1, 0) gives c0 = (1,
    // 0, 0) and c2 = (0, 0, 1), which is the identity matrix.
    const float afRows[9] = {c0.vX, d.vX, c2.vX, c0.vY, d.vY, c2.vY, c0.vZ, d.vZ, c2.vZ};
    memcpy(m, afRows, sizeof(afRows));
}
