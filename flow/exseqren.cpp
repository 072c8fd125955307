// Compaction of the display sequence numbers.  Every icon of the running
// file is visited once: dead numbers (0 or erased) are dropped, the live
// ones collected in N (a container's own number negated, so that it keeps
// a boundary after itself), together with the live entries of the
// containers' erase lists.  The numbers kept form K, ascending; an old
// number m becomes the position in K of the largest kept value not above
// m.  With 256 live numbers or more only the boundaries that separate
// objects still on screen are kept.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "flow/exseqint.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "shell/msg.h"
#include "store/open.h"

namespace {

constexpr size_t CROWDED = 256;
constexpr size_t TOO_MANY = 506;
constexpr int32_t ALERT_LIMIT_SHOWN = 500;

bool g_alert_shown = false;   // once per process

struct Walk {
    std::vector<NodeId> renumber;   // R
    std::vector<int> in_use;        // N
};

std::vector<uint16_t> entries_of(KeySet list) {
    std::vector<uint16_t> out;
    for (int32_t k = 1, n = set_get_count(list); k <= n; ++k) out.push_back(set_get(list, k));
    return out;
}

void replace_entries(KeySet list, const std::vector<uint16_t>& entries) {
    set_clear(list);
    for (uint16_t e : entries) set_add(list, e);
}

// Drops the entries whose numbers are erased; the others' numbers are in
// use.  Answers 1 when entries remain.
bool purge(NodeId container, Walk* w) {
    KeySet list = exbr_get_erase_list(container);
    if (!list) return false;
    std::vector<uint16_t> kept;
    for (uint16_t e : entries_of(list)) {
        int n = e >> 2;
        if (exseq_is_erased(n)) continue;
        kept.push_back(e);
        w->in_use.push_back(n);
    }
    replace_entries(list, kept);
    return !kept.empty();
}

int visit(NodeId icon, void* data) {
    auto* w = static_cast<Walk*>(data);
    uint16_t flags = exdata_get_flags(icon);
    int n = flags & EXSEQ_FLAG_MASK;
    bool container = nd_is_container(icon) != 0;
    if (exseq_is_erased(n)) {
        if (n) exdata_set_flags(icon, static_cast<uint16_t>(flags & ~EXSEQ_FLAG_MASK));
        if (container && purge(icon, w)) w->renumber.push_back(icon);
        return 1;
    }
    w->renumber.push_back(icon);
    if (container) purge(icon, w);
    w->in_use.push_back(container ? -n : n);
    return 1;
}

bool registry_has(int first, int last) {
    const ExseqRegistry* r = exseq_registry();
    return first <= last && r && r->has_number_in && r->has_number_in(first, last);
}

void keep(std::vector<int>* kept, int d) {
    auto at = std::lower_bound(kept->begin(), kept->end(), d);
    if (at == kept->end() || *at != d) kept->insert(at, d);
}

// K from N.
std::vector<int> kept_numbers(std::vector<int> in_use) {
    std::sort(in_use.begin(), in_use.end(), [](int a, int b) {
        return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a < b;
    });
    in_use.erase(std::unique(in_use.begin(), in_use.end()), in_use.end());
    bool crowded = in_use.size() >= CROWDED;
    std::vector<int> kept;
    int last = 0;
    bool first = true;
    for (int v : in_use) {
        int d = std::abs(v);
        bool keeps = first || !crowded || registry_has(last, d - 1);
        first = false;
        if (keeps) keep(&kept, d);
        if (v < 0) {
            keep(&kept, d + 1);
            last = d + 1;
        } else if (keeps) {
            last = d;
        }
    }
    return kept;
}

struct Mapping {
    const std::vector<int>* kept;
};

// The new number of an old one: the position of the largest kept value
// not above it, 0 when none.
int16_t new_number(int16_t old, void* data) {
    const std::vector<int>& k = *static_cast<Mapping*>(data)->kept;
    return static_cast<int16_t>(std::upper_bound(k.begin(), k.end(), old) - k.begin());
}

void apply(const Walk& w, Mapping* map) {
    for (NodeId icon : w.renumber) {
        uint16_t flags = exdata_get_flags(icon);
        int16_t n = new_number(static_cast<int16_t>(flags & EXSEQ_FLAG_MASK), map);
        exdata_set_flags(icon, static_cast<uint16_t>((flags & ~EXSEQ_FLAG_MASK) | (n & EXSEQ_FLAG_MASK)));
        KeySet list = nd_is_container(icon) ? exbr_get_erase_list(icon) : 0;
        if (!list) continue;
        std::vector<uint16_t> renumbered;
        for (uint16_t e : entries_of(list)) {
            int16_t m = new_number(static_cast<int16_t>(e >> 2), map);
            if (m) renumbered.push_back(static_cast<uint16_t>((m << 2) | (e & 3)));
        }
        replace_entries(list, renumbered);
    }
    const ExseqRegistry* r = exseq_registry();
    if (r && r->renumber) r->renumber(new_number, map);
}

}  // namespace

int exseq_renumber() {
    Walk w;
    int slot = open_current_slot();
    if (slot) nd_walk(nd_get_root(slot), 1, visit, &w);
    std::vector<int> kept = kept_numbers(std::move(w.in_use));
    if (kept.size() >= TOO_MANY) {
        if (!g_alert_shown) {
            g_alert_shown = true;
            msg_alert(EXSEQ_ALERT_TOO_MANY, ALERT_LIMIT_SHOWN);
        }
        exseq_hold();
        return -1;
    }
    Mapping map{&kept};
    apply(w, &map);
    exseq_apply_compaction(static_cast<int16_t>(kept.size() + 1));
    return 0;
}
