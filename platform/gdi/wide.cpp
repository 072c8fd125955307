// The choice between the plain and the wide pixel loops, and the wide
// loops that have no plain twin to share a body with (see wide.h).
#include "platform/gdi/wide.h"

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

#else

bool wide_can_run() { return false; }
bool wide_use(bool) { return false; }

#endif

}  // namespace pf::gdi
