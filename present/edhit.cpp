// Positions and points of an edit record's text (see eddraw.h): the point
// of a position for carets and highlights, the position at a point for
// clicks, and the word under a point.
#include <algorithm>

#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edsel.h"
#include "present/txtstyle.h"
#include "shell/str.h"

using namespace pf;

namespace {

// Converts between points and text positions over the line table in r->lines, so the layout must
// be up to date. ed_hit_test sets up the device context and tables, then hit picks the line by y
// and fit_on_line the character by x; ed_point_of_position goes the other way through x_on_line. A
// hit leaves two answers behind: g_rounded_up, for word selection, and r->soft_end_hit, which
// tells ed_point_of_position on which of two lines to show a position at a line break.
int g_rounded_up = 0;

bool paragraph_start(const EditRecord* r, int p) { return p == 0 || r->text[static_cast<size_t>(p - 1)] == ED_CR; }

bool hidden_at(const EditRecord* r, int p) {
    return r->runs[static_cast<size_t>(ed_run_at(r, p))].flags & ED_RUN_HIDDEN;
}

// The x of a position on its line, walking as drawing does: text widths,
// tab stops relative to the line's alignment, the gaps of a spread line.
int x_on_line(EditRecord* r, int line, int pos, int end_flag) {
    const EdLine& l = r->lines[static_cast<size_t>(line)];
    const int start = l.first;
    const int line_end = r->lines[static_cast<size_t>(line + 1)].first;
    EdParaFormat f;
    ed_paragraph_format_at(r, start, &f);
    int surplus = 0, gaps = 0;
    if (ed_line_spread(r, line, &surplus, &gaps)) {
        // The plain width comes first, then the extra of each space passed. Trailing spaces are
        // cut off by natural_end and get no share. The space at pos itself counts only with
        // end_flag, which gives the x after its widening.
        int x = l.x + ed_text_width(r, start, pos - start);
        int natural_end = line_end;
        while (natural_end > start && r->text[static_cast<size_t>(natural_end - 1)] == ' ') --natural_end;
        int k = 0;
        for (int q = start; q < natural_end && q <= pos; q = ed_next_position(r->text.data(), q, line_end)) {
            if (!ed_is_space_at(r->text.data(), q, line_end)) continue;
            ++k;
            if (q < pos || (q == pos && end_flag)) x += ed_justify_increment(surplus, gaps, k);
        }
        return x;
    }
    // How far alignment moved the line from its left edge. Tab stops are looked up without this
    // shift: with offset 20, a pen at 50 looks from 30, and a stop at 72 puts the pen at 92.
    const int offset = l.x - (f.left + (paragraph_start(r, start) ? f.indent : 0));
    int x = l.x, from = start;
    for (int q = start; q < pos; ++q) {
        if (r->text[static_cast<size_t>(q)] != '\t') continue;
        x += ed_text_width(r, from, q - from);
        from = q + 1;
        if (!hidden_at(r, q)) x = ed_tab_pen(r, f, x, offset, q, line_end);
    }
    return x + ed_text_width(r, from, pos - from);
}

// The position under x on a line (w = x + 1 - line x, at least 1), the
// width left over inside the character found in *inside.
int fit_on_line(EditRecord* r, int line, int w, int mode, int* inside) {
    const int start = r->lines[static_cast<size_t>(line)].first;
    const int end = r->lines[static_cast<size_t>(line + 1)].first;
    *inside = w;
    if (start >= end) return start;
    const char c = r->text[static_cast<size_t>(start)];
    if (c != '\t' && c != ED_CR) {
        // The first character is taken whole by fitting; a point on it is
        // answered here.
        const int q = ed_next_position(r->text.data(), start, end);
        if (w <= ed_text_width(r, start, q - start)) return start;
    }
    EdParaFormat f;
    ed_paragraph_format_at(r, start, &f);
    const int usable = f.right - f.left - (paragraph_start(r, start) ? f.indent : 0);
    int width = w;
    const int fit = mode == ED_HIT_JUSTIFIED ? ED_FIT_EXACT | ED_FIT_JUSTIFIED_GAP : ED_FIT_EXACT;
    const int p = ed_fit_line(r, &f, start, end - start, end - start, fit, &width, usable, end);
    *inside = width;
    return std::clamp(p, start, end);
}

// Outside the text or left of the line, ED_HIT_NEAREST settles for the closest end while other
// modes answer -1. The top of the closing entry in r->lines is the bottom of the text, so line + 1
// can be read for every real line.
int hit(EditRecord* r, int x, int y, int mode, int* justified) {
    g_rounded_up = 0;
    const int n = r->line_count();
    if (n < 1 || y < r->lines.front().top) return mode == ED_HIT_NEAREST ? 0 : -1;
    if (y >= r->lines.back().top) return mode == ED_HIT_NEAREST ? r->length() : -1;
    int line = 0;
    while (line + 1 < n && r->lines[static_cast<size_t>(line + 1)].top <= y) ++line;
    const EdLine& l = r->lines[static_cast<size_t>(line)];
    const int start = l.first, end = r->lines[static_cast<size_t>(line + 1)].first;
    int surplus = 0, gaps = 0;
    if (justified) *justified = ed_line_spread(r, line, &surplus, &gaps);
    const int w = x + 1 - l.x;
    if (w < 1) return mode == ED_HIT_NEAREST ? start : -1;
    int inside = 0;
    int f = fit_on_line(r, line, w, mode, &inside);
    if (f >= end && mode != ED_HIT_NEAREST) return -1;
    if (mode == ED_HIT_NEAREST && f < end && r->text[static_cast<size_t>(f)] != ED_CR &&
        r->text[static_cast<size_t>(f)] != '\t') {
        const int next = ed_next_position(r->text.data(), f, end);
        const int cw = ed_text_width(r, f, next - f);
        // inside counts from 1, so a point in the right half goes to the next character. With a
        // width of 8, inside 5 gives 8 >= 8 and moves on; inside 4 gives 6 and stays.
        if (inside > 0 && (inside - 1) * 2 >= cw) {
            f = std::min(next, end);
            g_rounded_up = 1;
        }
    }
    r->soft_end_hit = 0;
    // The end of a line is also the first position of the next. After a CR the answer steps back
    // before it, which keeps it on this line; at a soft break only the flag can tell the two
    // places apart.
    if (f == end && end > start) {
        if (r->text[static_cast<size_t>(end - 1)] == ED_CR) f = end - 1;
        else r->soft_end_hit = 1;
    }
    return f;
}

}  // namespace

int ed_tab_pen(EditRecord* r, const EdParaFormat& f, int pen, int offset, int at, int line_end, int* found) {
    int stop = 0, decimal = 0;
    const int x = pen - offset;
    if (found) *found = 0;
    if (!ed_find_tab_stop(&f, x, &stop, &decimal)) return pen + ed_space_width(r, at);
    if (decimal) {
        int q = at + 1;
        while (q < line_end) {
            const auto c = static_cast<unsigned char>(r->text[static_cast<size_t>(q)]);
            if (c == '.' || c <= 0x20 || c > 0x7F) break;
            ++q;
        }
        // Text up to the point is set left of the stop, but the pen keeps at least 3 units of
        // advance. From x 30 with a stop at 72, text 25 wide starts at 47 and ends on the stop;
        // text 50 wide is held to a shift of 39 and starts at 33.
        const int shift = std::min(ed_text_width(r, at + 1, q - at - 1), stop - x - 3);
        if (shift > 0) stop -= shift;
    }
    if (found) *found = 1;
    return stop + offset;
}

int ed_last_hit_rounded_up() { return g_rounded_up; }

int ed_hit_test(EdHandle handle, HDC dc, int x, int y, int mode, int* justified) {
    if (justified) *justified = 0;
    EditRecord* r = ed_record(handle);
    if (!r) return -1;
    const HDC saved = r->op_dc;
    if (dc) r->op_dc = dc;
    int result;
    {
        // This block closes the scopes before op_dc gets its old value back, so they begin and end
        // with the same device context.
        EdDc use(r);
        EdMeasureScope measuring;
        ed_lock_tables(r);
        result = hit(r, x, y, mode, justified);
        ed_unlock_tables(r);
    }
    r->op_dc = saved;
    return result;
}

void ed_point_of_position(EditRecord* r, int position, RECT* out, int end) {
    const int pos = std::clamp(position, 0, r->length());
    int line = ed_line_of_position(r, pos);
    const bool at_start = pos == r->lines[static_cast<size_t>(line)].first;
    // A position that starts a line is shown at the end of the line above when the last hit landed
    // there, or when a tab begins the line.
    if (line > 0 && at_start && (r->soft_end_hit || (pos < r->length() && r->text[static_cast<size_t>(pos)] == '\t')))
        --line;
    EdDc use(r);
    EdMeasureScope measuring;
    int x;
    if (r->length() == 0) {
        EdParaFormat f;
        ed_paragraph_format_at(r, 0, &f);
        x = std::max<int>(r->lines.front().x, f.left + f.indent);
    } else {
        x = x_on_line(r, line, std::max<int>(pos, r->lines[static_cast<size_t>(line)].first), end);
    }
    *out = RECT{x, r->lines[static_cast<size_t>(line)].top, x + 1, r->lines[static_cast<size_t>(line + 1)].top};
}

// Answers 1 with line and paragraph numbers counted from 1. A point outside the view leaves the
// outputs untouched; a miss inside it zeroes them.
int ed_word_at_point(EdHandle handle, HDC dc, int x, int y, int* line, int* paragraph, char* word, int size) {
    EditRecord* r = ed_record(handle);
    if (!r || x < r->view.left || x >= r->view.right || y < r->view.top || y >= r->view.bottom) return 0;
    // An exact hit never rounds up, so ed_word_boundary starts from the character under the point.
    const int p = ed_hit_test(handle, dc, x, y, ED_HIT_EXACT, nullptr);
    if (line) *line = 0;
    if (paragraph) *paragraph = 0;
    if (word && size > 0) word[0] = 0;
    if (p < 0) return 0;
    if (line) *line = ed_line_of_position(r, p) + 1;
    if (paragraph) *paragraph = 1 + static_cast<int>(std::count(r->text.begin(), r->text.begin() + p, ED_CR));
    if (word && size > 0) {
        const int a = ed_word_boundary(r, p, 0, ED_WORD_SPACES);
        const int b = ed_word_boundary(r, p, 1, ED_WORD_SPACES);
        const int n = std::min(b - a, size - 1);
        if (n > 0) r->text.copy(word, static_cast<size_t>(n), static_cast<size_t>(a));
        word[std::max(n, 0)] = 0;
    }
    return 1;
}
