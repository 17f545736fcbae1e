// The tag item types: "TagItem" with its name, and one subtype per kind of value, each with a
// parameter list of "Name" and its value (flags 7: written to object files).
#include "app/tagitem.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"

// The subtypes: name, value label, the value's parameter type.
enum { TAGITEM_INT32, TAGITEM_REAL32, TAGITEM_STRING16, TAGITEM_STRING256, TAGITEM_BOOL8, TAGITEM_PUSHBUTTON, TAGITEM_KINDS };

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

static int32 TagItem_KindOf(uint16 eQTaskType) {
    for (int32 i = 0; i < TAGITEM_KINDS; i++)
        if (tagitem.aeType[i] == eQTaskType) return i;
    return -1;
}

static void TagItem_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    *(ParamList**)pxContext = tagitem.ptList;
}

// The subtypes' Create: the value type, an empty name and a cleared value.
static void TagItem_CreateSubtype(QTask* ptQTask, void*) {
    TagItem* ptItem = (TagItem*)ptQTask;
    int32 nKind = TagItem_KindOf(QTask_GetType(ptQTask));
    ptItem->eValueType = nKind >= 0 ? tagitem.aeValueType[nKind] : PARAMTYPE_NONE;
    ptItem->zName[0] = 0;
    ptItem->uValue.nValue = 0;
}

static void TagItem_Nothing(QTask*) {}
static void TagItem_NothingContext(QTask*, void*) {}

static void TagItem_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    // A tag item read from a level file waits for the file's end.
    if (pxContext && *(int32*)pxContext) return;
    if (QTask_GetParent(ptQTask)) QTask_TriggerOptionalQTaskEvent(QTask_GetParent(ptQTask), tagitem.eUpdateTagItem, ptQTask);
}

static void TagItem_UpdateAfterLoad(QTask* ptQTask) {
    if (QTask_GetParent(ptQTask)) QTask_TriggerOptionalQTaskEvent(QTask_GetParent(ptQTask), tagitem.eUpdateTagItem, ptQTask);
}

// Each subtype hands out its own list (handlers are called with a null task, so one per type).
#define TAGITEM_DEFINE_LIST_HANDLER(nKind)                                        \
    static void TagItem_GetList##nKind(QTask*, void* pxContext) {                 \
        *(ParamList**)pxContext = tagitem.aptList[nKind];                         \
    }
TAGITEM_DEFINE_LIST_HANDLER(0)
TAGITEM_DEFINE_LIST_HANDLER(1)
TAGITEM_DEFINE_LIST_HANDLER(2)
TAGITEM_DEFINE_LIST_HANDLER(3)
TAGITEM_DEFINE_LIST_HANDLER(4)
TAGITEM_DEFINE_LIST_HANDLER(5)
static const QTaskEventHandler tagitem_apfGetList[TAGITEM_KINDS] = {TagItem_GetList0, TagItem_GetList1, TagItem_GetList2,
                                                                     TagItem_GetList3, TagItem_GetList4, TagItem_GetList5};

void TagItem_RegisterTaskTypes(void) {
    static const struct {
        const char* zType;
        const char* zLabel;
    } atKind[TAGITEM_KINDS] = {{"TagItemInt32", "Value"},      {"TagItemReal32", "Value"}, {"TagItemString16", "Value"},
                               {"TagItemString256", "Value"}, {"TagItemBool8", "Value"},  {"TagItemPushButton", "Do it!"}};
    const int32 aeValueType[TAGITEM_KINDS] = {ParamType_Int32(),     ParamType_Real32(), ParamType_String16(),
                                              ParamType_String256(), ParamType_Bool8(),  ParamType_PushButton()};
    tagitem.eUpdateTagItem = QTask_NewQTaskEvent(QTask_GetBaseType(), "UpdateTagItem");
    tagitem.eTagItem = QTaskType_New("TagItem", (int32)sizeof(TagItem), QTask_GetBaseType(), 0, 0);
    tagitem.ptList = ParamList_New(1);
    ParamList_Add(tagitem.ptList, ParamType_String256(), "Name", (int32)offsetof(TagItem, zName), 7, nullptr);
    const QTaskHandlerRow atHandlers[] = {
        {TaskParams_GetParameterListEvent(), TagItem_GetParameterList},
        {QTASK_EVENT_CREATE, TagItem_NothingContext},
        {QTASK_EVENT_RUN, TagItem_Nothing},
        {QTASK_EVENT_DELETE, TagItem_Nothing},
        {TaskParams_GetUpdateInternalDataEvent(), TagItem_UpdateInternalData},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), TagItem_UpdateAfterLoad},
    };
    QTASK_LINK_HANDLERS(tagitem.eTagItem, atHandlers);
    TaskFiles_LinkAllowSaveAll(tagitem.eTagItem);
    for (int32 i = 0; i < TAGITEM_KINDS; i++) {
        tagitem.aeValueType[i] = aeValueType[i];
        tagitem.aeType[i] = QTaskType_New(atKind[i].zType, (int32)sizeof(TagItem), tagitem.eTagItem, 0, 0);
        tagitem.aptList[i] = ParamList_CopyFromType(tagitem.eTagItem, 1);
        ParamList_Add(tagitem.aptList[i], aeValueType[i], atKind[i].zLabel, (int32)offsetof(TagItem, uValue), 7, nullptr);
        QTask_LinkQTaskEventHandler(tagitem.aeType[i], TaskParams_GetParameterListEvent(), tagitem_apfGetList[i],
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(tagitem.aeType[i], QTASK_EVENT_CREATE, TagItem_CreateSubtype, __FILE__, __LINE__);
    }
}

void TagItem_UnregisterTaskTypes(void) {
    for (int32 i = TAGITEM_KINDS - 1; i >= 0; i--) {
        QTaskType_Delete(tagitem.aeType[i]);
        ParamList_Free(tagitem.aptList[i]);
    }
    QTaskType_Delete(tagitem.eTagItem);
    ParamList_Free(tagitem.ptList);
    QTask_DeleteEvent(tagitem.eUpdateTagItem);
}

static TagItem* TagItem_New(const char* zName, QTask* ptOwner, int32 nKind) {
    TagItem* ptItem = (TagItem*)QTask_New(ptOwner, tagitem.aeType[nKind], nullptr, __FILE__, __LINE__);
    snprintf(ptItem->zName, sizeof(ptItem->zName), "%s", zName);
    return ptItem;
}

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
    ptItem->uValue.bValue = (uint8)(isValue & 0xFF);
    return &ptItem->tQTask;
}

QTask* TagItem_CreateInt32Ex(const char* zName, QTask* ptOwner, int32 nValue, int32, int32) {
    return TagItem_CreateInt32(zName, ptOwner, nValue);
}
QTask* TagItem_CreateReal32Ex(const char* zName, QTask* ptOwner, float vValue, float, float) {
    return TagItem_CreateReal32(zName, ptOwner, vValue);
}

TagItem* TagItem_Find(QTask* ptOwner, const char* zName) {
    for (QTask* ptChild = QTask_GetFirstChild(ptOwner); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        if (QTask_IsQTaskTypeDerived(QTask_GetType(ptChild), tagitem.eTagItem) &&
            strcmp(((TagItem*)ptChild)->zName, zName) == 0)
            return (TagItem*)ptChild;
    }
    return nullptr;
}
