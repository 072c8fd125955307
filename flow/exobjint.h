// Inside the presentation registry: shared by its source files only.
#pragma once
#include <cstdint>

#include "flow/exobj.h"

const ExobjServices& exobj_svc();
// The summary bit of draggable objects (bit 0 of the word after the
// presentation list's header); update clears it when no live object
// with flag 0x200 is left.
void exobj_set_summary(int on);
void exobj_update_summary();
// Where a record of the bound's layer goes (see exobj.cpp): the id to
// insert before, 0 for the top.
uint32_t exobj_insertion_place(int32_t bound, uint32_t moving_id);
// layer + 1 without passing the i32 range.
inline int32_t exobj_bound_above(int32_t layer) { return layer == INT32_MAX ? layer : layer + 1; }

// The key index beside the presentation list (exobjidx.cpp).  Find: the
// lowest live object of the key, the list locked by the caller.  An append
// of the key's new object made while the index was current is noted
// without a rebuild, and an insert in place is followed.  Drop frees it;
// builds counts the times it was built whole (tests).
uint8_t* exobj_index_find(DisplayList* list, NodeId icon, uint16_t sub);
int exobj_index_is_current(const DisplayList* list);
void exobj_index_note_append(DisplayList* list, NodeId icon, uint16_t sub);
void exobj_index_drop();
int exobj_index_builds();
