// Text output: the DC's text alignment and character extra, and
// ExtTextOut / TextOut, which lay code-page text out along the baseline,
// fill the opaque background, and composite the glyph masks with the text
// colour through the DC's clip.
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/textpriv.h"

namespace pf::gdi {

namespace {


// One character placed on the line: its code and its pen x (device pixels,
// relative to the start of the line).
struct Placed {
    UINT code = 0;
    int64_t x = 0;
};

// Pen positions of every character and the total advance: from dx (one
// entry per byte, summed over a double-byte character) or from the
// advances plus the character extra.
int64_t text_place(FontId id, const char* text, int len, const int* dx, int extra, const Dc& dc,
                   std::vector<Placed>& out) {
    const UINT cp = ft_font_codepage(id);
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t pen = 0;
    int pos = 0;
    while (pos < len) {
        UINT code = 0;
        int n = cp_next_char(cp, s + pos, len - pos, &code, nullptr);
        if (n <= 0) break;
        out.push_back(Placed{code, pen});
        int64_t adv = 0;
        if (dx) {
            for (int i = 0; i < n; ++i) adv += dc_scale_x(dc, dx[pos + i]);
        } else {
            adv = ft_char_width(id, code) + int64_t(extra);
        }
        pen = std::clamp<int64_t>(pen + adv, INT_MIN / 4, INT_MAX / 4);
        pos += n;
    }
    return pen;
}

// A coverage buffer over a box of the surface.
struct Cover {
    RECT box{};
    std::vector<uint8_t> a;
    int w() const { return box.right - box.left; }
    void mark(int x, int y, uint8_t v) {
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
        uint8_t& c = a[static_cast<size_t>(y - box.top) * w() + (x - box.left)];
        c = std::max(c, v);
    }
};

void cover_glyph(Cover& c, const FtGlyph& g, int pen_x, int base_y) {
    const int x0 = pen_x + g.left, y0 = base_y - g.top;
    RECT gr{x0, y0, x0 + g.width, y0 + g.height}, in;
    if (!IntersectRect(&in, &gr, &c.box)) return;
    for (int y = in.top; y < in.bottom; ++y) {
        const uint8_t* src = g.coverage.data() + static_cast<size_t>(y - y0) * g.width;
        for (int x = in.left; x < in.right; ++x) c.mark(x, y, src[x - x0]);
    }
}

void cover_bar(Cover& c, int x0, int x1, int top, int size) {
    for (int y = top; y < top + size; ++y)
        for (int x = x0; x < x1; ++x) c.mark(x, y, 255);
}

uint32_t blend(uint32_t dst, uint32_t ink, unsigned a) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const unsigned d = (dst >> sh) & 0xFF, s = (ink >> sh) & 0xFF;
        out |= ((d * (255 - a) + s * a + 127) / 255) << sh;
    }
    return out;
}

// Composites the coverage with the ink, inside the target's clip.
void cover_paint(Target& t, const Cover& c, uint32_t ink, int rop2, bool aa) {
    if (rop2 == R2_NOP) return;
    for (const RECT& clip : t.clip) {
        RECT r;
        if (!IntersectRect(&r, &clip, &c.box)) continue;
        const PixFmt& f = *t.px.f;
        const uint32_t ink_rgb = pix_rgb(f, ink);
        for (int y = r.top; y < r.bottom; ++y) {
            const uint8_t* cov = c.a.data() + static_cast<size_t>(y - c.box.top) * c.w();
            for (int x = r.left; x < r.right; ++x) {
                const unsigned a = cov[x - c.box.left];
                if (aa) {   // partly covered pixels mix their colour with the ink's
                    if (a == 255) pix_put(t.px, x, y, ink);
                    else if (a) pix_put(t.px, x, y, pix_value(f, blend(pix_rgb(f, pix_get(t.px, x, y)), ink_rgb, a)));
                } else if (a >= 128) {
                    pix_span(t.px, y, x, x + 1, ink, rop2);
                }
            }
        }
        target_touch(t, r);
    }
}

// Limits the target's clip to a surface rectangle.
void clip_to(Target& t, const RECT& r) {
    ClipRects kept;
    for (const RECT& c : t.clip) {
        RECT x;
        if (IntersectRect(&x, &c, &r)) kept.push_back(x);
    }
    t.clip = std::move(kept);
}

// Where the text lands: start x of the line and baseline y, in surface
// pixels, from the reference point and the alignment.
struct Line {
    int64_t x = 0;
    int64_t base = 0;
};

Line text_line(const Dc& dc, const Target& t, POINT ref, int64_t width, const TEXTMETRICA& tm) {
    const UINT a = dc.st.textalign;
    Line l;
    POINT d = dc_lp_to_dp(dc, ref);
    l.x = int64_t(d.x) + t.org.x;
    l.base = int64_t(d.y) + t.org.y;
    if ((a & TA_CENTER) == TA_CENTER) l.x -= width / 2;
    else if (a & TA_RIGHT) l.x -= width;
    if ((a & TA_BASELINE) == TA_BASELINE) {
    } else if (a & TA_BOTTOM) {
        l.base -= tm.tmDescent;
    } else {
        l.base += tm.tmAscent;
    }
    return l;
}

// The font ExtTextOut draws with, released when it was made for the call.
struct DrawFont {
    FontId id = 0;
    bool acquired = false;
    explicit DrawFont(HDC hdc) : id(font_for_drawing(hdc, &acquired)) {}
    ~DrawFont() {
        if (acquired) ft_font_release(id);
    }
    DrawFont(const DrawFont&) = delete;
    DrawFont& operator=(const DrawFont&) = delete;
};

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

UINT SetTextAlign(HDC hdc, UINT align) {
    Dc* dc = dc_get(hdc);
    if (!dc) return GDI_ERROR;
    std::swap(dc->st.textalign, align);
    return align;
}

UINT GetTextAlign(HDC hdc) {
    Dc* dc = dc_get(hdc);
    return dc ? dc->st.textalign : GDI_ERROR;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
    Dc* dc = dc_get(hdc);
    if (!dc) return static_cast<int>(0x80000000u);
    std::swap(dc->st.charextra, extra);
    return extra;
}

int GetTextCharacterExtra(HDC hdc) {
    Dc* dc = dc_get(hdc);
    return dc ? dc->st.charextra : static_cast<int>(0x80000000u);
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int len) {
    if (len < 0) return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(len), nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT len,
                const int* dx) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    // Under a scaling map mode the text is set in the font at its device
    // size, not drawn at the logical size and moved.
    DrawFont font(hdc);
    const FontId id = font.id;
    LOGFONTA lf;
    TEXTMETRICA tm;
    if (!id || len > 0x7FFFFFFF || (len > 0 && !text) || !font_logfont_of_dc(hdc, &lf) ||
        ft_get_text_metrics(id, &tm) != 0)
        return FALSE;
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
    std::vector<Placed> chars;
    const int extra = dc->st.charextra < 0 ? -dc_scale_x(*dc, -dc->st.charextra) : dc_scale_x(*dc, dc->st.charextra);
    const int64_t width = text_place(id, text, static_cast<int>(len), dx, extra, *dc, chars);
    const bool update_cp = dc->st.textalign & TA_UPDATECP;
    const POINT ref = update_cp ? dc->st.pos : POINT{x, y};

    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    const Line line = text_line(*dc, t, ref, width, tm);
    RECT limit{};
    if (rect) {
        limit = dc_rect_to_device(*dc, *rect);
        OffsetRect(&limit, t.org.x, t.org.y);
        RECT surf = t.px.bounds();
        if (!IntersectRect(&limit, &limit, &surf)) limit = RECT{};
    }
    const uint32_t bk = dc_pixel(t, dc->st.bk);
    if (options & ETO_OPAQUE) {
        Target ft = t;
        clip_to(ft, limit);
        paint_rect(ft, ink_color(bk), R2_COPYPEN, limit);
        UnionRect(&t.changed, &t.changed, &ft.changed);
    }
    if (options & ETO_CLIPPED) clip_to(t, limit);
    const RECT cell{clamp_int(line.x), clamp_int(line.base - tm.tmAscent), clamp_int(line.x + width),
                    clamp_int(line.base + tm.tmDescent)};
    if (dc->st.bkmode == OPAQUE) paint_rect(t, ink_color(bk), R2_COPYPEN, cell);

    // The coverage box: the cell and the ink around it, inside the clip.
    Cover c;
    RECT clip_box{};
    for (const RECT& r : t.clip) UnionRect(&clip_box, &clip_box, &r);
    RECT want = cell;
    InflateRect(&want, tm.tmMaxCharWidth + 2, tm.tmHeight / 2 + 2);
    if (IntersectRect(&c.box, &want, &clip_box)) {
        c.a.assign(static_cast<size_t>(c.w()) * (c.box.bottom - c.box.top), 0);
        const int base = clamp_int(line.base);
        for (const Placed& p : chars)
            if (const FtGlyph* g = ft_glyph(id, p.code)) cover_glyph(c, *g, clamp_int(line.x + p.x), base);
        FtDecorations dec;
        ft_get_decorations(id, &dec);
        if (lf.lfUnderline) cover_bar(c, cell.left, cell.right, base + dec.underline_top, dec.underline_size);
        if (lf.lfStrikeOut) cover_bar(c, cell.left, cell.right, base + dec.strikeout_top, dec.strikeout_size);
        const bool aa = t.px.f->bpp != 1 && dc->st.rop2 == R2_COPYPEN && lf.lfQuality != NONANTIALIASED_QUALITY;
        cover_paint(t, c, dc_pixel(t, dc->st.text), dc->st.rop2, aa);
    }
    dc_end(t);

    if (update_cp) {
        const UINT a = dc->st.textalign;
        const int moved = clamp_int(width);
        if ((a & TA_CENTER) == TA_CENTER) {
        } else if (a & TA_RIGHT) {
            dc->st.pos.x -= moved;
        } else {
            dc->st.pos.x += moved;
        }
    }
    return TRUE;
}

}  // namespace pf
