// Font records: sizes, faces, measuring on the display, GDI fonts.
#include "present/font.h"

#include <algorithm>
#include <cstring>

#include "present/fmap.h"
#include "present/fname.h"
#include "shell/str.h"

using namespace pf;

namespace {

// The display's information context: a memory DC on the screen.
struct DisplayDc {
    // CreateCompatibleDC(0) can fail, so every user of this struct tests dc before drawing on it
    // or measuring with it.
    HDC dc = CreateCompatibleDC(0);
    ~DisplayDc() {
        if (dc) DeleteDC(dc);
    }
};

// Carries the wanted face into the EnumFonts callback through its LPARAM and the answer back out.
// Charset and pitch stay 0 until a font matches.
struct FaceLookup {
    const char* face;
    bool found = false;
    uint8_t charset = 0, pitch = 0;
};

// Returning 1 continues the enumeration and 0 ends it, so the first font whose own face name
// equals the wanted one, ignoring case, decides the charset and pitch.
int take_face(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD, LPARAM lp) {
    FaceLookup* f = reinterpret_cast<FaceLookup*>(lp);
    if (str_compare_bytes_nocase(lf->lfFaceName, f->face) != 0) return 1;
    f->found = true;
    f->charset = tm->tmCharSet;
    f->pitch = lf->lfPitchAndFamily;
    return 0;
}

// Charset and pitch come from the record's metrics, so font_record_refresh has to store them
// before it measures. Weight is a parameter because measuring uses normal weight while font_create
// follows the style.
LOGFONTA record_logfont(const FontRecord* r, LONG weight) {
    LOGFONTA lf;
    lf.lfHeight = r->metrics.height;
    lf.lfWeight = weight;
    lf.lfCharSet = r->metrics.charset;
    lf.lfPitchAndFamily = r->metrics.pitch_family;
    str_copy(lf.lfFaceName, r->face, sizeof lf.lfFaceName);
    return lf;
}

// Leaves height, measured, truetype and scalable alone: tm_height is the full cell height, not the
// LOGFONT height that the record asks for.
void take_text_metrics(const TEXTMETRICA& tm, FontMetrics* m) {
    m->tm_height = static_cast<int16_t>(tm.tmHeight);
    m->ascent = static_cast<int16_t>(tm.tmAscent);
    m->descent = static_cast<int16_t>(tm.tmDescent);
    m->internal_leading = static_cast<int16_t>(tm.tmInternalLeading);
    m->external_leading = static_cast<int16_t>(tm.tmExternalLeading);
    m->max_char_width = static_cast<int16_t>(tm.tmMaxCharWidth);
    m->pitch_family = tm.tmPitchAndFamily;
    m->charset = tm.tmCharSet;
    m->overhang = static_cast<int16_t>(tm.tmOverhang);
}

// Whether the face at 36 pixels is TrueType: a bitmap font at one size may
// still scale.
bool truetype_at_36(HDC dc, const LOGFONTA& base) {
    LOGFONTA lf = base;
    lf.lfHeight = -36;
    HFONT f = CreateFontIndirect(&lf);
    if (!f) return false;
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICA tm;
    bool tt = GetTextMetrics(dc, &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE);
    // The caller's font goes back into the DC before the probe font is deleted, since GDI does not
    // delete a font that is still selected.
    SelectObject(dc, old);
    DeleteObject(f);
    return tt;
}

// Expects the font made from lf to be selected in dc already. A TrueType font needs its outline
// metrics too, and a failure there fails the whole measurement.
bool measure_selected(HDC dc, const LOGFONTA& lf, FontMetrics* m) {
    TEXTMETRICA tm;
    if (!GetTextMetrics(dc, &tm)) return false;
    if (tm.tmPitchAndFamily & TMPF_TRUETYPE) {
        OUTLINETEXTMETRICA otm;
        if (!GetOutlineTextMetrics(dc, sizeof otm, &otm)) return false;
        take_text_metrics(otm.otmTextMetrics, m);
        m->otm_size = static_cast<int16_t>(otm.otmSize);
        m->otm_box_bottom = static_cast<int16_t>(otm.otmrcFontBox.bottom);
        m->otm_mac_ascent = static_cast<int16_t>(otm.otmMacAscent);
        m->otm_mac_descent = static_cast<int16_t>(otm.otmMacDescent);
        m->truetype = m->scalable = 1;
        return true;
    }
    take_text_metrics(tm, m);
    m->truetype = 0;
    // The probe looks at the same face and attributes at another height. The otm fields keep the
    // zeros the caller started with.
    m->scalable = truetype_at_36(dc, lf) ? 1 : 0;
    return true;
}

// The height for a size in points: -pixels, no taller than -16384.
int16_t height_of_points(int points) {
    // A size of zero or less gives -1, the mark for an unknown height. 12 points give 16 pixels
    // and so -16; from 12288 points on, the result stays at -16384.
    if (points <= 0) return -1;
    int px = font_pixels_from_points(points);
    return px > 16383 ? FONT_MAX_HEIGHT : static_cast<int16_t>(-px);
}

// A record without a height takes its size from the font map: the face's
// other-platform name mapped to this platform at the record's size.
void size_from_map(FontRecord* r, uint16_t font_name_id) {
    if (font_name_id && fmap_is_loaded()) {
        char other[FONT_FACE_SIZE], mapped[FONT_FACE_SIZE];
        fname_get(font_name_id, FNAME_OTHER, other, sizeof other);
        int size = r->points, charmap = 0;
        // Only the size is taken from the mapping; the mapped name and character map are dropped.
        // Without a mapping the record's own points decide the height.
        if (other[0] && fmap_map_font(mapped, sizeof mapped, &size, &charmap, FMAP_WIN, other, r->points, FMAP_MAC))
            r->points = static_cast<int16_t>(size);
        r->metrics.height = height_of_points(r->points);
    }
    // Without a font-name id or a loaded map the height becomes -1, so a refreshed record never
    // keeps height 0.
    if (r->metrics.height == 0) r->metrics.height = -1;
}

}  // namespace

// ---- points and pixels ----

int font_points_from_pixels(int pixels) { return static_cast<int>(((static_cast<int64_t>(pixels) << 14) * 3 + 0x8000) >> 16); }
// 87381 / 65536 is just above 4/3, so 10 points (13.33) give 13 pixels and 11 points (14.67) give
// 15.
int font_pixels_from_points(int points) { return static_cast<int>((static_cast<int64_t>(points) * 87381 + 0x8000) >> 16); }
// Cell height less internal leading is the character height: 19 - 3 = 16 pixels, or 12 points.
int font_points_of_metrics(const FontMetrics* m) { return font_points_from_pixels(m->tm_height - m->internal_leading); }

// ---- records ----

void font_record_init(FontRecord* r) {
    *r = FontRecord{};
    r->flags = FONT_FLAG_CREATED;
}

// A new face makes the old metrics wrong, so the reset measures again at the height already set.
void font_record_set_face(FontRecord* r, const char* name) {
    str_copy(r->face, name ? name : "", FONT_FACE_SIZE);
    font_record_reset(r);
}

// Height and points are both set before the reset, because the reset measures at the new height.
// Sizes 12 and -16 both end as height -16 and 12 points.
void font_record_set_size(FontRecord* r, int size) {
    if (size > 0) {
        int px = font_pixels_from_points(size);
        r->metrics.height = px > 16384 ? FONT_MAX_HEIGHT : static_cast<int16_t>(-px);
        r->points = static_cast<int16_t>(std::min(size, 32767));
    } else if (size < 0) {
        r->metrics.height = static_cast<int16_t>(std::max(size, -32768));
        r->points = static_cast<int16_t>(std::min(font_points_from_pixels(-size), 16384));
    } else {
        r->metrics.height = 0;
        r->points = 0;
    }
    font_record_reset(r);
}

void font_record_set_style(FontRecord* r, uint16_t style) { r->style = style; }

// Works the points out from the metrics once and keeps them. With height -1 the metrics describe
// no chosen size, so the answer stays 0.
int font_record_points(FontRecord* r) {
    if (r->points == 0 && r->metrics.height != -1)
        r->points = static_cast<int16_t>(font_points_of_metrics(&r->metrics));
    return r->points;
}

// Refreshes with font-name id 0, so the font map is not consulted and a height of 0 turns into -1.
void font_record_reset(FontRecord* r) {
    r->pixel_size = 0;
    r->cleared = 0;
    font_record_refresh(r, 0);
}

// Brings the metrics up to date for the record's face and height. Charset and pitch go in first
// because the measuring font is built from them.
void font_record_refresh(FontRecord* r, uint16_t font_name_id) {
    uint8_t charset = 0, pitch = 0;
    font_face_charset(r->face, &charset, &pitch);
    r->metrics.charset = charset;
    r->metrics.pitch_family = pitch;
    if (r->metrics.height == 0) size_from_map(r, font_name_id);
    FontMetrics m;
    // Measuring goes into a local copy, so on failure the record keeps its earlier metrics apart
    // from charset, pitch and a height filled in above.
    if (!font_measure(r, &m)) return;
    // GDI may have picked a substitute font, so the values looked up for the face replace the
    // measured ones.
    m.pitch_family = pitch;
    m.charset = charset;
    r->metrics = m;
}

namespace {
// An explicit set wins over the record's flag. A set other than 0, 1 or 2 passes through, and the
// accessors below answer 0 for it.
int pick_set(const FontRecord* r, int set) { return set ? set : (r->flags & FONT_FLAG_PIXELS) ? 2 : 1; }
}  // namespace

int font_record_ascent(const FontRecord* r, int set) {
    set = pick_set(r, set);
    return set == 1 ? r->metrics.ascent : set == 2 ? r->px_ascent : 0;
}
int font_record_descent(const FontRecord* r, int set) {
    set = pick_set(r, set);
    return set == 1 ? r->metrics.descent : set == 2 ? r->px_descent : 0;
}
int font_record_leading(const FontRecord* r, int set) {
    set = pick_set(r, set);
    return set == 1 ? r->metrics.external_leading : set == 2 ? r->px_leading : 0;
}
int font_record_line_height(const FontRecord* r, int set) {
    return font_record_leading(r, set) + font_record_ascent(r, set) + font_record_descent(r, set);
}

// ---- faces and measuring ----

int font_face_charset(const char* face, uint8_t* charset, uint8_t* pitch_family) {
    // Null and empty faces skip the enumeration and count as not found. Without a DC both outputs
    // are 0.
    DisplayDc ic;
    FaceLookup f{face ? face : ""};
    if (ic.dc && f.face[0]) EnumFonts(ic.dc, f.face, take_face, reinterpret_cast<LPARAM>(&f));
    // The fallback reads the font a new DC starts with. The result is still 0, so callers can tell
    // it from a match.
    if (!f.found && ic.dc) {
        TEXTMETRICA tm;
        if (GetTextMetrics(ic.dc, &tm)) {
            f.charset = tm.tmCharSet;
            f.pitch = tm.tmPitchAndFamily;
        }
    }
    if (charset) *charset = f.charset;
    if (pitch_family) *pitch_family = f.pitch;
    return f.found ? 1 : 0;
}

int font_face_exists(const char* face) { return font_face_charset(face, nullptr, nullptr); }

// Measures at normal weight without italic or underline, so the record's style has no effect on
// its metrics.
int font_measure(const FontRecord* r, FontMetrics* out) {
    DisplayDc ic;
    if (!ic.dc) return 0;
    LOGFONTA lf = record_logfont(r, FW_NORMAL);
    HFONT f = CreateFontIndirect(&lf);
    if (!f) return 0;
    HGDIOBJ old = SelectObject(ic.dc, f);
    FontMetrics m;
    // GetTextMetrics does not report the requested height, so it is carried over from the record.
    m.height = r->metrics.height;
    bool ok = measure_selected(ic.dc, lf, &m);
    SelectObject(ic.dc, old);
    DeleteObject(f);
    if (!ok) return 0;
    m.measured = 1;
    *out = m;
    return 1;
}

// ---- GDI fonts ----

int font_create(const FontRecord* r, FontEntry* out) {
    *out = FontEntry{};
    LONG weight = FW_NORMAL;
    if (r->style & 1) {
        // The System face, and its @ form for vertical writing, asks for FW_HEAVY where other bold
        // faces ask for FW_BOLD.
        bool system = str_compare_bytes_nocase(r->face, "System") == 0 || str_compare_bytes_nocase(r->face, "@System") == 0;
        weight = system ? FW_HEAVY : FW_BOLD;
    }
    LOGFONTA lf = record_logfont(r, weight);
    lf.lfItalic = (r->style & 2) ? 1 : 0;
    lf.lfUnderline = (r->style & 4) ? 1 : 0;
    out->font = CreateFontIndirect(&lf);
    out->owned = out->font ? 1 : 0;
    if (!out->font) out->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // The metrics are the record's, not those of the new font, so they stay the same when the
    // stock font stands in.
    out->ascent = r->metrics.ascent;
    out->descent = r->metrics.descent;
    out->max_width = r->metrics.max_char_width;
    out->leading = r->metrics.external_leading;
    return out->font ? 1 : 0;
}

// Deletes only an owned font and clears both fields, so a second release does nothing.
void font_release(FontEntry* e) {
    if (e->owned && e->font) DeleteObject(e->font);
    e->font = 0;
    e->owned = 0;
}

// `previous` does not own its font; the caller selects it back when done. Baseline alignment makes
// the y of later text calls the baseline, and both DC modes stay set afterwards.
void font_select(FontEntry* previous, HDC dc, HFONT font) {
    *previous = FontEntry{};
    previous->font = static_cast<HFONT>(SelectObject(dc, font));
    SetTextAlign(dc, TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
}

// Leaves `out` as it was on failure, and never touches its font or ownership.
void font_get_dc_metrics(HDC dc, FontEntry* out) {
    TEXTMETRICA tm;
    if (!GetTextMetrics(dc, &tm)) return;
    out->ascent = tm.tmAscent;
    out->descent = tm.tmDescent;
    out->max_width = tm.tmMaxCharWidth;
    out->leading = tm.tmExternalLeading;
    out->line_height = tm.tmHeight + tm.tmExternalLeading;
}

void font_copy_metrics(const FontEntry* e, int32_t out[5]) {
    out[0] = e->ascent;
    out[1] = e->descent;
    out[2] = e->max_width;
    out[3] = e->leading;
    out[4] = e->line_height;
}

int font_text_out(HDC dc, int x, int y, const char* text, int length) { return TextOut(dc, x, y, text, length) ? 1 : 0; }

// An empty text also measures 0, so 0 alone does not prove a failure.
int font_text_width(HDC dc, const char* text, int length) {
    SIZE s{};
    return GetTextExtentPoint32(dc, text, length, &s) ? s.cx : 0;
}

int font_extent_x(HDC dc, const char* text, int length) { return font_text_width(dc, text, length); }
