// Test support: a stand-in for a human's weapon handler, as much of it as the carry-over needs. A
// "TestWeaponHandler" task below the human holds the active weapon's id; its weapons are
// "TestWeaponItem" child tasks (weapon id and rounds) made at run time without level task ids, as
// a real handler makes its items; both types save their values, and an item missing in the next
// level is created by the load. FakeWeaponHandler_GetCarryOverHandler is the function for the
// game's carry-over slot. Register after the program has started its task system, unregister
// before it stops (once every task of the types is gone).
#pragma once

#include <cstddef>
#include <string>

#include "app/serialize.h"
#include "app/taskparams.h"
#include "task/qtask.h"

struct FakeWeaponHandler {
    QTask tQTask;
    int32 nActiveWeapon;
};

struct FakeWeaponItem {
    QTask tQTask;
    int32 nWeapon;
    int32 nRounds;
};

struct FakeWeaponHandlerTypes {
    uint16 eHandler = 0, eItem = 0;
    ParamList* ptHandlerList = nullptr;
    ParamList* ptItemList = nullptr;
    int32 nSettles = 0;  // settles asked for by the carry-over
};

inline FakeWeaponHandlerTypes& FakeWeaponHandler_Types() {
    static FakeWeaponHandlerTypes t;
    return t;
}

inline void FakeWeaponHandler_Register() {
    FakeWeaponHandlerTypes& t = FakeWeaponHandler_Types();
    t.nSettles = 0;
    t.ptHandlerList = ParamList_New(1);
    ParamList_Add(t.ptHandlerList, ParamType_Int32(), "ActiveWeapon", (int32)offsetof(FakeWeaponHandler, nActiveWeapon),
                  PARAM_FLAGS_ALL, nullptr);
    t.ptItemList = ParamList_New(2);
    ParamList_Add(t.ptItemList, ParamType_Int32(), "Weapon", (int32)offsetof(FakeWeaponItem, nWeapon), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(t.ptItemList, ParamType_Int32(), "Rounds", (int32)offsetof(FakeWeaponItem, nRounds), PARAM_FLAGS_ALL,
                  nullptr);
    t.eHandler = QTaskType_New("TestWeaponHandler", (int32)sizeof(FakeWeaponHandler), QTask_GetBaseType(), 0, 0);
    t.eItem = QTaskType_New("TestWeaponItem", (int32)sizeof(FakeWeaponItem), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(
        t.eHandler, Serialize_GetSerializeParameterListEvent(),
        [](QTask*, void* px) { *(ParamList**)px = FakeWeaponHandler_Types().ptHandlerList; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(
        t.eItem, Serialize_GetSerializeParameterListEvent(),
        [](QTask*, void* px) { *(ParamList**)px = FakeWeaponHandler_Types().ptItemList; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(
        t.eItem, Serialize_GetSerializeInfoEvent(),
        [](QTask*, void* px) { static_cast<SerializeTypeInfo*>(px)->isCreate = 1; }, __FILE__, __LINE__);
}

inline void FakeWeaponHandler_Unregister() {
    FakeWeaponHandlerTypes& t = FakeWeaponHandler_Types();
    QTaskType_Delete(t.eItem);
    QTaskType_Delete(t.eHandler);
    ParamList_Free(t.ptItemList);
    ParamList_Free(t.ptHandlerList);
    t = FakeWeaponHandlerTypes();
}

// The human's handler, or null.
inline QTask* FakeWeaponHandler_Of(QTask* ptHuman) {
    return ptHuman ? QTask_GetFirstChildOfType(ptHuman, FakeWeaponHandler_Types().eHandler) : nullptr;
}

// A handler below the human.
inline QTask* FakeWeaponHandler_New(QTask* ptHuman) {
    QTask* ptHandler = QTask_New(ptHuman, FakeWeaponHandler_Types().eHandler, nullptr, __FILE__, __LINE__);
    reinterpret_cast<FakeWeaponHandler*>(ptHandler)->nActiveWeapon = -1;
    return ptHandler;
}

// Gives the weapon with its rounds (a weapon the handler holds gets the rounds instead).
inline void FakeWeaponHandler_Give(QTask* ptHandler, int32 nWeapon, int32 nRounds) {
    const uint16 eItem = FakeWeaponHandler_Types().eItem;
    for (QTask* p = QTask_GetFirstChildOfType(ptHandler, eItem); p; p = QTask_GetNextSiblingOfType(p, eItem)) {
        if (reinterpret_cast<FakeWeaponItem*>(p)->nWeapon == nWeapon) {
            reinterpret_cast<FakeWeaponItem*>(p)->nRounds = nRounds;
            return;
        }
    }
    FakeWeaponItem* ptItem =
        reinterpret_cast<FakeWeaponItem*>(QTask_New(ptHandler, eItem, nullptr, __FILE__, __LINE__));
    ptItem->nWeapon = nWeapon;
    ptItem->nRounds = nRounds;
}

inline void FakeWeaponHandler_Activate(QTask* ptHandler, int32 nWeapon) {
    reinterpret_cast<FakeWeaponHandler*>(ptHandler)->nActiveWeapon = nWeapon;
}

// What the human holds: "active <id>:" and " <weapon>x<rounds>" per item in child order; "none"
// without a handler.
inline std::string FakeWeaponHandler_Contents(QTask* ptHuman) {
    QTask* ptHandler = FakeWeaponHandler_Of(ptHuman);
    if (!ptHandler) return "none";
    std::string z = "active " + std::to_string(reinterpret_cast<FakeWeaponHandler*>(ptHandler)->nActiveWeapon) + ":";
    const uint16 eItem = FakeWeaponHandler_Types().eItem;
    for (QTask* p = QTask_GetFirstChildOfType(ptHandler, eItem); p; p = QTask_GetNextSiblingOfType(p, eItem)) {
        const FakeWeaponItem* ptItem = reinterpret_cast<const FakeWeaponItem*>(p);
        z += " " + std::to_string(ptItem->nWeapon) + "x" + std::to_string(ptItem->nRounds);
    }
    return z;
}

// The carry-over slot's function: the human's handler, a settle counted when asked for.
inline QTask* FakeWeaponHandler_GetCarryOverHandler(QTask* ptHuman, int isSettle) {
    QTask* ptHandler = FakeWeaponHandler_Of(ptHuman);
    if (ptHandler && isSettle) FakeWeaponHandler_Types().nSettles++;
    return ptHandler;
}
