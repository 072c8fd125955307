// The Decision icon: path bookkeeping and choice.
#include "flow/exdecis.h"

#include "script/exeval.h"
#include "script/exrand.h"
#include "script/exstate.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

// Keeps the record of which child paths were taken and picks the next one. The untaken bit and the
// visit count live in separate words of each child's entry, and the walks over the children go
// through each_path, whose visitor answers false to stop. Choosing a path does not mark it, so the
// caller must clear the bit and count the visit once the path is entered.
constexpr int LIST_PATHS = 2;

// Visits the paths in order until `visit` answers false: that path, else
// 0.  The walk stops at a sibling chain that loops back (a damaged piece).
template <typename Visit>
NodeId each_path(NodeId icon, Visit visit) {
    // The visitor travels as an untyped pointer to the local object, which is valid because the
    // walk ends before this function returns.
    return nd_walk(
        icon, 0, [](NodeId c, void* v) { return (*static_cast<Visit*>(v))(c) ? 1 : 0; }, &visit);
}

}  // namespace

void exdecis_mark_all_untaken(NodeId icon) {
    each_path(icon, [](NodeId c) {
        exdata_set_flags(c, static_cast<uint16_t>(exdata_get_flags(c) | EXDECIS_UNTAKEN));
        return true;
    });
}

void exdecis_clear_visit_counts(NodeId icon) {
    each_path(icon, [](NodeId c) {
        // The high byte of the word is kept, as only the low byte is the count.
        exdata_set_word2(c, static_cast<uint16_t>(exdata_get_word2(c) & 0xFF00));
        return true;
    });
}

int exdecis_visit_count(NodeId child) { return exdata_get_word2(child) & 0xFF; }

void exdecis_count_visit(NodeId child) {
    uint16_t w = exdata_get_word2(child);
    // The carry is masked off so that it cannot reach the high byte: 0x12FF becomes 0x1200.
    exdata_set_word2(child, static_cast<uint16_t>((w & 0xFF00) | ((w + 1) & 0xFF)));
}

int exdecis_count_untaken(NodeId icon) {
    int n = 0;
    each_path(icon, [&n](NodeId c) {
        if (exdata_get_flags(c) & EXDECIS_UNTAKEN) ++n;
        return true;
    });
    return n;
}

NodeId exdecis_nth_untaken(int n, NodeId icon) {
    if (n < 1) return 0;
    // The count falls only on untaken paths: with n = 2 and paths taken, untaken, untaken, the
    // walk stops at the third. Too few untaken paths give 0.
    return each_path(icon, [&n](NodeId c) { return !((exdata_get_flags(c) & EXDECIS_UNTAKEN) && --n == 0); });
}

NodeId exdecis_nth_child(int n, NodeId icon) { return n < 1 ? 0 : nd_get_nth_child(n, icon, LIST_PATHS); }

int exdecis_all_taken(NodeId icon) {
    // The walk stops at the first child without a visit; an icon with no children counts as all
    // taken.
    return each_path(icon, [](NodeId c) { return exdecis_visit_count(c) != 0; }) ? 0 : 1;
}

NodeId exdecis_choose_path(NodeId icon) {
    // An exhausted set is refilled first, so the sequential and random-untaken kinds start a new
    // round instead of finding no path.
    if (!exdecis_count_untaken(icon)) exdecis_mark_all_untaken(icon);
    switch (static_cast<int>(nd_get_prop(icon, EXDECIS_PROP_BRANCH))) {
        case EXDECIS_SEQUENTIAL:
            return exdecis_nth_untaken(1, icon);
        case EXDECIS_RANDOM_UNTAKEN:
            return exdecis_nth_untaken(exdecis_random(1, exdecis_count_untaken(icon)), icon);
        case EXDECIS_RANDOM_ANY:
            return exdecis_nth_child(exdecis_random(1, nd_count_children(icon, LIST_PATHS)), icon);
        case EXDECIS_CALCULATED:
            // 0, a negative number or one beyond the paths names none.
            return exdecis_nth_child(exeval_eval_int(icon, EXDECIS_EXPR_PATH, 0), icon);
        default:
            return 0;
    }
}

int exdecis_random(int low, int high) {
    // Computed in 64 bits, as the width of a wide range would overflow an int. For 1 to 6 the span
    // is 6, and a draw of 14 gives 1 + 14 % 6 = 3.
    int64_t span = static_cast<int64_t>(high) - low + 1;
    if (span <= 0) return low;
    return static_cast<int>(low + exrand_next() % span);
}

int exdecis_has_content(NodeId icon) {
    // The library link is resolved first, because the content number has meaning only in the file
    // of the icon that holds it.
    NodeId source = clib_resolve_icon(icon);
    uint16_t number = source ? nd_get_content_id(source) : 0;
    if (!number) return 0;
    return rm_get_object_size(rm_make_id(nd_file_of(source), number), 0) > 0;
}
