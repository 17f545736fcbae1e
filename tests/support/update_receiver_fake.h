// Test support: a stand-in for the body an input companion drives. A task type of its own that
// answers only "HumanUpdate" and keeps a copy of every record it was sent, so a test sees exactly
// what reached the body, tick by tick. Register after the human types (which make the event).
#pragma once

#include <array>
#include <vector>

#include "app/tasktypedesc.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "task/qtask.h"

struct UpdateReceiverFake {
    typedef std::array<float, HUMANINPUT_CHANNELS> Channels;
    static std::vector<Channels>& Received() {
        static std::vector<Channels> s_atReceived;
        return s_atReceived;
    }
    uint16 eType = QTASK_TYPE_UNDEFINED;

    void Register() {
        Received().clear();
        const QTaskHandlerRow atRows[] = {{Human_GetUpdateEvent(), UpdateReceiverFake::OnUpdate}};
        const TaskTypeDesc tDesc = {"UpdateReceiverFake", (int32)sizeof(QTask), QTask_GetBaseType(), nullptr, 0,
                                    TASKTYPEDESC_TABLE(atRows)};
        eType = TaskTypeDesc_Register(&tDesc);
    }
    void Unregister() { TaskTypeDesc_Unregister(&eType); }

    static void OnUpdate(QTask*, void* pxContext) {
        Channels t;
        const float* av = static_cast<HumanUpdateContext*>(pxContext)->avChannels;
        for (int i = 0; i < HUMANINPUT_CHANNELS; i++) t[i] = av[i];
        Received().push_back(t);
    }
};
