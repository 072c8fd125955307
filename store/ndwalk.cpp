// Child lists, tree predicates and walks.  Links come from the piece and
// may be damaged into loops, so every walk remembers the node numbers it
// has seen and a list ends at the first number met again.
#include <vector>

#include "store/ndint.h"

namespace {

// Node numbers seen by one walk.  Short walks (most child lists) keep
// them in a small array; longer ones switch to a bitmap of all numbers.
class Seen {
public:
    // True the first time a number is offered.
    bool first(NodeId id) {
        // Compares the 16-bit number without its file part, so one Seen must serve nodes of a
        // single file.
        uint16_t n = nd_number_of(id);
        if (bits_.empty()) {
            for (int i = 0; i < count_; ++i)
                if (few_[i] == n) return false;
            if (count_ < kFew) {
                few_[count_++] = n;
                return true;
            }
            // The 33rd different number ends up here. The bitmap takes 8192 bytes, one bit per
            // number, and is filled from the array before the new number is tested below; number
            // 77 lands in byte 9, bit 5.
            bits_.assign(0x10000 / 8, 0);
            for (uint16_t k : few_) bits_[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
        }
        uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
        if (bits_[n >> 3] & bit) return false;
        bits_[n >> 3] |= bit;
        return true;
    }

private:
    static constexpr int kFew = 32;
    uint16_t few_[kFew] = {};
    int count_ = 0;
    // Empty while the array is in use; first() tells its two states apart by this.
    std::vector<uint8_t> bits_;
};

// List 2 works for a node of any type; lists 3 and 4 are looked up for framework icons alone, and
// other combinations give 0.
NodeId list_head(NodeId id, int list) {
    if (!id) return 0;
    if (list == 2) return nd_get_first_child(id);
    if ((list != 3 && list != 4) || nd_get_type(id) != ICON_FRAMEWORK) return 0;
    uint8_t bytes[2];
    if (!nd_read_prop_bytes(id, (4u << 24) | (static_cast<uint32_t>(list == 3 ? 0 : 2) << 16) | 2, bytes)) return 0;
    // The property holds a bare number, low byte first, so the file part comes from the parent:
    // bytes 34 12 (hex) under parent 0x00010005 give 0x00011234.
    uint16_t number = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return number ? (id & 0xFFFF0000u) | number : 0;
}

// Calls visit(member) for the members of a list in order until it
// answers false; stops at a member met before.  Returns the member at
// which visit stopped, else 0.
template <typename Visit>
NodeId each_member(NodeId parent, int list, Visit visit) {
    Seen seen;
    // The next link is read after visit has returned, so a visitor that changes it redirects the
    // rest of the walk.
    for (NodeId n = list_head(parent, list); n && seen.first(n); n = nd_get_next(n))
        if (!visit(n)) return n;
    return 0;
}

bool is_container_type(int t) {
    return t == ICON_INTERACTION || t == ICON_DECISION || t == ICON_MOVIE || t == ICON_SOUND || t == ICON_FRAMEWORK;
}

// A walk frame: a node and the list of it being gone through.
struct Frame {
    NodeId node;
    int list;
    // The next member to hand out, not the one handed out last.
    NodeId cursor;
};

// Moves a frame to its next member; false when its lists are done.
bool frame_next(Frame& f, Seen& seen, NodeId* member) {
    for (;;) {
        // A zero cursor and a member met before both end the current list. The frames of a walk
        // share one Seen, so a node linked from two places is handed out once, at the place
        // reached first.
        if (f.cursor && seen.first(f.cursor)) {
            *member = f.cursor;
            // Moved on before the member is returned, so a callback that alters that member's next
            // link does not divert this list.
            f.cursor = nd_get_next(f.cursor);
            return true;
        }
        // Frames start at list 2 and go on to 3 and 4; under a parent that is no framework those
        // heads are 0 and the loop runs out.
        if (++f.list > 4) return false;
        f.cursor = list_head(f.node, f.list);
    }
}

// Reports a node before what lies below it, with a stack of frames in place of recursion. If A
// holds B and D, and B holds C, the order is A, B, C, D.
NodeId walk_pre(NodeId id, bool self, NdVisit callback, void* argument) {
    Seen seen;
    // Marked even when self is false, so a damaged link back to the start cannot deliver it as its
    // own descendant.
    seen.first(id);
    if (self && !callback(id, argument)) return id;
    std::vector<Frame> stack{{id, 2, list_head(id, 2)}};
    while (!stack.empty()) {
        NodeId n;
        if (!frame_next(stack.back(), seen, &n)) {
            stack.pop_back();
            continue;
        }
        if (!callback(n, argument)) return n;
        // The children are looked up after the callback, so they reflect what it changed.
        stack.push_back({n, 2, list_head(n, 2)});
    }
    return 0;
}

// Reports a node when its frame has run out of members, hence after everything below it: the tree
// described at walk_pre gives C, B, D, A.
NodeId walk_post(NodeId id, bool self, NdVisit callback, void* argument) {
    Seen seen;
    seen.first(id);
    std::vector<Frame> stack{{id, 2, list_head(id, 2)}};
    while (!stack.empty()) {
        NodeId n;
        if (frame_next(stack.back(), seen, &n)) {
            stack.push_back({n, 2, list_head(n, 2)});
            continue;
        }
        NodeId done = stack.back().node;
        stack.pop_back();
        // The bottom frame belongs to the starting node, which comes last and only if self asks
        // for it.
        if ((done != id || self) && !callback(done, argument)) return done;
    }
    return 0;
}

// Siblings or ancestors from `first`; the walk's own icon counts as seen.
NodeId walk_chain(NodeId origin, NodeId first, bool parents, NdVisit callback, void* argument) {
    Seen seen;
    seen.first(origin);
    for (NodeId n = first; n && seen.first(n); n = parents ? nd_get_parent(n) : nd_get_next(n))
        if (!callback(n, argument)) return n;
    return 0;
}

}  // namespace

NodeId nd_get_branch_first(NodeId id, int list) { return list_head(id, list); }

// A parent that is no framework gives 2 without a search, so 2 alone does not prove membership.
// For a framework, 0 means that none of its lists holds the child.
int nd_get_child_branch(NodeId parent, NodeId child) {
    if (nd_get_type(parent) != ICON_FRAMEWORK) return 2;
    for (int list = 2; list <= 4; ++list)
        if (nd_list_contains(parent, list, child)) return list;
    return 0;
}

int nd_list_contains(NodeId parent, int list, NodeId id) {
    if (!id) return 0;
    // The visitor answers false at the match, which makes each_member return that node.
    return each_member(parent, list, [id](NodeId n) { return n != id; }) ? 1 : 0;
}

// Counts from 1; a position past the end gives 0.
NodeId nd_get_nth_child(int n, NodeId id, int list) {
    if (n < 1) return 0;
    int at = 0;
    return each_member(id, list, [&at, n](NodeId) { return ++at != n; });
}

int nd_count_children(NodeId id, int list) {
    int count = 0;
    each_member(id, list, [&count](NodeId) {
        ++count;
        return true;
    });
    return count;
}

int nd_get_child_index(NodeId id) {
    NodeId parent = nd_get_parent(id);
    int list = nd_get_child_branch(parent, id);
    if (!parent || !list) return 0;
    int at = 0;
    // The counter is also nonzero after a search without a match, so the returned member decides
    // whether it is used.
    return each_member(parent, list, [&at, id](NodeId n) {
               ++at;
               return n != id;
           })
               ? at
               : 0;
}

NodeId nd_get_last_child(NodeId id) {
    NodeId last = 0;
    // In a looped list this is the last member before the repeat: 5, 6, 7, 6 gives 7.
    each_member(id, 2, [&last](NodeId n) {
        last = n;
        return true;
    });
    return last;
}

NodeId nd_get_prev(NodeId id) {
    NodeId parent = nd_get_parent(id);
    if (!id || !parent) return 0;
    for (int list = 2; list <= 4; ++list) {
        // Starts afresh for each list, so the first member of list 3 has no predecessor instead of
        // getting the last of list 2.
        NodeId prev = 0;
        if (each_member(parent, list, [&prev, id](NodeId n) {
                if (n == id) return false;
                prev = n;
                return true;
            }))
            return prev;
    }
    return 0;
}

int nd_is_valid(NodeId id) {
    // Ids up to 0xFFFF have a file part of 0, which no open file uses.
    if (id <= 0xFFFF || id >= ND_ID_LIMIT) return 0;
    int file = nd_file_of(id);
    if (!nd_file_is_open(file)) return 0;
    uint16_t n = nd_number_of(id);
    // The count is one past the highest number: a count of 5 admits 1 to 4.
    if (n == 0 || n >= nd_get_node_count(file)) return 0;
    int t = nd_get_type(id);
    return t >= 1 && t <= 15 ? 1 : 0;
}

int nd_is_within(NodeId id, NodeId ancestor) {
    if (!id || !ancestor || nd_file_of(id) != nd_file_of(ancestor)) return 0;
    Seen seen;
    // The climb starts at the node itself, so a node counts as within itself.
    for (NodeId n = id; n && seen.first(n); n = nd_get_parent(n))
        if (n == ancestor) return 1;
    return 0;
}

int nd_is_container(NodeId id) { return is_container_type(nd_get_type(id)) ? 1 : 0; }

int nd_is_child_of_container(NodeId id) {
    NodeId parent = nd_get_parent(id);
    int t = nd_get_type(parent);
    if (t == ICON_INTERACTION || t == ICON_DECISION || t == ICON_MOVIE || t == ICON_SOUND) return 1;
    // Members of a framework's lists 3 and 4 do not count here, although the framework itself is a
    // container.
    return t == ICON_FRAMEWORK && nd_get_child_branch(parent, id) == 2 ? 1 : 0;
}

int nd_is_response(NodeId id) { return nd_get_type(nd_get_parent(id)) == ICON_INTERACTION ? 1 : 0; }
int nd_is_decision_path(NodeId id) { return nd_get_type(nd_get_parent(id)) == ICON_DECISION ? 1 : 0; }

int nd_is_framework_page(NodeId id) {
    NodeId parent = nd_get_parent(id);
    return nd_get_type(parent) == ICON_FRAMEWORK && nd_get_child_branch(parent, id) == 2 ? 1 : 0;
}

int nd_has_display_content(NodeId id) {
    int t = nd_get_type(id);
    return t == ICON_DISPLAY || t == ICON_INTERACTION || t == ICON_MOVIE || t == ICON_SPRITE ? 1 : 0;
}

int nd_is_map_or_knowledge(NodeId id) {
    int t = nd_get_type(id);
    return t == ICON_MAP || t == ICON_KNOWLEDGE ? 1 : 0;
}

NodeId nd_get_container(NodeId id) {
    Seen seen;
    // The node itself is no candidate, even if it is a container; the search starts at its parent.
    seen.first(id);
    for (NodeId n = nd_get_parent(id); n && seen.first(n); n = nd_get_parent(n))
        if (is_container_type(nd_get_type(n))) return n;
    return 0;
}

// Returns the node at which the callback answered 0. A finished walk, a null callback and an
// unlisted mode such as 4 all give 0.
NodeId nd_walk(NodeId id, int mode, NdVisit callback, void* argument) {
    if (!id || !callback) return 0;
    switch (mode) {
    case 0:
        return walk_chain(id, nd_get_first_child(id), false, callback, argument);
    case 1:
        return walk_pre(id, false, callback, argument);
    case 2:
        return walk_chain(id, nd_get_next(id), false, callback, argument);
    case 3:
        return walk_chain(id, nd_get_parent(id), true, callback, argument);
    // Goes by number and not by links, so it also reaches nodes that no list holds. The count is
    // taken once, so numbers added by the callback are not visited.
    case 5: {
        int file = nd_file_of(id);
        int count = nd_get_node_count(file);
        for (int n = 1; n < count; ++n) {
            NodeId node = nd_make_id(file, static_cast<uint16_t>(n));
            if (nd_get_type(node) && !callback(node, argument)) return node;
        }
        return 0;
    }
    case 6:
        // The origin is 0 because the given node may itself be in this list; marking it as seen
        // would end the walk there.
        return walk_chain(0, nd_get_first_child(nd_make_id(nd_file_of(id), 2)), false, callback, argument);
    case 7:
        return walk_pre(id, true, callback, argument);
    case 8:
        return walk_post(id, false, callback, argument);
    case 9:
        return walk_post(id, true, callback, argument);
    default:
        return 0;
    }
}
