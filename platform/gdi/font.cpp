// Font objects: LOGFONTs in the graphics object table, each made into an
// engine font on first use; the stock fonts; metrics, extents and widths of
// the font selected in a DC; font enumeration.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/textpriv.h"

namespace pf::gdi {

namespace {

// The payload of a font object.
struct GdiFont {
    LOGFONTA lf;
    FontId id = 0;   // made on first use: creating a font object costs nothing
};

// The object table calls this when a font object goes. A font that was never used has id 0 and
// holds no engine font to release.
void font_destroy(void* p) {
    auto* f = static_cast<GdiFont*>(p);
    if (f->id) ft_font_release(f->id);
    delete f;
}

// The table owns the payload once gdi_add_object succeeds. When it returns 0 the payload is still
// ours and is freed here.
HFONT font_add(const LOGFONTA& lf) {
    auto* f = new GdiFont{lf, 0};
    // A caller's face name may fill the whole array without a terminator.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    HFONT h = gdi_add_object(OBJ_FONT, f, font_destroy);
    if (!h) delete f;
    return h;
}

struct StockFont {
    int index;
    LONG height;
    LONG weight;
    BYTE charset;
    BYTE pitch_family;
    const char* face;
};

// The platform's stock fonts, with the faces that the alias table maps.
constexpr StockFont kStock[] = {
    {SYSTEM_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "System"},
    {DEVICE_DEFAULT_FONT, 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "System"},
    {ANSI_VAR_FONT, 13, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"},
    {DEFAULT_GUI_FONT, -11, FW_NORMAL, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg"},
    {ANSI_FIXED_FONT, 13, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier"},
    {OEM_FIXED_FONT, 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal"},
    {SYSTEM_FIXED_FONT, 16, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Fixedsys"},
};

void font_ensure_stock();

GdiFont* font_payload(HFONT h) { return static_cast<GdiFont*>(gdi_object_payload(h, OBJ_FONT)); }

// A null payload gives 0. An acquire that fails leaves id at 0, so the next use tries again.
FontId font_made(GdiFont* f) {
    if (f && !f->id) f->id = ft_font_acquire(f->lf);
    return f ? f->id : 0;
}

// A DC whose selected handle is no longer a font falls back to the system font. The stock fonts
// must be in place first, or that fallback could find nothing after a table reset.
GdiFont* font_selected(HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc) return nullptr;
    font_ensure_stock();
    GdiFont* f = font_payload(dc->st.font);
    return f ? f : font_payload(GetStockObject(SYSTEM_FONT));
}

// The stock fonts' payloads are kept here rather than on the heap: they
// live as long as the program, and a reset of the object table only drops
// their engine fonts.
GdiFont g_stock[std::size(kStock)];

// The payload lies in g_stock, so it must not be deleted. The id is cleared so that a released
// engine font is not used again.
void stock_destroy(void* p) {
    auto* f = static_cast<GdiFont*>(p);
    if (f->id) ft_font_release(f->id);
    f->id = 0;
}

// Stock fonts are made when the program starts, and again by the first
// font call after the object table was reset.
void font_ensure_stock() {
    // The system font answers for the whole set, since the loop below sets all of them in one go.
    if (GetStockObject(SYSTEM_FONT)) return;
    for (size_t i = 0; i < std::size(kStock); ++i) {
        const StockFont& s = kStock[i];
        GdiFont& f = g_stock[i];
        // The fresh value zeroes the face name, so copying at most LF_FACESIZE - 1 characters
        // leaves it terminated.
        f = GdiFont{};
        f.lf.lfHeight = s.height;
        f.lf.lfWeight = s.weight;
        f.lf.lfCharSet = s.charset;
        f.lf.lfPitchAndFamily = s.pitch_family;
        std::strncpy(f.lf.lfFaceName, s.face, LF_FACESIZE - 1);
        gdi_set_stock_object(s.index, gdi_add_object(OBJ_FONT, &f, stock_destroy));
    }
}

// This runs during static initialization and must stay below g_stock, which has to be constructed
// before it is filled.
[[maybe_unused]] const bool g_stock_at_start = (font_ensure_stock(), true);

}  // namespace

// A null out asks for the size needed. A buffer smaller than a LOGFONTA gets nothing and the
// result is 0.
int font_get_object(void* payload, int size, void* out) {
    auto* f = static_cast<GdiFont*>(payload);
    if (!f) return 0;
    const int n = static_cast<int>(sizeof(LOGFONTA));
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, &f->lf, sizeof(LOGFONTA));
    return n;
}

// The font belongs to the font object, so callers do not release it. The result is 0 when the DC
// is invalid or no engine font can be made.
FontId font_of_dc(HDC hdc) { return font_made(font_selected(hdc)); }

namespace {

// A length of the LOGFONT (its sign kept: it tells cell from em height)
// taken to device pixels by num / den, rounded, at least 1.
LONG scaled_length(int64_t v, int64_t num, int64_t den) {
    const int64_t n = num < 0 ? -num : num, d = den < 0 ? -den : den;
    const int64_t a = v < 0 ? -v : v;
    // Adding d / 2 rounds to nearest: v = -12 with num 3 and den 2 gives (36 + 1) / 2 = 18,
    // returned as -18. A zero den leaves the length unscaled. A zero v would come out as 1, so
    // callers deal with zero beforehand.
    const int64_t s = std::clamp<int64_t>(d ? (a * n + d / 2) / d : a, 1, int64_t{1} << 20);
    return static_cast<LONG>(v < 0 ? -s : s);
}

}  // namespace

// Gives the selected font scaled by the DC's mapping. When *acquired comes back true the caller
// holds a reference of its own and must release it; otherwise the font belongs to the font object.
FontId font_for_drawing(HDC hdc, bool* acquired) {
    *acquired = false;
    GdiFont* f = font_selected(hdc);
    const FontId id = font_made(f);
    Dc* dc = dc_get(hdc);
    if (!id || !dc || dc->st.mapmode == MM_TEXT) return id;
    const DcState& s = dc->st;
    LOGFONTA lf = f->lf;
    // A height of 0 means the default height, which has to be put in before scaling.
    lf.lfHeight = scaled_length(lf.lfHeight ? lf.lfHeight : FT_DEFAULT_CELL_HEIGHT, s.vpext.cy, s.winext.cy);
    int64_t width = lf.lfWidth;
    // The horizontal and vertical scales are compared by cross-multiplying, without division. With
    // a viewport of 2 by 1 and a window of 1 by 1, ax is 2 and ay is 1, so the text must be
    // stretched.
    const int64_t ax = int64_t{std::abs(s.vpext.cx)} * std::abs(s.winext.cy);
    const int64_t ay = int64_t{std::abs(s.vpext.cy)} * std::abs(s.winext.cx);
    TEXTMETRICA tm;
    // A width of 0 lets the engine choose one to suit the height, which is right while both scales
    // agree. When they differ, the average width of the unscaled font is the starting point for an
    // explicit width.
    if (!width && ax != ay && ft_get_text_metrics(id, &tm) == 0) width = tm.tmAveCharWidth;
    if (width) lf.lfWidth = scaled_length(width, s.vpext.cx, s.winext.cx);
    // Nothing changed, so the font object's own engine font serves and no reference is taken.
    if (lf.lfHeight == f->lf.lfHeight && lf.lfWidth == f->lf.lfWidth) return id;
    const FontId scaled = ft_font_acquire(lf);
    // Without a scaled font the text is still drawn, with the unscaled one.
    if (!scaled) return id;
    *acquired = true;
    return scaled;
}

bool font_logfont_of_dc(HDC hdc, LOGFONTA* out) {
    GdiFont* f = font_selected(hdc);
    if (!f || !out) return false;
    *out = f->lf;
    return true;
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

HFONT CreateFontIndirect(const LOGFONTA* lf) {
    if (!lf) return 0;
    font_ensure_stock();
    return font_add(*lf);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                 DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // LOGFONTA keeps these settings as single bytes, so the low byte of each argument is what
    // counts.
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeout);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRICA* out) {
    FontId id = font_of_dc(hdc);
    // The engine's metric calls return 0 for success, hence the comparison here and in the
    // functions below.
    return id && out && ft_get_text_metrics(id, out) == 0;
}

UINT GetOutlineTextMetrics(HDC hdc, UINT size, OUTLINETEXTMETRICA* out) {
    FontId id = font_of_dc(hdc);
    OUTLINETEXTMETRICA otm;
    if (!id || ft_get_outline_metrics(id, &otm) != 0) return 0;
    // A null out is a query for the size needed.
    if (!out) return otm.otmSize;
    if (size < sizeof(OUTLINETEXTMETRICA)) return 0;
    *out = otm;
    return static_cast<UINT>(sizeof(OUTLINETEXTMETRICA));
}

int GetTextFace(HDC hdc, int size, char* out) {
    FontId id = font_of_dc(hdc);
    if (!id) return 0;
    const std::string face = ft_font_face(id);
    // The size query counts the terminator but the copy below does not: "Arial" gives 6 here,
    // while a buffer of 4 receives "Ari" and returns 3.
    if (!out) return static_cast<int>(face.size()) + 1;
    if (size <= 0) return 0;
    const size_t n = std::min(face.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, face.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int len, SIZE* out) {
    Dc* dc = dc_get(hdc);
    FontId id = font_of_dc(hdc);
    if (!dc || !id || !out || len < 0) return FALSE;
    return ft_text_extent(id, text, len, dc->st.charextra, out) == 0;
}

BOOL GetTextExtentPoint(HDC hdc, const char* text, int len, SIZE* out) {
    return GetTextExtentPoint32(hdc, text, len, out);
}

// Walks the text character by character in the font's code page, so fit and dx count characters,
// not bytes. A double-byte character takes one entry in dx.
BOOL GetTextExtentExPoint(HDC hdc, const char* text, int len, int max_extent, int* fit, int* dx,
                          SIZE* out) {
    Dc* dc = dc_get(hdc);
    FontId id = font_of_dc(hdc);
    if (!dc || !id || !out || len < 0 || (len > 0 && !text)) return FALSE;
    const UINT cp = ft_font_codepage(id);
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t x = 0;
    int count = 0, fitted = 0, pos = 0;
    while (pos < len) {
        UINT code = 0;
        int n = cp_next_char(cp, s + pos, len - pos, &code, nullptr);
        if (n <= 0) break;
        x += ft_char_width(id, code) + dc->st.charextra;
        // Comparing fitted with count keeps the fit to an unbroken run from the start, even if a
        // negative character extra brings x back under the limit. With three characters 10 wide
        // and a limit of 25, x runs 10, 20, 30 and fitted stops at 2.
        if (x <= max_extent && fitted == count) ++fitted;
        // Running totals are stored for characters past max_extent too, so dx needs room for the
        // whole text.
        if (dx) dx[count] = static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
        ++count;
        pos += n;
    }
    if (fit) *fit = fitted;
    // The extent returned is that of the whole text, not of the part that fits.
    return ft_text_extent(id, text, len, dc->st.charextra, out) == 0;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, int32_t* out) {
    FontId id = font_of_dc(hdc);
    return id && ft_get_char_widths(id, first, last, out) == 0;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int32_t* out) { return GetCharWidth32(hdc, first, last, out); }

BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, ABC* out) {
    FontId id = font_of_dc(hdc);
    return id && ft_get_char_abc(id, first, last, out) == 0;
}

namespace {

// Each face answering to `name`, at the default cell height.
int font_enum(const char* name, FONTENUMPROC proc, LPARAM lp) {
    if (!proc) return 0;
    font_ensure_stock();
    std::vector<FaceInfo> faces;
    face_enum(name, &faces);
    // The result is the callback's last return value, or 1 when no face answers to the name.
    int result = 1;
    for (const FaceInfo& info : faces) {
        LOGFONTA lf;
        lf.lfHeight = FT_DEFAULT_CELL_HEIGHT;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = info.charset;
        lf.lfPitchAndFamily = info.pitch_family;
        std::strncpy(lf.lfFaceName, info.name.c_str(), LF_FACESIZE - 1);
        TEXTMETRICA tm;
        FontId id = ft_font_acquire(lf);
        if (id) {
            ft_get_text_metrics(id, &tm);
            // The font is needed just for its metrics and is released before the callback runs.
            ft_font_release(id);
        }
        tm.tmCharSet = info.charset;
        result = proc(&lf, &tm, info.font_type, lp);
        // A callback ends the enumeration by returning 0.
        if (result == 0) break;
    }
    return result;
}

}  // namespace

int EnumFonts(HDC hdc, const char* face, FONTENUMPROC proc, LPARAM lp) {
    // A null DC is accepted, since the DC plays no part in choosing faces. A DC that is given must
    // be valid.
    if (hdc && !dc_get(hdc)) return 0;
    return font_enum(face, proc, lp);
}

int EnumFontFamilies(HDC hdc, const char* family, FONTENUMPROC proc, LPARAM lp) {
    return EnumFonts(hdc, family, proc, lp);
}

}  // namespace pf
