// Laying out an edit record's text into lines (see edlayout.h): the line
// loop and line metrics.  Measuring is edmeasure's.
#include "present/edlayout.h"

#include <algorithm>
#include <vector>

#include "present/edscroll.h"
#include "shell/therm.h"

using namespace pf;

namespace {

int g_error = 0;

bool paragraph_start(const EditRecord* r, int position) {
    return position == 0 || r->text[static_cast<size_t>(position - 1)] == ED_CR;
}

// Ascent and descent of a line of runs [a, b], setting each run's raise;
// the runs' metrics come from `table` when the layout has one.
void line_metrics(EditRecord* r, const EdStyleMetrics* table, int a, int b, int* ascent, int* descent) {
    constexpr uint16_t kSuper = 0x20, kSub = 0x40;
    auto metrics = [r, table](int j) { return table ? table[j] : ed_run_metrics(r, j); };
    int h = 0;
    if (metrics(a).face & (kSuper | kSub))
        for (int j = a - 1; j >= 0; --j) {
            const EdStyleMetrics m = metrics(j);
            if (!(m.face & (kSuper | kSub))) {
                h = m.ascent / 2;
                break;
            }
        }
    *ascent = *descent = 0;
    for (int j = a; j <= b; ++j) {
        EdRun& run = r->runs[static_cast<size_t>(j)];
        const EdStyleMetrics m = metrics(j);
        const int asc = m.ascent;
        const int below = m.descent + m.leading;
        const uint16_t face = m.face;
        if (face & kSuper) {
            run.raise = h;
            *ascent = std::max(*ascent, asc + h);
            *descent = std::max(*descent, below);
        } else if (face & kSub) {
            run.raise = -h;
            *descent = std::max(*descent, below + h);
        } else {
            run.raise = 0;
            h = asc / 2;
            *ascent = std::max(*ascent, asc);
            *descent = std::max(*descent, below);
        }
    }
}

int next_top(const EditRecord* r, int top, int ascent, int descent) {
    if (r->line_spacing < ED_SPACING_SINGLE) return top + ascent + descent + r->line_spacing;
    return top + (r->line_spacing - 28670) * ((ascent + descent + 1) / 2);
}

// The bottom a layout answers: the closing entry's top, for a scrolling
// field as seen at scroll position 0 with the added height.
int text_bottom(EditRecord* r, int scroll_a, int scroll_b, int old_height) {
    int bottom = r->lines.back().top;
    if (!r->scroll) return bottom;
    if (bottom < r->lines.front().top) g_error = ED_LAYOUT_TOO_MANY;
    bottom += r->scroll->position;
    if (scroll_a || scroll_b) ed_adjust_scroll_after_layout(r, old_height);
    return bottom + r->scroll->added_height;
}

void shift_lines(EditRecord* r, RECT* changed) {
    for (EdLine& l : r->lines) {
        l.top += r->pending_dy;
        l.baseline += r->pending_dy;
        l.x += r->pending_dx;
    }
    r->pending_dx = r->pending_dy = 0;
    if (changed) {
        const int extra = r->scroll ? ED_SCROLL_BAR_WIDTH : 0;
        *changed = RECT{r->view.left, r->lines.back().top, r->view.right + extra, r->lines.back().top};
    }
    r->first_dirty = ED_DIRTY_NONE;
}

// The run a line ending at `next` ends in: a line spans a few runs, so a
// walk forwards from its first run finds it sooner than a search.
int run_of_end(EditRecord* r, int first_run, int next) {
    const int n = static_cast<int>(r->runs.size());
    int last = first_run;
    while (last + 1 < n && r->runs[static_cast<size_t>(last + 1)].first <= next) ++last;
    return r->run_hint = last;
}

// The paragraph formats of the styles a layout has met: paragraphs cycle
// through a few styles, and a format is made from several style look-ups.
struct FormatMemo {
    uint16_t style[4] = {};
    bool made[4] = {};
    EdParaFormat format[4];
    const EdParaFormat& of(const EditRecord* r, uint16_t s) {
        const int k = s % 4;
        if (!made[k] || style[k] != s) {
            ed_paragraph_format(r, s, &format[k]);
            style[k] = s;
            made[k] = true;
        }
        return format[k];
    }
};

// Lays out lines from the line before the first dirty position.  0, or
// the error with the table as it should stay.
int lay_out_lines(EditRecord* r, RECT* changed, int old_bottom) {
    const int length = r->length();
    const int dirty = std::max<int>(r->first_dirty, 0);
    if (r->scroll) {
        const int pos = r->scroll->position;
        r->layout.top = r->view.top - pos;
        if (r->layout.bottom != ED_NO_BOTTOM) r->layout.bottom = r->view.bottom - pos;
    }
    const std::vector<EdLine> kept = r->lines;
    EdTextIndex index(r, r->op_dc);
    const int dirty_line = ed_line_of_position(r, dirty);
    int i = std::max(dirty_line - 1, 0);
    if (i == 0) r->lines[0].top = r->layout.top;
    const int extra = r->scroll ? ED_SCROLL_BAR_WIDTH : 0;
    RECT area{r->view.left, r->lines[static_cast<size_t>(i)].top, r->view.right + extra, old_bottom};
    const EdStyleMetrics* metrics = ed_run_metrics_table(r);
    FormatMemo formats;
    const EdParaFormat* format = nullptr;
    int first_run = ed_run_at(r, r->lines[static_cast<size_t>(i)].first);
    for (;;) {
        EdLine& e = r->lines[static_cast<size_t>(i)];
        const int start = e.first;
        const bool para = paragraph_start(r, start);
        if (para || !format) format = &formats.of(r, r->runs[static_cast<size_t>(ed_run_at(r, start))].style);
        const EdParaFormat& f = *format;
        const int indent = para ? f.indent : 0;
        const int usable = f.right - f.left - indent;
        e.x = f.left + indent;
        int width = usable;
        const int next = ed_fit_line(r, &f, start, length - start, length - start, 0, &width, usable, 0);
        int ascent = 0, descent = 0;
        const int last_run = run_of_end(r, first_run, next);
        line_metrics(r, metrics, first_run, last_run, &ascent, &descent);
        first_run = last_run;   // the next line starts at `next`
        e.baseline = e.top + ascent;
        if (f.alignment == 1) e.x += width / 2;
        if (f.alignment == 2) e.x += width + (f.indent < 0 ? f.indent : 0);
        const int top = next_top(r, e.top, ascent, descent);
        if (i + 2 > ED_MAX_LINES) {
            r->lines = kept;
            return ED_LAYOUT_TOO_MANY;
        }
        if (static_cast<int>(r->lines.size()) < i + 2) r->lines.resize(static_cast<size_t>(i + 2));
        EdLine& n = r->lines[static_cast<size_t>(i + 1)];
        n.first = static_cast<uint16_t>(next);
        n.top = n.baseline = top;
        n.x = f.left;
        ++i;
        // Another line while text is left, and an empty one after a final CR.
        const bool final_cr = next == length && next > start && r->text[static_cast<size_t>(next - 1)] == ED_CR;
        if (next < length || final_cr) continue;
        break;
    }
    r->lines.resize(static_cast<size_t>(i + 1));
    r->lines.back().first = static_cast<uint16_t>(length);
    area.bottom = std::max<int>(area.bottom, r->lines.back().top);
    // The changed line ends where it did: the drawing changed from the next one.
    if (dirty_line + 1 < static_cast<int>(kept.size()) && dirty_line + 1 < static_cast<int>(r->lines.size()) &&
        kept[static_cast<size_t>(dirty_line + 1)].first == r->lines[static_cast<size_t>(dirty_line + 1)].first &&
        dirty_line + 1 < r->line_count())
        area.top = r->lines[static_cast<size_t>(dirty_line + 1)].top;
    if (changed) *changed = area;
    return 0;
}

}  // namespace

int ed_layout_error() { return g_error; }

int ed_line_of_position(const EditRecord* r, int position) {
    const int n = r->line_count();
    int line = 0;
    for (int i = 1; i < n; ++i) {
        if (r->lines[static_cast<size_t>(i)].first > position) break;
        line = i;
    }
    return line;
}

int ed_line_at_y(const EditRecord* r, int y) {
    const int n = r->line_count();
    if (n < 1) return -1;
    if (y < r->lines.front().top) return 0;
    if (y >= r->lines.back().top) return n - 1;
    for (int i = 0; i < n; ++i)
        if (y >= r->lines[static_cast<size_t>(i)].top && y < r->lines[static_cast<size_t>(i + 1)].top) return i;
    return -1;
}

int ed_recalc_layout(EdHandle handle, HDC dc, RECT* changed, int scroll_a, int from_start, int scroll_b) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    if (changed) *changed = RECT{};
    if (from_start) r->first_dirty = ED_DIRTY_ALL;
    const bool wait = r->length() > ED_WAIT_CURSOR_BYTES && r->first_dirty == ED_DIRTY_ALL;
    if (wait) waitcurs_begin();
    const HDC saved = r->op_dc;
    if (dc) r->op_dc = dc;
    ed_lock_tables(r);
    EdMeasureScope measuring;
    g_error = 0;
    const int old_bottom = r->lines.back().top;
    const int old_height = old_bottom - r->lines.front().top;
    int result = old_bottom;
    if (r->first_dirty == ED_DIRTY_MOVED) {
        shift_lines(r, changed);
    } else if (r->first_dirty != ED_DIRTY_NONE) {
        EdDc measure_dc(r);
        g_error = lay_out_lines(r, changed, old_bottom);
        r->first_dirty = ED_DIRTY_NONE;
    }
    // Too many lines keeps the old table and answers the old bottom.
    if (g_error != ED_LAYOUT_TOO_MANY) result = text_bottom(r, scroll_a, scroll_b, old_height);
    if (!g_error && r->scroll) {
        r->view.bottom = result - r->scroll->added_height;
        // A text that shrank below a field it was sized for keeps a
        // visible height of at least the bar's minimum.
        const int visible = r->view.bottom - r->view.top + r->scroll->added_height;
        if (visible < 1) ed_set_visible_height(r, visible);
        ed_place_scroll_bar(handle);
        if (r->active && r->scroll->changed) ed_scroll_caret_into_view(r);
    }
    ed_unlock_tables(r);
    r->op_dc = saved;
    if (wait) waitcurs_end();
    return result;
}
