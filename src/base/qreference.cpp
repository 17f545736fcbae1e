// Object references for the task system and its lists. Invariant: a reference is either linked in
// exactly one list (its object's, or a graveyard) or free, and a live reference's list belongs
// to its object.
#include "base/qreference.h"

#include "base/error.h"
#include "base/mem.h"

// Gives holders a handle whose object pointer turns null when the object dies. QReference_New
// links a handle into the object's list, QReference_Set moves it to another object, and
// QReference_InvalidateAll empties that list into a graveyard. Handles outlive their object this
// way until the holder deletes them. Both deleting and re-pointing rely on a non-null ptNext to
// tell whether there is a list to leave.
static int QReference_IsLinked(const QReference* ptQReference) { return ptQReference->tNode.ptNext != nullptr; }

#if Q_CHECKING
QReference* QReference_New(void* pxObject, List* ptObjectReferenceList, MemPool* ptMemPool, const char* zFile,
                           int32 nLine)
#else
QReference* QReference_New(void* pxObject, List* ptObjectReferenceList, MemPool* ptMemPool)
#endif
{
    QASSERT(pxObject);
    QReference* ptQReference = static_cast<QReference*>(
        ptMemPool ? MemPool_Alloc(ptMemPool) : MEM_ALLOC(sizeof(QReference), alignof(QReference)));
    // Without a list these nulls remain, so a later delete or set skips the unlinking.
    ptQReference->tNode.ptNext = nullptr;
    ptQReference->tNode.ptPrev = nullptr;
    if (ptObjectReferenceList) List_AddTail(ptObjectReferenceList, &ptQReference->tNode);
    ptQReference->pxObject = pxObject;
    ptQReference->isDeleted = 0;
#if Q_CHECKING
    ptQReference->zFile = zFile;
    ptQReference->nLine = nLine;
#endif
    return ptQReference;
}

void QReference_Delete(QReference* ptQReference, MemPool* ptMemPool) {
    QASSERT(ptQReference);
    QCHECK(!ptQReference->isDeleted, "Reference deleted twice.");
    ptQReference->isDeleted = 1;
    // Unlinking comes before the release, or the list would keep a node in freed memory.
    if (QReference_IsLinked(ptQReference)) List_Remove(&ptQReference->tNode);
    if (ptMemPool)
        MemPool_Free(ptMemPool, ptQReference);
    else
        Mem_Free(ptQReference);
}

void QReference_DeleteAndClear(QReference** pptQReference, MemPool* ptMemPool) {
    if (!*pptQReference) return;
    QReference_Delete(*pptQReference, ptMemPool);
    *pptQReference = nullptr;
}

void QReference_Set(QReference* ptQReference, void* pxObject, List* ptObjectReferenceList) {
    QASSERT(ptQReference);
    QASSERT(pxObject);
    // The node fits in one list at a time, so it leaves the old one first, even when no new list
    // is given.
    if (QReference_IsLinked(ptQReference)) List_Remove(&ptQReference->tNode);
    ptQReference->pxObject = pxObject;
    if (ptObjectReferenceList) List_AddTail(ptObjectReferenceList, &ptQReference->tNode);
}

// The link is kept, so a later QReference_Set or QReference_Delete still takes the node out of its
// list.
void QReference_Clear(QReference* ptQReference) {
    QASSERT(ptQReference);
    ptQReference->pxObject = nullptr;
}

void QReference_InvalidateAll(List* ptObjectReferenceList, List* ptMoveToQReferenceList) {
    // Without a graveyard the references would stay linked into a list that dies with its object.
    QCHECK(ptMoveToQReferenceList, "References of a dying object need a list to move to.");
    // The cast from node to reference holds only while tNode is the first member of QReference.
    for (Node* ptNode = List_First(ptObjectReferenceList); ptNode; ptNode = List_Next(ptNode))
        reinterpret_cast<QReference*>(ptNode)->pxObject = nullptr;
    List_AppendList(ptMoveToQReferenceList, ptObjectReferenceList);
}

void* QReference_GetObject(const QReference* ptQReference) {
    QASSERT(ptQReference);
    return ptQReference->pxObject;
}

void* QReference_GetObjectOrNull(const QReference* ptQReference) {
    return ptQReference ? ptQReference->pxObject : nullptr;
}
