// The laser designator, the dot switch and the designator's overlay (see laserdesignator.h). The
// fire types run in the tick; the overlay draws in the draw pass and may clear a designation
// that its range trace finds beyond the carried designator's reach.
#include "gameplay/weapons/fire/laserdesignator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screentext.h"
#include "script/script.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Keeps one designation for the whole game and shows its state on screen. While the designator
// fires, a trace picks the object under the aim and the designation remembers it with the tick it
// began; a miss or a release drops it. Scripts read how long a level task has been held and set
// the lock status, which is not worked out here. The overlay reads the same shared state to choose
// between the locked text, a countdown and the no-lock text. The dot switch shares only the item's
// laser dot flag with the designator.
#define LASERDESIGNATOR_METRE 4096.0f
#define LASERDESIGNATOR_MAX_LEVEL_ID 4095
#define LASERDESIGNATOR_OVERLAY_RANGE 4096000.0  // 1000 m
#define LASERDESIGNATOR_FONT "LOCAL:common/fonts/font1.fnt"
#define WEAPONCATEGORY_LASERDESIGNATOR 10

// State shared by the three task types, the script functions and the drawing. The tick has a
// meaning only while the reference still leads to a living object, so read the designation first.
static struct {
    uint16 eDesignator = QTASK_TYPE_UNDEFINED;
    uint16 eSwitch = QTASK_TYPE_UNDEFINED;
    uint16 eOverlay = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    QTaskRef* ptDesignationRef = nullptr;  // a weak reference: the designated object may go
    // The tick at which the present object was first designated, not the latest tick it was hit.
    int32 nDesignationTick = 0;
    // Written by the script function and reset when the overlay registers; any value but 0 shows
    // the locked text.
    int32 nLockStatus = 0;
    GameSprite* ptBinoculars = nullptr;
} laserdesignator;

uint16 LaserDesignator_GetTaskType(void) { return laserdesignator.eDesignator; }
uint16 LaserDotSwitch_GetTaskType(void) { return laserdesignator.eSwitch; }
uint16 LaserDesignatorOverlay_GetTaskType(void) { return laserdesignator.eOverlay; }

/*
==============================================================================
THE DESIGNATION
==============================================================================
*/
QTask* LaserDesignator_GetDesignatedObject(QTask* ptStruck) {
    // Climbs from the part that was struck to the object it belongs to. A parent that is a magic
    // object container leads on to the container's owner, a model parent leads to that model, and
    // any other parent ends the climb. A wheel model under a car model under a plain task thus
    // gives the car.
    const uint16 eModel = ModelObj_GetType(), eContainer = MagicObjContainer_GetType();
    QTask* t = ptStruck;
    // The climb jumps through owner links as well as parents, so its length is bounded: after 64
    // steps the task reached so far is the answer.
    for (int32 nGuard = 0; t && nGuard < 64; nGuard++) {
        QTask* ptParent = QTask_GetParent(t);
        if (!ptParent) break;
        if (eContainer != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptParent), eContainer)) {
            QTask* ptOwner = reinterpret_cast<MagicObjContainer*>(ptParent)->ptOwner;
            // A container without an owner leads nowhere, so the last task reached stands.
            if (!ptOwner) break;
            t = ptOwner;
            continue;
        }
        if (eModel == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptParent), eModel)) break;
        t = ptParent;
    }
    return t;
}

// Null both when nothing is designated and when the designated object has since gone, so callers
// need no separate test.
QTask* LaserDesignator_GetDesignation(void) {
    return laserdesignator.ptDesignationRef
               ? static_cast<QTask*>(QReference_GetObjectOrNull(laserdesignator.ptDesignationRef))
               : nullptr;
}

void LaserDesignator_Designate(QTask* ptObject, int32 nNow) {
    // Firing designates again on each fire event, and this return keeps the start tick: an object
    // designated at tick 300 and hit again at 330 still counts from 300. The null test matters, as
    // a null object would otherwise equal a designation whose object has gone, and the old
    // reference would not be released.
    if (ptObject && ptObject == LaserDesignator_GetDesignation()) return;  // the count keeps running
    // The old reference is released before a new one is made, so at most one is held.
    if (laserdesignator.ptDesignationRef) QReference_DeleteAndClear(&laserdesignator.ptDesignationRef, &QTask_tQTaskRefMemPool);
    laserdesignator.nDesignationTick = 0;
    if (!ptObject) return;
    laserdesignator.ptDesignationRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
    laserdesignator.nDesignationTick = nNow;
}

int32 LaserDesignator_GetTicksHeld(int32 nLevelTaskId, int32 nNow) {
    // The unsigned compare refuses negative ids together with those above the limit; -1 becomes
    // 4294967295.
    if ((uint32)nLevelTaskId > LASERDESIGNATOR_MAX_LEVEL_ID) return 0;
    QTask* ptTask = LevelQTaskID_GetTask(nLevelTaskId);
    // A missing task must be refused by itself, since null would equal an empty designation. The
    // answer 0 means not designated, but also designated in this very tick.
    if (!ptTask || ptTask != LaserDesignator_GetDesignation()) return 0;
    return nNow - laserdesignator.nDesignationTick;
}

void LaserDesignatorOverlay_FormatCountdown(char* zOut, int32 nSize, int32 nHeldTicks) {
    // Ticks run at 30 a second, so 45 held ticks take 1.5 s off the lock time. Past the end the
    // text stays at "L: 0.000".
    float v = LASERDESIGNATOR_LOCK_SECONDS - (float)nHeldTicks / 30.0f;
    if (v < 0.0f) v = 0.0f;
    snprintf(zOut, (size_t)nSize, "L: %.3f", v);
}

static ScriptValue* LaserDesignator_NativeTicksHeld(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // A call without arguments passes -1, which the range test turns into 0 ticks.
    const int32 nId = Script_GetNumberOfArguments(ptArgs) >= 1 ? Script_GetIntArg(ptArgs, 0) : -1;
    return ScriptValue_SetInt(ptResult, LaserDesignator_GetTicksHeld(nId, Level_GetTicks()));
}

static ScriptValue* LaserDesignatorOverlay_NativeSetLockedOnStatus(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // The status changes only when exactly one argument is given; the result is 1 either way.
    if (Script_GetNumberOfArguments(ptArgs) == 1) laserdesignator.nLockStatus = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

/*
==============================================================================
THE FIRE TYPES
==============================================================================
*/
static LaserDesignator* AsDesignator(QTask* ptQTask) { return reinterpret_cast<LaserDesignator*>(ptQTask); }

static void LaserDesignator_Create(QTask* ptQTask, void*) {
    LaserDesignator* d = AsDesignator(ptQTask);
    memset(reinterpret_cast<uint8*>(d) + sizeof(QTask), 0, sizeof(LaserDesignator) - sizeof(QTask));
    d->vRange = 100.0f;
    // Creating a parameter task also drops the current designation, whichever designator made it.
    LaserDesignator_Designate(nullptr, 0);
}

static void LaserDesignator_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(laserdesignator.eDesignator, pxContext);
}

static void LaserDesignator_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    // The event may come without a task of its own; the parameter task named in the request is
    // then used.
    LaserDesignator* d = AsDesignator(ptQTask ? ptQTask : r->ptParameters);
    if (!d) return;
    // Kinds 4, 5 and 6 choose the fire, hold and release names. Any other kind returns with the
    // request's animation untouched.
    const char* zName = r->eKind == 4 ? d->zFireAnim1st : r->eKind == 5 ? d->zFireHoldAnim1st
                                                    : r->eKind == 6 ? d->zFireReleaseAnim1st : nullptr;
    if (!zName) return;
    // One byte longer than the field and zeroed, so a name that fills the whole field is still
    // terminated.
    char z[LASERDESIGNATOR_NAME + 1] = {};
    memcpy(z, zName, LASERDESIGNATOR_NAME);
    const GameDataSlots* s = GameData_GetSlots();
    // With an empty name or no lookup function in the slot, the request keeps the animation it
    // came with.
    if (z[0] && s->pfFindAnimation) s->pfFindAnimation(r->pxSkeleton, z, &r->pxAnim);
}

static void LaserDesignator_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    LaserDesignator* d = AsDesignator(r->ptParameters);
    if (!d) return;
    QTask* ptHit = nullptr;
    if (World* ptWorld = World_ptCurrentWorld) {
        const Vector3d tStart = {r->avOrigin[0], r->avOrigin[1], r->avOrigin[2]};
        const float* M = r->tOrientation.avM;
        // The range is in metres: the default 100 gives a trace of 409600 world units along the
        // second column of the aim, the forward axis.
        const double vLength = (double)d->vRange * LASERDESIGNATOR_METRE;
        const Vector3d tEnd = {tStart.vX + M[1] * vLength, tStart.vY + M[4] * vLength, tStart.vZ + M[7] * vLength};
        TraceResult tHit;
        memset(&tHit, 0, sizeof(tHit));
        WorldFilterRecord tFilter{1, r->ptOwner};
        World_TraceLines(ptWorld, &tStart, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        if (tHit.isHit) ptHit = tHit.ptHitTask;
    }
    // A miss, a hit without a task and a missing world all pass null, which clears the
    // designation. Slipping off the target for one fire event therefore starts the count again
    // from zero.
    LaserDesignator_Designate(ptHit ? LaserDesignator_GetDesignatedObject(ptHit) : nullptr, Level_GetTicks());
    // The dot goes on whether or not the trace hit something; release turns it off.
    if (WeaponItem* ptItem = r->ptHandler ? Weapon_GetActiveItem(r->ptHandler) : nullptr) ptItem->isLaserDotOn = 1;
    // Designating uses no ammunition. The record's delay and kick are left as the caller set them.
    r->nRoundsFired = 0;
}

static void LaserDesignator_Release(QTask*, void* pxContext) {
    WeaponReleaseRecord* r = static_cast<WeaponReleaseRecord*>(pxContext);
    // The designation lasts only while the trigger is held, so it is dropped even when the record
    // names no handler.
    LaserDesignator_Designate(nullptr, 0);
    if (WeaponItem* ptItem = r && r->ptHandler ? Weapon_GetActiveItem(r->ptHandler) : nullptr) ptItem->isLaserDotOn = 0;
}

// Answers an event by doing nothing: the dot switch acts on release, not on fire, and the
// designator's status display is left to the overlay.
static void LaserDesignator_Nothing(QTask*, void*) {}

static void LaserDotSwitch_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(laserdesignator.eSwitch, pxContext);
}

static void LaserDotSwitch_Release(QTask*, void* pxContext) {
    WeaponReleaseRecord* r = static_cast<WeaponReleaseRecord*>(pxContext);
    // The flip happens on release, so fire events that come while the trigger is held do not make
    // the dot flicker.
    if (WeaponItem* ptItem = r && r->ptHandler ? Weapon_GetActiveItem(r->ptHandler) : nullptr)
        ptItem->isLaserDotOn = !ptItem->isLaserDotOn;
}

/*
==============================================================================
THE OVERLAY
==============================================================================
*/
static LaserDesignatorOverlay* AsOverlay(QTask* ptQTask) { return reinterpret_cast<LaserDesignatorOverlay*>(ptQTask); }

static const char* LaserDesignator_String(const char* zKey) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Language 0 is used when no profile is active. A missing string falls back to its key, so the
    // callers can print the result without a null test.
    const char* z = Language_GetString(zKey, ptProfile ? ptProfile->eLanguage : 0, 0);
    return z ? z : zKey;
}

static void LaserDesignatorOverlay_Create(QTask* ptQTask, void*) {
    LaserDesignatorOverlay* o = AsOverlay(ptQTask);
    o->bFlags = 0;
    // Cleared before the font is looked up: if it cannot be had, both texts stay null, and drawing
    // and deletion skip them.
    o->ptRangeText = o->ptLockText = nullptr;
    Matrix3_Identity(&o->tOrientation);
    if (Font* ptFont = FontCache_Get(LASERDESIGNATOR_FONT)) {
        o->ptRangeText = ScreenText_Create(ptFont, 0, 0, "");
        o->ptLockText = ScreenText_Create(ptFont, 0, 0, LaserDesignator_String("BOMB_LOCKED_ON"));
    }
}

static void LaserDesignatorOverlay_Delete(QTask* ptQTask) {
    LaserDesignatorOverlay* o = AsOverlay(ptQTask);
    if (o->ptRangeText) ScreenText_Free(o->ptRangeText);
    if (o->ptLockText) ScreenText_Free(o->ptLockText);
    o->ptRangeText = o->ptLockText = nullptr;
}

static void LaserDesignatorOverlay_Position(QTask* ptQTask, void* pxContext) {
    LaserDesignatorOverlay* o = AsOverlay(ptQTask);
    const WeaponParentParameters* p = static_cast<const WeaponParentParameters*>(pxContext);
    if (!p) return;
    o->tPosition = Vector3d{p->avPosition[0], p->avPosition[1], p->avPosition[2]};
    o->tOrientation = p->tOrientation;
    // The forward axis is the second column of the orientation. It is kept apart from the
    // orientation because the range trace uses it directly and the draw handler replaces it from
    // the camera.
    o->tForward = Vector3{p->tOrientation.avM[1], p->tOrientation.avM[4], p->tOrientation.avM[7]};
}

// The carried designator's reach in world units, or a negative value without one.
static double LaserDesignatorOverlay_Reach(void) {
    // Follows the current player to his weapon handler, to the first item in the designator
    // category and to the parameters of its weapon type's slot 0. A break anywhere in this chain
    // gives -1, which the caller takes as no limit and keeps apart from a real range of 0.
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    WeaponHandler* ptHandler = ptPlayer ? reinterpret_cast<WeaponHandler*>(ptPlayer->tHuman.ptWeaponHandler) : nullptr;
    WeaponItem* ptItem = ptHandler ? Weapon_FindFirstInCategory(ptHandler, WEAPONCATEGORY_LASERDESIGNATOR) : nullptr;
    if (!ptItem || !ptItem->ptWeaponType) return -1.0;
    QTask* ptParameters = ptItem->ptWeaponType->atSlot[0].ptParameters
                              ? static_cast<QTask*>(QReference_GetObjectOrNull(ptItem->ptWeaponType->atSlot[0].ptParameters))
                              : nullptr;
    // The type is checked before the cast, because slot 0 may hold the parameters of another fire
    // type with a different layout.
    if (!ptParameters || !QTask_IsQTaskTypeDerived(QTask_GetType(ptParameters), laserdesignator.eDesignator)) return -1.0;
    return (double)AsDesignator(ptParameters)->vRange * LASERDESIGNATOR_METRE;
}

// Draws from the position and forward axis its caller has prepared. The order matters: the range
// trace may drop the designation, and the lock line below must already show that.
static void LaserDesignatorOverlay_Draw(LaserDesignatorOverlay* o) {
    const DisplayMode* m = Display_GetMode();
    // Without a display mode the layout is worked out for 640 by 480.
    const float W = m ? (float)m->nWidth : 640.0f, H = m ? (float)m->nHeight : 480.0f;
    if (const Font* f = laserdesignator.ptBinoculars ? laserdesignator.ptBinoculars->ptFont : nullptr) {
        // The sprite covers the left half of the screen, and the second call draws it again from
        // the right edge inwards, which mirrors it.
        Draw2D_SpriteQuad(f, 0, 0, W * 0.5f, 0, 0, H, W * 0.5f, H, 128, 128, 128, 0, 0, -1);
        Draw2D_SpriteQuad(f, W, 0, W * 0.5f, 0, W, H, W * 0.5f, H, 128, 128, 128, 0, 0, -1);
    }
    TraceResult tHit;
    memset(&tHit, 0, sizeof(tHit));
    if (World* ptWorld = World_ptCurrentWorld) {
        const Vector3d e = {o->tPosition.vX + o->tForward.vX * LASERDESIGNATOR_OVERLAY_RANGE,
                            o->tPosition.vY + o->tForward.vY * LASERDESIGNATOR_OVERLAY_RANGE,
                            o->tPosition.vZ + o->tForward.vZ * LASERDESIGNATOR_OVERLAY_RANGE};
        // No owner is named in this filter, unlike the one used when firing.
        WorldFilterRecord tFilter{1, nullptr};
        World_TraceLines(ptWorld, &o->tPosition, &e, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0x98000000u);
    }
    // Part metres round up: a hit at 409700 units is 100.02 m and reads 101. A miss reads as 1000
    // with a plus sign.
    const double vMetres = tHit.isHit ? ceil(tHit.vDistance / LASERDESIGNATOR_METRE) : 1000.0;
    const double vReach = LaserDesignatorOverlay_Reach();
    // With a reach of 100 m, a hit at 409700 units clears the designation and one at 409600 keeps
    // it. The test for a reach of 0 or more leaves the designation alone when no designator is
    // carried, and a trace that meets nothing does not clear it here.
    if (tHit.isHit && vReach >= 0.0 && vReach < tHit.vDistance) LaserDesignator_Designate(nullptr, 0);
    char z[128];
    const char* zLabel = LaserDesignator_String("weapons/strings/Binoculars/range");
    if (tHit.isHit) snprintf(z, sizeof(z), "%s: %0.f%s", zLabel, vMetres, "m");
    else snprintf(z, sizeof(z), "%s: %0.f+%s", zLabel, 1000.0, "m");
    // The text starts at six tenths of the height, 288 on a screen 480 high.
    float y = H * 0.5f + 0.1f * H;
    if (o->ptRangeText) {
        ScreenText_SetString(o->ptRangeText, z);
        // The width is measured after the new string is set, so the line stays centred as its
        // digits change. The cast then puts it on a whole pixel.
        const float w = (float)TextGrid_GetMaxRowWidth(o->ptRangeText->ptGrid);
        TextGrid_Draw(o->ptRangeText->ptGrid, (float)(int32)(W * 0.5f - w * 0.5f), (float)(int32)y, 0.3f * 128, 0.8f * 128,
                      0.3f * 128, 1.0f, 0, o->ptRangeText->nFlags | 0x40000000, 1.0f, -1);
        // Puts the lock line two pixels under the range line; without a range text it takes that
        // line's place.
        y += (float)TextGrid_GetHeight(o->ptRangeText->ptGrid) + 2.0f;
    }
    // The script's lock status wins over the countdown, even when nothing is designated. The
    // countdown shows only while a designation lives, the one time its start tick can be used.
    if (laserdesignator.nLockStatus) snprintf(z, sizeof(z), "%s", LaserDesignator_String("BOMB_LOCKED_ON"));
    else if (LaserDesignator_GetDesignation())
        LaserDesignatorOverlay_FormatCountdown(z, (int32)sizeof(z), Level_GetTicks() - laserdesignator.nDesignationTick);
    else snprintf(z, sizeof(z), "%s", LaserDesignator_String("NO_LOCK"));
    if (o->ptLockText) {
        ScreenText_SetString(o->ptLockText, z);
        const float w = (float)TextGrid_GetMaxRowWidth(o->ptLockText->ptGrid);
        TextGrid_Draw(o->ptLockText->ptGrid, (float)(int32)(W * 0.5f - w * 0.5f), (float)(int32)y, 0.3f * 128, 0.8f * 128,
                      0.3f * 128, 1.0f, 0, o->ptLockText->nFlags | 0x40000000, 1.0f, -1);
    }
    // Four green corner strips frame the centre.
    const float cx = W * 0.5f, cy = H * 0.5f, a = 0.05f * H, b = 0.02f * H;
    const float g[3] = {0.3f * 128, 0.8f * 128, 0.3f * 128};
    for (int32 sx = -1; sx <= 1; sx += 2)
        for (int32 sy = -1; sy <= 1; sy += 2) {
            // Each strip runs along the upright arm to the corner and back along the level one. On
            // a 640 by 480 screen the lower right one goes from (344, 254.4) by (344, 264) to
            // (334.4, 264).
            const float pv[6] = {cx + sx * a, cy + sy * (a - b), cx + sx * a, cy + sy * a, cx + sx * (a - b), cy + sy * a};
            Draw2D_Polyline(3, pv, 0, 0, 1, g[0], g[1], g[2], 1.0f, 1.0f, 0, 1, 1, 0, -1);
        }
}

static void LaserDesignatorOverlay_StatusDisplay(QTask* ptQTask, void*) {
    LaserDesignatorOverlay* o = AsOverlay(ptQTask);
    // Draws from the pose stored by the position event, so that event has to come first. The view
    // is built and made active before the drawing starts.
    TransContext_Build(&o->tTransContext, &o->tOrientation, &o->tPosition, 1.0f);
    TransContext_SetActive(&o->tTransContext);
    LaserDesignatorOverlay_Draw(o);
}

// From the screen's draw pass: the overlay looks from the active camera.
static void LaserDesignatorOverlay_DrawHandler(QTask* ptQTask, void*) {
    LaserDesignatorOverlay* o = AsOverlay(ptQTask);
    // Takes the camera's position and its third axis as forward. Without an active view the last
    // stored pose serves again. The stored orientation is not changed here.
    if (const TransContext* v = TransContext_GetActive()) {
        o->tPosition = v->tPosition;
        o->tForward = Vector3{v->afAxes[6], v->afAxes[7], v->afAxes[8]};
    }
    LaserDesignatorOverlay_Draw(o);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const ParamField laserdesignator_atFields[] = {
    PARAM_FIELD("Range", Real32, LaserDesignator, vRange, PARAM_FLAGS_ALL),
    PARAM_FIELD("1st person fire anim", String32, LaserDesignator, zFireAnim1st, PARAM_FLAGS_ALL),
    PARAM_FIELD("1st person fire hold anim", String32, LaserDesignator, zFireHoldAnim1st, PARAM_FLAGS_ALL),
    PARAM_FIELD("1st person fire release anim", String32, LaserDesignator, zFireReleaseAnim1st, PARAM_FLAGS_ALL),
};

void LaserDesignator_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, LaserDesignator_Create},
        {WeaponType_GetCreateParametersEvent(), LaserDesignator_CreateParameters},
        {WeaponType_GetAnimEvent(), LaserDesignator_GetAnim},
        {Weapon_GetFireEvent(), LaserDesignator_Fire},
        {Weapon_GetReleaseEvent(), LaserDesignator_Release},
        {WeaponType_GetStatusDisplayEvent(), LaserDesignator_Nothing},
    };
    const TaskTypeDesc tType = {"LaserDesignator", (int32)sizeof(LaserDesignator), FireType_GetTaskType(),
                                TASKTYPEDESC_TABLE(laserdesignator_atFields), TASKTYPEDESC_TABLE(atRows),
                                TASKFILES_SAVE_ALL, &laserdesignator.ptList};
    // The script constant carries the number returned here, so it is registered afterwards.
    laserdesignator.eDesignator = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_LASERDESIGNATOR", laserdesignator.eDesignator);
    Script_RegisterIntFunction("LaserDesignator_GetTicksHeldOnTask", LaserDesignator_NativeTicksHeld, nullptr, 1);
    // Registration starts with nothing designated, whatever was held before.
    LaserDesignator_Designate(nullptr, 0);
}

void LaserDesignator_UnregisterTaskType(void) {
    // Releases the reference first, so none is left behind when the type goes.
    LaserDesignator_Designate(nullptr, 0);
    Script_UnregisterSymbol("LaserDesignator_GetTicksHeldOnTask");
    Script_UnregisterSymbol("TASKTYPE_LASERDESIGNATOR");
    TaskTypeDesc_Unregister(&laserdesignator.eDesignator);
}

void LaserDotSwitch_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {WeaponType_GetCreateParametersEvent(), LaserDotSwitch_CreateParameters},
        {Weapon_GetFireEvent(), LaserDesignator_Nothing},
        {Weapon_GetReleaseEvent(), LaserDotSwitch_Release},
    };
    // The switch has no parameter fields; its parameter task serves only to receive the events.
    const TaskTypeDesc tType = {"LaserDotSwitch", (int32)sizeof(LaserDotSwitch), FireType_GetTaskType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN};
    laserdesignator.eSwitch = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_LASERDOTSWITCH", laserdesignator.eSwitch);
}

void LaserDotSwitch_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_LASERDOTSWITCH");
    TaskTypeDesc_Unregister(&laserdesignator.eSwitch);
}

void LaserDesignatorOverlay_RegisterTaskType(void) {
    // The table grows at run time because the rows below depend on events that may not exist.
    // Create and delete are always there.
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, LaserDesignatorOverlay_Create},
        {QTASK_EVENT_DELETE, LaserDesignatorOverlay_Delete},
    };
    // A row is added only for an event that has a number. An overlay without this one gets no pose
    // from the weapon.
    if (Weapon_GetPositionOverlayEvent() != QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Weapon_GetPositionOverlayEvent(), LaserDesignatorOverlay_Position));
    if (WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(WeaponType_GetStatusDisplayEvent(), LaserDesignatorOverlay_StatusDisplay));
    const int32 eDraw = QTask_FindEvent("Draw", 1);  // the screen's, made before the weapons
    // A negative number means there is no such event; the overlay is then drawn through the status
    // display alone.
    if (eDraw >= 0) atRows.push_back(QTaskHandlerRow((uint16)eDraw, LaserDesignatorOverlay_DrawHandler));
    const TaskTypeDesc tType = {"LaserDesignatorOverlay", (int32)sizeof(LaserDesignatorOverlay), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_ALL};
    laserdesignator.eOverlay = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_LASERDESIGNATOROVERLAY", laserdesignator.eOverlay);
    Script_RegisterIntFunction("LaserDesignatorOverlay_SetLockedOnStatus", LaserDesignatorOverlay_NativeSetLockedOnStatus,
                               nullptr, -1);
    // The drawing tests both the sprite and its font, so the overlay still works without the
    // binocular picture.
    laserdesignator.ptBinoculars = GameSprite_Request("binoculars.spr");
    // A lock status left by an earlier registration must not show as locked.
    laserdesignator.nLockStatus = 0;
}

void LaserDesignatorOverlay_UnregisterTaskType(void) {
    Script_UnregisterSymbol("LaserDesignatorOverlay_SetLockedOnStatus");
    Script_UnregisterSymbol("TASKTYPE_LASERDESIGNATOROVERLAY");
    TaskTypeDesc_Unregister(&laserdesignator.eOverlay);
    // With the pointer cleared, drawing leaves the picture out until registration requests it
    // again.
    laserdesignator.ptBinoculars = nullptr;
}
