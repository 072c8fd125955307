// The text edit record: handles, creation and destruction, the table lock,
// marks and the small per-record queries (see ed.h).
#include "present/ed.h"

#include <algorithm>

#include "present/edscroll.h"
#include "present/edsel.h"
#include "present/scr.h"
#include "present/txtstyle.h"

using namespace pf;

namespace {

// Live records by slot; a handle is (generation << 16) | (slot + 1) so a
// destroyed record's handle never names its slot's next tenant.
struct Slot {
    // Null marks a free slot. The record sits on the heap, so an EditRecord* stays good while
    // g_slots grows, until ed_destroy resets it.
    std::unique_ptr<EditRecord> record;
    uint16_t generation = 0;
};
std::vector<Slot> g_slots;
int g_live = 0;

}  // namespace

EditRecord* ed_record(EdHandle handle) {
    const uint32_t slot = (handle & 0xFFFF);
    // The low word is the index plus one: 0x00020003 means index 2, generation 2. A low word of 0
    // is refused before the subtraction below.
    if (!slot || slot > g_slots.size()) return nullptr;
    Slot& s = g_slots[slot - 1];
    if (!s.record || s.generation != (handle >> 16)) return nullptr;
    return s.record.get();
}

EdHandle ed_create(const RECT* layout, const RECT* view, int file, HWND owner) {
    auto r = std::make_unique<EditRecord>();
    r->pending = set_create();
    if (!r->pending) return 0;
    r->layout = *layout;
    r->view = *view;
    r->file = static_cast<uint16_t>(file);
    r->owner = owner;
    // Run lookups index the table with what ed_run_at returns, so even an empty text needs one run
    // at position 0.
    r->runs.push_back(EdRun{});
    EdLine first;
    first.top = first.baseline = view->top;
    first.x = view->left;
    // One empty line plus the closing entry, so that line_count() gives 1.
    r->lines = {first, first};
    size_t slot = 0;
    while (slot < g_slots.size() && g_slots[slot].record) ++slot;
    if (slot == g_slots.size()) {
        // Index 0xFFFE is the last that fits, since slot + 1 is then 0xFFFF; one more would carry
        // into the generation half of the handle.
        if (slot >= 0xFFFF) {
            set_free(r->pending);
            return 0;
        }
        g_slots.emplace_back();
    }
    Slot& s = g_slots[slot];
    // Raised on creation, so the slot's new tenant refuses its predecessor's handle. The first
    // record of all gets 0x00010001.
    s.generation = static_cast<uint16_t>(s.generation + 1);
    r->handle = (static_cast<uint32_t>(s.generation) << 16) | static_cast<uint32_t>(slot + 1);
    s.record = std::move(r);
    ++g_live;
    // The move has emptied r, so the handle is read through the slot.
    return s.record->handle;
}

void ed_destroy(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    // Caret and scroll record go before the reset, because their calls take the handle and it
    // stops resolving once the slot is empty.
    ed_hide_caret(handle);
    set_free(r->pending);
    ed_destroy_scroll(handle);
    g_slots[(handle & 0xFFFF) - 1].record.reset();
    --g_live;
}

int ed_live_count() { return g_live; }

int ed_get_file_index(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->file : 0;
}

void ed_lock_tables(EditRecord* r) { ++r->lock_count; }

void ed_unlock_tables(EditRecord* r) {
    if (r->lock_count > 0) --r->lock_count;
}

void ed_mark_dirty(EditRecord* r, int position) {
    // ED_DIRTY_MOVED is -3, below any text position, so the comparison at the end would drop this
    // edit. The shift is applied to the lines here instead: with a pending_dx of 10 a line at x 50
    // goes to 60, and position 5 then becomes the first dirty one.
    if (r->first_dirty == ED_DIRTY_MOVED) {
        for (EdLine& l : r->lines) {
            l.top += r->pending_dy;
            l.baseline += r->pending_dy;
            l.x += r->pending_dx;
        }
        r->pending_dx = r->pending_dy = 0;
        r->first_dirty = ED_DIRTY_NONE;
    }
    if (position < r->first_dirty) r->first_dirty = static_cast<int16_t>(position);
}

// ---- marks ----

int ed_add_mark(EdHandle handle, const EdMarkEntry* mark) {
    EditRecord* r = ed_record(handle);
    if (!r || r->marks.size() >= 0x7FFF) return 0;
    r->marks.push_back(*mark);
    // The new count is also the new mark's number, as marks are numbered from 1.
    return static_cast<int>(r->marks.size());
}

int ed_get_mark_count(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? static_cast<int>(r->marks.size()) : 0;
}

int ed_get_mark(EdHandle handle, int n, EdMarkEntry* out) {
    EditRecord* r = ed_record(handle);
    if (!r || n < 1 || n > static_cast<int>(r->marks.size())) return 0;
    *out = r->marks[static_cast<size_t>(n - 1)];
    return 1;
}

void ed_delete_mark(EdHandle handle, int n) {
    EditRecord* r = ed_record(handle);
    if (!r || n < 1 || n > static_cast<int>(r->marks.size())) return;
    // Later marks move down by one, so numbers held by a caller shift too.
    r->marks.erase(r->marks.begin() + (n - 1));
}

void ed_set_range_mark(EdHandle handle, int start, int end, int add, uint32_t data) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    end = std::min(end, r->length());
    if (start >= end) return;
    if (add) {
        EdMarkEntry m;
        m.start = static_cast<int16_t>(start);
        m.end = static_cast<int16_t>(end);
        m.data = data;
        m.kind = ED_MARK_KIND_RANGE;
        r->marks.push_back(m);
        return;
    }
    // Removes only range marks lying wholly inside: clearing [5, 10) drops [6, 9) but keeps [3,
    // 8).
    std::erase_if(r->marks, [&](const EdMarkEntry& m) {
        return m.kind == ED_MARK_KIND_RANGE && m.start >= start && m.end <= end;
    });
}

uint32_t ed_get_number_format_at(EdHandle handle, int position) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    return txt_style_number_format(r->runs[static_cast<size_t>(ed_run_at(r, position))].style, r->file);
}

int ed_get_render_flag(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->plugin_render : 0;
}

// ---- the operation's DC ----

EdDc::EdDc(EditRecord* r) : record(r), dc(r->op_dc), taken_from(0), taken(false) {
    if (dc) return;
    // This may replace the owner, so it has to run before the owner is remembered for the release.
    ed_ensure_window(r);
    taken_from = r->owner;
    dc = scr_get_dc(taken_from);
    taken = true;
    // Publishing the DC lets an EdDc nested in this one borrow it; the nested one has taken ==
    // false and releases nothing.
    r->op_dc = dc;
}

EdDc::~EdDc() {
    if (!taken) return;
    record->op_dc = 0;
    scr_release_dc(taken_from, dc);
}
