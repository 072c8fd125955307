// Merging a palette block with the system's static colours, so that the
// palette realises as an identity palette: the reserved colours at both
// ends, the piece's own colours in between (see color.h).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "present/color.h"
#include "present/colorpriv.h"

using namespace pf;

namespace {

// Merging strips duplicates and reserved colours from a palette block, cuts the list to the
// palette size, sets it between the two reserved halves and writes the block back. Colours compare
// by red, green and blue, so flags never make two entries differ. The way decides what gives when
// the list is too long: way 2 drops the entries nearest to a reserved colour, the others let the
// reserved ends overwrite some. The checksum works on a finished block and uses none of this.
bool same_rgb(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

int rgb_distance(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return std::abs(a.peRed - b.peRed) + std::abs(a.peGreen - b.peGreen) + std::abs(a.peBlue - b.peBlue);
}

// The colours kept at the ends: the static ones, or only the first and the
// last (black and white on a standard system).
std::vector<PALETTEENTRY> reserved_colors(int s) {
    const std::vector<PALETTEENTRY>& snap = colorpriv_snapshot();
    if (s == 2 && !snap.empty()) return {snap.front(), snap.back()};
    return snap;
}

// The first of several equal colours stays and the order is kept, but entries after a dropped one
// move down, so old indexes no longer hold.
void drop_duplicates_and_reserved(std::vector<PALETTEENTRY>& e, const std::vector<PALETTEENTRY>& reserved) {
    std::vector<PALETTEENTRY> kept;
    for (const PALETTEENTRY& p : e) {
        auto same = [&](const PALETTEENTRY& q) { return same_rgb(p, q); };
        if (std::any_of(kept.begin(), kept.end(), same)) continue;
        if (std::any_of(reserved.begin(), reserved.end(), same)) continue;
        kept.push_back(p);
    }
    e.swap(kept);
}

}  // namespace

// Removes k entries, those nearest to any reserved colour first.
void color_drop_nearest(std::vector<PALETTEENTRY>& e, const std::vector<PALETTEENTRY>& reserved, int k) {
    while (k > 0 && !e.empty()) {
        struct Near {
            int distance;
            size_t index;
        };
        std::vector<Near> near;
        for (const PALETTEENTRY& r : reserved)
            for (size_t i = 0; i < e.size(); ++i) near.push_back({rgb_distance(r, e[i]), i});
        std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
        std::vector<size_t> chosen;
        for (const Near& n : near) {
            if (static_cast<int>(chosen.size()) == k) break;
            if (std::find(chosen.begin(), chosen.end(), n.index) == chosen.end()) chosen.push_back(n.index);
        }
        // Without reserved colours there are no pairs, nothing is chosen and k would never fall;
        // this return ends the loop.
        if (chosen.empty()) return;
        // Erasing from the highest index down keeps the other chosen indexes valid.
        std::sort(chosen.rbegin(), chosen.rend());
        for (size_t i : chosen) e.erase(e.begin() + static_cast<std::ptrdiff_t>(i));
        k -= static_cast<int>(chosen.size());
    }
}

int color_merge_system(MemHandle block, int keep_statics, int way) {
    const int p = color_palette_size();
    if (p <= 0) return 1;   // no palette device: nothing to merge
    std::vector<PALETTEENTRY> e;
    if (!colorpriv_read_block(block, &e)) return 0;
    const int s = keep_statics ? color_static_count() : 2;
    const std::vector<PALETTEENTRY> reserved = reserved_colors(s);
    drop_duplicates_and_reserved(e, reserved);
    if (static_cast<int>(e.size()) > p) e.resize(static_cast<size_t>(p));
    const int half = s / 2;
    // With p 256 and s 20 there is room for 236 colours, so a list of 250 loses 14.
    if (way == 2 && static_cast<int>(e.size()) > p - s)
        color_drop_nearest(e, reserved, std::min(static_cast<int>(e.size()) - (p - s), s));
    std::vector<PALETTEENTRY> out(static_cast<size_t>(p));
    const int n = static_cast<int>(e.size());
    if (way != 0 || n <= p - s) {
        // Way 1 with 256 colours and half 10 moves 246 of them, and the upper reserved colours
        // then cover the last 10.
        const int moved = std::min(n, p - half);
        for (int i = 0; i < moved; ++i) out[static_cast<size_t>(i + half)] = e[static_cast<size_t>(i)];
    } else {
        for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = e[static_cast<size_t>(i)];
    }
    for (int i = 0; i < half && i < static_cast<int>(reserved.size()); ++i) {
        out[static_cast<size_t>(i)] = reserved[static_cast<size_t>(i)];
        out[static_cast<size_t>(p - half + i)] = reserved[reserved.size() - static_cast<size_t>(half) + static_cast<size_t>(i)];
        out[static_cast<size_t>(i)].peFlags = 0;
        out[static_cast<size_t>(p - half + i)].peFlags = 0;
    }
    // PC_NOCOLLAPSE asks for a slot of its own instead of a match with an equal colour. Unfilled
    // black slots get it too, or they would fold onto the static black.
    for (int i = half; i < p - half; ++i) out[static_cast<size_t>(i)].peFlags = PC_NOCOLLAPSE;
    return colorpriv_write_block(block, out) ? 1 : 0;
}

uint32_t color_palette_checksum(const uint8_t* logpalette, int32_t size) {
    if (!logpalette || size < 4) return 0;
    int32_t n = 4 + 4 * static_cast<int32_t>(mem_get_u16(logpalette + 2));
    if (n > size) n = size;
    uint32_t sum = 0;
    // Rotating before each XOR makes the byte order count: 1, 2, 3, 4 gives 0x03020104.
    for (int32_t i = 0; i < n; ++i) sum = ((sum >> 8) | (sum << 24)) ^ logpalette[i];
    return sum;
}
