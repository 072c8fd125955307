// Linked lists and the start-up holders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/mem.h"
#include "shell/mlist.h"
#include "shell/nmenu.h"

namespace {

// The link must stay the first member, because the tests cast between ListLink* and Node* and rely
// on both having the same address.
struct Node {
    ListLink link;
    char name;
};

// Collects node names in the order they are destroyed. The tests share it, so each one clears it
// before checking.
std::string destroyed;

// Bit 0 of the flags asks for the memory to be freed too. The name is noted first because the node
// is gone after that.
void node_destroy(ListLink* self, unsigned flags) {
    destroyed += reinterpret_cast<Node*>(self)->name;
    if (flags & 1) mlist_free(self);
}

// Only the destroy function is replaced; counting uses the library's own functions.
const ListLinkOps kNodeOps = {node_destroy, mlist_ops.count_from, mlist_ops.count_list};

// mlist_alloc returns zeroed memory, so both links start as null. The ops pointer has to be set by
// hand because the list destroys its nodes through it.
Node* make(char name) {
    auto* n = static_cast<Node*>(mlist_alloc(sizeof(Node)));
    n->link.ops = &kNodeOps;
    n->name = name;
    return n;
}

// Links nodes head to tail the way an owner builds its list.
void link_all(ListLink* list, const std::vector<Node*>& nodes) {
    // The list's next is the head and its prev is the tail. The tail's own next is not written
    // here and relies on the zeroed memory from make().
    ListLink* prev = nullptr;
    for (Node* n : nodes) {
        n->link.prev = prev;
        if (prev)
            prev->next = &n->link;
        else
            list->next = &n->link;
        prev = &n->link;
    }
    list->prev = prev;
}

TEST(Mlist, AllocIsZeroFilledAndFreedByAddress) {
    int32_t live = mem_live_blocks();
    auto* p = static_cast<uint8_t*>(mlist_alloc(40));
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(p[k], 0);
    EXPECT_EQ(mem_live_blocks(), live + 1);
    mlist_free(p);
    EXPECT_EQ(mem_live_blocks(), live);
}

// Covers the only node, the head, a middle node and the tail, since removing an end must also
// update the list's own pointers.
TEST(Mlist, UnlinkFixesNeighboursAndEnds) {
    struct Case {
        int count;
        int remove;  // index of the node to unlink
        std::string left;
    } cases[] = {{1, 0, ""}, {3, 0, "bc"}, {3, 1, "ac"}, {3, 2, "ab"}};
    for (const Case& c : cases) {
        ListLink list;
        mlist_init(&list);
        std::vector<Node*> nodes;
        for (int k = 0; k < c.count; ++k) nodes.push_back(make(static_cast<char>('a' + k)));
        link_all(&list, nodes);
        Node* gone = nodes[static_cast<size_t>(c.remove)];
        mlist_unlink(&list, &gone->link);
        EXPECT_EQ(gone->link.next, nullptr);
        EXPECT_EQ(gone->link.prev, nullptr);
        std::string forward, backward;
        for (ListLink* p = list.next; p; p = p->next) forward += reinterpret_cast<Node*>(p)->name;
        // Inserting at the front turns the tail-to-head walk into head-to-tail order, so both
        // strings compare with the same expected text.
        for (ListLink* p = list.prev; p; p = p->prev) backward.insert(backward.begin(), reinterpret_cast<Node*>(p)->name);
        EXPECT_EQ(forward, c.left);
        EXPECT_EQ(backward, c.left);
        EXPECT_EQ(list.ops->count_list(&list), static_cast<int32_t>(c.left.size()));
        // The list no longer reaches the unlinked node, so mlist_destroy would not free it.
        mlist_free(gone);
        mlist_destroy(&list);
    }
}

TEST(Mlist, DestroyTakesEveryNodeHeadFirst) {
    ListLink list;
    mlist_init(&list);
    int32_t live = mem_live_blocks();
    link_all(&list, {make('a'), make('b'), make('c')});
    EXPECT_EQ(list.ops->count_list(&list), 3);
    // Counting starts at the node passed as the argument, here the second of three, whichever
    // node's ops are used.
    EXPECT_EQ(list.next->ops->count_from(list.next->next), 2);
    destroyed.clear();
    mlist_destroy(&list);
    EXPECT_EQ(destroyed, "abc");
    EXPECT_EQ(list.next, nullptr);
    EXPECT_EQ(list.prev, nullptr);
    EXPECT_EQ(mem_live_blocks(), live);
    // The list head keeps its ops after the destroy and reads as an empty list.
    EXPECT_EQ(list.ops->count_list(&list), 0);
}

// The iterator must have fetched the following node before it hands out the current one, since the
// loop frees that node. 'b' tests this in the middle and 'd' at the tail.
TEST(Mlist, IteratorSurvivesUnlinkingTheCurrentNode) {
    ListLink list;
    mlist_init(&list);
    link_all(&list, {make('a'), make('b'), make('c'), make('d')});
    ListIter it;
    mlist_iter_start(&it, &list);
    std::string seen;
    while (ListLink* n = mlist_iter_next(&it)) {
        // Copied out because the node may be freed before the loop body ends.
        char name = reinterpret_cast<Node*>(n)->name;
        seen += name;
        if (name == 'b' || name == 'd') {
            mlist_unlink(&list, n);
            mlist_free(n);
        }
    }
    EXPECT_EQ(seen, "abcd");
    EXPECT_EQ(list.ops->count_list(&list), 2);
    mlist_destroy(&list);
}

TEST(Nmenu, HoldersAreCreatedEmptyAndReplaced) {
    int32_t live = mem_live_blocks();
    ASSERT_EQ(nmenu_init(), 1);
    NmenuHolderA* a = nmenu_holder_a();
    NmenuHolderB* b = nmenu_holder_b();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->object1, nullptr);
    EXPECT_EQ(a->word3, 0);
    EXPECT_EQ(b->word1, 256);
    EXPECT_EQ(b->word2, 1);
    EXPECT_EQ(b->list.ops->count_list(&b->list), 0);
    // Each holder takes one block, and the empty list inside holder B takes none.
    EXPECT_EQ(mem_live_blocks(), live + 2);

    ASSERT_EQ(nmenu_init(), 1);
    EXPECT_EQ(mem_live_blocks(), live + 2) << "the earlier holders were freed";

    // Holder A owns its first and third objects; holder B its list's nodes.
    destroyed.clear();
    nmenu_holder_a()->object1 = &make('x')->link;
    nmenu_holder_a()->object3 = &make('z')->link;
    link_all(&nmenu_holder_b()->list, {make('p'), make('q')});
    nmenu_free_holder_a();
    // The third object is destroyed before the first, so 'z' comes ahead of 'x'.
    EXPECT_EQ(destroyed, "zx");
    nmenu_free_holder_b();
    EXPECT_EQ(destroyed, "zxpq");
    EXPECT_EQ(nmenu_holder_a(), nullptr);
    EXPECT_EQ(nmenu_holder_b(), nullptr);
    EXPECT_EQ(mem_live_blocks(), live);
    // Both holders are already gone, so freeing them again must do nothing.
    nmenu_free_holder_a();
    nmenu_free_holder_b();
}

}  // namespace
