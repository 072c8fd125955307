// Writes seed streams for fuzz_pig_swap into the folder given: every
// record kind the conversion knows, in the other byte order.
//
//   fuzz_pig_swap_seeds seeds/
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/pig.h"
#include "testkit/storedtext.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    std::vector<uint32_t> px(36);
    // The indices run from 0 to 3, one for each of the four palette entries set below.
    for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4;
    const auto image = tk::tk_dib_image(6, 6, 8, px);
    const auto mask = tk::tk_dib_mask({"###...", "###...", "......", "......", "######", "######"});
    tk::TkStoredText text;
    text.text = "Seed";
    tk::PigBuilder all({0, 0, 32, 32});
    all.fill_on().fill_color(0x102030).pen(2, 3).app(4, {1, 2, 3, 4})
        .palette({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}).index_map(7, {0, 1, 2, 3})
        .bitmap({0, 0, 6, 6}, {1, 2, 13, 14}, image).bitmap({0, 0, 6, 6}, {3, 4, 9, 10}, image, mask)
        .stored_bitmap(1, {0, 0, 6, 6}, {0, 0, 6, 6}, 8, 60, mask, {1, 1, 5, 5})
        .rect({1, 2, 3, 4}).ellipse({5, 6, 7, 8}).line({1, 2}, {30, 31}).round_rect({1, 2, 20, 21}, 4, 5)
        .pie({1, 2, 20, 21}, {1, 2}, {3, 4}).arc({1, 2, 20, 21}, {5, 6}, {7, 8})
        .polygon({0, 0, 30, 30}, {{1, 2}, {30, 4}, {5, 28}})
        .text({2, 2, 30, 12}, tk::tk_stored_text(text, true)).picture({1, 2, 3, 4}, 1, {5, 6, 7, 8}, {9, 9});
    // Passing true asks for the other byte order. The target converts its input from that order
    // first and drops what the conversion refuses, so a seed in our own order could end there,
    // before the drawing and the round trip.
    seed_write(dir, 0, all.bytes(true));
    // The line runs from a larger point to a smaller one, and its start lies outside the 9 x 9
    // frame.
    seed_write(dir, 1, tk::PigBuilder({0, 0, 9, 9}).line({20, 10}, {1, 2}).bytes(true));
    // Two points instead of the three in seed 0, giving a polygon record of another length.
    seed_write(dir, 2, tk::PigBuilder({0, 0, 9, 9}).polygon({0, 0, 9, 9}, {{1, 2}, {3, 4}}).bytes(true));
    return 0;
}
