// Style-run queries of edit records: the run and style at a position, hot
// text, paragraph formats, run metrics and the character translation of
// runs written on another platform.
#include <algorithm>

#include "present/cmap.h"
#include "present/ed.h"
#include "present/edlayout.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "shell/str.h"

// Returns the index of the last run starting at or before the position, and stores it in run_hint
// for the next search.
int ed_run_search(const EditRecord* r, int position) {
    // ed_run_at tried the run found last; the next few runs are nearly
    // always the one.
    const int n = static_cast<int>(r->runs.size());
    // The hint may be stale after the runs have changed, so its range is checked before use. From
    // hint 4, a position in run 6 is found on the second step; beyond three steps the binary
    // search takes over.
    const int h = r->run_hint;
    if (h >= 0 && h < n && r->runs[static_cast<size_t>(h)].first <= position)
        for (int i = h + 1; i < n && i <= h + 3; ++i) {
            if (r->runs[static_cast<size_t>(i)].first > position) break;
            if (i + 1 == n || r->runs[static_cast<size_t>(i + 1)].first > position) return r->run_hint = i;
        }
    // The search begins at the second run, so the result is at least 0 even for a position before
    // the first run. The list must hold at least one run. With runs at 0, 5 and 9, position 5
    // finds the run at 9 and answers 1.
    auto it = std::upper_bound(r->runs.begin() + 1, r->runs.end(), position,
                               [](int p, const EdRun& run) { return p < run.first; });
    return r->run_hint = static_cast<int>(it - r->runs.begin()) - 1;
}

uint16_t ed_style_at(EdHandle handle, int position) {
    EditRecord* r = ed_record(handle);
    return r ? r->runs[static_cast<size_t>(ed_run_at(r, position))].style : 0;
}

// Joins all hot style marks that contain the position: marks 3..8 and 5..12 asked at 6 give 3..12.
// Marks end before their end position, so one ending at 6 does not count. Without a hit both
// outputs equal the position.
int ed_hot_style_range(EdHandle handle, int position, int* start, int* end) {
    *start = *end = position;
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    int found = 0;
    for (const EdMarkEntry& m : r->marks) {
        if (m.kind != ED_MARK_KIND_STYLE || position < m.start || position >= m.end) continue;
        if (!(txt_style_flags(static_cast<uint16_t>(m.data), r->file) & TXS_HOT)) continue;
        *start = found ? std::min<int>(*start, m.start) : m.start;
        *end = found ? std::max<int>(*end, m.end) : m.end;
        found = 1;
    }
    return found;
}

void ed_paragraph_format(const EditRecord* r, uint16_t style, EdParaFormat* out) {
    const int file = r->file;
    const int left_margin = txt_style_left_margin(style, file);
    out->alignment = static_cast<int16_t>(txt_style_alignment(style, file));
    out->left = r->view.left + left_margin;
    out->right = r->view.right - txt_style_right_margin(style, file);
    // Tabs count from the view's edge, not from the left margin.
    out->tab_origin = r->view.left;
    int count = 0;
    out->tabs = txt_style_tabs(style, file, &count);
    out->tab_count = static_cast<int16_t>(count);
    // With a left margin of 30, an indent of -50 becomes -30, which puts the first line exactly at
    // the view's left. In a 200-pixel column the largest indent is 180.
    int indent = txt_style_indent(style, file);
    // The first line never starts left of the view, nor too near the right edge.
    if (indent + left_margin < 0)
        indent = -left_margin;
    else
        indent = std::min(indent, out->right - out->left - 20);
    out->indent = indent;
}

void ed_paragraph_format_at(const EditRecord* r, int position, EdParaFormat* out) {
    ed_paragraph_format(r, r->runs[static_cast<size_t>(ed_run_at(r, position))].style, out);
}

// Answers 0 only for a record of another origin that keeps its metrics. Ascent and descent both go
// through here, so they come from the same set.
int ed_metric_set(const EditRecord* r) { return r->origin == 1 || !r->keep_metrics ? 1 : 0; }

int ed_run_ascent(const EditRecord* r, int run) {
    return txt_style_ascent(r->runs[static_cast<size_t>(run)].style, r->file, ed_metric_set(r));
}

int ed_run_descent(const EditRecord* r, int run) {
    return txt_style_descent(r->runs[static_cast<size_t>(run)].style, r->file, ed_metric_set(r));
}

uint16_t ed_run_face(const EditRecord* r, int run) { return txt_style_face(r->runs[static_cast<size_t>(run)].style, r->file); }

// Neighbouring runs that need translation are joined into one call. If runs 0, 1 and 3 of four
// need it, the calls cover runs 0 to 1 and then run 3. The text changes in place and the run
// positions are not adjusted.
void ed_translate_runs(EditRecord* r, int origin, int file) {
    if (!cmap_exists() || origin == 1) return;
    int previous = 0;
    const int n = static_cast<int>(r->runs.size());
    int stretch = -1;   // first run of the stretch being gathered
    auto translate = [&](int from_run, int to_run) {
        const int a = r->runs[static_cast<size_t>(from_run)].first;
        const int b = to_run < n ? r->runs[static_cast<size_t>(to_run)].first : r->length();
        if (b > a) cmap_translate_n(r->text.data() + a, b - a, origin, FMAP_WIN);
    };
    for (int i = 0; i < n; ++i) {
        const uint16_t style = r->runs[static_cast<size_t>(i)].style;
        // A run whose style names no font takes over the answer of the run before it.
        const int yes = txt_style_font_id(style, file) ? txt_style_needs_char_mapping(style, file, previous) : previous;
        if (yes && stretch < 0) stretch = i;
        if (!yes && stretch >= 0) {
            translate(stretch, i);
            stretch = -1;
        }
        previous = yes;
    }
    // A stretch reaching the last run has no later run to close it, so it is translated here.
    if (stretch >= 0) translate(stretch, n);
}
