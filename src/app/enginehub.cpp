// The engine's start-up and registration hubs, in the one order that every module relies on: a
// derived type is created after its base, and a module may look up types and events of modules
// registered before it. Every row of every hub is in the tables below, built or not, so the gap
// between this program and the whole game is visible in one place.
#include "app/enginehub.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/handletable.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "platform/win32/win32.h"
#include "script/script.h"
#include "task/delayedrun.h"
#include "task/qtask.h"

struct EngineHubRow {
    const char* zName;
    EngineHubFunction pfStart;  // null: the module is not built yet
    EngineHubFunction pfStop;
};

struct EngineHub {
    const char* zName;
    EngineHubRow* ptRows;
    int32 nRows;
};

static EngineHubTrace enginehub_pfTrace;

// A row of a module that is not built yet; the program may bind it by name.
#define NOT_BUILT(zName) {zName, nullptr, nullptr}
// A row of a registration function and its unregistration counterpart.
#define REGISTER(pfStart, pfStop) {#pfStart, pfStart, pfStop}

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
    uint16 eCamTask;
    uint16 eLevelInfo;
} enginehub;

static void EngineHub_NewStateEvents(void) {
    enginehub.eDeactivate = QTask_NewQTaskEvent(QTask_GetBaseType(), "Deactivate");
    enginehub.eActivate = QTask_NewQTaskEvent(QTask_GetBaseType(), "Activate");
    enginehub.eGetState = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetState");
}
static void EngineHub_DeleteStateEvents(void) {
    QTask_DeleteEvent(enginehub.eGetState);
    QTask_DeleteEvent(enginehub.eActivate);
    QTask_DeleteEvent(enginehub.eDeactivate);
}

static void EngineHub_NewFirstPersonEvent(void) {
    enginehub.eFirstPerson = QTask_NewQTaskEvent(QTask_GetBaseType(), "FirstPerson");
}
static void EngineHub_DeleteFirstPersonEvent(void) { QTask_DeleteEvent(enginehub.eFirstPerson); }

static void EngineHub_NewAttachEvents(void) {
    enginehub.eAttach = QTask_NewQTaskEvent(QTask_GetBaseType(), "Attach");
    enginehub.eUpdateAttachment = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "UpdateAttachment");
}
static void EngineHub_DeleteAttachEvents(void) {
    QTask_DeleteEventNoContext(enginehub.eUpdateAttachment);
    QTask_DeleteEvent(enginehub.eAttach);
}

static void EngineHub_NewEnvmapEvents(void) {
    enginehub.eDrawEnvmap = QTask_NewQTaskEvent(QTask_GetBaseType(), "DrawEnvmap");
    enginehub.eEnumerateEnvmap = QTask_NewQTaskEvent(QTask_GetBaseType(), "EnumerateEnvmap");
}
static void EngineHub_DeleteEnvmapEvents(void) {
    QTask_DeleteEvent(enginehub.eEnumerateEnvmap);
    QTask_DeleteEvent(enginehub.eDrawEnvmap);
}

static void EngineHub_NewGetInputEvent(void) {
    enginehub.eGetInput = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetInput");
}
static void EngineHub_DeleteGetInputEvent(void) { QTask_DeleteEvent(enginehub.eGetInput); }

// "CamTask" carries a camera record of its own; until the camera code exists it is a bare task.
static void EngineHub_NewCamTaskType(void) {
    enginehub.eCamTask = QTaskType_New("CamTask", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
}
static void EngineHub_DeleteCamTaskType(void) { QTaskType_Delete(enginehub.eCamTask); }

static void EngineHub_NewLevelInfoType(void) {
    enginehub.eLevelInfo = QTaskType_New("LevelInfo", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
}
static void EngineHub_DeleteLevelInfoType(void) { QTaskType_Delete(enginehub.eLevelInfo); }

/*
==============================================================================
ENGINE SYSTEMS
==============================================================================
*/
// The default handlers: fatal errors, warnings and messages in boxes (stderr without a display,
// warnings and messages not at all with "quiet"), then debug output on.
static void EngineHub_InstallErrorHandlers(void) {
    Error_ClearHandlers();
    Error_InstallHandlers();
    Error_EnableDebug(1);
}

static void EngineHub_ReadCountry(void) {
    char zCountry[APPCONTEXT_COUNTRY_SIZE];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, zCountry, (int)sizeof(zCountry)) <= 0) zCountry[0] = 0;
    AppContext_SetCountry(zCountry);
}

static void EngineHub_ClearActivateCallback(void) { AppContext_SetActivateCallback(nullptr, nullptr); }

static EngineHubRow enginehub_atInitSystems[] = {
    {"Error_InstallHandlers", EngineHub_InstallErrorHandlers, nullptr},
    {"GetLocaleInfoA", EngineHub_ReadCountry, nullptr},
    {"AppContext_SetActivateCallback", EngineHub_ClearActivateCallback, nullptr},
    NOT_BUILT("Crash_Install"),
    REGISTER(Math_InitTables, nullptr),
    REGISTER(Mem_Init, nullptr),
    REGISTER(WarningLog_Open, nullptr),
    NOT_BUILT("MapFile_Load"),
    NOT_BUILT("OutputChannel_Init"),
    NOT_BUILT("NetworkInfo_Init"),
    REGISTER(File_Init, nullptr),
    NOT_BUILT("RenderMode_Init"),
    NOT_BUILT("Display_Open"),
    REGISTER(Resource_Init, nullptr),
    NOT_BUILT("Palette_Register"),
    NOT_BUILT("Texture_Register"),
    NOT_BUILT("FontCache_Init"),
    NOT_BUILT("Network_InitSockLib"),
    NOT_BUILT("Telnet_OpenChannel"),
    NOT_BUILT("SoundDevice_Init"),
    NOT_BUILT("QVertex_RegisterMethods"),
    NOT_BUILT("Keyboard_Init"),
    NOT_BUILT("KeyQueue_Init"),
    NOT_BUILT("Mouse_Init"),
    NOT_BUILT("Joystick_Init"),
    NOT_BUILT("RenderQueue_Init"),
    NOT_BUILT("TransContext_Init"),
    REGISTER(Timer_Init, nullptr),
    NOT_BUILT("SortRender_Register"),
    NOT_BUILT("Display_RegisterDeviceCallbacks"),
};

// Not the mirror of the start: the warning log is written while the file layer still exists
// (its text goes out through it), and only then are the files closed.
static EngineHubRow enginehub_atShutdownSystems[] = {
    NOT_BUILT("DynGeometry_Exit"),
    NOT_BUILT("SortRender_Unregister"),
    REGISTER(Timer_Init, nullptr),
    NOT_BUILT("TransContext_Exit"),
    NOT_BUILT("Joystick_Shutdown"),
    NOT_BUILT("Mouse_Exit"),
    NOT_BUILT("KeyQueue_Exit"),
    NOT_BUILT("Keyboard_Exit"),
    NOT_BUILT("QVertex_UnregisterMethods"),
    NOT_BUILT("SoundDevice_Exit"),
    NOT_BUILT("Telnet_Stop"),
    NOT_BUILT("Network_Close"),
    NOT_BUILT("FontCache_Exit"),
    NOT_BUILT("Texture_Unregister"),
    NOT_BUILT("Palette_Unregister"),
    REGISTER(Resource_Exit, nullptr),
    NOT_BUILT("Display_Close"),
    NOT_BUILT("RenderQueue_FreeBuffer"),
    NOT_BUILT("OutputChannel_Exit"),
    REGISTER(WarningLog_Write, nullptr),
    REGISTER(File_Exit, nullptr),
    REGISTER(Mem_Exit, nullptr),
    NOT_BUILT("Crash_Remove"),
    {"AppContext_SetActivateCallback", EngineHub_ClearActivateCallback, nullptr},
};

/*
==============================================================================
REGISTRATION HUBS
==============================================================================
*/
static EngineHubRow enginehub_atWorldCore[] = {
    NOT_BUILT("QObj_RegisterTaskType"),
    {"FirstPerson", EngineHub_NewFirstPersonEvent, EngineHub_DeleteFirstPersonEvent},
    NOT_BUILT("World_InitTaskList"),
    NOT_BUILT("DynCubeObj_RegisterTaskType"),
    NOT_BUILT("Lightsource_Register"),
    NOT_BUILT("ObjectTransform_ResetFrame"),
    NOT_BUILT("World_InitObjectLinks"),
    NOT_BUILT("World_DefineCollisionEvents"),
};

static EngineHubRow enginehub_atRenderTypes[] = {
    REGISTER(World_RegisterCoreTypes, World_UnregisterCoreTypes),
    NOT_BUILT("Occlusion_Init"),
    NOT_BUILT("CameraCube_Init"),
    NOT_BUILT("Hazinglayers_RegisterTaskType"),
    NOT_BUILT("BspTree_RegisterTaskType"),
    NOT_BUILT("MTP_Init"),
    NOT_BUILT("PointlightDynCubeObj_RegisterTaskTypes"),
    NOT_BUILT("MTP_DeclareVirModel"),
    NOT_BUILT("Sprite3D_RegisterTaskType"),
    NOT_BUILT("MagicObj_Init"),
    {"Attach", EngineHub_NewAttachEvents, EngineHub_DeleteAttachEvents},
    NOT_BUILT("AnimRes_Init"),
    NOT_BUILT("ShadowVolume_RegisterTaskTypes"),
    NOT_BUILT("ModelObj_RegisterTaskType"),
    {"DrawEnvmap", EngineHub_NewEnvmapEvents, EngineHub_DeleteEnvmapEvents},
    NOT_BUILT("Envmap_EnumerateChildren"),
    NOT_BUILT("RigidDynCubeObj_RegisterRender"),
    NOT_BUILT("BoneDynCubeObj_RegisterTaskType"),
    NOT_BUILT("BoneDynCubeObj_GetClosestVertex"),
    NOT_BUILT("MagicObj_RegisterTaskType"),
    NOT_BUILT("BoneMagicObj_RegisterTaskType"),
    NOT_BUILT("AnimController_RegisterTaskType"),
    NOT_BUILT("AnimBlender_RegisterTaskType"),
    NOT_BUILT("PolyListDynCubeObj_RegisterTaskType"),
    NOT_BUILT("SplineObjSegment_RegisterTaskType"),
    NOT_BUILT("Shadow_RegisterTaskType"),
    NOT_BUILT("MeshMethods_Register"),
    NOT_BUILT("Sector_RegisterTaskTypes"),
    NOT_BUILT("MagicObjContainer_RegisterTaskType"),
    NOT_BUILT("Rain_RegisterTaskType"),
    NOT_BUILT("SkyDome_DeviceCallbacks"),
    NOT_BUILT("Lightmap_Init"),
    NOT_BUILT("Direct3DRender_Register"),
    NOT_BUILT("WaterRender_Init"),
    NOT_BUILT("TerrainRender_Init"),
    NOT_BUILT("ForestRender_Init"),
};

static EngineHubRow enginehub_atSystemTaskTypes[] = {
    REGISTER(Engine_Startup, Engine_Shutdown),
    REGISTER(RenderTypes_RegisterTaskTypes, RenderTypes_UnregisterTaskTypes),
    NOT_BUILT("SoundSys_Init"),
    NOT_BUILT("SoundDefBase_RegisterTaskType"),
    NOT_BUILT("SoundSysMicrophone_RegisterTaskType"),
    NOT_BUILT("SoundDefGroup_RegisterTaskType"),
    NOT_BUILT("SoundDefSound_RegisterTaskType"),
    NOT_BUILT("SoundDefGraph_RegisterTaskType"),
    NOT_BUILT("SoundDefTriggerOnce_RegisterTaskType"),
    NOT_BUILT("Screen_RegisterTaskType"),
    NOT_BUILT("ViewportQTask_RegisterTaskType"),
    NOT_BUILT("FreeCamera_RegisterTaskType"),
    NOT_BUILT("DebugFont_AddResource"),
    NOT_BUILT("FadeOut_RegisterTaskTypes"),
    NOT_BUILT("ParticleSystemDynCubeObj_RegisterTaskType"),
    NOT_BUILT("SpriteParticleSystemDynCubeObj"),
    NOT_BUILT("FlashTask_RegisterTaskType"),
    NOT_BUILT("CameraFilter_RegisterTaskTypes"),
};

static EngineHubRow enginehub_atCoreTypes[] = {
    REGISTER(Engine_RegisterSystemTaskTypes, Engine_UnregisterSystemTaskTypes),
    {"Deactivate", EngineHub_NewStateEvents, EngineHub_DeleteStateEvents},
    NOT_BUILT("AnimTrigger_RegisterNatives"),
};

static EngineHubRow enginehub_atAllTaskTypes[] = {
    REGISTER(Engine_RegisterCoreTypes, Engine_UnregisterCoreTypes),
    NOT_BUILT("Particle2D_RegisterTaskType"),
    {"CamTask", EngineHub_NewCamTaskType, EngineHub_DeleteCamTaskType},
    {"GetInput", EngineHub_NewGetInputEvent, EngineHub_DeleteGetInputEvent},
    NOT_BUILT("InputPort_RegisterTaskType"),
    NOT_BUILT("Sync_RegisterTaskType"),
    NOT_BUILT("MenuItem_RegisterTaskType"),
    NOT_BUILT("MenuItemTask_RegisterTaskType"),
    NOT_BUILT("PushButton_RegisterTaskType"),
    NOT_BUILT("SimBoneDynCubeObj"),
    NOT_BUILT("TaskParams_Init"),
    NOT_BUILT("TaskFiles_Init"),
    REGISTER(HandleTable_Init, HandleTable_Exit),
    NOT_BUILT("Serialize_Init"),
    NOT_BUILT("SerializeParameterTypes"),
    NOT_BUILT("EnumType_RegisterTaskTypes"),
    NOT_BUILT("InteriorPos_RegisterParameters"),
    NOT_BUILT("MagicObjConfigContainer_RegisterTaskType"),
    NOT_BUILT("MagicObjConfig_RegisterTaskType"),
    NOT_BUILT("LevelScript_RegisterTaskType"),
    NOT_BUILT("SkyTask_RegisterTaskType"),
    NOT_BUILT("PhysicsObjType_RegisterNatives"),
    NOT_BUILT("PhysicsObj_RegisterTaskType"),
    NOT_BUILT("PhysicsMagicObj_RegisterTaskType"),
    NOT_BUILT("EditorRigidObj_RegisterTaskType"),
    NOT_BUILT("DiscardTerrain_RegisterTaskType"),
    NOT_BUILT("DiscardTerrainArea_RegisterTaskType"),
    NOT_BUILT("CubeModifier_RegisterTaskType"),
    NOT_BUILT("AnimTask_RegisterTaskType"),
    NOT_BUILT("BspTreeEdit_RegisterTaskType"),
    NOT_BUILT("TagItem_RegisterTaskTypes"),
    NOT_BUILT("SplineObj_RegisterTaskType"),
    NOT_BUILT("AnimTask_RegisterHandlers"),
    NOT_BUILT("EditRigidObj_RegisterTaskType"),
    NOT_BUILT("EditBoneObj_RegisterTaskType"),
    NOT_BUILT("DiscardTask_RegisterTaskType"),
    NOT_BUILT("TextureModifier_RegisterTaskType"),
    NOT_BUILT("Terrain_RegisterTaskTypes"),
    NOT_BUILT("Water_RegisterTaskTypes"),
    NOT_BUILT("EditHazinglayer_RegisterTaskType"),
    NOT_BUILT("LODSettings_RegisterTaskTypes"),
    NOT_BUILT("EditRigidObjAttachedToBone_RegisterTaskType"),
    NOT_BUILT("CutScene_RegisterTaskType"),
    NOT_BUILT("AnimScaleTask_RegisterTaskType"),
    NOT_BUILT("AnimRigidDynCubeObj_RegisterTaskType"),
    NOT_BUILT("Graph_RegisterTaskType"),
    NOT_BUILT("GraphNode_RegisterTaskType"),
    NOT_BUILT("AnimCam_RegisterTaskType"),
    NOT_BUILT("AreaActivate_RegisterTaskType"),
    NOT_BUILT("Vehicle_RegisterTaskType"),
    NOT_BUILT("GlobalLight_RegisterTaskType"),
    NOT_BUILT("Dirlight_RegisterTaskType"),
    NOT_BUILT("LightmapInfo_RegisterTaskType"),
    NOT_BUILT("Lensflare_RegisterTaskTypes"),
    NOT_BUILT("Container_RegisterTaskType"),
    NOT_BUILT("Origo_RegisterTaskType"),
    NOT_BUILT("NoiseQTask_RegisterTaskType"),
    NOT_BUILT("MoveRigidObj_RegisterTaskType"),
    NOT_BUILT("SmoothQTask_RegisterTaskType"),
    NOT_BUILT("MipMapControl_RegisterTaskType"),
    NOT_BUILT("ScreenGrab_RegisterTaskType"),
    NOT_BUILT("FlatSky_RegisterTaskType"),
    NOT_BUILT("FlatSkyKeyframe_RegisterTaskType"),
    NOT_BUILT("FlatWater_RegisterTaskType"),
    NOT_BUILT("Forest_RegisterTaskType"),
    REGISTER(DelayedRun_Init, DelayedRun_Exit),
    NOT_BUILT("Wind_RegisterTaskType"),
    NOT_BUILT("SoundSysEdit_RegisterTaskType"),
    NOT_BUILT("SoundDefGroupEdit_RegisterTaskType"),
    NOT_BUILT("SoundDefGraphEdit_RegisterTaskType"),
    NOT_BUILT("SoundDefSoundEdit_RegisterTaskType"),
    NOT_BUILT("SoundDefTriggerOnceEdit_RegisterTaskType"),
    NOT_BUILT("SoundManager_RegisterTaskType"),
    NOT_BUILT("EditCamera_RegisterTaskType"),
    NOT_BUILT("LevelTimer_RegisterTaskType"),
    NOT_BUILT("EditorMagicObj_RegisterTaskType"),
    NOT_BUILT("AnimSound_RegisterTaskType"),
    NOT_BUILT("TerrainLightMap_RegisterTaskType"),
    NOT_BUILT("Simpoint_RegisterTaskTypes"),
    NOT_BUILT("SplinePathDynCubeObj_RegisterTaskType"),
    NOT_BUILT("SplinePathGuideQTask_RegisterTaskType"),
    NOT_BUILT("HeightMap_RegisterTaskType"),
    {"LevelInfo", EngineHub_NewLevelInfoType, EngineHub_DeleteLevelInfoType},
    NOT_BUILT("GFXCapsViewer_RegisterTaskType"),
    NOT_BUILT("OLELoader_RegisterTaskType"),
    NOT_BUILT("DebugConsoleTask_RegisterTaskType"),
    NOT_BUILT("DebugConsoleWindow_RegisterTaskType"),
    NOT_BUILT("BreakPoint_RegisterTaskType"),
    NOT_BUILT("RotateAttachment_RegisterTaskType"),
    NOT_BUILT("ScriptDebug_RegisterCommands"),
    NOT_BUILT("TelnetDaemon_RegisterTaskType"),
};

// Startup rows that are not registration hubs of their own.
static EngineHubRow enginehub_atStartup[] = {
    REGISTER(Engine_InitSystems, nullptr),
    REGISTER(Script_Init, nullptr),
    REGISTER(QTask_Init, nullptr),
};
static EngineHubRow enginehub_atShutdown[] = {
    REGISTER(QTask_Exit, nullptr),
    REGISTER(Script_Exit, nullptr),
    REGISTER(Engine_ShutdownSystems, nullptr),
};

#define HUB(zName, atRows) {zName, atRows, (int32)Q_ARRAYSIZE(atRows)}
static EngineHub enginehub_atHubs[] = {
    HUB("Engine_InitSystems", enginehub_atInitSystems),
    HUB("Engine_ShutdownSystems", enginehub_atShutdownSystems),
    HUB("Engine_Startup", enginehub_atStartup),
    HUB("Engine_Shutdown", enginehub_atShutdown),
    HUB("World_RegisterCoreTypes", enginehub_atWorldCore),
    HUB("RenderTypes_RegisterTaskTypes", enginehub_atRenderTypes),
    HUB("Engine_RegisterSystemTaskTypes", enginehub_atSystemTaskTypes),
    HUB("Engine_RegisterCoreTypes", enginehub_atCoreTypes),
    HUB("Engine_RegisterAllTaskTypes", enginehub_atAllTaskTypes),
};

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

static void EngineHub_Start(const EngineHubRow* ptRows, int32 nRows) {
    for (int32 i = 0; i < nRows; i++) {
        if (!ptRows[i].pfStart) continue;
        EngineHub_Trace('+', ptRows[i].zName);
        ptRows[i].pfStart();
    }
}

// Undoes the rows in reverse: only rows that started have something to undo.
static void EngineHub_Stop(const EngineHubRow* ptRows, int32 nRows) {
    for (int32 i = nRows - 1; i >= 0; i--) {
        if (!ptRows[i].pfStart) continue;
        if (ptRows[i].pfStop) ptRows[i].pfStop();
        EngineHub_Trace('-', ptRows[i].zName);  // after the rows of a nested hub: the mirror of the start
    }
}

// Runs rows in table order as a sequence of its own (the systems' start and stop lists).
static void EngineHub_Run(const EngineHubRow* ptRows, int32 nRows) { EngineHub_Start(ptRows, nRows); }

void Engine_InitSystems(void) { EngineHub_Run(enginehub_atInitSystems, Q_ARRAYSIZE(enginehub_atInitSystems)); }
void Engine_ShutdownSystems(void) {
    EngineHub_Run(enginehub_atShutdownSystems, Q_ARRAYSIZE(enginehub_atShutdownSystems));
}
void Engine_Startup(void) { EngineHub_Run(enginehub_atStartup, Q_ARRAYSIZE(enginehub_atStartup)); }
void Engine_Shutdown(void) { EngineHub_Run(enginehub_atShutdown, Q_ARRAYSIZE(enginehub_atShutdown)); }

void World_RegisterCoreTypes(void) { EngineHub_Start(enginehub_atWorldCore, Q_ARRAYSIZE(enginehub_atWorldCore)); }
void World_UnregisterCoreTypes(void) { EngineHub_Stop(enginehub_atWorldCore, Q_ARRAYSIZE(enginehub_atWorldCore)); }
void RenderTypes_RegisterTaskTypes(void) {
    EngineHub_Start(enginehub_atRenderTypes, Q_ARRAYSIZE(enginehub_atRenderTypes));
}
void RenderTypes_UnregisterTaskTypes(void) {
    EngineHub_Stop(enginehub_atRenderTypes, Q_ARRAYSIZE(enginehub_atRenderTypes));
}
void Engine_RegisterSystemTaskTypes(void) {
    EngineHub_Start(enginehub_atSystemTaskTypes, Q_ARRAYSIZE(enginehub_atSystemTaskTypes));
}
void Engine_UnregisterSystemTaskTypes(void) {
    EngineHub_Stop(enginehub_atSystemTaskTypes, Q_ARRAYSIZE(enginehub_atSystemTaskTypes));
}
void Engine_RegisterCoreTypes(void) { EngineHub_Start(enginehub_atCoreTypes, Q_ARRAYSIZE(enginehub_atCoreTypes)); }
void Engine_UnregisterCoreTypes(void) { EngineHub_Stop(enginehub_atCoreTypes, Q_ARRAYSIZE(enginehub_atCoreTypes)); }
void Engine_RegisterAllTaskTypes(void) {
    EngineHub_Start(enginehub_atAllTaskTypes, Q_ARRAYSIZE(enginehub_atAllTaskTypes));
}
void Engine_UnregisterAllTaskTypes(void) {
    EngineHub_Stop(enginehub_atAllTaskTypes, Q_ARRAYSIZE(enginehub_atAllTaskTypes));
}

int32 EngineHub_Bind(const char* zRowName, EngineHubFunction pfStart, EngineHubFunction pfStop) {
    int32 nBound = 0;
    for (EngineHub& tHub : enginehub_atHubs) {
        for (int32 i = 0; i < tHub.nRows; i++) {
            if (strcmp(tHub.ptRows[i].zName, zRowName) != 0) continue;
            tHub.ptRows[i].pfStart = pfStart;
            tHub.ptRows[i].pfStop = pfStop;
            nBound++;
        }
    }
    return nBound;
}

int32 EngineHub_EnumerateNotBuilt(EngineHubRowCallback pfCallback, void* pxUser) {
    int32 nCount = 0;
    for (const EngineHub& tHub : enginehub_atHubs) {
        for (int32 i = 0; i < tHub.nRows; i++) {
            if (tHub.ptRows[i].pfStart) continue;
            if (pfCallback) pfCallback(tHub.zName, tHub.ptRows[i].zName, pxUser);
            nCount++;
        }
    }
    return nCount;
}

void EngineHub_SetTrace(EngineHubTrace pfTrace) { enginehub_pfTrace = pfTrace; }
