// The grenade pin and the projectile launcher fire types (see projectilelauncher.h): their
// parameters, animations and ammunition answers, and the projectile request they send.
#include "gameplay/weapons/fire/projectilelauncher.h"

#include <cstring>

#include "app/enumtype.h"
#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "script/script.h"

// Runs two fire types that work together through the weapon handler. Firing the pin starts a tick
// timer there; when the launcher later sends a projectile, Launcher_Send takes the remaining ticks
// as the fuse and switches the timer off. The launcher sends on either the fire or the release
// event, chosen by isCreateOnRelease, and the projectile type's own event handler receives the
// request. A launcher also keeps a parameter task for its projectile type, remade when
// Launcher_MakeProjectileParameters finds another type. Both type ids sit in the static record and
// are needed to create parameter tasks, so registration comes first.
static struct {
    uint16 ePullPin = QTASK_TYPE_UNDEFINED;
    uint16 eLauncher = QTASK_TYPE_UNDEFINED;
    ParamList* ptPullPinList = nullptr;
    ParamList* ptLauncherList = nullptr;
} launcher;

uint16 PullPin_GetTaskType(void) { return launcher.ePullPin; }
uint16 ProjectileLauncher_GetTaskType(void) { return launcher.eLauncher; }

static ProjectileLauncher* AsLauncher(QTask* ptQTask) { return reinterpret_cast<ProjectileLauncher*>(ptQTask); }
// The range is tested before the cast because narrowing would change a bad value: -1 would become
// 65535. TASKTYPE_NONE fails the test too, so it can stand for no projectile.
static int Launcher_IsType(int32 eType) { return eType >= 0 && eType < TASKTYPE_NONE && QTaskType_IsUsed((uint16)eType); }

// Goes through the reference rather than a plain pointer. The result is null when the launcher is
// null, when no reference was made, or when the reference has no object, so callers must expect
// null.
QTask* ProjectileLauncher_GetProjectileParameters(const ProjectileLauncher* l) {
    return l && l->ptProjectileParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(l->ptProjectileParameters)) : nullptr;
}

// At 120 rounds a minute this is 0.5 seconds, or 15 ticks; at 70 it is about 25.7, cut to 25.
int32 ProjectileLauncher_GetRoundDelay(const ProjectileLauncher* l) {
    // Rates below 1 count as 1, which gives 1800 ticks and avoids a division by zero.
    const int32 nRate = l->nRoundsPerMinute < 1 ? 1 : l->nRoundsPerMinute;
    return Q_TruncToInt(60.0f / (float)nRate * 30.0f);
}

// A name field as a terminated string.
static void Launcher_Name(char* zOut, const char* zField) {
    // Copies the full field width, so zOut needs room for PROJECTILELAUNCHER_NAME + 1 bytes; the
    // extra byte ends a name that fills its field.
    memcpy(zOut, zField, PROJECTILELAUNCHER_NAME);
    zOut[PROJECTILELAUNCHER_NAME] = 0;
}

static void Launcher_FindAnim(WeaponTypeAnimRequest* r, const char* zField) {
    char z[PROJECTILELAUNCHER_NAME + 1];
    Launcher_Name(z, zField);
    const GameDataSlots* s = GameData_GetSlots();
    // An empty name or a missing search function leaves pxAnim as the caller set it.
    if (z[0] && s->pfFindAnimation) s->pfFindAnimation(r->pxSkeleton, z, &r->pxAnim);
}

/*
==============================================================================
PULLPIN
==============================================================================
*/
static void PullPin_Create(QTask* ptQTask, void*) {
    PullPin* p = reinterpret_cast<PullPin*>(ptQTask);
    // Starts behind the QTask part, which the task system owns and which must survive the
    // clearing.
    memset(reinterpret_cast<uint8*>(p) + sizeof(QTask), 0, sizeof(PullPin) - sizeof(QTask));
    p->vExplodeTime = 4.0f;
}

static void PullPin_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(launcher.ePullPin, pxContext); }

static void PullPin_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    // Uses the request's parameter task when the event was sent without a task of its own.
    PullPin* p = reinterpret_cast<PullPin*>(ptQTask ? ptQTask : r->ptParameters);
    if (!p) return;
    // Kind 4 is the first-person animation and 17 the third-person one; other kinds leave the
    // request unanswered.
    if (r->eKind == 4) Launcher_FindAnim(r, p->zFireAnim1st);
    if (r->eKind == 17) Launcher_FindAnim(r, p->zFireAnim3rd);
}

// The pin has no ammunition of its own, so it answers with no type whichever task is asked, and
// reads no settings.
static void PullPin_GetAmmoInfo(QTask*, void* pxContext) {
    WeaponTypeAmmoSlot* s = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    s->pxAmmoType = nullptr;
    s->anWord[0] = 0;
    s->anWord[1] = 0;
    s->nAmount = 1;
}

// The pin starts the handler's grenade timer; the handler throws when it runs out.
static void PullPin_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    const PullPin* p = reinterpret_cast<const PullPin*>(r->ptParameters);
    // The timer lives in the handler, so without one there is nothing to start; the record below
    // is still filled in.
    if (r->ptHandler && p) {
        r->ptHandler->isGrenadeTimerOn = 1;
        // The default 4.0 seconds becomes 120 ticks at 30 ticks a second. Launcher_Send later uses
        // what remains of this as the fuse.
        r->ptHandler->nGrenadeTicksLeft = Q_TruncToInt(p->vExplodeTime * 30.0f);
    }
    // Pulling the pin spends no round; the launcher reports one when it sends the projectile.
    r->nRoundsFired = 0;
    r->nFireDelay = 0;
    r->vKickAlpha = r->vKickGamma = 0.01f;
    r->vKickC = 0.1f;
}

static void PullPin_Nothing(QTask*, void*) {}
// A second empty handler is needed because delete and run handlers take the task alone, without a
// context.
static void PullPin_NothingNoContext(QTask*) {}

void PullPin_RegisterTaskType(void) {
    // Can be static, unlike the launcher's table, because no field here needs a list of choices
    // built at run time.
    static const ParamField atFields[] = {
        PARAM_FIELD("1st Fire Anim", String32, PullPin, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, PullPin, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explode Time (seconds)", Real32, PullPin, vExplodeTime, PARAM_FLAGS_ALL),
    };
    // Built on each call, since several event ids come from functions and are known only at run
    // time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, PullPin_Create},
        {QTASK_EVENT_DELETE, PullPin_NothingNoContext},
        {QTASK_EVENT_RUN, PullPin_NothingNoContext},
        {TaskParams_GetUpdateInternalDataEvent(), PullPin_Nothing},
        {WeaponType_GetCreateParametersEvent(), PullPin_CreateParameters},
        {WeaponType_GetAnimEvent(), PullPin_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), PullPin_GetAmmoInfo},
        {Weapon_GetFireEvent(), PullPin_Fire},
    };
    const TaskTypeDesc tType = {"PullPin", (int32)sizeof(PullPin), FireType_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &launcher.ptPullPinList};
    launcher.ePullPin = TaskTypeDesc_Register(&tType);
    // Scripts get the id as a constant, so this has to follow the registration that assigns it.
    Script_RegisterIntConstant("TASKTYPE_PULLPIN", launcher.ePullPin);
}

void PullPin_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_PULLPIN");
    TaskTypeDesc_Unregister(&launcher.ePullPin);
}

/*
==============================================================================
PROJECTILELAUNCHER
==============================================================================
*/
static void Launcher_Create(QTask* ptQTask, void*) {
    ProjectileLauncher* l = AsLauncher(ptQTask);
    memset(reinterpret_cast<uint8*>(l) + sizeof(QTask), 0, sizeof(ProjectileLauncher) - sizeof(QTask));
    l->nAmmoTypeID = -1;
    l->nRoundsPerMinute = 1;
    l->vExplodeTime = 4.0f;
    l->vSpeed = l->vEffectiveRange = l->vMaxHoldTime = 1.0f;
    // No projectile type is chosen yet, so Launcher_IsType fails and neither firing nor releasing
    // sends anything until one is set.
    l->eProjectileType = l->eProjectileTypeInUse = TASKTYPE_NONE;
}

static void Launcher_DeleteProjectileParameters(ProjectileLauncher* l) {
    // Takes the address of the field so that the reference itself can be updated. The field may
    // still be null here, as on the first call from Launcher_MakeProjectileParameters.
    WeaponType_DeleteParameters(&l->ptProjectileParameters);
    l->eProjectileTypeInUse = TASKTYPE_NONE;
}

// The projectile parameter task of the projectile type, made anew when the type changed.
static void Launcher_MakeProjectileParameters(ProjectileLauncher* l) {
    // Both tests are needed: if an earlier creation gave no reference, the types may match while
    // there is still no task, and creation is tried again.
    if (l->ptProjectileParameters && l->eProjectileTypeInUse == l->eProjectileType) return;
    // The old task goes before the new type is checked, so a change to an unusable type leaves no
    // parameters of the former type behind.
    Launcher_DeleteProjectileParameters(l);
    if (!Launcher_IsType(l->eProjectileType)) return;
    // The launcher's own task is passed along with the projectile type; the launcher holds the
    // result as a reference and drops it in Launcher_DeleteProjectileParameters.
    l->ptProjectileParameters = WeaponType_CreateParameters(&l->tQTask, l->eProjectileType);
    // Remembers the type the parameters were made for, which the first test compares on the next
    // call.
    l->eProjectileTypeInUse = l->eProjectileType;
}

static void Launcher_UpdateInternalData(QTask* ptQTask, void*) {
    ProjectileLauncher* l = AsLauncher(ptQTask);
    // A negative id, such as the default -1, means no ammunition and is not looked up. The result
    // is cached, so this must run again after the id changes.
    l->ptAmmoType = l->nAmmoTypeID >= 0 ? AmmoType_Get(l->nAmmoTypeID) : nullptr;
}

// Derives from the settings what the other handlers use: first the ammunition type, then the
// projectile parameter task. Launcher_CreateParameters calls it as well, so launchers made on
// request are prepared in the same way as loaded ones.
static void Launcher_AfterLoad(QTask* ptQTask) {
    Launcher_UpdateInternalData(ptQTask, nullptr);
    Launcher_MakeProjectileParameters(AsLauncher(ptQTask));
}

// Lets go of the projectile parameters along with the launcher; Launcher_DeleteParameters does the
// same for the weapon code's own delete event.
static void Launcher_Delete(QTask* ptQTask) { Launcher_DeleteProjectileParameters(AsLauncher(ptQTask)); }

static void Launcher_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(launcher.eLauncher, pxContext);
    // FireType_AnswerCreate reports through the request, so the result can only be read after that
    // call; a null result needs no preparation.
    QTask* ptLauncher = static_cast<WeaponTypeParametersRequest*>(pxContext)->ptResult;
    if (ptLauncher) Launcher_AfterLoad(ptLauncher);
}

static void Launcher_DeleteParameters(QTask* ptQTask, void*) { Launcher_DeleteProjectileParameters(AsLauncher(ptQTask)); }

static void Launcher_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    ProjectileLauncher* l = AsLauncher(ptQTask ? ptQTask : r->ptParameters);
    if (!l) return;
    // The request carries no handler, so the spare rounds are not known here: the ordinary
    // animations answer. Kinds other than the two fire animations are not the launcher's (other
    // fire types answer them) and get no answer instead of ending the program.
    if (r->eKind == 4) Launcher_FindAnim(r, l->zFireAnim1st);
    if (r->eKind == 17) Launcher_FindAnim(r, l->zFireAnim3rd);
}

static void Launcher_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* s = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    ProjectileLauncher* l = AsLauncher(ptQTask ? ptQTask : s->ptParameters);
    if (!l) return;
    // Answers from the cached pointer, which is null while no ammunition type is set, instead of
    // looking up the id again.
    s->pxAmmoType = l->ptAmmoType;
    s->anWord[0] = 1;
    s->anWord[1] = 1;
    s->nAmount = 1;
}

// A registered type is not enough: it must also handle the create-projectile event. Testing this
// first keeps a round from being counted when nothing would receive the request.
static int Launcher_HasProjectileHandler(const ProjectileLauncher* l) {
    return Launcher_IsType(l->eProjectileType) &&
           QTask_GetQTaskEventHandler((uint16)l->eProjectileType, Weapon_GetCreateProjectileEvent()) != nullptr;
}

// The request of one projectile from the fire or release record's values.
static void Launcher_Send(ProjectileLauncher* l, WeaponHandler* ptHandler, QTask* ptOwner, QTask* ptWeaponObject,
                          const double* pvOrigin, const float* pvMotion, const Matrix3* ptAim, int32 nTicksHeld,
                          int32 nItemId, WeaponType* ptWeaponType) {
    // Starts zeroed. The request is a local and also points into the caller's record, so a
    // receiver must copy whatever it wants to keep after the event returns.
    WeaponProjectileRequest q{};
    q.ptTarget = nullptr;  // the brain's target: not asked of the AI here
    q.ptWeaponObject = ptWeaponObject;
    q.ptHandler = ptHandler;
    q.ptOwner = ptOwner;
    q.pvOrigin = pvOrigin;
    q.pvMotion = pvMotion;
    q.ptAim = q.ptAim2 = ptAim;
    q.vSpeed = l->vSpeed;
    q.vRange = l->vEffectiveRange;
    q.nTicksHeld = nTicksHeld;
    // A cooked grenade keeps what is left on the timer.
    q.nFuse = ptHandler && ptHandler->isGrenadeTimerOn ? ptHandler->nGrenadeTicksLeft : Q_TruncToInt(l->vExplodeTime * 30.0f);
    // The fuse is either the handler's remaining ticks or the launcher's own time: with 75 ticks
    // left on a running timer it is 75, while without a timer 4.0 seconds gives 120.
    q.nItemId = nItemId;
    q.ptWeaponType = ptWeaponType;
    q.ptAmmoType = l->ptAmmoType;
    // May be null when the projectile type has no parameter task, so the receiver has to allow for
    // that.
    q.ptParameters = ProjectileLauncher_GetProjectileParameters(l);
    QTaskType_TriggerOptionalEvent((uint16)l->eProjectileType, Weapon_GetCreateProjectileEvent(), &q);
    // Cleared only after the fuse was read and the request sent. A timer left on would give its
    // old remaining ticks to the next projectile as well.
    if (ptHandler) ptHandler->isGrenadeTimerOn = ptHandler->nGrenadeTicksLeft = 0;
}

static void Launcher_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    ProjectileLauncher* l = AsLauncher(r->ptParameters);
    // Zero results are written before any check, so each early return reports that nothing was
    // fired.
    r->nRoundsFired = 0;
    r->nFireDelay = 0;
    // Launchers that create on release are left to Launcher_Release, which makes the opposite
    // test, so one trigger pull does not send from both events.
    if (!l || l->isCreateOnRelease || !Launcher_HasProjectileHandler(l)) return;
    Launcher_Send(l, r->ptHandler, r->ptOwner, r->ptWeaponObject, r->avOrigin, r->avMotion, &r->tOrientation,
                  r->nTicksHeld, r->nItemId, r->ptWeaponType);
    r->nRoundsFired = 1;
    // The delay is set only after a projectile was sent; a refused shot keeps the 0 from above.
    r->nFireDelay = ProjectileLauncher_GetRoundDelay(l);
    r->vKickAlpha = r->vKickGamma = 0.01f;
    r->vKickC = 0.1f;
    char zSound[PROJECTILELAUNCHER_NAME + 1];
    Launcher_Name(zSound, l->zFireSound);
    // The sound needs a handler to play on, and an empty name means silence.
    if (r->ptHandler && zSound[0]) Weapon_PlaySound(zSound, 1, r->ptHandler);
}

static void Launcher_Release(QTask*, void* pxContext) {
    WeaponReleaseRecord* r = static_cast<WeaponReleaseRecord*>(pxContext);
    ProjectileLauncher* l = AsLauncher(r->ptParameters);
    r->nRoundsFired = 0;
    r->nFireDelay = 0;
    if (!l || !l->isCreateOnRelease || !Launcher_HasProjectileHandler(l)) return;
    // The pool is looked up by the launcher's ammunition type in the handler, so a launcher
    // without a handler or an ammunition type cannot send on release.
    const AmmoItem* ptPool = r->ptHandler && l->ptAmmoType ? Weapon_FindAmmoItemOfType(l->ptAmmoType, r->ptHandler) : nullptr;
    // Unlike Launcher_Fire, the release checks for itself that at least one round is there.
    if (!ptPool || ptPool->nAmmoCount < 1) return;
    // The release record carries no item id: the grenade draws its network id itself.
    Launcher_Send(l, r->ptHandler, r->ptOwner, r->ptWeaponObject, r->avPosition, r->avMotion, &r->tOrientation,
                  r->nTicksHeld, -1, r->ptWeaponType);
    // Reports the round and the delay as Launcher_Fire does, but plays no sound and sets no kick.
    r->nRoundsFired = 1;
    r->nFireDelay = ProjectileLauncher_GetRoundDelay(l);
}

static void Launcher_Nothing(QTask*, void*) {}

void ProjectileLauncher_RegisterTaskType(void) {
    // Not static: the ammunition choices exist only once the ammunition types do.
    const ParamField atFields[] = {
        PARAM_FIELD("Create On Release", Bool8, ProjectileLauncher, isCreateOnRelease, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("Ammo Type", EnumInt32, ProjectileLauncher, nAmmoTypeID, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        PARAM_FIELD("Rounds Per Minute", Int32, ProjectileLauncher, nRoundsPerMinute, PARAM_FLAGS_ALL),
        PARAM_FIELD("Speed (m/s)", Real32, ProjectileLauncher, vSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Effective Range (meters)", Real32, ProjectileLauncher, vEffectiveRange, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max Hold Time (seconds)", Real32, ProjectileLauncher, vMaxHoldTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explode Time (seconds)", Real32, ProjectileLauncher, vExplodeTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Anim", String32, ProjectileLauncher, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Last Anim", String32, ProjectileLauncher, zFireLastAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, ProjectileLauncher, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Last Anim", String32, ProjectileLauncher, zFireLastAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, ProjectileLauncher, zFireSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Hold Sound", String32, ProjectileLauncher, zFireHoldSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Release Sound", String32, ProjectileLauncher, zFireReleaseSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Projectile QTaskType", Int32, ProjectileLauncher, eProjectileType, PARAM_FLAGS_ALL),
    };
    // Delete appears twice on purpose: once for the end of the task itself and once for the weapon
    // code's request to drop parameters. Loading and editing also differ, as only the load event
    // remakes the projectile parameters.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Launcher_Create},
        {QTASK_EVENT_DELETE, Launcher_Delete},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Launcher_AfterLoad},
        {TaskParams_GetUpdateInternalDataEvent(), Launcher_UpdateInternalData},
        {WeaponType_GetCreateParametersEvent(), Launcher_CreateParameters},
        {WeaponType_GetDeleteParametersEvent(), Launcher_DeleteParameters},
        {WeaponType_GetAnimEvent(), Launcher_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), Launcher_GetAmmoInfo},
        {Weapon_GetFireEvent(), Launcher_Fire},
        {Weapon_GetReleaseEvent(), Launcher_Release},
        {TagItem_GetUpdateTagItemEvent(), Launcher_Nothing},
    };
    const TaskTypeDesc tType = {"ProjectileLauncher", (int32)sizeof(ProjectileLauncher), FireType_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &launcher.ptLauncherList};
    launcher.eLauncher = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_PROJECTILELAUNCHER", launcher.eLauncher);
}

void ProjectileLauncher_UnregisterTaskType(void) {
    // The script constant is removed before the type it names, the reverse of the order at
    // registration.
    Script_UnregisterSymbol("TASKTYPE_PROJECTILELAUNCHER");
    TaskTypeDesc_Unregister(&launcher.eLauncher);
}
