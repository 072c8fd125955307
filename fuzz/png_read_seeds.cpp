// Writes seed PNG files for fuzz_png_read into the folder given: every
// colour type at every depth it allows, plain and interlaced, with and
// without transparency, gamma, colour space and background chunks, in
// sizes that leave interlacing passes empty and rows that end mid-byte.
//
//   fuzz_png_read_seeds seeds/
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Kind {
    int color_type;
    std::vector<int> depths;
};

// These are the 15 pairs of colour type and depth that PNG allows. With two interlace settings and
// three variants they make 90 files.
const Kind kKinds[] = {
    {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
    {PNG_COLOR_TYPE_RGB, {8, 16}},
    {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
    {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
    {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
};

struct Extras {
    bool trns = false;
    bool gamma = false;
    bool srgb = false;
    bool background = false;
};

// Grey and palette images fall to the default of one sample per pixel.
int channels(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Rows of packed samples: a pattern that uses every value the depth has.
std::vector<std::vector<uint8_t>> rows_of(int w, int h, int color_type, int depth) {
    int bits = channels(color_type) * depth;
    // Rounds up to whole bytes. At one bit per pixel a width of 33 takes 5 bytes, the last holding
    // a single used bit.
    size_t row_bytes = (static_cast<size_t>(w) * bits + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(row_bytes));
    // The pattern is laid over bytes, not samples, and wraps at 256; byte 2 of row 1 is 74 + 101 +
    // 11 = 186.
    for (int y = 0; y < h; y++)
        for (size_t i = 0; i < row_bytes; i++) rows[y][i] = static_cast<uint8_t>(i * 37 + y * 101 + 11);
    return rows;
}

// Must run after png_set_IHDR, since libpng checks the palette against the colour type and depth,
// and before png_write_info, which writes these chunks.
void add_extras(png_structp png, png_infop info, int color_type, int depth, const Extras& x) {
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[256];
        for (int i = 0; i < 256; i++)
            pal[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
        // The palette has an entry for every value the depth can express, 4 at depth 2, so no
        // index in the byte pattern falls outside it.
        png_set_PLTE(png, info, pal, 1 << depth);
    }
    if (x.trns) {
        png_byte alpha[256];
        for (int i = 0; i < 256; i++) alpha[i] = static_cast<png_byte>(i * 3);
        // The fields are index, red, green, blue and grey. Grey is 1 so that it fits even one-bit
        // samples.
        png_color_16 key{0, 1, 2, 3, 1};
        // Only the first half of the palette gets alpha, 128 entries at depth 8 and one at depth
        // 1; the rest count as opaque. Grey and RGB name one transparent colour instead, and types
        // with an alpha channel get no tRNS, which PNG forbids for them.
        if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alpha, 1 << (depth - 1), nullptr);
        else if (!(color_type & PNG_COLOR_MASK_ALPHA)) png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // gAMA is stored in units of 1/100000, so 45455 is about 1/2.2.
    if (x.gamma) png_set_gAMA_fixed(png, info, 45455);
    if (x.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (x.background) {
        png_color_16 bg{0, 1, 1, 1, 1};
        png_set_bKGD(png, info, &bg);
    }
}

// Returns true only when the whole file was written and closed without error. After a failure a
// partial file may stay on disk.
bool write_png(const std::string& path, int w, int h, int color_type, int depth, int interlace,
               const Extras& x) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<std::vector<uint8_t>> rows = rows_of(w, h, color_type, depth);
    std::vector<png_bytep> pointers;
    // libpng gets bare pointers into the rows, so rows must not be resized or go away before
    // png_write_image is done.
    for (auto& r : rows) pointers.push_back(r.data());
    // libpng reports errors by longjmp: everything above is made before it.
    if (!info || setjmp(png_jmpbuf(png))) {
        // Reached when a struct could not be made or when a later libpng call jumps back here; the
        // destroy call copes with null structs.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    add_extras(png, info, color_type, depth, x);
    png_write_info(png, info);
    // Takes whole rows even for Adam7 and makes the seven passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only here, so a failing close counts as a failed seed.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // In Adam7, 7 x 5 fills all seven passes, 1 x 1 only the first, and 33 x 2 leaves the third
    // and fifth empty, as those start at rows 4 and 2.
    const int sizes[][2] = {{7, 5}, {1, 1}, {33, 2}};
    int n = 0, failed = 0;
    for (const Kind& k : kKinds) {
        for (int depth : k.depths) {
            for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
                // The variant picks both size and chunks: 0 is plain at 7 x 5, 1 has transparency
                // and gamma at 1 x 1, 2 has sRGB and background at 33 x 2.
                for (int variant = 0; variant < 3; variant++) {
                    Extras x;
                    x.trns = variant == 1;
                    x.gamma = variant == 1;
                    x.srgb = variant == 2;
                    x.background = variant == 2;
                    const int* size = sizes[variant];
                    std::string name = dir + "/c" + std::to_string(k.color_type) + "_d" + std::to_string(depth) +
                                       "_i" + std::to_string(interlace) + "_v" + std::to_string(variant) + ".png";
                    if (write_png(name, size[0], size[1], k.color_type, depth, interlace, x)) n++;
                    else failed++;
                }
            }
        }
    }
    std::printf("%d seeds written, %d failed\n", n, failed);
    // One failed file doesn't stop the others, but it makes the exit status 1.
    return failed ? 1 : 0;
}
