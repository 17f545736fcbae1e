// The editor marker type: the magic object's creation and drawing with the marker's turn between
// them, the block's parsing from a definition and its making from tag items.
#include "gameplay/objects/editor/editormagicobj.h"

#include <cstring>

#include "app/tagitem.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/magicobjconfig.h"
#include "script/script.h"

// Adds a task type on top of the magic object that gives it a fixed turn. A definition's parameter
// block is filled either by the parse handler, from script arguments, or by the tag item handler,
// from values being edited. Creation copies that block into the object, and the enter handler
// turns the point's orientation by an angle worked out from the copy before it hands over to the
// parent type. The type id held here is set by registration and is what the handlers pass on to
// reach their base.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} editormagicobj;

uint16 EditorMagicObj_GetType(void) { return editormagicobj.eType; }
static EditorMagicObj* E(QTask* p) { return reinterpret_cast<EditorMagicObj*>(p); }

// With a first frame of 10, a last frame of 40 and a speed of 0.5, the span is 30, the frame is 0
// + 10 and the angle is 5.0. Equal first and last frames give a span of 0, which the test keeps
// out of the modulo.
float EditorMagicObj_GetAngle(const EditorMagicObjParameters* p) {
    const int32 nSpan = p->nLastFrame - p->nFirstFrame;
    // The frame of a marker that no clock moves: 0 within its span, so the first frame.
    const int32 nFrame = (nSpan != 0 ? 0 % nSpan : 0) + p->nFirstFrame;
    return (float)nFrame * p->vRotationSpeed;
}

// The base handler goes first, so the parameters are written on an object its parent has already
// set up.
static void EditorMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, editormagicobj.eType, QTASK_EVENT_CREATE, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    EditorMagicObj* e = E(ptQTask);
    // The zero block stands when no parameters are passed, and gives an angle of 0.
    e->tParameters = EditorMagicObjParameters{0.0f, 0, 0};
    // A copy is taken because the tag item handler frees and replaces the definition's block,
    // which would leave a kept pointer dangling.
    if (I && I->pxParameters) memcpy(&e->tParameters, I->pxParameters, sizeof(e->tParameters));
}

// Placed each frame: the point's relative orientation turned about its Z axis, under the parent's.
static void EditorMagicObj_EnterHandler(QTask* ptQTask, void* pxContext) {
    const MagicObjEnterInfo* ptInfo = static_cast<const MagicObjEnterInfo*>(pxContext);
    EditorMagicObj* e = E(ptQTask);
    ModelObj* m = &e->tMagic.tRigid.tModelObj;
    if (ptInfo) {
        Matrix3 tTurned;
        // The turn starts from the relative orientation each time, not from the last result, so
        // the angle does not add up over frames.
        Math_MatrixRotateZ(&tTurned, &m->tRelativeOrientation, EditorMagicObj_GetAngle(&e->tParameters));
        Matrix3_Mul(&m->tOrientation, &ptInfo->tOrientation, &tTurned);
        // Set after the multiplication so that this value is the one that stays: counts of 3 and 1
        // give 6.
        m->tOrientation.nCount = ptInfo->tOrientation.nCount + m->tRelativeOrientation.nCount + 2;
    }
    QTask_CallBaseHandler(ptQTask, editormagicobj.eType, MagicObj_GetEnterEvent(), pxContext);
}

// The definition's three arguments: rotation speed, first frame, last frame.
static void EditorMagicObj_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    EditorMagicObjParameters* r = static_cast<EditorMagicObjParameters*>(ptInfo->pxParameters);
    // The arguments of this type start at nFirstArgument, so a value of 4 reads arguments 4, 5 and
    // 6.
    const int32 n = ptInfo->nFirstArgument;
    r->vRotationSpeed = (float)Script_GetFloatArg(ptInfo->ptArguments, n);
    r->nFirstFrame = Script_GetIntArg(ptInfo->ptArguments, n + 1);
    r->nLastFrame = Script_GetIntArg(ptInfo->ptArguments, n + 2);
}

static void EditorMagicObj_ParameterSizeHandler(QTask*, void* pxContext) {
    // The size must match the block that the parse handler writes and that creation copies.
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(EditorMagicObjParameters);
}

// A definition being edited: its block made anew from the three tag items (0 when made here).
static void EditorMagicObj_UpdateTagItemsHandler(QTask*, void* pxContext) {
    const MagicObjTagInfo* ptInfo = static_cast<const MagicObjTagInfo*>(pxContext);
    if (!ptInfo || !ptInfo->ptConfig || !ptInfo->ptTagOwner) return;
    MagicObjConfig* c = reinterpret_cast<MagicObjConfig*>(ptInfo->ptConfig);
    // The definition owns its block, so the old one is released before its pointer is overwritten.
    Mem_Free(c->pxParameters);
    EditorMagicObjParameters* r =
        static_cast<EditorMagicObjParameters*>(MEM_ALLOC((int32)sizeof(EditorMagicObjParameters), 4));
    c->pxParameters = r;
    QTask* o = ptInfo->ptTagOwner;
    // Each value is looked up by name on the tag owner, and an item is created only when none is
    // found, so values already edited survive a new call.
    TagItem* t = TagItem_Find(o, "EDITORMAGICOBJ - First Frame");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateInt32Ex("EDITORMAGICOBJ - First Frame", o, 0, 0, 100000));
    r->nFirstFrame = t ? t->uValue.nValue : 0;
    t = TagItem_Find(o, "EDITORMAGICOBJ - Last Frame");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateInt32Ex("EDITORMAGICOBJ - Last Frame", o, 0, 0, 100000));
    r->nLastFrame = t ? t->uValue.nValue : 0;
    t = TagItem_Find(o, "EDITORMAGICOBJ - Rotation Speed");
    if (!t)
        t = reinterpret_cast<TagItem*>(TagItem_CreateReal32Ex("EDITORMAGICOBJ - Rotation Speed", o, 0.0f, -1000.0f, 1000.0f));
    r->vRotationSpeed = t ? t->uValue.vValue : 0.0f;
}

void EditorMagicObj_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditorMagicObj_CreateHandler},
        {MagicObj_GetParseParametersEvent(), EditorMagicObj_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), EditorMagicObj_ParameterSizeHandler},
        {MagicObj_GetEnterEvent(), EditorMagicObj_EnterHandler},
        {QTASK_EVENT_TRACELINES, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_GETNEXTZ, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_GETMATERIAL, static_cast<QTaskEventHandler>(nullptr)},
    };
    const TaskTypeDesc tDesc = {"EditorMagicObj", (int32)sizeof(EditorMagicObj), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    editormagicobj.eType = TaskTypeDesc_Register(&tDesc);
    // The event is looked up by name, and a negative result means there is nothing to link.
    int32 eClosest = QTask_FindEvent("GetClosestVertex", 1);
    if (eClosest >= 0) QTask_LinkQTaskEventHandler(editormagicobj.eType, (uint16)eClosest, nullptr, __FILE__, __LINE__);
    // QTASK_MAX_EVENTS serves as the mark for an event that does not exist, in which case the tag
    // item handler is left out.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), EditorMagicObj_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(editormagicobj.eType, atEditor);
    }
    // This has to follow the registration above, since the constant carries the new type id. The
    // choice added next uses the same name.
    Script_RegisterIntConstant("TASKTYPE_EDITORMAGICOBJ", editormagicobj.eType);
    MagicObj_AddConfigChoice("TASKTYPE_EDITORMAGICOBJ");
}

void EditorMagicObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_EDITORMAGICOBJ");
    TaskTypeDesc_Unregister(&editormagicobj.eType);
}
