// Intrusive lists: constant-time linking through sentinels that live in the header itself.
// Every list of the engine (allocator blocks, hash buckets, the task tree, references) is one.
// Checks are assertions: a corrupt node stops the checking flavour, the game flavour trusts.
#include "base/list.h"

#include "base/error.h"

// Links caller-owned nodes into doubly linked lists whose header doubles as two overlapping
// sentinel nodes. The head sentinel reads ptHead as its ptNext, the tail sentinel reads ptTail as
// its ptPrev, and both share ptMiddle, which must stay null. Every linked node thus has two
// neighbours, so linking and removal need no special case at the ends, and a node can be removed
// without naming its list. Two null links mark a free node: removal sets them and insertion
// asserts them, so a node must leave one list before it joins another.
#define LIST_ASSERT_WELLFORMED(ptList) \
    QASSERT((ptList)->ptHead && (ptList)->ptTail && !(ptList)->ptMiddle)
// Each ! gives 0 or 1, so the xor is 1 when exactly one link is null, that is, for a half-linked
// node.
#define LIST_ASSERT_CONSISTENT(ptNode) QASSERT(!(!(ptNode)->ptNext ^ !(ptNode)->ptPrev))
#define LIST_ASSERT_FREE(ptNode) QASSERT(!ptNode->ptPrev && !ptNode->ptNext)
#define LIST_ASSERT_LINKED(ptNode) QASSERT(ptNode->ptNext && ptNode->ptPrev)

void List_AddTail(List* ptList, Node* ptNode) {
    LIST_ASSERT_WELLFORMED(ptList);
    LIST_ASSERT_FREE(ptNode);
    Node* ptTail = ptList->ptTail;
    ptNode->ptPrev = ptTail;
    ptNode->ptNext = List_TailSentinel(ptList);
    // In an empty list ptTail is the head sentinel, so this write sets ptHead.
    ptTail->ptNext = ptNode;
    ptList->ptTail = ptNode;
}

void List_AddHead(List* ptList, Node* ptNode) {
    LIST_ASSERT_WELLFORMED(ptList);
    LIST_ASSERT_FREE(ptNode);
    Node* ptHead = ptList->ptHead;
    ptNode->ptNext = ptHead;
    ptNode->ptPrev = List_HeadSentinel(ptList);
    // In an empty list ptHead is the tail sentinel, so this write sets ptTail.
    ptHead->ptPrev = ptNode;
    ptList->ptHead = ptNode;
}

Node* List_RemoveHead(List* ptList) {
    LIST_ASSERT_WELLFORMED(ptList);
    Node* ptNode = ptList->ptHead;
    if (!ptNode->ptNext) return nullptr;  // the head is the tail sentinel: empty
    return List_Remove(ptNode);
}

Node* List_Remove(Node* ptNode) {
    LIST_ASSERT_CONSISTENT(ptNode);
    LIST_ASSERT_LINKED(ptNode);
    // For the first node this updates ptHead through the sentinel, and for the last node the next
    // line updates ptTail.
    ptNode->ptPrev->ptNext = ptNode->ptNext;
    ptNode->ptNext->ptPrev = ptNode->ptPrev;
    // Marks the node free for the next insertion. A loop that removes nodes as it walks must fetch
    // the successor beforehand.
    ptNode->ptNext = nullptr;
    ptNode->ptPrev = nullptr;
    return ptNode;
}

void List_InsertBefore(Node* ptNode, Node* ptNew) {
    LIST_ASSERT_LINKED(ptNode);
    LIST_ASSERT_FREE(ptNew);
    ptNew->ptNext = ptNode;
    ptNew->ptPrev = ptNode->ptPrev;
    // Must precede the next line, which overwrites the only link to the old predecessor.
    ptNode->ptPrev->ptNext = ptNew;
    ptNode->ptPrev = ptNew;
}

void List_InsertAfter(Node* ptNode, Node* ptNew) {
    LIST_ASSERT_LINKED(ptNode);
    LIST_ASSERT_FREE(ptNew);
    ptNew->ptPrev = ptNode;
    ptNew->ptNext = ptNode->ptNext;
    // The old successor is reached through ptNode->ptNext, so it is relinked before that field
    // changes.
    ptNode->ptNext->ptPrev = ptNew;
    ptNode->ptNext = ptNew;
}

void List_AppendList(List* ptList, List* ptNew) {
    LIST_ASSERT_WELLFORMED(ptList);
    LIST_ASSERT_WELLFORMED(ptNew);
    // An empty list's ptHead is its own tail sentinel, which must not be linked into ptList.
    if (List_IsEmpty(ptNew)) return;
    Node* ptFirst = ptNew->ptHead;
    Node* ptLast = ptNew->ptTail;
    Node* ptTail = ptList->ptTail;
    ptTail->ptNext = ptFirst;
    ptFirst->ptPrev = ptTail;
    ptLast->ptNext = List_TailSentinel(ptList);
    ptList->ptTail = ptLast;
    // The nodes now belong to ptList; resetting the header empties ptNew without touching them.
    // The two lists must be different ones.
    List_Init(ptNew);
}

void List_PrependList(List* ptList, List* ptNew) {
    LIST_ASSERT_WELLFORMED(ptList);
    LIST_ASSERT_WELLFORMED(ptNew);
    if (List_IsEmpty(ptNew)) return;
    Node* ptFirst = ptNew->ptHead;
    Node* ptLast = ptNew->ptTail;
    Node* ptHead = ptList->ptHead;
    // The moved nodes keep their order: putting c, d before a, b gives c, d, a, b.
    ptHead->ptPrev = ptLast;
    ptLast->ptNext = ptHead;
    ptFirst->ptPrev = List_HeadSentinel(ptList);
    ptList->ptHead = ptFirst;
    List_Init(ptNew);
}

List* List_GetHeader(Node* ptNode) {
    LIST_ASSERT_LINKED(ptNode);
    // The head sentinel is the only node whose ptPrev (the header's ptMiddle) is null.
    while (ptNode->ptPrev) ptNode = ptNode->ptPrev;
    // The head sentinel starts at the header's first field, so its address is the list's. The walk
    // costs one step per node in front.
    return reinterpret_cast<List*>(ptNode);
}

Node* List_ReplaceNode(Node* ptNode, Node** pptExternal) {
    Node* ptNew = *pptExternal;
    LIST_ASSERT_LINKED(ptNode);
    LIST_ASSERT_FREE(ptNew);
    // The new node takes over both neighbours, so the position is kept. The old node comes back
    // free, both as the result and in *pptExternal.
    ptNew->ptNext = ptNode->ptNext;
    ptNew->ptPrev = ptNode->ptPrev;
    ptNode->ptPrev->ptNext = ptNew;
    ptNode->ptNext->ptPrev = ptNew;
    ptNode->ptNext = nullptr;
    ptNode->ptPrev = nullptr;
    *pptExternal = ptNode;
    return ptNode;
}

int32 List_Count(List* ptList) {
    LIST_ASSERT_WELLFORMED(ptList);
    int32 nCount = 0;
    // Stops at the tail sentinel, whose ptNext is the null ptMiddle, so an empty list counts 0.
    for (Node* ptNode = ptList->ptHead; ptNode->ptNext; ptNode = ptNode->ptNext) nCount++;
    return nCount;
}

// Returns null for a sound list, else a message naming the first fault found; it asserts nothing
// itself.
const char* List_Verify(List* ptList) {
    if (!ptList) return "List_Verify: NULL List";
    if (!ptList->ptHead || !ptList->ptTail || ptList->ptMiddle)
        return "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header";
    Node* ptHeadSentinel = List_HeadSentinel(ptList);
    Node* ptTailSentinel = List_TailSentinel(ptList);
    if (ptList->ptHead->ptPrev != ptHeadSentinel) return "List_Verify: List is disconnected from head.";
    if (ptList->ptTail->ptNext != ptTailSentinel) return "List_Verify: List is disconnected from tail.";
    // Every step checks the back link of the successor, the tail sentinel's (ptTail) included;
    // a consistent back link at every step also rules out running round a cycle.
    for (Node* ptNode = ptHeadSentinel;;) {
        Node* ptNext = ptNode->ptNext;
        if (!ptNext) return "List_Verify: List has a NULL pointer or is connected to another lists tail.";
        if (!ptNext->ptPrev) return "List_Verify: Node has a NULL ptPrev somewhere.";
        if (ptNext->ptPrev != ptNode) return "List_Verify: List is broken.";
        // Leaves before stepping onto the tail sentinel, whose null ptNext would be reported as a
        // fault. An empty list gets here on the first pass.
        if (ptNext == ptTailSentinel) break;
        ptNode = ptNext;
    }
    return nullptr;
}
