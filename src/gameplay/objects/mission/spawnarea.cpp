// Spawn points and spawn areas (see spawnarea.h): the two task types, their lists and numbers, the
// area's bounds, the stage rule and the server's choice of a point.
#include "gameplay/objects/mission/spawnarea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/mission/netmission.h"
#include "script/script.h"
#include "world/editorrigidobj.h"

// Keeps a live list of spawn points and one of spawn areas, filled by the create handlers and
// emptied by the delete handlers, and answers position, stage and choice queries by walking them
// in creation order. Once an area's parameters are set, its update handler numbers it and computes
// its bounds, while a point's turns it towards its objective. SpawnArea_IsOpenFor holds the stage
// rule on which the position queries and SpawnArea_FindFirstOpen rest. The handlers run only after
// both types have been registered.
static struct {
    uint16 ePointType = QTASK_TYPE_UNDEFINED;
    uint16 eAreaType = QTASK_TYPE_UNDEFINED;
    std::vector<SpawnPoint*> aptPoints;
    std::vector<SpawnArea*> aptAreas;
    SpawnArea* ptRoot = nullptr;
    int32 nNextPointId = 0;
    int32 nNextCreation = 1;
    // The next number to hand out, not the last one given. Two teams can therefore both own an
    // area 1.
    int32 anNumbers[2] = {1, 1};  // team 0, every other team
    int32 nSpawnCounter = 0;
    // Seed state used only while Game_GetRandomState returns null.
    uint32 anRandom[3] = {0x3C6EF372u, 0x9E3779B9u, 0x7F4A7C15u};
} spawn;

uint16 SpawnPoint_GetTaskType(void) { return spawn.ePointType; }
uint16 SpawnArea_GetTaskType(void) { return spawn.eAreaType; }

// The match is on the exact type number, so a task of a derived type gives null. The cast holds
// because tQTask is the first member of SpawnArea.
SpawnArea* SpawnArea_From(QTask* ptQTask) {
    if (!ptQTask || spawn.eAreaType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetType(ptQTask) == spawn.eAreaType ? reinterpret_cast<SpawnArea*>(ptQTask) : nullptr;
}

static SpawnPoint* SpawnPoint_From(QTask* ptQTask) {
    if (!ptQTask || spawn.ePointType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetType(ptQTask) == spawn.ePointType ? reinterpret_cast<SpawnPoint*>(ptQTask) : nullptr;
}

/*
==============================================================================
SPAWN POINTS
==============================================================================
*/
SpawnPoint* SpawnPoint_FindById(int32 nId) {
    for (SpawnPoint* p : spawn.aptPoints)
        if (p->nSpawnPointID == nId) return p;
    return nullptr;
}

// Either output pointer may be null, but the point itself must exist.
void SpawnPoint_GetPosition(const SpawnPoint* p, float* pvGamma, Vector3d* ptPosition) {
    if (pvGamma) *pvGamma = p->vGamma;
    if (ptPosition) *ptPosition = p->tPosition;
}

// The game's generator while a game runs, else the module's own.
static uint32 SpawnPoint_RandomBit(void) {
    // One step of the generator is spent per call, which moves the game's shared random sequence
    // on while a game runs.
    uint32* an = Game_GetRandomState();
    return Game_RandomStep(an ? an : spawn.anRandom) & 1u;
}

// The heading towards the objective's highlight: with one highlight position that one, with two a
// random one of them. A point not under an objective, or whose key has none, keeps its "Gamma".
static void SpawnPoint_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SpawnPoint* p = SpawnPoint_From(ptQTask);
    // The chain is point, area, objective: the grandparent has to be a NetObjective, or the
    // heading stays as it was loaded.
    QTask* ptArea = p ? QTask_GetParent(ptQTask) : nullptr;
    NetObjective* ptObjective = ptArea ? NetObjective_From(QTask_GetParent(ptArea)) : nullptr;
    if (!ptObjective) return;
    Vector3d tFirst{}, tSecond{};
    const int32 n = ComputerHilight_GetPositionsByKey(ptObjective->nOrder, &tFirst, &tSecond);
    if (n != 1 && n != 2) return;
    // With one highlight the test stops early and no random step is spent.
    const Vector3d& tTarget = (n == 1 || SpawnPoint_RandomBit()) ? tFirst : tSecond;
    // The subtraction is done in double and only the difference is narrowed to float, so large
    // world coordinates do not cost precision.
    Vector3 d{(float)(tTarget.vX - p->tPosition.vX), (float)(tTarget.vY - p->tPosition.vY),
              (float)(tTarget.vZ - p->tPosition.vZ)};
    // A highlight exactly on the point gives no direction; returning here avoids a division by
    // zero and keeps the old heading.
    const float vLength = std::sqrt(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    if (vLength > 0.0f) d = Vector3{d.vX / vLength, d.vY / vLength, d.vZ / vLength};
    else return;
    float vBeta = 0.0f, vHeading = 0.0f;
    Math_VectorToAngles(&d, &vBeta, &vHeading);
    // Gamma lies a quarter turn behind the angle from Math_VectorToAngles: an angle of pi/2
    // becomes 0, and an angle of 0 becomes -pi/2. The result is not wrapped into a range.
    p->vGamma = vHeading - 1.5707964f;
}

static void SpawnPoint_CreateHandler(QTask* ptQTask, void*) {
    SpawnPoint* p = reinterpret_cast<SpawnPoint*>(ptQTask);
    // Ids start at 0, so 0 is a valid id and cannot stand for "no point".
    p->nSpawnPointID = spawn.nNextPointId++;
    p->tPosition = Vector3d{0, 0, 0};
    p->vGamma = 0.0f;
    // Stamps handed out start at 1, so an unused point sorts before the used ones.
    p->nUseStamp = 0;
    spawn.aptPoints.push_back(p);
}

static void SpawnPoint_DeleteHandler(QTask* ptQTask) {
    auto& a = spawn.aptPoints;
    // The pointer must leave the list with the task, or SpawnPoint_FindById would read a deleted
    // point. The order of the remaining points is kept.
    a.erase(std::remove(a.begin(), a.end(), reinterpret_cast<SpawnPoint*>(ptQTask)), a.end());
}

// Linked to UpdateAttachment at registration, so that event changes nothing in a point's data.
static void SpawnPoint_NothingHandler(QTask*, void*) {}

// Only direct children of the area are looked at. With three fresh points A, B and C the calls
// give A, B, C and then A again, since A then has the lowest stamp. The area must not be null.
SpawnPoint* SpawnArea_TakeSpawnPoint(SpawnArea* ptArea) {
    SpawnPoint* ptBest = nullptr;
    for (QTask* c = QTask_GetFirstChild(&ptArea->tQTask); c; c = QTask_GetNextSibling(c)) {
        SpawnPoint* p = SpawnPoint_From(c);
        // The strict comparison keeps the earlier child when stamps are equal.
        if (p && (!ptBest || p->nUseStamp < ptBest->nUseStamp)) ptBest = p;
    }
    if (ptBest) ptBest->nUseStamp = ++spawn.nSpawnCounter;
    return ptBest;
}

/*
==============================================================================
SPAWN AREAS
==============================================================================
*/
static void SpawnArea_UpdateBounds(SpawnArea* a) {
    // The half extents are stored as well as the bounds, because SpawnArea_IsInside works from
    // them. Whoever changes the dimensions, position or orientation has to call this again. An
    // unrotated default box at the origin gets bounds of -2048 to 2048; turned by 45 degrees about
    // the third axis, it reaches about 2896 on the first two.
    a->tHalfDimensions = Vector3{a->tDimensions.vX * 0.5f, a->tDimensions.vY * 0.5f, a->tDimensions.vZ * 0.5f};
    const float* M = a->tOrientation.avM;
    const float h[3] = {a->tHalfDimensions.vX, a->tHalfDimensions.vY, a->tHalfDimensions.vZ};
    // The limits start inverted, so the first corner replaces both.
    double avMin[3] = {1e300, 1e300, 1e300}, avMax[3] = {-1e300, -1e300, -1e300};
    const double c[3] = {a->tPosition.vX, a->tPosition.vY, a->tPosition.vZ};
    for (int nCorner = 0; nCorner < 8; nCorner++) {
        // The three low bits of the corner number pick the signs along the box's axes: corner 5
        // (binary 101) is plus, minus, plus.
        const double s[3] = {(nCorner & 1) ? 1.0 : -1.0, (nCorner & 2) ? 1.0 : -1.0, (nCorner & 4) ? 1.0 : -1.0};
        for (int i = 0; i < 3; i++) {
            // The box's axes are the orientation's columns.
            const double v = c[i] + s[0] * h[0] * M[3 * i] + s[1] * h[1] * M[3 * i + 1] + s[2] * h[2] * M[3 * i + 2];
            avMin[i] = std::min(avMin[i], v);
            avMax[i] = std::max(avMax[i], v);
        }
    }
    a->tBoundsMin = Vector3d{avMin[0], avMin[1], avMin[2]};
    a->tBoundsMax = Vector3d{avMax[0], avMax[1], avMax[2]};
}

static void SpawnArea_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SpawnArea* a = reinterpret_cast<SpawnArea*>(ptQTask);
    // The number is taken here and not at creation, when nTeam still has its default of 0. Areas
    // of teams 0, 1, 0 and 2 in that order get 1, 1, 2 and 2. Each run of this handler uses up a
    // number.
    a->nAreaNumber = spawn.anNumbers[a->nTeam == 0 ? 0 : 1]++;
    SpawnArea_UpdateBounds(a);
}

static void SpawnArea_CreateHandler(QTask* ptQTask, void*) {
    SpawnArea* a = reinterpret_cast<SpawnArea*>(ptQTask);
    a->tPosition = Vector3d{0, 0, 0};
    a->tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    a->tCameraPosition = Vector3d{0, 0, 0};
    a->tCameraOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    a->tDimensions = Vector3{4096.0f, 4096.0f, 4096.0f};
    a->nTeam = 0;
    a->avScale[0] = a->avScale[1] = a->avScale[2] = 1.0f;
    // 0 means not yet numbered, since handed-out numbers start at 1.
    a->nAreaNumber = 0;
    a->nCreationNumber = spawn.nNextCreation++;
    spawn.aptAreas.push_back(a);
    // The first area made while there is no root becomes the root.
    if (!spawn.ptRoot) spawn.ptRoot = a;
    SpawnArea_UpdateBounds(a);
}

static void SpawnArea_DeleteHandler(QTask* ptQTask) {
    SpawnArea* a = reinterpret_cast<SpawnArea*>(ptQTask);
    auto& v = spawn.aptAreas;
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
    // The root does not pass to another area here: it stays null until the next area is created or
    // SpawnArea_SetMissionRoot is called, and meanwhile SpawnArea_IsOpenFor refuses.
    if (spawn.ptRoot == a) spawn.ptRoot = nullptr;
}

// The offset from the centre is projected on the box's axes, the columns of the orientation, and
// compared with the half extents. This is the inverse rotation without inverting a matrix, as long
// as the columns are unit length and perpendicular. A point exactly on a face counts as inside:
// 2048 from the centre of an unrotated default box is in, 2049 is out.
int SpawnArea_IsInside(const SpawnArea* a, const Vector3d* p) {
    const double d[3] = {p->vX - a->tPosition.vX, p->vY - a->tPosition.vY, p->vZ - a->tPosition.vZ};
    const float* M = a->tOrientation.avM;
    const float h[3] = {a->tHalfDimensions.vX, a->tHalfDimensions.vY, a->tHalfDimensions.vZ};
    for (int k = 0; k < 3; k++) {
        const double vAlong = M[k] * d[0] + M[3 + k] * d[1] + M[6 + k] * d[2];
        if (std::fabs(vAlong) > h[k]) return 0;
    }
    return 1;
}

// The stage rule: objectives 1, 2, 3 in turn, while the order number is not past the current one
// (or the team counts at every stage); an objective's areas of the team are admitted.
int SpawnArea_IsOpenFor(const SpawnArea* a, int32 nTeam) {
    if (!spawn.ptRoot || !a) return 0;
    if (nTeam != -1 && a->nTeam != nTeam) return 0;
    // An area whose parent is not an objective is closed at each stage. The const_cast is there
    // for QTask_GetParent's parameter; nothing is written.
    NetObjective* ptOwner = NetObjective_From(QTask_GetParent(const_cast<QTask*>(&a->tQTask)));
    if (!ptOwner) return 0;
    // GetAllStagesTeam gives -1 for "none", and -1 here asks for any team. Without the second test
    // such a query would open the areas of every stage.
    const int isAllStages = nTeam == NetMission_GetAllStagesTeam() && nTeam != -1;
    for (int32 i = 1; i <= NETMISSION_OBJECTIVES; i++) {
        // With objective 2 current, an area of objective 3 fails here at i = 3, while one of
        // objective 1 was already admitted at i = 1. A current objective of 0, the round being
        // over, closes all areas at i = 1 unless the team counts at every stage.
        if (!isAllStages && i > NetMission_GetCurrentObjective()) return 0;
        if (NetMission_FindObjective(i) == ptOwner) return 1;
    }
    return 0;
}

int SpawnArea_IsPositionInside(int32 nTeam, const Vector3d* ptPosition) {
    for (SpawnArea* a : spawn.aptAreas)
        if (SpawnArea_IsOpenFor(a, nTeam) && SpawnArea_IsInside(a, ptPosition)) return 1;
    return 0;
}

// This query does not need a mission root, unlike SpawnArea_IsPositionInside.
int SpawnArea_IsPositionInsideAny(int32 nTeam, const Vector3d* ptPosition) {
    for (SpawnArea* a : spawn.aptAreas)
        if ((nTeam == -1 || a->nTeam == nTeam) && SpawnArea_IsInside(a, ptPosition)) return 1;
    return 0;
}

SpawnArea* SpawnArea_FindFirstOpen(int32 nTeam) {
    for (SpawnArea* a : spawn.aptAreas)
        if (SpawnArea_IsOpenFor(a, nTeam)) return a;
    return nullptr;
}

// Numbers repeat between teams and between objectives, so this gives the earliest created area
// with that number.
SpawnArea* SpawnArea_FindByNumber(int32 nNumber) {
    for (SpawnArea* a : spawn.aptAreas)
        if (a->nAreaNumber == nNumber) return a;
    return nullptr;
}

// Null gives 0, which is no handed-out number.
int32 SpawnArea_GetNumber(const SpawnArea* a) { return a ? a->nAreaNumber : 0; }
int32 SpawnArea_GetTeam(const SpawnArea* a) { return a ? a->nTeam : -1; }
SpawnArea* SpawnArea_GetMissionRoot(void) { return spawn.ptRoot; }
// Setting null closes the areas for SpawnArea_IsOpenFor without removing them from the list.
void SpawnArea_SetMissionRoot(SpawnArea* a) { spawn.ptRoot = a; }
int32 SpawnArea_GetRootNumber(void) { return spawn.ptRoot ? spawn.ptRoot->nAreaNumber : 0; }
void SpawnArea_ResetNumbers(void) { spawn.anNumbers[0] = spawn.anNumbers[1] = 1; }
// Deleting an area moves the later ones down by one, so an index should not be kept across
// deletions.
SpawnArea* SpawnArea_GetByIndex(int32 n) {
    return n >= 0 && n < (int32)spawn.aptAreas.size() ? spawn.aptAreas[(size_t)n] : nullptr;
}
int32 SpawnArea_GetCount(void) { return (int32)spawn.aptAreas.size(); }
// The three getters return pointers into the area itself: they are good while the area lives and
// show later changes. They do not accept null.
const Vector3d* SpawnArea_GetPosition(const SpawnArea* a) { return &a->tPosition; }
const Vector3d* SpawnArea_GetCameraPosition(const SpawnArea* a) { return &a->tCameraPosition; }
const Matrix3* SpawnArea_GetCameraOrientation(const SpawnArea* a) { return &a->tCameraOrientation; }

// A null human counts as outside.
int Human_IsInSpawnArea(Human* ptHuman) {
    return ptHuman && SpawnArea_IsPositionInside(Human_GetTeam(ptHuman), Human_GetPosition(ptHuman));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void SpawnPoint_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, SpawnPoint, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma", Angle, SpawnPoint, vGamma, PARAM_FLAGS_ALL),
    };
    // Not static, so the event number is fetched anew at each registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SpawnPoint_CreateHandler},
        {QTASK_EVENT_DELETE, SpawnPoint_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SpawnPoint_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"SpawnPoint", (int32)sizeof(SpawnPoint), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN};
    spawn.ePointType = TaskTypeDesc_Register(&tDesc);
    const int32 eAttachment = QTask_FindEvent("UpdateAttachment", 1);
    // The event may not exist, in which case there is nothing to link.
    if (eAttachment >= 0)
        QTask_LinkQTaskEventHandler(spawn.ePointType, (uint16)eAttachment, SpawnPoint_NothingHandler, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_SPAWNPOINT", spawn.ePointType);
}

void SpawnPoint_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&spawn.ePointType);
    // The id and spawn counters are not reset, so points made after a new registration do not
    // repeat old ids.
    spawn.aptPoints.clear();
}

void SpawnArea_RegisterTaskType(void) {
    // "Dimentions" is the parameter's declared name and must keep this spelling. The area number,
    // half extents and bounds are left out because the handlers derive them.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, SpawnArea, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, SpawnArea, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Dimentions", Real32x3, SpawnArea, tDimensions, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Position", Real64x3, SpawnArea, tCameraPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Orientation", Real32x9, SpawnArea, tCameraOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Team", Int32, SpawnArea, nTeam, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SpawnArea_CreateHandler},
        {QTASK_EVENT_DELETE, SpawnArea_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SpawnArea_UpdateInternalDataHandler},
    };
    uint16 eParent = EditorRigidObj_GetType();
    // Without the editor's rigid object type the area derives straight from the base task.
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"SpawnArea", (int32)sizeof(SpawnArea), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED};
    spawn.eAreaType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_SPAWNAREA", spawn.eAreaType);
}

void SpawnArea_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&spawn.eAreaType);
    spawn.aptAreas.clear();
    // The root points into the same set of areas as the list, so both are dropped together.
    spawn.ptRoot = nullptr;
}
