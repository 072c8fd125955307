// List functions: adding, finding, deleting and setting elements, sorting
// lists in step, nested arrays and deep copies; and the one table that
// joins all the list, rect, point and conversion handlers to the function
// table.
#include "script/sflist.h"

#include <algorithm>
#include <vector>

#include "script/evsf.h"
#include "script/list.h"
#include "script/sflistint.h"

namespace {

constexpr int kMaxArraySizes = 10;
uint32_t g_cap = SFLIST_VALUE_CAP;

bool is_list(const ScriptValue* v) { return list_value_is_current(v) != 0; }
bool is_prop(const ScriptValue* v) {
    return is_list(v) && (ev_type(v) == EV_PROPLIST || ev_type(v) == EV_EVENT);
}
bool is_linear(const ScriptValue* v) { return is_list(v) && ev_type(v) == EV_LIST; }

int32_t int_at(int argc, const ScriptValue* argv, int i, int32_t dflt) {
    return i < argc && ev_type(&argv[i]) == EV_INT ? ev_get_int(&argv[i]) : dflt;
}

// AddLinear(list, value [, position])
int32_t sf_add_linear(int argc, ScriptValue* argv) {
    if (argc < 2 || !is_linear(&argv[0])) return -1;
    if (argc >= 3) return list_value_insert_at(&argv[0], int_at(argc, argv, 2, 0), &argv[1]);
    return list_value_add_sorted(&argv[0], &argv[1]) ? 0 : -1;
}

// AddProperty(list, name, value [, position])
int32_t sf_add_property(int argc, ScriptValue* argv) {
    if (argc < 3 || !is_prop(&argv[0])) return -1;
    if (argc >= 4) {
        int32_t n = list_value_count(&argv[0]);
        int32_t at = int_at(argc, argv, 3, 0);
        return list_value_insert_pair_at(&argv[0], at > n ? n + 1 : at, &argv[1], &argv[2]);
    }
    int32_t at = list_value_add_sorted(&argv[0], &argv[1]);
    if (!at) return -1;
    if (list_value_set_value_at(&argv[0], at, &argv[2]) != 0) {
        list_value_delete_at(&argv[0], at);
        return -1;
    }
    return 0;
}

int32_t sf_list_count(int argc, ScriptValue* argv) {
    ListObject* l = argc >= 1 ? list_value_object(&argv[0]) : nullptr;
    return l ? list_object_ops(l)->count(l) : -1;
}

int32_t sf_delete_at_index(int argc, ScriptValue* argv) {
    if (argc < 2 || !is_list(&argv[0])) return -1;
    return list_value_delete_at(&argv[0], int_at(argc, argv, 1, 0));
}

int32_t sf_delete_at_property(int argc, ScriptValue* argv) {
    if (argc < 2 || !is_prop(&argv[0])) return -1;
    int32_t i = list_value_find_from(&argv[0], &argv[1], 1, 0);
    return i ? list_value_delete_at(&argv[0], i) : -1;
}

ScriptValue* sf_property_at_index(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc >= 2 && is_prop(&argv[0])) list_value_name_at(&argv[0], int_at(argc, argv, 1, 0), result);
    return result;
}

int32_t sf_find_value(int argc, ScriptValue* argv) {
    if (argc < 2 || !is_list(&argv[0])) return -1;
    return list_value_find_from(&argv[0], &argv[1], int_at(argc, argv, 2, 1), 1);
}

int32_t sf_find_property(int argc, ScriptValue* argv) {
    if (argc < 2 || !is_prop(&argv[0])) return -1;
    return list_value_find_from(&argv[0], &argv[1], int_at(argc, argv, 2, 1), 0);
}

// SetAtIndex(list, value, position)
int32_t sf_set_at_index(int argc, ScriptValue* argv) {
    if (argc < 3 || !is_list(&argv[0])) return -1;
    return list_value_set_value_at(&argv[0], int_at(argc, argv, 2, 0), &argv[1]);
}

ScriptValue* sf_value_at_index(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc >= 2 && is_list(&argv[0])) list_value_value_at(&argv[0], int_at(argc, argv, 1, 0), result);
    return result;
}

ScriptValue* sf_copy_list(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc >= 1) sflist_copy_list(&argv[0], result);
    return result;
}

// SortByValue and SortByProperty: lists of one count, and an optional last
// non-list whose truth chooses ascending.  The order of the first list is
// applied once to each distinct list, so a list passed twice moves once.
int32_t sort_lists(int argc, ScriptValue* argv, bool by_names) {
    int order = 1, lists = argc;
    if (argc >= 2 && !ev_is_list_type(&argv[argc - 1])) {
        order = ev_value_truth(&argv[argc - 1]) ? 1 : 2;
        lists = argc - 1;
    }
    if (lists < 1) return -1;
    int32_t n = list_value_count(&argv[0]);
    for (int i = 0; i < lists; ++i) {
        if (!is_list(&argv[i]) || list_value_count(&argv[i]) != n) return -1;
        if (by_names && !is_prop(&argv[i])) return -1;
    }
    std::vector<uint32_t> permutation;
    if (!list_value_sort_order(&argv[0], by_names, order, &permutation)) return -1;
    std::vector<int32_t> done;
    for (int i = 0; i < lists; ++i) {
        int32_t slot = list_value_is_current(&argv[i]);
        if (std::find(done.begin(), done.end(), slot) != done.end()) continue;
        done.push_back(slot);
        if (list_value_apply_order(&argv[i], permutation) != 0) return -1;
    }
    return 0;
}

int32_t sf_sort_by_value(int argc, ScriptValue* argv) { return sort_lists(argc, argv, false); }
int32_t sf_sort_by_property(int argc, ScriptValue* argv) { return sort_lists(argc, argv, true); }

// ---- Array -----------------------------------------------------------------

// Nested linear lists of the sizes, the innermost holding copies of value.
int build_array(const ScriptValue* value, const int32_t* sizes, int levels, ScriptValue* out) {
    if (levels == 1) return list_value_new_filled(EV_LIST, sizes[0], value, out);
    if (!list_value_new(EV_LIST, 0, out)) return EV_ERR_NO_MEMORY;
    for (int32_t i = 0; i < sizes[0]; ++i) {
        ScriptValue child;
        int code = build_array(value, sizes + 1, levels - 1, &child);
        if (!code) {
            code = list_value_append(out, &child);
            list_value_release(&child);
        }
        if (code) {
            list_value_release(out);
            ev_value_clear(out);
            return code;
        }
    }
    return 0;
}

ScriptValue* sf_array(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc < 2) return result;
    int levels = std::min(argc - 1, kMaxArraySizes);
    int32_t sizes[kMaxArraySizes];
    // Every element of every level is a value made: the count is known
    // before anything is made.  A size of 0 ends the nesting there.
    uint64_t total = 0, row = 1;
    for (int k = 0; k < levels; ++k) {
        sizes[k] = std::clamp(int_at(argc, argv, k + 1, 0), 0, LIST_MAX_ELEMENTS);
        row *= static_cast<uint64_t>(sizes[k]);
        total += row;
        if (total > g_cap) return result;
    }
    build_array(&argv[0], sizes, levels, result);
    return result;
}

}  // namespace

// ---- deep copy ---------------------------------------------------------------

namespace {

// One list being copied: its source, its copy (whose plain elements are
// already in), the places of the source's list elements (a property
// list's names 1..n, then its values n+1..2n), the next of them to copy,
// and where the finished copy goes in the list above it.
struct CopyFrame {
    ScriptValue from, to;
    std::vector<int32_t> lists;
    size_t next;
    int32_t count;
    int32_t at;
    bool into_values;
};

int write_element(const ScriptValue* list, int32_t at, bool into_values, const ScriptValue* v) {
    return into_values ? list_value_set_value_at(list, at, v) : list_value_set_at(list, at, v);
}

// A new list of the source's kind and count with the source's plain
// elements.  Rects and points are copied whole; a list with list elements
// gets a frame that copies them in turn.  Every element counts as a value
// made.
int begin_copy(const ScriptValue* from, ScriptValue* to, std::vector<CopyFrame>* work, uint64_t* made, int32_t at,
               bool into_values) {
    uint8_t kind = ev_type(from);
    int32_t n = list_value_count(from);
    *made += static_cast<uint64_t>(kind == EV_PROPLIST || kind == EV_EVENT ? 2 * n : n);
    if (*made > g_cap) return EV_ERR_NO_MEMORY;
    int32_t coords[4];
    if (list_value_coords(from, coords)) {
        if (!list_value_new(kind, 0, to)) return EV_ERR_NO_MEMORY;
        return list_value_set_coords(to, coords);
    }
    if (!list_value_new(kind, n, to)) return EV_ERR_NO_MEMORY;
    CopyFrame f{};
    if (int code = list_value_copy_plain(from, to, &f.lists)) return code;
    if (f.lists.empty()) return 0;
    ev_value_copy(&f.from, from);
    ev_value_copy(&f.to, to);
    f.count = n;
    f.at = at;
    f.into_values = into_values;
    work->push_back(std::move(f));
    return 0;
}

// Copies the next list element of the top frame, or finishes the frame
// and puts its copy into the list above.  A copy is attached only once it
// is full, so no change it makes walks up through holders.
int copy_step(std::vector<CopyFrame>* work, uint64_t* made) {
    CopyFrame& f = work->back();
    if (f.next >= f.lists.size()) {
        CopyFrame done = std::move(work->back());
        work->pop_back();
        int code = work->empty() ? 0 : write_element(&work->back().to, done.at, done.into_values, &done.to);
        ev_value_free(&done.from);
        ev_value_free(&done.to);
        return code;
    }
    int32_t k = f.lists[f.next++];
    bool values = k > f.count;
    int32_t at = values ? k - f.count : k;
    ScriptValue e;
    int code = values ? list_value_value_at(&f.from, at, &e) : list_value_get_at(&f.from, at, &e);
    if (code) return code;
    const ScriptValue parent = f.to;   // f moves when a frame is pushed
    // A rect, a point or a list of plain elements is made whole at once
    // and goes in now; a frame attaches its list when it is done.
    size_t frames = work->size();
    ScriptValue child;
    code = begin_copy(&e, &child, work, made, at, values);
    if (!code && work->size() == frames) code = write_element(&parent, at, values, &child);
    ev_value_free(&child);
    ev_value_free(&e);
    return code;
}

}  // namespace

int sflist_copy_list(const ScriptValue* list, ScriptValue* out) {
    ev_value_clear(out);
    if (!is_list(list)) return EV_ERR_BAD;
    std::vector<CopyFrame> work;
    uint64_t made = 0;
    int code = begin_copy(list, out, &work, &made, 0, false);
    while (!code && !work.empty()) code = copy_step(&work, &made);
    if (code) {
        for (CopyFrame& f : work) {
            ev_value_free(&f.from);
            ev_value_free(&f.to);
        }
        ev_value_free(out);
        ev_value_clear(out);
        return code;
    }
    return 0;
}

void sflist_set_value_cap(uint32_t cap) { g_cap = cap ? cap : SFLIST_VALUE_CAP; }
uint32_t sflist_value_cap() { return g_cap; }

void sflist_install() {
    struct Entry {
        int id;
        SfHandler handler;
    };
    const Entry entries[] = {
        {31046, {.value = sf_list}},
        {31209, {.integer = sf_add_linear}},
        {31210, {.integer = sf_add_property}},
        {31211, {.value = sf_array}},
        {31212, {.integer = sf_list_count}},
        {31213, {.integer = sf_delete_at_index}},
        {31214, {.integer = sf_delete_at_property}},
        {31215, {.value = sf_property_at_index}},
        {31216, {.integer = sf_find_value}},
        {31217, {.integer = sf_find_property}},
        {31218, {.integer = sf_set_at_index}},
        {31219, {.integer = sf_sort_by_value}},
        {31220, {.integer = sf_sort_by_property}},
        {31221, {.value = sf_value_at_index}},
        {31222, {.value = sf_copy_list}},
        {31223, {.value = sf_min}},
        {31224, {.value = sf_max}},
        {31225, {.value = sf_rect}},
        {31226, {.value = sf_point}},
        {31227, {.integer = sf_inflate_rect}},
        {31228, {.integer = sf_point_in_rect}},
        {31229, {.value = sf_intersect}},
        {31230, {.integer = sf_offset_rect}},
        {31231, {.value = sf_union_rect}},
        {31232, {.integer = sf_sum}},
        {31233, {.integer = sf_average}},
        {31234, {.real = sf_fraction}},
        {31235, {.symbol = sf_symbol}},
        {31236, {.text = sf_string}},
        {31237, {.real = sf_real}},
        {31238, {.value = sf_number}},
        {31239, {.symbol = sf_type_of}},
    };
    for (const Entry& e : entries) evsf_set_handler(e.id, e.handler);
    // ListCount only reads its argument.
    evsf_mark_reads_in_place(31212);
}
