// The activate scan: the query from the human's eyes (the view's position and orientation for a
// human with a view, else its feet and body) over the activatable objects of the level; each object
// offers its activation point and the nearest angle to the line of sight wins.
#include "gameplay/humans/humanactivatescan.h"

#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/frame/levelobject.h"

static QTask* HumanActivateScan_Task(Human* h) { return &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

void Human_ActivateScan(Human* h) {
    Human_SetActivateObject(h, nullptr);
    if ((h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) && !h->isLockActivate) {
        const HumanView* v = HumanView_FromHuman(h);
        GameActivateSearch q;
        LevelObject_InitActivateQuery(&q, v ? &v->tPos : Human_GetPosition(h),
                                      v ? v->tOrientation.avM : Human_GetOrientation(h)->avM);
        const HumanPlayer* p = HumanPlayer_GetCurrent();
        q.vBestAngle = p && &p->tHuman == h ? HUMAN_ACTIVATE_CONE_PLAYER : HUMAN_ACTIVATE_CONE_OTHER;
        Human_SetActivateObject(h, LevelObject_FindActivation(&q));
    }
    if (QTask* ptUse = Human_GetUseObject(h)) {
        HumanActivateRecord tRecord = {HumanActivateScan_Task(h), 0, *Human_GetPosition(h), h->avChannel,
                                       h->avLastChannel, h->nActivateTime};
        QTask_TriggerOptionalQTaskEvent(ptUse, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &tRecord);
        h->nActivateTime++;
    }
}

static const PlayerStepSlots humanactivatescan_tSteps = [] {
    PlayerStepSlots t{};
    t.pfScanActivation = Human_ActivateScan;
    return t;
}();
static const PlayerHandsSlots humanactivatescan_tHands = [] {
    PlayerHandsSlots t{};
    t.pfActivateObject = HumanPlayer_ActivateObject;
    return t;
}();

void HumanActivateScan_InstallSlots(void) {
    PlayerStep_InstallSlots(&humanactivatescan_tSteps);
    PlayerHands_InstallSlots(&humanactivatescan_tHands);
}

void HumanActivateScan_RemoveSlots(void) {
    PlayerHands_RemoveSlots(&humanactivatescan_tHands);
    PlayerStep_RemoveSlots(&humanactivatescan_tSteps);
}
