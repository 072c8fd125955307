// Counted doubly linked lists.
#include "shell/mlist.h"

#include "shell/mem.h"

namespace {

// With bit 0 set this also frees self. mlist_destroy hands it a node already unlinked, whose next
// is therefore null, so the call below finds nothing to destroy and only the node's memory goes.
void link_destroy(ListLink* self, unsigned flags) {
    mlist_destroy(self);
    if (flags & 1) mlist_free(self);
}

int32_t link_count_from(ListLink* self) {
    int32_t n = 0;
    for (ListLink* p = self; p; p = p->next) ++n;
    return n;
}

int32_t link_count_list(ListLink* self) { return self->next ? link_count_from(self->next) : 0; }

}  // namespace

const ListLinkOps mlist_ops = {link_destroy, link_count_from, link_count_list};

void* mlist_alloc(uint32_t size) {
    // Larger sizes are refused so that the cast to int32_t cannot turn negative.
    if (size > 0x7FFFFFF0u) return nullptr;
    MemHandle h = mem_alloc(static_cast<int32_t>(size), MEM_MOVEABLE | MEM_ZEROINIT);
    void* p = mem_lock(h);
    // The block is left unlocked; it is never resized, so the address holds.
    if (p) mem_unlock(h);
    return p;
}

void mlist_free(void* object) { mem_free_ptr(object); }

void mlist_init(ListLink* list) {
    list->ops = &mlist_ops;
    list->next = nullptr;
    list->prev = nullptr;
}

void mlist_unlink(ListLink* list, ListLink* node) {
    // The end nodes hold null, not a pointer to the list object, so a null neighbour means that
    // the list's own head or tail must move. The node must be on this list.
    if (node->prev)
        node->prev->next = node->next;
    else
        list->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
}

void mlist_destroy(ListLink* list) {
    // The head is read afresh each time, because destroying the node frees the memory that held
    // its next pointer.
    while (ListLink* node = list->next) {
        mlist_unlink(list, node);
        node->ops->destroy(node, 1);
    }
}

void mlist_iter_start(ListIter* iterator, ListLink* list) { iterator->next = list->next; }

ListLink* mlist_iter_next(ListIter* iterator) {
    ListLink* node = iterator->next;
    if (node) iterator->next = node->next;
    return node;
}
