// Writes seed movies for fuzz_movie_frames into the folder given: key and
// RLE frames with masks, a wrapping movie, several colour tables with
// palette indexes stored for the target's palette (id 77), and 4-bit
// frames.
//
//   fuzz_movie_frames_seeds seeds/
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/movie.h"

namespace {

void put_part(std::vector<uint8_t>& out, const std::vector<uint8_t>& b) {
    const uint32_t n = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), b.begin(), b.end());
}

std::vector<uint8_t> input(const tk::MovieSpec& s, uint8_t options) {
    const tk::MovieImage m = tk::tk_movie_build(s);
    std::vector<uint8_t> out{options};
    put_part(out, m.record);
    put_part(out, m.header);
    put_part(out, m.bits);
    put_part(out, m.masks);
    return out;
}

// Frames of w x h pixels: a plain key frame, then RLE frames that each
// change one row, each with a mask of its top half.
tk::MovieSpec movie(int w, int h, int frames, bool wrap, int tables) {
    tk::MovieSpec s;
    s.width = static_cast<int16_t>(w);
    s.height = static_cast<int16_t>(h);
    s.wrap = wrap ? 1 : 0;
    for (int t = 0; t < tables; ++t)
        s.tables.push_back({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, static_cast<uint32_t>(0x101010 * t)});
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < mask.size() / 2; ++i) mask[i] = 255;
    for (int f = 0; f < frames + (wrap ? 1 : 0); ++f) {
        tk::MovieFrameSpec fr;
        fr.table = static_cast<uint16_t>(f % tables);
        std::vector<uint8_t> px(static_cast<size_t>(w) * h, static_cast<uint8_t>(f % 5));
        if (f == 0 || f % 4 == 0) {
            fr.flags = 0x40 | (f % 8 ? 0x01 : 0);
            fr.bits = f % 8 ? tk::tk_rle8(px, w, h) : tk::tk_movie_rows(px, w, h);
        } else {
            fr.flags = 0x01 | 0x02;
            const int row = f % h;
            fr.rect[1] = static_cast<int16_t>(row);
            fr.rect[2] = static_cast<int16_t>(w);
            fr.rect[3] = static_cast<int16_t>(row + 1);
            fr.bits = {0, 2, 0, static_cast<uint8_t>(h - 1 - row), static_cast<uint8_t>(w), static_cast<uint8_t>(f % 5), 0, 1};
        }
        fr.mask = (fr.flags & 0x02) ? tk::tk_rle8(mask, w, h) : tk::tk_movie_rows(mask, w, h);
        s.frames.push_back(fr);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    int n = 0;
    seed_write(dir, n++, input(movie(8, 6, 6, false, 1), 0));
    seed_write(dir, n++, input(movie(8, 6, 6, true, 2), 1));
    tk::MovieSpec mapped = movie(5, 3, 9, false, 7);
    mapped.palette_id = 77;
    for (int t = 0; t < 7; ++t) mapped.mapped.push_back({0, 1, 2, 3, 255, static_cast<uint16_t>(t)});
    seed_write(dir, n++, input(mapped, 0));
    tk::MovieSpec four = movie(6, 2, 3, false, 1);
    four.bit_count = 4;
    for (auto& f : four.frames) {
        f.flags = 0x40;
        f.bits.assign(8, 0x12);
        f.mask.assign(8, 0xFF);
    }
    seed_write(dir, n++, input(four, 0));
    return 0;
}
