// The hubs' mechanism: rows run in table order at start and in reverse at stop, rows of modules
// not built yet skipped and listed. The tables are the program's (programs/zul2/startup.cpp); the
// hubs' own items below are what a hub registers besides calling the modules, in the row where
// the table puts them.
#include "app/enginehub.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/warninglog.h"
#include "platform/win32/win32.h"
#include "task/qtask.h"

static EngineHubTrace enginehub_pfTrace;

/*
==============================================================================
RUNNING THE TABLES
==============================================================================
*/
static void EngineHub_Trace(char cSign, const char* zName) {
    if (!enginehub_pfTrace) return;
    char zEvent[128];
    snprintf(zEvent, sizeof(zEvent), "%c%s", cSign, zName);
    enginehub_pfTrace(zEvent);
}

// A partial start (EngineHub_StartPrefix): the row it ends with, whether that row has started, and
// for every registration hub it entered the number of rows it went through; the prefix's stop
// undoes only those.
static struct {
    const char* zLast;
    bool isReached;
    bool isStopping;
    std::vector<std::pair<const EngineHub*, int32>> tEntered;
} enginehub_tPrefix;

static const EngineHubRow* EngineHub_StartRow(const EngineHubRow* ptRow) {
    if (!ptRow->pfStart) return nullptr;
    EngineHub_Trace('+', ptRow->zName);
    ptRow->pfStart();
    return ptRow;
}

void EngineHub_Start(const EngineHub* ptHub) {
    int32 i = 0;
    while (i < ptHub->nRows && !enginehub_tPrefix.isReached) {
        const EngineHubRow* ptRow = EngineHub_StartRow(&ptHub->ptRows[i++]);
        if (ptRow && enginehub_tPrefix.zLast && strcmp(ptRow->zName, enginehub_tPrefix.zLast) == 0)
            enginehub_tPrefix.isReached = true;
    }
    if (enginehub_tPrefix.zLast) enginehub_tPrefix.tEntered.emplace_back(ptHub, i);
}

void EngineHub_Stop(const EngineHub* ptHub) {
    int32 nRows = ptHub->nRows;
    if (enginehub_tPrefix.isStopping) {
        nRows = 0;  // a hub the prefix never entered has nothing to undo
        for (const auto& t : enginehub_tPrefix.tEntered)
            if (t.first == ptHub) nRows = t.second;
    }
    for (int32 i = nRows - 1; i >= 0; i--) {
        const EngineHubRow* ptRow = &ptHub->ptRows[i];
        if (!ptRow->pfStart) continue;
        if (ptRow->pfStop) ptRow->pfStop();
        EngineHub_Trace('-', ptRow->zName);  // after the rows of a nested hub: the mirror of the start
    }
}

// Whole, whatever prefix is under way: the systems' start and stop lists are not mirrors of each
// other, so neither can be cut.
void EngineHub_Run(const EngineHub* ptHub) {
    for (int32 i = 0; i < ptHub->nRows; i++) EngineHub_StartRow(&ptHub->ptRows[i]);
}

int EngineHub_StartPrefix(const EngineHub* ptHub, const char* zLast) {
    enginehub_tPrefix.tEntered.clear();
    enginehub_tPrefix.zLast = zLast;
    enginehub_tPrefix.isReached = false;
    EngineHub_Start(ptHub);
    int isReached = enginehub_tPrefix.isReached;
    enginehub_tPrefix.zLast = nullptr;
    enginehub_tPrefix.isReached = false;
    return isReached;
}

void EngineHub_StopPrefix(const EngineHub* ptHub) {
    enginehub_tPrefix.isStopping = true;
    EngineHub_Stop(ptHub);
    enginehub_tPrefix.isStopping = false;
    enginehub_tPrefix.tEntered.clear();
}

int32 EngineHub_EnumerateNotBuilt(const EngineHub* const* pptHubs, int32 nHubs, EngineHubRowCallback pfCallback,
                                  void* pxUser) {
    int32 nCount = 0;
    for (int32 h = 0; h < nHubs; h++) {
        const EngineHub* ptHub = pptHubs[h];
        for (int32 i = 0; i < ptHub->nRows; i++) {
            if (ptHub->ptRows[i].pfStart) continue;
            if (pfCallback) pfCallback(ptHub->zName, ptHub->ptRows[i].zName, pxUser);
            nCount++;
        }
    }
    return nCount;
}

void EngineHub_SetTrace(EngineHubTrace pfTrace) { enginehub_pfTrace = pfTrace; }

/*
==============================================================================
ITEMS REGISTERED BY THE HUBS THEMSELVES
==============================================================================
*/
static struct {
    int32 eGetInput;
    int32 eDeactivate;
    int32 eActivate;
    int32 eGetState;
    int32 eFirstPerson;
    int32 eAttach;
    int32 eUpdateAttachment;
    int32 eDrawEnvmap;
    int32 eEnumerateEnvmap;
    uint16 eCamTask = QTASK_TYPE_UNDEFINED;
    uint16 eSimBone = QTASK_TYPE_UNDEFINED;
} enginehub;

void EngineHub_NewStateEvents(void) {
    enginehub.eDeactivate = QTask_NewQTaskEvent(QTask_GetBaseType(), "Deactivate");
    enginehub.eActivate = QTask_NewQTaskEvent(QTask_GetBaseType(), "Activate");
    enginehub.eGetState = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetState");
}
void EngineHub_DeleteStateEvents(void) {
    QTask_DeleteEvent(enginehub.eGetState);
    QTask_DeleteEvent(enginehub.eActivate);
    QTask_DeleteEvent(enginehub.eDeactivate);
}

void EngineHub_NewFirstPersonEvent(void) {
    enginehub.eFirstPerson = QTask_NewQTaskEvent(QTask_GetBaseType(), "FirstPerson");
}
void EngineHub_DeleteFirstPersonEvent(void) { QTask_DeleteEvent(enginehub.eFirstPerson); }

void EngineHub_NewAttachEvents(void) {
    enginehub.eAttach = QTask_NewQTaskEvent(QTask_GetBaseType(), "Attach");
    enginehub.eUpdateAttachment = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "UpdateAttachment");
}
void EngineHub_DeleteAttachEvents(void) {
    QTask_DeleteEventNoContext(enginehub.eUpdateAttachment);
    QTask_DeleteEvent(enginehub.eAttach);
}

void EngineHub_NewEnvmapEvents(void) {
    enginehub.eDrawEnvmap = QTask_NewQTaskEvent(QTask_GetBaseType(), "DrawEnvmap");
    enginehub.eEnumerateEnvmap = QTask_NewQTaskEvent(QTask_GetBaseType(), "EnumerateEnvmap");
}
void EngineHub_DeleteEnvmapEvents(void) {
    QTask_DeleteEvent(enginehub.eEnumerateEnvmap);
    QTask_DeleteEvent(enginehub.eDrawEnvmap);
}

void EngineHub_NewGetInputEvent(void) {
    enginehub.eGetInput = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetInput");
}
void EngineHub_DeleteGetInputEvent(void) { QTask_DeleteEvent(enginehub.eGetInput); }

// "CamTask" is the base of the camera tasks: its record holds the camera choice they offer to.
uint16 EngineHub_GetCamTaskType(void) { return enginehub.eCamTask; }
void EngineHub_NewCamTaskType(void) {
    enginehub.eCamTask = QTaskType_New("CamTask", (int32)sizeof(CamTask), QTask_GetBaseType(), 0, 0);
}
void EngineHub_DeleteCamTaskType(void) {
    QTaskType_Delete(enginehub.eCamTask);
    enginehub.eCamTask = QTASK_TYPE_UNDEFINED;
}

// "SimBoneDynCubeObj" is a bone model object as the scene subsystem registers it (found by name:
// the world lies above this folder); no simulation of its own reads or writes further fields yet.
void EngineHub_NewSimBoneObjType(void) {
    uint16 eBase = QTaskType_Find("BoneDynCubeObj");
    if (eBase == QTASK_TYPE_UNDEFINED) Error_FatalExit("EngineHub: SimBoneDynCubeObj needs the type BoneDynCubeObj");
    enginehub.eSimBone = QTaskType_New("SimBoneDynCubeObj", QTaskType_GetSize(eBase), eBase, 0, 0);
}
void EngineHub_DeleteSimBoneObjType(void) {
    QTaskType_Delete(enginehub.eSimBone);
    enginehub.eSimBone = QTASK_TYPE_UNDEFINED;
}

/*
==============================================================================
ENGINE SYSTEMS
==============================================================================
*/
// The default handlers: fatal errors, warnings and messages in boxes (stderr without a display,
// warnings and messages not at all with "quiet"), then debug output on.
void EngineHub_InstallErrorHandlers(void) {
    Error_ClearHandlers();
    Error_InstallHandlers();
    Error_EnableDebug(1);
}

void EngineHub_ReadCountry(void) {
    char zCountry[APPCONTEXT_COUNTRY_SIZE];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, zCountry, (int)sizeof(zCountry)) <= 0) zCountry[0] = 0;
    AppContext_SetCountry(zCountry);
}

void EngineHub_ClearActivateCallback(void) { AppContext_SetActivateCallback(nullptr, nullptr); }

int32 EngineHub_GetDeactivateEvent(void) { return enginehub.eDeactivate; }
int32 EngineHub_GetActivateEvent(void) { return enginehub.eActivate; }
