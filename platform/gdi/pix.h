// Pixel buffers in the bitmap formats the layer draws into (1, 4 and 8 bit
// colour-table formats; 16 and 32 bits with any channel masks; 24 bits) and
// the primitives every drawing call goes through: read and write one pixel,
// solid and pattern spans through a binary raster operation, and spans of a
// ternary raster operation.  Values are the stored pixel values: palette
// indices for table formats, the packed word otherwise.  A call touches only
// the pixels it draws; a pixel it does not draw keeps every bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/wide.h"
#include "platform/win/types.h"

namespace pf::gdi {

// A palette display's colour -> lowest index.  Only that one format has
// entries, so the map lives apart, made on the first entry: every bitmap
// and every DIB blit holds a format, and an empty map inside each cost a
// bitmap a cache line of room and each format's making and destruction
// the map's own set-up.
class ColorIndex {
public:
    using Map = std::unordered_map<uint32_t, uint8_t>;
    ColorIndex() = default;
    ColorIndex(const ColorIndex& o) : m_(o.m_ ? std::make_unique<Map>(*o.m_) : nullptr) {}
    ColorIndex(ColorIndex&&) noexcept = default;
    ColorIndex& operator=(const ColorIndex& o) {
        if (this != &o) m_ = o.m_ ? std::make_unique<Map>(*o.m_) : nullptr;
        return *this;
    }
    ColorIndex& operator=(ColorIndex&&) noexcept = default;
    void clear() { m_.reset(); }
    uint8_t& operator[](uint32_t rgb) {
        if (!m_) m_ = std::make_unique<Map>();
        return (*m_)[rgb];
    }
    // The index of a colour, null when it has none.
    const uint8_t* find(uint32_t rgb) const {
        if (!m_) return nullptr;
        const auto it = m_->find(rgb);
        return it != m_->end() ? &it->second : nullptr;
    }

private:
    std::unique_ptr<Map> m_;
};

// Colours inside the pixel layer are 0x00RRGGBB words ("rgb").  The
// fields every blit compares come first, in one cache line.
struct PixFmt {
    int bpp = 32;                      // 1, 4, 8, 16, 24 or 32
    bool mono = false;                 // monochrome device bitmap (text/background rules)
    // A palette display: 8-bit values (system palette indices) over a
    // 32-bit surface that holds each index's colour.
    bool surface8 = false;
    uint32_t fill = 0;                 // bits every write sets (display surfaces: opaque alpha)
    uint32_t mask[3] = {0xFF0000u, 0xFF00u, 0xFFu};   // red, green, blue (16, 32)
    int shift[3] = {16, 8, 0}, bits[3] = {8, 8, 8};
    std::vector<uint32_t> colors;      // table formats: rgb of each entry
    ColorIndex index_of;               // surface8: colour -> lowest index
    bool indexed() const { return bpp <= 8; }
    int storage_bpp() const { return surface8 ? 32 : bpp; }
    uint32_t vmask() const { return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }
};

// Sets channel i (0 red, 1 green, 2 blue) of a 16- or 32-bit format.
void pix_set_mask(PixFmt& f, int i, uint32_t m);
// True when values of both formats mean the same colours (raw copies allowed).
bool pix_same_format(const PixFmt& a, const PixFmt& b);

// A view of rows of pixels.  Row y starts at base + y * stride (stride is
// negative for rows stored bottom-up).
struct Pix {
    uint8_t* base = nullptr;
    ptrdiff_t stride = 0;
    int w = 0, h = 0;
    const PixFmt* f = nullptr;
    uint8_t* row(int y) const { return base + static_cast<ptrdiff_t>(y) * stride; }
    RECT bounds() const { return RECT{0, 0, w, h}; }
};

// Bytes of a row of w pixels, padded to `align` bytes.
size_t pix_stride(int w, int bpp, int align);

uint32_t pix_get(const Pix& p, int x, int y);
void pix_put(const Pix& p, int x, int y, uint32_t v);
// n little-endian copies of a 32-bit word from q, in 16- and 32-byte
// stores (fixed-size copies compile to vector stores); the last store of a
// run may overlap the one before it, writing the same words again.
inline void pix_fill_words(uint8_t* q, uint32_t w, size_t n) {
    const uint8_t word[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                             static_cast<uint8_t>(w >> 24)};
    if (n < 4) {
        for (; n > 0; --n, q += 4) std::memcpy(q, word, 4);
        return;
    }
    uint8_t run[32];
    for (int k = 0; k < 32; k += 4) std::memcpy(run + k, word, 4);
    uint8_t* const end = q + 4 * n;
    if (n < 8) {
        std::memcpy(q, run, 16);
        std::memcpy(end - 16, run, 16);
        return;
    }
    for (; end - q >= 32; q += 32) std::memcpy(q, run, 32);
    if (q < end) std::memcpy(end - 32, run, 32);
}

// One pixel value spread over 16 bytes once, then stored into spans.
// Shapes and solid inks paint one value over many short spans, and
// spreading it again for each span, as pix_fill_words does, costs more
// than a short span's own stores.  Used in place (not copied into
// locals), so that the compiler stores it as one 16-byte piece rather
// than two 8-byte halves.
struct PixWords {
    alignas(16) uint8_t v[16] = {};
    PixWords() = default;
    explicit PixWords(uint32_t w) {
        for (int k = 0; k < 16; k += 4) std::memcpy(v + k, &w, 4);
    }
    // n pixels from q: 16-byte stores, two a step, the last ending at the
    // span's end (it may overlap the one before).
    void put(uint8_t* q, size_t n) const {
        if (n < 4) {
            for (; n > 0; --n, q += 4) std::memcpy(q, v, 4);
            return;
        }
        uint8_t* const end = q + 4 * n;
        for (; end - q > 32; q += 32) {
            std::memcpy(q, v, 16);
            std::memcpy(q + 16, v, 16);
        }
        if (end - q > 16) std::memcpy(q, v, 16);
        std::memcpy(end - 16, v, 16);
    }
    // Four pixels from q.
    void put4(uint8_t* q) const { std::memcpy(q, v, 16); }
    // The word spread.
    uint32_t word() const {
        uint32_t w;
        std::memcpy(&w, v, 4);
        return w;
    }
};

// `count` copies of word w from q on: one block of whole rows.
void pix_fill_block(uint8_t* q, size_t count, uint32_t w);
// Blocks of this many bytes and more are filled and moved as one string.
constexpr size_t kPixStringBlock = size_t{1} << 20;

// n copies of the spread word from q on, in each of `rows` rows `stride`
// bytes apart (a solid rectangle), in the form in use.  Rows that follow
// each other with no gap (a whole frame's width) are one block.
inline void pix_fill_rows(uint8_t* q, ptrdiff_t stride, int rows, size_t n, const PixWords& words) {
    if (rows > 0 && stride == static_cast<ptrdiff_t>(4 * n) && 4 * n * static_cast<size_t>(rows) >= kPixStringBlock) {
        pix_fill_block(q, n * static_cast<size_t>(rows), words.word());
        return;
    }
#if L6_WIDE
    if (g_wide) {
        wide_fill_rows(q, stride, rows, n, words.word());
        return;
    }
#endif
    for (int y = 0; y < rows; ++y, q += stride) words.put(q, n);
}

// Pen value through rop2 over [x0, x1) of row y (inside the buffer).
void pix_span_any(const Pix& p, int y, int x0, int x1, uint32_t v, int rop2);
// The same; a copy into 32-bit pixels, the most common span by far, is
// done in place.
inline void pix_span(const Pix& p, int y, int x0, int x1, uint32_t v, int rop2) {
    if (rop2 == R2_COPYPEN && p.f->bpp == 32 && !p.f->surface8) {
        if (x0 < x1) pix_fill_words(p.row(y) + 4 * static_cast<size_t>(x0), v | p.f->fill, static_cast<size_t>(x1 - x0));
        return;
    }
    pix_span_any(p, y, x0, x1, v, rop2);
}
// [x0, x1) of row y through rop2 with per-pixel values v[0 .. x1-x0);
// pixels whose `skip` byte is set are left alone (skip may be null).
void pix_span_values(const Pix& p, int y, int x0, int x1, const uint32_t* v, const uint8_t* skip,
                     int rop2);
// The values of row y at columns xs[0 .. n), each inside the buffer.
void pix_gather(const Pix& p, int y, const int* xs, int n, uint32_t* out);
// The same from a 24- or 32-bit buffer straight into 32-bit words at
// `out`: each value masked by `keep`, then `fill` set (a plain copy of
// gathered pixels into a display-format row).
void pix_gather_words(const Pix& p, int y, const int* xs, int n, uint32_t keep, uint32_t fill, uint8_t* out);
// The same for columns x, x + 1, ... of row y, each written f times in a
// row, n words in all (the last column may be written fewer times): a row
// enlarged by a whole factor, or copied (f = 1).  The words go to `rows`
// rows from out on, `stride` bytes apart (rows enlarged too).
void pix_spread_words(const Pix& p, int y, int x, int f, int n, uint32_t keep, uint32_t fill, uint8_t* out,
                      ptrdiff_t stride, int rows);
// The same over a block: rows y, y + 1, ... of p, each spread into fy
// rows in turn (the last into fewer), `rows` rows from out on in all (a
// block enlarged by whole factors both ways, in one call rather than a
// call per source row).
void pix_spread_block(const Pix& p, int y, int fy, int x, int f, int n, uint32_t keep, uint32_t fill, uint8_t* out,
                      ptrdiff_t stride, int rows);
// The ternary raster operation over [x0, x1) of row y: source and pattern
// values per pixel (either may be null when the operation ignores it);
// pixels whose `skip` byte is set are left alone.
void pix_rop3_span(const Pix& p, int y, int x0, int x1, uint32_t rop_index, const uint32_t* src,
                   const uint32_t* pat, const uint8_t* skip);
// The ternary raster operation with index byte `idx`, bitwise.
uint32_t pix_rop3(uint32_t idx, uint32_t pat, uint32_t src, uint32_t dst);
// n bytes from s to d, blocks that do not overlap, copied in line in 64-
// and 32-byte pieces (the last piece may overlap the one before it,
// copying the same bytes again): a blit's rows are short, and a call per
// row would cost more than the copy.
inline void pix_copy_bytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    if (n >= 32) {
        for (; n > 64; n -= 64, d += 64, s += 64) {   // two pieces: a 64-byte memcpy may become a string move
            std::memcpy(d, s, 32);
            std::memcpy(d + 32, s + 32, 32);
        }
        if (n > 32) std::memcpy(d, s, 32);
        std::memcpy(d + n - 32, s + n - 32, 32);
        return;
    }
    uint8_t head[16], tail[16];
    if (n >= 16) {
        std::memcpy(head, s, 16);
        std::memcpy(tail, s + n - 16, 16);
        std::memcpy(d, head, 16);
        std::memcpy(d + n - 16, tail, 16);
        return;
    }
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}
// n bytes of each of `rows` rows from s to d, rows of either apart from
// every row of the other.
inline void pix_copy_rows(uint8_t* d, ptrdiff_t dstride, const uint8_t* s, ptrdiff_t sstride, int rows, size_t n) {
#if L6_WIDE
    if (g_wide) {
        wide_copy_rows(d, dstride, s, sstride, rows, n);
        return;
    }
#endif
    for (int y = 0; y < rows; ++y, d += dstride, s += sstride) pix_copy_bytes(d, s, n);
}
// n bytes of 32-bit pixels from p to q with `fill` set in each, q either
// apart from p or equal to it.
void pix_copy_filled(uint8_t* q, const uint8_t* p, size_t n, uint32_t fill);
// memmove of n bytes.  Blocks of kPixStringBlock bytes and more that do
// not overlap (whole frames between buffers) are moved with the
// processor's string copy, which keeps its speed past the size where the
// C library's copy changes method; anything else is memmove.
void pix_move_bytes(uint8_t* d, const uint8_t* s, size_t n);
// Same-format copy of n pixels from (sx, sy) of s to (dx, dy) of d, raw
// values (overlap allowed within one row).
void pix_copy_raw(const Pix& d, int dx, int dy, const Pix& s, int sx, int sy, int n);
// AND (0x88), OR (0xEE) or XOR (0x66) of a same-format source row into a
// destination row; false when the format is not byte-aligned.
bool pix_bitwise_raw(const Pix& d, int dx, int dy, const Pix& s, int sx, int sy, int n,
                     uint32_t rop_index);

// The colour of a value, and the value of a colour: the nearest table entry
// (least squared distance, lowest index on a tie) or the packed channels.
uint32_t pix_rgb(const PixFmt& f, uint32_t v);
uint32_t pix_value(const PixFmt& f, uint32_t rgb);
uint32_t pix_nearest(const std::vector<uint32_t>& colors, uint32_t rgb);
// A colour of a 16/24/32-bit image on its way into a colour table: each
// channel rounded to 5 bits ((c & ~7) + 4).
uint32_t pix_round5(uint32_t rgb);

}  // namespace pf::gdi
