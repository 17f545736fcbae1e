// The weapon magic objects (weaponmagicobj.h).
#include "gameplay/weapons/pickups/weaponmagicobj.h"

#include <cstring>
#include <vector>

#include "app/tasktypedesc.h"
#include "game/data/weapontype.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/editboneobj.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/shadowvolume.h"

#define WEAPONMAGICOBJ_NONE "none"
#define WEAPONMAGICOBJ_BOMB_MODEL "113_01_1"
#define WEAPONCATEGORY_PRIMARY 3

enum { WMO_WEAPON, WMO_PRIMARY, WMO_PIN, WMO_ROCKET, WMO_BACKPACK, WMO_COUNT };

static struct {
    uint16 aeType[WMO_COUNT] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                                QTASK_TYPE_UNDEFINED};
} weaponmagicobj;

static const char* const weaponmagicobj_azNames[WMO_COUNT] = {"WeaponMagicObj", "PrimaryMagicObj", "GrenadePin",
                                                              "RPGRocket", "BombBackpack"};
static const char* const weaponmagicobj_azConstants[WMO_COUNT] = {
    "TASKTYPE_WEAPONMAGICOBJ", "TASKTYPE_PRIMARYMAGICOBJ", "TASKTYPE_GRENADEPIN", "TASKTYPE_RPGROCKET",
    "TASKTYPE_BOMBBACKPACK"};

uint16 WeaponMagicObj_GetTaskType(void) { return weaponmagicobj.aeType[WMO_WEAPON]; }

static int IsType(QTask* p, uint16 eType) {
    return p && eType != QTASK_TYPE_UNDEFINED && QTaskType_IsUsed(eType) && QTask_IsQTaskTypeDerived(QTask_GetType(p), eType);
}

// The next task up: a magic-object container hands the walk on to the model that owns it.
static QTask* Up(QTask* p) {
    if (IsType(p, MagicObjContainer_GetType())) {
        QTask* ptOwner = reinterpret_cast<MagicObjContainer*>(p)->ptOwner;
        if (ptOwner) return ptOwner;
    }
    return QTask_GetParent(p);
}

static Human* NearestHuman(QTask* ptObject) {
    for (QTask* p = Up(ptObject); p; p = Up(p))
        if (Human* h = Human_From(p)) return h;
    return nullptr;
}

static WeaponHandler* HandlerOf(Human* h) { return h ? reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler) : nullptr; }

static const char* ModelOf(WeaponType* ptType) {
    return ptType && ptType->zFixedModel[0] ? ptType->zFixedModel : WEAPONMAGICOBJ_NONE;
}

const char* WeaponMagicObj_GetModelName(QTask* ptObject) {
    for (QTask* p = ptObject ? Up(ptObject) : nullptr; p; p = Up(p)) {
        if (Human* h = Human_From(p)) {
            WeaponHandler* ptHandler = HandlerOf(h);
            return ModelOf(ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr);
        }
        if (IsType(p, EditBoneObj_GetType())) {
            const EditBoneObj* e = reinterpret_cast<const EditBoneObj*>(p);
            return e->zWeaponModel[0] ? e->zWeaponModel : WEAPONMAGICOBJ_NONE;
        }
    }
    return WEAPONMAGICOBJ_NONE;
}

static LODVirModel* FindModel(const char* zName) {
    return strcmp(zName, WEAPONMAGICOBJ_NONE) == 0 ? nullptr : MTP_GetVirModel(zName);
}

// The Create of the two types whose model is the inventory's: the definition's model name in the
// record is replaced before the magic object's own Create runs.
static void CreateWithModel(QTask* ptQTask, void* pxContext, uint16 eType, const char* zModel) {
    if (!pxContext) {
        QTask_CallBaseHandler(ptQTask, eType, QTASK_EVENT_CREATE, pxContext);
        return;
    }
    MagicObjCreateInfo tInfo = *static_cast<const MagicObjCreateInfo*>(pxContext);
    tInfo.pzModel = zModel;
    QTask_CallBaseHandler(ptQTask, eType, QTASK_EVENT_CREATE, &tInfo);
}

static void WeaponMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask* ptParent = pxContext ? static_cast<const MagicObjCreateInfo*>(pxContext)->ptOwner : nullptr;
    // Before Create the task already hangs below its parent: the walk starts there.
    const char* zModel = WeaponMagicObj_GetModelName(ptQTask);
    if (strcmp(zModel, WEAPONMAGICOBJ_NONE) == 0 && ptParent) zModel = WeaponMagicObj_GetModelName(ptParent);
    CreateWithModel(ptQTask, pxContext, weaponmagicobj.aeType[WMO_WEAPON], zModel);
}

static void PrimaryMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    WeaponHandler* ptHandler = HandlerOf(NearestHuman(ptQTask));
    WeaponItem* ptItem = ptHandler ? Weapon_FindFirstInCategory(ptHandler, WEAPONCATEGORY_PRIMARY) : nullptr;
    CreateWithModel(ptQTask, pxContext, weaponmagicobj.aeType[WMO_PRIMARY], ModelOf(ptItem ? ptItem->ptWeaponType : nullptr));
}

static void Draw(QTask* ptQTask, void* pxContext, int32 eKind) {
    QTask_CallBaseHandler(ptQTask, weaponmagicobj.aeType[eKind], MagicObj_GetEnterEvent(), pxContext);
}

// The pin of the grenade in a hand is drawn until the pin is pulled (the grenade timer runs).
static int GrenadePin_IsShown(QTask* ptQTask) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (!IsType(ptParent, MagicObj_GetType())) return 1;
    WeaponHandler* ptHandler = HandlerOf(NearestHuman(ptParent));
    return !(ptHandler && ptHandler->isGrenadeTimerOn);
}
static void GrenadePin_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (GrenadePin_IsShown(ptQTask)) Draw(ptQTask, pxContext, WMO_PIN);
}

// The rocket shows while the launcher in a hand, or lying in the world, has a round loaded.
static int RPGRocket_IsShown(QTask* ptQTask) {
    for (QTask* p = Up(ptQTask); p; p = Up(p)) {
        if (Human* h = Human_From(p)) {
            WeaponHandler* ptHandler = HandlerOf(h);
            if (!ptHandler) continue;
            WeaponFireTypeInfo tInfo;
            Weapon_GetActiveFireTypeInfo(ptHandler, 0, &tInfo);
            return tInfo.nLoaded > 0;
        }
        if (GunPickup* g = GunPickup_From(p)) return g->nAmmoInClip > 0;
    }
    return 1;
}
static void RPGRocket_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (RPGRocket_IsShown(ptQTask)) Draw(ptQTask, pxContext, WMO_ROCKET);
}

// The bomb on the back: while the human carries a usable C4 bomb and does not hold it.
static int BombBackpack_IsShown(QTask* ptQTask) {
    Human* h = nullptr;
    for (QTask* p = Up(ptQTask); p && !h; p = Up(p)) {
        Human* c = Human_From(p);
        if (c && HandlerOf(c)) h = c;
    }
    WeaponHandler* ptHandler = HandlerOf(h);
    if (!ptHandler || !Weapon_HasAmmo("WEAPON_ID_C4BOMB", ptHandler)) return 0;
    WeaponObjectRequest tRequest = {nullptr, 0, 0};
    WeaponMagicObj_AnswerWeaponObject(&h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask, &tRequest);
    LODVirModel* ptBomb = MTP_GetVirModel(WEAPONMAGICOBJ_BOMB_MODEL);
    if (tRequest.ptObject && ptBomb && tRequest.ptObject->ptModel == ptBomb) return 0;
    // Without the model loaded the hand's weapon type tells the same.
    WeaponType* ptActive = Weapon_GetActiveWeaponType(ptHandler);
    return !(ptActive && strcmp(ptActive->tId.zId, "WEAPON_ID_C4BOMB") == 0);
}
static void BombBackpack_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (BombBackpack_IsShown(ptQTask)) Draw(ptQTask, pxContext, WMO_BACKPACK);
}
static void BombBackpack_ShadowHandler(QTask* ptQTask, void* pxContext) {
    if (BombBackpack_IsShown(ptQTask)) {
        const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
        if (eShadow >= 0) QTask_TriggerParentEvent(ptQTask, (uint16)eShadow, pxContext);
    } else if (pxContext) {
        static_cast<ShadowInfo*>(pxContext)->isCasting = 0;
    }
}

int WeaponMagicObj_IsDrawn(QTask* ptObject) {
    if (IsType(ptObject, weaponmagicobj.aeType[WMO_PIN])) return GrenadePin_IsShown(ptObject);
    if (IsType(ptObject, weaponmagicobj.aeType[WMO_ROCKET])) return RPGRocket_IsShown(ptObject);
    if (IsType(ptObject, weaponmagicobj.aeType[WMO_BACKPACK])) return BombBackpack_IsShown(ptObject);
    return 1;
}

/*
==============================================================================
THE WEAPON OBJECT OF A HUMAN
==============================================================================
*/
// The nIndex-th WeaponMagicObj below the task (depth first, ptSkip and what is below it left
// out), counting down *pnLeft.
static ModelObj* FindWeaponObject(QTask* ptQTask, int32* pnLeft, QTask* ptSkip = nullptr) {
    for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c)) {
        if (c == ptSkip) continue;
        if (IsType(c, weaponmagicobj.aeType[WMO_WEAPON]) && (*pnLeft)-- == 0)
            return &reinterpret_cast<MagicObj*>(c)->tRigid.tModelObj;
        if (ModelObj* m = FindWeaponObject(c, pnLeft, ptSkip)) return m;
    }
    return nullptr;
}
// The nIndex-th weapon point of a model: its points are made in the model's magic-object
// container (which is no child of the model's task), points hung on by hand are children of the
// task. ptSkip is a child task not to look into.
static ModelObj* WeaponObjectOfModel(ModelObj* ptModel, int32* pnLeft, QTask* ptSkip) {
    if (ptModel->ptMagicObjContainer)
        if (ModelObj* m = FindWeaponObject(ptModel->ptMagicObjContainer, pnLeft, ptSkip)) return m;
    return FindWeaponObject(&ptModel->tDynCubeObj.tQObj.tQTask, pnLeft, ptSkip);
}
// The nIndex-th point, or the first when the model has only one (the first-person hands).
static ModelObj* WeaponObjectUnder(ModelObj* ptModel, int32 nIndex, QTask* ptSkip) {
    int32 nLeft = nIndex;
    ModelObj* m = WeaponObjectOfModel(ptModel, &nLeft, ptSkip);
    if (!m && nIndex > 0) {
        nLeft = 0;
        m = WeaponObjectOfModel(ptModel, &nLeft, ptSkip);
    }
    return m;
}

void WeaponMagicObj_AnswerWeaponObject(QTask* ptHuman, WeaponObjectRequest* r) {
    Human* h = Human_From(ptHuman);
    if (!h || !r) return;
    const int32 nIndex = r->nIndex == 1 ? 1 : 0;
    HumanView* v = HumanView_FromHuman(h);
    if (v && HumanView_IsModelShown(v)) {
        if (ModelObj* m = WeaponObjectUnder(&v->tBoneDynCubeObj.tModelObj, nIndex, nullptr)) {
            r->ptObject = m;
            r->isFirstPerson = 1;
            return;
        }
    }
    // The body's hand; the view hangs below the human and holds the first-person hands' points.
    QTask* ptView = v ? &v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask : nullptr;
    int32 nLeft = nIndex;
    if (ModelObj* m = WeaponObjectOfModel(&h->tBoneDynCubeObj.tModelObj, &nLeft, ptView)) {
        r->ptObject = m;
        r->isFirstPerson = 0;
    }
}

void WeaponMagicObj_UpdateModel(QTask* ptQTask) {
    int32 nLeft = 0;
    ModelObj* m = FindWeaponObject(ptQTask, &nLeft);
    if (!m) return;
    QTask* ptObject = &m->tDynCubeObj.tQObj.tQTask;
    LODVirModel* ptModel = FindModel(WeaponMagicObj_GetModelName(ptObject));
    if (ptModel == m->ptModel) return;
    RigidDynCubeObj_SelectModel(&reinterpret_cast<MagicObj*>(ptObject)->tRigid, ptModel);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void WeaponMagicObj_RegisterTaskTypes(void) {
    const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
    for (int32 i = 0; i < WMO_COUNT; i++) {
        std::vector<QTaskHandlerRow> atRows;
        switch (i) {
            case WMO_WEAPON: atRows.push_back({QTASK_EVENT_CREATE, WeaponMagicObj_CreateHandler}); break;
            case WMO_PRIMARY: atRows.push_back({QTASK_EVENT_CREATE, PrimaryMagicObj_CreateHandler}); break;
            case WMO_PIN: atRows.push_back({MagicObj_GetEnterEvent(), GrenadePin_EnterHandler}); break;
            case WMO_ROCKET: atRows.push_back({MagicObj_GetEnterEvent(), RPGRocket_EnterHandler}); break;
            default:
                atRows.push_back({MagicObj_GetEnterEvent(), BombBackpack_EnterHandler});
                if (eShadow >= 0) atRows.push_back({(uint16)eShadow, BombBackpack_ShadowHandler});
                break;
        }
        const TaskTypeDesc tDesc = {weaponmagicobj_azNames[i], (int32)sizeof(MagicObj), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                    atRows.data(), (int32)atRows.size()};
        weaponmagicobj.aeType[i] = TaskTypeDesc_Register(&tDesc);
        Script_RegisterIntConstant(weaponmagicobj_azConstants[i], weaponmagicobj.aeType[i]);
        MagicObj_AddConfigChoice(weaponmagicobj_azConstants[i]);
    }
}

void WeaponMagicObj_UnregisterTaskTypes(void) {
    for (int32 i = WMO_COUNT; i-- > 0;) {
        Script_UnregisterSymbol(weaponmagicobj_azConstants[i]);
        TaskTypeDesc_Unregister(&weaponmagicobj.aeType[i]);
    }
}
