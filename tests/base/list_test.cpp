/*
 * Checks a doubly linked list whose links live inside the items, with sentinels in the list header
 * marking both ends. The tests keep items and headers on the stack, so the list never owns a node,
 * and each header goes through List_Init before use. Walk turns a list into its values to compare
 * order, and IsFresh checks that an emptied header is back in its starting state. List_Verify
 * returns null for a sound list and a text for a damaged one; the last test breaks links on
 * purpose to reach those texts.
 */
#include "base/list.h"

#include <gtest/gtest.h>

#include <vector>

// tNode has to stay the first member, because Walk casts a Node pointer straight to Item.
struct Item {
    Node tNode;
    int nValue;
};

static std::vector<int> Walk(List* ptList) {
    std::vector<int> a;
    // List_Next gives null after the last node, so the loop never treats a sentinel as an Item.
    for (Node* p = List_First(ptList); p; p = List_Next(p)) a.push_back(reinterpret_cast<Item*>(p)->nValue);
    return a;
}

// Stricter than a count of zero: head and tail must each point at the opposite sentinel, with
// ptMiddle null, as an empty list needs for its next add.
static bool IsFresh(List* ptList) {
    // A fresh header points at its own sentinels.
    return ptList->ptHead == List_TailSentinel(ptList) && ptList->ptMiddle == nullptr &&
           ptList->ptTail == List_HeadSentinel(ptList);
}

TEST(List, EmptyHeader) {
    List tList;
    List_Init(&tList);
    EXPECT_EQ(List_Count(&tList), 0);
    EXPECT_EQ(List_RemoveHead(&tList), nullptr);
    EXPECT_EQ(List_Verify(&tList), nullptr);
    EXPECT_TRUE(List_IsEmpty(&tList));
}

TEST(List, AddHeadAndTailAndFindHeader) {
    List tList;
    List_Init(&tList);
    Item a{{}, 1}, b{{}, 2};
    List_AddTail(&tList, &a.tNode);
    List_AddHead(&tList, &b.tNode);
    EXPECT_EQ(Walk(&tList), (std::vector<int>{2, 1}));
    // The header is found from the node alone, wherever in the list the node stands.
    EXPECT_EQ(List_GetHeader(&a.tNode), &tList);
    EXPECT_EQ(List_GetHeader(&b.tNode), &tList);
    EXPECT_EQ(List_Last(&tList), &a.tNode);
    EXPECT_EQ(List_Prev(&a.tNode), &b.tNode);
    // b is the first node, so the result is null and not the header's sentinel.
    EXPECT_EQ(List_Prev(&b.tNode), nullptr);
}

TEST(List, RemovingTheOnlyNodeLeavesAFreshHeader) {
    List tList;
    List_Init(&tList);
    Item a{{}, 1};
    List_AddTail(&tList, &a.tNode);
    // Remove hands back the same node with both links cleared, as the checks below show.
    EXPECT_EQ(List_Remove(&a.tNode), &a.tNode);
    EXPECT_TRUE(IsFresh(&tList));
    EXPECT_EQ(a.tNode.ptNext, nullptr);
    EXPECT_EQ(a.tNode.ptPrev, nullptr);
}

TEST(List, InsertBeforeAfterAndRemoveHead) {
    List tList;
    List_Init(&tList);
    Item a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4};
    List_AddTail(&tList, &b.tNode);
    // The node already in the list comes first, the new one second. Starting from 2 alone, the
    // three inserts give 1 2, then 1 2 4, then 1 2 3 4.
    List_InsertBefore(&b.tNode, &a.tNode);
    List_InsertAfter(&b.tNode, &d.tNode);
    List_InsertBefore(&d.tNode, &c.tNode);
    EXPECT_EQ(Walk(&tList), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(List_RemoveHead(&tList), &a.tNode);
    EXPECT_EQ(Walk(&tList), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(List_Verify(&tList), nullptr);
}

TEST(List, AppendAndPrependSplice) {
    List tDst, tSrc;
    List_Init(&tDst);
    List_Init(&tSrc);
    Item a[5] = {{{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}, {{}, 5}};
    List_AddTail(&tDst, &a[0].tNode);
    List_AddTail(&tDst, &a[1].tNode);
    for (int i = 2; i < 5; i++) List_AddTail(&tSrc, &a[i].tNode);
    // Moves all the source nodes and leaves the source header fresh, so tSrc can be filled again
    // below.
    List_AppendList(&tDst, &tSrc);
    EXPECT_EQ(Walk(&tDst), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(IsFresh(&tSrc));
    EXPECT_EQ(List_Verify(&tDst), nullptr);
    EXPECT_EQ(List_Verify(&tSrc), nullptr);
    // Empty source changes nothing.
    List_AppendList(&tDst, &tSrc);
    List_PrependList(&tDst, &tSrc);
    EXPECT_EQ(List_Count(&tDst), 5);
    // Move the last two to the front through a prepend.
    List_Remove(&a[3].tNode);
    List_Remove(&a[4].tNode);
    List_AddTail(&tSrc, &a[3].tNode);
    List_AddTail(&tSrc, &a[4].tNode);
    // The source nodes keep their own order at the front: 4, 5 and not 5, 4.
    List_PrependList(&tDst, &tSrc);
    EXPECT_EQ(Walk(&tDst), (std::vector<int>{4, 5, 1, 2, 3}));
    EXPECT_EQ(List_Verify(&tDst), nullptr);
    EXPECT_EQ(List_GetHeader(&a[3].tNode), &tDst);
}

TEST(List, ReplaceNodeKeepsOrder) {
    List tList;
    List_Init(&tList);
    Item a{{}, 1}, b{{}, 2}, c{{}, 3}, x{{}, 9};
    List_AddTail(&tList, &a.tNode);
    List_AddTail(&tList, &b.tNode);
    List_AddTail(&tList, &c.tNode);
    Node* ptExternal = &x.tNode;
    // The new node goes in through ptExternal, which afterwards points at the node that was taken
    // out.
    EXPECT_EQ(List_ReplaceNode(&b.tNode, &ptExternal), &b.tNode);
    EXPECT_EQ(ptExternal, &b.tNode);
    EXPECT_EQ(Walk(&tList), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(b.tNode.ptNext, nullptr);
    EXPECT_EQ(b.tNode.ptPrev, nullptr);
    EXPECT_EQ(List_Verify(&tList), nullptr);
}

// Each case damages a sound three-node list in one way and names what List_Verify reports.
TEST(List, VerifyReportsEachDamage) {
    // pfDamage receives the list under test, a second empty list and the three items. A null
    // zExpected means that the list must pass.
    struct Case {
        const char* zName;
        void (*pfDamage)(List*, List*, Item*);
        const char* zExpected;
    };
    const Case aCases[] = {
        {"sound", [](List*, List*, Item*) {}, nullptr},
        {"middle set", [](List* l, List*, Item* a) { l->ptMiddle = &a[0].tNode; },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"null head", [](List* l, List*, Item*) { l->ptHead = nullptr; },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"head back link", [](List*, List*, Item* a) { a[0].tNode.ptPrev = &a[2].tNode; },
         "List_Verify: List is disconnected from head."},
        {"tail of another list", [](List*, List* o, Item* a) { a[2].tNode.ptNext = List_TailSentinel(o); },
         "List_Verify: List is disconnected from tail."},
        {"null prev inside", [](List*, List*, Item* a) { a[1].tNode.ptPrev = nullptr; },
         "List_Verify: Node has a NULL ptPrev somewhere."},
        {"broken back link", [](List*, List*, Item* a) { a[1].tNode.ptPrev = &a[2].tNode; },
         "List_Verify: List is broken."},
        {"null next inside", [](List*, List*, Item* a) { a[1].tNode.ptNext = nullptr; },
         "List_Verify: List has a NULL pointer or is connected to another lists tail."},
    };
    for (const Case& c : aCases) {
        // Lists and items are built anew for each case, so damage from one cannot reach the next.
        List tList, tOther;
        List_Init(&tList);
        List_Init(&tOther);
        Item a[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
        for (Item& i : a) List_AddTail(&tList, &i.tNode);
        c.pfDamage(&tList, &tOther, a);
        const char* z = List_Verify(&tList);
        if (c.zExpected)
            EXPECT_STREQ(z, c.zExpected) << c.zName;
        else
            EXPECT_EQ(z, nullptr) << c.zName;
    }
    EXPECT_STREQ(List_Verify(nullptr), "List_Verify: NULL List");
}
