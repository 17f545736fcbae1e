// Lens flares: the two task types with their parameter lists, the shared table of ten flare
// textures filled at level load, and the drawing: the light's point far along its direction is
// projected, its visibility smoothed from frame to frame, and each item drawn at once as additive
// quarters of a square mirrored round its centre.
#include "world/lensflare.h"

#include <cstddef>
#include <cstdio>

#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/resource.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"

// The light point: 100 km along the direction, far beyond anything in a level.
#define LENSFLARE_LIGHT_DISTANCE 409600000.0
// Smallest projected depth at which Lensflare_Draw still counts the light as in view; a nearer
// result leaves the visibility target at 0.
#define LENSFLARE_MIN_DEPTH 10000.0f
#define LENSFLARE_ITEM_DEPTH 409.59f

// Shared by the flares and their items. The type ids stay undefined until registration, and a slot
// of atTexture holds a texture just while its abLoaded flag is 1. Items keep pointers into
// atTexture, so the array must stay in place.
static struct {
    uint16 eFlare = QTASK_TYPE_UNDEFINED, eItem = QTASK_TYPE_UNDEFINED;
    int32 eRangeReal32 = -1;
    ParamList* ptFlareList;
    ParamList* ptItemList;
    Texture atTexture[LENSFLARE_TEXTURES];
    uint8 abLoaded[LENSFLARE_TEXTURES];
    int32 isEnabled = 1;
} lensflare;

/*
==============================================================================
TEXTURES
==============================================================================
*/

void Lensflare_LoadTextures(const char* zPrefix) {
    for (int32 i = 0; i < LENSFLARE_TEXTURES; i++) {
        char zName[256];
        snprintf(zName, sizeof(zName), "%s%d.tex", zPrefix, i);
        Resource* ptResource = nullptr;
        // Cleared before the search so that a missing file does not inherit the flag of an earlier
        // set. Lensflare_FreeTextures goes by this flag, so call it before loading another set
        // over a filled one.
        lensflare.abLoaded[i] = 0;
        // Used purely as a presence test: a missing texture is skipped and its items draw nothing.
        if (!Resource_Find(zName, &ptResource)) continue;
        Texture_Load(zName, &lensflare.atTexture[i], nullptr);
        lensflare.abLoaded[i] = 1;
    }
}

void Lensflare_FreeTextures(void) {
    for (int32 i = 0; i < LENSFLARE_TEXTURES; i++) {
        // The flag decides what is released, so empty slots are passed over and a second call does
        // nothing.
        if (!lensflare.abLoaded[i]) continue;
        Texture_Free(&lensflare.atTexture[i]);
        lensflare.abLoaded[i] = 0;
    }
}

const Texture* Lensflare_GetTexture(int32 nIndex) {
    // The range is tested before the flag is read, so an index of -1 or 10 gives null without
    // touching the arrays.
    return nIndex >= 0 && nIndex < LENSFLARE_TEXTURES && lensflare.abLoaded[nIndex] ? &lensflare.atTexture[nIndex] : nullptr;
}

// While this is 0, Lensflare_Draw returns before the smoothing step, so a flare keeps its last
// visibility and resumes from it.
void Lensflare_SetEnabled(int32 isEnabled) { lensflare.isEnabled = isEnabled; }
int32 Lensflare_IsEnabled(void) { return lensflare.isEnabled; }

/*
==============================================================================
DRAWING
==============================================================================
*/

// One item at its centre: quarters of a square of the item's half size, each sharing the corner
// at the centre, with the texture running outwards from it.
static void LensflareItem_Draw(const LensflareItem* p, float x, float y, float vIntensity) {
    if (!p->ptTexture) return;
    // Draws one percent inside the nominal size: 64 becomes 63.36 pixels.
    float s = p->vSize * 0.99f;
    QVertex_SetStripTexture(p->ptTexture);
    QVertex_SetStripPalette(nullptr);
    // Visibility scales the colour, which fades an additive square: colour {1, 0.8, 0.6} at 0.5
    // adds {0.5, 0.4, 0.3}.
    float r = vIntensity * p->tColour.vX, g = vIntensity * p->tColour.vY, b = vIntensity * p->tColour.vZ;
    const float aavDirection[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    // Without mirroring, the {1, 1} row alone is used, and the square then extends from the item's
    // point towards larger x and y.
    int32 nQuarters = p->isMirror ? 4 : 1;
    for (int32 q = 0; q < nQuarters; q++) {
        float x1 = x + s * aavDirection[q][0], y1 = y + s * aavDirection[q][1];
        // Texture coordinate 0.01 sits at the centre in each quarter, so changing the sign of the
        // offset mirrors the picture. With the centre at (100, 80) and s = 63.36, the second
        // quarter reaches x = 36.64 and y = 143.36.
        QVertex at[4] = {{x, y, LENSFLARE_ITEM_DEPTH, 0.01f, 0.01f, 1.0f, r, g, b},
                         {x1, y, LENSFLARE_ITEM_DEPTH, 0.99f, 0.01f, 1.0f, r, g, b},
                         {x, y1, LENSFLARE_ITEM_DEPTH, 0.01f, 0.99f, 1.0f, r, g, b},
                         {x1, y1, LENSFLARE_ITEM_DEPTH, 0.99f, 0.99f, 1.0f, r, g, b}};
        QVertexStrip tStrip = {0, LENSFLARE_ITEM_FLAGS, -1, 4, at};
        QVertex_RegisterStrip(&tStrip);
    }
}

void Lensflare_Draw(QTask* ptQTask, void*) {
    Lensflare* p = reinterpret_cast<Lensflare*>(ptQTask);
    // A flare without children is left out entirely; its visibility does not advance either.
    if (!lensflare.isEnabled || !QTask_GetFirstChild(ptQTask)) return;
    // The directional light's type is not there yet: the flare keeps its own direction and colour.
    const TransContext* ptContext = TransContext_GetActive();
    // Measured from the camera's position, so moving the camera does not shift the light's
    // direction.
    Vector3d tLight = {ptContext->tPosition.vX + p->tDirection.vX * LENSFLARE_LIGHT_DISTANCE,
                       ptContext->tPosition.vY + p->tDirection.vY * LENSFLARE_LIGHT_DISTANCE,
                       ptContext->tPosition.vZ + p->tDirection.vZ * LENSFLARE_LIGHT_DISTANCE};
    float sx = 0, sy = 0, vDepth = 0;
    TransContext_ProjectPoint(&tLight, &sx, &sy, ptContext, &vDepth);
    const RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
    float vTarget = 0.0f;
    // Left and top edges belong to the view, right and bottom do not: a view from 0 to 640 accepts
    // 639.9 but not 640. Outside it the line of sight is not queried and the target stays 0.
    if (vDepth >= LENSFLARE_MIN_DEPTH && sx >= c.vLeft && sx < c.vRight && sy >= c.vTop && sy < c.vBottom) {
        LineOfSightResult tResult = {1.0f, nullptr};
        World_LineOfSight(p->ptWorld, &tLight, &ptContext->tPosition, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2,
                          &tResult);
        vTarget = tResult.vTransmission;
    }
    // Moves a fifth of the way to the target per draw, not per unit of time: towards 1 it goes 0,
    // 0.2, 0.36, 0.488. From 1 towards 0 it takes 21 draws to fall below 0.01.
    p->vVisibility = 0.8f * p->vVisibility + 0.2f * vTarget;
    // Comes after the smoothing, so a hidden flare can still build up from 0.
    if (p->vVisibility < 0.01f) return;
    // Mirrors the light through the centre of the view: in a view from 0 to 640, sx = 100 gives mx
    // = 540, and an item at position 0.5 lands at 320.
    float mx = (c.vLeft + c.vRight) - sx, my = (c.vTop + c.vBottom) - sy;
    for (QTask* ptChild = QTask_GetFirstChildOfType(ptQTask, lensflare.eItem); ptChild;
         ptChild = QTask_GetNextSiblingOfType(ptChild, lensflare.eItem)) {
        const LensflareItem* ptItem = reinterpret_cast<const LensflareItem*>(ptChild);
        // The cast drops the fraction, placing the item's centre on a whole pixel.
        float x = (float)(int32)(sx + ptItem->vPosition * (mx - sx));
        float y = (float)(int32)(sy + ptItem->vPosition * (my - sy));
        LensflareItem_Draw(ptItem, x, y, p->vVisibility);
    }
}

/*
==============================================================================
TASK TYPES
==============================================================================
*/

static void Lensflare_Create(QTask* ptQTask, void*) {
    Lensflare* p = reinterpret_cast<Lensflare*>(ptQTask);
    // The world is remembered because Lensflare_Delete must take the flare out of the same list,
    // even if the current world has changed since.
    p->ptWorld = World_ptCurrentWorld;
    p->tDirection = {0, 0, 1};
    p->tColour = {1, 1, 1};
    p->nDirlightId = -1;
    p->vVisibility = 0.0f;
    if (p->ptWorld) World_AddAlwaysDrawn(p->ptWorld, &p->tObj);
}

static void Lensflare_Delete(QTask* ptQTask) {
    Lensflare* p = reinterpret_cast<Lensflare*>(ptQTask);
    if (p->ptWorld) World_RemoveAlwaysDrawn(&p->tObj, p->ptWorld);
}

// Fills rows for events a flare has no work for. Delete handlers take no context, hence the second
// empty function.
static void Lensflare_Nothing(QTask*, void*) {}
static void Lensflare_NothingNoContext(QTask*) {}

static void LensflareItem_Create(QTask* ptQTask, void*) {
    LensflareItem* p = reinterpret_cast<LensflareItem*>(ptQTask);
    p->ptWorld = World_ptCurrentWorld;
    p->vSize = 64.0f;
    p->vPosition = 0.0f;
    p->tColour = {1, 1, 1};
    p->ptTexture = nullptr;
    p->nSpriteIndex = 0;
    p->isMirror = 1;
}

static void LensflareItem_UpdateInternalData(QTask* ptQTask, void*) {
    LensflareItem* p = reinterpret_cast<LensflareItem*>(ptQTask);
    // The clamped index is written back to the parameter, so -3 becomes 0 and 12 becomes 9; it
    // must precede the array access below.
    if (p->nSpriteIndex < 0) p->nSpriteIndex = 0;
    if (p->nSpriteIndex > LENSFLARE_TEXTURES - 1) p->nSpriteIndex = LENSFLARE_TEXTURES - 1;
    // Looked up here and not while drawing, so textures loaded later show after this event has run
    // again.
    p->ptTexture = lensflare.abLoaded[p->nSpriteIndex] ? &lensflare.atTexture[p->nSpriteIndex] : nullptr;
}

// The accessor of the item position's parameter type, for the list's row.
static int32 ParamType_RangeReal32(void) { return lensflare.eRangeReal32; }

void Lensflare_RegisterTaskTypes(void) {
    // Created before the item type is registered, because the row for "Position" gets its type
    // through ParamType_RangeReal32.
    lensflare.eRangeReal32 = ParamType_New(ParamType_Real32(), "RangeReal32");
    static const ParamField atFlareFields[] = {
        PARAM_FIELD("Direction", Real32x3, Lensflare, tDirection, PARAM_FLAGS_ALL),
        PARAM_FIELD("Color", RGB, Lensflare, tColour, PARAM_FLAGS_ALL),
        PARAM_FIELD("Dirlight QTask ID", Int32, Lensflare, nDirlightId, PARAM_FLAGS_ALL),
    };
    // Not an object of the octree: registration and removal do nothing.
    const QTaskHandlerRow atFlare[] = {
        {QTASK_EVENT_CREATE, Lensflare_Create},
        {QTASK_EVENT_DELETE, Lensflare_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), Lensflare_Nothing},
        {QTASK_EVENT_ENTER, Lensflare_Draw},
        {DynCubeObj_GetRegisterEvent(), Lensflare_Nothing},
        {DynCubeObj_GetRemoveEvent(), Lensflare_Nothing},
    };
    const TaskTypeDesc tFlare = {"Lensflare", (int32)sizeof(Lensflare), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(atFlareFields), TASKTYPEDESC_TABLE(atFlare),
                                 TASKFILES_SAVE_INHERITED, &lensflare.ptFlareList};
    lensflare.eFlare = TaskTypeDesc_Register(&tFlare);
    static const ParamField atItemFields[] = {
        PARAM_FIELD("Color", RGB, LensflareItem, tColour, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position", RangeReal32, LensflareItem, vPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Size", Real32, LensflareItem, vSize, PARAM_FLAGS_ALL),
        PARAM_FIELD("SpriteIndex", Int32, LensflareItem, nSpriteIndex, PARAM_FLAGS_ALL),
        PARAM_FIELD("Mirror?", Bool8, LensflareItem, isMirror, PARAM_FLAGS_ALL),
    };
    // Items have no Enter row: the parent flare draws them.
    const QTaskHandlerRow atItem[] = {
        {QTASK_EVENT_CREATE, LensflareItem_Create},
        {QTASK_EVENT_DELETE, Lensflare_NothingNoContext},
        {TaskParams_GetUpdateInternalDataEvent(), LensflareItem_UpdateInternalData},
    };
    const TaskTypeDesc tItem = {"LensflareItem", (int32)sizeof(LensflareItem), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atItemFields), TASKTYPEDESC_TABLE(atItem), TASKFILES_SAVE_INHERITED,
                                &lensflare.ptItemList};
    lensflare.eItem = TaskTypeDesc_Register(&tItem);
    // Forgets what was loaded, so Lensflare_LoadTextures has to come after registration.
    for (uint8& b : lensflare.abLoaded) b = 0;
}

void Lensflare_UnregisterTaskTypes(void) {
    // The id goes back to -1, so a repeated call does not delete the type twice.
    if (lensflare.eRangeReal32 >= 0) ParamType_Delete(lensflare.eRangeReal32);
    lensflare.eRangeReal32 = -1;
    TaskTypeDesc_Unregister(&lensflare.eItem);
    TaskTypeDesc_Unregister(&lensflare.eFlare);
}

uint16 Lensflare_GetType(void) { return lensflare.eFlare; }
uint16 LensflareItem_GetType(void) { return lensflare.eItem; }
