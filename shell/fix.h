// 16.16 fixed point with angles in fixed radians (2 pi = 411776), and a
// 64-bit unsigned counter held as two 32-bit words.  Results agree bit for
// bit with stored and computed motion positions.
#pragma once
#include <cstdint>

using Fixed = int32_t;

constexpr Fixed kFixOne = 0x10000;
constexpr Fixed kFixPi = 205888;
constexpr Fixed kFixTwoPi = 411776;
constexpr Fixed kFixHalfPi = 102944;

Fixed fix_from_double(double x);
Fixed fix_mul(Fixed a, Fixed b);
Fixed fix_div(Fixed a, Fixed b);
int32_t fix_sqrt(int32_t x);
Fixed fix_atan2(int32_t y, int32_t x);
Fixed fix_get_line_angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
Fixed fix_wrap_angle(Fixed angle, Fixed reference);
Fixed fix_sin(Fixed angle);

// Two u32 words, high first; compared and added as one unsigned number.
struct Counter64 {
    uint32_t high;
    uint32_t low;
};

int ufx_ge(const Counter64& a, const Counter64& b);
void ufx_add(Counter64& a, const Counter64& b);
void ufx_sum(const Counter64& a, Counter64& result, const Counter64& b);
