// Erasing by erase mode, container bookkeeping and the Erase icon's
// keep-list erase (see exerase.h).
#include "flow/exerase.h"

#include <vector>

#include "flow/excontxt.h"
#include "flow/exkint.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "shell/keyset.h"

namespace {

// Icon 0 is answered without looking up a type, so parent walks can pass it in.
bool is_container(NodeId icon) { return icon && exk_is_container_type(nd_get_type(icon)); }

int number_of(uint16_t entry) { return entry >> 2; }
int mode_of(uint16_t entry) { return entry & 3; }
// Packs a sequence number and its erase mode into one key: number 5 with mode 2 is 5 * 4 + 2 = 22,
// and shifting 22 right by two gives 5 again. Fourteen bits are left for the number, so the
// largest that fits is 16383.
uint16_t entry_of(int number, int mode) { return static_cast<uint16_t>((number << 2) | (mode & 3)); }

// Zero means the icon has no number, and a number already recorded as erased must not be erased or
// kept again.
bool live(int number) { return number > 0 && !exseq_is_erased(number); }

// Both halves belong together: the first removes the objects, the second makes live() turn false
// for their numbers. A last value of 0 leaves the range open at the end.
void erase_range(int first, int last) {
    exobj_erase_seq_range(first, last);
    exseq_add_erased_range(first, last);
}

// The children of every child list (a Framework has three).
template <typename Fn>
void each_child(NodeId container, Fn fn) {
    // The next sibling is read after the callback returns, so the callback must leave the child
    // chain intact.
    for (int list = 2; list <= 4; ++list)
        for (NodeId c = nd_get_branch_first(container, list); c; c = nd_get_next(c)) fn(c);
}

// The smallest live number not below n among the keep set's entries (0 none).
int next_kept(KeySet keep, int n) {
    // Scans the whole set for the minimum; set positions count from 1. With 4, 9 and 12 kept and
    // all live, asking from 5 gives 9.
    int best = 0;
    for (int32_t i = 1, count = set_get_count(keep); i <= count; ++i) {
        int k = number_of(set_get(keep, i));
        if (k >= n && live(k) && (!best || k < best)) best = k;
    }
    return best;
}

// The fast path takes everything numbered after the container, which is
// what its children showed only while none of them was numbered before it.
// A Framework gets a new number as the learner turns a page, after its
// pages showed theirs: the sorted pass then finds the old page's stretch.
bool children_after(NodeId container, int own) {
    bool after = true;
    each_child(container, [&](NodeId c) {
        const int n = exseq_get_icon_number(c);
        if (n && n < own) after = false;
    });
    return after;
}

bool fast_path(NodeId container, int mask, int level) {
    // Bits of the modes that must survive this level. At level 1 the mask 2 << 1 minus 1 is 3, so
    // a recorded mode 2 leaves bit 4 set and rules out the fast path, which cannot spare anything.
    const int above = mask & ~((2 << level) - 1);
    const int own = exseq_get_icon_number(container);
    if (above || exbr_get_call_flag(container) || !own || !children_after(container, own)) return false;
    exwind_clear_transition();
    // Starts one past the container's own number, so the container's own display stays.
    erase_range(own + 1, 0);
    exbr_set_erase_mask(container, 0);
    return true;
}

// Sorts the children and erase-list entries into E (to erase) and K (to
// keep), then erases each E entry's stretch up to the next kept number.
void sorted_erase(NodeId container, int mask, int level) {
    KeySet erase = set_create(), keep = set_create();
    if (!erase || !keep) {
        set_free(erase);
        set_free(keep);
        return;
    }
    // Starts as the full mask and loses the bit of each mode that is erased; what remains
    // describes the entries kept for a later, higher level.
    int copy = mask;
    auto sort = [&](int n, int m) {
        // At level 1, modes 0 and 1 go to the erase set and mode 2 to the keep set.
        if (level < m) {
            set_add(keep, entry_of(n, m));
        } else {
            set_add(erase, entry_of(n, m));
            copy &= ~(1 << m);
        }
    };
    each_child(container, [&](NodeId c) {
        if (int n = exseq_get_icon_number(c)) sort(n, exerase_get_erase_mode(c));
    });
    if (KeySet list = exbr_get_erase_list(container))
        for (int32_t i = 1, count = set_get_count(list); i <= count; ++i) {
            const uint16_t e = set_get(list, i);
            // Entries erased since they were recorded are dropped here, which also keeps the
            // rebuilt list from collecting dead numbers.
            if (live(number_of(e))) sort(number_of(e), mode_of(e));
        }
    // A Framework's pages go with its page transition.
    const bool framework = nd_get_type(container) == ICON_FRAMEWORK;
    const int transition = framework ? static_cast<int>(nd_get_prop(container, EXCONTXT_PROP_TRANSITION)) : 0;
    for (int32_t i = 1, count = set_get_count(erase); i <= count; ++i) {
        const int n = number_of(set_get(erase, i));
        // An earlier stretch may already have covered this number. With 5 and 7 to erase and 9
        // kept, taking 5 first erases 5 to 8, and 7 is then skipped.
        if (!live(n)) continue;
        const int b = next_kept(keep, n);
        exwind_select_transition(transition, framework ? container : 0, framework ? EXWIND_ATTR_DISPLAY : 0);
        // Without a kept number the stretch runs to the counter, and the
        // range recorded stops below it: the next display gets the counter.
        erase_range(n, b ? b - 1 : 0);
    }
    if (set_get_count(keep) == 0) {
        set_free(keep);
        keep = 0;
    }
    // The container takes over the keep set when the call succeeds; otherwise it is freed here.
    if (!exbr_set_erase_list(container, keep)) set_free(keep);
    exbr_set_erase_mask(container, copy);
    set_free(erase);
}

}  // namespace

// Holds the layer to the signed 16-bit range, so 40000 becomes 32767. A movie's layer is also at
// least 1: -5 becomes 1.
int32_t exerase_clamp_layer(NodeId icon, int32_t value) {
    if (value > 32767) value = 32767;
    if (value < -32768) value = -32768;
    if (nd_get_type(icon) == ICON_MOVIE && value < 1) value = 1;
    return value;
}

int32_t exerase_eval_layer(NodeId icon, uint16_t property) {
    return exerase_clamp_layer(icon, exeval_eval_int(icon, property, 0));
}

// The order of the tests matters: a Framework page gets mode 1, and testing the parent first would
// give a page directly under the Framework mode 2. Other icons use the low two bits of their own
// property.
int exerase_get_erase_mode(NodeId icon) {
    if (nd_is_framework_page(icon)) return 1;
    if (nd_get_type(nd_get_parent(icon)) == ICON_FRAMEWORK) return 2;
    return static_cast<int>(nd_get_prop(icon, EXERASE_PROP_MODE) & 3);
}

// Climbs from the icon to the ancestor directly below the container, which may be the icon itself.
// Returns 0 when the container is not above it; the step limit ends a parent chain that loops.
NodeId exerase_child_toward(NodeId container, NodeId icon) {
    for (int guard = 0; icon && guard < 0x10000; ++guard) {
        NodeId parent = nd_get_parent(icon);
        if (parent == container) return icon;
        icon = parent;
    }
    return 0;
}

void exerase_note_child(NodeId container, NodeId icon) {
    const int raw = exdata_get_flags(icon) & EXSEQ_FLAG_MASK;
    // A number at or past the counter has not been handed out in this run of numbers, so it is as
    // stale as an erased one. The icon's number bits are cleared and its other flags kept.
    if (!raw || exseq_is_erased(raw) || raw >= exseq_get_counter()) {
        exdata_set_flags(icon, static_cast<uint16_t>(exdata_get_flags(icon) & ~EXSEQ_FLAG_MASK));
        return;
    }
    exbr_set_erase_mask(container, exbr_get_erase_mask(container) | (1 << exerase_get_erase_mode(icon)));
}

void exerase_add_entry(NodeId container, int number, int mode) {
    KeySet list = exbr_get_erase_list(container);
    if (list) {
        set_add(list, entry_of(number, mode));
    } else {
        list = set_create();
        if (!list) return;
        set_add(list, entry_of(number, mode));
        // Ownership of a new set passes to the container here. On failure it is freed and the mask
        // stays untouched, so the mask does not announce an entry that was not stored.
        if (!exbr_set_erase_list(container, list)) {
            set_free(list);
            return;
        }
    }
    exbr_set_erase_mask(container, exbr_get_erase_mask(container) | (1 << (mode & 3)));
}

void exerase_note_display(NodeId container, NodeId icon) {
    const int n = exseq_get_icon_number(icon);
    if (!n) return;
    int mode = exerase_get_erase_mode(icon);
    const NodeId child = exerase_child_toward(container, icon);
    if (child) {
        const int m = exerase_get_erase_mode(child);
        // The smaller mode wins, so a display goes no later than the branch it sits in: an icon of
        // mode 2 inside a child of mode 0 is recorded with mode 0.
        if (m < mode) mode = m;
    }
    exerase_add_entry(container, n, mode);
}

void exerase_clear(NodeId container) {
    exbr_set_erase_mask(container, 0);
    exbr_set_erase_list(container, 0);
}

namespace {
constexpr int kMediaHooks = 4;
ExeraseMediaHook g_media_hooks[kMediaHooks] = {};
}  // namespace

int exerase_add_media_hook(ExeraseMediaHook hook) {
    // The whole table is searched for a duplicate before a slot is filled, because a removed hook
    // can leave a gap ahead of one still installed. A duplicate counts as success; a full table
    // gives -1.
    for (ExeraseMediaHook h : g_media_hooks)
        if (h == hook) return 0;
    for (ExeraseMediaHook& h : g_media_hooks) {
        if (!h) {
            h = hook;
            return 0;
        }
    }
    return -1;
}

void exerase_remove_media_hook(ExeraseMediaHook hook) {
    for (ExeraseMediaHook& h : g_media_hooks)
        if (h == hook) h = nullptr;
}

// Judges the media by the mode of the container's direct child it lies under, not by its own.
// Media that is the container itself, or lies outside it, stays.
int exerase_media_goes(NodeId container, int level, NodeId media_icon) {
    if (!container || !media_icon || media_icon == container || !nd_is_within(media_icon, container)) return 0;
    const NodeId child = exerase_child_toward(container, media_icon);
    return child && exerase_get_erase_mode(child) <= level ? 1 : 0;
}

void exerase_erase_children(NodeId container, int level) {
    // Media first: a sound or video under the container stops before its
    // displays go.
    for (ExeraseMediaHook h : g_media_hooks)
        if (h) h(container, level);
    const int mask = exbr_get_erase_mask(container);
    // One bit for each mode up to the level: 1, 3 and 7 for levels 0, 1 and 2. Mode 3 is outside
    // all of these.
    const int wanted = (2 << level) - 1;
    if (mask & wanted) {
        if (!fast_path(container, mask, level)) sorted_erase(container, mask, level);
    }
    // Level 2 also forgets what was spared, so mode 3 entries are not erased here but are no
    // longer tracked by this container.
    if (level == 2) exerase_clear(container);
}

// Climbs from the current icon, counting that icon itself, and when no container is found
// continues from each calling frame outward. With a call depth of 1 it tries the current icon,
// then frame 0, and then gives up with 0.
NodeId exerase_innermost_container() {
    if (exk_flow_ended()) return 0;
    NodeId at = exk_get_current_icon();
    for (int frame = 0;; ++frame) {
        for (int guard = 0; at && guard < 0x10000; ++guard, at = nd_get_parent(at))
            if (is_container(at)) return at;
        if (frame >= exk_get_call_depth()) return 0;
        at = exk_get_frame(frame, nullptr);
    }
}

void exerase_erase_response(NodeId icon) {
    const NodeId c = exerase_innermost_container();
    if (!c || nd_get_type(c) == ICON_FRAMEWORK) return;
    KeySet list = exbr_get_erase_list(c);
    if (!list) return;
    int n = 0;
    each_child(icon, [&](NodeId child) {
        int k = exseq_get_icon_number(child);
        if (k > n) n = k;
    });
    // Goes on only if the highest number among the icon's children is in the list with mode 1;
    // number 6 is looked up as entry 25. Just that one number is erased, not the stretch after it.
    if (!n || !set_contains(list, entry_of(n, 1))) return;
    erase_range(n, n);
    set_delete(list, entry_of(n, 1));
}

// Each keep entry is four bytes, an icon number and a sub-index of 16 bits each. The list applies
// to icons in the same file as the given icon, so objects of other files are not spared; a null
// list spares nothing by itself.
void exerase_erase_all_but(NodeId icon, const uint8_t* keep, int count, int erase) {
    struct Walk {
        int file;
        const uint8_t* keep;
        int count;
        std::vector<ExobjKey> go;
    } w{nd_file_of(icon), keep, count, {}};
    auto visit = [](uint8_t* r, void* data, void*) {
        auto* walk = static_cast<Walk*>(data);
        const NodeId key = exobj_icon_of(r);
        const uint16_t sub = exobj_sub_of(r);
        bool kept = false;
        if (nd_file_of(key) == walk->file && walk->keep)
            for (int i = 0; i < walk->count && !kept; ++i)
                kept = mem_get_u16(walk->keep + 4 * i) == nd_number_of(key) &&
                       mem_get_u16(walk->keep + 4 * i + 2) == sub;
        if (!kept) walk->go.push_back(ExobjKey{key, sub});
        return 1;
    };
    // Keys are gathered first and acted on afterwards, so the registry is not changed while it is
    // being walked.
    exobj_for_each(visit, &w, nullptr, nullptr);
    for (const ExobjKey& k : w.go) {
        // An interaction's pull-down menu goes with the menus module.
        if (k.sub == EXOBJ_SUB_MENU) continue;
        if (erase) exobj_erase(k.icon, k.sub);
        else exobj_hide(k.icon, k.sub);
    }
}

void exerase_register() {
    ExkServices s;
    s.erase_children = exerase_erase_children;
    s.erase_note_child = exerase_note_child;
    s.erase_reset = exk_clear_pending_erase;
    s.note_entry_pane = excontxt_note_entry_pane;
    s.after_call = exk_after_call;
    exk_set_services(&s);
}
