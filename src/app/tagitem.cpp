// The tag item types: "TagItem" with its name, and one subtype per kind of value, each with a
// parameter list of "Name" and its value (ordinary fields: written to object files).
#include "app/tagitem.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"

// The subtypes: name, value label, the value's parameter type.
enum { TAGITEM_INT32, TAGITEM_REAL32, TAGITEM_STRING16, TAGITEM_STRING256, TAGITEM_BOOL8, TAGITEM_PUSHBUTTON, TAGITEM_KINDS };

// Ids and lists from registration, shared by every function here. The three arrays run in
// parallel, indexed by the TAGITEM_ constants, so one index gives a subtype's task type, list and
// value type.
static struct {
    uint16 eUpdateTagItem;
    uint16 eTagItem;
    ParamList* ptList;  // "Name" only
    uint16 aeType[TAGITEM_KINDS];
    ParamList* aptList[TAGITEM_KINDS];
    int32 aeValueType[TAGITEM_KINDS];
} tagitem;

uint16 TagItem_GetUpdateTagItemEvent(void) { return tagitem.eUpdateTagItem; }
uint16 TagItem_GetType(void) { return tagitem.eTagItem; }

// Matches the type exactly, not by derivation: "TagItem" itself, or a type derived from a subtype,
// gives -1.
static int32 TagItem_KindOf(uint16 eQTaskType) {
    for (int32 i = 0; i < TAGITEM_KINDS; i++)
        if (tagitem.aeType[i] == eQTaskType) return i;
    return -1;
}

// The subtypes' Create: the value type, an empty name and a cleared value.
static void TagItem_CreateSubtype(QTask* ptQTask, void*) {
    TagItem* ptItem = (TagItem*)ptQTask;
    int32 nKind = TagItem_KindOf(QTask_GetType(ptQTask));
    ptItem->eValueType = nKind >= 0 ? tagitem.aeValueType[nKind] : PARAMTYPE_NONE;
    ptItem->zName[0] = 0;
    // Clears the first four bytes of the union, which is enough for each kind: integer 0, real
    // 0.0, switch off, and a zero first byte makes either text empty. The other bytes are left
    // alone here.
    ptItem->uValue.nValue = 0;
}

// Empty handlers for the "TagItem" row table; the name and value get their starting state in the
// subtypes' Create instead.
static void TagItem_Nothing(QTask*) {}
static void TagItem_NothingContext(QTask*, void*) {}

// The context is a pointer to a loading flag. Task_New passes 1, and the report is left to
// TagItem_UpdateAfterLoad; a null context or a 0 reports to the parent at once. An item without a
// parent has no one to tell.
static void TagItem_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    // A tag item read from a level file waits for the file's end.
    if (pxContext && *(int32*)pxContext) return;
    if (QTask_GetParent(ptQTask)) QTask_TriggerOptionalQTaskEvent(QTask_GetParent(ptQTask), tagitem.eUpdateTagItem, ptQTask);
}

// Level_RunScript triggers this down the tree of each top-level task after the script has ended,
// so the owner hears of the item when its siblings exist too. A failed run deletes its tasks
// without reaching this.
static void TagItem_UpdateAfterLoad(QTask* ptQTask) {
    if (QTask_GetParent(ptQTask)) QTask_TriggerOptionalQTaskEvent(QTask_GetParent(ptQTask), tagitem.eUpdateTagItem, ptQTask);
}

// Needs TaskFiles_Init to have run, because the handler rows copy its event id. "UpdateTagItem"
// and "TagItem" come before the loop, since the subtypes are registered with tagitem.eTagItem as
// their base.
void TagItem_RegisterTaskTypes(void) {
    // Rows must stand in the order of the TAGITEM_ constants: row i fills slot i, and TagItem_New
    // picks the slot by constant. Swapping the first two rows would make TagItem_CreateInt32 build
    // a "TagItemReal32".
    static const struct {
        const char* zType;
        const char* zLabel;
        int32 (*pfValueType)(void);
    } atKind[TAGITEM_KINDS] = {
        {"TagItemInt32", "Value", ParamType_Int32},         {"TagItemReal32", "Value", ParamType_Real32},
        {"TagItemString16", "Value", ParamType_String16},   {"TagItemString256", "Value", ParamType_String256},
        {"TagItemBool8", "Value", ParamType_Bool8},         {"TagItemPushButton", "Do it!", ParamType_PushButton},
    };
    tagitem.eUpdateTagItem = QTask_NewQTaskEvent(QTask_GetBaseType(), "UpdateTagItem");
    static const ParamField atFields[] = {
        PARAM_FIELD("Name", String256, TagItem, zName, PARAM_FLAGS_ALL),
    };
    // Not static, unlike the fields: the last two event ids are known only at run time, and a
    // static table would keep those of the first registration.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, TagItem_NothingContext},
        {QTASK_EVENT_RUN, TagItem_Nothing},
        {QTASK_EVENT_DELETE, TagItem_Nothing},
        {TaskParams_GetUpdateInternalDataEvent(), TagItem_UpdateInternalData},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), TagItem_UpdateAfterLoad},
    };
    const TaskTypeDesc tDesc = {"TagItem", (int32)sizeof(TagItem), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL, &tagitem.ptList};
    tagitem.eTagItem = TaskTypeDesc_Register(&tDesc);
    // Each subtype: the tag item's list and its value.
    const QTaskHandlerRow atSubtype[] = {{QTASK_EVENT_CREATE, TagItem_CreateSubtype}};
    for (int32 i = 0; i < TAGITEM_KINDS; i++) {
        tagitem.aeValueType[i] = atKind[i].pfValueType();
        // Built anew for each subtype because label and value type differ, while the offset is the
        // same: every kind keeps its value at the start of uValue.
        const ParamField atValue[] = {
            PARAM_FIELD_OF(atKind[i].zLabel, atKind[i].pfValueType, offsetof(TagItem, uValue), PARAM_FLAGS_ALL),
        };
        const TaskTypeDesc tSubtype = {atKind[i].zType, (int32)sizeof(TagItem), tagitem.eTagItem,
                                       TASKTYPEDESC_TABLE(atValue), TASKTYPEDESC_TABLE(atSubtype),
                                       TASKFILES_SAVE_INHERITED, &tagitem.aptList[i], TASKTYPEDESC_NONE, 0, 1};
        tagitem.aeType[i] = TaskTypeDesc_Register(&tSubtype);
    }
}

void TagItem_UnregisterTaskTypes(void) {
    // Reverse of registration: the subtypes go before the type they derive from, and the event
    // goes last.
    for (int32 i = TAGITEM_KINDS - 1; i >= 0; i--) TaskTypeDesc_Unregister(&tagitem.aeType[i]);
    TaskTypeDesc_Unregister(&tagitem.eTagItem);
    QTask_DeleteEvent(tagitem.eUpdateTagItem);
}

// The name is written after QTask_New because the Create handler empties it. At most 255
// characters and the zero fit.
static TagItem* TagItem_New(const char* zName, QTask* ptOwner, int32 nKind) {
    TagItem* ptItem = (TagItem*)QTask_New(ptOwner, tagitem.aeType[nKind], nullptr, __FILE__, __LINE__);
    snprintf(ptItem->zName, sizeof(ptItem->zName), "%s", zName);
    return ptItem;
}

// Like the other creators, stores the value directly and triggers no "UpdateTagItem" itself; a
// caller whose owner must react has to see to that.
QTask* TagItem_CreateInt32(const char* zName, QTask* ptOwner, int32 nValue) {
    TagItem* ptItem = TagItem_New(zName, ptOwner, TAGITEM_INT32);
    ptItem->uValue.nValue = nValue;
    return &ptItem->tQTask;
}
QTask* TagItem_CreateReal32(const char* zName, QTask* ptOwner, float vValue) {
    TagItem* ptItem = TagItem_New(zName, ptOwner, TAGITEM_REAL32);
    ptItem->uValue.vValue = vValue;
    return &ptItem->tQTask;
}
QTask* TagItem_CreateString16(const char* zName, QTask* ptOwner, const char* zValue) {
    TagItem* ptItem = TagItem_New(zName, ptOwner, TAGITEM_STRING16);
    // Keeps 15 characters and the zero: a text of 20 loses its last 5. zValue must not be null, as
    // "%s" reads it.
    snprintf(ptItem->uValue.zValue16, sizeof(ptItem->uValue.zValue16), "%s", zValue);
    return &ptItem->tQTask;
}
QTask* TagItem_CreateString256(const char* zName, QTask* ptOwner, const char* zValue) {
    TagItem* ptItem = TagItem_New(zName, ptOwner, TAGITEM_STRING256);
    snprintf(ptItem->uValue.zValue256, sizeof(ptItem->uValue.zValue256), "%s", zValue);
    return &ptItem->tQTask;
}
QTask* TagItem_CreateBool8(const char* zName, QTask* ptOwner, int isValue) {
    TagItem* ptItem = TagItem_New(zName, ptOwner, TAGITEM_BOOL8);
    // Stores the low byte as given, without reducing it to 0 or 1: a 2 stays 2.
    ptItem->uValue.bValue = (uint8)(isValue & 0xFF);
    return &ptItem->tQTask;
}

// The range is not applied to the value either: one outside it is stored unchanged.
QTask* TagItem_CreateInt32Ex(const char* zName, QTask* ptOwner, int32 nValue, int32, int32) {
    return TagItem_CreateInt32(zName, ptOwner, nValue);
}
QTask* TagItem_CreateReal32Ex(const char* zName, QTask* ptOwner, float vValue, float, float) {
    return TagItem_CreateReal32(zName, ptOwner, vValue);
}

// Looks at direct children only. Where names repeat, the first in child order wins. The item may
// be of any subtype, so the caller should check eValueType before reading uValue.
TagItem* TagItem_Find(QTask* ptOwner, const char* zName) {
    for (QTask* ptChild = QTask_GetFirstChild(ptOwner); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        // The type test must come first: a child of another type has no zName where the cast would
        // look for it.
        if (QTask_IsQTaskTypeDerived(QTask_GetType(ptChild), tagitem.eTagItem) &&
            strcmp(((TagItem*)ptChild)->zName, zName) == 0)
            return (TagItem*)ptChild;
    }
    return nullptr;
}
