// The Decision icon: path bookkeeping and choice.
#include "flow/exdecis.h"

#include "flow/exeval.h"
#include "flow/exrand.h"
#include "flow/exstate.h"
#include "store/clib.h"
#include "store/rm.h"

namespace {

constexpr int LIST_PATHS = 2;

}  // namespace

void exdecis_mark_all_untaken(NodeId icon) {
    for (NodeId c = nd_get_first_child(icon); c; c = nd_get_next(c))
        exdata_set_flags(c, static_cast<uint16_t>(exdata_get_flags(c) | EXDECIS_UNTAKEN));
}

void exdecis_clear_visit_counts(NodeId icon) {
    for (NodeId c = nd_get_first_child(icon); c; c = nd_get_next(c))
        exdata_set_word2(c, static_cast<uint16_t>(exdata_get_word2(c) & 0xFF00));
}

int exdecis_visit_count(NodeId child) { return exdata_get_word2(child) & 0xFF; }

void exdecis_count_visit(NodeId child) {
    uint16_t w = exdata_get_word2(child);
    exdata_set_word2(child, static_cast<uint16_t>((w & 0xFF00) | ((w + 1) & 0xFF)));
}

int exdecis_count_untaken(NodeId icon) {
    int n = 0;
    for (NodeId c = nd_get_first_child(icon); c; c = nd_get_next(c))
        if (exdata_get_flags(c) & EXDECIS_UNTAKEN) ++n;
    return n;
}

NodeId exdecis_nth_untaken(int n, NodeId icon) {
    if (n < 1) return 0;
    for (NodeId c = nd_get_first_child(icon); c; c = nd_get_next(c))
        if ((exdata_get_flags(c) & EXDECIS_UNTAKEN) && --n == 0) return c;
    return 0;
}

NodeId exdecis_nth_child(int n, NodeId icon) { return n < 1 ? 0 : nd_get_nth_child(n, icon, LIST_PATHS); }

int exdecis_all_taken(NodeId icon) {
    for (NodeId c = nd_get_first_child(icon); c; c = nd_get_next(c))
        if (!exdecis_visit_count(c)) return 0;
    return 1;
}

NodeId exdecis_choose_path(NodeId icon) {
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
    int64_t span = static_cast<int64_t>(high) - low + 1;
    if (span <= 0) return low;
    return static_cast<int>(low + exrand_next() % span);
}

int exdecis_has_content(NodeId icon) {
    NodeId source = clib_resolve_icon(icon);
    uint16_t number = source ? nd_get_content_id(source) : 0;
    if (!number) return 0;
    return rm_get_object_size(rm_make_id(nd_file_of(source), number), 0) > 0;
}
