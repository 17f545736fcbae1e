// Blob shadows: the "Shadow" task type, the square it lays under its human at each draw and the
// polygon list it draws it with. The shadow reads its human's position, height and ground
// direction through pointers the human keeps valid while the shadow lives (it is the human's
// child).
#include "world/shadow.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "world/world.h"

// Keeps a textured square under a human and redraws it from the human's live values. Creation
// wires two triangles to corner and colour arrays inside the shadow record, so the draw handler
// only rewrites those arrays before it sends the enter event to the polygon list. The run handler
// grows the half size towards its target between draws. Registration must come before the first
// creation, because new shadows are made with the type it stores.
static uint16 shadow_eType = QTASK_TYPE_UNDEFINED;

// Strength of the shadow: weaker the higher the human is above the ground, never below 0.3.
static float Shadow_Strength(float vHeight, float vMaxHeight) {
    // Falls in a straight line from 0.8 at height 0 and meets the 0.3 floor at 0.625 of
    // vMaxHeight, as (1 - 0.625) * 0.8 = 0.3. A negative height can push it past 1, hence the
    // upper limit.
    float a = (1.0f - vHeight / vMaxHeight) * 0.8f;
    // The negated test also sends a NaN, such as 0 / 0 from a zero vMaxHeight, to 0.3.
    if (!(a >= 0.3f)) a = 0.3f;
    if (a > 1.0f) a = 1.0f;
    return a;
}

void Shadow_Draw(QTask* ptQTask, void*) {
    Shadow* p = reinterpret_cast<Shadow*>(ptQTask);
    if (!*p->pnEnable1 || !*p->pnEnable2) return;
    float a = Shadow_Strength(*p->pvHeight, p->vMaxHeight);
    float vGrey = p->isOwnGrey ? p->vGrey : 0.9f;
    for (float& v : p->avColour) v = vGrey * a;
    Matrix3 m;
    Math_MatrixFromDirection(&m, p->ptGround);
    float s = p->vHalfSize;
    // s spans the matrix's first two columns, and the constant 10 shifts all four corners along
    // its third column.
    const float aavSquare[4][3] = {{s, -s, 10}, {-s, -s, 10}, {s, s, 10}, {-s, s, 10}};
    for (int i = 0; i < 4; i++)
        for (int r = 0; r < 3; r++)
            p->aavCorner[i][r] = m.avM[r * 3] * aavSquare[i][0] + m.avM[r * 3 + 1] * aavSquare[i][1] +
                                 m.avM[r * 3 + 2] * aavSquare[i][2];
    PolyListDynCubeObj_SetPosition(p->ptPolyList, p->ptPosition);
    // Shadow_SetTexture changes just the shadow's own pointer, so both triangles pick up the new
    // texture here.
    p->atPolygon[0].ptTexture = p->atPolygon[1].ptTexture = p->ptTexture;
    QTask_TriggerQTaskEvent(&p->ptPolyList->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
}

static void Shadow_RunHandler(QTask* ptQTask) {
    Shadow* p = reinterpret_cast<Shadow*>(ptQTask);
    // Growth stops at the first tick that reaches the target, so the size may end up to one step
    // above it.
    if (p->vHalfSize < p->vTargetHalfSize) p->vHalfSize += p->vGrowthStep;
}

static void Shadow_DeleteHandler(QTask* ptQTask) {
    Shadow* p = reinterpret_cast<Shadow*>(ptQTask);
    // The list was created with a null parent, so the shadow has to delete it itself.
    QTask_Delete(&p->ptPolyList->tObj.tQObj.tQTask);
    p->ptPolyList = nullptr;
}

static uint16 Shadow_FindEvent(const char* zName) {
    struct Search {
        const char* zName;
        uint16 eEvent;
    } tSearch = {zName, 0xFFFF};
    QTask_EnumerateQTaskEvents(
        [](const QTaskEventInfo* ptInfo, void* pxUser) {
            Search* t = static_cast<Search*>(pxUser);
            // 0xFFFF stands for "not found yet", so the first match wins although the enumeration
            // goes on.
            if (t->eEvent == 0xFFFF && ptInfo->zName && strcmp(ptInfo->zName, t->zName) == 0) t->eEvent = ptInfo->eQTaskEvent;
        },
        &tSearch);
    return tSearch.eEvent;
}

void Shadow_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, Shadow_RunHandler},
        {QTASK_EVENT_DELETE, Shadow_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"Shadow", (int32)sizeof(Shadow), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    shadow_eType = TaskTypeDesc_Register(&tDesc);
    uint16 eEnter = Shadow_FindEvent("MagicObjEnter");
    if (eEnter != 0xFFFF) QTask_LinkQTaskEventHandler(shadow_eType, eEnter, Shadow_Draw, __FILE__, __LINE__);
}

void Shadow_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&shadow_eType); }

uint16 Shadow_GetType(void) { return shadow_eType; }

Shadow* Shadow_Create(QTask* ptParent, const Vector3d* ptPosition, const int32* pnEnable1, const int32* pnEnable2,
                      const float* pvHeight, const Vector3* ptGround, float vMaxHeight, float vHalfSize,
                      const Texture* ptTexture) {
    Shadow* p = reinterpret_cast<Shadow*>(QTask_New(ptParent, shadow_eType, nullptr, __FILE__, __LINE__));
    p->ptWorld = World_ptCurrentWorld;
    p->ptPosition = ptPosition;
    p->pnEnable1 = pnEnable1;
    p->pnEnable2 = pnEnable2;
    p->pvHeight = pvHeight;
    p->ptGround = ptGround;
    p->vMaxHeight = vMaxHeight;
    p->vHalfSize = p->vTargetHalfSize = vHalfSize;
    p->ptTexture = ptTexture;
    // Triangle 1 is corners 0, 1, 2; triangle 2 corners 1, 3, 2; every corner in the one colour.
    static const int anCorner[2][3] = {{0, 1, 2}, {1, 3, 2}};
    static const float aavUV[2][3][2] = {{{0, 0}, {0, 1}, {1, 0}}, {{0, 1}, {1, 1}, {1, 0}}};
    for (int t = 0; t < 2; t++) {
        PolyListPolygon& g = p->atPolygon[t];
        for (int k = 0; k < 3; k++) {
            // The vertices point into this record instead of holding copies, so the shadow must
            // stay at its address while the list is in use.
            g.apvVertex[k] = p->aavCorner[anCorner[t][k]];
            g.apvColour[k] = p->avColour;
            g.avU[k] = aavUV[t][k][0];
            g.avV[k] = aavUV[t][k][1];
            g.avAlpha[k] = 1.0f;
        }
        g.ptTexture = ptTexture;
    }
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    tIdentity.nCount = 0;
    // The blend setting 2 travels in the first creator word, which the drawing does not read.
    p->ptPolyList = PolyListDynCubeObj_Create(nullptr, p->ptWorld, ptPosition, &tIdentity, p->atPolygon, 2,
                                              POLYLIST_DOUBLE, 0, 0, 0, 2, 0);
    return p;
}

void Shadow_SetTexture(Shadow* ptShadow, const Texture* ptTexture) { ptShadow->ptTexture = ptTexture; }

void Shadow_SetGrey(Shadow* ptShadow, float vGrey) {
    ptShadow->vGrey = vGrey;
    ptShadow->isOwnGrey = 1;
}

void Shadow_StartGrowth(Shadow* ptShadow, float vSeconds) {
    ptShadow->vHalfSize = 0.0f;
    // With a target of 60 and 2 seconds the step is 60 / (2 * 30) = 1 per tick. vSeconds must be
    // above 0, since it divides.
    ptShadow->vGrowthStep = ptShadow->vTargetHalfSize / (vSeconds * 30.0f);
}
