// The name tag and the radio label of a remote body (see humanremotetags.h). They are read in the
// draw pass and change nothing of the game.
#include "gameplay/humans/remote/humanremotetags.h"

#include <cmath>
#include <cstdio>

#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "world/bonemodelobj.h"
#include "render/transcontext.h"

// Projects points of a remote body through the active camera and hands the resulting name and
// radio labels to the slot that draws them. The Enter handler draws the labels and then passes the
// event to the base type. Where a label goes is decided by functions that take plain values, while
// the drawing code gathers the camera, team and session answers for them. The map marker is a
// separate path that shares only the team comparison.
SLOTS_DEFINE(RemoteTag, RemoteTagSlots, REMOTETAG_SLOTS)

int HumanRemote_IsTagged(int isInGame, int isTeamMate, int isSpectated) { return isInGame && isTeamMate && !isSpectated; }

int HumanRemote_IsTagPoint(const RemoteTagPoint* p, int isZoomed) {
    // Written as a negated comparison so that a NaN depth or distance is rejected too.
    if (!(p->vDepth > 0.0f)) return 0;
    if (!isZoomed && !(p->vDistance < HUMANREMOTE_TAG_RANGE)) return 0;
    return p->x >= 0.0f && p->x <= 1.0f && p->y >= 0.0f && p->y <= 1.0f;
}

int HumanRemote_GetRadioLabel(int32 nTicks, int32 nTicksMax, const RemoteTagPoint* ptHead, const char* zName,
                              RemoteRadioLabel* ptOut) {
    if (nTicks <= 0) return 0;
    // The label fades in and out four times over the countdown, as the radar's blip does.
    const double c = nTicksMax > 0 ? std::cos(nTicks * 8.0 * 3.14159265358979 / nTicksMax) : 0.0;
    // The squared cosine keeps alpha within 0 to 1: with nTicksMax 80 it is 0 at 80 ticks, 1 at 75
    // and 0 again at 70. A maximum of zero gives a steady alpha of 1.
    ptOut->vAlpha = (float)(1.0 - c * c);
    const RemoteTagPoint& h = *ptHead;
    // The 5% margin sends a label to the edge before it is cut off. The placement below scales y,
    // so a head at 0.5 gets its label at 0.45.
    if (h.vDepth > 0.0f && h.x >= 0.05f && h.x <= 0.95f && h.y >= 0.05f && h.y <= 0.95f) {
        snprintf(ptOut->zText, sizeof(ptOut->zText), "RADIO");
        ptOut->x = h.x;
        ptOut->y = h.y * 0.9f;
        return 1;
    }
    // A long name is truncated to fit the buffer, and a null one leaves just the prefix.
    snprintf(ptOut->zText, sizeof(ptOut->zText), "RADIO:%s", zName ? zName : "");
    ptOut->x = 0.5f;
    ptOut->y = h.vDepth > 0.0f ? 0.9f : 0.1f;
    return 1;
}

// A point above the body projected through the active camera.
static RemoteTagPoint HumanRemote_Project(const Vector3d* ptBase, double vHeight) {
    // This default is off screen with depth 0, so without a camera no name tag passes and the
    // radio label goes to the edge.
    RemoteTagPoint t = {-1.0f, -1.0f, 0.0f, 0.0};
    const TransContext* c = TransContext_GetActive();
    if (!c) return t;
    const Vector3d tPoint = {ptBase->vX, ptBase->vY, ptBase->vZ + vHeight};
    float x = 0.0f, y = 0.0f;
    const int isFront = TransContext_ProjectPoint(&tPoint, &x, &y, c, &t.vDepth);
    const double dx = tPoint.vX - c->tPosition.vX, dy = tPoint.vY - c->tPosition.vY, dz = tPoint.vZ - c->tPosition.vZ;
    t.vDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The centre stands in the middle of the view, so the view spans twice the centre's offset.
    if (isFront && c->vCentreX > 0.0f && c->vCentreY > 0.0f) {
        // With a centre of 320, a projected x of 480 becomes 480 / 640 = 0.75.
        t.x = x / (2.0f * c->vCentreX);
        t.y = y / (2.0f * c->vCentreY);
    }
    return t;
}

void HumanRemote_DrawTags(HumanRemote* r) {
    const RemoteTagSlots* s = RemoteTag_GetSlots();
    if (!r->isInGame || !s->pfDrawLabel) return;
    HumanPlayer* ptLocal = HumanPlayer_GetCurrent();
    Human* h = &r->tHuman;
    QTask* ptTask = reinterpret_cast<QTask*>(r);
    const char* zName = Slots_Call(s->pfGetName, ptTask);
    const Vector3d* ptAt = Human_GetPosition(h);
    const RemoteTagPoint tHead = HumanRemote_Project(ptAt, HUMANREMOTE_HEAD_HEIGHT);
    const int32 nLocalTeam = s->pfGetLocalTeam ? s->pfGetLocalTeam() : -1;
    // The test for a negative team keeps two bodies without a team, both -1, from counting as
    // mates.
    const int isMate = nLocalTeam >= 0 && nLocalTeam == h->eTeam;
    const int isWatched = Slots_Call(s->pfIsSpectated, ptTask);
    if (zName && HumanRemote_IsTagged(r->isInGame, isMate, isWatched)) {
        HumanView* v = ptLocal ? HumanView_FromHuman(&ptLocal->tHuman) : nullptr;
        // Without a local player or a view this is 0, so the range limit applies.
        const int isZoomed = v && v->isZoomMode;
        // Over the head; when the head is out of the picture (close by, looking down) over the body.
        const RemoteTagPoint tBody = HumanRemote_Project(ptAt, HUMANREMOTE_BODY_HEIGHT);
        const RemoteTagPoint* p = HumanRemote_IsTagPoint(&tHead, isZoomed) ? &tHead
                                  : HumanRemote_IsTagPoint(&tBody, isZoomed) ? &tBody
                                                                              : nullptr;
        if (p) s->pfDrawLabel(zName, p->x, p->y, 1.0f);
    }
    RemoteRadioLabel tRadio;
    // Neither team, range nor watching is tested here; the countdown alone decides.
    if (HumanRemote_GetRadioLabel(r->nRadioTicks, r->nRadioTicksMax, &tHead, zName, &tRadio))
        s->pfDrawLabel(tRadio.zText, tRadio.x, tRadio.y, tRadio.vAlpha);
}

void HumanRemote_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (HumanRemote* r = HumanRemote_From(ptQTask)) HumanRemote_DrawTags(r);
    // Runs for every task, tagged or not, because the base handler draws the body.
    QTask_CallBaseHandler(ptQTask, HumanRemote_GetTaskType(), QTASK_EVENT_ENTER, pxContext);
}

void HumanRemote_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext) {
    HumanRemote* r = HumanRemote_From(ptQTask);
    const ComputerDrawRecord* ptPass = static_cast<const ComputerDrawRecord*>(pxContext);
    if (!r || !ptPass || !r->isInGame) return;
    const int32 nLocalTeam = Slots_Call(RemoteTag_GetSlots()->pfGetLocalTeam);
    if (nLocalTeam < 0 || nLocalTeam != r->tHuman.eTeam) return;
    // Changes go into a copy, so the caller's record stays as it was and fields not set below
    // carry over.
    ComputerDrawRecord t = *ptPass;
    t.ptPosition = Human_GetPosition(&r->tHuman);
    t.ptOrientation = Human_GetOrientation(&r->tHuman);
    t.vSize = BoneDynCubeObj_GetBoundingRadius(&r->tHuman.tBoneDynCubeObj);
    t.eShape = MARKER_DIAMOND;
    t.eColour = MARKER_COLOR_GREEN;
    ComputerObject_DrawCameraCone(&t);
}

void HumanRemote_LinkComputerObject(uint16 eType) {
    const int32 eDraw = QTask_FindEvent("DrawComputerObject", 1);
    // The event must exist before this call, since it is looked up once; the check also keeps a -1
    // from being cast to a valid-looking uint16.
    if (eDraw >= 0)
        QTask_LinkQTaskEventHandler(eType, (uint16)eDraw, HumanRemote_DrawComputerObjectHandler, __FILE__, __LINE__);
}
