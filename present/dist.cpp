// Distance helpers for paths and click tracking.
#include <cmath>
#include <cstdint>
#include <limits>

#include "present/gfx.h"

namespace {

// Works out distances between integer points and the foot of a perpendicular on a line.
// Differences are taken in 64 bits and their squares summed in 128, since extreme coordinates give
// a sum near 2^65; the root and the capped 64-bit square both start from that exact sum.
unsigned __int128 squared_sum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    unsigned __int128 ux = static_cast<unsigned __int128>(dx < 0 ? -dx : dx);
    unsigned __int128 uy = static_cast<unsigned __int128>(dy < 0 ? -dy : dy);
    return ux * ux + uy * uy;
}

// The limits are tested before the cast, which is undefined for a double outside the int32 range.
int32_t clamp32(double v) {
    if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

double dist_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    unsigned __int128 sum = squared_sum(x1, y1, x2, y2);
    return sum == 0 ? 0.0 : std::sqrt(static_cast<double>(sum));
}

int64_t dist_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    unsigned __int128 sum = squared_sum(x1, y1, x2, y2);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    return sum > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<int64_t>(sum);
}

pf::POINT dist_foot_on_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
    // Level and upright lines are answered first, as k or m would otherwise divide by zero.
    if (y1 == y2) return pf::POINT{px, y1};
    if (x1 == x2) return pf::POINT{x1, py};
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    const double m = dy / dx, k = dx / dy;
    // For the line (0,0)-(4,2) and the point (0,5), m is 0.5 and k is 2, so x is 5 / 2.5 = 2 and y
    // is 1.
    const double x = (px * k + x1 * m + (py - static_cast<double>(y1))) / (k + m);
    const double y = y1 + std::trunc(m * (x - x1));
    return pf::POINT{clamp32(x), clamp32(y)};
}
