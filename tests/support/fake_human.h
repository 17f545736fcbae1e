// Test support: a stand-in human for the objects that react to humans (a door stops when it swings
// into one). A task type of its own, named the human type through the game's slot for the fake's
// life; a real collision probe of the human is a trace made with the object-collision filter and
// the human as the asking task (Probe).
#pragma once

#include "app/tasktypedesc.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "support/slot_fake.h"
#include "task/qtask.h"
#include "world/world.h"
#include "world/worldquery.h"

SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);

struct FakeHuman {
    QTask tQTask;
};

class FakeHumanType {
public:
    FakeHumanType() {
        const TaskTypeDesc tDesc = {"FakeHuman", (int32)sizeof(FakeHuman), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_NONE, TASKFILES_SAVE_NONE};
        Type() = TaskTypeDesc_Register(&tDesc);
        tSlots.pfGetHumanType = [] { return Type(); };
        tSlots.Install();
    }
    ~FakeHumanType() {
        tSlots.Remove();
        TaskTypeDesc_Unregister(&Type());
    }
    FakeHumanType(const FakeHumanType&) = delete;
    FakeHumanType& operator=(const FakeHumanType&) = delete;
    static uint16& Type() {
        static uint16 e = QTASK_TYPE_UNDEFINED;
        return e;
    }
    // A human under ptParent.
    static QTask* New(QTask* ptParent) { return QTask_New(ptParent, Type(), nullptr, __FILE__, __LINE__); }
    // The human's collision probe from a to b through the world; the first hit. (A probe straight
    // up or down is a ground probe, not a collision probe: tilt it.)
    static TraceResult Probe(World* ptWorld, QTask* ptHuman, const Vector3d& a, const Vector3d& b) {
        TraceResult tHit{};
        WorldFilterRecord tFilter{1, ptHuman};
        World_TraceLines(ptWorld, &a, &b, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        return tHit;
    }

private:
    GameSlotsFake tSlots;
};
