// Bombs (arming, countdown, beeps) and bomb areas (the expression, the box, arming and defusing).
#include "gameplay/weapons/projectiles/bomb.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/projectiles/bombnet.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/editorrigidobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"

// Runs timed explosives and the boxed areas in which a C4 bomb is planted and defused. A placement
// record, whether handed in directly or read from a network message, picks an area, creates a bomb
// task there and leaves the area holding a counted reference to it. The bomb then counts itself
// down on its own runs, while the area's run watches that reference, copies the outcome into flags
// that level scripts read, and offers the local player planting or defusing. Bombs and areas find
// each other through one file-wide structure that also holds the registered type ids, so the types
// must be registered before anything is created.
SLOTS_DEFINE(BombNet, BombNetSlots, BOMBNET_SLOTS)

#define C4BOMBAREA_MAX 64
// The C4 weapon's category, the state that places and defuses, and a defuser's reach (2 m).
#define C4BOMBAREA_C4_CATEGORY 9
#define C4BOMBAREA_PLACING_STATE 43
#define C4BOMBAREA_DEFUSE_REACH 8192.0
// The arming count of a defused bomb: it is never counted down.
#define BOMB_NEVER_ARM 9999999

static struct {
    uint16 eBomb = QTASK_TYPE_UNDEFINED;
    uint16 eArea = QTASK_TYPE_UNDEFINED;
    ParamList* ptBombList = nullptr;
    ParamList* ptAreaList = nullptr;
    // Filled from the front without gaps but in no lasting order, because a deleted bomb's slot is
    // refilled with the last entry.
    Bomb* aptBombs[BOMB_MAX];
    int32 nBombs = 0;
    // Kept in creation order, on which the choice of an area in C4Bomb_ArmInArea depends.
    C4BombArea* aptAreas[C4BOMBAREA_MAX];
    int32 nAreas = 0;
} bomb;

uint16 Bomb_GetTaskType(void) { return bomb.eBomb; }
uint16 C4BombArea_GetTaskType(void) { return bomb.eArea; }
// Unchecked casts for handlers that are registered for the matching type; a task of unknown type
// goes through Bomb_From or C4BombArea_From instead.
static Bomb* B(QTask* p) { return reinterpret_cast<Bomb*>(p); }
static C4BombArea* A(QTask* p) { return reinterpret_cast<C4BombArea*>(p); }
// Gives null for a null task, for a task of another type, and for any task while the bomb type is
// not registered.
Bomb* Bomb_From(QTask* p) {
    return p && bomb.eBomb != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), bomb.eBomb) ? B(p)
                                                                                                           : nullptr;
}
C4BombArea* C4BombArea_From(QTask* p) {
    return p && bomb.eArea != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), bomb.eArea) ? A(p)
                                                                                                           : nullptr;
}
static QTask* Bomb_Task(Bomb* b) { return reinterpret_cast<QTask*>(b); }

// Takes the ticks left, 30 to the second: a beep at 30 and 20 seconds (900 and 600), then one each
// second from 300 down to 30. Zero gives none, and neither does 450, although it is a multiple of
// 30.
int Bomb_IsBeepTick(int32 n) { return n > 0 && ((n <= 300 && n % 30 == 0) || n == 600 || n == 900); }

static void Bomb_DeleteTickSound(Bomb* b) {
    if (b->ptTickSoundRef) QTaskRef_DeleteTask(&b->ptTickSoundRef);
}

// The order matters: creating the task runs Bomb_CreateHandler, which fills in defaults, the
// caller's values then replace them, and the update event at the end turns the new seconds into
// ticks. Without that event the bomb would keep the default counts of 150 and 1350.
Bomb* Bomb_New(QTask* ptParent, const Vector3d* ptPosition, const Matrix3* ptOrientation, const char* zModel,
               float vArmTime, float vExplodeTime, float vRadius, float vFalloff, float vDamageScale, int isRemote) {
    if (bomb.eBomb == QTASK_TYPE_UNDEFINED) return nullptr;
    Bomb* b = B(QTask_New(ptParent, bomb.eBomb, nullptr, __FILE__, __LINE__));
    if (!b) return nullptr;
    ExplodeObject* e = &b->tExplode;
    if (ptPosition) e->tPositionParam = *ptPosition;
    if (ptOrientation) e->tOrientationParam = *ptOrientation;
    // Clears the default model name first, so that a shorter name leaves no tail of it and the
    // last byte stays a terminator for a name that is cut.
    memset(e->zModel, 0, sizeof(e->zModel));
    if (zModel) strncpy(e->zModel, zModel, sizeof(e->zModel) - 1);
    b->vArmTime = vArmTime;
    b->vExplodeTime = vExplodeTime;
    b->isRemote = (uint8)(isRemote != 0);
    ExplodeObject_SetExplosionParameters(e, vDamageScale, vRadius, vFalloff, 1.3f, 0.0f, 5, 1, "explo_proxy");
    QTask_TriggerQTaskEvent(Bomb_Task(b), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return b;
}

// Puts the bomb in the object lists and the file's own table, then sets defaults after the base
// handler so that they win over the base type's values. The tick counts match the seconds at 30
// ticks each: 5 s is 150 and 45 s is 1350.
static void Bomb_CreateHandler(QTask* ptQTask, void* pxContext) {
    Bomb* b = B(ptQTask);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY) | LEVELOBJECT_LIST(OBJECTLIST_EXPLOSIVES));
    // A full table ends the program, so BOMB_MAX limits the bombs that exist at once, defused ones
    // included.
    if (bomb.nBombs >= BOMB_MAX) Error_FatalExit("QTaskList is full");
    bomb.aptBombs[bomb.nBombs++] = b;
    QTask_CallBaseHandler(ptQTask, bomb.eBomb, QTASK_EVENT_CREATE, pxContext);
    ExplodeObject_SetExplosionParameters(&b->tExplode, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 5, 1, "explo_proxy");
    strncpy(b->tExplode.zModel, "136_01_1", sizeof(b->tExplode.zModel) - 1);
    b->vArmTime = 5.0f;
    b->vExplodeTime = 45.0f;
    b->nArmTicks = 150;
    b->nExplodeTicks = 1350;
    b->vProximityRadius = 0.0f;
    b->isArmed = b->isProximity = b->isRemote = 0;
    b->ptTickSoundRef = nullptr;
    b->nGameItemId = -1;
}

// Counts arming down first and the explosion after it, one tick per run. The run that ends the
// arming also takes the first explosion tick: with 150 and 1350 the bomb arms on run 150, which
// leaves 1349, and the count reaches zero on run 1499.
static void Bomb_RunHandler(QTask* ptQTask) {
    Bomb* b = B(ptQTask);
    ExplodeObject_Run(&b->tExplode);
    // Has to be tested before the countdown below, which would otherwise start taking ticks off
    // the marker value.
    if (b->nArmTicks == BOMB_NEVER_ARM) {
        // defused
    } else if (b->nArmTicks != 0) {
        if (--b->nArmTicks == 0) b->isArmed = 1;
    } else {
        b->isArmed = 1;
    }
    if (b->isArmed && b->nArmTicks == 0 && b->nExplodeTicks != 0) {
        // Only requests the explosion. ExplodeObject_Run has already been called in this run, so
        // it meets the request on the next one. A count that starts at zero never gets here.
        if (--b->nExplodeTicks == 0) b->tExplode.isExplode = 1;
    }
    if (b->tExplode.isExploded) {
        // Return at once, since the bomb must not be used for a beep after its deletion.
        QTask_Delete(ptQTask);
        return;
    }
    if (b->isArmed && Bomb_IsBeepTick(b->nExplodeTicks)) SoundSys_CreateSound("tba_c4seconds2", ptQTask);
}

static void Bomb_DeleteHandler(QTask* ptQTask) {
    Bomb* b = B(ptQTask);
    // The ticking sound is released while the bomb still holds its reference, before the base
    // handler tears the task down.
    Bomb_DeleteTickSound(b);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY) | LEVELOBJECT_LIST(OBJECTLIST_EXPLOSIVES));
    for (int32 i = 0; i < bomb.nBombs; i++)
        if (bomb.aptBombs[i] == b) {
            // Moves the last entry into the gap. This changes the order, which is harmless here
            // because no code looks a bomb up by its place.
            bomb.aptBombs[i] = bomb.aptBombs[--bomb.nBombs];
            break;
        }
    QTask_CallBaseHandlerNoContext(ptQTask, bomb.eBomb, QTASK_EVENT_DELETE);
}

// Turns the seconds into ticks, dropping fractions: 0.05 s is 1.5 ticks and becomes 1. Sending
// this event to a bomb again restarts both counts from the full times.
static void Bomb_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    Bomb* b = B(ptQTask);
    QTask_CallBaseHandler(ptQTask, bomb.eBomb, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    b->nArmTicks = Q_TruncToInt(b->vArmTime * 30.0f);
    b->nExplodeTicks = Q_TruncToInt(b->vExplodeTime * 30.0f);
}

/*
==============================================================================
AREAS
==============================================================================
*/
int C4BombArea_IsInside(const C4BombArea* a, const Vector3d* p) {
    // The offset from the centre is projected on each row of the orientation, the rows being the
    // box's axes, so a turned box needs no separate case.
    const double d[3] = {p->vX - a->tPosition.vX, p->vY - a->tPosition.vY, p->vZ - a->tPosition.vZ};
    const float afHalf[3] = {a->tHalfSize.vX, a->tHalfSize.vY, a->tHalfSize.vZ};
    for (int i = 0; i < 3; i++) {
        const float* r = &a->tOrientation.avM[3 * i];
        const double v = d[0] * r[0] + d[1] * r[1] + d[2] * r[2];
        // The faces belong to the box: with a half size of 2048 an offset of exactly 2048 is
        // inside. Written as a negated test, it also puts a NaN coordinate outside.
        if (!(v >= -afHalf[i] && v <= afHalf[i])) return 0;
    }
    return 1;
}

// Null when nothing was planted or when the referenced task is gone. A defused bomb is still
// returned; use C4BombArea_GetLiveBomb to leave it out.
static Bomb* C4BombArea_GetBomb(C4BombArea* a) {
    return a->ptBombRef ? static_cast<Bomb*>(a->ptBombRef->pxObject) : nullptr;
}

Bomb* C4BombArea_GetLiveBomb(C4BombArea* a) {
    Bomb* b = C4BombArea_GetBomb(a);
    return b && !a->isDisarmed && !a->isExploded && !b->tExplode.isExploded ? b : nullptr;
}

// Gives up the area's reference only; the bomb task itself is not deleted by this.
static void C4BombArea_ClearBomb(C4BombArea* a) {
    if (a->ptBombRef) QReference_DeleteAndClear(&a->ptBombRef, &QTask_tQTaskRefMemPool);
}

// Plants the bomb of a record and returns its area, or null when there is no area, the chosen one
// still has a bomb, or the bomb cannot be created.
C4BombArea* C4Bomb_ArmInArea(const BombRecord* r) {
    if (!r || bomb.nAreas == 0) return nullptr;
    // The last area is the fallback for a position inside none of them: with three areas that is
    // index 2. Where boxes overlap, the first in the list wins.
    C4BombArea* a = bomb.aptAreas[bomb.nAreas - 1];
    for (int32 i = 0; i < bomb.nAreas; i++)
        if (C4BombArea_IsInside(bomb.aptAreas[i], &r->tPosition)) {
            a = bomb.aptAreas[i];
            break;
        }
    // A defused bomb counts too, because its task and the reference to it remain after
    // C4Bomb_Disarm.
    if (C4BombArea_GetBomb(a)) return nullptr;
    Bomb* b = Bomb_New(Level_GetCurrentDynamic(), &r->tPosition, &r->tOrientation, r->zName, r->vArmSeconds,
                       r->vExplodeSeconds, r->vRange, r->vFalloff, -1.0f, 0);
    if (!b) return nullptr;
    // The area may still hold a reference whose bomb is gone; it is released before the new one
    // takes its place.
    C4BombArea_ClearBomb(a);
    a->ptBombRef = QTaskRef_New(Bomb_Task(b), __FILE__, __LINE__);
    a->tBombRecord = *r;
    QTask* ptSound = SoundSys_CreateSound("tba_c4seconds", Bomb_Task(b));
    // The bomb keeps the reference so that defusing or deleting it can end this sound.
    if (ptSound) b->ptTickSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
    return a;
}

// Marks the area as disarmed even if it has no bomb any more. A bomb that is there loses its armed
// flag and gets the marker count, which together stop its countdown and its beeps, but it stays in
// the world.
void C4Bomb_Disarm(C4BombArea* a) {
    if (!a) return;
    a->isDisarmed = 1;
    Bomb* b = C4BombArea_GetBomb(a);
    if (!b) return;
    b->isArmed = 0;
    b->nArmTicks = BOMB_NEVER_ARM;
    Bomb_DeleteTickSound(b);
}

// Reads the flag left by the area's last check of the local player. That check runs only for an
// active area with a current player, so otherwise the flag keeps its earlier value.
C4BombArea* C4BombArea_FindInside(void) {
    for (int32 i = 0; i < bomb.nAreas; i++)
        if (bomb.aptAreas[i]->isInside) return bomb.aptAreas[i];
    return nullptr;
}

// Areas whose bomb has exploded or been defused count as well, so this stays 1 after the outcome
// is decided. C4Bomb_GetPlantedBomb finds only a bomb that is still live.
int C4Bomb_IsAnyActive(void) {
    for (int32 i = 0; i < bomb.nAreas; i++) {
        C4BombArea* a = bomb.aptAreas[i];
        if (C4BombArea_GetLiveBomb(a) || a->isExploded || a->isDisarmed) return 1;
    }
    return 0;
}

Bomb* C4Bomb_GetPlantedBomb(void) {
    for (int32 i = 0; i < bomb.nAreas; i++)
        if (Bomb* b = C4BombArea_GetLiveBomb(bomb.aptAreas[i])) return b;
    return nullptr;
}

// Returns 1 only when the message changed something. An unreadable body, a refused placement, or a
// defuse for an area without a bomb gives 0.
int C4Bomb_ApplyMessage(const uint8* pBody, int32 nSize) {
    BombRecord r;
    if (!BombRecord_Read(pBody, nSize, &r)) return 0;
    if (r.eKind == BOMBRECORD_PLACED) return C4Bomb_ArmInArea(&r) != nullptr;
    // Each kind other than a placement is handled as a defuse. The id may belong to no task or to
    // one of another type, and C4BombArea_From turns both into null.
    C4BombArea* a = C4BombArea_From(LevelQTaskID_GetTask(r.nAreaId));
    if (!a || !C4BombArea_GetBomb(a)) return 0;
    C4Bomb_Disarm(a);
    return 1;
}

static const LevelObjectSymbol c4bombarea_atSymbols[] = {
    LEVELOBJECT_SYMBOL(C4BombArea, isInside),
    LEVELOBJECT_SYMBOL(C4BombArea, isExploded),
    LEVELOBJECT_SYMBOL(C4BombArea, isDisarmed),
};

static void C4BombArea_CreateHandler(QTask* ptQTask, void*) {
    C4BombArea* a = A(ptQTask);
    if (bomb.nAreas >= C4BOMBAREA_MAX) Error_FatalExit("Unable to allocate memory for node");
    a->ptBombRef = nullptr;
    a->tPosition = a->tBoxMin = a->tBoxMax = Vector3d{0, 0, 0};
    // One metre a side at 4096 units to the metre; the half size below must stay half of this
    // until the update handler computes it anew.
    a->tDimensions = Vector3{4096.0f, 4096.0f, 4096.0f};
    a->tHalfSize = Vector3{2048.0f, 2048.0f, 2048.0f};
    a->tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    a->tBombRecord = BombRecord{};
    a->tActiveExpression = LevelExpression{};
    a->isInUse = a->isActive = a->isInside = a->isExploded = a->isDisarmed = a->isOnSurface = 0;
    a->isSymbolsRegistered = 0;
    bomb.aptAreas[bomb.nAreas++] = a;
}

static void C4BombArea_DeleteHandler(QTask* ptQTask) {
    C4BombArea* a = A(ptQTask);
    for (int32 i = 0; i < bomb.nAreas; i++)
        if (bomb.aptAreas[i] == a) {
            // Areas keep their level order: every machine picks the same one.
            memmove(&bomb.aptAreas[i], &bomb.aptAreas[i + 1], sizeof(bomb.aptAreas[0]) * (size_t)(bomb.nAreas - i - 1));
            bomb.nAreas--;
            break;
        }
    // Symbols, reference and expression are released here, but a planted bomb outlives its area:
    // only the reference to it goes.
    LevelObject_SendRemoveSymbols(ptQTask);
    C4BombArea_ClearBomb(a);
    LevelExpression_Free(&a->tActiveExpression);
}

// Derives the half size and the upright world box that encloses the turned one, so it has to run
// after a change of position, dimensions or orientation. A square base with half sizes of 2048,
// turned by 45 degrees, reaches about 2896 from the centre along both world axes.
static void C4BombArea_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    C4BombArea* a = A(ptQTask);
    a->tHalfSize = Vector3{a->tDimensions.vX * 0.5f, a->tDimensions.vY * 0.5f, a->tDimensions.vZ * 0.5f};
    a->tBoxMin = a->tBoxMax = a->tPosition;
    for (int nCorner = 0; nCorner < 8; nCorner++) {
        // The three bits of the corner number pick the signs: corner 5 is binary 101, so plus X,
        // minus Y, plus Z.
        const float s[3] = {(nCorner & 1) ? a->tHalfSize.vX : -a->tHalfSize.vX,
                            (nCorner & 2) ? a->tHalfSize.vY : -a->tHalfSize.vY,
                            (nCorner & 4) ? a->tHalfSize.vZ : -a->tHalfSize.vZ};
        double c[3];
        for (int k = 0; k < 3; k++)  // the rows are the box's axes
            c[k] = s[0] * a->tOrientation.avM[k] + s[1] * a->tOrientation.avM[3 + k] + s[2] * a->tOrientation.avM[6 + k];
        const double w[3] = {a->tPosition.vX + c[0], a->tPosition.vY + c[1], a->tPosition.vZ + c[2]};
        a->tBoxMin = Vector3d{fmin(a->tBoxMin.vX, w[0]), fmin(a->tBoxMin.vY, w[1]), fmin(a->tBoxMin.vZ, w[2])};
        a->tBoxMax = Vector3d{fmax(a->tBoxMax.vX, w[0]), fmax(a->tBoxMax.vY, w[1]), fmax(a->tBoxMax.vZ, w[2])};
    }
    LevelExpression_Compile(&a->tActiveExpression, ptQTask);
}

// Its picture in the action menu: "a_c4.spr".
#define C4BOMBAREA_ITEM 9

static QTask* PlayerTask(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

void C4BombArea_ShowActionItem(QTask* ptArea) {
    Slots_Call(ActionMenu_GetSlots()->pfSetItem, ptArea, (QTask*)nullptr, (ActionMenuAction)0);
}

// The local player in the box, on the ground, carrying C4: he is offered the area (and takes the
// C4 in hand when he presses Activate holding something else); his Ready state reads the request.
static void C4BombArea_NoticePlayer(C4BombArea* a, HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Set before the ground and weapon checks, so scripts see a player in the box even when he is
    // in the air or carries no C4.
    a->isInside = C4BombArea_IsInside(a, Human_GetPosition(h));
    if (!a->isInside || !(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND)) return;
    WeaponHandler* w = Weapon_FindHandlerOf(PlayerTask(p));
    if (!w || !Weapon_FindFirstInCategory(w, C4BOMBAREA_C4_CATEGORY)) return;
    const WeaponType* ptC4 = WeaponType_GetByName("WEAPON_ID_C4BOMB");
    // Asks for the change by weapon id only while Activate is down and another weapon is held; the
    // area is offered below in either case.
    if (ptC4 && Weapon_GetActiveWeaponType(w) != ptC4 && h->avChannel[HUMANINPUT_ACTIVATE] != 0.0f)
        p->nChangeWeaponID = ptC4->tId.nIndex;
    C4BombArea_ShowActionItem(&a->tQTask);
    p->isC4BombRequest = 1;
}

// A player of the defending team within 2 m of the live bomb is offered it, and Activate starts
// the defuse. Once the defuse runs the area is in use: a held button does not start it again.
static void C4BombArea_OfferDefuse(C4BombArea* a, HumanPlayer* p) {
    const BombNetSlots* s = BombNet_GetSlots();
    Human* h = &p->tHuman;
    // With no slot set to name the defending team, nobody is offered the defuse.
    if (!s->pfGetDefendingTeam || s->pfGetDefendingTeam() != h->eTeam || a->isInUse) return;
    const Vector3d* P = Human_GetPosition(h);
    const Vector3d& B = C4BombArea_GetLiveBomb(a)->tExplode.tPositionParam;
    const double d[3] = {P->vX - B.vX, P->vY - B.vY, P->vZ - B.vZ};
    // Compares squares and so needs no root; a player at exactly 8192 units is still within reach.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > C4BOMBAREA_DEFUSE_REACH * C4BOMBAREA_DEFUSE_REACH) return;
    C4BombArea_ShowActionItem(&a->tQTask);
    if (h->avChannel[HUMANINPUT_ACTIVATE] == 0.0f) return;
    if (h->ptHumanView) HumanView_ResetFov(reinterpret_cast<HumanView*>(h->ptHumanView));
    // The area is set as both the activate and the use object before the state changes, so the new
    // state finds them in place.
    Human_SetActivateObject(h, &a->tQTask);
    Human_SetUseObject(h, &a->tQTask);
    HumanPlayer_SetBodyState(p, C4BOMBAREA_PLACING_STATE);
}

// The order counts: a dead reference is dropped and the outcome read before the player is dealt
// with, so that no defuse is offered on a bomb that has just gone off.
static void C4BombArea_RunHandler(QTask* ptQTask) {
    C4BombArea* a = A(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    Bomb* b = C4BombArea_GetBomb(a);
    if (a->ptBombRef && !b) C4BombArea_ClearBomb(a);  // deleted otherwise (a cut scene)
    // The request flag counts as exploded too, because the bomb deletes itself in the run in which
    // it sees the explosion done, and waiting for that could miss it. A disarmed area is never
    // marked as exploded here.
    if (b && !a->isDisarmed) a->isExploded = b->tExplode.isExplode || b->tExplode.isExploded;
    // This switch only turns on: once the expression has been non-zero the area stays active, even
    // if it later evaluates to zero.
    if (LevelExpression_IsSet(&a->tActiveExpression) &&
        LevelExpression_Evaluate(&a->tActiveExpression, ptQTask) != 0.0f)
        a->isActive = 1;
    if (HumanPlayer* p = HumanPlayer_GetCurrent()) {
        if (a->isActive) C4BombArea_NoticePlayer(a, p);
        if (!a->isDisarmed && C4BombArea_GetLiveBomb(a)) C4BombArea_OfferDefuse(a, p);
    }
    // With the reference gone the line that sets isExploded is no longer reached, so the flag
    // stays set for scripts.
    if (a->isExploded) C4BombArea_ClearBomb(a);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Bomb_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Time before arm (s)", Real32, Bomb, vArmTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time Before explode (s)", Real32, Bomb, vExplodeTime, PARAM_FLAGS_ALL),
    };
    // The table is not static, as one of its event ids comes from a call at run time.
    // ExplodeObject's type, the parent used below, has to be registered before this function runs.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Bomb_CreateHandler},
        {QTASK_EVENT_RUN, Bomb_RunHandler},
        {QTASK_EVENT_DELETE, Bomb_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Bomb_UpdateInternalDataHandler},
    };
    TaskTypeDesc tDesc = {"Bomb", (int32)sizeof(Bomb), ExplodeObject_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &bomb.ptBombList};
    tDesc.isParentList = 1;
    bomb.eBomb = TaskTypeDesc_Register(&tDesc);
    bomb.nBombs = 0;
    Script_RegisterIntConstant("TASKTYPE_BOMB", bomb.eBomb);
}

void Bomb_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_BOMB");
    TaskTypeDesc_Unregister(&bomb.eBomb);
}

void C4Bomb_RegisterTaskTypes(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, C4BombArea, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Dimensions", Real32x3, C4BombArea, tDimensions, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, C4BombArea, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Active Expression", VarString, C4BombArea, tActiveExpression, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, C4BombArea_CreateHandler},
        {QTASK_EVENT_RUN, C4BombArea_RunHandler},
        {QTASK_EVENT_DELETE, C4BombArea_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), C4BombArea_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // Registering and removing share the area's isSymbolsRegistered flag, which Create
             // starts at 0.
             LevelObject_RegisterSymbols(p, &A(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(c4bombarea_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &A(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(c4bombarea_atSymbols));
         })},
        {LevelObject_GetDrawActionItemEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             LevelObject_DrawActionItem(C4BOMBAREA_ITEM, px);
         })},
    };
    // Where the editor's rigid object type is not registered, areas derive from the base task type
    // instead.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"C4BombArea", (int32)sizeof(C4BombArea), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &bomb.ptAreaList};
    bomb.eArea = TaskTypeDesc_Register(&tDesc);
    // The table starts empty with each registration, so no area of an earlier one may still be
    // alive.
    bomb.nAreas = 0;
    Script_RegisterIntConstant("TASKTYPE_C4BOMBAREA", bomb.eArea);
}

void C4Bomb_UnregisterTaskTypes(void) {
    // The script constant goes before the type whose id it holds, the reverse of the order in
    // which they were registered.
    Script_UnregisterSymbol("TASKTYPE_C4BOMBAREA");
    TaskTypeDesc_Unregister(&bomb.eArea);
}
