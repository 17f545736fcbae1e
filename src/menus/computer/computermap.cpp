// The map page (see computermap.h). Module state survives the page: the camera position, the zoom
// level, the saved position and the glide target live here, the page only while page 1 is shown.
// Every tick after input the camera is put 225 m above the probed ground and then held in the
// limit square, so no input can leave it anywhere else.
#include "menus/computer/computermap.h"

#include <cmath>

#include "base/qreference.h"
#include "game/game.h"
#include "game/options/language.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/view/humananswers.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "task/qtasklist.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerobjectives.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/viewport.h"
#include "world/worldquery.h"

// Runs the overhead map the player pans and zooms: input changes one shared camera position, which
// is then offered to the game's camera. Each unpaused tick handles input, follow and glide, fits
// the camera to the ground and the limit, and ages the picture noise. Zoom-ins and new drags also
// cast a ray through the zoom point, which can pick a security camera, set off a mine or choose a
// human to follow. Following only rewrites the glide target, so one easing step serves both.
// Deleting the page saves the position that the next page restores.
#define COMPUTERMAP_PROBE_LENGTH (450.0 * 4096.0)
#define COMPUTERMAP_TRACE_LENGTH (1000.0 * 4096.0)
#define COMPUTERMAP_KEY_STEP 27306.666f   // 6.67 m a tick at zoom 0
#define COMPUTERMAP_DRAG_SCALE 819200.0f
#define COMPUTERMAP_GLIDE_DONE 409.6      // 0.1 m
#define COMPUTERMAP_LABEL_WIDTH 128.0f  // pixels before a label breaks its line
// With 4096 units to the metre this is 10 square metres. At zoom 0 the tangent is 1, a radius of
// about 3.16 m; at the closest zoom it is about 0.0175, a radius of about 0.42 m, so the reach
// shrinks with the view.
#define COMPUTERMAP_PICK_RANGE2 167772160.0  // units squared, times the view's tangent
#define COMPUTERMAP_PROBE_MASK 0xFFFFFFFFu  // everything the world holds, as the view camera sees it

// Half the horizontal view angle of each zoom level: 45, 15, 6.25 and 1 degrees. From 225 m above
// flat ground they show a strip about 450, 121, 49 and 8 m wide.
static const float computermap_avHalfAngle[COMPUTERMAP_ZOOM_LEVELS] = {0.7853982f, 0.2617994f, 0.10908308f,
                                                                       0.017453292f};

// An avSaved or avGlide of all zeros means there is none; no separate flag exists. The two
// references are changed through ComputerMap_SetRef, which releases the old one first.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eFollow = QTASK_MAX_EVENTS;
    ComputerMap* ptCurrent = nullptr;
    double vMapX = 0.0, vMapY = 0.0, vMapZ = 0.0;
    // Indexes computermap_avHalfAngle, so it has to stay from 0 to COMPUTERMAP_ZOOM_LEVELS - 1.
    // Scripts work on this very field through a short variable, so its type cannot change without
    // the registration.
    int16 nZoomLevel = 0;
    QTaskRef* ptCentreOn = nullptr;   // weak: a task deleted meanwhile reads as none
    QTaskRef* ptPlayerView = nullptr; // weak: the player whose view the map follows while it is up
    double avSaved[3] = {0.0, 0.0, 0.0};
    double avGlide[3] = {0.0, 0.0, 0.0};
    ComputerMapLimit tLimit{};
    World* ptWorld = nullptr;
} computermap;

void ComputerMap_SetWorld(World* ptWorld) { computermap.ptWorld = ptWorld; }
// A world given to ComputerMap_SetWorld wins. Otherwise the game is asked at each call, so its
// world is not held here across a level change.
static World* ComputerMap_World(void) { return computermap.ptWorld ? computermap.ptWorld : Game_GetWorld(); }

static ComputerMap* Map_Of(QTask* ptQTask) { return reinterpret_cast<ComputerMap*>(ptQTask); }

uint16 ComputerMap_GetTaskType(void) { return computermap.eType; }
uint16 ComputerMap_GetFollowEvent(void) { return computermap.eFollow; }
ComputerMap* ComputerMap_Get(void) { return computermap.ptCurrent; }
int32 ComputerMap_GetZoomLevel(void) { return computermap.nZoomLevel; }
void ComputerMap_ResetZoom(void) { computermap.nZoomLevel = 0; }
// Releases whatever *pptRef holds before making the new reference, so the pointer must be null or
// a live reference on entry. A null task just leaves it null.
static void ComputerMap_SetRef(QTaskRef** pptRef, QTask* ptQTask) {
    if (*pptRef) QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool);
    if (ptQTask) *pptRef = QTaskRef_New(ptQTask, __FILE__, __LINE__);
}
// Null covers both cases, no reference at all and a reference whose task is gone, so callers need
// one test.
static QTask* ComputerMap_RefTask(const QTaskRef* ptRef) {
    return ptRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)) : nullptr;
}
void ComputerMap_SetCentreOn(QTask* ptQTask) { ComputerMap_SetRef(&computermap.ptCentreOn, ptQTask); }
QTask* ComputerMap_GetCentreOn(void) { return ComputerMap_RefTask(computermap.ptCentreOn); }
void ComputerMap_SetLimit(const ComputerMapLimit* ptLimit) { computermap.tLimit = *ptLimit; }
void ComputerMap_GetPosition(double* pvX, double* pvY, double* pvZ) {
    *pvX = computermap.vMapX, *pvY = computermap.vMapY, *pvZ = computermap.vMapZ;
}
void ComputerMap_SetPosition(double vX, double vY, double vZ) {
    computermap.vMapX = vX, computermap.vMapY = vY, computermap.vMapZ = vZ;
}
// The saved point is the camera's own, height included. It goes back through
// ComputerMap_SetPosition; ComputerMap_CentreOn would add the height a second time.
void ComputerMap_GetSavedPosition(double* pvX, double* pvY, double* pvZ) {
    *pvX = computermap.avSaved[0], *pvY = computermap.avSaved[1], *pvZ = computermap.avSaved[2];
}
void ComputerMap_GetGlideTarget(double* pvX, double* pvY, double* pvZ) {
    *pvX = computermap.avGlide[0], *pvY = computermap.avGlide[1], *pvZ = computermap.avGlide[2];
}

// Leaves the camera position, the limit and the world as they are. An open page also keeps its own
// follow and picked-camera references, which its delete handler releases.
void ComputerMap_Reset(void) {
    computermap.nZoomLevel = 0;
    ComputerMap_SetRef(&computermap.ptCentreOn, nullptr);
    ComputerMap_SetRef(&computermap.ptPlayerView, nullptr);
    for (int i = 0; i < 3; i++) computermap.avSaved[i] = computermap.avGlide[i] = 0.0;
}

// Ends the follow but not the glide: the last target taken from the followed human stays until it
// is reached, replaced or dropped.
void ComputerMap_StopFollowing(void) {
    ComputerMap* m = computermap.ptCurrent;
    if (m && m->ptFollowRef) QReference_DeleteAndClear(&m->ptFollowRef, &QTask_tQTaskRefMemPool);
}

QTask* ComputerMap_GetPickedCamera(void) {
    return computermap.ptCurrent ? ComputerMap_RefTask(computermap.ptCurrent->ptPickedCamera) : nullptr;
}

// The player's computer state asks for this when the computer comes up and again with none when
// it goes: an open map follows him at once, a map opened later from its first tick.
void ComputerMap_FollowPlayerView(QTask* ptPlayer) {
    // Remembered even while no page is open, so ComputerMap_CreateHandler can start from it. The
    // page makes a reference of its own, which can end without touching this one.
    ComputerMap_SetRef(&computermap.ptPlayerView, ptPlayer);
    ComputerMap_StopFollowing();
    if (ComputerMap* m = computermap.ptCurrent)
        if (ptPlayer) m->ptFollowRef = QTaskRef_New(ptPlayer, __FILE__, __LINE__);
}

// One coordinate other than zero is enough to make a target.
static int ComputerMap_HasGlide(void) {
    return computermap.avGlide[0] != 0.0 || computermap.avGlide[1] != 0.0 || computermap.avGlide[2] != 0.0;
}
static void ComputerMap_DropGlide(void) { computermap.avGlide[0] = computermap.avGlide[1] = computermap.avGlide[2] = 0.0; }

/*
==============================================================================
CAMERA
==============================================================================
*/
// The camera 225 m above the point (the view direction is straight down).
static void ComputerMap_CentreOn(double vX, double vY, double vZ) {
    computermap.vMapX = vX;
    computermap.vMapY = vY;
    // Ground 10 m up puts the camera at 235 m.
    computermap.vMapZ = vZ + COMPUTERMAP_HEIGHT;
}

// A task's position: a human's body position, else none.
static int ComputerMap_TaskPosition(QTask* ptQTask, Vector3d* ptOut) {
    // A null task and a task that is no human both return 0 and leave *ptOut unwritten, so callers
    // must test the result before reading it.
    Human* h = ptQTask ? Human_From(ptQTask) : nullptr;
    if (!h) return 0;
    *ptOut = *Human_GetPosition(h);
    return 1;
}

// The negative length makes the probe run downwards. Its 450 m are twice the camera's height, so
// from 225 m above the old ground it still finds ground up to 225 m lower after a move. Without a
// world or a hit the height stays as it was.
static void ComputerMap_KeepAboveGround(void) {
    World* ptWorld = ComputerMap_World();
    if (!ptWorld) return;
    Vector3d s = {computermap.vMapX, computermap.vMapY, computermap.vMapZ};
    double vLength = -COMPUTERMAP_PROBE_LENGTH;
    TraceResult tResult{};
    World_ProbeNextZ(ptWorld, &s, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, COMPUTERMAP_PROBE_MASK);
    if (tResult.isHit) ComputerMap_CentreOn(tResult.tHitPoint.vX, tResult.tHitPoint.vY, tResult.tHitPoint.vZ);
}

static double ComputerMap_Clamp(double v, double vLow, double vHigh) { return v < vLow ? vLow : v > vHigh ? vHigh : v; }

// The edges count as inside, and without a limit every point does.
static int ComputerMap_IsInLimit(double vX, double vY) {
    const ComputerMapLimit& l = computermap.tLimit;
    if (!l.isSet) return 1;
    return fabs(vX - l.vCentreX) <= l.vHalfSize && fabs(vY - l.vCentreY) <= l.vHalfSize;
}

// Changes x and y only. With the centre at 0 and a half size of 100 m, an x of 130 m becomes 100
// m.
static void ComputerMap_ClampToLimit(void) {
    const ComputerMapLimit& l = computermap.tLimit;
    if (!l.isSet) return;
    computermap.vMapX = ComputerMap_Clamp(computermap.vMapX, l.vCentreX - l.vHalfSize, l.vCentreX + l.vHalfSize);
    computermap.vMapY = ComputerMap_Clamp(computermap.vMapY, l.vCentreY - l.vHalfSize, l.vCentreY + l.vHalfSize);
}

static void ComputerMap_OfferCamera(ComputerMap* m) {
    if (!Game_ptGame) return;
    Vector3d tPosition = {computermap.vMapX, computermap.vMapY, computermap.vMapZ};
    // The candidate carries the current frame's number, which is why the run handler makes a new
    // offer even while the game is paused. It gets the eased tangent rather than the level's own,
    // so a zoom shows as a smooth change.
    Camera_OfferCandidate(&Game_ptGame->tCamera, (int32)Display_GetFrameCount(), &tPosition, &m->tViewMatrix,
                          m->vTanHalfAngle, 1.0f, COMPUTERMAP_CAMERA_SCORE, nullptr, -1.0f, 0);
    Game_ptGame->tCamera.vNear = 1.0f;
}

/*
==============================================================================
INPUT
==============================================================================
*/
static void ComputerMap_NoiseBurst(ComputerMap* m) {
    // Gives 0.95 to just under 1, close to full noise. The count of 15 to 89 ticks is how long the
    // run handler waits before it chooses a new level.
    m->vNoise = 0.95f + 0.05f * (float)(Computer_Random() & 0xFFFF) / 65536.0f;
    m->nNoiseTicks = (int32)(Computer_Random() % 75u) + 15;
    Computer_PlaySound("mapcomp_03");
}

// The first task of a list whose position lies within the squared distance of the point.
static QTask* ComputerMap_FindNear(QTaskList* ptList, const Vector3d* P, double vRange2,
                                   int (*pfPosition)(QTask*, Vector3d*)) {
    // List order decides, not distance. A null list ends the loop at once and gives null, and a
    // task whose pfPosition returns 0 is passed over before q is read.
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        Vector3d q;
        QTask* t = ptList->aptQTask[i];
        if (!pfPosition(t, &q)) continue;
        const double dx = q.vX - P->vX, dy = q.vY - P->vY, dz = q.vZ - P->vZ;
        if (dx * dx + dy * dy + dz * dz <= vRange2) return t;
    }
    return nullptr;
}

// Reads the task as a QObj without a check, so it fits only lists whose tasks begin with one.
static int ComputerMap_PlacedPosition(QTask* ptQTask, Vector3d* ptOut) {
    *ptOut = reinterpret_cast<QObj*>(ptQTask)->tPosition;
    return 1;
}

// A ray from the camera through the zoom point, traced 1000 m. Around the hit point the page
// picks the first human, in single player with select held the first remote mine (set off) and
// the first security camera (whose cone the markers show). A zoom-in that picked neither a mine
// nor a camera glides to the hit point inside the limit; a human picked on a zoom-in, else the
// object hit, is followed when it answers that it may be.
static void ComputerMap_Pick(ComputerMap* m, int isZoomIn, int isSelectHeld) {
    World* ptWorld = ComputerMap_World();
    if (!ptWorld) return;
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    if (m->vZoomPointX < 0.0f || m->vZoomPointX > W || m->vZoomPointY < 0.0f || m->vZoomPointY > H) return;
    // Both axes divide by half the width, which keeps the scale equal across and down. On a 640 by
    // 480 screen at zoom 0 the point (480, 120) gives dx 0.5 and dy -0.375. Through the base
    // matrix that is the ray (0.5, 0.375, -1): the upper half of the screen looks towards greater
    // y.
    const float dx = (m->vZoomPointX - 0.5f * W) / (0.5f * W) * m->vTanHalfAngle;
    const float dy = (m->vZoomPointY - 0.5f * H) / (0.5f * W) * m->vTanHalfAngle;
    Vector3 x, y, z;
    Matrix3_GetColumnX(&x, &m->tViewMatrix);
    Matrix3_GetColumnY(&y, &m->tViewMatrix);
    Matrix3_GetColumnZ(&z, &m->tViewMatrix);
    const double ax = z.vX + dx * x.vX + dy * y.vX, ay = z.vY + dx * x.vY + dy * y.vY, az = z.vZ + dx * x.vZ + dy * y.vZ;
    const double n = sqrt(ax * ax + ay * ay + az * az);
    if (n <= 0.0) return;
    Vector3d s = {computermap.vMapX, computermap.vMapY, computermap.vMapZ};
    // The direction is brought to length 1 first, so the trace is 1000 m long at any slant. In the
    // corner of a 4:3 screen at zoom 0, flat ground 225 m below is met after about 360 m.
    Vector3d e = {s.vX + ax / n * COMPUTERMAP_TRACE_LENGTH, s.vY + ay / n * COMPUTERMAP_TRACE_LENGTH,
                  s.vZ + az / n * COMPUTERMAP_TRACE_LENGTH};
    TraceResult tResult{};
    World_TraceLines(ptWorld, &s, &e, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, COMPUTERMAP_PROBE_MASK);
    const Vector3d& P = tResult.tHitPoint;
    const double vRange2 = (double)m->vTanHalfAngle * COMPUTERMAP_PICK_RANGE2;
    QTask* ptHuman = ComputerMap_FindNear(Human_GetHumanList(), &P, vRange2, ComputerMap_TaskPosition);
    Mine* ptMine = nullptr;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER && isSelectHeld) {
        // The loop ends as soon as ptMine is set, so one pick sets off one mine at most.
        for (int32 i = 0; i < Mine_GetCount() && !ptMine; i++) {
            Mine* c = Mine_Get(i);
            const Vector3d& q = reinterpret_cast<QObj*>(c)->tPosition;
            const double qx = q.vX - P.vX, qy = q.vY - P.vY, qz = q.vZ - P.vZ;
            if (c->isRemoteMine && qx * qx + qy * qy + qz * qz <= vRange2) ptMine = c;
        }
        if (ptMine) Mine_TriggerRemote(ptMine);
    }
    QTask* ptCamera = ComputerMap_FindNear(SCamera_GetLensList(), &P, vRange2, ComputerMap_PlacedPosition);
    // When no camera is in reach the earlier pick stays.
    if (ptCamera) ComputerMap_SetRef(&m->ptPickedCamera, ptCamera);
    if (!tResult.isHit) {
        ComputerMap_StopFollowing();
        return;
    }
    // A point outside the limit is refused: the clamp could hold the camera short of it, and the
    // glide would then not end.
    if (!ptMine && !ptCamera && isZoomIn && ComputerMap_IsInLimit(P.vX, P.vY)) {
        computermap.avGlide[0] = P.vX;
        computermap.avGlide[1] = P.vY;
        computermap.avGlide[2] = P.vZ;
    }
    // On a zoom-in a human merely near the point is enough; on a drag start only the object the
    // ray itself hit counts.
    QTask* ptCandidate = ptHuman && isZoomIn ? ptHuman : tResult.ptHitTask;
    ComputerMap_StopFollowing();
    if (ptCandidate && computermap.eFollow < QTASK_MAX_EVENTS && Human_From(ptCandidate)) {
        // The handler answers through this byte. It starts at 0, so a task that gives no answer is
        // not followed.
        uint8 isFollow = 0;
        QTask_TriggerOptionalQTaskEvent(ptCandidate, computermap.eFollow, &isFollow);
        if (isFollow) m->ptFollowRef = QTaskRef_New(ptCandidate, __FILE__, __LINE__);
    }
}

static void ComputerMap_Input(ComputerMap* m) {
    ComputerMenu* ptMenu = ComputerMenu_Get();
    const ComputerMenuInput* in = ComputerMenu_GetInput();
    // Scales keys and dragging to the zoom. At zoom 0 the factor is 1 and a key moves 6.67 m a
    // tick; at the closest zoom it is about 0.059, or 0.39 m. The power below 1 shrinks the step
    // less than the view, so the picture scrolls faster the closer it is.
    const float t = powf(m->vTanHalfAngle, 0.7f);
    int isMoving = 0;
    if (in->isCtrlHeld) {
        const float vStep = COMPUTERMAP_KEY_STEP * t;
        if (in->isUpHeld) computermap.vMapY += vStep, isMoving = 1;
        if (in->isDownHeld) computermap.vMapY -= vStep, isMoving = 1;
        if (in->isLeftKeyHeld) computermap.vMapX -= vStep, isMoving = 1;
        if (in->isRightKeyHeld) computermap.vMapX += vStep, isMoving = 1;
        // A follow left on would set the glide target again and pull the camera back.
        if (isMoving) ComputerMap_StopFollowing();
    }
    const int isOverItem = Computer_IsItemUnderPointer();
    int isDragStart = 0;
    if (ptMenu && in->isLeftHeld && !isOverItem) {
        // isDragging lets the zoom point and the pick happen once per drag instead of on each tick
        // the button is held. Passing over an item ends the drag, so leaving the item with the
        // button still down starts a new one.
        if (!ptMenu->isDragging) {
            ptMenu->isDragging = 1;
            m->vZoomPointX = ptMenu->vCursorX;
            m->vZoomPointY = ptMenu->vCursorY;
            isDragStart = 1;
        }
        const float mx = ComputerMenu_GetMoveX(), my = ComputerMenu_GetMoveY();
        // The minus sign moves the camera left when the pointer goes right, so the ground goes
        // along with the pointer.
        computermap.vMapX += -mx * COMPUTERMAP_DRAG_SCALE * t;
        computermap.vMapY += my * COMPUTERMAP_DRAG_SCALE * t;
        if (mx != 0.0f || my != 0.0f) isMoving = 1;
        ComputerMap_StopFollowing();
    } else if (ptMenu) {
        ptMenu->isDragging = 0;
    }
    const int32 nPressed = ComputerMenu_GetPressed();
    int isZoomIn = (in->nPlayerButtons & 0x2000000) != 0, isZoomOut = (in->nPlayerButtons & 0x4000000) != 0;
    if ((nPressed & MENUITEM_INPUT_SELECT) && !isOverItem) {
        // The first press starts the timer and a second one while it runs becomes a zoom-in. The
        // timer already loses one at the end of the first tick, so the second press must come at
        // most COMPUTERMAP_DOUBLE_CLICK_TICKS - 1 ticks later.
        if (m->nSelectTimer == 0) m->nSelectTimer = COMPUTERMAP_DOUBLE_CLICK_TICKS;
        else m->nSelectTimer = 0, isZoomIn = 1;
    }
    if ((nPressed & MENUITEM_INPUT_SECOND) && !isOverItem) {
        // The same double click on the second button zooms out, with a timer of its own so that
        // one press of each button does not add up to a double click.
        if (m->nBackTimer == 0) m->nBackTimer = COMPUTERMAP_DOUBLE_CLICK_TICKS;
        else m->nBackTimer = 0, isZoomOut = 1;
    }
    if (QTask* ptCentreOn = in->isHomePressed ? ComputerMap_GetCentreOn() : nullptr) {
        Vector3d p;
        for (double& v : computermap.avSaved) v = 0.0;
        if (ComputerMap_TaskPosition(ptCentreOn, &p)) ComputerMap_CentreOn(p.vX, p.vY, p.vZ);
    }
    // Follow, then glide.
    if (m->ptFollowRef) {
        QTask* ptFollowed = static_cast<QTask*>(QReference_GetObjectOrNull(m->ptFollowRef));
        Vector3d p;
        // The target is written anew each tick before the glide is tested, so the camera trails a
        // walking human. When he is gone the glide goes too, and the camera stops where it is.
        if (ptFollowed && ComputerMap_TaskPosition(ptFollowed, &p)) {
            computermap.avGlide[0] = p.vX, computermap.avGlide[1] = p.vY, computermap.avGlide[2] = p.vZ;
        } else {
            ComputerMap_StopFollowing();
            ComputerMap_DropGlide();
        }
    }
    if (ComputerMap_HasGlide()) {
        const double gx = computermap.avGlide[0] - computermap.vMapX, gy = computermap.avGlide[1] - computermap.vMapY;
        // Only x and y are compared and moved, since the height comes from the ground probe. Each
        // tick covers a third of what is left: 90 m becomes 60, 40, 26.7 and falls within 0.1 m
        // after 17 steps.
        if (fabs(gx) <= COMPUTERMAP_GLIDE_DONE && fabs(gy) <= COMPUTERMAP_GLIDE_DONE) {
            ComputerMap_DropGlide();
        } else {
            computermap.vMapX += gx / 3.0;
            computermap.vMapY += gy / 3.0;
            isMoving = 1;
        }
    }
    // Keeps the bits that were not set last tick, so a held button zooms once. With 0x100 last
    // tick and 0x300 now, only 0x200 is new and the map zooms out.
    const uint32 nNewButtons = in->nMouseButtons & ~m->nLastMouseButtons;
    if (nNewButtons & 0x100) isZoomIn = 1;
    if (nNewButtons & 0x200) isZoomOut = 1;
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    // Zoom-in is tested first and wins when both are asked for in one tick. The cursor's place is
    // stored before the cursor is centred, because the pick below sends its ray through it. At the
    // closest level the zoom stays, but the pick still runs.
    if (isZoomIn) {
        if (ptMenu) {
            m->vZoomPointX = ptMenu->vCursorX;
            m->vZoomPointY = ptMenu->vCursorY;
            ptMenu->vCursorX = 0.5f * W;
            ptMenu->vCursorY = 0.5f * H;
        }
        if (computermap.nZoomLevel < COMPUTERMAP_ZOOM_LEVELS - 1) {
            computermap.nZoomLevel++;
            ComputerMap_NoiseBurst(m);
        }
    } else if (isZoomOut && computermap.nZoomLevel > 0) {
        computermap.nZoomLevel--;
        ComputerMap_NoiseBurst(m);
        if (ptMenu) ptMenu->vCursorX = 0.5f * W, ptMenu->vCursorY = 0.5f * H;
    }
    const float vTarget = tanf(computermap_avHalfAngle[computermap.nZoomLevel]);
    // Closes a third of the gap each tick. From zoom 0 to 1 the tangent goes from 1 to about
    // 0.756, then 0.593, towards 0.268.
    m->vTanHalfAngle += (vTarget - m->vTanHalfAngle) / 3.0f;
    if (m->nSelectTimer > 0) m->nSelectTimer--;
    if (m->nBackTimer > 0) m->nBackTimer--;
    // Has to follow the code that stores the zoom point. A drag start implies that the button is
    // held, so it can set off a mine without any zoom.
    if (isZoomIn || isDragStart) ComputerMap_Pick(m, isZoomIn, in->isLeftHeld);
    if (isMoving && !m->ptMoveSoundRef) {
        // The scrolling sound plays while the map moves; the sound system keeps no task for it
        // here, so the page only marks that it plays.
        Computer_PlaySound("mapcomp_04");
    }
    m->isMoving = (uint8)isMoving;
    // Stored last, as the next tick's new buttons are found by comparing with it.
    m->nLastMouseButtons = in->nMouseButtons;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
// The level's markers: the groups of the map's drawing pass, over the map camera's view. The
// highlights and cameras find their sprites among the map computer's.
#define COMPUTERMAP_MARKER_GROUPS \
    (COMPUTEROBJECT_HUMANS | COMPUTEROBJECT_VEHICLES | COMPUTEROBJECT_HILIGHTS | COMPUTEROBJECT_CAMERAS | COMPUTEROBJECT_NOTIFY)

// Turns "compass" into "COMPUTER:compass.spr". Prefix and ending take 13 characters, so a name of
// more than 50 is cut short.
static const Font* ComputerMap_MarkerSprite(const char* zName) {
    char z[64];
    snprintf(z, sizeof(z), "COMPUTER:%s.spr", zName);
    return Computer_GetSprite(z);
}

// A map object's label: its text key in the profile's language, with the map's label font from
// the point the markers give (10 pixels right of the object's ground point), in text colour 0.
static void ComputerMap_WriteLabel(const char* zKey, float vX, float vY, float vZ) {
    Computer_DrawTextPage(0, vY, vX, vZ, COMPUTERMAP_LABEL_WIDTH, Language_GetText(zKey), Computer_GetFont(4));
}

static void ComputerMap_DrawMarkers(ComputerMap* m) {
    if (!m->ptMarkers) return;
    const Vector3d tOrigin = {computermap.vMapX, computermap.vMapY, computermap.vMapZ};
    ComputerDrawRecord r{};
    // Points at a local, so the record is good only for the length of this pass.
    r.ptOrigin = &tOrigin;
    r.ptAxes = &m->tViewMatrix;
    r.vZoom = m->vTanHalfAngle;
    r.nDetail = computermap.nZoomLevel;
    r.vScreenWidth = Computer_ScreenWidth();
    r.vScreenHeight = Computer_ScreenHeight();
    r.ptPickedCamera = ComputerMap_GetPickedCamera();
    ComputerObject_DrawPass(reinterpret_cast<ComputerObject*>(m->ptMarkers)->bGroups, &r);
}

static void ComputerMap_CreateHandler(QTask* ptQTask, void*) {
    ComputerMap* m = Map_Of(ptQTask);
    computermap.ptCurrent = m;
    Matrix3_Identity(&m->tBaseMatrix);
    // The view looks along z, straight down, with x to the right of the screen and y towards its
    // bottom, hence the minus on y. The x axis crossed with y gives z, so the matrix turns the
    // view without mirroring it.
    const Vector3 x = {1.0f, 0.0f, 0.0f}, y = {0.0f, -1.0f, 0.0f}, z = {0.0f, 0.0f, -1.0f};
    Matrix3_SetColumnX(&m->tBaseMatrix, &x);
    Matrix3_SetColumnY(&m->tBaseMatrix, &y);
    Matrix3_SetColumnZ(&m->tBaseMatrix, &z);
    m->tViewMatrix = m->tBaseMatrix;
    const int isSaved = computermap.avSaved[0] != 0.0 || computermap.avSaved[1] != 0.0 || computermap.avSaved[2] != 0.0;
    // A saved position wins over the centre task, which only serves when nothing is saved. The
    // centre task is dropped in either case, so it counts for one opening of the page.
    if (QTask* ptCentreOn = ComputerMap_GetCentreOn()) {
        Vector3d p;
        if (isSaved) ComputerMap_SetPosition(computermap.avSaved[0], computermap.avSaved[1], computermap.avSaved[2]);
        else if (ComputerMap_TaskPosition(ptCentreOn, &p)) ComputerMap_CentreOn(p.vX, p.vY, p.vZ);
        ComputerMap_SetCentreOn(nullptr);
    } else if (isSaved) {
        ComputerMap_SetPosition(computermap.avSaved[0], computermap.avSaved[1], computermap.avSaved[2]);
    }
    m->vTanHalfAngle = tanf(computermap_avHalfAngle[computermap.nZoomLevel]);
    ComputerMap_OfferCamera(m);
    m->nSelectTimer = m->nBackTimer = 0;
    // Opens on full noise, which fades out in 30 ticks. The count of 60 then leaves about as long
    // a clear picture before the run handler chooses a new level.
    m->vNoise = 1.0f;
    m->nNoiseTicks = 60;
    Computer_DrawScreenFrame(ptQTask, nullptr, nullptr, COMPUTER_PAGE_MAP);
    // These must be null before ComputerMap_SetRef or ComputerMap_StopFollowing sees them, since
    // both release any pointer that is not null.
    m->ptFollowRef = m->ptMoveSoundRef = nullptr;
    m->ptPickedCamera = nullptr;
    if (QTask* ptPlayer = ComputerMap_RefTask(computermap.ptPlayerView)) m->ptFollowRef = QTaskRef_New(ptPlayer, __FILE__, __LINE__);
    m->nLastMouseButtons = 0;
    // The level's limit square, when it defines one (without one the map keeps what it was given).
    ComputerMapLimit tLimit{};
    if (DefineComputerLimit_Get(&tLimit.vCentreX, &tLimit.vCentreY, &tLimit.vHalfSize)) {
        tLimit.isSet = 1;
        ComputerMap_SetLimit(&tLimit);
    }
    ComputerObject_SetSpriteLookup(ComputerMap_MarkerSprite);
    ComputerObject_SetLabelWriter(ComputerMap_WriteLabel);
    // Without a registered marker type the page works with no markers, and ComputerMap_DrawMarkers
    // returns on the null. Made as a child, the task goes with the page's other children.
    m->ptMarkers = ComputerObject_GetTaskType() != QTASK_TYPE_UNDEFINED
                       ? ComputerObject_New(ptQTask, COMPUTERMAP_MARKER_GROUPS)
                       : nullptr;
}

static void ComputerMap_RunHandler(QTask* ptQTask) {
    ComputerMap* m = Map_Of(ptQTask);
    // Input, glide, noise and the children all stand still in a pause; only the last camera is
    // offered again.
    if (Game_IsPaused()) {
        ComputerMap_OfferCamera(m);
        return;
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    ComputerMap_Input(m);
    ComputerMap_KeepAboveGround();
    ComputerMap_ClampToLimit();
    // Comes after the clamp, so a position that input has put outside the limit is not shown even
    // for one tick.
    ComputerMap_OfferCamera(m);
    // A thirtieth a tick: full noise is gone after 30 ticks.
    m->vNoise -= 0.033333335f;
    if (m->vNoise < 0.0f) m->vNoise = 0.0f;
    if (m->nNoiseTicks <= 0) {
        // A fresh flicker of 0.1 to just under 0.5, which fades in 3 to 15 ticks. The next one
        // comes after a wait of 15 to 89 ticks.
        m->vNoise = 0.1f + 0.4f * (float)(Computer_Random() & 0xFFFF) / 65536.0f;
        m->nNoiseTicks = (int32)(Computer_Random() % 75u) + 15;
    } else {
        m->nNoiseTicks--;
    }
}

static void ComputerMap_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerMap* m = Map_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    // The layout is written for 640 by 480 and stretched to the screen: at 1280 by 960 the compass
    // stands at (1040, 100).
    const float sx = W / 640.0f, sy = H / 480.0f;
    if (m->vNoise > 0.0f)
        Draw2D_RectZW(0.0f, 0.0f, W, H, 64.0f, 96.0f, 64.0f, m->vNoise * 0.5f, 3.0f, 0x80000 | COMPUTER_STRIPS, 0);
    if (const Font* ptCompass = Computer_GetSprite("COMPUTER:compass.spr")) {
        const FontGlyph* g = Font_GetGlyph(ptCompass, 0);
        const float w = g ? (float)g->nWidth * sx : 0.0f, h = g ? (float)g->nHeight * sy : 0.0f;
        const float x = 520.0f * sx, y = 50.0f * sy;
        Draw2D_SpriteQuadZW(ptCompass, x, y, x + w, y, x, y + h, x + w, y + h, 128.0f, 128.0f, 128.0f, 1.0f,
                            COMPUTER_TEXT_DEPTH, 0, 0x1080000 | COMPUTER_STRIPS, 0);
    }
    ComputerMap_DrawMarkers(m);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void ComputerMap_DeleteHandler(QTask* ptQTask) {
    ComputerMap* m = Map_Of(ptQTask);
    // The markers are a child, so their pointer is dead after this and is cleared on the next
    // line.
    QTask_DeleteChildren(ptQTask);
    m->ptMarkers = nullptr;
    // The marker code holds these two functions outside the page, so they are taken back when the
    // page goes.
    ComputerObject_SetSpriteLookup(nullptr);
    ComputerObject_SetLabelWriter(nullptr);
    if (m->ptFollowRef) QReference_DeleteAndClear(&m->ptFollowRef, &QTask_tQTaskRefMemPool);
    ComputerMap_SetRef(&m->ptPickedCamera, nullptr);
    // Kept with its height for the next page to restore. Module state holds it, as the page itself
    // is about to go.
    computermap.avSaved[0] = computermap.vMapX;
    computermap.avSaved[1] = computermap.vMapY;
    computermap.avSaved[2] = computermap.vMapZ;
    // A newer page may already have taken this place, and must keep it.
    if (computermap.ptCurrent == m) computermap.ptCurrent = nullptr;
    if (ComputerMenu* ptMenu = ComputerMenu_Get()) ptMenu->isDragging = 0;
}

static const PlayerHandsSlots computermap_tHands = [] {
    // The braces zero the table, so the slots not named here stay null.
    PlayerHandsSlots t{};
    t.pfFollowWithMap = ComputerMap_FollowPlayerView;
    return t;
}();

void ComputerMap_RegisterTaskType(void) {
    computermap.eType = QTaskType_New("ComputerMap", (int32)sizeof(ComputerMap), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, ComputerMap_CreateHandler},
        {QTASK_EVENT_RUN, ComputerMap_RunHandler},
        {QTASK_EVENT_DELETE, ComputerMap_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerMap_DrawHandler},
    };
    QTASK_LINK_HANDLERS(computermap.eType, atHandlers);
    computermap.eFollow = QTask_NewQTaskEvent(QTask_GetBaseType(), "ComputerMapFollowQTask");
    // The answer can be linked only once the human type exists, so humans have to be registered
    // before the map for a pick to start a follow.
    if (Human_GetTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(Human_GetTaskType(), computermap.eFollow, HumanAnswers_MapFollow, __FILE__, __LINE__);
    Script_RegisterShortVariable("Computer_nZoomLevel", &computermap.nZoomLevel);
    ComputerMap_Reset();
    PlayerHands_InstallSlots(&computermap_tHands);
}

void ComputerMap_UnregisterTaskType(void) {
    // Releases the module's two references and clears the saved position, so nothing carries over
    // to a later registration.
    ComputerMap_Reset();
    PlayerHands_RemoveSlots(&computermap_tHands);
    Script_UnregisterSymbol("Computer_nZoomLevel");
    // Linking a null handler takes the humans' answer off the event, which has to happen before
    // the event is deleted.
    const QTaskEventHandler pfNone = nullptr;
    if (Human_GetTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(Human_GetTaskType(), computermap.eFollow, pfNone, __FILE__, __LINE__);
    QTask_DeleteEvent(computermap.eFollow);
    // This value fails the range test in ComputerMap_Pick, so the deleted event is not triggered.
    computermap.eFollow = QTASK_MAX_EVENTS;
    QTaskType_Delete(computermap.eType);
    computermap.eType = QTASK_TYPE_UNDEFINED;
}

QTask* ComputerMap_New(QTask* ptParent) { return QTask_New(ptParent, computermap.eType, nullptr, __FILE__, __LINE__); }
