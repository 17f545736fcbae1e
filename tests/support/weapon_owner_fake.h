// Test support: a stand-in for the human that owns a weapon handler, for the tests of the handler
// alone (those with a real Human use tests/gameplay/weapons_fixture.h's WithRealHuman). It is a
// task of type "TestHuman" that answers "Weapon_GetParentParameters" with a position and an aim
// the test sets, and the game's slot that names the human type names it, so
// the handler's look-ups (by level task id, by a player's client) treat it as a human. A fake
// projectile type ("TestShot", constant TASKTYPE_TESTSHOT) records every projectile a gun asks for.
#pragma once

#include <vector>

#include "app/levelqtaskid.h"
#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "game/gameslots.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"
#include "task/qtask.h"

struct WeaponOwnerFake {
    // Where every fake owner aims from: world units, and the aim frame.
    double avPosition[3] = {4096.0 * 12.5, 4096.0 * -3.25, 4096.0 * 1.5};
    Matrix3 tAim;
    // One recorded projectile.
    struct Shot {
        double avOrigin[3];
        Matrix3 tAim;
        float vSpeed, vRange;
        WeaponHandler* ptHandler;
    };
    std::vector<Shot> atShots;
    uint16 eHuman = QTASK_TYPE_UNDEFINED, eShot = QTASK_TYPE_UNDEFINED;

    static WeaponOwnerFake*& Current() {
        static WeaponOwnerFake* pt = nullptr;
        return pt;
    }
    static void OnParentParameters(QTask*, void* px) {
        WeaponParentParameters* pt = static_cast<WeaponParentParameters*>(px);
        for (int i = 0; i < 3; i++) pt->avPosition[i] = Current()->avPosition[i];
        pt->tOrientation = Current()->tAim;
    }
    static void OnCreateProjectile(QTask*, void* px) {
        const WeaponProjectileRequest* pt = static_cast<const WeaponProjectileRequest*>(px);
        Shot t{{pt->pvOrigin[0], pt->pvOrigin[1], pt->pvOrigin[2]}, *pt->ptAim, pt->vSpeed, pt->vRange, pt->ptHandler};
        Current()->atShots.push_back(t);
    }
    // The game's slot part that names the fake human type, for programs without a slot fake.
    static uint16 HumanType() { return Current() ? Current()->eHuman : QTASK_TYPE_UNDEFINED; }
    static const GameSlots* HumanSlots() {
        static const GameSlots t = [] {
            GameSlots tPart{};
            tPart.pfGetHumanType = HumanType;
            return tPart;
        }();
        return &t;
    }
    // After the weapon events exist (Weapon_RegisterTaskType).
    void Register() {
        Current() = this;
        Matrix3_Identity(&tAim);
        const QTaskHandlerRow atHuman[] = {{Weapon_GetParentParametersEvent(), OnParentParameters}};
        const TaskTypeDesc tHuman = {"TestHuman", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                     TASKTYPEDESC_TABLE(atHuman)};
        eHuman = TaskTypeDesc_Register(&tHuman);
        const QTaskHandlerRow atShot[] = {{Weapon_GetCreateProjectileEvent(), OnCreateProjectile}};
        const TaskTypeDesc tShot = {"TestShot", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atShot)};
        eShot = TaskTypeDesc_Register(&tShot);
        Script_RegisterIntConstant("TASKTYPE_TESTSHOT", eShot);
    }
    void Unregister() {
        Script_UnregisterSymbol("TASKTYPE_TESTSHOT");
        TaskTypeDesc_Unregister(&eShot);
        TaskTypeDesc_Unregister(&eHuman);
        Current() = nullptr;
    }
    // A human under the parent with the level task id (-1: none) and its weapon handler.
    QTask* NewHuman(QTask* ptParent, int32 nLevelId) {
        QTask* pt = QTask_New(ptParent, eHuman, nullptr, __FILE__, __LINE__);
        if (nLevelId >= 0) LevelQTaskID_Set(nLevelId, pt);
        Weapon_NewHandler(pt, nLevelId);
        return pt;
    }
};
