// The pixel loops that fill and copy many bytes (solid rectangles, shape
// rows, same-format row copies) come in two forms: the plain one, built
// for any processor, and a wide one that stores 64 bytes at a time with
// AVX-512.  The form is chosen once, from the processor's features, and
// every caller branches on `g_wide` once per rectangle, shape or row
// copy, never per span.  Both forms write the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define L6_WIDE 1
#else
#define L6_WIDE 0
#endif

namespace pf::gdi {

#if L6_WIDE
// The wide form is in use: the processor can run it and tests have not
// turned it off.
extern bool g_wide;
#else
constexpr bool g_wide = false;
#endif

// Whether this processor (and its operating system) runs the wide form.
bool wide_can_run();
// Tests: `on` false forces the plain form, true goes back to the wide one
// where it can run.  Answers whether the wide form is now in use.
bool wide_use(bool on);

#if L6_WIDE
// The wide forms, called only while g_wide is set.
// n copies of the word w from q on, in each of `rows` rows `stride`
// bytes apart.
void wide_fill_rows(uint8_t* q, ptrdiff_t stride, int rows, size_t n, uint32_t w);
// n bytes of each of `rows` rows from s to d; no row of one shares a
// byte with a row of the other.
void wide_copy_rows(uint8_t* d, ptrdiff_t dstride, const uint8_t* s, ptrdiff_t sstride, int rows, size_t n);
// pix_copy_filled for n a multiple of 4.
void wide_copy_filled(uint8_t* q, const uint8_t* p, size_t n, uint32_t fill);
// pix_spread_block from row r of a 24- or 32-bit image (bpp) on, its rows
// `rstride` bytes apart, for f 1 or 2.
void wide_spread_block(const uint8_t* r, ptrdiff_t rstride, int bpp, int x, int f, int n, uint32_t keep,
                       uint32_t fill, uint8_t* out, ptrdiff_t stride, int rows, int fy);
#endif

}  // namespace pf::gdi
