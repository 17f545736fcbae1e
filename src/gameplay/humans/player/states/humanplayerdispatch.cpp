// The activation dispatch: Activate at the object the activation scan offers acts at once on
// switches and doors (or tells the server in a multiplayer game), asks for a climb, or enters the
// matching activation state of the body.
#include "app/levelqtaskid.h"
#include "base/bytes.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/wire.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/bomb.h"

#define ACTI_SIZE 24
#define ACTI_CODE (((uint32)'A' << 24) | ((uint32)'C' << 16) | ((uint32)'T' << 8) | (uint32)'I')
#define AIEVENT_DOOR 11

static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

static int IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// The activation message to the server: code, network time, kind, the object's level task id (-1
// without one), this machine's network id and the value.
void HumanPlayer_SendActivate(QTask* ptObject, int32 eKind, int32 nValue) {
    const WeaponNetSlots* s = WeaponNet_GetSlots();
    uint8 a[ACTI_SIZE];
    Bytes_Put32(a, ACTI_CODE);
    Bytes_Put32(a + 4, s->pfGetNetTime ? s->pfGetNetTime() : 0);
    Bytes_Put32(a + 8, (uint32)eKind);
    Bytes_Put32(a + 12, (uint32)(ptObject ? LevelQTaskID_Find(ptObject) : -1));
    Bytes_Put32(a + 16, (uint32)(s->pfGetLocalId ? s->pfGetLocalId() : 0));
    Bytes_Put32(a + 20, (uint32)nValue);
    if (s->pfSendToServer) s->pfSendToServer(a, ACTI_SIZE);
}

// The bomb message to the server once a placing or a defusing is done: the area's bomb record as
// the placing prepared it (the charge's model, place, facing and words), with this machine's time
// and network id, the area's level task id and the kind. The server decides; the bomb is armed
// (or defused) on every machine when its answer comes.
void HumanPlayer_SendBomb(C4BombArea* ptArea, int isDefused) {
    const WeaponNetSlots* s = WeaponNet_GetSlots();
    if (!ptArea || !s->pfSendToServer) return;
    BombRecord r = ptArea->tBombRecord;
    r.nTime = s->pfGetNetTime ? (int32)s->pfGetNetTime() : 0;
    r.nSenderId = s->pfGetLocalId ? s->pfGetLocalId() : 0;
    r.nAreaId = LevelQTaskID_Find(&ptArea->tQTask);
    r.eKind = isDefused ? BOMBRECORD_DEFUSED : BOMBRECORD_PLACED;
    uint8 a[BOMBRECORD_SIZE];
    BombRecord_Write(&r, a);
    s->pfSendToServer(a, BOMBRECORD_SIZE);
}

static void Release(Human* h) {
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetUseObject(h, nullptr);
}

static void ActOnDoor(HumanPlayer* p, QTask* ptObject, int isPress) {
    Human* h = &p->tHuman;
    Door* d = Door_From(ptObject);
    if (d && d->isLocked && !d->isPicked) {
        // A lock to pick: the picking state when it may be picked now, else nothing.
        if (Door_IsUsable(d)) HumanPlayer_SetBodyState(p, 38);  // ActivateDoor
        return;
    }
    if (d && isPress) {
        if (IsMultiplayer()) {
            const int32 eState = Door_GetState(d);
            if (eState == DOOR_STATE_OPEN || eState == DOOR_STATE_CLOSED) HumanPlayer_SendActivate(ptObject, LEVELOBJECT_ACTIVATE_DOOR, 1);
        } else {
            Door_ToggleOpen(d, Human_GetPosition(h));
            HumanPlayerMove_Broadcast(p, AIEVENT_DOOR, 20480.0f);
        }
    }
    Release(h);
}

void HumanPlayer_ActivateObject(HumanPlayer* p, int32 eKind) {
    Human* h = &p->tHuman;
    QTask* ptObject = Human_GetActivateObject(h);
    Human_SetUseObject(h, ptObject);
    h->isLockActivate = 1;
    h->nActivateTime = 0;
    const int isPress = h->avLastChannel[9] == 0.0f;  // Activate was not held in the previous tick
    int32 nState = -1;
    switch (eKind) {
    case LEVELOBJECT_ACTIVATE_SWITCH:
        if (isPress) {
            if (IsMultiplayer()) HumanPlayer_SendActivate(ptObject, LEVELOBJECT_ACTIVATE_SWITCH, 1);
            else if (ptObject) QTask_TriggerOptionalQTaskEvent(ptObject, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), T(p));
        }
        Release(h);
        return;
    case LEVELOBJECT_ACTIVATE_DOOR: ActOnDoor(p, ptObject, isPress); return;
    case LEVELOBJECT_ACTIVATE_CABINET: nState = 39; break;
    case LEVELOBJECT_ACTIVATE_TERMINAL: nState = 40; break;
    case LEVELOBJECT_ACTIVATE_STATIONARYGUN: nState = 41; break;
    case LEVELOBJECT_ACTIVATE_GENERICTBA: nState = 42; break;
    case LEVELOBJECT_ACTIVATE_PLACEEXPLOSIVE: nState = 44; break;
    case LEVELOBJECT_ACTIVATE_WIRE:
    case LEVELOBJECT_ACTIVATE_LADDER:
    case LEVELOBJECT_ACTIVATE_FENCE: break;
    case 11:  // a C4 bomb area: no fresh press needed
        HumanPlayer_SetBodyState(p, 43);
        return;
    case LEVELOBJECT_ACTIVATE_HUMANSOLDIER:  // a guard from behind: no fresh press needed
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SILENT_KILL);
        return;
    default: return;  // kind 6 and unknown kinds: the object stays in use, nothing more
    }
    if (!isPress) {
        Release(h);
        return;
    }
    if (nState >= 0) {
        HumanPlayer_SetBodyState(p, nState);
        return;
    }
    if (eKind == LEVELOBJECT_ACTIVATE_WIRE) {
        Wire* w = ptObject && Wire_GetTypeId() != QTASK_TYPE_UNDEFINED &&
                          QTask_IsQTaskTypeDerived(QTask_GetType(ptObject), Wire_GetTypeId())
                      ? reinterpret_cast<Wire*>(ptObject)
                      : nullptr;
        if (w && Wire_IsMoving(w)) p->isInitSlideWire = 1;
        else p->isInitClimbWire = 1;
    } else if (eKind == LEVELOBJECT_ACTIVATE_LADDER) {
        Ladder* l = ptObject && Ladder_GetTypeId() != QTASK_TYPE_UNDEFINED &&
                            QTask_IsQTaskTypeDerived(QTask_GetType(ptObject), Ladder_GetTypeId())
                        ? reinterpret_cast<Ladder*>(ptObject)
                        : nullptr;
        p->isLadderActivateTop = l ? l->isClimbDown : 0;
        if (IsMultiplayer()) HumanPlayer_SendActivate(ptObject, LEVELOBJECT_ACTIVATE_LADDER, p->isLadderActivateTop);
        p->isInitClimbLadder = 1;
    } else {
        p->isInitClimbFence = 1;
    }
}
