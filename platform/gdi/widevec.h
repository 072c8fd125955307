// The wide form's stores (see wide.h): functions marked L6_WIDE_FN are
// compiled for AVX-512 and run only while g_wide is set.  A loop shared
// with the plain form is an always-inline template over its store type
// (PixWords or WideWords), instantiated in one plain and one L6_WIDE_FN
// function, so that the wide stores inline into the wide copy.
#pragma once
#include "platform/gdi/wide.h"

#if L6_WIDE
#include <immintrin.h>

#include <cstring>

#define L6_WIDE_FN __attribute__((target("avx512f,avx512bw")))

namespace pf::gdi {

// One 32-bit word spread over 64 bytes, stored into spans.
struct WideWords {
    __m512i v;
    __m128i v4;   // its first 16 bytes (the register's low part)
    L6_WIDE_FN explicit WideWords(uint32_t w)
        : v(_mm512_set1_epi32(static_cast<int>(w))), v4(_mm_set1_epi32(static_cast<int>(w))) {}
    // n words from q: under 16, one store of the words that belong to the
    // span; else a first store at q, stores on 64-byte boundaries (so that
    // none straddles two cache lines when q is word-aligned) and a last
    // one ending at the span's end, which may overlap those before.  The
    // boundaries are a whole number of words from q, so the words stay in
    // step.
    L6_WIDE_FN void put(uint8_t* q, size_t n) const {
        if (n < 16) {
            _mm512_mask_storeu_epi32(q, static_cast<__mmask16>((1u << n) - 1), v);
            return;
        }
        uint8_t* const end = q + 4 * n;
        _mm512_storeu_si512(q, v);
        for (q += 64 - (reinterpret_cast<uintptr_t>(q) & 60); end - q > 64; q += 64) _mm512_storeu_si512(q, v);
        _mm512_storeu_si512(end - 64, v);
    }
    // Four words from q.
    L6_WIDE_FN void put4(uint8_t* q) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v4); }
};

}  // namespace pf::gdi
#endif
