// The program's own small pictures (see symbm.h).
#include "present/symbm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "present/dib.h"
#include "shell/util.h"

using namespace pf;

namespace {

// Bits 0-4 the hot spot's x, bits 5-9 its y.
constexpr uint16_t hot(int x, int y) { return static_cast<uint16_t>(x | (y << 5)); }

constexpr uint16_t kHotSpots[SYMBM_HOTSPOTS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0-9
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 10-19
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 40-49
    0,
    hot(13, 17),   // 51 the time-limit marker
    hot(3, 3),     // 52 check mark, checked
    hot(3, 3),     // 53 check mark, unchecked
    hot(10, 4),    // 54 the entry-field marker
    0, 0, 0, 0, 0,                  // 55-59
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 60-69
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 70-79
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 80-89
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 90-99
    0, 0,                           // 100-101
};

bool exists(int id) {
    return id >= 0 && id <= 0xFFFF && res_load(0, static_cast<uint16_t>(id), SYMBM_RT_BITMAP) != nullptr;
}

int screen_bits() {
    const HDC screen = GetDC(0);
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(0, screen);
    return bits;
}

// A resource bitmap exactly as stored: one bit deep as a monochrome
// bitmap, else as a bitmap of the screen's format.
HBITMAP load_exact(int id) {
    if (id < 0 || id > 0xFFFF) return 0;
    uint32_t size = 0;
    const uint8_t* bytes = res_load(0, static_cast<uint16_t>(id), SYMBM_RT_BITMAP, &size);
    DibView v;
    if (!bytes || dib_view_packed(bytes, size, &v) != 0 || !dib_bits_fit(v)) return 0;
    const int height = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    if (v.h.biBitCount == 1) {
        const HBITMAP bm = CreateBitmap(v.h.biWidth, height, 1, 1, nullptr);
        if (bm && SetDIBits(0, bm, 0, static_cast<UINT>(height), v.bits, v.bits_size, v.info, v.info_size,
                            DIB_RGB_COLORS) == 0) {
            DeleteObject(bm);
            return 0;
        }
        return bm;
    }
    const HDC screen = GetDC(0);
    const HBITMAP bm = CreateDIBitmap(screen, v.info, v.info_size, CBM_INIT, v.bits, v.bits_size, v.info,
                                      v.info_size, DIB_RGB_COLORS);
    ReleaseDC(0, screen);
    return bm;
}

// The bitmaps the draws use, kept once loaded: a wait's countdown clock
// draws its face and hands through them at every paint, and decoding the
// resource into two new bitmaps each time was most of that paint.  A kept
// bitmap answers only for the same bytes (a table of resources put in
// place later may hold others under the id, even at the same place), the
// same screen depth, and the graphics objects it was made among (a reset
// of them ends every handle).  The pictures are small: comparing their
// bytes costs little beside a decode.
struct KeptBitmap {
    std::vector<uint8_t> bytes;
    int depth = 0;
    uint32_t generation = 0;
    HBITMAP bm = 0;
};

HBITMAP kept_exact(int id) {
    static std::unordered_map<int, KeptBitmap> kept;
    if (id < 0 || id > 0xFFFF) return 0;
    uint32_t length = 0;
    const uint8_t* bytes = res_load(0, static_cast<uint16_t>(id), SYMBM_RT_BITMAP, &length);
    if (!bytes) return 0;
    const int depth = gdi_display_depth();
    const uint32_t generation = gdi_generation();
    const auto hit = kept.find(id);
    if (hit != kept.end()) {
        const KeptBitmap& k = hit->second;
        if (k.depth == depth && k.generation == generation && k.bytes.size() == length &&
            std::memcmp(k.bytes.data(), bytes, length) == 0)
            return k.bm;
        if (k.generation == generation) DeleteObject(k.bm);
        kept.erase(hit);
    }
    const HBITMAP bm = load_exact(id);
    // A load that failed (for want of memory, say) is tried again next time.
    if (bm) kept[id] = KeptBitmap{std::vector<uint8_t>(bytes, bytes + length), depth, generation, bm};
    return bm;
}

// A memory DC holding a kept bitmap for one call (the bitmap stays kept).
struct Held {
    HDC dc = 0;
    HBITMAP bm = 0;
    HGDIOBJ old = 0;
    Held(HDC target, HBITMAP bitmap) : bm(bitmap) {
        if (!bm) return;
        dc = CreateCompatibleDC(target);
        if (dc) old = SelectObject(dc, bm);
    }
    ~Held() {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
    }
    explicit operator bool() const { return dc != 0; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

SIZE size_of(HBITMAP bm) {
    BITMAP info;
    if (!bm || !GetObject(bm, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The resource id that stands for bitmap `base` at the screen's depth.
int variant(int base) {
    const int bits = screen_bits();
    if (bits >= 8 && exists(base + 2000)) return base + 2000;
    if (bits > 3 && exists(base + 1000)) return base + 1000;
    return base;
}

// The size of resource bitmap `id` as loading it gives, 0 by 0 when it
// does not load.  Sizing a button's strip or a bitmap button happens on
// every paint, and decoding the whole picture only to read two numbers
// cost more than the drawing, so each size that loaded is kept.  A kept
// size answers only for the same bytes: same place, same length and same
// header, as a table of resources put in place later may reuse the memory.
struct KnownSize {
    uint32_t length = 0;
    std::array<uint8_t, 40> header{};
    SIZE size{0, 0};
};

SIZE size_of_id(int id) {
    static std::unordered_map<const uint8_t*, KnownSize> known;
    if (id < 0 || id > 0xFFFF) return SIZE{0, 0};
    uint32_t length = 0;
    const uint8_t* bytes = res_load(0, static_cast<uint16_t>(id), SYMBM_RT_BITMAP, &length);
    if (!bytes) return SIZE{0, 0};
    std::array<uint8_t, 40> header{};
    std::memcpy(header.data(), bytes, std::min<size_t>(length, header.size()));
    const auto hit = known.find(bytes);
    if (hit != known.end() && hit->second.length == length && hit->second.header == header) return hit->second.size;
    const HBITMAP bm = load_exact(id);
    const SIZE s = size_of(bm);
    if (!bm) return s;   // not kept: a load that failed for want of memory may succeed later
    DeleteObject(bm);
    known[bytes] = KnownSize{length, header, s};
    return s;
}

}  // namespace

HBITMAP symbm_load_bitmap(HDC, int base) { return load_exact(variant(base)); }

DWORD symbm_rop(int mode) {
    switch (mode) {
    case 0: return SRCAND;
    case 1: return MERGEPAINT;
    case 2: return 0x00990066;   // destination XNOR source
    default: return SRCCOPY;
    }
}

void symbm_draw(HDC dc, int base, int x, int y, int mode) {
    Held pic(dc, kept_exact(variant(base)));
    if (!pic) return;
    const SIZE s = size_of(pic.bm);
    BitBlt(dc, x, y, s.cx, s.cy, pic.dc, 0, 0, symbm_rop(mode));
}

void symbm_stretch(HDC dc, int base, int x, int y, int width, int height, int sx, int sy, int swidth,
                   int sheight, int mode) {
    Held pic(dc, kept_exact(variant(base)));
    if (pic) StretchBlt(dc, x, y, width, height, pic.dc, sx, sy, swidth, sheight, symbm_rop(mode));
}

void symbm_draw_masked(HDC dc, int base, int x, int y, int mode) {
    Held mask(dc, kept_exact(base + SYMBM_MASK_OFFSET));
    if (!mask) {
        symbm_draw(dc, base, x, y, mode);
        return;
    }
    Held pic(dc, kept_exact(variant(base)));
    if (!pic) return;
    const SIZE s = size_of(pic.bm);
    BitBlt(dc, x, y, s.cx, s.cy, pic.dc, 0, 0, SRCINVERT);
    const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, x, y, s.cx, s.cy, mask.dc, 0, 0, SRCAND);
    SetBkColor(dc, bk);
    SetTextColor(dc, text);
    BitBlt(dc, x, y, s.cx, s.cy, pic.dc, 0, 0, SRCINVERT);
}

int symbm_stretch_masked(HDC dc, int base, const RECT& dst, const RECT& src, int mode) {
    Held pic(dc, kept_exact(variant(base)));
    if (!pic) return 0;
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    Held mask(dc, kept_exact(base + SYMBM_MASK_OFFSET));
    if (mask) StretchBlt(dc, dst.left, dst.top, w, h, mask.dc, src.left, src.top, sw, sh, MERGEPAINT);
    StretchBlt(dc, dst.left, dst.top, w, h, pic.dc, src.left, src.top, sw, sh, symbm_rop(mode));
    return 1;
}

void symbm_get_size(HDC, int base, int* width, int* height) {
    const SIZE s = size_of_id(variant(base));
    if (width) *width = s.cx;
    if (height) *height = s.cy;
}

int symbm_hotspot_x(int symbol) {
    return symbol >= 0 && symbol < SYMBM_HOTSPOTS ? kHotSpots[symbol] & 0x1F : 0;
}

int symbm_hotspot_y(int symbol) {
    return symbol >= 0 && symbol < SYMBM_HOTSPOTS ? (kHotSpots[symbol] >> 5) & 0x1F : 0;
}

void symbm_draw_colored(HDC dc, int symbol, COLORREF colour, int x, int y) {
    const COLORREF text = SetTextColor(dc, colour);
    const COLORREF bk = SetBkColor(dc, RGB(255, 255, 255));
    symbm_draw_masked(dc, SYMBM_SYMBOL_BASE + symbol, x - symbm_hotspot_x(symbol), y - symbm_hotspot_y(symbol), 3);
    SetTextColor(dc, text);
    SetBkColor(dc, bk);
}
