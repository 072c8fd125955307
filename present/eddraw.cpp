// Drawing an edit record's text (see eddraw.h): the clip and background,
// range marks, then the visible lines walked stretch by stretch.
#include "present/eddraw.h"

#include <algorithm>

#include "present/color.h"
#include "present/edlayout.h"
#include "present/edscroll.h"
#include "present/edsel.h"
#include "present/font.h"
#include "present/gfx.h"
#include "present/txtstyle.h"
#include "shell/str.h"

using namespace pf;

namespace {

// Paints a record's laid-out text on a DC, with helpers for filling, underlining and inverting.
// ed_draw prepares clip and background, then draw_lines takes the visible lines in turn; draw_line
// cuts a line at run boundaries and TABs, and draw_piece or draw_spread passes the stretches to
// draw_stretch, whose widths move the pen. A Painter carries the DC, current run and its font from
// line to line, while a LineWalk holds pen and baseline for one line. Runs are walked forward, so
// select_run must be called for the first visible line before anything is drawn.
constexpr uint16_t kFaceUnderline = ED_FACE_UNDERLINE;

// Also decides whether an empty record is painted: ed_draw returns early for one unless its mode
// fills the area.
bool fills_first(int mode) { return mode == 0 || mode == 4 || mode == 7; }
bool opaque_mode(int mode) { return mode == 5 || mode == 6 || mode >= 8; }

// One call's drawing: the DC, the font made for the current run and the
// font that was selected before drawing began.
struct Painter {
    EditRecord* r = nullptr;
    HDC dc = 0;
    int mode = 0;
    HGDIOBJ original = 0;
    bool have_original = false;
    // Owned by the painter: select_run releases it on a change of run, ed_draw after the last
    // line.
    FontEntry font;
    int run = -1;
    uint32_t color = 0;
    bool hand_underline = false;   // multi-byte code pages underline by hand
};

// Selects the run's colour and font; the font made for the run before is
// deleted once the new one is selected.
void select_run(Painter& p, int run) {
    const EdRun& e = p.r->runs[static_cast<size_t>(run)];
    p.run = run;
    p.hand_underline = str_dbcs && (txt_style_face(e.style, p.r->file) & kFaceUnderline);
    p.color = txt_style_color(e.style, p.r->file);
    SetTextColor(p.dc, p.color | ED_PALETTE_RELATIVE);
    FontEntry made;
    if (p.hand_underline) ed_font_without_underline(e.style, p.r->file, &made);
    else txt_style_make_font(e.style, p.r->file, &made);
    // If no font could be made, the previous one stays selected and owned, though run and colour
    // have already changed.
    if (!made.font) return;
    FontEntry previous;
    font_select(&previous, p.dc, made.font);
    if (!p.have_original) {
        p.original = previous.font;
        p.have_original = true;
    }
    font_release(&p.font);
    p.font = made;
}

int stretch_width(HDC dc, const char* s, int n) {
    // The extent includes the DC's character extra, which is how the increment set in draw_spread
    // reaches the pen.
    SIZE size{};
    return n > 0 && GetTextExtentPoint32(dc, s, n, &size) ? size.cx : 0;
}

// Mode 2: the stretch black on white in a monochrome bitmap, combined
// with the screen by XNOR so that the text inverts what lies under it.
bool draw_inverting(Painter& p, const char* s, int n, int x, int y, int width) {
    const int ascent = ed_run_ascent(p.r, p.run);
    // The row `ascent` is the baseline inside the bitmap, so a copy to y - ascent puts it on y. A
    // width of 40, ascent 12 and descent 4 give a bitmap of 56 by 32.
    const int w = width + 16, h = ascent + ed_run_descent(p.r, p.run) + 16;
    // Nothing of the bitmap would reach the DC: no need to make it.
    const RECT covered{x, y - ascent, x + w, y - ascent + h};
    // True means the stretch is dealt with, so draw_stretch does not draw it again as plain text
    // but still returns its width.
    if (!RectVisible(p.dc, &covered)) return true;
    HDC mem = CreateCompatibleDC(p.dc);
    HBITMAP bm = mem ? CreateBitmap(w, h, 1, 1, nullptr) : 0;
    if (!bm) {
        if (mem) DeleteDC(mem);
        return false;
    }
    HGDIOBJ old_bm = SelectObject(mem, bm);
    // White is neutral: XNOR with one bits leaves the screen as it is, while the zero bits of the
    // black text flip it.
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    HGDIOBJ old_font = p.font.font ? SelectObject(mem, p.font.font) : 0;
    SetTextAlign(mem, TA_BASELINE);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(0, 0, 0));
    // The width was measured with the target DC's extra, which may be a justified space's
    // increment, so the bitmap needs the same spacing.
    SetTextCharacterExtra(mem, GetTextCharacterExtra(p.dc));
    TextOut(mem, 0, ascent, s, n);
    // Copying from a monochrome bitmap turns 0 bits into the target's text colour and 1 bits into
    // its background colour, so these must be black and white for the XNOR to work.
    const COLORREF text = SetTextColor(p.dc, RGB(0, 0, 0));
    const COLORREF back = SetBkColor(p.dc, RGB(255, 255, 255));
    BitBlt(p.dc, x, y - ascent, w, h, mem, 0, 0, ED_ROP_XNOR);
    SetTextColor(p.dc, text);
    SetBkColor(p.dc, back);
    // The font still belongs to the painter, and the bitmap can be deleted only once it is out of
    // the DC.
    if (old_font) SelectObject(mem, old_font);
    SelectObject(mem, old_bm);
    DeleteDC(mem);
    DeleteObject(bm);
    return true;
}

// Draws one stretch at the pen on the baseline y; its width.
int draw_stretch(Painter& p, const char* s, int n, int x, int y) {
    if (n <= 0) return 0;
    const int width = stretch_width(p.dc, s, n);
    if (p.mode == 2 && draw_inverting(p, s, n, x, y, width)) return width;
    if (p.mode == 3) {
        const COLORREF saved = SetTextColor(p.dc, color_get_background() | ED_PALETTE_RELATIVE);
        TextOut(p.dc, x, y, s, n);
        SetTextColor(p.dc, saved);
    } else if (opaque_mode(p.mode)) {
        SetBkMode(p.dc, OPAQUE);
        TextOut(p.dc, x, y, s, n);
        SetBkMode(p.dc, TRANSPARENT);
    } else {
        SetBkMode(p.dc, TRANSPARENT);
        TextOut(p.dc, x, y, s, n);
    }
    if (p.hand_underline) ed_draw_underline(p.dc, p.color, p.r->background, x, x + width, y);
    return width;
}

// The state of the line being walked.
struct LineWalk {
    int pen = 0;
    int y = 0;
    int offset = 0;            // line x less the paragraph's left edge (and indent)
    bool spread = false;
    // `gap` counts the gaps passed so far and runs on across the pieces of a line, so that each
    // gap gets its own share of the surplus.
    int surplus = 0, gaps = 0, gap = 0;
    // End of the line without its trailing spaces; spaces from here on are not widened.
    int natural_end = 0;
};

// A justified stretch: before each space the increment becomes the
// character extra, and is reset after it; on multi-byte code pages a
// double-byte space, or a break between words with no space, moves the pen.
void draw_spread(Painter& p, LineWalk& w, int a, int b, bool hidden) {
    const EditRecord* r = p.r;
    const char* text = r->text.data();
    int from = a;
    // Hidden text is passed over without moving the pen, but `from` still advances.
    auto flush = [&](int to) {
        if (!hidden) w.pen += draw_stretch(p, text + from, to - from, w.pen, w.y);
        from = to;
    };
    // The cases below must match the gaps counted by ed_justify_gap_count, or the increments
    // handed out no longer add up to the surplus.
    for (int q = a; q < b;) {
        const int next = ed_next_position(text, q, b);
        if (q < w.natural_end && text[q] == ' ') {
            // The text before the space goes out first, since the extra would otherwise widen its
            // characters too.
            flush(q);
            // The shares differ by rounding but add up to the surplus: 10 pixels over 3 gaps give
            // 3, 4 and 3.
            const int inc = ed_justify_increment(w.surplus, w.gaps, ++w.gap);
            SetTextCharacterExtra(p.dc, inc);
            flush(q + 1);
            SetTextCharacterExtra(p.dc, 0);
        } else if (str_dbcs && q < w.natural_end && ed_is_space_at(text, q, b) == 2) {
            flush(next);
            w.pen += ed_justify_increment(w.surplus, w.gaps, ++w.gap);
        } else if (str_dbcs && next < w.natural_end && !ed_is_space_at(text, q, b) && !ed_is_space_at(text, next, b) &&
                   ed_break_allowed(text + q, text + next, ED_STEP_RULES)) {
            flush(next);
            w.pen += ed_justify_increment(w.surplus, w.gaps, ++w.gap);
        }
        q = next;
    }
    flush(b);
}

void draw_piece(Painter& p, LineWalk& w, int a, int b) {
    if (b <= a) return;
    const bool hidden = p.r->runs[static_cast<size_t>(p.run)].flags & ED_RUN_HIDDEN;
    // Hidden pieces take this path as well, because their gaps were counted and `gap` has to keep
    // step.
    if (w.spread) {
        draw_spread(p, w, a, b, hidden);
        return;
    }
    if (!hidden) w.pen += draw_stretch(p, p.r->text.data() + a, b - a, w.pen, w.y);
}

// A TAB: the pen moves to the next stop; without one a space stands in
// its place.
void draw_tab(Painter& p, LineWalk& w, const EdParaFormat& f, int at, int line_end) {
    int found = 0;
    const int next = ed_tab_pen(p.r, f, w.pen, w.offset, at, line_end, &found);
    if (found) w.pen = next;
    else w.pen += draw_stretch(p, " ", 1, w.pen, w.y);
}

void draw_line(Painter& p, int line, EdParaFormat& f, bool fetch_format) {
    EditRecord* r = p.r;
    const EdLine& l = r->lines[static_cast<size_t>(line)];
    const int start = l.first;
    // Needs an entry after the last line, whose `first` is the end of the text on that line.
    int end = r->lines[static_cast<size_t>(line + 1)].first;
    const bool para = start == 0 || r->text[static_cast<size_t>(start - 1)] == ED_CR;
    // The format is kept from line to line in f; the first line drawn may lie inside a paragraph,
    // so it is fetched there too.
    if (para || fetch_format) ed_paragraph_format_at(r, start, &f);
    LineWalk w;
    w.pen = l.x;
    w.offset = l.x - (f.left + (para ? f.indent : 0));
    // A raise lifts the text: baseline 100 and raise 3 give y 97. At a change of run the old raise
    // is added back before the new one is taken off.
    w.y = l.baseline - r->runs[static_cast<size_t>(p.run)].raise;
    w.spread = ed_line_spread(r, line, &w.surplus, &w.gaps) != 0;
    w.natural_end = end;
    while (w.natural_end > start && r->text[static_cast<size_t>(w.natural_end - 1)] == ' ') --w.natural_end;
    while (end > start && r->text[static_cast<size_t>(end - 1)] == ED_CR) --end;   // a trailing CR is never drawn
    const int runs = static_cast<int>(r->runs.size());
    int from = start;
    for (int q = start; q < end; ++q) {
        const bool boundary = p.run + 1 < runs && r->runs[static_cast<size_t>(p.run + 1)].first <= q;
        if (boundary) {
            // The text before q belongs to the old run and must be drawn before select_run changes
            // font and colour.
            draw_piece(p, w, from, q);
            from = q;
            w.y += r->runs[static_cast<size_t>(p.run)].raise;
            // Several runs can begin at or before q, for example one that began on the CR left out
            // of the line before; the last of them holds q.
            int next = p.run + 1;
            while (next + 1 < runs && r->runs[static_cast<size_t>(next + 1)].first <= q) ++next;
            select_run(p, next);
            w.y -= r->runs[static_cast<size_t>(p.run)].raise;
        }
        if (r->text[static_cast<size_t>(q)] == '\t') {
            // The pending text goes first, because the stop is looked up from where the pen stands
            // after it.
            draw_piece(p, w, from, q);
            if (!(r->runs[static_cast<size_t>(p.run)].flags & ED_RUN_HIDDEN)) draw_tab(p, w, f, q, end);
            from = q + 1;
        }
    }
    draw_piece(p, w, from, end);
}

// Range marks (kind 6) filled in their colour like a highlight.
void fill_range_marks(EditRecord* r) {
    for (const EdMarkEntry& m : r->marks) {
        if (m.kind != ED_MARK_KIND_RANGE || m.start >= m.end) continue;
        RECT a{}, b{};
        ed_point_of_position(r, m.start, &a, 0);
        ed_point_of_position(r, m.end, &b, 0);
        if (a.top == b.top) {
            const RECT one{a.left, a.top, b.left, a.bottom};
            ed_fill_rect(r, &one, m.data);
            continue;
        }
        // The paragraphs spanned give the widest right and leftmost left edge.
        int right = INT32_MIN, left = INT32_MAX;
        for (int p = m.start;;) {
            EdParaFormat f;
            ed_paragraph_format_at(r, p, &f);
            right = std::max(right, f.right);
            // A negative indent puts the first line further left than the rest: left 20 with
            // indent -8 counts as 12.
            left = std::min(left, f.left + std::min(f.indent, 0));
            const size_t cr = r->text.find(ED_CR, static_cast<size_t>(p));
            // Stops when the next paragraph would begin at or past the mark's end: with an end of
            // 10, a CR at 6 leads on to 7, but a CR at 9 ends the loop.
            if (cr == std::string::npos || static_cast<int>(cr) + 1 >= m.end) break;
            p = static_cast<int>(cr) + 1;
        }
        const RECT first{a.left, a.top, right, a.bottom};
        // Has no height when the two lines are adjacent, and is then skipped below.
        const RECT middle{left, a.bottom, right, b.top};
        const RECT last{left, b.top, b.left, b.bottom};
        for (const RECT* x : {&first, &middle, &last})
            if (x->right > x->left && x->bottom > x->top) ed_fill_rect(r, x, m.data);
    }
}

void draw_lines(Painter& p, const RECT& area) {
    EditRecord* r = p.r;
    const int n = r->line_count();
    int line = 0;
    for (int i = 1; i < n; ++i) {
        if (r->lines[static_cast<size_t>(i)].top > area.top) break;
        line = i;
    }
    if (n < 1) return;
    select_run(p, ed_run_at(r, r->lines[static_cast<size_t>(line)].first));
    EdParaFormat f;
    for (bool first = true; line < n && r->lines[static_cast<size_t>(line)].top < area.bottom; ++line, first = false)
        draw_line(p, line, f, first);
}

RECT clip_area(const EditRecord* r, const RECT* clip) {
    RECT area = r->view;
    if (r->scroll) area.bottom += r->scroll->added_height;
    // An empty rectangle makes ed_draw return before it touches the DC.
    if (clip && !IntersectRect(&area, &area, clip)) return RECT{};
    return area;
}

}  // namespace

void ed_font_without_underline(uint16_t style, int file, FontEntry* out) {
    TextStyle* s = txt_style_record(style, file);
    if (!s) {
        txt_style_make_font(style, file, out);
        return;
    }
    const uint16_t face = s->face;
    const uint32_t given = s->given;
    // The bit is cleared in the style record itself, in both face and given, just while the font
    // is made; both fields must be put back or the style would lose its underline.
    s->face = static_cast<uint16_t>(face & ~kFaceUnderline);
    s->given = given & ~static_cast<uint32_t>(kFaceUnderline);
    txt_style_make_font(style, file, out);
    s->face = face;
    s->given = given;
}


void ed_draw(EdHandle handle, HDC dc, const RECT* clip) {
    EditRecord* r = ed_record(handle);
    if (!r || !dc) return;
    const RECT area = clip_area(r, clip);
    if (area.right <= area.left || area.bottom <= area.top) return;
    const int mode = r->draw_mode;
    if (r->length() == 0 && !fills_first(mode)) return;
    if (!ed_ensure_window(r)) return;
    ed_lock_tables(r);
    const HDC saved_op = r->op_dc;
    // ed_fill_rect is given no DC and fills through the operation DC, so dc takes that place for
    // this call and the former one returns at the end.
    r->op_dc = dc;
    EdMeasureScope measuring;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    if (r->active && r->sel_start == r->sel_end && r->caret_shown) ed_hide_caret(r->handle);
    if (fills_first(mode)) ed_fill_rect(r, &area, r->background);
    // The order of layers matters: marks over the background, text over the marks, and the
    // selection inverted last, over the finished pixels.
    fill_range_marks(r);
    if (r->length() > 0) {
        Painter p;
        p.r = r;
        p.dc = dc;
        p.mode = mode;
        // An extra left in the DC by the caller would widen the stretches; draw_spread also resets
        // to 0 after a space.
        SetTextCharacterExtra(dc, 0);
        draw_lines(p, area);
        // The painter's last font must be out of the DC before it is released.
        if (p.have_original) SelectObject(dc, p.original);
        font_release(&p.font);
    }
    if (r->active && r->sel_start != r->sel_end) ed_invert_range(r, dc, r->sel_start, r->sel_end);
    RestoreDC(dc, saved);
    r->op_dc = saved_op;
    ed_unlock_tables(r);
}

void ed_draw_underline(HDC dc, uint32_t color, uint32_t background, int x1, int x2, int baseline) {
    if (!dc || x1 >= x2) return;
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    a.line_color = GetNearestColor(dc, color);
    gfx_draw_line(dc, a, x1, baseline + 1, x2, baseline + 1, background);
}

void ed_fill_rect(EditRecord* r, const RECT* rect, uint32_t color) {
    EdDc dc(r);
    if (!dc.dc) return;
    // The opaque output paints with the DC's background colour, so no brush is needed, and the
    // colour is put back afterwards.
    const COLORREF saved = SetBkColor(dc.dc, color | ED_PALETTE_RELATIVE);
    ExtTextOut(dc.dc, 0, 0, ETO_OPAQUE, rect, "", 0, nullptr);
    SetBkColor(dc.dc, saved);
}

// Inverting the same range a second time brings the old pixels back, so calls have to be paired to
// remove a highlight.
void ed_invert_range(EditRecord* r, HDC dc, int start, int end) {
    if (!dc || start >= end) return;
    RECT a{}, b{};
    ed_point_of_position(r, start, &a, 0);
    ed_point_of_position(r, end, &b, 1);
    if (a.top == b.top) {
        const RECT one{a.left, a.top, b.left, a.bottom};
        InvertRect(dc, &one);
        return;
    }
    const RECT first{a.left, a.top, r->layout.right, a.bottom};
    const RECT middle{r->layout.left, a.bottom, r->layout.right, b.top};
    const RECT last{r->layout.left, b.top, b.left, b.bottom};
    for (const RECT* x : {&first, &middle, &last})
        if (x->right > x->left && x->bottom > x->top) InvertRect(dc, x);
}
