// Object references: weak pointers. A reference is linked into a list that its object owns; when
// the object dies it moves every reference to a graveyard list and clears it, so holders find a
// null object instead of a dangling pointer.
#pragma once

#include "base/list.h"
#include "base/mempool.h"
#include "base/qtypes.h"

struct QReference {
    Node tNode;      // in the object's reference list, a graveyard list, or free
    void* pxObject;  // null once cleared
    // Set when deleted; kept in both flavours because a second delete would put the record on a
    // pool's free list twice and hand it out to two owners.
    int isDeleted;
#if Q_CHECKING
    const char* zFile;  // where the reference was made, for leak reports
    int32 nLine;
#endif
};

#if Q_CHECKING
QReference* QReference_New(void* pxObject, List* ptObjectReferenceList, MemPool* ptMemPool, const char* zFile,
                           int32 nLine);
#define QREFERENCE_NEW(pxObject, ptObjectReferenceList, ptMemPool) \
    QReference_New((pxObject), (ptObjectReferenceList), (ptMemPool), __FILE__, __LINE__)
#else
// A reference to pxObject (not null), from ptMemPool when given (else the heap), appended to
// ptObjectReferenceList when given.
QReference* QReference_New(void* pxObject, List* ptObjectReferenceList, MemPool* ptMemPool);
#define QREFERENCE_NEW(pxObject, ptObjectReferenceList, ptMemPool) \
    QReference_New((pxObject), (ptObjectReferenceList), (ptMemPool))
#endif

// Unlinks the reference and returns it to ptMemPool (or the heap); the pool must be the one it came from.
void QReference_Delete(QReference* ptQReference, MemPool* ptMemPool);
// Deletes *pptQReference when not null and sets it to null.
void QReference_DeleteAndClear(QReference** pptQReference, MemPool* ptMemPool);
// Re-points a reference to pxObject (not null), moving it to ptObjectReferenceList when given.
void QReference_Set(QReference* ptQReference, void* pxObject, List* ptObjectReferenceList);
// Clears the object; the reference stays in its list.
void QReference_Clear(QReference* ptQReference);
// Moves every reference of an object's list to ptMoveToQReferenceList and clears them all; the
// object's owner calls this when the object dies.
void QReference_InvalidateAll(List* ptObjectReferenceList, List* ptMoveToQReferenceList);
// The object (null once cleared) of an existing reference.
void* QReference_GetObject(const QReference* ptQReference);
// The object, or null when the reference itself is null.
void* QReference_GetObjectOrNull(const QReference* ptQReference);
