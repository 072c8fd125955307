// Icon functions that walk the tree: siblings, parents, children of the
// three lists, types, titles, ids and the log of entered icons.
#include "flow/sficon.h"

#include <string>

#include "flow/exasset.h"
#include "flow/exk.h"
#include "script/evname.h"
#include "script/evsf.h"
#include "script/sfauth.h"
#include "script/sfevalint.h"
#include "script/sfstrint.h"
#include "script/title.h"
#include "shell/str.h"
#include "store/open.h"

namespace {

// Answers script questions about the icon tree, such as neighbours, parents, children, types and
// titles, and about the log of entered icons. Handlers turn script arguments into node ids, check
// them and query the node database, mostly answering 0 when an argument does not fit. Functions
// that deal with children share sf_child_walk_mode to choose the list, and sficon_climb finds the
// ancestor whose parent meets a test. Lookup by id or title also reports its outcome for the
// calling icon. The handlers keep no state of their own and are reached through the function table
// once sficon_install has run.
constexpr int kTypeNames = 6972;   // "Display" .. "Knowledge Object"
constexpr int kTitleLimit = 410;

NodeId icon_arg(int argc, const ScriptValue* argv, int i) {
    return static_cast<NodeId>(sfstr_int_arg(argc, argv, i, 0));
}

// The first argument when it is a valid icon, else 0.
NodeId valid_icon(int argc, const ScriptValue* argv) {
    NodeId icon = icon_arg(argc, argv, 0);
    // Invalid ids become 0 here, so callers need only test for 0 before they touch the node
    // database.
    return nd_is_valid(icon) ? icon : 0;
}

int32_t sf_icon_next(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    return icon ? static_cast<int32_t>(nd_get_next(icon)) : 0;
}

int32_t sf_icon_prev(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    return icon ? static_cast<int32_t>(nd_get_prev(icon)) : 0;
}

int32_t sf_icon_parent(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    return icon ? static_cast<int32_t>(nd_get_parent(icon)) : 0;
}

int32_t sf_icon_num_children(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    int list;
    // The list is set only when the walk mode is accepted, so this test must come before any use
    // of it.
    if (!icon || !sf_child_walk_mode(argc, argv, 1, &list)) return 0;
    return nd_count_children(icon, list);
}

int32_t sf_icon_first_child(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    int list;
    if (!icon || !sf_child_walk_mode(argc, argv, 1, &list)) return 0;
    return static_cast<int32_t>(nd_get_branch_first(icon, list));
}

int32_t sf_icon_last_child(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    int list;
    if (!icon || !sf_child_walk_mode(argc, argv, 1, &list)) return 0;
    int n = nd_count_children(icon, list);
    // Children are numbered from 1, so the count is also the last child's number; an empty list
    // answers 0 without a lookup.
    return n ? static_cast<int32_t>(nd_get_nth_child(n, icon, list)) : 0;
}

int32_t sf_child_num_to_id(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    int list;
    if (!icon || !sf_child_walk_mode(argc, argv, 2, &list)) return 0;
    return static_cast<int32_t>(nd_get_nth_child(sfstr_int_arg(argc, argv, 1, 0), icon, list));
}

// The position (1-based) of the second icon's ancestor that sits directly
// below the first icon, when that ancestor is in the list.
int32_t sf_child_id_to_num(int argc, ScriptValue* argv) {
    NodeId parent = valid_icon(argc, argv);
    NodeId icon = icon_arg(argc, argv, 1);
    int list;
    if (!parent || !nd_is_valid(icon) || !sf_child_walk_mode(argc, argv, 2, &list)) return 0;
    auto is_parent = [](NodeId p, const void* want) { return p == *static_cast<const NodeId*>(want); };
    // For a parent P with child C and grandchild G, climbing from G gives C, the node whose parent
    // is P. An icon that is already a direct child gives itself.
    NodeId child = sficon_climb(icon, is_parent, &parent);
    // The child may hang below the parent in another of its lists, where its position would not
    // answer the question asked.
    if (!child || nd_get_child_branch(parent, child) != list) return 0;
    return nd_get_child_index(child);
}

int32_t sf_icon_type(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    return icon ? nd_get_type(icon) : 0;
}

MemHandle sf_icon_type_name(int argc, ScriptValue* argv) {
    int32_t type = sfstr_int_arg(argc, argv, 0, 0);
    char name[64];
    // Types 1 to 15 map to strings 0 to 14. The range is tested before the load, so type 0 never
    // asks for string -1.
    if (type < 1 || type > 15 || str_load(name, sizeof name, kTypeNames, type - 1) <= 0) return 0;
    return sfstr_block(name);
}

MemHandle sf_icon_title(int argc, ScriptValue* argv) {
    NodeId icon = valid_icon(argc, argv);
    // Nodes numbered below ND_FIRST_TITLED are valid but answer no title.
    if (!icon || nd_number_of(icon) < ND_FIRST_TITLED) return 0;
    char title[kTitleLimit + 1];
    title_get_icon_title(icon, title, sizeof title);
    return sfstr_block(title);
}

// An icon of the running piece by number or by title; EvalStatus and
// EvalMessage tell how it went.
int32_t sf_icon_id(int argc, ScriptValue* argv) {
    NodeId caller = evsf_calling_icon();
    if (argc < 1) {
        sfev_report_code(caller, EVN_ERR_NO_ICON);
        return 0;
    }
    if (ev_type(&argv[0]) == EV_STRING) {
        std::string title = sfstr_arg(argc, argv, 0);
        uint16_t index = 0;
        int code = ev_find_icon_by_title(OPEN_PIECE_SLOT, title.c_str(), &index);
        // The title goes into the report only on failure; success reports code 0 with an empty
        // text.
        sfev_report_code(caller, code, code ? title : std::string());
        return code ? 0 : static_cast<int32_t>(nd_make_id(OPEN_PIECE_SLOT, index));
    }
    ScriptValue v;
    ev_value_clear(&v);
    // The conversion works in place, so it is done on a copy that leaves the script's argument as
    // it was. The copy is freed once the number is read.
    ev_value_copy(&v, &argv[0]);
    ev_value_convert(&v, EV_INT);
    int32_t number = ev_get_int(&v);
    ev_value_free(&v);
    // Only the low 16 bits count, and the file part is replaced by the running piece's slot: 65541
    // (0x10005) looks up icon 5 there.
    NodeId icon = nd_make_id(OPEN_PIECE_SLOT, static_cast<uint16_t>(number & 0xFFFF));
    if (!nd_is_valid(icon)) {
        // Reports the number as the script gave it, before the cut to 16 bits.
        sfev_report_code(caller, EVN_ERR_NO_ICON, std::to_string(number));
        return 0;
    }
    sfev_report_code(caller, 0);
    return static_cast<int32_t>(icon);
}

int32_t sf_icon_log_id(int argc, ScriptValue* argv) {
    if (argc < 1) return static_cast<int32_t>(exk_get_last_entered());
    int32_t n = sfstr_int_arg(argc, argv, 0, 0);
    // Position n equal to the log size is accepted, so the positions run from 0 to the size
    // inclusive, as in the title function below.
    if (n < 0 || n > exk_get_icon_log_size()) return 0;
    return static_cast<int32_t>(exk_get_logged_icon(n));
}

// The titles of log positions from..to (either way round), one carriage
// return between each two.
MemHandle sf_icon_log_title(int argc, ScriptValue* argv) {
    int32_t n = exk_get_icon_log_size();
    int32_t from = sfstr_int_arg(argc, argv, 0, 0);
    int32_t to = argc >= 2 ? sfstr_int_arg(argc, argv, 1, 0) : from;
    // Refused only when both ends lie beyond the same side. With a log size of 5, positions 4 to 9
    // become 4 to 5, while 7 to 9 answers nothing.
    if ((from < 0 && to < 0) || (from > n && to > n)) return 0;
    auto clamp = [n](int32_t v) { return v < 0 ? 0 : v > n ? n : v; };
    from = clamp(from);
    to = clamp(to);
    int step = to < from ? -1 : 1;
    std::string out;
    // The end test sits at the bottom of the body, so the last position is included in either
    // direction, and equal ends give exactly one pass.
    for (int32_t i = from;; i += step) {
        NodeId icon = exk_get_logged_icon(i);
        if (icon) {
            char title[kTitleLimit + 1];
            title_get_icon_title(icon, title, sizeof title);
            // Tests the text gathered so far, not the position, so skipped empty log entries leave
            // no stray separators.
            if (!out.empty()) out += '\r';
            out += title;
        }
        if (i == to) break;
    }
    return out.empty() ? 0 : sfstr_block(out);
}

// Packs the test and its argument into the single pointer that nd_walk hands to its visitor.
struct Climb {
    SficonParentTest test;
    const void* argument;
};

// Answers 0 to stop the walk at a node whose parent passes the test, and 1 to go on. A node
// without a parent never reaches the test.
int climb_visit(NodeId n, void* argument) {
    const auto* c = static_cast<const Climb*>(argument);
    NodeId parent = nd_get_parent(n);
    return parent && c->test(parent, c->argument) ? 0 : 1;
}

}  // namespace

// Returns the node below the matching parent, not the parent itself. The icon's own parent is
// tested first and the walk takes over from there; an icon without a parent gives 0. Climb lives
// on the stack, which suffices because it is needed only during the walk.
NodeId sficon_climb(NodeId icon, SficonParentTest test, const void* argument) {
    NodeId parent = nd_get_parent(icon);
    if (!parent) return 0;
    if (test(parent, argument)) return icon;
    Climb c{test, argument};
    return nd_walk(icon, 3, climb_visit, &c);
}

// Maps the script's 0, 1 and 2 to the database's lists 2, 3 and 4. Any other value returns 0 and
// leaves *list unset, so callers must check the result.
int sf_child_walk_mode(int argc, const ScriptValue* argv, int index, int* list) {
    int32_t v = sfstr_int_arg(argc, argv, index, 0);
    if (v < 0 || v > 2) return 0;
    *list = v + 2;
    return 1;
}

void sficon_install() {
    // Each handler goes into the member that fits its return type: integer for int32_t, text for a
    // MemHandle.
    evsf_set_handler(31148, {.integer = sf_icon_next});
    evsf_set_handler(31149, {.integer = sf_icon_prev});
    evsf_set_handler(31153, {.integer = sf_icon_parent});
    evsf_set_handler(31150, {.integer = sf_icon_num_children});
    evsf_set_handler(31151, {.integer = sf_icon_first_child});
    evsf_set_handler(31152, {.integer = sf_icon_last_child});
    evsf_set_handler(31155, {.integer = sf_child_num_to_id});
    evsf_set_handler(31154, {.integer = sf_child_id_to_num});
    evsf_set_handler(31172, {.integer = sf_icon_type});
    evsf_set_handler(31156, {.text = sf_icon_type_name});
    evsf_set_handler(31050, {.text = sf_icon_title});
    evsf_set_handler(31261, {.integer = sf_icon_id});
    evsf_set_handler(31133, {.integer = sf_icon_log_id});
    evsf_set_handler(31115, {.text = sf_icon_log_title});
}

void sficon_install_all() {
    sficon_install();
    sficon_install_screen();
    sfctx_install();
    exasset_install();
    sfauth_install();
    sfauth_install_fixed();
    sfbackdoor_install();
}
