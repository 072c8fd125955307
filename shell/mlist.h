// Counted doubly linked lists.  The list object and its nodes share one
// shape {function table, next, previous}; for the list object, next is the
// head and previous the tail.  Objects live in zero-filled movable blocks
// (mlist_alloc) that are never resized, so their addresses stay put.  The
// list owns its nodes: destroying it destroys every node, head first.
#pragma once
#include <cstdint>

struct ListLink;
struct ListLinkOps {
    void (*destroy)(ListLink* self, unsigned flags);  // bit 0: free the memory too
    int32_t (*count_from)(ListLink* self);            // 1 + nodes reached by next
    int32_t (*count_list)(ListLink* self);            // nodes of the list
};
struct ListLink {
    const ListLinkOps* ops;
    ListLink* next;
    ListLink* prev;
};
// Walks from the head; keeps the node to return next, so the node just
// returned may be unlinked during the walk.
struct ListIter {
    ListLink* next;
};

// The function table of lists and plain nodes.
extern const ListLinkOps mlist_ops;

void* mlist_alloc(uint32_t size);
void mlist_free(void* object);
void mlist_init(ListLink* list);
void mlist_unlink(ListLink* list, ListLink* node);
void mlist_destroy(ListLink* list);
void mlist_iter_start(ListIter* iterator, ListLink* list);
ListLink* mlist_iter_next(ListIter* iterator);
