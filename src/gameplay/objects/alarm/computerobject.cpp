// The map computer's level side: the drawing pass, the marker functions, the designers'
// highlights and the map's limit.
#include "gameplay/objects/alarm/computerobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/editorrigidobj.h"
#include "world/modelobj.h"
#include "world/physics/vehicle.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// The two flag sets differ in one bit, 0x8, which goes with the sprite quads of
// ComputerObject_DrawCameraCone; marker sprites and box outlines use the set without it.
#define COMPUTEROBJECT_FLAGS 0x400C0000u
#define COMPUTEROBJECT_QUAD_FLAGS 0x400C0008u

// The index is the marker number taken by ComputerHilight_SetMarkerName, so reordering the names
// changes which sprite a number picks. A highlight's sprite name must equal one of these exactly,
// or it gets no sprite.
const char* const ComputerObject_azMarkerSprites[COMPUTEROBJECT_MARKER_SPRITES] = {
    "h_player", "h_guard", "h_camera", "h_computer", "h_cabinet", "h_mine", "h_0",         "h_1",         "h_2",
    "h_3",      "h_4",     "h_5",      "h_6",        "h_7",       "h_8",    "h_9",         "h_sentrygun", "h_scamera1",
    "h_scamera2", "h_b"};

// Red, green and blue on a 0 to 255 scale, indexed by eColour. Read it through
// ComputerObject_GetColour, which does the range check.
static const float computerobject_aavColour[COMPUTEROBJECT_COLOURS][3] = {
    {255, 0, 0}, {255, 255, 0}, {0, 200, 0}, {64, 255, 64}, {0, 0, 255}, {102, 153, 255}};

/*
==============================================================================
DRAW TARGET
==============================================================================
*/
static void ComputerObject_RendererSpriteRect(const Font* f, int32 nFrame, float x, float y, float r, float g, float b,
                                              float a, float z, uint32 nFlags) {
    // A marker whose sprite could not be found arrives here as null and draws nothing. Note the
    // order: alpha comes before the depth in the draw target's signature but after the flags in
    // Draw2D's.
    if (f) Draw2D_SpriteRect(nFrame, f, x, y, r, g, b, 1.0f, z, nFlags, a, -1);
}
static void ComputerObject_RendererPolyline(int32 n, const float* av, float x, float y, float z, float r, float g,
                                            float b, float a, float vAngle, float sx, float sy, uint32 nFlags) {
    Draw2D_Polyline(n, av, x, y, z, r, g, b, a, 1.0f, vAngle, sx, sy, nFlags, -1);
}
static void ComputerObject_RendererQuad(const Font* f, const float* c, float r, float g, float b, float a, float z,
                                        uint32 nFlags) {
    // c holds four x,y pairs, and the one colour and alpha are repeated for each corner. A null
    // sprite is dropped here, whereas the triangle below passes null on purpose to get a plain
    // coloured shape.
    if (f)
        Draw2D_SpriteQuadColours(f, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], r, g, b, r, g, b, r, g, b, r, g, b,
                                 a, a, a, a, z, 0, nFlags, -1);
}
static void ComputerObject_RendererTriangle(const float* av, float z, uint32 nFlags) {
    // A flat dark-blue triangle: a degenerate quad of the two last corners.
    Draw2D_SpriteQuadColours(nullptr, av[0], av[1], av[2], av[3], av[4], av[5], av[4], av[5], 0, 0, 0.35f, 0, 0,
                             0.35f, 0, 0, 0.35f, 0, 0, 0.35f, 1, 1, 1, 1, z, 0, nFlags, -1);
}
// Declared ahead because of a ring of needs: the table below takes this function's address, the
// state's ptTarget starts as that table, and the function's body reads the state.
static void ComputerObject_RendererLabel(const char* zKey, float x, float y, float z);

// The default target. The entries are positional, so they must stay in the order of
// ComputerDrawTarget's members.
static const ComputerDrawTarget computerobject_tRenderer = {ComputerObject_RendererSpriteRect,
                                                            ComputerObject_RendererPolyline, ComputerObject_RendererQuad,
                                                            ComputerObject_RendererTriangle, ComputerObject_RendererLabel};

// State shared by the three task types of this file: the computer object, the highlights and the
// limit. The types read as undefined until they are registered, and an event equal to
// QTASK_MAX_EVENTS has not been created yet.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eHilight = QTASK_TYPE_UNDEFINED;
    uint16 eLimit = QTASK_TYPE_UNDEFINED;
    uint16 eDraw = QTASK_MAX_EVENTS;
    uint16 eCone = QTASK_MAX_EVENTS;
    ParamList* ptHilightList = nullptr;
    ParamList* ptLimitList = nullptr;
    // Made by ComputerHilight_RegisterTaskType and freed by its unregister function; null outside
    // that span, which the readers here test for. Highlights add and remove themselves.
    QTaskList* ptHilights = nullptr;
    // The limit task created last, not owned; its delete handler clears it.
    QTask* ptLimit = nullptr;
    const ComputerDrawTarget* ptTarget = &computerobject_tRenderer;
    ComputerSpriteLookup pfLookup = nullptr;
    ComputerLabelWriter pfLabel = nullptr;
    GameSprite* ptTriangle = nullptr;
    GameSprite* ptDiamond = nullptr;
} computerobject;

// Null brings back the renderer, so ptTarget is never null and the drawing functions call through
// it without a test.
void ComputerObject_SetDrawTarget(const ComputerDrawTarget* t) {
    computerobject.ptTarget = t ? t : &computerobject_tRenderer;
}
const ComputerDrawTarget* ComputerObject_GetDrawTarget(void) { return computerobject.ptTarget; }
// Set this before highlights take in their parameters: they look their sprite up once and keep the
// result, so a lookup installed later does not reach them until their data is updated again.
void ComputerObject_SetSpriteLookup(ComputerSpriteLookup pf) { computerobject.pfLookup = pf; }
void ComputerObject_SetLabelWriter(ComputerLabelWriter pf) { computerobject.pfLabel = pf; }
static void ComputerObject_RendererLabel(const char* zKey, float x, float y, float z) {
    if (computerobject.pfLabel) computerobject.pfLabel(zKey, x, y, z);
}
// Null when no lookup is installed or no name is given; ComputerObject_DrawMarker takes a null
// sprite as nothing to draw.
const Font* ComputerObject_GetMarkerSprite(const char* zName) {
    return computerobject.pfLookup && zName ? computerobject.pfLookup(zName) : nullptr;
}
const Font* ComputerObject_GetMapSprite(int32 eWhich) {
    return ComputerObject_GetMarkerSprite(eWhich == COMPUTEROBJECT_SPRITE_CAMERA_ON ? "h_scamera1" : "h_scamera2");
}

uint16 ComputerObject_GetTaskType(void) { return computerobject.eType; }
// Creates the event on first use, so the registration functions may ask for it in whichever order
// they run. After ComputerObject_UnregisterTaskType the next call creates a new one, so don't keep
// the number across that.
uint16 ComputerObject_GetDrawEvent(void) {
    if (computerobject.eDraw == QTASK_MAX_EVENTS)
        computerobject.eDraw = QTask_NewQTaskEvent(QTask_GetBaseType(), "DrawComputerObject");
    return computerobject.eDraw;
}
uint16 ComputerObject_GetConeEvent(void) {
    if (computerobject.eCone == QTASK_MAX_EVENTS)
        computerobject.eCone = QTask_NewQTaskEvent(QTask_GetBaseType(), "DrawCameraCone");
    return computerobject.eCone;
}

// Returns 0 and leaves av alone for a colour outside the table. This is how an unknown colour
// name, turned into -1 by ComputerHilight_ConstantValue, ends up drawing no shape.
int ComputerObject_GetColour(int32 eColour, float* av) {
    if (eColour < 0 || eColour >= COMPUTEROBJECT_COLOURS) return 0;
    for (int32 i = 0; i < 3; i++) av[i] = computerobject_aavColour[eColour][i];
    return 1;
}

/*
==============================================================================
MAP FRAME
==============================================================================
*/
void ComputerObject_ToMapFrame(const ComputerDrawRecord* r, const Vector3d* p, float* av) {
    // The origin is subtracted in double and only the small rotated result is narrowed to float;
    // narrowing large world coordinates first would make the markers jitter.
    const double d[3] = {p->vX - r->ptOrigin->vX, p->vY - r->ptOrigin->vY, p->vZ - r->ptOrigin->vZ};
    const float* m = r->ptAxes->avM;
    for (int32 i = 0; i < 3; i++) av[i] = (float)(d[0] * m[i] + d[1] * m[3 + i] + d[2] * m[6 + i]);
}

// Perspective projection of a map-frame point to pixels. With a 640 by 480 screen, zoom 1 and
// depth 1000, s is 320 / 1000 = 0.32, so (500, -250) lands at x = 320 + 160 = 480 and y = 240 - 80
// = 160.
void ComputerObject_MapProject(const ComputerDrawRecord* r, const float* p, int isClamp, float* px, float* py) {
    const float W = r->vScreenWidth, H = r->vScreenHeight;
    // A floor of 1 on the depth keeps the division finite and stops a point behind the viewer from
    // being mirrored through the screen centre.
    const float vDepth = p[2] < 1.0f ? 1.0f : p[2];
    const float s = (W * 0.5f) / (vDepth * r->vZoom);
    float x = W * 0.5f + s * p[0];
    // The extra factor corrects for screens that are not 4:3. It is 1 at 640 by 480 and 2880 /
    // 3840 = 0.75 at 1280 by 720.
    float y = H * 0.5f + s * (H * 4.0f / (W * 3.0f)) * p[1];
    // Clamping holds an off-map marker at the edge of the map area instead of losing it. At 640 by
    // 480 that area is x 96 to 544 and y 48 to 384, with a wider margin at the bottom than at the
    // top.
    if (isClamp) {
        x = x < 0.15f * W ? 0.15f * W : x > 0.85f * W ? 0.85f * W : x;
        y = y < 0.1f * H ? 0.1f * H : y > 0.8f * H ? 0.8f * H : y;
    }
    *px = x;
    *py = y;
}

// Gives the raw projection: no clamping to the map area and no floor on the depth. The caller has
// to look at *pz, since a negative depth flips the point about the screen centre.
void ComputerObject_WorldToMap(const ComputerDrawRecord* r, const Vector3d* p, float* px, float* py, float* pz) {
    const double d[3] = {p->vX - r->ptOrigin->vX, p->vY - r->ptOrigin->vY, p->vZ - r->ptOrigin->vZ};
    const float* m = r->ptAxes->avM;
    const float a = (float)(d[0] * m[0] + d[1] * m[1] + d[2] * m[2]);
    const float b = (float)(d[0] * m[3] + d[1] * m[4] + d[2] * m[5]);
    const float vDepth = (float)(d[0] * m[6] + d[1] * m[7] + d[2] * m[8]);
    const float W = r->vScreenWidth, H = r->vScreenHeight;
    const float s = (W * 0.5f) / (vDepth * r->vZoom);
    *px = W * 0.5f + s * a;
    *py = H * 0.5f + s * (H * 4.0f / (W * 3.0f)) * b;
    *pz = vDepth;
}

// Drops the object's position onto the world with a vertical trace, so that markers and labels sit
// on the surface. At 4096 units a metre it runs from 500 m above to 100 m below. With no world or
// no hit the position itself is returned.
Vector3d ComputerObject_GroundPoint(const ComputerDrawRecord* r) {
    const Vector3d P = *r->ptPosition;
    World* w = World_ptCurrentWorld;
    if (!w) return P;
    const Vector3d A = {P.vX, P.vY, P.vZ + 2048000.0}, B = {P.vX, P.vY, P.vZ - 409600.0};
    TraceResult t{};
    World_TraceLines(w, &A, &B, &t, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    return t.isHit ? t.tHitPoint : P;
}

/*
==============================================================================
MARKERS
==============================================================================
*/
void ComputerObject_DrawMarker(ComputerDrawRecord* r) {
    // Each of the three drawing functions checks the record for what it needs, so a handler can
    // call all three and get just the parts that were filled in.
    if (!r->ptSprite || !r->ptPosition) return;
    const Vector3d G = ComputerObject_GroundPoint(r);
    float av[3], x, y;
    ComputerObject_ToMapFrame(r, &G, av);
    ComputerObject_MapProject(r, av, 1, &x, &y);
    // The tint is fixed; the record's eColour affects the shape drawn by
    // ComputerObject_DrawCameraCone and not this sprite.
    computerobject.ptTarget->pfSpriteRect(r->ptSprite, 0, x, y, 51.0f, 76.5f, 127.5f, 1.0f, COMPUTEROBJECT_DEPTH,
                                          COMPUTEROBJECT_FLAGS);
}

// Draws the record's shape at the object's own position, without the ground trace, turned to its
// heading: an outline for MARKER_BOX, a pulsing sprite for the triangles and the diamond. An
// unknown shape or colour draws nothing.
void ComputerObject_DrawCameraCone(ComputerDrawRecord* r) {
    float rgb[3];
    if (r->eShape == MARKER_NONE || !r->ptPosition || !ComputerObject_GetColour(r->eColour, rgb)) return;
    const float vSize = r->vSize < COMPUTEROBJECT_MIN_SIZE ? COMPUTEROBJECT_MIN_SIZE : r->vSize;
    float av[3], x, y;
    ComputerObject_ToMapFrame(r, r->ptPosition, av);
    ComputerObject_MapProject(r, av, 1, &x, &y);
    // The size on screen shrinks with depth: a vSize of 4096 at depth 40960 with a scale of 320
    // gives 32 pixels. Without an active context, half the screen stands in for the scale.
    const TransContext* t = TransContext_GetActive();
    const float vScaleX = t ? t->vScaleX : r->vScreenWidth * 0.5f, vScaleY = t ? t->vScaleY : r->vScreenHeight * 0.5f;
    const float vDepth = av[2] < 1.0f ? 1.0f : av[2];
    const float sx = vSize * vScaleX / vDepth, sy = vSize * vScaleY / vDepth;
    float a = 0, b = 0, h = 0;
    // Of the three angles only the heading h is used, as the map is seen from above. Without an
    // orientation it stays 0.
    if (r->ptOrientation) Math_MatrixToAngles(r->ptOrientation, &a, &b, &h);
    if (r->eShape == MARKER_BOX) {
        // Five points for four corners: the first is repeated to close the outline. The unit
        // square is scaled by sx and sy.
        static const float avBox[10] = {-1, -1, 1, -1, 1, 1, -1, 1, -1, -1};
        computerobject.ptTarget->pfPolyline(5, avBox, x, y, COMPUTEROBJECT_DEPTH, rgb[0], rgb[1], rgb[2], 0.75f, -h, sx,
                                            sy, COMPUTEROBJECT_FLAGS);
        return;
    }
    // The range test relies on the triangle, large triangle and diamond constants being numbered
    // in sequence; a new shape placed between them would be drawn with the triangle sprite.
    if (r->eShape < MARKER_TRIANGLE || r->eShape > MARKER_DIAMOND) return;
    const GameSprite* s = r->eShape == MARKER_DIAMOND ? computerobject.ptDiamond : computerobject.ptTriangle;
    // Pulls the half-size a tenth of the way towards 128, which keeps distant markers readable:
    // 228 becomes 218, 28 becomes 38, and even 0 leaves 12.8.
    float ha = 128.0f + 0.9f * (sx - 128.0f), hb = 128.0f + 0.9f * (sy - 128.0f);
    if (r->eShape == MARKER_LARGE_TRIANGLE) {
        ha *= 1.5f;
        hb *= 1.5f;
    }
    const float sh = sinf(h), ch = cosf(h);
    // The quad's centre is moved a third of its half-height back along its own axis. With heading
    // 0 and hb 120 it goes up 40 pixels, so the quad spans y - 160 to y + 80.
    const float cx = x - hb / 3.0f * sh, cy = y - hb / 3.0f * ch;
    const float u[2] = {ch, -sh}, v[2] = {sh, ch};
    // Corners go row by row, not round the edge: the two on the -v side, then the two on the +v
    // side, each with -u before +u.
    const float c[8] = {cx - ha * u[0] - hb * v[0], cy - ha * u[1] - hb * v[1], cx + ha * u[0] - hb * v[0],
                        cy + ha * u[1] - hb * v[1], cx - ha * u[0] + hb * v[0], cy - ha * u[1] + hb * v[1],
                        cx + ha * u[0] + hb * v[0], cy + ha * u[1] + hb * v[1]};
    // Alpha swings between 0.3 and 0.7, one full pulse taking about 63 ticks.
    const float vPulse = 0.5f + 0.2f * sinf(0.1f * (float)Flow_GetTicks());
    computerobject.ptTarget->pfSpriteQuad(s ? s->ptFont : nullptr, c, rgb[0] * 0.5f, rgb[1] * 0.5f, rgb[2] * 0.5f,
                                          vPulse, COMPUTEROBJECT_DEPTH, COMPUTEROBJECT_QUAD_FLAGS);
}

void ComputerObject_DrawLabel(ComputerDrawRecord* r) {
    // Detail 1 shows the title, 2 and above the info text, and 0 neither.
    const char* z = r->nDetail == 1 ? r->zTitle : r->nDetail >= 2 ? r->zInfo : nullptr;
    if (!z || !z[0] || !r->ptPosition) return;
    // The same ground point and projection as ComputerObject_DrawMarker, so the label stays 10
    // pixels to the right of the sprite, also when both are held at the map's edge.
    const Vector3d G = ComputerObject_GroundPoint(r);
    float av[3], x, y;
    ComputerObject_ToMapFrame(r, &G, av);
    ComputerObject_MapProject(r, av, 1, &x, &y);
    computerobject.ptTarget->pfLabel(z, x + 10.0f, y, COMPUTEROBJECT_DEPTH);
}

// A rigid object's own marker: its position, orientation and size, then the three functions.
static void ComputerObject_RigidHandler(QTask* ptQTask, void* pxContext) {
    // Adds only the object's whereabouts; what to draw comes from whoever sent the record.
    // ComputerObject_DrawPass clears sprite, shape and texts, so an object reached straight from
    // one of its lists shows nothing, while one reached through a highlight shows that highlight's
    // marker.
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    RigidDynCubeObj* o = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    r->ptPosition = &o->tModelObj.tDynCubeObj.tQObj.tPosition;
    r->ptOrientation = &o->tModelObj.tOrientation;
    r->vSize = RigidDynCubeObj_GetRadius(o);
    ComputerObject_DrawMarker(r);
    ComputerObject_DrawCameraCone(r);
    ComputerObject_DrawLabel(r);
}

static void ComputerObject_VehicleHandler(QTask* ptQTask, void* pxContext) {
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    RigidDynCubeObj* o = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    if (r->nDetail == 0 || r->nDetail == 3 || !DynCubeObj_IsRegistered(&o->tModelObj.tDynCubeObj)) return;
    // Works on a copy because it replaces the shape and colour: a vehicle is a yellow box whatever
    // a highlight asked for, and its sprite and label are not drawn.
    ComputerDrawRecord t = *r;
    t.ptPosition = &o->tModelObj.tDynCubeObj.tQObj.tPosition;
    t.ptOrientation = &o->tModelObj.tOrientation;
    t.vSize = RigidDynCubeObj_GetRadius(o);
    t.eShape = MARKER_BOX;
    t.eColour = MARKER_COLOR_YELLOW;
    ComputerObject_DrawCameraCone(&t);
}

/*
==============================================================================
THE PASS
==============================================================================
*/
static void ComputerObject_SendToList(QTaskList* ptList, uint16 eEvent, ComputerDrawRecord* r) {
    // A list that does not exist yet counts as empty. Every task gets a fresh copy of the record,
    // since handlers write their position, sprite and shape into it and the next task must not
    // inherit them.
    if (!ptList) return;
    for (int32 i = 0; i < ptList->nCount; i++) {
        ComputerDrawRecord t = *r;
        QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], eEvent, &t);
    }
}

// Stands for the map page's selection brought up to date with the local player's record (the
// multiplayer map's picking and spawn areas).
static void ComputerObject_SelectOnMap(void) {
    static int isReported = 0;
    if (!isReported) fprintf(stderr, "the multiplayer map's selection not built\n");
    isReported = 1;
}

void ComputerObject_DrawPass(uint32 bGroups, ComputerDrawRecord* r) {
    // Clears what to draw but keeps the caller's view: origin, axes, zoom, screen size and detail.
    // Without this, markers left from an earlier pass would appear on every object that answers
    // the event.
    r->eShape = MARKER_NONE;
    r->eColour = MARKER_COLOR_NONE;
    r->zTitle = r->zInfo = nullptr;
    r->ptSprite = nullptr;
    const uint16 eDraw = ComputerObject_GetDrawEvent();
    if (bGroups & COMPUTEROBJECT_HUMANS) ComputerObject_SendToList(Human_GetHumanList(), eDraw, r);
    if (bGroups & COMPUTEROBJECT_VEHICLES) ComputerObject_SendToList(ObjectEvents_GetList(OBJECTLIST_VEHICLES), eDraw, r);
    if (bGroups & COMPUTEROBJECT_HILIGHTS) ComputerObject_SendToList(computerobject.ptHilights, eDraw, r);
    if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER) {
        ComputerObject_SelectOnMap();
        // The planted bomb is a single task and not in a list, so it is sent its own copy by hand.
        if (Bomb* b = C4Bomb_GetPlantedBomb()) {
            ComputerDrawRecord t = *r;
            QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(b), eDraw, &t);
        }
    }
    // Two sweeps over the lenses, so all the camera markers are drawn before the first cone. Both
    // are left out at detail 0 and outside multiplayer.
    if ((bGroups & COMPUTEROBJECT_CAMERAS) && Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER && r->nDetail > 0) {
        ComputerObject_SendToList(SCamera_GetLensList(), eDraw, r);
        ComputerObject_SendToList(SCamera_GetLensList(), ComputerObject_GetConeEvent(), r);
        if (SCameraLens* ptLens = r->ptPickedCamera ? SCameraLens_From(r->ptPickedCamera) : nullptr)
            SCameraLens_ShowConeThisFrame(ptLens);
    }
    if (bGroups & COMPUTEROBJECT_NOTIFY) {
        ComputerObject_SendToList(ObjectEvents_GetList(OBJECTLIST_PROXIMITY), eDraw, r);
        // The gun holders are reached by index and not through a QTaskList, hence the same
        // copy-and-send loop written out.
        for (int32 i = 0; i < AIStationaryGunHolder_GetCount(); i++) {
            ComputerDrawRecord t = *r;
            QTask_TriggerOptionalQTaskEvent(AIStationaryGunHolder_Get(i), eDraw, &t);
        }
    }
}

// The groups are set after creation because the create handler zeroes them. Returns null when the
// task could not be made.
QTask* ComputerObject_New(QTask* ptParent, uint32 bGroups) {
    QTask* p = QTask_New(ptParent, computerobject.eType, nullptr, __FILE__, __LINE__);
    if (p) reinterpret_cast<ComputerObject*>(p)->bGroups = bGroups;
    return p;
}

void ComputerObject_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>([](QTask* p, void*) {
             reinterpret_cast<ComputerObject*>(p)->bGroups = 0;
         })},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask*) {})},
    };
    const TaskTypeDesc tDesc = {"ComputerObject", (int32)sizeof(ComputerObject), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    computerobject.eType = TaskTypeDesc_Register(&tDesc);
    QTask_LinkQTaskEventHandler(RigidDynCubeObj_GetType(), ComputerObject_GetDrawEvent(), ComputerObject_RigidHandler,
                                __FILE__, __LINE__);
    // The vehicle type has to be registered before this runs; otherwise the link is skipped and
    // vehicles get no yellow box.
    if (Vehicle_GetTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(Vehicle_GetTaskType(), ComputerObject_GetDrawEvent(), ComputerObject_VehicleHandler,
                                    __FILE__, __LINE__);
    // Called for its side effect, so that the cone event exists from registration on and not from
    // the first camera pass.
    ComputerObject_GetConeEvent();
    computerobject.ptTriangle = GameSprite_Request("triangle.spr");
    computerobject.ptDiamond = GameSprite_Request("diamond.spr");
    // Names added here must also go into the list in ComputerObject_UnregisterTaskType, or they
    // stay behind in the script system.
    Script_RegisterIntConstant("MARKER_NONE", MARKER_NONE);
    Script_RegisterIntConstant("MARKER_BOX", MARKER_BOX);
    Script_RegisterIntConstant("MARKER_COLOR_NONE", MARKER_COLOR_NONE);
    Script_RegisterIntConstant("MARKER_COLOR_RED", MARKER_COLOR_RED);
    Script_RegisterIntConstant("MARKER_COLOR_YELLOW", MARKER_COLOR_YELLOW);
    Script_RegisterIntConstant("MARKER_COLOR_GREEN", MARKER_COLOR_GREEN);
    Script_RegisterIntConstant("MARKER_COLOR_BLUE", MARKER_COLOR_BLUE);
}

void ComputerObject_UnregisterTaskType(void) {
    for (const char* z : {"MARKER_NONE", "MARKER_BOX", "MARKER_COLOR_NONE", "MARKER_COLOR_RED", "MARKER_COLOR_YELLOW",
                          "MARKER_COLOR_GREEN", "MARKER_COLOR_BLUE"})
        Script_UnregisterSymbol(z);
    // Resetting each event to QTASK_MAX_EVENTS is what lets the getters create it anew after a
    // later registration; a stale number would be taken for a live event.
    for (uint16* pe : {&computerobject.eDraw, &computerobject.eCone})
        if (*pe != QTASK_MAX_EVENTS) {
            QTask_DeleteEvent(*pe);
            *pe = QTASK_MAX_EVENTS;
        }
    TaskTypeDesc_Unregister(&computerobject.eType);
}

/*
==============================================================================
HIGHLIGHTS
==============================================================================
*/
uint16 ComputerHilight_GetTypeId(void) { return computerobject.eHilight; }
QTaskList* ComputerHilight_GetList(void) { return computerobject.ptHilights; }
static ComputerHilight* Hl(QTask* p) { return reinterpret_cast<ComputerHilight*>(p); }

// Reads ids and ranges from free text: "3-6, 10" gives 3, 4, 5, 6, 10. Blanks around the dash are
// allowed, while another character cancels it, so "3-,6" gives 3 and 6. A falling range yields
// just its two ends. Duplicates are kept, output stops at nMax, and null text gives 0.
int32 ComputerHilight_ParseTaskIds(const char* z, int32* an, int32 nMax) {
    int32 n = 0;
    int isRange = 0;
    int32 nLast = -1;
    int isAny = 0;
    for (const char* p = z; p && *p && n < nMax;) {
        if (*p >= '0' && *p <= '9') {
            int64_t v = 0;
            while (*p >= '0' && *p <= '9') {
                // Once v reaches 100000000 further digits are read but dropped, so the value stays
                // at or below 999999999 and fits an int32.
                if (v < 100000000) v = v * 10 + (*p - '0');
                p++;
            }
            const int32 nValue = (int32)v;
            // Fills in the numbers strictly between the ends; the first end was stored when it was
            // read and the last is stored below.
            if (isRange && isAny)
                for (int32 k = nLast + 1; k < nValue && n < nMax; k++) an[n++] = k;
            if (n < nMax) an[n++] = nValue;
            // A '-' before the first number waits for the second one.
            if (!isAny && isRange) {
                // isRange stays set on this path, so "-5 8" reads as a range and gives 5, 6, 7, 8.
                isAny = 1;
                nLast = nValue;
                continue;
            }
            isRange = 0;
            isAny = 1;
            nLast = nValue;
            continue;
        }
        if (*p == '-') isRange = 1;
        else if (*p != ' ' && *p != '\t') isRange = 0;
        p++;
    }
    return n;
}

// The value of a marker constant's name; -1 (nothing drawn) for a name that is none of them.
static int32 ComputerHilight_ConstantValue(const char* z) {
    // One table serves both the mesh and the colour field. The match is exact, including case.
    static const struct {
        const char* zName;
        int32 nValue;
    } at[] = {{"MARKER_NONE", MARKER_NONE},
              {"MARKER_BOX", MARKER_BOX},
              {"MARKER_TRIANGLE", MARKER_TRIANGLE},
              {"MARKER_LARGE_TRIANGLE", MARKER_LARGE_TRIANGLE},
              {"MARKER_DIAMOND", MARKER_DIAMOND},
              {"MARKER_COLOR_NONE", MARKER_COLOR_NONE},
              {"MARKER_COLOR_RED", MARKER_COLOR_RED},
              {"MARKER_COLOR_YELLOW", MARKER_COLOR_YELLOW},
              {"MARKER_COLOR_GREEN", MARKER_COLOR_GREEN},
              {"MARKER_COLOR_LIGHT_GREEN", MARKER_COLOR_LIGHT_GREEN},
              {"MARKER_COLOR_BLUE", MARKER_COLOR_BLUE}};
    for (const auto& c : at)
        if (strcmp(c.zName, z) == 0) return c.nValue;
    return -1;
}

// Puts every field in a defined state before the parameters arrive. The null sprite name matters
// most, because the delete handler and ComputerHilight_SetMarkerName free whatever it points to.
// The task ids need no clearing while their count is 0.
static void ComputerHilight_CreateHandler(QTask* ptQTask, void*) {
    ComputerHilight* h = Hl(ptQTask);
    h->tPosition = Vector3d{0, 0, 0};
    h->tHilightExpression = LevelExpression{};
    h->zSpriteName = nullptr;
    memset(h->zTaskIds, 0, sizeof(h->zTaskIds));
    h->nTaskIds = 0;
    h->ptSprite = nullptr;
    memset(h->zMarkerMesh, 0, sizeof(h->zMarkerMesh));
    strcpy(h->zMarkerMesh, "MARKER_NONE");
    h->eShape = MARKER_NONE;
    memset(h->zMarkerColour, 0, sizeof(h->zMarkerColour));
    strcpy(h->zMarkerColour, "MARKER_COLOR_NONE");
    h->eColour = MARKER_COLOR_NONE;
    memset(h->zTitle, 0, sizeof(h->zTitle));
    memset(h->zInfo, 0, sizeof(h->zInfo));
    h->nObjective = -1;
    h->isHilight = 0;
    QTaskList_Add(computerobject.ptHilights, ptQTask);
}

static void ComputerHilight_RunHandler(QTask* ptQTask) {
    ComputerHilight* h = Hl(ptQTask);
    // Without an expression isHilight keeps its value, which is 0 from creation. The result is
    // truncated, so 0.5 counts as off.
    if (LevelExpression_IsSet(&h->tHilightExpression))
        h->isHilight = Q_TruncToInt(LevelExpression_Evaluate(&h->tHilightExpression, ptQTask));
}

static void ComputerHilight_DeleteHandler(QTask* ptQTask) {
    ComputerHilight* h = Hl(ptQTask);
    LevelExpression_Free(&h->tHilightExpression);
    // Must happen before the task goes away, or the next drawing pass would send its event to a
    // dead task.
    QTaskList_RemoveIfPresent(computerobject.ptHilights, ptQTask);
    if (h->zSpriteName) Mem_Free(h->zSpriteName);
    h->zSpriteName = nullptr;
}

static void ComputerHilight_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    ComputerHilight* h = Hl(ptQTask);
    // The text is cut at the buffer's end first, so the parser cannot run past it if the field was
    // filled completely.
    h->zTaskIds[sizeof(h->zTaskIds) - 1] = 0;
    h->nTaskIds = ComputerHilight_ParseTaskIds(h->zTaskIds, h->anTaskIds, COMPUTERHILIGHT_MAX_IDS);
    // Cleared before the search, so a highlight whose name was changed to an unknown one does not
    // keep its old sprite.
    h->ptSprite = nullptr;
    if (h->zSpriteName)
        for (const char* z : ComputerObject_azMarkerSprites)
            if (strcmp(z, h->zSpriteName) == 0) h->ptSprite = ComputerObject_GetMarkerSprite(z);
    h->zMarkerMesh[sizeof(h->zMarkerMesh) - 1] = h->zMarkerColour[sizeof(h->zMarkerColour) - 1] = 0;
    h->eShape = ComputerHilight_ConstantValue(h->zMarkerMesh);
    h->eColour = ComputerHilight_ConstantValue(h->zMarkerColour);
    LevelExpression_Compile(&h->tHilightExpression, ptQTask);
}

// Passes its look on to the tasks it names by sending them the same draw event; their handlers add
// the position and do the drawing. Its own position is used just when no ids are given: ids that
// find no task leave the highlight undrawn.
static void ComputerHilight_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerHilight* h = Hl(ptQTask);
    if (!h->isHilight) return;
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    r->ptSprite = h->ptSprite;
    r->eShape = h->eShape;
    r->eColour = h->eColour;
    r->zTitle = h->zTitle;
    r->zInfo = h->zInfo;
    for (int32 i = 0; i < h->nTaskIds; i++) {
        // The parser gives no negative ids but can give ones up to 999999999, so the upper bound
        // is checked before the lookup.
        if (h->anTaskIds[i] >= 4096) continue;
        if (QTask* t = LevelQTaskID_GetTask(h->anTaskIds[i])) {
            ComputerDrawRecord tCopy = *r;
            QTask_TriggerOptionalQTaskEvent(t, ComputerObject_GetDrawEvent(), &tCopy);
        }
    }
    if (h->nTaskIds == 0 && h->ptSprite) {
        r->ptPosition = &h->tPosition;
        ComputerObject_DrawMarker(r);
    }
}

// Returns how many highlights carry the objective key. The first one's position goes to ptFirst
// and later ones overwrite ptSecond, so of three the last is kept. A highlight whose first task is
// not found still counts but writes nothing, so callers should preset both outputs.
int32 ComputerHilight_GetPositionsByKey(int32 nKey, Vector3d* ptFirst, Vector3d* ptSecond) {
    int32 n = 0;
    QTaskList* l = computerobject.ptHilights;
    for (int32 i = 0; l && i < l->nCount; i++) {
        ComputerHilight* h = Hl(l->aptQTask[i]);
        if (h->nObjective != nKey) continue;
        QTask* t = h->nTaskIds > 0 ? LevelQTaskID_GetTask(h->anTaskIds[0]) : nullptr;
        // The cast requires the named task to be a QObj, as the position is read straight from
        // that layout.
        if (t) *(n == 0 ? ptFirst : ptSecond) = reinterpret_cast<QObj*>(t)->tPosition;
        n++;
    }
    return n;
}

void ComputerHilight_PlaceAbove(Vector3d* ptObject, const Vector3d* ptPosition) {
    *ptObject = Vector3d{ptPosition->vX, ptPosition->vY, ptPosition->vZ + 8192.0};
}

// A number outside the table leaves the highlight with no sprite and no name.
void ComputerHilight_SetMarkerName(ComputerHilight* h, int32 nMarker) {
    if (h->zSpriteName) Mem_Free(h->zSpriteName);
    h->zSpriteName = nullptr;
    h->ptSprite = nullptr;
    if (nMarker < 0 || nMarker >= COMPUTEROBJECT_MARKER_SPRITES) return;
    const char* z = ComputerObject_azMarkerSprites[nMarker];
    // A heap copy and not the table's own string, because this name is later released with
    // Mem_Free.
    h->zSpriteName = static_cast<char*>(MEM_ALLOC((int32)strlen(z) + 1, 1));
    memcpy(h->zSpriteName, z, strlen(z) + 1);
    h->ptSprite = ComputerObject_GetMarkerSprite(z);
}

void ComputerHilight_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, ComputerHilight, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Hilight", VarString, ComputerHilight, tHilightExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("TaskID", String256, ComputerHilight, zTaskIds, PARAM_FLAGS_ALL),
        PARAM_FIELD("Click to select sprite", DropDownCombo, ComputerHilight, zSpriteName, PARAM_FLAGS_ALL),
        PARAM_FIELD("Marker mesh", String32, ComputerHilight, zMarkerMesh, PARAM_FLAGS_ALL),
        PARAM_FIELD("Marker color", String32, ComputerHilight, zMarkerColour, PARAM_FLAGS_ALL),
        PARAM_FIELD("Title text resource", String256, ComputerHilight, zTitle, PARAM_FLAGS_ALL),
        PARAM_FIELD("Info text resource", String256, ComputerHilight, zInfo, PARAM_FLAGS_ALL),
        PARAM_FIELD("Objective", Int32, ComputerHilight, nObjective, PARAM_FLAGS_ALL),
    };
    // Built on each call and not static: the event numbers are known only at run time and change
    // when the draw event is created again.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ComputerHilight_CreateHandler},
        {QTASK_EVENT_RUN, ComputerHilight_RunHandler},
        {QTASK_EVENT_DELETE, ComputerHilight_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), ComputerHilight_UpdateInternalDataHandler},
        {ComputerObject_GetDrawEvent(), ComputerHilight_DrawHandler},
    };
    // The list has to exist before the type does, since the create handler adds to it. It is made
    // for COMPUTERHILIGHT_MAX highlights.
    computerobject.ptHilights = QTaskList_New(COMPUTERHILIGHT_MAX);
    const TaskTypeDesc tDesc = {"ComputerHilight", (int32)sizeof(ComputerHilight), EditorRigidObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &computerobject.ptHilightList};
    computerobject.eHilight = TaskTypeDesc_Register(&tDesc);
}

void ComputerHilight_UnregisterTaskType(void) {
    // The type goes first and the list after it, because the delete handler still removes
    // highlights from the list.
    TaskTypeDesc_Unregister(&computerobject.eHilight);
    QTaskList_Free(computerobject.ptHilights);
    computerobject.ptHilights = nullptr;
}

/*
==============================================================================
LIMIT
==============================================================================
*/
struct DefineComputerLimit {
    // Must stay the first member: the task pointer is cast to this struct and back.
    QTask tQTask;
    Vector3d tPosition;
    float vQuadrantSize;  // metres
};

uint16 DefineComputerLimit_GetTaskType(void) { return computerobject.eLimit; }

// Gives the centre and half the side in world units: a quadrant of 100 m yields 100 * 4096 / 2 =
// 204800. Returns 0 and leaves the outputs alone when the level has no limit.
int DefineComputerLimit_Get(double* pvX, double* pvY, double* pvHalf) {
    if (!computerobject.ptLimit) return 0;
    const DefineComputerLimit* d = reinterpret_cast<const DefineComputerLimit*>(computerobject.ptLimit);
    *pvX = d->tPosition.vX;
    *pvY = d->tPosition.vY;
    *pvHalf = (double)d->vQuadrantSize * 4096.0 * 0.5;
    return 1;
}

void DefineComputerLimit_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, DefineComputerLimit, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Quadrant Size (m)", Real32, DefineComputerLimit, vQuadrantSize, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>([](QTask* p, void*) {
             DefineComputerLimit* d = reinterpret_cast<DefineComputerLimit*>(p);
             d->tPosition = Vector3d{0, 0, 0};
             d->vQuadrantSize = 0.0f;
             // The newest limit replaces any earlier one.
             computerobject.ptLimit = p;
         })},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // The comparison keeps a newer limit in force when an older one is deleted. Deleting
             // the current one leaves none, even if an older task still exists.
             if (computerobject.ptLimit == p) computerobject.ptLimit = nullptr;
         })},
        {TaskParams_GetUpdateInternalDataEvent(), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
    };
    const TaskTypeDesc tDesc = {"DefineComputerLimit", (int32)sizeof(DefineComputerLimit), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &computerobject.ptLimitList};
    computerobject.eLimit = TaskTypeDesc_Register(&tDesc);
}

void DefineComputerLimit_UnregisterTaskType(void) {
    computerobject.ptLimit = nullptr;
    TaskTypeDesc_Unregister(&computerobject.eLimit);
}
