// Rows of 24- or 32-bit pixels doubled into display words, sixteen source
// pixels a step, with AVX-512 byte permutes (see pix.h).  Enlarging a small
// image twice is the common stretch (icons drawn at twice their size), and
// the plain form converts and writes each pixel in 16-byte pieces.
#include "platform/gdi/pix.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define L6_PAIRS_WIDE 1
#define L6_PAIRS_ISA __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace pf::gdi {

#if defined(L6_PAIRS_WIDE)

namespace {

// The first `n` lanes of 16 (n may be 0 or above 16).
inline __mmask16 lanes(int n) {
    return n >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n > 0 ? n : 0)) - 1u);
}

// Sixteen pixels from `p` (m of them present, 1 <= m <= 16) as words: the
// loads are masked, so nothing past the m-th pixel is read.
L6_PAIRS_ISA inline __m512i load_words(const uint8_t* p, int bpp, int m) {
    if (bpp == 32) return _mm512_maskz_loadu_epi32(lanes(m), p);
    const auto bytes = static_cast<__mmask64>(m >= 16 ? (uint64_t{1} << 48) - 1 : (uint64_t{1} << (3 * m)) - 1);
    const __m512i v = _mm512_maskz_loadu_epi8(bytes, p);
    // Byte 4i + k of the result takes byte 3i + k of the row; every fourth
    // byte is cleared by the mask.
    alignas(64) static const uint8_t kFrom[64] = {
        0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17, 0,
        18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0,
        36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};
    return _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, _mm512_load_si512(kFrom), v);
}

L6_PAIRS_ISA void spread_pairs(const uint8_t* src, int bpp, int n, uint32_t keep, uint32_t fill,
                                                uint8_t* out, ptrdiff_t stride, int rows) {
    const __m512i k = _mm512_set1_epi32(static_cast<int>(bpp == 24 ? keep & 0xFFFFFFu : keep));
    const __m512i f = _mm512_set1_epi32(static_cast<int>(fill));
    const __m512i lo_of = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    const __m512i hi_of = _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
    const int cols = (n + 1) / 2, step = bpp / 8;
    for (int c = 0; c < cols; c += 16) {
        const int m = cols - c < 16 ? cols - c : 16;
        const __m512i w = _mm512_or_si512(_mm512_and_si512(load_words(src + step * c, bpp, m), k), f);
        // (The zero-masked permute: the plain one starts from an "undefined"
        // vector that this compiler warns about.)
        const __m512i lo = _mm512_maskz_permutexvar_epi32(0xFFFF, lo_of, w), hi = _mm512_maskz_permutexvar_epi32(0xFFFF, hi_of, w);
        const int words = n - 2 * c < 32 ? n - 2 * c : 32;   // the last column may be written once
        uint8_t* o = out + 8 * static_cast<ptrdiff_t>(c);
        if (words == 32) {
            for (int j = 0; j < rows; ++j, o += stride) {
                _mm512_storeu_si512(o, lo);
                _mm512_storeu_si512(o + 64, hi);
            }
            continue;
        }
        const __mmask16 ml = lanes(words), mh = lanes(words - 16);
        for (int j = 0; j < rows; ++j, o += stride) {
            _mm512_mask_storeu_epi32(o, ml, lo);
            _mm512_mask_storeu_epi32(o + 64, mh, hi);
        }
    }
}

bool g_allowed = true;

bool runs_here() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

}  // namespace

bool pairs_available() {
    static const bool yes = runs_here();
    return yes;
}

bool pairs_allow(bool on) {
    const bool was = g_allowed;
    g_allowed = on;
    return was;
}

bool pairs_spread(const uint8_t* src, int bpp, int n, uint32_t keep, uint32_t fill, uint8_t* out, ptrdiff_t stride,
                  int rows) {
    if ((bpp != 24 && bpp != 32) || n <= 0 || rows <= 0 || !g_allowed || !pairs_available()) return false;
    spread_pairs(src, bpp, n, keep, fill, out, stride, rows);
    return true;
}

#else

bool pairs_available() { return false; }

bool pairs_allow(bool) { return false; }

bool pairs_spread(const uint8_t*, int, int, uint32_t, uint32_t, uint8_t*, ptrdiff_t, int) { return false; }

#endif

}  // namespace pf::gdi
