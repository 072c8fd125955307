// Changing the text of an edit record: inserting, deleting and replacing,
// with the shifting of marks and runs that keeps styles and marks on the
// characters they belong to.
#include <algorithm>

#include "present/ed.h"
#include "present/edscroll.h"

using namespace pf;

namespace {

int16_t i16(int v) { return static_cast<int16_t>(v); }

void set_changed(EditRecord* r) {
    if (r->scroll) r->scroll->changed = 1;
}

// Shifts for an insertion of n bytes at p.  At a paragraph start the new
// text joins what follows it; elsewhere it joins what precedes it.
void shift_for_insert(EditRecord* r, int p, int n) {
    const bool paragraph = (p == 0 || r->text[static_cast<size_t>(p - 1)] == ED_CR) && !(p == r->length() && p > 0);
    for (EdMarkEntry& m : r->marks) {
        if (paragraph) {
            if (p < m.start) m.start = i16(m.start + n);
            if (p < m.end) m.end = i16(m.end + n);
        } else {
            if (m.start >= p && m.start != 0) m.start = i16(m.start + n);
            if (m.end >= p) m.end = i16(m.end + n);
        }
    }
    for (size_t i = 0; i < r->runs.size(); ++i) {
        EdRun& run = r->runs[i];
        if (i > 0 && (paragraph ? run.first > p : run.first >= p)) run.first = i16(run.first + n);
    }
}

// Splits the run holding `position` so that a run starts there.
void split_run_at(EditRecord* r, int position) {
    const int i = ed_run_at(r, position);
    if (r->runs[static_cast<size_t>(i)].first == position) return;
    EdRun copy = r->runs[static_cast<size_t>(i)];
    copy.first = i16(position);
    r->runs.insert(r->runs.begin() + i + 1, copy);
}

}  // namespace

void ed_normalize_runs(EditRecord* r) {
    while (r->runs.size() > 1 && r->runs.back().first >= r->length()) r->runs.pop_back();
    for (size_t i = r->runs.size() - 1; i >= 1; --i) {
        EdRun& cur = r->runs[i];
        const EdRun& prev = r->runs[i - 1];
        if (prev.first == cur.first || (prev.style == cur.style && prev.flags == cur.flags)) {
            cur.first = prev.first;
            r->runs.erase(r->runs.begin() + static_cast<long>(i - 1));
        }
    }
    r->runs.front().first = 0;
}

void ed_insert_text(EdHandle handle, const char* text, int length) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    if (r->active && r->scrolling) ed_scroll_caret_into_view(r);
    length = std::clamp(length, 0, ED_MAX_TEXT - r->length());
    const int p = std::clamp<int>(r->sel_start, 0, r->length());
    ed_lock_tables(r);
    ed_mark_dirty(r, p);
    // The shift looks at the text as it was before the insertion.
    shift_for_insert(r, p, length);
    r->text.insert(static_cast<size_t>(p), text, static_cast<size_t>(length));
    r->pending_set = 0;
    r->sel_start = r->sel_end = i16(p + length);
    set_changed(r);
    ed_unlock_tables(r);
}

void ed_delete_selection(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    const int s = std::clamp<int>(r->sel_start, 0, r->length());
    const int e = std::clamp<int>(r->sel_end, s, r->length());
    const int n = e - s;
    if (n < 1) return;
    ed_lock_tables(r);
    r->text.erase(static_cast<size_t>(s), static_cast<size_t>(n));
    ed_mark_dirty(r, s);
    auto back = [&](int16_t& v) {
        if (v > s) v = i16(std::max(s, v - n));
    };
    for (EdMarkEntry& m : r->marks) back(m.start), back(m.end);
    for (EdRun& run : r->runs) back(run.first);
    ed_normalize_runs(r);
    r->sel_start = r->sel_end = i16(s);
    set_changed(r);
    ed_unlock_tables(r);
}

void ed_replace_selection(EdHandle handle, const char* text, int length) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdDc dc(r);
    ed_delete_selection(handle);
    if (length > 0) ed_insert_text(handle, text, length);
}

void ed_replace_range(EdHandle handle, const char* text, int start, int end) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    start = std::clamp(start, 0, r->length());
    end = std::clamp(end, start, r->length());
    const bool empty = !text || !*text;
    const char* shown = empty ? "{" : text;
    int inserted = static_cast<int>(std::char_traits<char>::length(shown));
    inserted = std::clamp(inserted, 0, ED_MAX_TEXT - r->length());
    ed_lock_tables(r);
    if (r->first_dirty == ED_DIRTY_MOVED) ed_mark_dirty(r, ED_DIRTY_NONE);
    r->text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), shown, static_cast<size_t>(inserted));
    const int delta = inserted - (end - start);
    if (start < r->sel_start) r->sel_start = i16(std::max(start, r->sel_start + delta));
    if (start < r->sel_end) r->sel_end = i16(std::max<int>(r->sel_start, r->sel_end + delta));
    for (EdMarkEntry& m : r->marks) {
        if (m.start >= end) m.start = i16(m.start + delta);
        if (m.end >= end) m.end = i16(m.end + delta);
    }
    // Runs from the one holding end move with the text after the range;
    // runs that began inside the removed part begin where it now ends.
    const int from = ed_run_at(r, end);
    for (size_t i = 1; i < r->runs.size(); ++i) {
        EdRun& run = r->runs[i];
        if (static_cast<int>(i) >= from && run.first >= end)
            run.first = i16(run.first + delta);
        else if (run.first > start + inserted)
            run.first = i16(start + inserted);
    }
    if (empty && inserted > 0) {
        // Only the placeholder is hidden, not the rest of its run.
        split_run_at(r, start);
        if (start + 1 < r->length()) split_run_at(r, start + 1);
        r->runs[static_cast<size_t>(ed_run_at(r, start))].flags |= ED_RUN_HIDDEN;
    } else if (!empty) {
        r->runs[static_cast<size_t>(ed_run_at(r, start))].flags &= static_cast<uint16_t>(~ED_RUN_HIDDEN);
    }
    ed_normalize_runs(r);
    set_changed(r);
    r->first_dirty = std::min<int16_t>(r->first_dirty, i16(start == 0 ? 0 : start - 1));
    ed_unlock_tables(r);
}
