// Tag items: small named values hung below a task as child tasks (a number, a text, a switch, a
// push button). Because they are ordinary tasks with parameter lists, they are written into
// level object files with their owner and edited like any other task. When one changes, its
// owner hears of it through the event "UpdateTagItem" (context: the tag item); a tag item read
// from a level file reports itself once the whole file has run, not while it is being created.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define TAGITEM_NAME_SIZE 256

struct TagItem {
    QTask tQTask;
    char zName[TAGITEM_NAME_SIZE];
    int32 eValueType;  // parameter type id of the value
    union {            // the value of the subtypes, at the same place in each
        int32 nValue;
        float vValue;
        char zValue16[16];
        char zValue256[256];
        uint8 bValue;
    } uValue;
};

void TagItem_RegisterTaskTypes(void);
void TagItem_UnregisterTaskTypes(void);
uint16 TagItem_GetUpdateTagItemEvent(void);
uint16 TagItem_GetType(void);  // "TagItem"

// A tag item as the last child of the owner, with the name and the value (texts copied and cut
// to the field).
QTask* TagItem_CreateInt32(const char* zName, QTask* ptOwner, int32 nValue);
QTask* TagItem_CreateReal32(const char* zName, QTask* ptOwner, float vValue);
QTask* TagItem_CreateString16(const char* zName, QTask* ptOwner, const char* zValue);
QTask* TagItem_CreateString256(const char* zName, QTask* ptOwner, const char* zValue);
QTask* TagItem_CreateBool8(const char* zName, QTask* ptOwner, int isValue);
// The same with a value range, which is accepted and not kept.
QTask* TagItem_CreateInt32Ex(const char* zName, QTask* ptOwner, int32 nValue, int32 nLowest, int32 nHighest);
QTask* TagItem_CreateReal32Ex(const char* zName, QTask* ptOwner, float vValue, float vLowest, float vHighest);
// The first child of the owner derived from "TagItem" whose name is exactly zName, or null.
TagItem* TagItem_Find(QTask* ptOwner, const char* zName);
