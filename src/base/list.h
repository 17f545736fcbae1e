// Intrusive doubly linked lists. A record carries its Node as its first member; the List header
// doubles as the head and the tail sentinel, so no operation tests for an empty list or an end.
#pragma once

#include "base/qtypes.h"

struct Node {
    Node* ptNext;
    Node* ptPrev;
};

// ptMiddle is always null: the header reads as two overlapping sentinel nodes, the head sentinel
// at &ptHead (ptNext = ptHead, ptPrev = ptMiddle) and the tail sentinel at &ptMiddle
// (ptNext = ptMiddle, ptPrev = ptTail).
struct List {
    Node* ptHead;
    Node* ptMiddle;
    Node* ptTail;
};

// The head and tail sentinels of a header, as nodes.
inline Node* List_HeadSentinel(List* ptList) { return reinterpret_cast<Node*>(&ptList->ptHead); }
inline Node* List_TailSentinel(List* ptList) { return reinterpret_cast<Node*>(&ptList->ptMiddle); }

// Makes a header empty (its owner's job; there is no allocation).
inline void List_Init(List* ptList) {
    ptList->ptHead = List_TailSentinel(ptList);
    ptList->ptMiddle = nullptr;
    ptList->ptTail = List_HeadSentinel(ptList);
}

inline int List_IsEmpty(const List* ptList) { return ptList->ptHead->ptNext == nullptr; }
// First node, or null for an empty list.
inline Node* List_First(List* ptList) { return ptList->ptHead->ptNext ? ptList->ptHead : nullptr; }
// Last node, or null for an empty list.
inline Node* List_Last(List* ptList) { return ptList->ptTail->ptPrev ? ptList->ptTail : nullptr; }
// Successor of a linked node, or null at the end of its list.
inline Node* List_Next(Node* ptNode) { return ptNode->ptNext->ptNext ? ptNode->ptNext : nullptr; }
// Predecessor of a linked node, or null at the start of its list.
inline Node* List_Prev(Node* ptNode) { return ptNode->ptPrev->ptPrev ? ptNode->ptPrev : nullptr; }

// Links a free node at the tail / head.
void List_AddTail(List* ptList, Node* ptNode);
void List_AddHead(List* ptList, Node* ptNode);
// Unlinks and returns the first node, links cleared; null for an empty list.
Node* List_RemoveHead(List* ptList);
// Unlinks a linked node from whatever list holds it and clears its links.
Node* List_Remove(Node* ptNode);
// Links the free node ptNew in front of / behind the linked node ptNode.
void List_InsertBefore(Node* ptNode, Node* ptNew);
void List_InsertAfter(Node* ptNode, Node* ptNew);
// Moves all nodes of ptNew to the tail / head of ptList in one splice; ptNew is left empty.
void List_AppendList(List* ptList, List* ptNew);
void List_PrependList(List* ptList, List* ptNew);
// The header of the list that holds a linked node.
List* List_GetHeader(Node* ptNode);
// Puts the free node *pptExternal in the place of ptNode; the old node, now free, goes to
// *pptExternal and is returned.
Node* List_ReplaceNode(Node* ptNode, Node** pptExternal);
// Number of nodes (a walk).
int32 List_Count(List* ptList);
// Null for a sound list, else a text that says what is wrong. Never stops the program.
const char* List_Verify(List* ptList);
