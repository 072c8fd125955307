// The walk over a search's icons: pre-order through children and a
// Framework's lists 3 and 4, with the places not taken kept on a stack, or
// down a list of icons.
#include <vector>

#include "flow/fndint.h"

namespace {

NodeId root_of(NodeId icon) { return nd_make_id(nd_file_of(icon), 1); }

// Ahead of the walk: first child, list-3 head, list-4 head, next sibling.
struct Ahead {
    NodeId child = 0, list3 = 0, list4 = 0, sibling = 0;
};

Ahead ahead_of(const SearchContext* c, NodeId icon, bool with_sibling) {
    Ahead a;
    if (!c->no_descent) a.child = nd_get_first_child(icon);
    if (nd_get_type(icon) == ICON_FRAMEWORK) {
        a.list3 = nd_get_branch_first(icon, 3);
        a.list4 = nd_get_branch_first(icon, 4);
    }
    if (with_sibling) a.sibling = nd_get_next(icon);
    return a;
}

// Icons of the scope (the start icon and everything under it), each
// counted once even in a damaged tree.
int32_t count_scope(const SearchContext* c, NodeId start) {
    std::vector<bool> seen(0x10000, false);
    std::vector<NodeId> todo{start};
    int32_t n = 0;
    while (!todo.empty()) {
        const NodeId icon = todo.back();
        todo.pop_back();
        if (!icon || seen[icon & 0xFFFF]) continue;
        seen[icon & 0xFFFF] = true;
        ++n;
        const Ahead a = ahead_of(c, icon, icon != start);
        for (NodeId next : {a.sibling, a.list4, a.list3, a.child})
            if (next) todo.push_back(next);
    }
    return n;
}

// The end marker lies under the icon (or is it).
bool leads_to_end(const SearchContext* c, NodeId icon) {
    return c->end_marker && (icon == c->end_marker || nd_is_within(c->end_marker, icon));
}

}  // namespace

int fndwalk_start(SearchContext* c, const SearchRequest* r) {
    c->no_descent = r->start_offset || r->length_limit ? 1 : 0;
    c->end_marker = r->end_marker;
    if (r->use_list) {
        c->list_at = 0;
        c->total = static_cast<int32_t>(r->list.size());
        c->current = r->list.empty() ? 0 : r->list[0];
        c->start_icon = c->current;
        return c->current && nd_is_valid(c->current) ? 1 : 0;
    }
    NodeId start = r->start_icon;
    if (r->mode == FND_MODE_PIECE) start = start ? root_of(start) : nd_make_id(1, 1);
    else if (r->mode != FND_MODE_SCOPE) return 0;
    if (!start || !nd_is_valid(start)) return 0;
    c->start_icon = start;
    c->current = start;
    c->total = count_scope(c, start);
    return 1;
}

int fndwalk_next(SearchContext* c, const SearchRequest* r) {
    ++c->visited;
    if (c->end_reached) return 0;
    if (r->use_list) {
        const auto at = static_cast<size_t>(++c->list_at);
        c->current = at < r->list.size() ? r->list[at] : 0;
        if (!c->current) c->end_reached = 1;
        return c->current ? 1 : 0;
    }
    // The start icon's own siblings lie outside the scope.
    const NodeId from = c->current;
    const bool sibling_in_scope = from != c->start_icon;
    const Ahead a = ahead_of(c, from, sibling_in_scope);
    NodeId next = a.child ? a.child : a.list3 ? a.list3 : a.list4 ? a.list4 : a.sibling;
    // What is not taken waits: the sibling deepest, the list-3 head on top.
    if (a.sibling && next != a.sibling && !leads_to_end(c, from)) c->stack.push_back(a.sibling);
    if (a.list4 && next != a.list4) c->stack.push_back(a.list4);
    if (a.list3 && next != a.list3) c->stack.push_back(a.list3);
    if (!next && !c->stack.empty()) {
        next = c->stack.back();
        c->stack.pop_back();
    }
    // The walk stops at its end marker without searching it; an icon met
    // twice (a damaged tree) ends it too.
    if (!next || next == c->end_marker || c->visited > 0x10000 * 2) {
        c->end_reached = 1;
        c->current = 0;
        return 0;
    }
    c->current = next;
    return 1;
}
