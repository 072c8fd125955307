// Palettes, the simulated display depth and its system palette, device
// capabilities, and stock system-colour brushes.
#include <cstring>
#include <unordered_map>

#include "platform/gdi/priv.h"

namespace pf::gdi {

// The simulated display's depth (see gdi_set_display_depth).
constinit int g_display_depth = 32;

Surface& wdc_screen();   // wdc.cpp

namespace {

// The 20 static colours of a palette display: 10 at each end.
constexpr PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// The only candidates at display depth 4. All sixteen are in play, so display_quantise passes no
// used table with them.
constexpr PALETTEENTRY kVga[16] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},   {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},   {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};

// State of the one simulated palette display. sys holds the 256 slot colours, and used marks the
// slots that matching may pick. The nearest map is derived from both, so code that changes either
// must also clear it, or display_quantise keeps answering from old colours.
struct Display {
    UINT use = SYSPAL_STATIC;
    PALETTEENTRY sys[256];
    bool used[256];
    std::unordered_map<uint32_t, uint32_t> nearest;   // pixel -> quantised pixel
    Display() { reset_sys(); }
    bool reserved(int i) const {
        // With SYSPAL_STATIC, slots 0 to 9 and 246 to 255 are closed to realisation. Otherwise
        // only 0 and 255 are, which frees 18 more.
        return use == SYSPAL_STATIC ? (i < 10 || i >= 246) : (i == 0 || i == 255);
    }
    // Leaves `use` as it is; pal_reset sets that itself.
    void reset_sys() {
        for (int i = 0; i < 256; ++i) {
            sys[i] = PALETTEENTRY{};
            used[i] = false;
        }
        for (int i = 0; i < 10; ++i) {
            sys[i] = kStatic[i];
            // The second half of kStatic goes to the top end, so kStatic[19], white, lands in slot
            // 255.
            sys[246 + i] = kStatic[10 + i];
            used[i] = used[246 + i] = true;
        }
        nearest.clear();
    }
};

Display& disp() {
    static Display d;
    return d;
}

// Squared distance is enough for ordering, so no root is taken. The largest result, 3 * 255 * 255
// = 195075, fits an int. The entry's flags play no part.
int dist(const PALETTEENTRY& e, COLORREF c) {
    int dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
    return dr * dr + dg * dg + db * db;
}

uint32_t pixel_of(const PALETTEENTRY& e) {
    return pixel_from_colorref(RGB(e.peRed, e.peGreen, e.peBlue));
}

// A null `used` makes every entry a candidate. The strict comparison lets the lowest index win a
// tie, and with no candidate at all px comes back unchanged.
uint32_t nearest_of(const PALETTEENTRY* e, int n, const bool* used, uint32_t px) {
    COLORREF c = colorref_from_pixel(px);
    int best = -1, bd = 0;
    for (int i = 0; i < n; ++i) {
        if (used && !used[i]) continue;
        int d = dist(e[i], c);
        if (best < 0 || d < bd) { best = i; bd = d; }
    }
    return best < 0 ? px : pixel_of(e[best]);
}

// Cuts an 8-bit channel to its top `bits` bits and refills the low ones with the highest of those,
// so that full intensity stays full. For 5 bits, 255 becomes 31, then 248 | 7 = 255, and 200
// becomes 25, then 200 | 6 = 206. The second shift needs bits to be at least 4.
uint8_t expand(uint32_t v, int bits) {
    v >>= 8 - bits;
    return static_cast<uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

}  // namespace

const PALETTEENTRY* static_colors() { return kStatic; }

const std::vector<PALETTEENTRY>& static_palette() {
    static const std::vector<PALETTEENTRY> v(kStatic, kStatic + 20);
    return v;
}

// Returns the same static object on each call, refreshed in place when the system palette has
// changed. A reference kept from an earlier call therefore shows new colours after the next one.
const PixFmt& display_palette_format() {
    static PixFmt f = [] {
        PixFmt p;
        p.bpp = 8;
        p.surface8 = true;
        p.fill = 0xFF000000u;
        return p;
    }();
    std::vector<uint32_t> now(256);
    // The top byte is dropped because pixel loads look colours up in index_of by their low 24
    // bits.
    for (int i = 0; i < 256; ++i) now[i] = pixel_of(disp().sys[i]) & 0xFFFFFFu;
    if (now != f.colors) {   // realised: the lookup follows the system palette
        f.colors = std::move(now);
        f.index_of.clear();
        // Runs downwards so that the lowest slot is written last and wins for a repeated colour.
        // Unused slots are black like slot 0, and black must map to 0, not to one of them.
        for (int i = 255; i >= 0; --i) f.index_of[f.colors[i]] = static_cast<uint8_t>(i);
    }
    return f;
}

uint32_t display_quantise(uint32_t px) {
    Display& d = disp();
    switch (g_display_depth) {
    case 1: {
        // Black or white by the channel sum, split at the middle of 0 to 765: grey 128 gives 384
        // and turns white, grey 127 gives 381 and turns black.
        const int sum = static_cast<int>((px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF));
        return sum > 382 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    case 4: return nearest_of(kVga, 16, nullptr, px);
    case 8: {
        // The search over 256 slots runs once for each distinct pixel value; later requests hit
        // the map until a palette or depth change clears it.
        auto it = d.nearest.find(px);
        if (it != d.nearest.end()) return it->second;
        uint32_t q = nearest_of(d.sys, 256, d.used, px);
        d.nearest.emplace(px, q);
        return q;
    }
    case 16:
        return 0xFF000000u | (expand((px >> 16) & 0xFF, 5) << 16) | (expand((px >> 8) & 0xFF, 6) << 8) |
               expand(px & 0xFF, 5);
    default: return px;
    }
}

// Ties go to the lowest index. An empty palette also gives 0, so callers that must tell the
// difference check for it first, as GetNearestPaletteIndex does.
UINT pal_nearest(const std::vector<PALETTEENTRY>& e, COLORREF c) {
    UINT best = 0;
    int bd = -1;
    for (UINT i = 0; i < e.size(); ++i) {
        int d = dist(e[i], c);
        if (bd < 0 || d < bd) { best = i; bd = d; }
    }
    return best;
}

// `ok` is written on every path and must not be null. It alone tells failure from a black entry,
// since both return 0.
COLORREF pal_entry_colorref(HPALETTE h, UINT index, bool* ok) {
    Object* o = obj_get(h, OBJ_PAL);
    *ok = o && index < o->pal.e.size();
    if (!*ok) return 0;
    const PALETTEENTRY& e = o->pal.e[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

void pal_reset() {
    disp().use = SYSPAL_STATIC;
    disp().reset_sys();
}

// Foreground realisation into the system palette: exact matches of the
// reserved colours are shared, the other entries take free slots in order
// (nearest existing colour when none is left).  Returns how many system
// entries changed colour.
UINT realize_foreground(const Palette& p) {
    Display& d = disp();
    PALETTEENTRY before[256];
    std::memcpy(before, d.sys, sizeof before);
    // Releases what the last realisation placed. The old colours stay in sys for now, but with
    // used cleared they can't be shared by the matching below.
    for (int i = 0; i < 256; ++i)
        if (!d.reserved(i)) d.used[i] = false;
    int next = 0;
    for (const PALETTEENTRY& e : p.e) {
        if (e.peFlags & PC_EXPLICIT) continue;   // names a system slot: nothing to place
        bool shared = false;
        // Entries with either flag skip the search and take a slot of their own even when the
        // colour is already there. The others may also share a slot filled earlier in this loop,
        // so duplicates in the palette cost one slot.
        if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)))
            for (int i = 0; i < 256 && !shared; ++i)
                shared = d.used[i] && d.sys[i].peRed == e.peRed && d.sys[i].peGreen == e.peGreen &&
                         d.sys[i].peBlue == e.peBlue;
        if (shared) continue;
        while (next < 256 && (d.reserved(next) || d.used[next])) ++next;
        // With SYSPAL_STATIC there are 236 free slots, so of 256 distinct colours that match no
        // static one, the last 20 are not placed.
        if (next >= 256) break;
        d.sys[next] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        d.used[next] = true;
    }
    UINT changed = 0;
    for (int i = 0; i < 256; ++i) {
        // Slots released above and not refilled turn black only here, and count as changed if they
        // held another colour.
        if (!d.used[i]) d.sys[i] = PALETTEENTRY{};
        changed += !(before[i] == d.sys[i]);
    }
    d.nearest.clear();
    return changed;
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

int gdi_set_display_depth(int bits) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 32) return -1;
    g_display_depth = bits;
    disp().nearest.clear();
    return 0;
}

int gdi_display_depth() { return g_display_depth; }

// Copies the entries, so the caller's array need not outlive the call.
HPALETTE gdi_create_palette(const PALETTEENTRY* e, UINT n) {
    if (!e || n == 0 || n > 65535) return 0;
    Object o;
    o.type = OBJ_PAL;
    o.pal.e.assign(e, e + n);
    return obj_add(std::move(o));
}

// Parses a packed little-endian LOGPALETTE: two bytes of version, two of count, then four per
// entry. Reading by bytes means `data` needs no alignment. Two entries need at least 12 bytes, and
// extra bytes at the end are ignored.
HPALETTE CreatePalette(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || size < 4) return 0;
    const UINT version = p[0] | (p[1] << 8), n = p[2] | (p[3] << 8);
    if (version != 0x300 || n == 0 || size < 4 + 4 * static_cast<size_t>(n)) return 0;
    std::vector<PALETTEENTRY> e(n);
    for (UINT i = 0; i < n; ++i)
        e[i] = PALETTEENTRY{p[4 + 4 * i], p[5 + 4 * i], p[6 + 4 * i], p[7 + 4 * i]};
    return gdi_create_palette(e.data(), n);
}

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT count, PALETTEENTRY* out) {
    Object* o = obj_get(h, OBJ_PAL);
    if (!o) return 0;
    const UINT n = static_cast<UINT>(o->pal.e.size());
    // A null buffer asks for the total count, whatever start and count say.
    if (!out) return n;
    if (start >= n) return 0;
    // The check above keeps n - start from wrapping. With 256 entries, start 250 and count 10 give
    // 6.
    count = std::min(count, n - start);
    for (UINT i = 0; i < count; ++i) out[i] = o->pal.e[start + i];
    return count;
}

// Changes the logical palette only; the system palette follows at the next RealizePalette. Stock
// palettes are refused.
UINT SetPaletteEntries(HPALETTE h, UINT start, UINT count, const PALETTEENTRY* in) {
    Object* o = obj_get(h, OBJ_PAL);
    if (!o || !in || o->stock) return 0;
    const UINT n = static_cast<UINT>(o->pal.e.size());
    if (start >= n) return 0;
    count = std::min(count, n - start);
    for (UINT i = 0; i < count; ++i) o->pal.e[start + i] = in[i];
    return count;
}

BOOL AnimatePalette(HPALETTE h, UINT start, UINT count, const PALETTEENTRY* in) {
    Object* o = obj_get(h, OBJ_PAL);
    if (!o || !in) return FALSE;
    const UINT n = static_cast<UINT>(o->pal.e.size());
    for (UINT i = 0; i < count && start + i < n; ++i) {
        PALETTEENTRY& e = o->pal.e[start + i];
        if (!(e.peFlags & PC_RESERVED)) continue;   // only reserved entries animate
        // The entry keeps its own flags rather than taking the caller's, so it stays reserved and
        // can be animated again.
        e = PALETTEENTRY{in[i].peRed, in[i].peGreen, in[i].peBlue, e.peFlags};
        disp().nearest.clear();
    }
    return TRUE;
}

BOOL ResizePalette(HPALETTE h, UINT count) {
    Object* o = obj_get(h, OBJ_PAL);
    if (!o || o->stock || count == 0 || count > 65535) return FALSE;
    // Growing adds black entries with no flags; shrinking drops the tail.
    o->pal.e.resize(count);
    return TRUE;
}

BOOL UnrealizeObject(HGDIOBJ h) {
    DWORD t = GetObjectType(h);
    return t == OBJ_PAL || t == OBJ_BRUSH;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL force_background) {
    Dc* dc = dc_get(hdc);
    Object* o = obj_get(pal, OBJ_PAL);
    if (!dc || !o) return 0;
    HPALETTE old = dc->st.pal;
    // Reselecting the current palette only updates the background flag, leaving the select and
    // deselect calls out so they stay paired.
    if (old == pal) { dc->force_bg = force_background; return old; }
    obj_select(pal);
    dc->st.pal = pal;
    dc->force_bg = force_background;
    obj_deselect(old);
    return old;
}

UINT RealizePalette(HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc) return GDI_ERROR;
    Object* o = obj_get(dc->st.pal, OBJ_PAL);
    if (!o) return GDI_ERROR;
    // These cases are valid but place nothing, hence 0 changed entries rather than GDI_ERROR.
    if (!display_palette_mode() || dc->kind == DcKind::Memory || o->stock || dc->force_bg)
        return 0;
    return realize_foreground(o->pal);
}

UINT GetNearestPaletteIndex(HPALETTE h, COLORREF c) {
    Object* o = obj_get(h, OBJ_PAL);
    if (!o || o->pal.e.empty()) return CLR_INVALID;
    return pal_nearest(o->pal.e, c & 0xFFFFFF);
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
    Dc* dc = dc_get(hdc);
    if (!dc) return CLR_INVALID;
    Bitmap* b = dc->kind == DcKind::Memory ? bmp_get(dc->st.bmp) : nullptr;
    // A colour (no palette index, no stored pixel value) on a true-colour
    // display, drawn into 8-bit channels, is its own nearest: the way
    // below gives it back unchanged.  Shapes ask for every brush they make,
    // so this is answered before a drawing target is set up.
    const PixFmt& f = b ? b->fmt : display_format();
    if (!(c & 0x01000000u) && !colorref_is_dibindex(c) && g_display_depth >= 24 && f.bpp == 32 &&
        !f.surface8 && f.mask[0] == 0xFF0000u && f.mask[1] == 0xFF00u && f.mask[2] == 0xFFu)
        return c & 0xFFFFFFu;
    Target t;
    t.dc = dc;
    t.px.f = &f;
    uint32_t px = pixel_from_colorref(colorref_from_pixel(pix_rgb(*t.px.f, dc_pixel(t, c))));
    // A memory DC's colour is already limited by its bitmap's format, so the display's own
    // reduction applies to it only in palette mode.
    if (dc->kind != DcKind::Memory || display_palette_mode()) px = display_quantise(px);
    return colorref_from_pixel(px);
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out) {
    if (!dc_get(hdc) || !display_palette_mode()) return 0;
    if (!out) return 256;
    if (start >= 256) return 0;
    count = std::min(count, 256u - start);
    for (UINT i = 0; i < count; ++i) out[i] = disp().sys[start + i];
    return count;
}

UINT GetSystemPaletteUse(HDC hdc) {
    if (!dc_get(hdc)) return SYSPAL_ERROR;
    return disp().use;
}

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
    if (!dc_get(hdc) || !display_palette_mode() || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC))
        return SYSPAL_ERROR;
    Display& d = disp();
    UINT old = d.use;
    d.use = use;
    // Going back to static restores the 20 colours at once, over anything realised there. Going
    // the other way changes no slot until the next realisation, which may then reuse 1 to 9 and
    // 246 to 254.
    if (use == SYSPAL_STATIC) {
        for (int i = 0; i < 10; ++i) {
            d.sys[i] = kStatic[i];
            d.sys[246 + i] = kStatic[10 + i];
            d.used[i] = d.used[246 + i] = true;
        }
    }
    d.nearest.clear();
    return old;
}

// Builds 10 static colours, a 6 x 6 x 6 cube in steps of 51, 20 greys from 12 to 240 and the other
// 10 static colours: 10 + 216 + 20 + 10 = 256. The static ones thus sit at the same indexes as in
// the system palette.
HPALETTE CreateHalftonePalette(HDC) {
    std::vector<PALETTEENTRY> e(kStatic, kStatic + 10);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                e.push_back(PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51),
                                         static_cast<BYTE>(b * 51), 0});
    for (int i = 1; i <= 20; ++i) {
        BYTE v = static_cast<BYTE>(i * 12);
        e.push_back(PALETTEENTRY{v, v, v, 0});
    }
    e.insert(e.end(), kStatic + 10, kStatic + 20);
    return gdi_create_palette(e.data(), static_cast<UINT>(e.size()));
}

int GetDeviceCaps(HDC hdc, int index) {
    const Dc* dc = dc_get(hdc);
    if (!dc) return 0;
    // A device with its own caps function answers every index itself, so nothing below applies to
    // it.
    if (dc->device && dc->device->caps) return dc->device->caps(hdc, index);
    // Shapes ask this one for every brush they make: answered before the
    // table of the others.
    if (index == TECHNOLOGY) return DT_RASDISPLAY;
    const int depth = g_display_depth;
    const bool pal = depth == 8;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return wdc_screen().width;
    case VERTRES: return wdc_screen().height;
    // Millimetres at 96 pixels an inch, 25.4 / 96 kept in integers: 1920 pixels give 508.
    case HORZSIZE: return wdc_screen().width * 254 / 960;
    case VERTSIZE: return wdc_screen().height * 254 / 960;
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    case NUMCOLORS: return depth == 1 ? 2 : depth == 4 ? 16 : pal ? 20 : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB | (pal ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? 20 : 0;
    case COLORRES: return pal ? 18 : 24;
    default: return 0;
    }
}

}  // namespace pf
