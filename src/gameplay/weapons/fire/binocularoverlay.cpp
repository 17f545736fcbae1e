// The binocular overlay (see binocularoverlay.h): its camera near distance, the range trace, the
// target bookkeeping and the drawing of the frame, the compass tape and the markers.
#include "gameplay/weapons/fire/binocularoverlay.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "platform/win32/win32_system.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/meshmethods.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldquery.h"

// World units are 4096 to the metre, so 0.3 * 4096 = 1228.8.
#define BINOCULAR_NEAR 1228.8f  // 0.3 m

// The type stays undefined until registration, which also requests both sprites; unregistering
// sets the sprite pointers back to null.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    GameSprite* ptBinoculars = nullptr;
    GameSprite* ptInfravision = nullptr;
} binocular;

uint16 BinocularOverlay_GetTaskType(void) { return binocular.eType; }

// Null while no game exists, so each caller tests the result before touching the near distance or
// the view slope.
static CameraChoice* BinocularOverlay_Camera(void) { return Game_ptGame ? &Game_ptGame->tCamera : nullptr; }

// The differences are taken in double and narrowed only after the dot products, so a point far
// from the world's origin keeps its precision. With focal length and centre both 320, a point 4096
// to the right and 40960 ahead lands at 320 * 4096 / 40960 + 320 = 352.
int BinocularOverlay_ProjectPoint(const Vector3d* p, float* pvScreen, const BinocularCamera* c, float* pvDepth) {
    const double d[3] = {p->vX - c->tPosition.vX, p->vY - c->tPosition.vY, p->vZ - c->tPosition.vZ};
    const float* r0 = c->avRow[0];
    const float* r1 = c->avRow[1];
    const float* r2 = c->avRow[2];
    const float vDepth = (float)(d[0] * r2[0] + d[1] * r2[1] + d[2] * r2[2]);
    *pvDepth = vDepth;
    // The depth is already written here, but pvScreen stays untouched, so a caller must test the
    // result before reading it. The test also keeps the divisions below from a zero depth.
    if (vDepth <= 0.0f) return 0;
    pvScreen[0] = c->vFocalX * (float)(d[0] * r0[0] + d[1] * r0[1] + d[2] * r0[2]) / vDepth + c->vCentreX;
    pvScreen[1] = c->vFocalY * (float)(d[0] * r1[0] + d[1] * r1[1] + d[2] * r1[2]) / vDepth + c->vCentreY;
    return 1;
}

void BinocularOverlay_SetShowRange(BinocularOverlay* o, int32 isShow) { o->isShowRange = isShow; }

// The search for the human's own entry must run over the whole table first; taking a free slot
// earlier could give one human two entries. The returned entry may still hold another human, which
// the caller detects by comparing ptHuman.
static BinocularTarget* BinocularOverlay_EntryFor(BinocularOverlay* o, QTask* ptHuman, float vDepth) {
    for (BinocularTarget& t : o->atTarget)
        if (t.ptHuman == ptHuman) return &t;
    for (BinocularTarget& t : o->atTarget)
        if (!t.ptHuman) return &t;
    // The first farther entry gives way, not the farthest: in a full table starting with depths 50
    // and 90, a newcomer at 40 replaces the 50. With no farther entry the newcomer goes untracked
    // in this drawing.
    for (BinocularTarget& t : o->atTarget)
        if (t.vDepth > vDepth) return &t;
    return nullptr;
}

void BinocularOverlay_TrackTargets(BinocularOverlay* o, QTask* ptOwner, const BinocularCamera* c, int64 nNow) {
    // Entries that the loop does not reach again stay unseen and so get no marker, yet keep their
    // human and times until they are forgotten.
    for (BinocularTarget& t : o->atTarget) t.isSeen = 0;
    QTaskList* ptList = Human_GetHumanList();
    World* ptWorld = World_ptCurrentWorld;
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        QTask* ptQTask = ptList->aptQTask[i];
        Human* h = Human_From(ptQTask);
        // A human who dies or leaves the world is no longer refreshed here, so the marker goes at
        // the next drawing and the entry expires later.
        if (!h || ptQTask == ptOwner || !h->isInWorld || h->isDead) continue;
        const HumanView* v = HumanView_FromHuman(h);
        const Vector3d tEye = v ? v->tPos : HumanView_GetEyeOffset(h);
        // Without a world nothing can block the view, so the line counts as clear.
        int32 nLineOfSight = 1;
        if (ptWorld) {
            TraceResult tHit;
            memset(&tHit, 0, sizeof(tHit));
            WorldFilterRecord tFilter{1, ptQTask};
            World_TraceLines(ptWorld, &tEye, &c->tPosition, &tHit, 1,
                             ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), &tFilter, 0xFFFFFFFFu);
            // The trace ends at the camera, where the owner's own body may be met first; a hit on
            // the owner therefore still counts as a clear view.
            nLineOfSight = !tHit.isHit || tHit.ptHitTask == ptOwner;
        }
        float avScreen[2], vDepth;
        const Vector3d& p = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition;
        if (!BinocularOverlay_ProjectPoint(&p, avScreen, c, &vDepth)) continue;
        BinocularTarget* t = BinocularOverlay_EntryFor(o, ptQTask, vDepth);
        if (!t) continue;
        // A slot that was free or belonged to someone else is wiped, so nothing of the previous
        // human remains, and nFirstSeen restarts the marker's opening animation.
        if (t->ptHuman != ptQTask) {
            *t = BinocularTarget{};
            t->ptHuman = ptQTask;
            t->nFirstSeen = nNow;
        }
        t->vDepth = vDepth;
        t->vSize = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj);
        t->isDead = h->isDead;
        // Any team other than HUMAN_TEAM_BAD is marked as a friend.
        t->isFriend = h->eTeam != HUMAN_TEAM_BAD;
        t->nLineOfSight = nLineOfSight;
        t->nLastSeen = nNow;
        t->vScreenX = avScreen[0], t->vScreenY = avScreen[1];
        t->isSeen = 1;
    }
    // The comparison is strict: an entry last seen 3000 ms ago stays, one of 3001 ms is freed. A
    // human who reappears before that keeps nFirstSeen, so the marker returns at its final size
    // without animating again.
    for (BinocularTarget& t : o->atTarget)
        if (t.ptHuman && nNow - t.nLastSeen > BINOCULAR_FORGET_MS) t = BinocularTarget{};
}

// tForward must be of unit length for the trace to reach exactly BINOCULAR_RANGE. A miss and a
// missing world both return that full range, so only pisHit tells them from a real hit at the far
// end.
double BinocularOverlay_MeasureRange(BinocularOverlay* o, int* pisHit) {
    *pisHit = 0;
    World* ptWorld = World_ptCurrentWorld;
    const Vector3d tEnd = {o->tPosition.vX + o->tForward.vX * BINOCULAR_RANGE, o->tPosition.vY + o->tForward.vY * BINOCULAR_RANGE,
                           o->tPosition.vZ + o->tForward.vZ * BINOCULAR_RANGE};
    if (!ptWorld) return BINOCULAR_RANGE;
    TraceResult tHit;
    memset(&tHit, 0, sizeof(tHit));
    WorldFilterRecord tFilter{1, nullptr};
    World_TraceLines(ptWorld, &o->tPosition, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    *pisHit = tHit.isHit;
    return tHit.isHit ? tHit.vDistance : BINOCULAR_RANGE;
}

// The owner: the first human among the ancestors.
static QTask* BinocularOverlay_Owner(BinocularOverlay* o) {
    // The walk starts at the parent, as the overlay hangs below the weapon handler and not
    // directly below the human.
    for (QTask* p = QTask_GetParent(&o->tQTask); p; p = QTask_GetParent(p))
        if (Human_IsHuman(p)) return p;
    return nullptr;
}

/*
==============================================================================
DRAWING
==============================================================================
*/
static void BinocularOverlay_DrawFrame(float W, float H) {
    const int isInfra = Zoom_IsInfravisionOn();
    // Set before the sprite is checked, so mesh drawing follows the infravision switch even when
    // there is no frame to draw.
    MeshDraw_SetInfravision(isInfra);
    const GameSprite* ptRequest = isInfra ? binocular.ptInfravision : binocular.ptBinoculars;
    const Font* ptSprite = ptRequest ? ptRequest->ptFont : nullptr;
    if (!ptSprite) return;
    // Two halves: the right one the left mirrored.
    Draw2D_SpriteQuad(ptSprite, 0, 0, W * 0.5f, 0, 0, H, W * 0.5f, H, 128, 128, 128, 0, 0, -1);
    // The corners come in the same order as for the left half but start at x = W and run inwards,
    // which is what flips the picture.
    Draw2D_SpriteQuad(ptSprite, W, 0, W * 0.5f, 0, W, H, W * 0.5f, H, 128, 128, 128, 0, 0, -1);
}

// The tape shows one full turn across its width, and its left edge stands for the current heading.
// On a 640 by 480 view it starts at x = 400, is 180 wide and is centred on y = 393.
static void BinocularOverlay_DrawCompass(const BinocularOverlay* o, float W, float H) {
    float vHeading = atan2f(o->tForward.vY, o->tForward.vX);
    // atan2f gives -pi to pi; the shift makes it 0 to 2 pi, so the scroll below is never negative.
    if (vHeading < 0.0f) vHeading += 2.0f * 3.14159265f;
    const float vLeft = W * 0.625f, vWidth = W * 0.28125f, vMiddle = H * 0.7917f + 13.0f;
    const float vScroll = vHeading / (2.0f * 3.14159265f) * vWidth;
    for (int32 i = 0; i < 64; i++) {
        // The scroll is at most one width, so a single addition brings a tick back onto the tape.
        // At a heading of 90 degrees and width 180 the scroll is 45: tick 0 goes from -45 to 135,
        // and tick 16 sits at 0.
        float x = (float)i * vWidth / 64.0f - vScroll;
        if (x < 0.0f) x += vWidth;
        // Ticks are 360 / 64 = 5.625 degrees apart: the longest mark each 90 degrees, the middle
        // ones the 45 degrees between.
        const float h = i % 16 == 0 ? 12.0f : i % 8 == 0 ? 8.0f : 4.0f;
        Draw2D_Line(vLeft + x, vMiddle - h * 0.5f, 1, vLeft + x, vMiddle + h * 0.5f, 1, 0, 64, 0, 0, 64, 0, 1, 1, 0, -1);
    }
}

static void BinocularOverlay_DrawTargets(const BinocularOverlay* o, const BinocularCamera* c, int64 nNow) {
    // Five points for four corners: the first is repeated to close the square.
    static const float avOutline[10] = {-1, -1, 1, -1, 1, 1, -1, 1, -1, -1};
    for (const BinocularTarget& t : o->atTarget) {
        if (!t.ptHuman || !t.isSeen || !t.nLineOfSight || t.vDepth <= 0.0f) continue;
        const int64 nAge = nNow - t.nFirstSeen;
        // Runs from 0 to 1 over the first 250 ms after the human was first seen, then stays at 1.
        const float f = nAge < 0 ? 0.0f : (float)(nAge < 250 ? nAge : 250) / 250.0f;
        // The bounding radius projected to pixels, times a factor falling from 11 to 1; halfway,
        // at 125 ms, it is 6. A radius of 4096 at depth 40960 with focal length 320 settles at 32
        // pixels.
        const float s = ((1.0f - f) * 10.0f + 1.0f) * c->vFocalX * t.vSize / t.vDepth;
        const float r = t.isFriend ? 0.0f : 64.0f, g = t.isFriend ? 128.0f : 0.0f;
        // The square makes a quarter turn while it shrinks, so it ends upright again.
        Draw2D_Polyline(5, avOutline, t.vScreenX, t.vScreenY, 1, r, g, 0, 1, 1, f * 1.5707964f, s, s, 0, -1);
    }
}

static void BinocularOverlay_Draw(BinocularOverlay* o) {
    // The viewport being drawn; outside a viewport's pass (the screen's "Draw") the whole screen.
    const ViewportRect* R = Viewport_GetCurrentRect();
    const DisplayMode* ptMode = Display_GetMode();
    const int isRect = R && R->vWidth > 0.0f && R->vHeight > 0.0f;
    const float W = isRect ? R->vWidth : ptMode ? (float)ptMode->nWidth : 640.0f;
    const float H = isRect ? R->vHeight : ptMode ? (float)ptMode->nHeight : 480.0f;
    BinocularOverlay_DrawFrame(W, H);
    // Infravision shows the frame alone; vRange then keeps its last value, and the Run handler
    // checks infravision itself before using it.
    if (Zoom_IsInfravisionOn()) return;
    int isHit;
    o->vRange = BinocularOverlay_MeasureRange(o, &isHit);
    BinocularOverlay_DrawCompass(o, W, H);
    QTask* ptOwner = BinocularOverlay_Owner(o);
    if (!ptOwner) return;
    BinocularCamera c{};
    const float* M = o->tOrientation.avM;
    // Rows: right, -up and forward of a human orientation (columns right, forward, up).
    for (int32 k = 0; k < 3; k++) c.avRow[0][k] = M[3 * k], c.avRow[1][k] = -M[3 * k + 2], c.avRow[2][k] = M[3 * k + 1];
    c.tPosition = o->tPosition;
    CameraChoice* ptCamera = BinocularOverlay_Camera();
    const float vSlope = ptCamera && ptCamera->vViewSlope > 0.0f ? ptCamera->vViewSlope : 1.0f;
    // The slope is half the view's width over its distance, so a point at that slope falls on the
    // screen's edge: W = 640 and slope 0.5 give 640, and 640 * 0.5 + 320 = 640. One focal length
    // for both axes keeps markers square.
    c.vFocalX = c.vFocalY = W * 0.5f / vSlope;
    c.vCentreX = W * 0.5f, c.vCentreY = H * 0.5f;
    // Milliseconds since Windows started; only differences are used. One reading serves tracking
    // and drawing, so a new target starts at age 0.
    const int64 nNow = (int64)GetTickCount64();
    BinocularOverlay_TrackTargets(o, ptOwner, &c, nNow);
    BinocularOverlay_DrawTargets(o, &c, nNow);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void BinocularOverlay_CreateHandler(QTask* ptQTask, void*) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    Matrix3_Identity(&o->tOrientation);
    o->isShowRange = 1;
    // Zero is below the one-metre limit in the Run handler, so the camera keeps its near distance
    // until a first range is measured.
    o->vRange = 0.0;
    CameraChoice* ptCamera = BinocularOverlay_Camera();
    // Must be read before the first Run, which overwrites the camera's value.
    o->vSavedNear = ptCamera ? ptCamera->vNear : CAMERA_DEFAULT_NEAR;
}

static void BinocularOverlay_RunHandler(QTask* ptQTask) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    CameraChoice* ptCamera = BinocularOverlay_Camera();
    if (!ptCamera) return;
    // Written on each run in both directions, so the saved distance returns as soon as infravision
    // comes on or the range drops below 4096, as with a wall half a metre away (2048).
    ptCamera->vNear = !Zoom_IsInfravisionOn() && o->vRange >= 4096.0 ? BINOCULAR_NEAR : o->vSavedNear;
}

static void BinocularOverlay_DeleteHandler(QTask* ptQTask) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    // DrawFrame may have left infravision drawing on, and nothing else here would switch it off
    // once the overlay is gone.
    MeshDraw_SetInfravision(0);
    if (CameraChoice* ptCamera = BinocularOverlay_Camera()) ptCamera->vNear = o->vSavedNear;
}

static void BinocularOverlay_PositionHandler(QTask* ptQTask, void* pxContext) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    const WeaponParentParameters* p = static_cast<const WeaponParentParameters*>(pxContext);
    o->tPosition = Vector3d{p->avPosition[0], p->avPosition[1], p->avPosition[2]};
    o->tOrientation = p->tOrientation;
    // The second column of the orientation, the same one that Draw uses as the depth row, so range
    // trace and markers agree on what lies ahead.
    o->tForward = Vector3{p->tOrientation.avM[1], p->tOrientation.avM[4], p->tOrientation.avM[7]};
}

// From the owner's sight (placed by Weapon_PositionOverlay): drawn through a view of its own.
static void BinocularOverlay_StatusDisplayHandler(QTask* ptQTask, void*) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    TransContext tContext;
    TransContext_Build(&tContext, &o->tOrientation, &o->tPosition, 1.0f);
    TransContext_SetActive(&tContext);
    BinocularOverlay_Draw(o);
}

// From the screen's draw pass: the sight looks from the active camera.
static void BinocularOverlay_DrawHandler(QTask* ptQTask, void*) {
    BinocularOverlay* o = reinterpret_cast<BinocularOverlay*>(ptQTask);
    // Without an active view the position and direction of the last placement stay in use.
    if (const TransContext* v = TransContext_GetActive()) {
        o->tPosition = v->tPosition;
        o->tForward = Vector3{v->afAxes[6], v->afAxes[7], v->afAxes[8]};
    }
    BinocularOverlay_Draw(o);
}

void BinocularOverlay_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, BinocularOverlay_CreateHandler},
        {QTASK_EVENT_RUN, BinocularOverlay_RunHandler},
        {QTASK_EVENT_DELETE, BinocularOverlay_DeleteHandler},
    };
    // Rows are added only for events that exist, so those events must be made before this
    // registration for their handlers to be reached.
    if (Weapon_GetPositionOverlayEvent() != QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Weapon_GetPositionOverlayEvent(), BinocularOverlay_PositionHandler));
    const int32 eStatus = QTask_FindEvent("StatusDisplay", 1);
    if (eStatus >= 0) atRows.push_back(QTaskHandlerRow((uint16)eStatus, BinocularOverlay_StatusDisplayHandler));
    const int32 eDraw = QTask_FindEvent("Draw", 1);  // the screen's, made before the weapons
    if (eDraw >= 0) atRows.push_back(QTaskHandlerRow((uint16)eDraw, BinocularOverlay_DrawHandler));
    // The row pointer is taken after the last push_back, since a growing vector may move its rows.
    const TaskTypeDesc tType = {"BinocularOverlay", (int32)sizeof(BinocularOverlay), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_NONE};
    binocular.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_BINOCULAROVERLAY", binocular.eType);
    binocular.ptBinoculars = GameSprite_Request("binoculars.spr");
    binocular.ptInfravision = GameSprite_Request("infravision.spr");
}

void BinocularOverlay_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_BINOCULAROVERLAY");
    TaskTypeDesc_Unregister(&binocular.eType);
    // With both pointers null DrawFrame finds no sprite and draws no frame.
    binocular.ptBinoculars = binocular.ptInfravision = nullptr;
}
