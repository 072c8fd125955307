// The program's own cursors 120 to 123, drawn here as 32 x 32 pictures:
// '.' transparent, '#' black, 'o' white, '~' inverts the screen.
#include <cstring>
#include <vector>

#include "platform/ui/cursor.h"
#include "present/curspriv.h"

using namespace pf;

namespace {

// Each cursor is built as an AND plane and an XOR plane, one bit a pixel, and handed to
// CreateCursor. The id picks a text picture, a crosshair or neither; make starts from a
// transparent square and lets put write the pixels. The pictures sit in the top left corner, so
// hot spots are plain row and column numbers in them.
constexpr int kSide = 32, kRowBytes = 4;

const char* const kHand[] = {
    ".......##.......",
    "......#oo#......",
    "......#oo#......",
    "......#oo#......",
    "......#oo###....",
    "......#oo#oo###.",
    "...##.#oo#oo#oo#",
    "..#oo##oo#oo#oo#",
    "..#ooo#ooooooo#.",
    "...#oooooooooo#.",
    "...#ooooooooo#..",
    "....#oooooooo#..",
    "....#ooooooo#...",
    ".....#oooooo#...",
    ".....########...",
};

const char* const kPlus[] = {
    "......ooo......",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "oooooooooooooo.",
    "o#############o",
    "oooooooooooooo.",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "......o#o......",
    "......ooo......",
};

void put(std::vector<uint8_t>& and_plane, std::vector<uint8_t>& xor_plane, int x, int y, char c) {
    const size_t at = static_cast<size_t>(y * kRowBytes + x / 8);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    // The screen is ANDed, then XORed: '.' is 1 and 0, '#' 0 and 0, 'o' 0 and 1, '~' 1 and 1.
    // Pixel (10, 2) is bit 0x20 of byte 9.
    const bool a = c == '.' || c == '~', xr = c == 'o' || c == '~';
    and_plane[at] = static_cast<uint8_t>(a ? and_plane[at] | bit : and_plane[at] & ~bit);
    xor_plane[at] = static_cast<uint8_t>(xr ? xor_plane[at] | bit : xor_plane[at] & ~bit);
}

HCURSOR make(const char* const* rows, int count, int hot_x, int hot_y, int cross_x, int cross_y) {
    std::vector<uint8_t> and_plane(kSide * kRowBytes, 0xFF), xor_plane(kSide * kRowBytes, 0);
    for (int y = 0; y < count; ++y)
        for (int x = 0; rows[y][x]; ++x) put(and_plane, xor_plane, x, y, rows[y][x]);
    // The crosshair: one inverting line each way through its hot spot.
    for (int i = 0; cross_x >= 0 && i < kSide; ++i) {
        // put sets bits rather than flipping them, so the crossing point, written twice, still
        // inverts.
        put(and_plane, xor_plane, cross_x, i, '~');
        put(and_plane, xor_plane, i, cross_y, '~');
    }
    return CreateCursor(0, hot_x, hot_y, kSide, kSide, and_plane.data(), xor_plane.data(), and_plane.size());
}

}  // namespace

HCURSOR curs_make_program_cursor(int id) {
    switch (id) {
    // Nothing is drawn, which leaves a fully transparent cursor; -1 turns the crosshair off.
    case 120: return make(nullptr, 0, 0, 0, -1, -1);
    case 121: return make(kHand, sizeof kHand / sizeof *kHand, 7, 0, -1, -1);
    case 122: return make(kPlus, sizeof kPlus / sizeof *kPlus, 7, 7, -1, -1);
    case 123: return make(nullptr, 0, 15, 16, 15, 16);
    default: return 0;
    }
}
