// The local player's view while he is out of play (see netlobby.h): the spawn and start cameras,
// whom he may follow, and the steps of his spawn-area choice.
#include "gameplay/objects/mission/netlobby.h"

#include <cstdio>

#include "app/flow.h"
#include "app/input.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/options/config.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "render/display.h"
#include "world/viewport.h"

SLOTS_DEFINE(LobbyNet, LobbyNetSlots, LOBBYNET_SLOTS)

static struct {
    QTaskRef* ptAreaRef = nullptr;  // the area the player has chosen; none: the first area made
    NetLobbyTurn tTurn{};
    int isNoMissionSaid = 0;
} netlobby;

static const float netlobby_vHalfPi = 1.57079633f;

static void NetLobby_Log(const char* zText) { Slots_Call(LobbyNet_GetSlots()->pfLog, zText); }

/*
==============================================================================
THE CAMERAS
==============================================================================
*/
static float Clamp(float v, float vLimit) { return v < -vLimit ? -vLimit : v > vLimit ? vLimit : v; }

void NetLobby_TurnSpawnCamera(NetLobbyTurn* t, float vMouseX, float vMouseY, int isInvert) {
    t->vYaw = Clamp(t->vYaw + (isInvert ? -0.5f : 0.5f) * vMouseX, NETLOBBY_TURN_LIMIT);
    t->vPitch = Clamp(t->vPitch - 0.5f * vMouseY, NETLOBBY_TURN_LIMIT);
}

// An object orientation (right, forward, up: a level's camera faces its +y) as the renderer's
// (right, -up, forward).
static void NetLobby_ToRenderer(Matrix3* ptOut, const Matrix3* ptObject) {
    Math_MatrixRotateX(ptOut, ptObject, -netlobby_vHalfPi);
    ptOut->nCount = 0;
}

void NetLobby_SpawnCameraView(const SpawnArea* a, const NetLobbyTurn* t, Vector3d* ptPosition, Matrix3* ptOrientation) {
    Matrix3 tBase;
    Matrix3_Identity(&tBase);
    *ptPosition = Vector3d{0, 0, 0};
    if (a) {
        *ptPosition = *SpawnArea_GetCameraPosition(a);
        tBase = *SpawnArea_GetCameraOrientation(a);
    }
    Matrix3 tYaw, tPitch, tTurned;
    Math_MatrixRotationZ(&tYaw, t ? t->vYaw : 0.0f);
    Math_MatrixRotationX(&tPitch, t ? t->vPitch : 0.0f);
    Matrix3_Mul(&tTurned, &tBase, &tYaw);
    Matrix3_Mul(&tTurned, &tTurned, &tPitch);
    NetLobby_ToRenderer(ptOrientation, &tTurned);
}

void NetLobby_StartCameraView(Vector3d* ptPosition, Matrix3* ptOrientation) {
    const NetMission* m = NetMission_Get();
    Matrix3 tBase;
    Matrix3_Identity(&tBase);
    *ptPosition = Vector3d{0, 0, 0};
    if (m) {
        *ptPosition = m->tStartCameraPosition;
        tBase = m->tStartCameraOrientation;
    } else if (!netlobby.isNoMissionSaid) {
        netlobby.isNoMissionSaid = 1;
        NetLobby_Log("NetLobby: the map has no Network_Mission: the start camera stands at the world origin\n");
    }
    NetLobby_ToRenderer(ptOrientation, &tBase);
}

SpawnArea* NetLobby_GetCurrentArea(void) {
    QTask* ptArea = netlobby.ptAreaRef ? static_cast<QTask*>(QReference_GetObjectOrNull(netlobby.ptAreaRef)) : nullptr;
    SpawnArea* a = SpawnArea_From(ptArea);
    return a ? a : SpawnArea_GetMissionRoot();
}

void NetLobby_SetCurrentArea(SpawnArea* a) {
    if (netlobby.ptAreaRef) QReference_DeleteAndClear(&netlobby.ptAreaRef, &QTask_tQTaskRefMemPool);
    if (a) netlobby.ptAreaRef = QTaskRef_New(&a->tQTask, __FILE__, __LINE__);
    netlobby.tTurn = NetLobbyTurn{};
}

NetLobbyTurn* NetLobby_GetTurn(void) { return &netlobby.tTurn; }

static int32 NetLobby_Mode(void) {
    const LobbyNetSlots* n = LobbyNet_GetSlots();
    return n->pfGetLocalMode ? n->pfGetLocalMode() : -2;
}

void NetLobby_Tick(void) {
    if (NetLobby_Mode() != NETLOBBY_MODE_SPAWN_CHOICE) return;
    const InputRecord* r = &InputPort_Get(0)->tRecord;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    NetLobby_TurnSpawnCamera(&netlobby.tTurn, r->vX, r->vY, ptProfile && !ptProfile->isMouseNormal);
}

void NetLobby_FollowView(const Human* h, int isFirstPerson, Vector3d* ptPosition, Matrix3* ptOrientation) {
    const Vector3d& tFeet = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition;
    const float vYaw = h->vGamma;
    Matrix3 tYaw, tPitch, tView;
    Math_MatrixRotationZ(&tYaw, vYaw);
    Math_MatrixRotationX(&tPitch, isFirstPerson ? 0.0f : -0.32175055f);  // atan(1/3): towards the eyes
    Matrix3_Mul(&tView, &tYaw, &tPitch);
    *ptPosition = Vector3d{tFeet.vX, tFeet.vY, tFeet.vZ + NETLOBBY_EYE_HEIGHT};
    if (!isFirstPerson) {
        // The body faces its orientation's second column.
        ptPosition->vX -= (double)tYaw.avM[1] * NETLOBBY_BEHIND;
        ptPosition->vY -= (double)tYaw.avM[4] * NETLOBBY_BEHIND;
        ptPosition->vZ += NETLOBBY_BEHIND / 3.0;
    }
    NetLobby_ToRenderer(ptOrientation, &tView);
}

int NetLobby_GetCameraView(int32 eMode, int isPlayerInPlay, Vector3d* ptPosition, Matrix3* ptOrientation) {
    if (eMode == NETLOBBY_MODE_SPAWN_CHOICE) {
        NetLobby_SpawnCameraView(NetLobby_GetCurrentArea(), &netlobby.tTurn, ptPosition, ptOrientation);
        return 1;
    }
    const int isWatching = eMode == 0 || eMode == 1 || eMode == 2 || eMode == 9 || eMode == 10;
    if (!isWatching && !(eMode == -1 && !isPlayerInPlay)) return 0;
    int isFirstPerson = 1;
    const Human* h = isWatching ? Slots_Call(LobbyNet_GetSlots()->pfGetFollowedBody, &isFirstPerson) : nullptr;
    if (h && h->isInWorld) {
        NetLobby_FollowView(h, isFirstPerson, ptPosition, ptOrientation);
        return 1;
    }
    NetLobby_StartCameraView(ptPosition, ptOrientation);
    return 1;
}

Human* NetLobby_GetWatchedSight(int32 eMode, float* pvTangent) {
    *pvTangent = 1.0f;
    const int isWatching = eMode == 0 || eMode == 1 || eMode == 2 || eMode == 9 || eMode == 10;
    int isFirstPerson = 1;
    Human* h = isWatching ? Slots_Call(LobbyNet_GetSlots()->pfGetFollowedBody, &isFirstPerson) : nullptr;
    if (!h || !h->isInWorld || !isFirstPerson) return nullptr;
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(reinterpret_cast<QTask*>(h));
    const HumanView* v = HumanView_FromHuman(h);
    if (!ptHandler || !v || Weapon_GetZoomMode(ptHandler) != 2 || !v->isZoomMode || !(v->vIdealFOV > 0.0f))
        return nullptr;
    // The view it zooms to (the watched machine reaches it within three ticks).
    *pvTangent = v->vIdealFOV;
    return h;
}

static int NetLobby_IsPlayerInPlay(void) {
    HumanPlayer* p = HumanPlayer_GetCurrent();
    return p && !p->tHuman.isDead && p->tHuman.isInWorld;
}

// The game's camera gets the lobby's picture over the player's own while he is out of play.
static void NetLobby_Offer(void) {
    const int32 eMode = NetLobby_Mode();
    if (eMode < -1 || !Game_ptGame) return;
    Vector3d tPosition;
    Matrix3 tOrientation;
    if (!NetLobby_GetCameraView(eMode, NetLobby_IsPlayerInPlay(), &tPosition, &tOrientation)) return;
    // Through the eyes of a body whose sight is zoomed the picture is his zoomed one, and the body
    // is the camera's subject, so that his sight's overlay is drawn over it.
    float vTangent = 1.0f;
    Human* ptZoomed = NetLobby_GetWatchedSight(eMode, &vTangent);
    Camera_OfferCandidate(&Game_ptGame->tCamera, (int32)Display_GetFrameCount(), &tPosition, &tOrientation, vTangent,
                          1.0f, NETLOBBY_CAMERA_SCORE, reinterpret_cast<QTask*>(ptZoomed),
                          Game_ptGame->tCamera.vTimeOfDay, 0);
}

// The tick's part of a watched sight: its overlay is made on this machine while the body watched
// through its eyes is zoomed, and taken off when it is not (or no longer watched).
static void NetLobby_WatchSight(void) {
    float vTangent = 1.0f;
    Human* ptZoomed = NetLobby_GetWatchedSight(NetLobby_Mode(), &vTangent);
    Zoom_ShowWatchedOverlay(reinterpret_cast<QTask*>(ptZoomed), ptZoomed != nullptr);
}

void NetLobby_MissionRun(void) {
    NetLobby_Tick();
    NetLobby_WatchSight();
    NetLobby_Offer();
}

static void NetLobby_MissionFrameHandler(QTask*) { NetLobby_Offer(); }

void NetLobby_MissionCreated(QTask* ptMission) {
    netlobby.isNoMissionSaid = 0;
    Flow_AddDrawInterpolate(ptMission);
}

void NetLobby_MissionDeleted(QTask* ptMission) {
    Zoom_ShowWatchedOverlay(nullptr, 0);
    Flow_RemoveDrawInterpolate(ptMission);
}

void NetLobby_Register(void) {
    const uint16 eMission = NetMission_GetTaskType();
    // The root task's frame event exists once the Flow type is registered (not in every tool).
    const int32 eFrame = QTask_FindEvent("Flow-DrawInterpolate", 0);
    if (eMission != QTASK_TYPE_UNDEFINED && eFrame >= 0)
        QTask_LinkQTaskEventHandlerNoContext(eMission, (uint16)eFrame, NetLobby_MissionFrameHandler, __FILE__, __LINE__);
}

void NetLobby_Unregister(void) {
    if (netlobby.ptAreaRef) QReference_DeleteAndClear(&netlobby.ptAreaRef, &QTask_tQTaskRefMemPool);
    netlobby.tTurn = NetLobbyTurn{};
}

/*
==============================================================================
WHOM A WATCHING PLAYER MAY FOLLOW
==============================================================================
*/
int32 NetLobby_CheckSpecMode(int32 nSpecMode) {
    if (nSpecMode >= 0 && nSpecMode <= 2) return nSpecMode;
    NetLobby_Log("Bad spectate mode, set to NO spectating\n");
    return 0;
}

int NetLobby_MayFollow(int32 nSpecMode, int32 nLocalTeam, int32 nTeam, int isAlive, int isLocal) {
    if (isLocal || !isAlive) return 0;
    switch (NetLobby_CheckSpecMode(nSpecMode)) {
        case 1: return nTeam == nLocalTeam;
        case 2: return 1;
        default: return 0;
    }
}

int NetLobby_IsFollowKept(int isDead, int32 nDeathTime, int32 nNetNow) {
    return !isDead || (int64)nNetNow - nDeathTime <= NETLOBBY_FOLLOW_DEAD_MS;
}

/*
==============================================================================
THE SPAWN-AREA CHOICE
==============================================================================
*/
int32 NetLobby_NextObjective(int32 a, int isForward, int isDefender, int32 nCurrent) {
    if (isForward) {
        if (!isDefender && a >= nCurrent) return 1;
        return a >= NETMISSION_OBJECTIVES ? 1 : a + 1;
    }
    if (a <= 1) return isDefender ? NETMISSION_OBJECTIVES : (nCurrent >= 1 ? nCurrent : 1);
    return a - 1;
}

static QTask* T(SpawnArea* a) { return &a->tQTask; }

// The first (forward) or last area under an objective.
static SpawnArea* NetLobby_EndOf(QTask* ptObjective, int isForward) {
    const uint16 eArea = SpawnArea_GetTaskType();
    return SpawnArea_From(isForward ? QTask_GetFirstChildOfType(ptObjective, eArea) : QTask_GetLastChildOfType(ptObjective, eArea));
}

// One step: the next area under the same objective, else the first of the next objective that has one.
static SpawnArea* NetLobby_Step(SpawnArea* a, int isForward, int isDefender, int32 nCurrent) {
    const uint16 eArea = SpawnArea_GetTaskType();
    QTask* ptNext = isForward ? QTask_GetNextSiblingOfType(T(a), eArea) : QTask_GetPrevSiblingOfType(T(a), eArea);
    if (ptNext) return SpawnArea_From(ptNext);
    const NetObjective* o = NetObjective_From(QTask_GetParent(T(a)));
    int32 nOrder = o ? o->nOrder : 1;
    for (int32 i = 0; i < NETMISSION_OBJECTIVES; i++) {
        nOrder = NetLobby_NextObjective(nOrder, isForward, isDefender, nCurrent);
        NetObjective* ptObjective = NetMission_FindObjective(nOrder);
        if (SpawnArea* n = ptObjective ? NetLobby_EndOf(&ptObjective->tQTask, isForward) : nullptr) return n;
    }
    return nullptr;
}

SpawnArea* NetLobby_StepSpawnArea(SpawnArea* ptFrom, int isForward, int32 nTeam, int isDefender, int32 nCurrent) {
    if (!ptFrom) return SpawnArea_FindFirstOpen(nTeam);
    SpawnArea* a = ptFrom;
    // Every area is passed at most once a round of the objectives.
    for (int32 i = 0, n = SpawnArea_GetCount() * 2 + 2; i < n; i++) {
        a = NetLobby_Step(a, isForward, isDefender, nCurrent);
        if (!a) return ptFrom;
        if (a->nTeam == nTeam) return a;
    }
    return ptFrom;
}

SpawnArea* NetLobby_FindTeamArea(int32 nTeam) {
    const uint16 eArea = SpawnArea_GetTaskType();
    for (int32 nOrder = NetMission_GetCurrentObjective(); nOrder >= 1; nOrder--) {
        NetObjective* o = NetMission_FindObjective(nOrder);
        if (!o) continue;
        for (QTask* c = QTask_GetFirstChildOfType(&o->tQTask, eArea); c; c = QTask_GetNextSiblingOfType(c, eArea))
            if (SpawnArea_GetTeam(SpawnArea_From(c)) == nTeam) return SpawnArea_From(c);
    }
    return nullptr;
}

/*
==============================================================================
A MAP THE LOBBY CAN PLAY
==============================================================================
*/
int NetLobby_CheckMap(char* zOut, int32 nSize) {
    if (!NetMission_Get()) {
        snprintf(zOut, (size_t)nSize, "the map has no Network_Mission");
        return 0;
    }
    for (int32 nTeam = 0; nTeam < 2; nTeam++) {
        bool isFound = false;
        for (int32 i = 0; i < SpawnArea_GetCount() && !isFound; i++) isFound = SpawnArea_GetTeam(SpawnArea_GetByIndex(i)) == nTeam;
        if (!isFound) {
            snprintf(zOut, (size_t)nSize, "the map has no SpawnArea for team %d", nTeam);
            return 0;
        }
    }
    if (nSize > 0) zOut[0] = 0;
    return 1;
}
