// The choice between the plain and the wide pixel loops, and the wide
// loops that have no plain twin to share a body with (see wide.h).
#include "platform/gdi/wide.h"

#include <algorithm>

#include "platform/gdi/widevec.h"

namespace pf::gdi {

#if L6_WIDE

bool wide_can_run() {
    // Asked once: the answer never changes while the program runs.  The
    // processor's features are read first, as a caller during start-up
    // may come before the run time has read them.
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return can;
}

bool g_wide = wide_can_run();

bool wide_use(bool on) {
    g_wide = on && wide_can_run();
    return g_wide;
}

L6_WIDE_FN void wide_fill_rows(uint8_t* q, ptrdiff_t stride, int rows, size_t n, uint32_t w) {
    const WideWords words(w);
    for (int y = 0; y < rows; ++y, q += stride) words.put(q, n);
}

namespace {

// n bytes from s to d: under 64, one load and store of just those bytes;
// else 64-byte pieces, the last ending at the end (it may copy bytes of
// the one before again).
L6_WIDE_FN inline void copy_row(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    if (n < 64) {
        const __mmask64 m = (uint64_t{1} << n) - 1;
        _mm512_mask_storeu_epi8(d, m, _mm512_maskz_loadu_epi8(m, s));
        return;
    }
    for (size_t i = 0; i + 64 < n; i += 64) _mm512_storeu_si512(d + i, _mm512_loadu_si512(s + i));
    _mm512_storeu_si512(d + n - 64, _mm512_loadu_si512(s + n - 64));
}

// 64 bytes from p to q with `f` set.
L6_WIDE_FN inline void copy_or(uint8_t* q, const uint8_t* p, __m512i f) {
    _mm512_storeu_si512(q, _mm512_or_si512(_mm512_loadu_si512(p), f));
}

}  // namespace

L6_WIDE_FN void wide_copy_rows(uint8_t* d, ptrdiff_t dstride, const uint8_t* s, ptrdiff_t sstride, int rows,
                               size_t n) {
    for (int y = 0; y < rows; ++y, d += dstride, s += sstride) copy_row(d, s, n);
}

// As the plain form: a first piece at q, pieces stored on 64-byte
// boundaries (a whole number of pixels from q), a last piece ending at the
// end; pieces that overlap copy and set the same bytes again, which
// changes nothing, even when q equals p.
L6_WIDE_FN void wide_copy_filled(uint8_t* q, const uint8_t* p, size_t n, uint32_t fill) {
    const __m512i f = _mm512_set1_epi32(static_cast<int>(fill));
    if (n < 64) {
        const auto m = static_cast<__mmask16>((1u << (n / 4)) - 1);
        _mm512_mask_storeu_epi32(q, m, _mm512_or_si512(_mm512_maskz_loadu_epi32(m, p), f));
        return;
    }
    copy_or(q, p, f);
    size_t i = 64 - (reinterpret_cast<uintptr_t>(q) & 60);
    for (; i + 64 <= n; i += 64) copy_or(q + i, p + i, f);
    if (i < n) copy_or(q + n - 64, p + n - 64, f);
}

namespace {

// Lanes of v picked by `idx` (the unmasked intrinsic draws a false
// "uninitialised" warning from GCC 12's header).
L6_WIDE_FN inline __m512i pick(__m512i idx, __m512i v) { return _mm512_maskz_permutexvar_epi32(0xFFFF, idx, v); }

// The first k of 16 lanes.
L6_WIDE_FN inline __mmask16 first_lanes(int k) {
    return k >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (k < 0 ? 0 : k)) - 1);
}

// Columns x .. x + m - 1 (m at most 16) of a 24- or 32-bit row r as 32-bit
// words, each masked by `keep`, then `fill` set; only the columns' own
// bytes are read.  A 24-bit row's 48 bytes are moved so that each 16-byte
// lane holds the 12 bytes of its four pixels, then each pixel's three
// bytes go to its word, whose fourth byte is zero.
L6_WIDE_FN inline __m512i row_words(const uint8_t* r, int bpp, int x, int m, __m512i keep, __m512i fill) {
    __m512i v;
    if (bpp == 24) {
        const __mmask64 bytes = (uint64_t{1} << (3 * m)) - 1;
        const __m512i raw = _mm512_maskz_loadu_epi8(bytes, r + 3 * static_cast<size_t>(x));
        const __m512i lanes = pick(_mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), raw);
        const __m512i to_words = _mm512_setr4_epi32(static_cast<int>(0x80020100u), static_cast<int>(0x80050403u),
                                                    static_cast<int>(0x80080706u), static_cast<int>(0x800B0A09u));
        v = _mm512_shuffle_epi8(lanes, to_words);
    } else {
        v = _mm512_maskz_loadu_epi32(first_lanes(m), r + 4 * static_cast<size_t>(x));
    }
    return _mm512_or_si512(_mm512_and_si512(v, keep), fill);
}


// A 24-bit row's columns x .. x + n - 1 as they are (f = 1), sixteen at a
// time while sixteen are left: each group's words stored whole, without
// the masks the last group needs (a photograph's rows are most of the
// work, and the masked stores of the general loop cost it a third more).
// The columns done.
L6_WIDE_FN inline int copy_words24(const uint8_t* r, int x, int n, __m512i keep, __m512i fill, uint8_t* out,
                                   ptrdiff_t stride, int copies) {
    int c = 0;
    for (; c + 16 <= n; c += 16) {
        const __m512i v = row_words(r, 24, x + c, 16, keep, fill);
        uint8_t* o = out + 4 * static_cast<size_t>(c);
        for (int j = 0; j < copies; ++j, o += stride) _mm512_storeu_si512(o, v);
    }
    return c;
}

}  // namespace

// Sixteen columns at a time: their words, each written f times in a row
// (f = 2: the first eight doubled into one register, the last eight into
// another), stored under masks that stop at the n-th word; then the next
// source row into the next fy rows.  The constants are made once for the
// block.
L6_WIDE_FN void wide_spread_block(const uint8_t* r, ptrdiff_t rstride, int bpp, int x, int f, int n, uint32_t keep,
                                  uint32_t fill, uint8_t* out, ptrdiff_t stride, int rows, int fy) {
    const __m512i k = _mm512_set1_epi32(static_cast<int>(keep)), fl = _mm512_set1_epi32(static_cast<int>(fill));
    const __m512i first = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i last = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    for (int done = 0; done < rows; done += fy, r += rstride, out += fy * stride) {
        const int copies = std::min(fy, rows - done);
        const int whole = f == 1 && bpp == 24 ? copy_words24(r, x, n, k, fl, out, stride, copies) : 0;
        for (int c = whole; c * f < n; c += 16) {
            const int left = n - c * f;   // words still to write
            const __m512i v = row_words(r, bpp, x + c, std::min(16, (left + f - 1) / f), k, fl);
            uint8_t* o = out + 4 * static_cast<size_t>(c) * f;
            if (f == 1) {
                const __mmask16 m = first_lanes(left);
                for (int j = 0; j < copies; ++j, o += stride) _mm512_mask_storeu_epi32(o, m, v);
                continue;
            }
            const __m512i a = pick(first, v), b = pick(last, v);
            const __mmask16 ma = first_lanes(left), mb = first_lanes(left - 16);
            for (int j = 0; j < copies; ++j, o += stride) {
                _mm512_mask_storeu_epi32(o, ma, a);
                _mm512_mask_storeu_epi32(o + 64, mb, b);
            }
        }
    }
}

#else

bool wide_can_run() { return false; }
bool wide_use(bool) { return false; }

#endif

}  // namespace pf::gdi
