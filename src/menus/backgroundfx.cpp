// The background effect's figures, layers and drawing. Nothing is allocated while drawing: each
// strip is built in a fixed buffer of 41 vertices (a full circle and its closing vertex).
#include "menus/backgroundfx.h"

#include <cmath>

#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "menus/screen.h"
#include "render/qvertex.h"

// Turns three fixed figures into line strips that move with a tick counter. The run handler adds
// one to the task's time; the draw handler passes that time to the layer function, which answers a
// rotation, scale and offset, and the set function applies these to the figure's lines, circles
// and grid and queues one strip for each. The same set function also answers the strip count
// without queuing. The type must be registered before an effect can be made, and the draw handler
// is linked at registration or at a later creation, once the screen's draw event exists.
#define BACKGROUNDFX_MAX_SEGMENTS 40
#define BACKGROUNDFX_FLAGS QVERTEX_ALPHA

struct BackgroundFXLine {
    float x1, y1, x2, y2;
};
struct BackgroundFXCircle {
    float x, y, r;
};
struct BackgroundFXGrid {
    int32 nx, ny;
    float x, y, w, h;
};
struct BackgroundFXSet {
    const BackgroundFXLine* atLines;
    int32 nLines;
    const BackgroundFXCircle* atCircles;
    int32 nCircles;
    const BackgroundFXGrid* ptGrid;
};

// The set function takes x and y as the middle of the grid, so this one is centred on its layer's
// offset. Twenty steps each way make 21 lines per direction.
static const BackgroundFXGrid backgroundfx_tGridA = {20, 20, 0, 0, 300, 300};
static const BackgroundFXLine backgroundfx_atLinesB[] = {
    {0, 70, 0, 300}, {5, 70, 5, 300}, {0, -80, 0, -300}, {90, 0, 300, 0}, {-65, 65, -190, 190}};
static const BackgroundFXCircle backgroundfx_atCirclesB[] = {{0, 0, 100}, {28, -28, 60}};
static const BackgroundFXLine backgroundfx_atLinesC[] = {
    {-300, -100, 300, -100}, {-300, 100, 300, 100}, {-200, 100, -200, -100}, {200, 100, 200, -100}, {0, -400, 0, 150}};
static const BackgroundFXCircle backgroundfx_atCirclesC[] = {{0, -100, 200}};

// The index is the layer number, so each row moves by the same case of BackgroundFX_GetLayer. The
// line and circle counts are written by hand and must match the arrays above, because the drawing
// loops run up to them.
static const BackgroundFXSet backgroundfx_atSet[3] = {
    {nullptr, 0, nullptr, 0, &backgroundfx_tGridA},
    {backgroundfx_atLinesB, 5, backgroundfx_atCirclesB, 2, nullptr},
    {backgroundfx_atLinesC, 5, backgroundfx_atCirclesC, 1, nullptr},
};

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} backgroundfx;

uint16 BackgroundFX_GetType(void) { return backgroundfx.eType; }

// Rotation by a and the uniform scale s go into one matrix. s is also answered on its own, because
// a circle's radius is scaled without the matrix. A number other than 0 or 1 gets the third
// layer's motion.
BackgroundFXLayer BackgroundFX_GetLayer(int32 nLayer, float t) {
    float a = 0.0f, s = 1.0f, tx = 0.0f, ty = 0.0f;
    switch (nLayer) {
    // The scale swings between 1.0 and 1.5 and starts at 1.5, the cosine being 1 at t = 0.
    case 0: a = 0.002f * t, s = 1.25f + 0.25f * cosf(0.005f * t), tx = 200, ty = 300; break;
    // The negative angle turns this layer against the other two; its scale stays between 1.0 and
    // 1.3.
    case 1: a = -0.0014285714f * t, s = 1.15f + 0.15f * cosf(0.0025f * t), tx = 400, ty = 250; break;
    // The scale swings between 1.0 and 3.0 and starts at 2.0.
    default: a = 0.0011111111f * t, s = 2.0f + sinf(t / 300.0f), tx = 150, ty = 250; break;
    }
    const float c = cosf(a), n = sinf(a);
    return BackgroundFXLayer{s * c, s * n, -s * n, s * c, tx, ty, s};
}

int32 BackgroundFX_CircleSegments(float vRadius, float vScale) {
    // The factor is 2 pi / 20, so a segment covers about 20 units of the drawn circumference until
    // the cap is reached. Radius 100 gives 31 segments at scale 1.0 and 40 at 1.3 (40.8
    // truncated); radius 200 gives 62 at scale 1.0 and is cut to 40.
    int32 n = Q_TruncToInt(vRadius * vScale * 0.31415927f);
    return n > BACKGROUNDFX_MAX_SEGMENTS ? BACKGROUNDFX_MAX_SEGMENTS : n;
}

static void BackgroundFX_Vertex(QVertex* v, float x, float y) {
    *v = QVertex{x, y, 1.0f, 0.0f, 0.0f, 0.075f, 0.4f, 0.6f, 1.0f};
}

// Both callers pass a local array, so the vertices exist only until the caller returns.
static void BackgroundFX_Queue(QVertex* atVertex, int32 nVertices) {
    QVertexStrip tStrip = {1, BACKGROUNDFX_FLAGS, 0, nVertices, atVertex};
    QVertex_RegisterStrip(&tStrip);
}

static void BackgroundFX_Line(float x1, float y1, float x2, float y2) {
    QVertex at[2];
    BackgroundFX_Vertex(&at[0], x1, y1);
    BackgroundFX_Vertex(&at[1], x2, y2);
    BackgroundFX_Queue(at, 2);
}

// Draws (or only counts, with isDraw 0) the strips of one set under a layer transform.
static int32 BackgroundFX_Set(const BackgroundFXSet& set, const BackgroundFXLayer& L, int isDraw) {
    // Counted apart from the isDraw tests, so counting and drawing answer the same number.
    int32 nStrips = 0;
    auto X = [&](float x, float y) { return L.m0 * x + L.m2 * y + L.tx; };
    auto Y = [&](float x, float y) { return L.m1 * x + L.m3 * y + L.ty; };
    for (int32 i = 0; i < set.nLines; i++, nStrips++) {
        const BackgroundFXLine& l = set.atLines[i];
        if (isDraw) BackgroundFX_Line(X(l.x1, l.y1), Y(l.x1, l.y1), X(l.x2, l.y2), Y(l.x2, l.y2));
    }
    for (int32 i = 0; i < set.nCircles; i++) {
        const BackgroundFXCircle& c = set.atCircles[i];
        const int32 n = BackgroundFX_CircleSegments(c.r, L.s);
        if (n <= 0) continue;  // too small to draw a segment
        nStrips++;
        if (!isDraw) continue;
        QVertex at[BACKGROUNDFX_MAX_SEGMENTS + 1];
        // Rotation with a uniform scale keeps a circle round, so only the centre goes through the
        // matrix. Unequal scales would need every point transformed.
        const float cx = X(c.x, c.y), cy = Y(c.x, c.y), r = c.r * L.s;
        for (int32 k = 0; k < n; k++) {
            const float a = 6.2831855f * (float)k / (float)n;
            BackgroundFX_Vertex(&at[k], cx + r * cosf(a), cy + r * sinf(a));
        }
        // Copying the first vertex closes the ring on exactly the same position, which a computed
        // angle of 2 pi might miss by rounding. n is at most 40, so this index stays inside the
        // buffer.
        at[n] = at[0];
        BackgroundFX_Queue(at, n + 1);
    }
    if (const BackgroundFXGrid* g = set.ptGrid) {
        // u and v without the offset; the corner is the transformed origin minus half of both.
        const float ux = L.m0 * g->w, uy = L.m1 * g->w, vx = L.m2 * g->h, vy = L.m3 * g->h;
        // For the grid at t = 0 the scale is 1.5 and the angle 0, so u is (450, 0), v is (0, 450)
        // and the corner is (200 - 225, 300 - 225) = (-25, 75). Neighbouring lines are then 22.5
        // apart.
        const float x0 = X(g->x, g->y) - (ux + vx) * 0.5f, y0 = Y(g->x, g->y) - (uy + vy) * 0.5f;
        // The step is a twentieth of the size whatever the line counts are.
        for (int32 i = 0; i <= g->nx; i++, nStrips++) {
            // These lines run along u and step along v; with nx at 20 the last one lies on the far
            // edge.
            const float px = x0 + vx * (float)i / 20.0f, py = y0 + vy * (float)i / 20.0f;
            if (isDraw) BackgroundFX_Line(px, py, px + ux, py + uy);
        }
        for (int32 i = 0; i <= g->ny; i++, nStrips++) {
            const float px = x0 + ux * (float)i / 20.0f, py = y0 + uy * (float)i / 20.0f;
            if (isDraw) BackgroundFX_Line(px, py, px + vx, py + vy);
        }
    }
    return nStrips;
}

int32 BackgroundFX_CountStrips(int32 nLayer, float vTime) {
    // The unsigned cast turns a negative layer into a huge number, so one comparison guards both
    // ends of the table.
    if ((uint32)nLayer >= 3) return 0;
    return BackgroundFX_Set(backgroundfx_atSet[nLayer], BackgroundFX_GetLayer(nLayer, vTime), 0);
}

int32 BackgroundFX_DrawLayers(float vTime) {
    int32 n = 0;
    // The grid makes 42 strips and the other layers 7 and 6, so a call queues 55.
    for (int32 i = 0; i < 3; i++) n += BackgroundFX_Set(backgroundfx_atSet[i], BackgroundFX_GetLayer(i, vTime), 1);
    return n;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void BackgroundFX_DrawHandler(QTask* ptQTask, void*);

// The type is registered with the menu widgets, before the screen manager makes the draw pass's
// event; the first effect links its draw then.
static void BackgroundFX_LinkDraw(void) {
    const uint16 eDraw = Screen_GetDrawEvent();
    // Does nothing while the draw event is undefined or once the handler is linked, so every
    // creation can call it again.
    if (!QTask_IsQTaskEventDefined(eDraw) || QTask_GetQTaskEventHandler(backgroundfx.eType, eDraw)) return;
    QTask_LinkQTaskEventHandler(backgroundfx.eType, eDraw, BackgroundFX_DrawHandler, __FILE__, __LINE__);
}

static void BackgroundFX_CreateHandler(QTask* ptQTask, void*) {
    reinterpret_cast<BackgroundFX*>(ptQTask)->vTime = 0.0f;
    BackgroundFX_LinkDraw();
}
static void BackgroundFX_RunHandler(QTask* ptQTask) { reinterpret_cast<BackgroundFX*>(ptQTask)->vTime += 1.0f; }
static void BackgroundFX_DeleteHandler(QTask*) {}
static void BackgroundFX_NothingHandler(QTask*, void*) {}

static void BackgroundFX_DrawHandler(QTask* ptQTask, void*) {
    const float t = reinterpret_cast<BackgroundFX*>(ptQTask)->vTime;
    QVertex_SetStripTexture(nullptr);
    QVertex_SetStripPalette(nullptr);
    BackgroundFX_DrawLayers(t);
    // With this second pass the handler queues 110 strips each time it draws.
    BackgroundFX_DrawLayers(t + 1.0f);
}

BackgroundFX* BackgroundFX_New(QTask* ptParent) {
    if (backgroundfx.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<BackgroundFX*>(QTask_New(ptParent, backgroundfx.eType, nullptr, __FILE__, __LINE__));
}

void BackgroundFX_Delete(BackgroundFX* ptFX) {
    if (ptFX) QTask_Delete(&ptFX->tQTask);
}

void BackgroundFX_RegisterTaskType(void) {
    // There is no draw row here, because the draw event may not exist yet; BackgroundFX_LinkDraw
    // adds that handler.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, BackgroundFX_RunHandler},
        {QTASK_EVENT_DELETE, BackgroundFX_DeleteHandler},
        {QTASK_EVENT_CREATE, BackgroundFX_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), BackgroundFX_NothingHandler},
    };
    const TaskTypeDesc tDesc = {"BackgroundFX", (int32)sizeof(BackgroundFX), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
    backgroundfx.eType = TaskTypeDesc_Register(&tDesc);
    // Has to follow the registration, since it links the handler to the type number stored just
    // before.
    BackgroundFX_LinkDraw();
}

void BackgroundFX_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&backgroundfx.eType); }
