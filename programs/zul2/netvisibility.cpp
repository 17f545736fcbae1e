/*
 * Decides whether one player sees another, by cheap tests first: the bodies, a spectator's link,
 * the near and far distance, and last the projection onto the viewer's screen. The projection is
 * done by NetVisibility_IsInView, which takes plain numbers and needs no player. Walls are not
 * considered.
 */
#include "zul2/netvisibility.h"

#include <cmath>

#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/view/humanview.h"
#include "net/netclient.h"
#include "render/display.h"
#include "zul2/netgamebodies.h"

// The eye above a body's feet by its pose (world units).
static double NetVisibility_EyeHeight(const Human* h) {
    if (h->ePose == HUMAN_POSE_PRONE) return 0.4 * 4096.0;
    if (h->ePose == HUMAN_POSE_CROUCH) return 1.0 * 4096.0;
    return 1.6 * 4096.0;
}

// The tangent of the body's horizontal half view angle: its view's while zoomed, else 45 degrees.
static float NetVisibility_Tangent(Human* h, int* pisZoomed) {
    const HumanView* ptView = HumanView_FromHuman(h);
    *pisZoomed = ptView && ptView->isZoomMode && ptView->vFOV > 0.0f;
    // A tangent of 1 is that of 45 degrees. The zoomed vFOV is used as a tangent as it stands, not
    // as an angle, and is above zero here.
    return *pisZoomed ? ptView->vFOV : 1.0f;
}

int NetVisibility_IsInView(const double avEye[3], float vYaw, float vPitch, float vTangent, float vAspect,
                           const double avPoint[3]) {
    const double sg = std::sin(vYaw), cg = std::cos(vYaw), sp = std::sin(vPitch), cp = std::cos(vPitch);
    const double avRight[3] = {cg, sg, 0.0};
    // At yaw 0 and pitch 0 this gives +y; a yaw of 90 degrees turns it to -x.
    const double avForward[3] = {-sg * cp, cg * cp, sp};
    const double avUp[3] = {sg * sp, -cg * sp, cp};
    double d[3];
    for (int i = 0; i < 3; i++) d[i] = avPoint[i] - avEye[i];
    const double vDepth = d[0] * avForward[0] + d[1] * avForward[1] + d[2] * avForward[2];
    // Keeps the divisions below from a zero divisor; written as negations, the tests also turn
    // away NaN.
    if (!(vDepth > 0.0) || !(vTangent > 0.0f)) return 0;
    const double x = (d[0] * avRight[0] + d[1] * avRight[1] + d[2] * avRight[2]) / (vDepth * vTangent);
    // The screen is three quarters as high as it is wide, as the aspect correction says.
    const double y = (d[0] * avUp[0] + d[1] * avUp[1] + d[2] * avUp[2]) / (vDepth * vTangent * 0.75 * vAspect);
    return x > -1.0 && x < 1.0 && y > -1.0 && y < 1.0;
}

static Human* NetVisibility_Body(NetworkClient* p) {
    QTask* ptHuman = NetGameBodies_GetHuman(p);
    Human* h = ptHuman ? Human_From(ptHuman) : nullptr;
    return h && h->isInWorld ? h : nullptr;
}

// The view pitch of a body: the local player's view, another player's last received pitch.
static float NetVisibility_Pitch(NetworkClient* p, Human* h) {
    if (HumanRemote* r = HumanRemote_From(reinterpret_cast<QTask*>(h))) return (float)r->atLastOrientation[0];
    if (NetworkClient_IsLocal(p))
        if (HumanPlayer* ptPlayer = HumanPlayer_From(reinterpret_cast<QTask*>(h))) {
            HumanPlayerNetState tState{};
            HumanPlayer_GetNetState(ptPlayer, &tState);
            return tState.vPitch;
        }
    return 0.0f;
}

int NetVisibility_IsPlayerVisible(NetworkClient* ptViewer, NetworkClient* ptOther, float vNear, float vFar) {
    if (!ptViewer || !ptOther) return 0;
    Human* v = NetVisibility_Body(ptViewer);
    if (!v) return 0;
    // Stands before the other body is fetched, since a spectator may have none.
    if (ptOther->nSpectateTarget >= 0 && ptOther->nSpectateTarget == ptViewer->nNetworkId) return 1;
    Human* o = NetVisibility_Body(ptOther);
    if (!o) return 0;
    const Vector3d* a = Human_GetPosition(v);
    const Vector3d* b = Human_GetPosition(o);
    const double avPoint[3] = {b->vX, b->vY, b->vZ};
    const double dx = avPoint[0] - a->vX, dy = avPoint[1] - a->vY, dz = avPoint[2] - a->vZ;
    const double vDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Direction does not matter this close: a player behind the viewer counts as seen.
    if (vDistance < vNear) return 1;
    // A zoomed view reaches further, as far as it magnifies.
    int isZoomed = 0;
    const float vTangent = NetVisibility_Tangent(v, &isZoomed);
    // With a tangent of 0.25, a far range of 100 becomes 400.
    if (!(vDistance < (isZoomed ? vFar / vTangent : vFar))) return 0;
    const double avEye[3] = {a->vX, a->vY, a->vZ + NetVisibility_EyeHeight(v)};
    return NetVisibility_IsInView(avEye, v->vGamma, NetVisibility_Pitch(ptViewer, v), vTangent,
                                  Display_GetAspectCorrection(), avPoint);
}
