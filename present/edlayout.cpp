// Laying out an edit record's text into lines (see edlayout.h): the line
// loop, line metrics, and the measuring of text across style runs.
#include "present/edlayout.h"

#include <algorithm>

#include "present/edscroll.h"
#include "present/font.h"
#include "present/txtstyle.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/therm.h"

using namespace pf;

namespace {

int g_error = 0;

// Fonts made for measuring while a layout runs, one per style, so that a
// layout does not make and free a font for every word it measures.  On
// single-byte code pages each keeps its 256 advances: widths of text are
// sums of advances (there is no kerning), so a width is a table walk.
struct MeasureFont {
    uint32_t key = 0;
    FontEntry font;
    bool have_widths = false;
    int32_t widths[256] = {};
};
int g_measuring = 0;
std::vector<MeasureFont> g_fonts;
size_t g_last = 0;   // the entry found last: runs repeat their style

MeasureFont& measure_font(HDC dc, uint16_t style, int file) {
    const uint32_t key = (static_cast<uint32_t>(file) << 16) | style;
    if (g_last < g_fonts.size() && g_fonts[g_last].key == key) return g_fonts[g_last];
    for (size_t i = 0; i < g_fonts.size(); ++i)
        if (g_fonts[i].key == key) return g_fonts[g_last = i];
    MeasureFont& m = g_fonts.emplace_back();
    g_last = g_fonts.size() - 1;
    m.key = key;
    txt_style_make_font(style, file, &m.font);
    if (!str_dbcs) {
        HGDIOBJ previous = m.font.font ? SelectObject(dc, m.font.font) : 0;
        m.have_widths = GetCharWidth32(dc, 0, 255, m.widths) != 0;
        if (previous) SelectObject(dc, previous);
    }
    return m;
}

struct Measuring {
    Measuring() { ++g_measuring; }
    ~Measuring() {
        if (--g_measuring) return;
        for (MeasureFont& m : g_fonts) font_release(&m.font);
        g_fonts.clear();
    }
};

int piece_width(HDC dc, uint16_t style, int file, const char* text, int length) {
    if (!g_measuring) return txt_style_text_width(dc, style, file, text, length);
    MeasureFont& m = measure_font(dc, style, file);
    if (m.have_widths) {
        int w = 0;
        for (int i = 0; i < length; ++i) w += m.widths[static_cast<unsigned char>(text[i])];
        return w;
    }
    if (!m.font.font) return font_text_width(dc, text, length);
    HGDIOBJ previous = SelectObject(dc, m.font.font);
    const int w = font_text_width(dc, text, length);
    SelectObject(dc, previous);
    return w;
}

// The next CR or TAB from each position, for the record being laid out:
// fitting finds a segment's end without scanning the rest of its paragraph.
std::vector<int32_t> g_control;
const EditRecord* g_control_for = nullptr;

struct ControlIndex {
    explicit ControlIndex(const EditRecord* r) {
        const int n = r->length();
        g_control.resize(static_cast<size_t>(n) + 1);
        int32_t next = n;
        g_control[static_cast<size_t>(n)] = n;
        for (int i = n - 1; i >= 0; --i) {
            const char c = r->text[static_cast<size_t>(i)];
            if (c == ED_CR || c == '\t') next = i;
            g_control[static_cast<size_t>(i)] = next;
        }
        g_control_for = r;
    }
    ~ControlIndex() { g_control_for = nullptr; }
};

bool paragraph_start(const EditRecord* r, int position) {
    return position == 0 || r->text[static_cast<size_t>(position - 1)] == ED_CR;
}

// Ascent and descent of a line of runs [a, b], setting each run's raise.
void line_metrics(EditRecord* r, int a, int b, int* ascent, int* descent) {
    constexpr uint16_t kSuper = 0x20, kSub = 0x40;
    int h = 0;
    if (ed_run_face(r, a) & (kSuper | kSub))
        for (int j = a - 1; j >= 0; --j)
            if (!(ed_run_face(r, j) & (kSuper | kSub))) {
                h = ed_run_ascent(r, j) / 2;
                break;
            }
    *ascent = *descent = 0;
    const int set = ed_metric_set(r);
    for (int j = a; j <= b; ++j) {
        EdRun& run = r->runs[static_cast<size_t>(j)];
        const int asc = ed_run_ascent(r, j);
        const int below = ed_run_descent(r, j) + txt_style_leading(run.style, r->file, set);
        const uint16_t face = ed_run_face(r, j);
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
    ControlIndex control(r);
    const int dirty_line = ed_line_of_position(r, dirty);
    int i = std::max(dirty_line - 1, 0);
    if (i == 0) r->lines[0].top = r->layout.top;
    const int extra = r->scroll ? ED_SCROLL_BAR_WIDTH : 0;
    RECT area{r->view.left, r->lines[static_cast<size_t>(i)].top, r->view.right + extra, old_bottom};
    EdParaFormat f;
    bool have_format = false;
    for (;;) {
        EdLine& e = r->lines[static_cast<size_t>(i)];
        const int start = e.first;
        const bool para = paragraph_start(r, start);
        if (para || !have_format) {
            ed_paragraph_format_at(r, start, &f);
            have_format = true;
        }
        const int indent = para ? f.indent : 0;
        const int usable = f.right - f.left - indent;
        e.x = f.left + indent;
        int width = usable;
        const int next = ed_fit_line(r, &f, start, length - start, length - start, 0, &width, usable, 0);
        int ascent = 0, descent = 0;
        line_metrics(r, ed_run_at(r, start), ed_run_at(r, next), &ascent, &descent);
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

const int32_t* ed_control_index(const EditRecord* r) {
    return r == g_control_for && g_control.size() == static_cast<size_t>(r->length()) + 1 ? g_control.data() : nullptr;
}

int ed_text_width(EditRecord* r, int position, int length) {
    if (length <= 0) return 0;
    EdDc dc(r);
    const int end = std::min(position + length, r->length());
    int width = 0;
    for (int i = ed_run_at(r, position); i < static_cast<int>(r->runs.size()); ++i) {
        const EdRun& run = r->runs[static_cast<size_t>(i)];
        const int a = std::max<int>(run.first, position);
        const int b = i + 1 < static_cast<int>(r->runs.size()) ? std::min<int>(r->runs[static_cast<size_t>(i + 1)].first, end) : end;
        if (a >= end) break;
        if (b > a && !(run.flags & ED_RUN_HIDDEN)) width += piece_width(dc.dc, run.style, r->file, r->text.data() + a, b - a);
    }
    return width;
}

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
    Measuring measuring;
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
