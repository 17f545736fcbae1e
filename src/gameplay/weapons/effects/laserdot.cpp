// The laser dot (laserdot.h): its square, its placement on a surface and its drawing, and the
// list of every dot.
#include "gameplay/weapons/effects/laserdot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "game/gameservices.h"
#include "render/transcontext.h"
#include "world/world.h"

#define LASERDOT_PICTURE "laserdot.tga"
#define LASERDOT_PICTURE_PATH "LOCAL:common/textures/laserdot.tga"  // where the level's textures load it from

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    GameTexture* ptTexture = nullptr;  // "laserdot.tga", loaded with the level's textures
    std::vector<LaserDot*> aptDots;
} laserdot;

uint16 LaserDot_GetTaskType(void) { return laserdot.eType; }
int32 LaserDot_GetCount(void) { return (int32)laserdot.aptDots.size(); }
LaserDot* LaserDot_Get(int32 nIndex) {
    return nIndex >= 0 && nIndex < LaserDot_GetCount() ? laserdot.aptDots[(size_t)nIndex] : nullptr;
}
int32 LaserDot_CountShown(void) {
    int32 n = 0;
    for (const LaserDot* d : laserdot.aptDots) n += d->isVisible && d->isEnabled;
    return n;
}

static LaserDot* Dot(QTask* ptQTask) { return reinterpret_cast<LaserDot*>(ptQTask); }

// The square: corners 0..3 at (-h, -h), (h, -h), (-h, h), (h, h); triangles (0, 1, 2) and (1, 3, 2)
// with the whole texture, grey at full (the texture's own colour) and opaque.
static void LaserDot_CreateHandler(QTask* ptQTask, void*) {
    LaserDot* d = Dot(ptQTask);
    DynCubeObj_ResetWorldLinks(&d->tObj);
    const float h = LASERDOT_HALF_SIZE;
    const float aav[4][3] = {{-h, -h, 0.0f}, {h, -h, 0.0f}, {-h, h, 0.0f}, {h, h, 0.0f}};
    memcpy(d->aavCorner, aav, sizeof(aav));
    d->avColour[0] = d->avColour[1] = d->avColour[2] = 1.0f;
    static const int32 aanCorner[2][3] = {{0, 1, 2}, {1, 3, 2}};
    static const float aavU[4] = {0.0f, 1.0f, 0.0f, 1.0f}, aavV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32 t = 0; t < 2; t++) {
        PolyListPolygon& p = d->atPolygon[t];
        memset(&p, 0, sizeof(p));
        for (int32 c = 0; c < 3; c++) {
            const int32 n = aanCorner[t][c];
            p.apvVertex[c] = d->aavCorner[n];
            p.apvColour[c] = d->avColour;
            p.avU[c] = aavU[n], p.avV[c] = aavV[n];
            p.avAlpha[c] = 1.0f;
        }
        p.ptTexture = laserdot.ptTexture ? &laserdot.ptTexture->tTexture : nullptr;
    }
    d->isEnabled = 1;
    d->isVisible = 0;
    d->ptWorld = nullptr;
    Matrix3_Identity(&d->tOrientation);
    d->ptSquare = PolyListDynCubeObj_Create(ptQTask, World_ptCurrentWorld, &d->tObj.tQObj.tPosition, &d->tOrientation,
                                            d->atPolygon, 2, 0, 0, 0, 0, 0, 0);
    laserdot.aptDots.push_back(d);
}

static void LaserDot_DeleteHandler(QTask* ptQTask) {
    LaserDot* d = Dot(ptQTask);
    laserdot.aptDots.erase(std::remove(laserdot.aptDots.begin(), laserdot.aptDots.end(), d), laserdot.aptDots.end());
    if (d->ptWorld) World_RemoveAlwaysDrawn(&d->tObj, d->ptWorld);
    d->ptWorld = nullptr;
}

// Drawn only in front of the camera: the square's placement is copied into it here, so that a
// dot moved between frames is drawn where it is now.
static void LaserDot_EnterHandler(QTask* ptQTask, void* pxContext) {
    LaserDot* d = Dot(ptQTask);
    if (!d->isVisible || !d->isEnabled || !d->ptSquare) return;
    const TransContext* v = TransContext_GetActive();
    if (!v) return;
    const Vector3d& p = d->tObj.tQObj.tPosition;
    const double vDepth = (p.vX - v->tPosition.vX) * v->afAxes[6] + (p.vY - v->tPosition.vY) * v->afAxes[7] +
                          (p.vZ - v->tPosition.vZ) * v->afAxes[8];
    if (!(vDepth > 0.0)) return;
    PolyListDynCubeObj_SetPosition(d->ptSquare, &p);
    PolyListDynCubeObj_SetOrientation(d->ptSquare, &d->tOrientation);
    PolyListDynCubeObj_EnterHandler(&d->ptSquare->tObj.tQObj.tQTask, pxContext);
}

LaserDot* LaserDot_New(void) {
    if (laserdot.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return Dot(QTask_New(nullptr, laserdot.eType, nullptr, __FILE__, __LINE__));
}

void LaserDot_Place(LaserDot* d, const Vector3d* ptPoint, const Vector3* ptNormal) {
    Math_MatrixFromDirection(&d->tOrientation, ptNormal);
    d->tObj.tQObj.tPosition = *ptPoint;
    if (d->ptSquare) {
        PolyListDynCubeObj_SetPosition(d->ptSquare, ptPoint);
        PolyListDynCubeObj_SetOrientation(d->ptSquare, &d->tOrientation);
    }
    // The handler is made before the level's world may exist: the dot joins the drawing once it
    // has a place in one.
    if (!d->ptWorld && World_ptCurrentWorld) {
        d->ptWorld = World_ptCurrentWorld;
        World_AddAlwaysDrawn(d->ptWorld, &d->tObj);
        if (d->ptSquare) d->ptSquare->ptWorld = d->ptWorld;
    }
}

void LaserDot_SetVisible(LaserDot* d, int32 isVisible) { d->isVisible = isVisible != 0; }
void LaserDot_SetEnabled(LaserDot* d, int32 isEnabled) { d->isEnabled = isEnabled != 0; }

void LaserDot_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, LaserDot_CreateHandler},
        {QTASK_EVENT_DELETE, LaserDot_DeleteHandler},
        {QTASK_EVENT_ENTER, LaserDot_EnterHandler},
    };
    // A dot belongs to its handler, which makes it again: it is never written to a file.
    const TaskTypeDesc tDesc = {"LaserDot", (int32)sizeof(LaserDot), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    laserdot.eType = TaskTypeDesc_Register(&tDesc);
    // The picture is loaded with the level's textures, where a missing one would end the game: a
    // folder without it (a modder's tree, a test's missions) gets the dot in its colour alone.
    laserdot.ptTexture = File_Exists(LASERDOT_PICTURE_PATH) ? GameTexture_Request(LASERDOT_PICTURE) : nullptr;
}

void LaserDot_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&laserdot.eType);
    laserdot.ptTexture = nullptr;
}
