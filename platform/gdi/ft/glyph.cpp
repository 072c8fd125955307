// Glyphs: character codes to glyph indices, hinted advances, and rendered
// masks with synthetic bold and italic, cached per font.
#include <algorithm>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/ft/ftinternal.h"

namespace pf {

namespace {

// Masks larger than this many pixels are not rendered (the glyph keeps
// its advance and draws nothing), so that a huge font cannot exhaust memory.
constexpr int64_t kMaxGlyphPixels = int64_t(1) << 22;

// Oblique transform of synthetic italic: x += 0.2126 y (a 12 degree slant).
constexpr FT_Fixed kItalicShear = 0x0366A;

bool ftglyph_load(FtFont& f, uint32_t index) {
    if (!f.ft) return false;
    FT_Activate_Size(f.size);   // the face is shared with fonts of other sizes
    return FT_Load_Glyph(f.ft, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0;
}

int ftglyph_slot_advance(const FtFont& f) {
    return static_cast<int>((f.ft->glyph->metrics.horiAdvance + 32) >> 6) + f.bold_px;
}

// Apply the synthetic styles to the loaded outline.
void ftglyph_synthesize(FtFont& f) {
    FT_GlyphSlot slot = f.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    if (f.synth_bold) {
        // Grow to the right only, as the extra advance lies on the right.
        FT_Outline_EmboldenXY(&slot->outline, f.bold_px * 64, 0);
        FT_Outline_Translate(&slot->outline, f.bold_px * 32, 0);
    }
    if (f.synth_italic) {
        FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
}

void ftglyph_make_mono(FtGlyph& g) {
    g.mono_pitch = (g.width + 7) / 8;
    g.mono.assign(static_cast<size_t>(g.mono_pitch) * g.height, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.coverage[static_cast<size_t>(y) * g.width + x] >= 128)
                g.mono[static_cast<size_t>(y) * g.mono_pitch + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

void ftglyph_copy_bitmap(FtGlyph& g, const FT_Bitmap& bm, int left, int top) {
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.rows == 0 || bm.width == 0) return;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = left;
    g.top = top;
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    ftglyph_make_mono(g);
}

// Render the loaded glyph unless its box is too large.
void ftglyph_rasterize(FtFont& f, FtGlyph& g) {
    FT_GlyphSlot slot = f.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    int64_t w = ((box.xMax + 63) >> 6) - (box.xMin >> 6) + 2;
    int64_t h = ((box.yMax + 63) >> 6) - (box.yMin >> 6) + 2;
    if (w * h > kMaxGlyphPixels) return;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return;
    ftglyph_copy_bitmap(g, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
}

}  // namespace

uint32_t ftglyph_index(FtFont& f, UINT code) {
    if (!f.ft) return 0;
    if (f.codepage == CP_SYMBOL || f.symbol_cmap) {
        // Symbol fonts map bytes at U+F000 + b; a face without that range
        // takes the byte itself.
        uint32_t g = FT_Get_Char_Index(f.ft, 0xF000u + (code & 0xFF));
        return g ? g : FT_Get_Char_Index(f.ft, code & 0xFF);
    }
    uint32_t u = cp_to_unicode(f.codepage, code);
    return u ? FT_Get_Char_Index(f.ft, u) : 0;
}

int ftglyph_advance(FtFont& f, uint32_t index) {
    auto it = f.glyphs.find(index);
    if (it != f.glyphs.end()) return it->second.advance;
    if (!ftglyph_load(f, index)) return f.tm.tmAveCharWidth;
    return ftglyph_slot_advance(f);
}

const FtGlyph& ftglyph_render(FtFont& f, uint32_t index) {
    auto it = f.glyphs.find(index);
    if (it != f.glyphs.end()) return it->second;
    FtGlyph g;
    g.advance = f.tm.tmAveCharWidth;
    if (ftglyph_load(f, index)) {
        g.advance = ftglyph_slot_advance(f);
        ftglyph_synthesize(f);
        ftglyph_rasterize(f, g);
    }
    return f.glyphs.emplace(index, std::move(g)).first->second;
}

int ftglyph_measure_code(FtFont& f, UINT code) {
    if (code > 0xFF) {
        auto it = f.dbcs_width.find(code);
        if (it != f.dbcs_width.end()) return it->second;
    }
    int w;
    if (f.fallback) {
        // The built-in metric set: a double-byte character is two cells wide.
        w = f.tm.tmAveCharWidth * (code > 0xFF ? 2 : 1);
    } else {
        w = ftglyph_advance(f, ftglyph_index(f, code));
    }
    if (code <= 0xFF) f.byte_width[code] = w;
    else f.dbcs_width[code] = w;
    return w;
}

}  // namespace pf
