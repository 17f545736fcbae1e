// Test support for the task system: a fresh task system per test, type records with a name tag,
// and a log that handlers write to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "script/script.h"
#include "support/error_capture.h"
#include "task/qtask.h"

// A task type's instance for the tests: the task record, a tag naming the task in logs, and a
// few fields that must start zeroed.
struct TestTask {
    QTask tQTask;
    const char* zTag;
    int32 anField[6];
};

inline TestTask* AsTest(QTask* ptQTask) { return reinterpret_cast<TestTask*>(ptQTask); }
inline std::string TagOf(QTask* ptQTask) {
    return ptQTask && AsTest(ptQTask)->zTag ? AsTest(ptQTask)->zTag : std::string("?");
}

// What handlers did, in order ("Run:A", "Delete:B", ...).
inline std::vector<std::string>& HandlerLog() {
    static std::vector<std::string> v;
    return v;
}
inline std::string JoinLog() {
    std::string z;
    for (const std::string& s : HandlerLog()) z += (z.empty() ? "" : " ") + s;
    return z;
}

// What a handler does besides logging its task: set per test, cleared by the fixture.
inline std::function<void(QTask*)>& HandlerAction() {
    static std::function<void(QTask*)> f;
    return f;
}
// A handler without context that logs its task and then does the action.
inline void LogAndAct(QTask* ptQTask) {
    HandlerLog().push_back(TagOf(ptQTask));
    if (HandlerAction()) HandlerAction()(ptQTask);
}

class TaskTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    bool isRunning = false;
    std::vector<uint16> aeTypes;

    void SetUp() override {
        HandlerLog().clear();
        Script_Init();
        QTask_Init();
        isRunning = true;
    }
    void TearDown() override {
        HandlerAction() = nullptr;
        DeleteTypes();
        if (isRunning) QTask_Exit();
        Script_Exit();
    }
    // Ends the task system inside the test (to look at what its end reports).
    void ExitNow() {
        DeleteTypes();
        QTask_Exit();
        isRunning = false;
    }
    void DeleteTypes() {
        for (auto it = aeTypes.rbegin(); it != aeTypes.rend(); ++it)
            if (QTaskType_IsUsed(*it)) QTaskType_Delete(*it);
        aeTypes.clear();
    }
    uint16 NewType(const char* zName, uint16 eBase = QTASK_TYPE_UNDEFINED, int32 nPoolBlocks = 0) {
        if (eBase == QTASK_TYPE_UNDEFINED) eBase = QTask_GetBaseType();
        uint16 e = QTaskType_New(zName, (int32)sizeof(TestTask), eBase, nPoolBlocks, 0);
        aeTypes.push_back(e);
        return e;
    }
    // A task of the type, tagged, below ptParent (or a root task).
    QTask* New(QTask* ptParent, uint16 eType, const char* zTag) {
        QTask* ptQTask = QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
        AsTest(ptQTask)->zTag = zTag;
        return ptQTask;
    }
    // Tags of the children, in order.
    static std::string Children(QTask* ptQTask) {
        std::string z;
        for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c)) z += TagOf(c);
        return z;
    }
    // The id of a defined event, by name.
    static uint16 FindEvent(const char* zName) {
        struct Search {
            const char* zName;
            uint16 eFound;
        } tSearch = {zName, QTASK_MAX_EVENTS};
        QTask_EnumerateQTaskEvents(
            [](const QTaskEventInfo* p, void* pxUser) {
                Search* ptSearch = (Search*)pxUser;
                if (strcmp(p->zName, ptSearch->zName) == 0) ptSearch->eFound = p->eQTaskEvent;
            },
            &tSearch);
        return tSearch.eFound;
    }
    static bool Contains(const std::vector<std::string>& az, const std::string& zPart) {
        return std::any_of(az.begin(), az.end(), [&](const std::string& z) { return z.find(zPart) != std::string::npos; });
    }
};
