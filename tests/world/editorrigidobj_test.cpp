// The bodiless object base: the object events a handler on the root type answers are not answered
// for it nor for the types derived from it, whichever form the event has; other types keep them.
#include "world/editorrigidobj.h"

#include <gtest/gtest.h>

#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace {

int g_nCalls;

TEST(EditorRigidObj, ObjectEventsOfTheRootDoNotReachItOrItsDerivedTypes) {
    // The game's start-up of the systems, scripts and tasks; the events and the type by hand, so
    // that the root's handlers are the test's own.
    ErrorCapture tCapture;
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
    tCapture.Install();  // the start-up installs the program's own handlers
    uint16 eBase = QTask_GetBaseType();
    // One event of each form, as the object modules define them, with handlers on the root.
    uint16 eMaterial = QTask_NewQTaskEvent(eBase, "GetMaterial");
    uint16 eRemove = QTask_NewQTaskEventNoContext(eBase, "DynCubeObjRemove");
    uint16 eOther = QTask_NewQTaskEvent(eBase, "SomethingElse");
    QTask_LinkQTaskEventHandler(eBase, eMaterial, [](QTask*, void*) { g_nCalls++; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eBase, eOther, [](QTask*, void*) { g_nCalls += 100; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(eBase, eRemove, [](QTask*) { g_nCalls++; }, __FILE__, __LINE__);
    EditorRigidObj_RegisterTaskType();
    uint16 eSmoke = QTaskType_New("Smoke", (int32)sizeof(QTask), EditorRigidObj_GetType(), 0, 0);
    uint16 ePlain = QTaskType_New("Plain", (int32)sizeof(QTask), eBase, 0, 0);
    struct Case {
        uint16 eType;
        bool isSilenced;
    };
    for (const Case& t : {Case{EditorRigidObj_GetType(), true}, Case{eSmoke, true}, Case{ePlain, false}}) {
        EXPECT_EQ(QTask_GetQTaskEventHandler(t.eType, eMaterial) == nullptr, t.isSilenced) << t.eType;
        EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(t.eType, eRemove) == nullptr, t.isSilenced) << t.eType;
        EXPECT_NE(QTask_GetQTaskEventHandler(t.eType, eOther), nullptr) << t.eType;
    }
    g_nCalls = 0;
    QTask* ptSmoke = QTask_New(nullptr, eSmoke, nullptr, __FILE__, __LINE__);
    QTask_TriggerOptionalQTaskEvent(ptSmoke, eMaterial, nullptr);
    QTask_TriggerOptionalQTaskEventNoContext(ptSmoke, eRemove);
    QTask_TriggerOptionalQTaskEvent(ptSmoke, eOther, nullptr);
    EXPECT_EQ(g_nCalls, 100);
    QTask_Delete(ptSmoke);
    QTaskType_Delete(ePlain);
    QTaskType_Delete(eSmoke);
    EditorRigidObj_UnregisterTaskType();
    QTask_DeleteEvent(eOther);
    QTask_DeleteEventNoContext(eRemove);
    QTask_DeleteEvent(eMaterial);
    StartupPrefix::Stop();
}

}  // namespace
