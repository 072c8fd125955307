// Text in code-page bytes: metrics queries, widths and extents, and
// drawing strings into coverage buffers.
#include <algorithm>
#include <climits>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/ft/ftinternal.h"
#include "platform/sys/lasterror.h"

namespace pf {

namespace {

// Most calls here return 0 or one of these positive codes. ft_char_width and ft_text_draw return a
// width instead, so they report an unknown id as -1.
constexpr int kErrHandle = static_cast<int>(ERROR_INVALID_HANDLE);
constexpr int kErrParam = static_cast<int>(ERROR_INVALID_PARAMETER);

// Walk the characters of a byte string: fn(code) for each.
template <typename Fn>
void text_each_char(const FtFont& f, const char* text, int len, Fn fn) {
    // Read as unsigned, so that bytes from 0x80 up reach the code page as 128 to 255 and not as
    // negative values.
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int pos = 0;
    while (pos < len) {
        UINT code = 0;
        int n = cp_next_char(f.codepage, s + pos, len - pos, &code, nullptr);
        // Without this stop a step of zero would loop forever; the rest of the string is then
        // dropped.
        if (n <= 0) break;
        fn(code);
        pos += n;
    }
}

// Half the int range, so that a clamped pen fits an int and still leaves room to add a glyph's
// offset and width.
int64_t text_clamp(int64_t v) { return std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2); }

// Combine a glyph's mask into the target at pen (x, baseline y).
void text_blit(const FtGlyph& g, FtCoverage& t, int x, int y, bool mono) {
    int x0 = x + g.left;
    // g.top counts rows upwards from the baseline, so it is subtracted: baseline 20 and top 12 put
    // the first mask row at target row 8.
    int y0 = y - g.top;
    for (int row = 0; row < g.height; ++row) {
        int ty = y0 + row;
        if (ty < 0 || ty >= t.height) continue;
        uint8_t* dst = t.data + static_cast<ptrdiff_t>(ty) * t.pitch;
        for (int col = 0; col < g.width; ++col) {
            int tx = x0 + col;
            if (tx < 0 || tx >= t.width) continue;
            uint8_t v;
            // Mono rows are packed with the leftmost pixel in the high bit: column 10 is byte 1,
            // mask 0x20.
            if (mono) v = (g.mono[static_cast<size_t>(row) * g.mono_pitch + col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
            else v = g.coverage[static_cast<size_t>(row) * g.width + col];
            // Taking the maximum lets overlapping glyphs join without one erasing the other, and
            // keeps what the target already held.
            dst[tx] = std::max(dst[tx], v);
        }
    }
}

void text_bar(FtCoverage& t, int x0, int x1, int top, int size) {
    // Clipped to the target on all sides; x1 and top + size are exclusive, so a run that ends at
    // or left of its start draws no bar.
    for (int y = std::max(top, 0); y < std::min(top + size, t.height); ++y) {
        uint8_t* dst = t.data + static_cast<ptrdiff_t>(y) * t.pitch;
        for (int x = std::max(x0, 0); x < std::min(x1, t.width); ++x) dst[x] = 255;
    }
}

bool text_target_ok(const FtCoverage& t) {
    // An empty target passes even with null data, since nothing is written to it. Otherwise a row
    // must hold the full width, which also rules out a negative pitch.
    return t.width >= 0 && t.height >= 0 && (t.width == 0 || t.height == 0 || (t.data && t.pitch >= t.width));
}

}  // namespace

int ft_get_text_metrics(FontId id, TEXTMETRICA* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    if (!out) return kErrParam;
    *out = f->tm;
    return 0;
}

int ft_get_outline_metrics(FontId id, OUTLINETEXTMETRICA* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    // A fallback font has no outline metrics to give, so it fails like a null pointer.
    if (!out || f->fallback) return kErrParam;
    *out = f->otm;
    return 0;
}

int ft_get_decorations(FontId id, FtDecorations* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    if (!out) return kErrParam;
    *out = f->decor;
    return 0;
}

int ft_char_width(FontId id, UINT code) {
    FtFont* f = fontcache_get(id);
    return f ? ftglyph_code_width(*f, code) : -1;
}

int ft_get_char_widths(FontId id, UINT first, UINT last, int32_t* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    // The order test comes first because the unsigned difference would wrap. At most 0x10000 codes
    // are taken, and out must hold last - first + 1 entries.
    if (!out || last < first || last - first > 0xFFFF) return kErrParam;
    // The end test sits inside the loop: with last at the largest UINT, a c <= last condition
    // would never turn false.
    for (UINT c = first;; ++c) {
        out[c - first] = ftglyph_code_width(*f, c);
        if (c == last) break;
    }
    return 0;
}

int ft_get_char_abc(FontId id, UINT first, UINT last, ABC* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    if (!out || last < first || last - first > 0xFFFF) return kErrParam;
    for (UINT c = first;; ++c) {
        int adv = ftglyph_code_width(*f, c);
        // Blank glyphs and fallback fonts keep this form, with the whole advance in the C part.
        ABC abc{0, 0, adv};
        if (!f->fallback) {
            const FtGlyph& g = ftglyph_render(*f, ftglyph_index(*f, c));
            // The three parts add up to the advance: advance 10, left 1 and width 7 leave C = 2.
            // Ink that overhangs the advance makes C negative.
            if (g.width > 0) abc = ABC{g.left, static_cast<UINT>(g.width), adv - g.left - g.width};
        }
        out[c - first] = abc;
        if (c == last) break;
    }
    return 0;
}

int ft_char_count(FontId id, const char* text, int len) {
    FtFont* f = fontcache_get(id);
    if (!f || !text || len <= 0) return 0;
    int n = 0;
    text_each_char(*f, text, len, [&](UINT) { ++n; });
    return n;
}

int ft_text_extent(FontId id, const char* text, int len, int extra, SIZE* out) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    if (!out || len < 0 || (len > 0 && !text)) return kErrParam;
    int64_t cx = 0;
    // The extra space follows every character, the last one included: three characters of width 8
    // with extra 2 give 30.
    text_each_char(*f, text, len, [&](UINT code) { cx += ftglyph_code_width(*f, code) + int64_t(extra); });
    out->cx = static_cast<int32_t>(text_clamp(cx));
    out->cy = f->tm.tmHeight;
    return 0;
}

const FtGlyph* ft_glyph(FontId id, UINT code) {
    FtFont* f = fontcache_get(id);
    if (!f) return nullptr;
    static const FtGlyph empty;
    if (f->fallback) return &empty;
    // The pointer leads into the font's glyph map, whose elements stay in place when more glyphs
    // are added, so it holds for as long as the font keeps its glyphs.
    return &ftglyph_render(*f, ftglyph_index(*f, code));
}

int ft_text_draw(FontId id, const char* text, int len, int extra, FtCoverage& target, int x, int y, bool mono) {
    FtFont* f = fontcache_get(id);
    if (!f) return -1;
    // Bad arguments draw nothing and return 0, the same as empty text; only an unknown id gives
    // -1.
    if (len < 0 || (len > 0 && !text) || !text_target_ok(target)) return 0;
    int64_t pen = x;
    text_each_char(*f, text, len, [&](UINT code) {
        int adv = ftglyph_code_width(*f, code);
        if (!f->fallback) text_blit(ftglyph_render(*f, ftglyph_index(*f, code)), target, static_cast<int>(pen), y, mono);
        // Clamped at every step, so the cast to int for the next glyph cannot overflow however
        // long the text is.
        pen = text_clamp(pen + adv + extra);
    });
    int end = static_cast<int>(pen);
    // The bars run from the start to the final pen, so they also cover the extra spacing, and a
    // fallback font gets them although it draws no glyphs.
    if (f->lf.lfUnderline) text_bar(target, x, end, y + f->decor.underline_top, f->decor.underline_size);
    if (f->lf.lfStrikeOut) text_bar(target, x, end, y + f->decor.strikeout_top, f->decor.strikeout_size);
    return static_cast<int>(text_clamp(pen - x));
}

int ft_text_mask(FontId id, const char* text, int len, int extra, FtTextMask* out, bool mono) {
    FtFont* f = fontcache_get(id);
    if (!f) return kErrHandle;
    if (!out || len < 0 || (len > 0 && !text)) return kErrParam;
    // The box holds the cell (ascent + descent over the advance) and the ink.
    int64_t pen = 0, left = 0, right = 0;
    int64_t up = f->tm.tmAscent, down = f->tm.tmDescent;
    // This pass must advance the pen as ft_text_draw does, or the ink would not fit the box
    // measured here.
    text_each_char(*f, text, len, [&](UINT code) {
        int adv = ftglyph_code_width(*f, code);
        if (!f->fallback) {
            const FtGlyph& g = ftglyph_render(*f, ftglyph_index(*f, code));
            if (g.width > 0) {
                // Ink may start left of the pen: a first glyph with left -2 widens the box to -2,
                // and the origin then becomes 2.
                left = std::min(left, pen + g.left);
                right = std::max(right, pen + g.left + g.width);
                up = std::max<int64_t>(up, g.top);
                // Rows below the baseline: a mask 14 high with top 11 reaches 3 down.
                down = std::max<int64_t>(down, g.height - g.top);
            }
        }
        pen += adv + extra;
        // A negative extra can carry the pen left of the start, and the box follows it.
        left = std::min(left, pen);
    });
    right = std::max(right, pen);
    // Room for the underline is kept whether or not the font is underlined.
    down = std::max<int64_t>(down, f->decor.underline_top + f->decor.underline_size);
    // Checked in 64 bits before the narrowing casts and the allocation; a box over 0x8000 either
    // way is refused with *out unchanged.
    if (right - left > 0x8000 || up + down > 0x8000) return kErrParam;
    FtTextMask m;
    m.width = static_cast<int>(right - left);
    m.height = static_cast<int>(up + down);
    m.origin_x = static_cast<int>(-left);
    m.baseline = static_cast<int>(up);
    // Must start at zero, as glyphs are merged by maximum.
    m.coverage.assign(static_cast<size_t>(m.width) * m.height, 0);
    FtCoverage t{m.coverage.data(), m.width, m.height, m.width};
    m.advance = ft_text_draw(id, text, len, extra, t, m.origin_x, m.baseline, mono);
    *out = std::move(m);
    return 0;
}

}  // namespace pf
