// Masks of transparent drawing.  The image is decoded once; a pixel is a
// key pixel when its colour equals the key in its 24 colour bits (through
// the colour table for indexed images; a 16-bit pixel reads as 5-5-5 with
// its top bit ignored, so white means all 15 colour bits set).
//
// The colour mask goes through a monochrome device bitmap one row taller
// than the image, which dib_from_bitmap takes back without that row.  The
// edge mask floods the key areas that touch the border: the same result as
// a surface flood fill from every key pixel of the border, done here on
// the decoded pixels rather than on screen bitmaps.
#include <cstring>

#include "present/dib.h"

using namespace pf;

namespace {

struct KeyMap {
    int w = 0, h = 0;
    std::vector<uint8_t> key;   // 1 per key pixel, top row first
};

bool key_map(const DibView& v, COLORREF key, KeyMap* out) {
    std::vector<uint32_t> px;
    if (!dib_decode(v, DIB_RGB_COLORS, &px)) return false;
    out->w = v.h.biWidth;
    out->h = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    const uint32_t k = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    out->key.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) out->key[i] = px[i] == k;
    return true;
}

// A one-bit packed DIB, bottom-up, bit 0 where `area` is set.
MemHandle one_bit_dib(const KeyMap& m, const std::vector<uint8_t>& area, int black_key) {
    BITMAPINFOHEADER h;
    h.biWidth = m.w;
    h.biHeight = m.h;
    h.biBitCount = 1;
    const size_t stride = static_cast<size_t>(dib_row_size(h));
    h.biSizeImage = static_cast<DWORD>(stride * m.h);
    std::vector<uint8_t> b(DIB_HEADER_SIZE + 8 + h.biSizeImage);
    gdi_write_bih(h, b.data(), b.size());
    dib_set_rgbquad(black_key ? RGB(0, 0, 0) : RGB(255, 255, 255), b.data() + 40);
    dib_set_rgbquad(black_key ? RGB(255, 255, 255) : RGB(0, 0, 0), b.data() + 44);
    uint8_t* bits = b.data() + 48;
    for (int y = 0; y < m.h; ++y) {
        uint8_t* row = bits + static_cast<size_t>(m.h - 1 - y) * stride;
        for (int x = 0; x < m.w; ++x)
            if (!area[static_cast<size_t>(y) * m.w + x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

// Floods the key pixels 4-connected to the border; false when none.
bool flood_border(const KeyMap& m, std::vector<uint8_t>* edge) {
    edge->assign(m.key.size(), 0);
    std::vector<size_t> frontier;
    auto seed = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * m.w + x;
        if (m.key[i] && !(*edge)[i]) {
            (*edge)[i] = 1;
            frontier.push_back(i);
        }
    };
    for (int x = 0; x < m.w; ++x) {
        seed(x, 0);
        seed(x, m.h - 1);
    }
    for (int y = 0; y < m.h; ++y) {
        seed(0, y);
        seed(m.w - 1, y);
    }
    const bool any = !frontier.empty();
    while (!frontier.empty()) {
        const size_t i = frontier.back();
        frontier.pop_back();
        const int x = static_cast<int>(i % m.w), y = static_cast<int>(i / m.w);
        if (x > 0) seed(x - 1, y);
        if (x + 1 < m.w) seed(x + 1, y);
        if (y > 0) seed(x, y - 1);
        if (y + 1 < m.h) seed(x, y + 1);
    }
    return any;
}

}  // namespace

HBITMAP dib_make_mask_bitmap(const DibView& v, COLORREF key) {
    KeyMap m;
    if (!key_map(v, key, &m)) return 0;
    const size_t stride = static_cast<size_t>((m.w + 15) / 16) * 2;
    std::vector<uint8_t> bits(stride * (m.h + 1), 0xFF);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.key[static_cast<size_t>(y) * m.w + x])
                bits[y * stride + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    return CreateBitmap(m.w, m.h + 1, 1, 1, bits.data(), bits.size());
}

int dib_make_color_mask(const DibView& v, MemHandle* out, COLORREF key, int black_key) {
    *out = 0;
    HBITMAP bm = dib_make_mask_bitmap(v, key);
    if (!bm) return DIB_ERR_NO_MEMORY;
    MemHandle dib = dib_from_bitmap(bm, DIB_DROP_LAST_ROW, 1, 0);
    DeleteObject(bm);
    if (!dib) return DIB_ERR_NO_MEMORY;
    if (!black_key) {
        uint8_t* p = static_cast<uint8_t*>(mem_lock(dib));
        uint8_t first[4];
        std::memcpy(first, p + 40, 4);
        std::memcpy(p + 40, p + 44, 4);
        std::memcpy(p + 44, first, 4);
        mem_unlock(dib);
    }
    *out = dib;
    return 0;
}

int dib_make_edge_mask(const DibView& v, MemHandle* out, COLORREF key, int black_key) {
    *out = 0;
    KeyMap m;
    if (!key_map(v, key, &m)) return DIB_ERR_NO_MEMORY;
    std::vector<uint8_t> edge;
    if (!flood_border(m, &edge)) return 0;
    *out = one_bit_dib(m, edge, black_key);
    return *out ? 0 : DIB_ERR_NO_MEMORY;
}
