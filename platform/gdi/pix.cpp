// Pixel primitives over every bitmap format (see pix.h).  Rows are byte
// arrays with little-endian 16-, 24- and 32-bit pixels and the first pixel
// of a byte in its high bits for 1 and 4 bits, as DIB rows are.
#include "platform/gdi/pix.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/gdi.h"

namespace pf::gdi {

namespace {

inline uint32_t get_at(const uint8_t* r, int bpp, int x) {
    switch (bpp) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return r[x];
    case 16: return static_cast<uint32_t>(r[2 * x] | (r[2 * x + 1] << 8));
    case 24: return static_cast<uint32_t>(r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16));
    default: {
        const uint8_t* q = r + 4 * static_cast<size_t>(x);
        return q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<uint32_t>(q[3]) << 24);
    }
    }
}

inline void put_at(uint8_t* r, int bpp, int x, uint32_t v) {
    switch (bpp) {
    case 1: {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        r[x >> 3] = (v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
        break;
    }
    case 4: {
        uint8_t& b = r[x >> 1];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 15)) : static_cast<uint8_t>((b & 0x0F) | ((v & 15) << 4));
        break;
    }
    case 8: r[x] = static_cast<uint8_t>(v); break;
    case 16: r[2 * x] = static_cast<uint8_t>(v); r[2 * x + 1] = static_cast<uint8_t>(v >> 8); break;
    case 24:
        r[3 * x] = static_cast<uint8_t>(v);
        r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        break;
    default: {
        uint8_t* q = r + 4 * static_cast<size_t>(x);
        q[0] = static_cast<uint8_t>(v);
        q[1] = static_cast<uint8_t>(v >> 8);
        q[2] = static_cast<uint8_t>(v >> 16);
        q[3] = static_cast<uint8_t>(v >> 24);
    }
    }
}

// A stored value of format f at pixel x of row r, and the reverse.
inline uint32_t load(const PixFmt& f, const uint8_t* r, int x) {
    if (!f.surface8) return get_at(r, f.bpp, x);
    const uint32_t rgb = get_at(r, 32, x) & 0xFFFFFFu;
    const uint8_t* i = f.index_of.find(rgb);
    return i ? *i : pix_nearest(f.colors, rgb);
}

inline void store(const PixFmt& f, uint8_t* r, int x, uint32_t v) {
    if (!f.surface8) {
        put_at(r, f.bpp, x, (v & f.vmask()) | f.fill);
        return;
    }
    v &= 0xFF;
    put_at(r, 32, x, (v < f.colors.size() ? f.colors[v] : 0) | f.fill);
}

uint32_t channel(const PixFmt& f, int i, uint32_t v) {
    const int n = f.bits[i];
    if (!n) return 0;
    const uint32_t c = (v & f.mask[i]) >> f.shift[i];
    if (n >= 8) return (c >> (n - 8)) & 0xFF;
    uint32_t out = 0;   // replicate the high bits into the low ones
    for (int got = 0; got < 8; got += n) out = (out << n) | c;
    return (out >> (((8 + n - 1) / n) * n - 8)) & 0xFF;
}

uint32_t pack(const PixFmt& f, int i, uint32_t v8) {
    const int n = f.bits[i];
    if (!n) return 0;
    const uint32_t v = n >= 8 ? v8 << (n - 8) : v8 >> (8 - n);
    return (v << f.shift[i]) & f.mask[i];
}

bool plain_rgb(const PixFmt& f) {
    return f.mask[0] == 0xFF0000u && f.mask[1] == 0xFF00u && f.mask[2] == 0xFFu;
}

}  // namespace

// Minterms of the ternary index byte: bit i of the index is the result for
// pattern bit (i & 4), source bit (i & 2) and destination bit (i & 1).
uint32_t pix_rop3(uint32_t idx, uint32_t p, uint32_t s, uint32_t d) {
    switch (idx) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((idx >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

void pix_set_mask(PixFmt& f, int i, uint32_t m) {
    f.mask[i] = m;
    f.shift[i] = 0;
    f.bits[i] = 0;
    if (!m) return;
    while (!((m >> f.shift[i]) & 1)) ++f.shift[i];
    while (f.shift[i] + f.bits[i] < 32 && ((m >> (f.shift[i] + f.bits[i])) & 1)) ++f.bits[i];
}

bool pix_same_format(const PixFmt& a, const PixFmt& b) {
    if (a.bpp != b.bpp || a.mono != b.mono || a.surface8 != b.surface8) return false;
    if (a.indexed()) return a.colors == b.colors;
    if (a.bpp == 24) return true;
    return a.mask[0] == b.mask[0] && a.mask[1] == b.mask[1] && a.mask[2] == b.mask[2];
}

size_t pix_stride(int w, int bpp, int align) {
    const size_t bytes = (static_cast<size_t>(w) * bpp + 7) / 8;
    return (bytes + align - 1) / align * align;
}

uint32_t pix_get(const Pix& p, int x, int y) { return load(*p.f, p.row(y), x); }

void pix_put(const Pix& p, int x, int y, uint32_t v) { store(*p.f, p.row(y), x, v); }

void pix_span_any(const Pix& p, int y, int x0, int x1, uint32_t v, int rop2) {
    if (x0 >= x1 || rop2 == R2_NOP) return;
    const PixFmt& f = *p.f;
    uint8_t* r = p.row(y);
    if (rop2 == R2_COPYPEN) {
        if (f.bpp == 8 && !f.surface8) {
            std::memset(r + x0, static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
            return;
        }
        if (f.bpp == 32 && !f.surface8) {   // one stored word along the row
            pix_fill_words(r + 4 * static_cast<size_t>(x0), v | f.fill, static_cast<size_t>(x1 - x0));
            return;
        }
        for (int x = x0; x < x1; ++x) store(f, r, x, v);
        return;
    }
    for (int x = x0; x < x1; ++x) store(f, r, x, gdi_rop2(rop2, v, load(f, r, x)));
}

void pix_span_values(const Pix& p, int y, int x0, int x1, const uint32_t* v, const uint8_t* skip,
                     int rop2) {
    if (rop2 == R2_NOP) return;
    const PixFmt& f = *p.f;
    uint8_t* r = p.row(y);
    for (int x = x0; x < x1; ++x) {
        const int i = x - x0;
        if (skip && skip[i]) continue;
        store(f, r, x, rop2 == R2_COPYPEN ? v[i] : gdi_rop2(rop2, v[i], load(f, r, x)));
    }
}

void pix_gather(const Pix& p, int y, const int* xs, int n, uint32_t* out) {
    const PixFmt& f = *p.f;
    const uint8_t* r = p.row(y);
    // Each depth its own loop, so that the pixel read is a fixed one.
    auto each = [&](auto get) {
        for (int k = 0; k < n; ++k) out[k] = get(xs[k]);
    };
    if (f.surface8) each([&](int x) { return load(f, r, x); });
    else if (f.bpp == 32) each([&](int x) { return get_at(r, 32, x); });
    else if (f.bpp == 24) each([&](int x) { return get_at(r, 24, x); });
    else if (f.bpp == 8) each([&](int x) { return get_at(r, 8, x); });
    else each([&](int x) { return get_at(r, f.bpp, x); });
}

void pix_gather_words(const Pix& p, int y, const int* xs, int n, uint32_t keep, uint32_t fill, uint8_t* out) {
    const uint8_t* r = p.row(y);
    if (p.f->bpp != 24) {
        for (int k = 0; k < n; ++k) put_at(out, 32, k, (get_at(r, 32, xs[k]) & keep) | fill);
        return;
    }
    // A 24-bit pixel is read as the word starting at it, its fourth byte
    // (the next pixel's) masked off; the row's last pixel has no byte after
    // it inside the row and is read a byte at a time.  An enlargement reads
    // each column several times over: a column equal to the one before it
    // repeats the word just made.
    const int last = p.w - 1;
    const uint32_t keep24 = keep & 0xFFFFFFu;
    uint32_t prev_x = ~0u, word = 0;
    for (int k = 0; k < n; ++k) {
        const int x = xs[k];
        if (static_cast<uint32_t>(x) != prev_x) {
            const uint8_t* q = r + 3 * static_cast<size_t>(x);
            const uint32_t v = x < last ? get_at(q, 32, 0) & keep24 : get_at(r, 24, x) & keep;
            word = v | fill;
            prev_x = static_cast<uint32_t>(x);
        }
        put_at(out, 32, k, word);
    }
}

namespace {

// Columns [x, x + m) of a 24- or 32-bit row r of w pixels into 32-bit words
// at `out`: each value masked by `keep`, then `fill` set.
void row_words(const uint8_t* r, int bpp, int w, int x, int m, uint32_t keep, uint32_t fill, uint32_t* out) {
    int k = 0;
    if (bpp != 24) {
        for (; k < m; ++k) out[k] = (get_at(r, 32, x + k) & keep) | fill;
        return;
    }
#if defined(__SSE2__)
    // Four pixels from twelve bytes: a 16-byte load at the first pixel
    // while it stays inside the row, else one ending at the fourth pixel's
    // end, shifted down; each pixel's three bytes are moved up to its word
    // and masked by its lane's kept bits.
    const int kept = static_cast<int>(keep & 0xFFFFFFu);
    const __m128i m0 = _mm_set_epi32(0, 0, 0, kept), m1 = _mm_set_epi32(0, 0, kept, 0);
    const __m128i m2 = _mm_set_epi32(0, kept, 0, 0), m3 = _mm_set_epi32(kept, 0, 0, 0);
    const __m128i f4 = _mm_set1_epi32(static_cast<int>(fill));
    const int last_load = 3 * w - 16;   // the last byte a whole 16-byte load may start at
    for (int at = 3 * x; k + 4 <= m; k += 4, at += 12) {
        __m128i v;
        if (at <= last_load) v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at));
        else if (at >= 4) v = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at - 4)), 4);
        else break;
        const __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                                       _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2),
                                                    _mm_and_si128(_mm_slli_si128(v, 3), m3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(p, f4));
    }
#endif
    // A pixel is read as the word starting at it, its fourth byte (the next
    // pixel's) masked off, but for the row's last pixel.
    for (; k < m; ++k) {
        const int c = x + k;
        out[k] = (c < w - 1 ? get_at(r + 3 * static_cast<size_t>(c), 32, 0) & keep & 0xFFFFFFu : get_at(r, 24, c) & keep) | fill;
    }
}

// Each of m words f times, as many of the m * f as `left` allows, into
// `rows` rows from out on, `stride` bytes apart.
void spread(const uint32_t* v, int m, int f, int left, uint8_t* out, ptrdiff_t stride, int rows) {
    if (f == 1) {
        for (int j = 0; j < rows; ++j) std::memcpy(out + j * stride, v, 4 * static_cast<size_t>(std::min(m, left)));
        return;
    }
    int k = 0;
#if defined(__SSE2__)
    if (f == 2) {   // four words into eight: each paired with itself
        const int whole = std::min(m, left / 2) & ~3;
        for (; k < whole; k += 4) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
            const __m128i lo = _mm_unpacklo_epi32(w, w), hi = _mm_unpackhi_epi32(w, w);
            uint8_t* o = out + 8 * static_cast<size_t>(k);
            for (int j = 0; j < rows; ++j, o += stride) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), hi);
            }
        }
    }
#endif
    for (; k < m; ++k) {
        const int end = std::min(left, (k + 1) * f);
        for (int j = 0; j < rows; ++j)
            for (int i = k * f; i < end; ++i) put_at(out + j * stride, 32, i, v[k]);
    }
}

#if defined(__SSE2__)
// Four columns at a time straight from a source row into the rows, for
// enlargements by 2 and copies: the conversion's constants are made once
// a block, and no words are kept in between.
struct Quads {
    __m128i m0, m1, m2, m3;   // 24 bits: each lane's kept colour bits
    __m128i keep, fill;
    Quads(uint32_t keep_bits, uint32_t fill_bits) {
        const int kept = static_cast<int>(keep_bits & 0xFFFFFFu);
        m0 = _mm_set_epi32(0, 0, 0, kept);
        m1 = _mm_set_epi32(0, 0, kept, 0);
        m2 = _mm_set_epi32(0, kept, 0, 0);
        m3 = _mm_set_epi32(kept, 0, 0, 0);
        keep = _mm_set1_epi32(static_cast<int>(keep_bits));
        fill = _mm_set1_epi32(static_cast<int>(fill_bits));
    }
    // Columns c .. c + 3 of a row of w pixels (inside it) as words, read
    // as row_words reads them; false when a 24-bit row is too short for a
    // 16-byte load there.
    bool at(const uint8_t* r, int bpp, int w, int c, __m128i& out) const {
        if (bpp != 24) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4 * static_cast<size_t>(c)));
            out = _mm_or_si128(_mm_and_si128(v, keep), fill);
            return true;
        }
        const int b = 3 * c;
        __m128i v;
        if (b <= 3 * w - 16) v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + b));
        else if (b >= 4) v = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + b - 4)), 4);
        else return false;
        const __m128i p = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_slli_si128(v, 1), m1)),
                                       _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), m2),
                                                    _mm_and_si128(_mm_slli_si128(v, 3), m3)));
        out = _mm_or_si128(p, fill);
        return true;
    }
};

// The groups of four columns from x on whose f * 4 words all fit in n
// (f 1 or 2), into `rows` rows from out on; answers the columns done.
int spread_quads(const uint8_t* r, int bpp, int w, int x, int f, int n, const Quads& q, uint8_t* out, ptrdiff_t stride,
                 int rows) {
    int k = 0;
    __m128i v;
    for (; f * (k + 4) <= n && q.at(r, bpp, w, x + k, v); k += 4) {
        uint8_t* o = out + 4 * static_cast<size_t>(f) * k;
        if (f == 1) {
            for (int j = 0; j < rows; ++j, o += stride) _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            continue;
        }
        const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
        for (int j = 0; j < rows; ++j, o += stride) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), hi);
        }
    }
    return k;
}
#endif

}  // namespace

void pix_spread_words(const Pix& p, int y, int x, int f, int n, uint32_t keep, uint32_t fill, uint8_t* out,
                      ptrdiff_t stride, int rows) {
    pix_spread_block(p, y, rows, x, f, n, keep, fill, out, stride, rows);
}

void pix_spread_block(const Pix& p, int y, int fy, int x, int f, int n, uint32_t keep, uint32_t fill, uint8_t* out,
                      ptrdiff_t stride, int rows) {
    if (n <= 0 || f <= 0 || fy <= 0 || rows <= 0) return;
    const int bpp = p.f->bpp == 24 ? 24 : 32;
#if L6_WIDE
    if (g_wide && f <= 2) {
        wide_spread_block(p.row(y), p.stride, bpp, x, f, n, keep, fill, out, stride, rows, fy);
        return;
    }
#endif
    const int cols = (n + f - 1) / f;
    constexpr int kChunk = 64;
    uint32_t words[kChunk];
#if defined(__SSE2__)
    const Quads quads(keep, fill);
#endif
    for (int done = 0; done < rows; done += fy, ++y, out += fy * stride) {
        const uint8_t* const r = p.row(y);
        const int k = std::min(fy, rows - done);
        int c = 0;   // columns done
#if defined(__SSE2__)
        if (f <= 2) c = spread_quads(r, bpp, p.w, x, f, n, quads, out, stride, k);
#endif
        for (; c < cols; c += kChunk) {
            const int m = std::min(kChunk, cols - c);
            row_words(r, bpp, p.w, x + c, m, keep, fill, words);
            spread(words, m, f, n - c * f, out + 4 * static_cast<size_t>(c) * f, stride, k);
        }
    }
}

void pix_rop3_span(const Pix& p, int y, int x0, int x1, uint32_t idx, const uint32_t* src,
                   const uint32_t* pat, const uint8_t* skip) {
    const PixFmt& f = *p.f;
    uint8_t* r = p.row(y);
    if (idx == 0xCC && !skip && f.bpp == 32 && !f.surface8) {   // a plain copy into words
        for (int x = x0; x < x1; ++x) put_at(r, 32, x, src[x - x0] | f.fill);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const int i = x - x0;
        if (skip && skip[i]) continue;
        store(f, r, x, idx == 0xCC ? src[i] : pix_rop3(idx, pat ? pat[i] : 0, src ? src[i] : 0, load(f, r, x)));
    }
}

void pix_fill_block(uint8_t* q, size_t count, uint32_t w) {
#if defined(__x86_64__)
    // The processor's word string store: a whole frame's fill (a repaint's
    // background) runs measurably faster this way than as vector stores
    // row by row, and needs no alignment.
    asm volatile("rep stosl" : "+D"(q), "+c"(count) : "a"(w) : "memory");
#else
    const PixWords words(w);
    words.put(q, count);
#endif
}

void pix_move_bytes(uint8_t* d, const uint8_t* s, size_t n) {
#if defined(__x86_64__)
    const auto da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
    if (n >= kPixStringBlock && (da + n <= sa || sa + n <= da)) {
        // Forward byte string copy: the blocks are apart, so its order
        // does not matter.
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
        return;
    }
#endif
    std::memmove(d, s, n);
}

namespace {

// The byte loop: any length, any alignment.
void copy_filled_bytes(uint8_t* q, const uint8_t* p, size_t n, uint32_t fill) {
    uint8_t f[32];   // the fill bits of eight pixels, as stored
    for (int k = 0; k < 32; ++k) f[k] = static_cast<uint8_t>(fill >> (8 * (k & 3)));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint8_t block[32];
        std::memcpy(block, p + i, 32);
        for (int k = 0; k < 32; ++k) block[k] |= f[k];
        std::memcpy(q + i, block, 32);
    }
    for (; i < n; ++i) q[i] = p[i] | f[i & 3];
}

}  // namespace

void pix_copy_filled(uint8_t* q, const uint8_t* p, size_t n, uint32_t fill) {
#if L6_WIDE
    if (g_wide && n % 4 == 0) {
        wide_copy_filled(q, p, n, fill);
        return;
    }
#endif
#if defined(__SSE2__)
    // Whole pixels into pixel-aligned rows (every use) go in 64-byte
    // blocks of 16-byte vectors whose stores are aligned: a store that
    // straddles two cache lines costs as much as two, and a frame-sized
    // copy was a third slower than memcpy of the same bytes.  The first
    // and last vectors are stored unaligned and may overlap the aligned
    // ones; setting fill bits twice, or copying bytes again, changes
    // nothing, even when q equals p.
    const uintptr_t qa = reinterpret_cast<uintptr_t>(q);
    if (n >= 64 && n % 4 == 0 && qa % 4 == 0) {
        const __m128i f = _mm_set1_epi32(static_cast<int>(fill));
        auto one = [&](size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + at), _mm_or_si128(v, f));
        };
        one(0);
        size_t i = 16 - qa % 16;   // a whole number of pixels: q is 4-aligned
        for (; i + 64 <= n; i += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
            _mm_store_si128(reinterpret_cast<__m128i*>(q + i), _mm_or_si128(a, f));
            _mm_store_si128(reinterpret_cast<__m128i*>(q + i + 16), _mm_or_si128(b, f));
            _mm_store_si128(reinterpret_cast<__m128i*>(q + i + 32), _mm_or_si128(c, f));
            _mm_store_si128(reinterpret_cast<__m128i*>(q + i + 48), _mm_or_si128(d, f));
        }
        for (; i + 16 <= n; i += 16) one(i);
        if (i < n) one(n - 16);
        return;
    }
#endif
    copy_filled_bytes(q, p, n, fill);
}

void pix_copy_raw(const Pix& d, int dx, int dy, const Pix& s, int sx, int sy, int n) {
    const int bpp = d.f->storage_bpp();
    if (n <= 0) return;
    if (bpp >= 8 && (!d.f->fill || s.f->fill == d.f->fill)) {
        const size_t b = static_cast<size_t>(bpp / 8);
        std::memmove(d.row(dy) + b * dx, s.row(sy) + b * sx, b * n);
        return;
    }
    if (bpp == 32) {   // the values with the bits every write sets
        uint8_t* q = d.row(dy) + 4 * static_cast<size_t>(dx);
        const uint8_t* p = s.row(sy) + 4 * static_cast<size_t>(sx);
        const size_t end = 4 * static_cast<size_t>(n);
        // Rows of two buffers (the usual case: a bitmap onto the screen)
        // are read once and written once; overlapping rows move first.
        const auto pa = reinterpret_cast<uintptr_t>(p), qa = reinterpret_cast<uintptr_t>(q);
        if (pa < qa + end && qa < pa + end) {
            std::memmove(q, p, end);
            p = q;
        }
        pix_copy_filled(q, p, end, d.f->fill);
        return;
    }
    const uint8_t* sr = s.row(sy);
    uint8_t* dr = d.row(dy);
    const bool back = sr == dr && sx < dx;   // same row, moving right: copy from the end
    for (int k = 0; k < n; ++k) {
        const int i = back ? n - 1 - k : k;
        put_at(dr, bpp, dx + i, get_at(sr, bpp, sx + i) | d.f->fill);
    }
}

namespace {

// Rows may start at any byte: words are moved with memcpy, which the compiler
// turns into plain (vector) loads and stores without assuming alignment.
inline uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// dst = op(dst, src) over n bytes, a word at a time.
template <class Op>
void bytes_op(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, Op op) {
    const size_t words = n / 8;
    size_t i = 0;
    for (; i + 4 <= words; i += 4)   // blocks the compiler turns into vector code
        for (size_t k = 0; k < 4; ++k) {
            const uint64_t w = op(word_at(d + 8 * (i + k)), word_at(s + 8 * (i + k)));
            std::memcpy(d + 8 * (i + k), &w, 8);
        }
    for (; i < words; ++i) {
        const uint64_t w = op(word_at(d + 8 * i), word_at(s + 8 * i));
        std::memcpy(d + 8 * i, &w, 8);
    }
    for (i = words * 8; i < n; ++i) d[i] = static_cast<uint8_t>(op(uint64_t{d[i]}, uint64_t{s[i]}));
}

}  // namespace

bool pix_bitwise_raw(const Pix& d, int dx, int dy, const Pix& s, int sx, int sy, int n,
                     uint32_t idx) {
    const int bpp = d.f->bpp;
    if (bpp < 8 || d.f->surface8 || (idx != 0x88 && idx != 0xEE && idx != 0x66)) return false;
    if (n <= 0) return true;
    const size_t b = static_cast<size_t>(bpp / 8), len = b * n;
    uint8_t* dr = d.row(dy) + b * dx;
    const uint8_t* sr = s.row(sy) + b * sx;
    switch (idx) {
    case 0x88: bytes_op(dr, sr, len, [](uint64_t x, uint64_t y) { return x & y; }); break;
    case 0xEE: bytes_op(dr, sr, len, [](uint64_t x, uint64_t y) { return x | y; }); break;
    case 0x66: bytes_op(dr, sr, len, [](uint64_t x, uint64_t y) { return x ^ y; }); break;
    default: return false;
    }
    if (d.f->fill)
        for (int x = 0; x < n; ++x) put_at(d.row(dy), bpp, dx + x, get_at(d.row(dy), bpp, dx + x) | d.f->fill);
    return true;
}

uint32_t pix_nearest(const std::vector<uint32_t>& colors, uint32_t rgb) {
    uint32_t best = 0;
    int bd = -1;
    for (uint32_t i = 0; i < colors.size(); ++i) {
        const uint32_t e = colors[i];
        const int dr = static_cast<int>((e >> 16) & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF);
        const int dg = static_cast<int>((e >> 8) & 0xFF) - static_cast<int>((rgb >> 8) & 0xFF);
        const int db = static_cast<int>(e & 0xFF) - static_cast<int>(rgb & 0xFF);
        const int dist = dr * dr + dg * dg + db * db;
        if (bd < 0 || dist < bd) {
            best = i;
            bd = dist;
            if (!dist) break;
        }
    }
    return best;
}

uint32_t pix_round5(uint32_t rgb) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) out |= ((((rgb >> sh) & 0xFF) & ~7u) + 4) << sh;
    return out;
}

uint32_t pix_rgb(const PixFmt& f, uint32_t v) {
    if (f.indexed()) return v < f.colors.size() ? f.colors[v] : 0;
    if (f.bpp == 24 || (f.bpp == 32 && plain_rgb(f))) return v & 0xFFFFFFu;
    return (channel(f, 0, v) << 16) | (channel(f, 1, v) << 8) | channel(f, 2, v);
}

uint32_t pix_value(const PixFmt& f, uint32_t rgb) {
    if (f.indexed()) return pix_nearest(f.colors, rgb);
    if (f.bpp == 24 || (f.bpp == 32 && plain_rgb(f))) return rgb & 0xFFFFFFu;
    return pack(f, 0, (rgb >> 16) & 0xFF) | pack(f, 1, (rgb >> 8) & 0xFF) | pack(f, 2, rgb & 0xFF);
}

}  // namespace pf::gdi
