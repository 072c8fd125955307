// Writes seed streams for fuzz_pig into the folder given: every opcode,
// inline bitmaps of each depth with masks (RLE among them), bitmaps from
// the target's stored objects 1 and 2, palettes and index maps.
//
//   fuzz_pig_seeds seeds/
#include <cstdio>
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/pig.h"

namespace {

using tk::PigBuilder;

// At 24 bits the 36 pixels get distinct colours, stepping by 0x070301. At the other depths a pixel
// is an index cycling through 0, 1 and 2, so main's palettes must hold at least those entries.
std::vector<uint8_t> image(int bpp) {
    std::vector<uint32_t> px(36);
    for (size_t i = 0; i < px.size(); ++i) px[i] = bpp == 24 ? static_cast<uint32_t>(i * 0x070301) : i % 3;
    return tk::tk_dib_image(6, 6, bpp, px);
}

std::vector<uint8_t> rle8() {
    // The 1 marks the data as RLE8, and the 10 is the byte count of the data appended below, so
    // the two must change together.
    std::vector<uint8_t> d = tk::tk_dib_header(6, 2, 8, 1, 10, 0);
    // 6,1 fills the first row with index 1 and 0,0 ends it. 3,2 then sets only three of the second
    // row's six pixels before 0,1 ends the bitmap, so a decoder meets a row that stops short.
    d.insert(d.end(), {6, 1, 0, 0, 3, 2, 0, 1, 0, 0});
    return d;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    const uint8_t pat[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    const auto mask = tk::tk_dib_mask({"###...", "###...", "......", "......", "######", "######"});
    std::vector<std::vector<uint8_t>> seeds;
    // One stream chains the state records and the shapes. Order matters, as fill and line are
    // switched off only for the last rectangle.
    PigBuilder all({0, 0, 64, 64});
    all.fill_on().fill_color(0x123456).fill_back(0xABCDEF).fill_pattern(pat).line_on().pen(2, 3).line_color(0x800000)
        .line_back(0x008000).line_pattern(pat).byte2(true).byte2(false).arrows(3).no_arrows().mode(1).flags(8)
        .rect({1, 1, 20, 20}).line({0, 0}, {63, 40}).ellipse({10, 10, 50, 30}).round_rect({5, 30, 40, 60}, 8, 8)
        .pie({20, 20, 60, 60}, {60, 40}, {40, 20}).arc({0, 30, 30, 63}, {30, 45}, {0, 45})
        .polygon({0, 0, 63, 63}, {{0, 0}, {63, 10}, {30, 63}}).app(3, {1, 2, 3}).text({2, 2, 30, 10}, {0, 0})
        .ole({5, 5, 9, 9}, {0}).picture({1, 1, 8, 8}, 1, {0, 0, 8, 8}, {0}).fill_off().line_off().rect({3, 3, 9, 9});
    seeds.push_back(all.bytes());
    // Four depths by eight modes give 32 seeds. Odd modes carry the mask and even ones an empty
    // vector for no mask; the 6 x 6 source is stretched to 24 x 24.
    for (int bpp : {1, 4, 8, 24})
        for (int mode = 0; mode < 8; ++mode)
            seeds.push_back(PigBuilder({0, 0, 64, 64}).palette({0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}).mode(static_cast<uint8_t>(mode))
                                .bitmap({0, 0, 6, 6}, {3, 3, 27, 27}, image(bpp), mode & 1 ? mask : std::vector<uint8_t>{})
                                .bytes());
    seeds.push_back(PigBuilder({0, 0, 64, 64}).palette({0xFFFFFF, 0x0000FF}).mode(2).bitmap({0, 0, 6, 2}, {0, 0, 12, 4}, rle8()).bytes());
    // Numbers 1 and 2 must match the objects the target puts in its store, an 8-bit and a 24-bit
    // bitmap.
    for (int mode : {0, 1, 2})
        seeds.push_back(PigBuilder({0, 0, 64, 64}).palette({0xFFFFFF, 0x808080, 0x000000, 0xFF0000}).mode(static_cast<uint8_t>(mode))
                            .stored_bitmap(1, {0, 0, 8, 8}, {0, 0, 32, 32}, 8, 8 + 48 + 32, mask, {0, 0, 6, 6})
                            .stored_bitmap(2, {2, 2, 8, 8}, {30, 30, 60, 60}, 0xFFFFFFFFu, 8 + 48 + 32).bytes());
    seeds.push_back(PigBuilder({0, 0, 64, 64}).palette({1, 2, 3}).index_map(7, {0, 1, 2}).variable(200, {1, 2}).fixed(3, {0, 0, 0, 0}).bytes());
    // The frame starts at negative coordinates and the placement lies elsewhere at the same 50 x
    // 50 size, so this seed moves the drawing without scaling it.
    seeds.push_back(PigBuilder({-10, -10, 40, 40}).placement({100, 100, 150, 150}).rect({-5, -5, 5, 5}).bytes());
    // A seed's number is its position in the list, so one inserted in the middle renumbers those
    // after it.
    for (size_t i = 0; i < seeds.size(); ++i) seed_write(dir, static_cast<int>(i), seeds[i]);
    return 0;
}
