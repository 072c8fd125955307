// Loading a font's face and computing the metrics the platform reports for
// a TrueType face at the LOGFONT's size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/ft/ftinternal.h"

namespace pf {

namespace {

// Opens a font file through FreeType and turns its design units into the pixel metrics stored in
// an FtFont. ftface_load tries files in order with ftface_load_file, and if none loads,
// ftface_load_fallback fills in built-in proportions without a face. Within a load, the design
// metrics are read first, then the em size is settled, and text metrics, character set, outline
// metrics and decorations follow, each using results of the steps before. The FreeType library
// handle is shared by all fonts and created on demand.
FT_Library g_lib = nullptr;
// Remembers a failed start, so that FreeType is not initialised again for each font until
// ftlib_done clears it.
bool g_lib_failed = false;

// Vertical design metrics of a face in font units.
struct DesignMetrics {
    int64_t upem = 2048;
    int64_t win_ascent = 0;
    // Counted positive downwards, unlike hhea_descent below; ftface_design flips the sign when it
    // copies one to the other.
    int64_t win_descent = 0;
    int64_t hhea_ascent = 0;
    int64_t hhea_descent = 0;   // negative
    int64_t hhea_gap = 0;
    int64_t max_advance = 0;
    int64_t avg_width = 0;
};

// Lower-case letter weights (per thousand, space last) of the older
// definition of the OS/2 average width, which the platform's fonts carry.
constexpr int kAvgWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                 56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2, 166};

// Returns -1 for a character the face lacks, so that a missing glyph is not taken for one of zero
// width.
int64_t ftface_units_advance(FT_Face face, FT_ULong ch) {
    FT_UInt g = FT_Get_Char_Index(face, ch);
    FT_Fixed adv = 0;
    if (!g || FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv)) return -1;
    return adv;
}

// Newer OS/2 tables average every glyph, which makes the value wider than
// the platform's own fonts report; the weighted lower-case average is the
// value the platform's faces (and so their metric-compatible stand-ins)
// carry.  Fonts without the letters keep their table value.
int64_t ftface_avg_width(FT_Face face, const TT_OS2* os2) {
    // Tables up to version 2 already hold the weighted average, so their value is taken as it is.
    if (os2 && os2->version <= 2 && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
    int64_t sum = 0;
    for (int i = 0; i < 27; ++i) {
        int64_t w = ftface_units_advance(face, i < 26 ? FT_ULong('a' + i) : FT_ULong(' '));
        // One missing letter spoils the whole average, since the weights add up to 1000 only
        // together.
        if (w < 0) { sum = -1; break; }
        sum += w * kAvgWeights[i];
    }
    // Adding 500 rounds to nearest: a face whose letters and space are all 1229 wide sums to
    // 1229000 and gives 1229.
    if (sum > 0) return (sum + 500) / 1000;
    if (os2 && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
    int64_t x = ftface_units_advance(face, 'x');
    return x > 0 ? x : face->units_per_EM / 2;
}

DesignMetrics ftface_design(FT_Face face) {
    DesignMetrics d;
    d.upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    d.hhea_ascent = hhea ? hhea->Ascender : face->ascender;
    d.hhea_descent = hhea ? hhea->Descender : face->descender;
    d.hhea_gap = hhea ? hhea->Line_Gap : 0;
    d.max_advance = hhea ? hhea->advance_Width_Max : face->max_advance_width;
    // FreeType marks an absent OS/2 table with version 0xFFFF. Without usable win values the hhea
    // pair serves as the cell.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        d.win_ascent = os2->usWinAscent;
        d.win_descent = os2->usWinDescent;
    } else {
        d.win_ascent = d.hhea_ascent;
        d.win_descent = -d.hhea_descent;
    }
    // Keeps the cell above zero, because ftface_size divides by it. At 2048 units per em this
    // gives 1853 and 434.
    if (d.win_ascent + d.win_descent <= 0) {   // a face without usable vertical metrics
        d.win_ascent = d.upem * 905 / 1000;
        d.win_descent = d.upem * 212 / 1000;
    }
    d.avg_width = ftface_avg_width(face, os2 && os2->version != 0xFFFF ? os2 : nullptr);
    return d;
}

// Bounds only the upper end, at 32768. The cell is usually taller than the em, so its limit is
// twice the em's, and the em is clamped separately.
int64_t ft_clamp_height(int64_t h) { return h > FT_MAX_PPEM * 2 ? FT_MAX_PPEM * 2 : h; }

// Em size and cell of the LOGFONT height: < 0 the em height, > 0 the cell
// height (ascent + descent), 0 the default cell.
void ftface_size(FtFont& f, const DesignMetrics& d) {
    // Held in 64 bits so that negating the most negative height cannot overflow.
    int64_t h = f.lf.lfHeight;
    if (h == 0) h = FT_DEFAULT_CELL_HEIGHT;
    int64_t cell_units = d.win_ascent + d.win_descent;
    // With ascent 1854, descent 434 and 2048 units per em, height -16 gives em 16, ascent 14 and
    // descent 3, a cell of 17. Height 16 gives em 14 and a cell of exactly 16, split 13 and 3.
    if (h < 0) {
        int64_t em = -h > FT_MAX_PPEM ? FT_MAX_PPEM : -h;
        f.ppem = static_cast<int>(em);
        f.tm.tmAscent = static_cast<LONG>(ft_muldiv_round(d.win_ascent, em, d.upem));
        f.tm.tmDescent = static_cast<LONG>(ft_muldiv_round(d.win_descent, em, d.upem));
    } else {
        h = ft_clamp_height(h);
        int64_t em = ft_muldiv_round(h, d.upem, cell_units);
        f.ppem = static_cast<int>(em < 1 ? 1 : em > FT_MAX_PPEM ? FT_MAX_PPEM : em);
        f.tm.tmAscent = static_cast<LONG>(ft_muldiv_round(d.win_ascent, h, cell_units));
        // The descent takes what the ascent leaves, so that rounding cannot make the cell differ
        // from the height asked for.
        f.tm.tmDescent = static_cast<LONG>(h - f.tm.tmAscent);
    }
    f.tm.tmHeight = f.tm.tmAscent + f.tm.tmDescent;
    f.tm.tmInternalLeading = f.tm.tmHeight - f.ppem;
    int64_t natural_avg = ft_muldiv_round(d.avg_width, f.ppem, d.upem);
    f.xppem = f.ppem;
    int64_t want = f.lf.lfWidth < 0 ? -int64_t(f.lf.lfWidth) : f.lf.lfWidth;
    if (want > 0 && natural_avg > 0) {
        // A requested average width stretches the horizontal em only. At ppem 16 with a natural
        // average of 7, lfWidth 14 gives xppem 32; width 0 keeps both equal.
        int64_t x = ft_muldiv_round(f.ppem, want, natural_avg);
        f.xppem = static_cast<int>(x < 1 ? 1 : x > FT_MAX_PPEM ? FT_MAX_PPEM : x);
    }
}

void ftface_text_metrics(FtFont& f, const DesignMetrics& d) {
    TEXTMETRICA& tm = f.tm;
    // The line gap counts only as far as the win cell has not already used it up: a gap of 67 with
    // a win cell 100 units taller than the hhea one leaves no external leading.
    int64_t gap = d.hhea_gap - ((d.win_ascent + d.win_descent) - (d.hhea_ascent - d.hhea_descent));
    tm.tmExternalLeading = static_cast<LONG>(gap > 0 ? ft_muldiv_round(gap, f.ppem, d.upem) : 0);
    tm.tmAveCharWidth = static_cast<LONG>(ft_muldiv_round(d.avg_width, f.xppem, d.upem));
    tm.tmMaxCharWidth = static_cast<LONG>(ft_muldiv_round(d.max_advance, f.xppem, d.upem)) + f.bold_px;
    const char* format = FT_Get_Font_Format(f.ft);
    bool truetype = format && std::strcmp(format, "TrueType") == 0;
    BYTE pf = f.choice.pitch_family ? f.choice.pitch_family : ftface_pitch_family(f.ft);
    // Either source can make the font fixed: the alias's pitch or FreeType's flag for the face.
    bool variable = (pf & 3) != FIXED_PITCH && !FT_IS_FIXED_WIDTH(f.ft);
    tm.tmPitchAndFamily = static_cast<BYTE>((pf & 0xF0) | TMPF_VECTOR | (truetype ? TMPF_TRUETYPE : 0) |
                                            (variable ? TMPF_FIXED_PITCH : 0));
}

void ftface_outline_metrics(FtFont& f, const DesignMetrics& d) {
    OUTLINETEXTMETRICA& o = f.otm;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_POST));
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    // Vertical values scale by ppem and horizontal ones by xppem, which differ once lfWidth
    // stretches the font.
    auto sy = [&](int64_t v) { return static_cast<int32_t>(ft_muldiv_round(v, f.ppem, d.upem)); };
    auto sx = [&](int64_t v) { return static_cast<int32_t>(ft_muldiv_round(v, f.xppem, d.upem)); };
    // Copies the text metrics as they stand, so they and the character set must be filled in
    // beforehand.
    o.otmTextMetrics = f.tm;
    o.otmEMSquare = static_cast<UINT>(d.upem);
    o.otmfsSelection = os2 ? os2->fsSelection : 0;
    o.otmfsType = os2 ? os2->fsType : 0;
    o.otmAscent = sy(os2 ? os2->sTypoAscender : d.hhea_ascent);
    o.otmDescent = sy(os2 ? os2->sTypoDescender : d.hhea_descent);
    o.otmLineGap = static_cast<UINT>(sy(os2 ? os2->sTypoLineGap : d.hhea_gap));
    // Cap height and x-height exist in the OS/2 table only from version 2 on; older tables report
    // 0.
    o.otmsCapEmHeight = static_cast<UINT>(sy(os2 && os2->version >= 2 ? os2->sCapHeight : 0));
    o.otmsXHeight = static_cast<UINT>(sy(os2 && os2->version >= 2 ? os2->sxHeight : 0));
    o.otmrcFontBox = RECT{sx(f.ft->bbox.xMin), sy(f.ft->bbox.yMax), sx(f.ft->bbox.xMax), sy(f.ft->bbox.yMin)};
    o.otmMacAscent = sy(d.hhea_ascent);
    o.otmMacDescent = sy(d.hhea_descent);
    o.otmMacLineGap = static_cast<UINT>(sy(d.hhea_gap));
    o.otmsStrikeoutSize = sy(os2 ? os2->yStrikeoutSize : 0);
    o.otmsStrikeoutPosition = sy(os2 ? os2->yStrikeoutPosition : 0);
    o.otmsUnderscoreSize = sy(post ? post->underlineThickness : 0);
    o.otmsUnderscorePosition = sy(post ? post->underlinePosition : 0);
    FT_Fixed angle = post ? post->italicAngle : 0;
    // The post table stores the angle as 16.16 degrees: -12 degrees is -786432 and becomes -120
    // tenths.
    o.otmItalicAngle = static_cast<int32_t>(ft_muldiv_round(angle, 10, 0x10000));
    o.otmsCharSlopeRise = 1;
    o.otmsCharSlopeRun = 0;
    if (f.synth_italic || angle != 0) {   // a slope of rise 100 for the slant
        o.otmsCharSlopeRise = 100;
        double radians = -static_cast<double>(angle) / 65536.0 * 3.14159265358979 / 180.0;
        // A right-leaning face has a negative angle, so the sign is turned to get a positive run.
        // An angle of -12 degrees gives 100 * tan(12) = 21, the same run that a simulated slant
        // reports.
        o.otmsCharSlopeRun = f.synth_italic ? 21 : static_cast<int32_t>(std::lround(100.0 * std::tan(radians)));
    }
    // The platform's size counts its 212-byte structure and four names.
    std::string family = f.ft->family_name ? f.ft->family_name : "";
    std::string style = f.ft->style_name ? f.ft->style_name : "";
    std::string full = style.empty() || style == "Regular" ? family : family + " " + style;
    // Each name adds one byte for its NUL, and the full name counts twice. Family "Arial" with
    // style "Bold" gives 212 + 6 + 11 + 5 + 11 = 245.
    o.otmSize = static_cast<UINT>(212 + family.size() + 1 + full.size() + 1 + style.size() + 1 + full.size() + 1);
}

// Bars of at least one pixel, kept inside the cell where it has room.
void ftface_decorations(FtFont& f) {
    FtDecorations& dc = f.decor;
    const OUTLINETEXTMETRICA& o = f.otm;
    dc.underline_size = o.otmsUnderscoreSize > 0 ? o.otmsUnderscoreSize : 1;
    // The font gives the middle of the bar, so half the thickness is taken off to find its top
    // row. The sign turns because rows count downwards here.
    int ul = o.otmsUnderscorePosition < 0 ? -o.otmsUnderscorePosition - dc.underline_size / 2 : 1;
    if (ul < 1) ul = 1;
    // A bar that would stick out below the cell moves up, provided a free row remains under the
    // baseline. With descent 3 and size 1, a top of 3 becomes 2.
    if (ul + dc.underline_size > f.tm.tmDescent && f.tm.tmDescent >= dc.underline_size + 1)
        ul = f.tm.tmDescent - dc.underline_size;
    dc.underline_top = ul;
    dc.strikeout_size = o.otmsStrikeoutSize > 0 ? o.otmsStrikeoutSize : 1;
    int pos = o.otmsStrikeoutPosition > 0 ? o.otmsStrikeoutPosition : f.tm.tmAscent / 3;
    dc.strikeout_top = -pos;
}

// Needs no open face, so both the real and the built-in path use it.
void ftface_common_metrics(FtFont& f) {
    TEXTMETRICA& tm = f.tm;
    tm.tmWeight = face_round_weight(f.lf.lfWeight);
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    // The style flags report what the LOGFONT asked for, whatever file was found.
    tm.tmItalic = f.lf.lfItalic ? 255 : 0;
    tm.tmUnderlined = f.lf.lfUnderline ? 255 : 0;
    tm.tmStruckOut = f.lf.lfStrikeOut ? 255 : 0;
}

// A character set asked for by name is kept; DEFAULT_CHARSET takes the
// alias's or the face's own, else the system code page's.
BYTE ftface_charset(const FtFont& f) {
    // Symbol faces answer with their own character set whatever was asked.
    if (f.symbol_cmap || (f.choice.alias && f.choice.charset == SYMBOL_CHARSET)) return SYMBOL_CHARSET;
    if (f.lf.lfCharSet != DEFAULT_CHARSET) return f.lf.lfCharSet;
    // ANSI_CHARSET is also the default of the choice, so it does not settle the matter and the
    // face is asked next.
    if (f.choice.alias && f.choice.charset != ANSI_CHARSET) return f.choice.charset;
    if (f.ft) {
        BYTE natural = ftface_natural_charset(f.ft);
        if (natural != ANSI_CHARSET) return natural;
    }
    return cp_charset_of(cp_acp());
}

bool ftface_open_file(FtFont& f, const FaceFile& file) {
    bool symbol = false;
    // The FT_Face may be shared with other fonts of the same file, so each acquire has to be
    // paired with a release, also on the failure path below.
    FT_Face face = ftshared_acquire(file.path, file.index, &symbol);
    if (!face) return false;
    FT_Size size = nullptr;
    // Each font owns a size object, because fonts sharing one face need different pixel sizes.
    if (FT_New_Size(face, &size)) {
        ftshared_release(face);
        return false;
    }
    // FT_Set_Pixel_Sizes changes the active size of the face, so this font's own must be active
    // before the caller sets it.
    FT_Activate_Size(size);
    f.ft = face;
    f.size = size;
    f.family = file.family.empty() && face->family_name ? face->family_name : file.family;
    f.path = file.path;
    f.synth_bold = file.synth_bold;
    f.synth_italic = file.synth_italic;
    f.symbol_cmap = symbol;
    return true;
}

// The built-in metric set: proportions of a common sans face, every
// character as wide as the average, no glyphs.
void ftface_fallback(FtFont& f) {
    DesignMetrics d;
    d.upem = 2048;
    // The hhea and win values are the same here, so the whole gap of 67 counts as external
    // leading.
    d.win_ascent = d.hhea_ascent = 1854;
    d.win_descent = 434;
    d.hhea_descent = -434;
    d.hhea_gap = 67;
    d.avg_width = 904;
    d.max_advance = 2048;
    f.fallback = true;
    f.family.clear();
    f.path.clear();
    ftface_size(f, d);
    ftface_common_metrics(f);
    f.tm.tmExternalLeading = static_cast<LONG>(ft_muldiv_round(67, f.ppem, 2048));
    f.tm.tmAveCharWidth = static_cast<LONG>(ft_muldiv_round(904, f.xppem, 2048));
    if (f.tm.tmAveCharWidth < 1) f.tm.tmAveCharWidth = 1;
    f.tm.tmMaxCharWidth = static_cast<LONG>(ft_muldiv_round(2048, f.xppem, 2048));
    // With no face to ask, pitch and family come from the alias or else from the LOGFONT itself.
    BYTE pf = f.choice.pitch_family ? f.choice.pitch_family : f.lf.lfPitchAndFamily;
    f.tm.tmPitchAndFamily = static_cast<BYTE>((pf & 0xF0) | ((pf & 3) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH));
    f.tm.tmCharSet = ftface_charset(f);
    f.codepage = cp_from_charset(f.tm.tmCharSet);
    // Clears outline values, since there is no outline to describe. The bars below come from the
    // cell instead: ascent 13 and descent 3 give an underline at row 1 and a strike-out at row -4.
    f.otm = OUTLINETEXTMETRICA{};
    f.decor = FtDecorations{std::max(1, f.tm.tmDescent / 2), 1, -(f.tm.tmAscent / 3), 1};
    std::fprintf(stderr, "runl6w32: no usable font file for \"%s\": text is measured with built-in metrics and not drawn\n",
                 f.face.c_str());
}

}  // namespace

FT_Library ftlib_get() {
    if (!g_lib && !g_lib_failed && FT_Init_FreeType(&g_lib)) {
        g_lib = nullptr;
        g_lib_failed = true;
    }
    return g_lib;
}

// FreeType frees its remaining faces and sizes here, so fonts must be unloaded first. Clearing the
// failure flag lets a later ftlib_get try again.
void ftlib_done() {
    if (g_lib) FT_Done_FreeType(g_lib);
    g_lib = nullptr;
    g_lib_failed = false;
}

bool ftface_load_file(FtFont& f, const FaceFile& file) {
    f.byte_width.fill(-1);
    if (!ftface_open_file(f, file)) return false;
    DesignMetrics d = ftface_design(f.ft);
    ftface_size(f, d);
    // Can still refuse a face that opened; unloading then returns the face and its size, so the
    // next candidate can be tried.
    if (FT_Set_Pixel_Sizes(f.ft, static_cast<FT_UInt>(f.xppem), static_cast<FT_UInt>(f.ppem))) {
        ftface_unload(f);
        return false;
    }
    f.fallback = false;
    // About a 24th of the em, rounded, and at least one pixel: ppem 16 gives 1, ppem 36 gives 2.
    // It is set before the text metrics, which add it to the maximum width.
    f.bold_px = f.synth_bold ? std::max(1, (f.ppem + 12) / 24) : 0;
    ftface_common_metrics(f);
    ftface_text_metrics(f, d);
    f.tm.tmCharSet = ftface_charset(f);
    // Follows the character set just decided, so text is read in the code page that the metrics
    // report.
    f.codepage = cp_from_charset(f.tm.tmCharSet);
    ftface_outline_metrics(f, d);
    ftface_decorations(f);
    if (f.tm.tmAveCharWidth < 1) f.tm.tmAveCharWidth = 1;
    return true;
}

void ftface_load_fallback(FtFont& f) {
    f.byte_width.fill(-1);
    ftface_fallback(f);
}

void ftface_load(FtFont& f, const std::vector<FaceFile>& files) {
    for (const FaceFile& file : files)
        if (ftface_load_file(f, file)) return;
    ftface_load_fallback(f);
}

// Harmless on a fallback font or when called twice, because the face pointer is null then.
void ftface_unload(FtFont& f) {
    if (f.ft) {
        // The size belongs to the face, so it goes while this font still holds its reference to
        // that face.
        FT_Done_Size(f.size);
        ftshared_release(f.ft);
    }
    f.ft = nullptr;
    f.size = nullptr;
    f.glyphs.clear();
    f.dbcs_width.clear();
    f.byte_width.fill(-1);
}

BYTE ftface_pitch_family(FT_Face face) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    bool fixed = FT_IS_FIXED_WIDTH(face) || (post && post->isFixedPitch);
    BYTE family = FF_DONTCARE;
    if (os2 && os2->version != 0xFFFF) {
        const FT_Byte* p = os2->panose;
        // The high byte of sFamilyClass is the class; it decides only where the PANOSE bytes do
        // not.
        int cls = os2->sFamilyClass >> 8;
        // In PANOSE, family type 2 is Latin text and proportion 9 is monospaced, which counts even
        // if the post table does not say so.
        if (p[0] == 2 && p[3] == 9) fixed = true;
        // Fixed pitch wins over the serif style. Otherwise bytes starting 2, 11, 6, 4 give
        // FF_SWISS with VARIABLE_PITCH, 0x22.
        if (fixed) family = FF_MODERN;
        else if (p[0] == 3) family = FF_SCRIPT;
        else if (p[0] == 4 || p[0] == 5) family = FF_DECORATIVE;
        else if (p[0] == 2 && p[1] >= 11 && p[1] <= 13) family = FF_SWISS;
        else if (p[0] == 2 && p[1] >= 2) family = FF_ROMAN;
        else if (cls == 8) family = FF_SWISS;
        else if (cls >= 1 && cls <= 7) family = FF_ROMAN;
        else if (cls == 10) family = FF_SCRIPT;
        else if (cls == 12) family = FF_DECORATIVE;
    } else if (fixed) {
        family = FF_MODERN;
    }
    return static_cast<BYTE>(family | (fixed ? FIXED_PITCH : VARIABLE_PITCH));
}

BYTE ftface_natural_charset(FT_Face face) {
    // Looks through all charmaps, not just the selected one, so a symbol map decides even when a
    // Unicode map is active.
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) return SYMBOL_CHARSET;
    // The kana test passes a Unicode code point, which means something only while a Unicode
    // charmap is selected.
    if (face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE) {
        // A face with kana is a Japanese face.
        if (FT_Get_Char_Index(face, 0x3042)) return SHIFTJIS_CHARSET;
    }
    return ANSI_CHARSET;
}

}  // namespace pf
