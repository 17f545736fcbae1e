// The medipack fire type (see medipack.h): its parameters, its animations by slot, its ammunition
// answer and the use of a round, which heals the human who holds it.
#include "gameplay/weapons/fire/medipack.h"

#include <cstring>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"

// Answers the events that the weapon code sends to a medipack, through the handler table built in
// Medipack_RegisterTaskType. The task itself holds settings only: the damage it lowers lives in
// the human who owns the weapon, and results go back in the record passed as context.
// Medipack_Fire does the healing and takes the pause before the next round from
// Medipack_GetRoundDelay. The static record keeps the registered type id, which
// Medipack_CreateParameters needs, so registration has to come first.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} medipack;

uint16 Medipack_GetTaskType(void) { return medipack.eType; }

// The cast relies on tQTask being the first member of Medipack. A null task stays null, so callers
// can test after it.
static Medipack* AsMedipack(QTask* ptQTask) { return reinterpret_cast<Medipack*>(ptQTask); }

// At 7 rounds a minute, 60 / 7 * 30 is about 257.1, so 257 ticks; above 1800 rounds a minute the
// result is 0.
int32 Medipack_GetRoundDelay(const Medipack* m) {
    // Lifts zero and negative rates to 1, which also keeps the division below from dividing by
    // zero.
    const int32 nRate = m->nRoundsPerMinute < 1 ? 1 : m->nRoundsPerMinute;
    return Q_TruncToInt(60.0f / (float)nRate * 30.0f);
}

static void Medipack_Create(QTask* ptQTask, void*) {
    Medipack* m = AsMedipack(ptQTask);
    // Clears only what follows the QTask part, because that part belongs to the task system and is
    // already set up.
    memset(reinterpret_cast<uint8*>(m) + sizeof(QTask), 0, sizeof(Medipack) - sizeof(QTask));
    m->vHealFactor = 0.01f;
    m->nRoundsPerMinute = 1;
    m->nAmmoType = -1;
}

static void Medipack_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(medipack.eType, pxContext); }

// Slots 4 to 6 are the first-person use, hold and release, 17 to 19 the third-person ones.
static void Medipack_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    // The event may come without a task; the settings then come from the request.
    Medipack* m = AsMedipack(ptQTask ? ptQTask : r->ptParameters);
    if (!m) return;
    const char* zName = nullptr;
    switch (r->eKind) {
        case 4: zName = m->zFireAnim1st; break;
        case 5: zName = m->zFireHoldAnim1st; break;
        case 6: zName = m->zFireReleaseAnim1st; break;
        case 17: zName = m->zFireAnim3rd; break;
        case 18: zName = m->zFireHoldAnim3rd; break;
        case 19: zName = m->zFireReleaseAnim3rd; break;
        default: return;
    }
    // One byte longer than the field and zeroed, so a name that fills all 32 characters still ends
    // in a zero.
    char z[MEDIPACK_NAME + 1] = {};
    memcpy(z, zName, MEDIPACK_NAME);
    const GameDataSlots* s = GameData_GetSlots();
    // With an empty name or no search function, pxAnim keeps the value it came with.
    if (z[0] && s->pfFindAnimation) s->pfFindAnimation(r->pxSkeleton, z, &r->pxAnim);
}

static void Medipack_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    Medipack* m = AsMedipack(ptQTask ? ptQTask : ptSlot->ptParameters);
    if (!m) return;
    ptSlot->pxAmmoType = AmmoType_Get(m->nAmmoType);
    ptSlot->anWord[0] = 1;
    ptSlot->anWord[1] = 1;
    ptSlot->nAmount = 1;
}

// A round heals the holder when hurt; an unhurt human uses none, and the weapon code keeps it.
static void Medipack_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    Medipack* m = AsMedipack(r->ptParameters);
    if (!m) return;
    int isUsed = 0;
    if (r->ptOwner && Human_IsHuman(r->ptOwner)) {
        HumanDamage* d = &Human_From(r->ptOwner)->Damage;
        // Any damage other than zero uses up the round, even when less is left than the round
        // could heal.
        if (d->vTotal != 0.0f) {
            // With a limit of 100 and a factor of 0.25, damage 60 drops to 35, while damage 10
            // would give -15 and is raised to 0.
            float v = d->vTotal - m->vHealFactor * d->vLimit;
            if (v < 0.0f) v = 0.0f;
            // Matters when the damage was far above the limit: 140 less 25 is 115, which becomes
            // 100.
            if (v > d->vLimit) v = d->vLimit;
            d->vTotal = v;
            isUsed = 1;
        }
    }
    r->nRoundsFired = isUsed;
    // Set even when no round was used, so an unhurt human gets the same delay between tries.
    r->nFireDelay = Medipack_GetRoundDelay(m);
    r->vKickAlpha = r->vKickGamma = isUsed ? 0.01f : 0.0f;
    r->vKickC = isUsed ? 0.1f : 0.0f;
    if (isUsed && r->ptHandler) Weapon_PlaySound(m->zFireSound, 0, r->ptHandler);
}

// Nothing is left to do on release, as the healing is finished in Medipack_Fire.
static void Medipack_Release(QTask*, void*) {}

void Medipack_RegisterTaskType(void) {
    // Not static: the ammunition choices exist only once the ammunition types do.
    const ParamField atFields[] = {
        PARAM_FIELD_RANGE("Factor of human max damage to add for each round", Real32, Medipack, vHealFactor,
                          PARAM_FLAGS_ALL, 0, 1),
        PARAM_FIELD("Rounds Per minute", Int32, Medipack, nRoundsPerMinute, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("AmmoType", EnumInt32, Medipack, nAmmoType, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        PARAM_FIELD("1st Fire Anim", String32, Medipack, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Hold Anim", String32, Medipack, zFireHoldAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Release Anim", String32, Medipack, zFireReleaseAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, Medipack, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Hold Anim", String32, Medipack, zFireHoldAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Release Anim", String32, Medipack, zFireReleaseAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, Medipack, zFireSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Hold Sound", String32, Medipack, zHoldSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Release Sound", String32, Medipack, zReleaseSound, PARAM_FLAGS_ALL),
    };
    // The event ids are read through calls when this function runs, so the table cannot be a
    // compile-time constant.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Medipack_Create},
        {WeaponType_GetCreateParametersEvent(), Medipack_CreateParameters},
        {WeaponType_GetAnimEvent(), Medipack_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), Medipack_GetAmmoInfo},
        {Weapon_GetFireEvent(), Medipack_Fire},
        {Weapon_GetReleaseEvent(), Medipack_Release},
    };
    const TaskTypeDesc tType = {"Medipack", (int32)sizeof(Medipack), FireType_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &medipack.ptList};
    medipack.eType = TaskTypeDesc_Register(&tType);
    // Needs the id from the registration above, so it must stay after it.
    Script_RegisterIntConstant("TASKTYPE_MEDIPACK", medipack.eType);
}

void Medipack_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_MEDIPACK");
    TaskTypeDesc_Unregister(&medipack.eType);
}
