// Fixed-point arithmetic and trigonometry.
#include "shell/fix.h"

#include <cmath>

namespace {

// sin(k/16) * 65536 for k = 0..25.  These are the values that stored
// positions were computed with (a few differ by one from a fresh
// computation).
const uint16_t kSine[26] = {0,     4093,  8170,  12216, 16213, 20148, 24004, 27766, 31419,
                            34950, 38344, 41589, 44671, 47579, 50301, 52827, 55146, 57250,
                            59130, 60780, 62192, 63361, 64283, 64953, 65370, 65532};

// The largest Fixed value, 0x7FFFFFFF, divided by 65536.
constexpr double kFixMaxDouble = 32767.99998474121;

// Negating as unsigned keeps the lowest int32_t defined: its magnitude, 2147483648, does not fit a
// signed value.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

Fixed apply_sign(uint32_t mag, bool negative) {
    return negative ? static_cast<Fixed>(0u - mag) : static_cast<Fixed>(mag);
}

}  // namespace

// Values out of range stop at plus or minus 0x7FFFFFFF. NaN fails both comparisons and must be
// caught before the cast, which would be undefined for it. For example, 1.5 gives 98304.
Fixed fix_from_double(double x) {
    if (x >= kFixMaxDouble) return 0x7FFFFFFF;
    if (x <= -kFixMaxDouble) return static_cast<Fixed>(0x80000001u);
    if (std::isnan(x)) return 0;
    return static_cast<Fixed>(x * 65536.0);   // truncates toward zero
}

Fixed fix_mul(Fixed a, Fixed b) {
    bool negative = (a < 0) != (b < 0);
    uint64_t product = static_cast<uint64_t>(magnitude(a)) * magnitude(b);
    // The product carries 32 fraction bits, and dropping 16 gives a Fixed again: 1.5 * 2.0 is
    // 98304 * 131072 >> 16 = 196608, or 3.0. Any bit from 47 up would reach the sign bit, so the
    // result saturates. Working on magnitudes makes it truncate toward zero.
    uint32_t r = (product >> 47) != 0 ? 0x7FFFFFFFu : static_cast<uint32_t>(product >> 16);
    return apply_sign(r, negative);
}

Fixed fix_div(Fixed a, Fixed b) {
    if (b == 0) return a >= 0 ? 0x7FFFFFFF : static_cast<Fixed>(0x80000000u);
    if (a >= -32768 && a <= 32767) {
        // Truncates toward zero.  -32768 / -1 is the one quotient above the
        // range; it saturates like every other overflow here.
        int64_t q = (static_cast<int64_t>(a) * 65536) / b;
        return q > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Fixed>(q);
    }
    bool negative = (a < 0) != (b < 0);
    uint32_t ma = magnitude(a), mb = magnitude(b), q;
    // Scaling is split between the operands to stay within 32 bits: below 0x1000000, ma * 256
    // still fits. For 3.0 / 2.0, 196608 * 256 / 512 gives 98304, or 1.5. The price is the low bits
    // of the divisor.
    if (ma < 0x1000000u) {
        uint32_t d = mb / 256;
        q = d ? (ma * 256u) / d : 0x7FFFFFFFu;
    } else {
        uint32_t d = mb / 65536;
        q = d ? ma / d : 0x7FFFFFFFu;
    }
    return apply_sign(q, negative);
}

// Works on plain integers, not Fixed values, and rounds down: 10 gives 3. The two loops correct a
// floating-point estimate that is one off, and their 64-bit squares cannot overflow.
int32_t fix_sqrt(int32_t x) {
    if (x <= 0) return 0;
    uint32_t r = static_cast<uint32_t>(std::sqrt(static_cast<double>(x)));
    while (static_cast<uint64_t>(r) * r > static_cast<uint32_t>(x)) --r;
    while (static_cast<uint64_t>(r + 1) * (r + 1) <= static_cast<uint32_t>(x)) ++r;
    return static_cast<int32_t>(r);
}

Fixed fix_atan2(int32_t y, int32_t x) { return fix_from_double(std::atan2(y, x)); }

Fixed fix_get_line_angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1));
    int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1));
    // The differences go in swapped, so the angle is measured from the y axis: a line toward
    // positive y gives 0 and one toward positive x a quarter turn.
    return fix_atan2(dx, dy);
}

Fixed fix_wrap_angle(Fixed a, Fixed r) {
    // Computed in 64 bits because r plus or minus half a turn may leave the 32-bit range.
    int64_t lo = static_cast<int64_t>(r) - kFixPi, hi = static_cast<int64_t>(r) + kFixPi;
    if (a < lo) {
        uint64_t turns = static_cast<uint64_t>(static_cast<int64_t>(r) - a + 205887) / 411776;
        return static_cast<Fixed>(static_cast<uint32_t>(a + static_cast<int64_t>(turns * 411776)));
    }
    if (a > hi) {
        // Adding about half a turn before dividing picks the nearest number of turns: with r 0 and
        // a 500000, 705887 / 411776 is 1 and the result is 88224.
        uint64_t turns = static_cast<uint64_t>(static_cast<int64_t>(a) - r + 205887) / 411776;
        return static_cast<Fixed>(static_cast<uint32_t>(a - static_cast<int64_t>(turns * 411776)));
    }
    return a;
}

Fixed fix_sin(Fixed a) {
    int32_t r = a % kFixTwoPi;
    int32_t s = 1;
    // The remainder has the sign of a. Sign, half turn and mirroring then fold the angle into the
    // first quarter, with s keeping the sign of the result.
    if (r < 0) r = -r, s = -1;
    if (r > kFixPi) s = -s, r -= kFixPi;
    if (r > kFixHalfPi) r = kFixPi - r;
    // The peak is returned directly, as 0x10000 does not fit the table's 16-bit entries.
    if (r == kFixHalfPi) return s * 0x10000;
    // i counts sixteenths of a radian and f is the rest. With r 4096, i is 1 and f is 0, so the
    // table value 4093 comes out unchanged.
    int32_t i = r >> 12, f = r & 0xFFF;
    int32_t t = kSine[i];
    // Index 26 would lie past the end of the table, so i 0 has its own value.
    int32_t c = i == 0 ? 0x10000 : kSine[26 - i];
    int32_t d = t + ((f * c) >> 16);
    d = d - (((((f * f) >> 10) * d >> 16) * 192) >> 13);
    return s * d;
}

int ufx_ge(const Counter64& a, const Counter64& b) {
    if (a.high != b.high) return a.high > b.high;
    return a.low >= b.low;
}

void ufx_add(Counter64& a, const Counter64& b) {
    uint32_t low = a.low + b.low;
    // A wrapped low half is smaller than the old one: 0xFFFFFFFF + 1 gives 0 and carries 1. The
    // old a.low is needed for this test, so it is replaced last.
    a.high += b.high + (low < a.low ? 1u : 0u);
    a.low = low;
}

void ufx_sum(const Counter64& a, Counter64& result, const Counter64& b) {
    // Summing in a copy lets result be the same object as a or b.
    Counter64 r = a;
    ufx_add(r, b);
    result = r;
}
