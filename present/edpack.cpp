// Packing an edit record into its stored form (see edpack.h).
#include "present/edpack.h"

#include <algorithm>
#include <vector>

#include "present/cmap.h"
#include "present/edlayout.h"
#include "present/txtstyle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, and only the low 16 bits are kept: -2 goes in as FE FF.
void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
}
// Unlike put16 and put32, these two overwrite bytes that b already holds and never grow it, so the
// header must have its full size before they are used.
void set16(Bytes& b, int at, int v) { mem_put_u16(b.data() + at, static_cast<uint16_t>(v)); }
void set32(Bytes& b, int at, uint32_t v) { mem_put_u32(b.data() + at, v); }

void put_rect(Bytes& b, int at, const pf::RECT& r) {
    set16(b, at, r.left);
    set16(b, at + 2, r.top);
    set16(b, at + 4, r.right);
    set16(b, at + 6, r.bottom);
}

// The cast matters because a plain char may be signed, and bytes above 0x7F would then compare as
// negative. An empty range gives true.
bool ascii_only(const EditRecord* r, int start, int end) {
    for (int i = start; i < end; ++i)
        if (static_cast<unsigned char>(r->text[static_cast<size_t>(i)]) > 0x7F) return false;
    return true;
}

void fill_header(const EditRecord* r, int start, int end, Bytes& b) {
    // Zeroing the 76 bytes here lets the code below skip the reserved fields. The five part sizes
    // also stay 0 until ed_pack fills them in.
    b.assign(ED_STORED_HEADER, 0);
    set32(b, 0, ED_STORED_VERSION);
    put_rect(b, 4, r->view);
    put_rect(b, 12, r->layout);
    set16(b, 22, r->line_spacing);
    set16(b, 24, r->draw_mode);
    set32(b, 42, r->background);
    set16(b, 48, r->frame_width);
    // Without a scroll record, offsets 50 to 54 stay 0, and the 0 at 52 tells a reader that there
    // was none.
    if (r->scroll) {
        set16(b, 50, r->scroll->added_height);
        set16(b, 52, 1);
        set16(b, 54, r->scroll->position);
    }
    set16(b, 56, r->scrolling ? 1 : 0);
    b[72] = 1;
    uint8_t flags = 0;
    // Judged on the packed range alone, so a piece may carry the flag although the rest of its
    // text would not allow it.
    if (cmap_exists() && ascii_only(r, start, end)) flags |= ED_STORED_ASCII_ONLY;
    if (r->keep_metrics) flags |= ED_STORED_KEEP_METRICS;
    b[73] = flags;
    set16(b, 74, r->plugin_render ? 1 : 0);
}

// The style the pending styles make: style 1 overlaid by each of them, or
// an existing style that is the same.
uint16_t pending_style(EditRecord* r) {
    const uint16_t s = txt_new_style(1, r->file);
    // No new style could be had: the style of the first run stands in, and the pending ones are
    // not applied.
    if (!s) return r->runs.front().style;
    txt_style_overlay(1, s, r->file);
    txt_style_overlay_set(r->pending, s, r->file);
    if (const uint16_t same = txt_find_same_style(s, r->file)) {
        // The new style is given back when an equal one exists, so that repeated packing does not
        // pile up duplicates.
        txt_free_style(s, r->file);
        return same;
    }
    return s;
}

void pack_runs(EditRecord* r, int start, int end, Bytes& b) {
    put16(b, ED_STORED_RUN_SIZE);
    // An end of 0 means an empty range at 0. The pending styles then travel as one run at position
    // 0.
    if (end == 0 && r->pending_set) {
        put16(b, 0);
        put16(b, 0);
        put16(b, pending_style(r));
        put16(b, 0);
        return;
    }
    // Begins with the run that covers start and includes a run that begins exactly at end. With
    // runs at 0, 5 and 9, packing [6, 9) writes firsts 0 (5 - 6, raised to 0) and 3.
    for (size_t i = static_cast<size_t>(ed_run_at(r, start)); i < r->runs.size() && r->runs[i].first <= end; ++i) {
        const EdRun& run = r->runs[i];
        put16(b, std::max(run.first - start, 0));
        put16(b, run.raise);
        put16(b, run.style);
        put16(b, run.flags);
    }
}

void pack_lines(const EditRecord* r, int start, int end, Bytes& b) {
    // A partial range gets an empty part. Tops and baselines go out as currently scrolled, which
    // agrees with the layout rectangle and scroll position in the header.
    if (start != 0 || end != r->length()) return;
    for (const EdLine& l : r->lines) {
        put16(b, l.first);
        put16(b, l.top);
        put16(b, l.x);
        put16(b, l.baseline);
    }
}

void put_mark(Bytes& b, int start, int end, uint32_t data, uint8_t kind) {
    put16(b, start);
    put16(b, end);
    put32(b, data);
    b.push_back(kind);
    b.push_back(0);
}

void pack_marks(const EditRecord* r, int start, int end, Bytes& b) {
    // Nothing is packed, so each pending style becomes a mark of no length; the set counts its
    // members from 1.
    if (end == 0) {
        const int32_t n = r->pending_set ? set_get_count(r->pending) : 0;
        for (int32_t i = 1; i <= n; ++i) put_mark(b, 0, 0, set_get(r->pending, i), ED_MARK_KIND_STYLE);
        return;
    }
    for (const EdMarkEntry& m : r->marks) {
        // Marks that only touch the range are dropped and the others are cut to it: a mark [2, 8)
        // packed with [4, 6) becomes [0, 2).
        if (m.end <= start || m.start >= end) continue;
        put_mark(b, std::max<int>(m.start, start) - start, std::min<int>(m.end, end) - start, m.data, m.kind);
    }
}

}  // namespace

MemHandle ed_pack(EdHandle handle, int start, int end, int32_t* size) {
    if (size) *size = 0;
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    // The lines and the layout rectangle are stored as they stand, so the layout has to be brought
    // up to date first.
    ed_recalc_layout(handle, r->op_dc, nullptr, 0, 0, 0);
    start = std::clamp(start, 0, r->length());
    // Uses the start just clamped as its lower limit, so an end before start gives an empty range.
    end = std::clamp(end, start, r->length());
    ed_lock_tables(r);
    Bytes b;
    b.reserve(static_cast<size_t>((r->runs.size() * 8 + r->lines.size() * 14 + r->text.size()) * 5 / 4 + ED_STORED_HEADER));
    fill_header(r, start, end, b);
    // Each part after the last, its size stored in the header.
    const int size_at[] = {26, 60, 64, 68, 38};
    // The size of a part is the growth of b: one run adds 2 + 8 bytes, so 10 is stored at offset
    // 26. The text comes last, yet its size belongs at 38.
    for (int part = 0; part < 5; ++part) {
        const size_t before = b.size();
        switch (part) {
        case 0: pack_runs(r, start, end, b); break;
        case 1: pack_lines(r, start, end, b); break;
        case 2: pack_marks(r, start, end, b); break;
        case 3: break;
        case 4: b.insert(b.end(), r->text.begin() + start, r->text.begin() + end); break;
        }
        set32(b, size_at[part], static_cast<uint32_t>(b.size() - before));
    }
    ed_unlock_tables(r);
    MemHandle h = mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
    // On failure *size keeps the 0 set at the top.
    if (h && size) *size = static_cast<int32_t>(b.size());
    return h;
}
