// Bitmap-frame movies drawn in their modes over a background: 0 the white
// (or black) colour is transparent, 1 a separate mask decides, 3 opaque,
// any other the picture XNOR what is below.  Golden images of each, and
// pixels that the rules give.
#include "movfix.h"

#include "tests/common/golden.h"
#include "tests/common/testpaths.h"

namespace modes_test_t {

using namespace movfix;

constexpr int N = 16, AT = 8;

// White, with a black top row, a red square (rows and columns 4-11) and a
// yellow right column.  The mask image makes the top half opaque.
tk::MovieSpec art(bool black_ground = false) {
    std::vector<std::string> rows(N, std::string(N, black_ground ? 'k' : 'w'));
    rows[0] = std::string(N, black_ground ? 'w' : 'k');
    for (int y = 4; y < 12; ++y) rows[y].replace(4, 8, std::string(8, 'r'));
    for (auto& r : rows) r[N - 1] = 'y';
    tk::MovieSpec s;
    s.width = s.height = N;
    s.tables = {table()};
    tk::MovieFrameSpec f;
    f.flags = FM_FRAME_KEY | FM_FRAME_RLE | FM_FRAME_MASK_RLE;
    f.bits = tk::tk_rle8(pixels(rows), N, N);
    std::vector<uint8_t> mask(N * N, 0);
    std::fill(mask.begin(), mask.begin() + N * N / 2, 255);
    f.mask = tk::tk_rle8(mask, N, N);
    s.frames = {f};
    return s;
}

class FrameMovieModes : public Movie {
protected:
    // The background: green on the left half, blue on the right.
    void ground() {
        fill(RGB(0, 255, 0));
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        RECT r{16, 0, 32, 32};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    Surface shot(uint8_t mode, bool black_key = false) {
        ground();
        open(art(black_key), mode, black_key);
        EXPECT_EQ(fm_draw(movie, 0, dc, Rect{AT, AT, AT + N, AT + N}), 0);
        Surface s(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) s.set(x, y, pixel_from_colorref(GetPixel(dc, x, y)));
        return s;
    }
    // The colour at a movie pixel.
    char at(int x, int y) { return picture(dc, AT + x, AT + y, 1, 1)[0][0]; }
};

TEST_F(FrameMovieModes, OpaqueCopiesEverything) {
    const Surface s = shot(3);
    EXPECT_EQ(at(1, 0), 'k');
    EXPECT_EQ(at(1, 1), 'w');
    EXPECT_EQ(at(5, 5), 'r');
    EXPECT_EQ(at(N - 1, 3), 'y');
    EXPECT_EQ(picture(dc, AT - 1, AT, 1, 1)[0][0], 'g');   // left of the movie
    golden::check(s, std::string(L6_TEST_DATA) + "/movie_mode3.png", L6_BIN_DIR);
}

TEST_F(FrameMovieModes, TransparentColourShowsWhatIsBelow) {
    const Surface s = shot(0);
    EXPECT_EQ(at(1, 1), 'g');       // white over green
    EXPECT_EQ(at(10, 1), 'b');      // white over blue
    EXPECT_EQ(at(1, 0), 'k');
    EXPECT_EQ(at(5, 5), 'r');
    EXPECT_EQ(at(N - 1, 3), 'y');
    golden::check(s, std::string(L6_TEST_DATA) + "/movie_mode0.png", L6_BIN_DIR);
    // With the black option black is the transparent colour instead.
    const Surface black = shot(0, true);
    EXPECT_EQ(at(1, 1), 'g');       // black over green
    EXPECT_EQ(at(1, 0), 'w');
    EXPECT_EQ(at(5, 5), 'r');
    // Monochrome masks give the same picture.
    fm_set_mono_masks(1);
    EXPECT_EQ(shot(0).pixels, s.pixels);
    EXPECT_EQ(shot(0, true).pixels, black.pixels);
}

TEST_F(FrameMovieModes, SeparateMaskDecides) {
    const Surface s = shot(1);
    EXPECT_EQ(at(1, 1), 'w');       // opaque top half: white stays
    EXPECT_EQ(at(5, 5), 'r');
    // Where the mask is clear what is below stays, ANDed with the picture:
    // white keeps it, so movies hold white there; red over blue is black.
    EXPECT_EQ(at(1, 12), 'g');
    EXPECT_EQ(at(10, 12), 'b');
    EXPECT_EQ(at(10, 10), 'k');
    EXPECT_EQ(at(N - 1, 12), 'k');  // yellow AND blue
    golden::check(s, std::string(L6_TEST_DATA) + "/movie_mode1.png", L6_BIN_DIR);
    fm_set_mono_masks(1);
    EXPECT_EQ(shot(1).pixels, s.pixels);
}

TEST_F(FrameMovieModes, OtherModesInvert) {
    const Surface s = shot(4);
    EXPECT_EQ(at(1, 1), 'g');       // white keeps what is below
    EXPECT_EQ(at(5, 5), 'b');       // red XNOR green
    EXPECT_EQ(at(10, 5), 'g');      // red XNOR blue
    EXPECT_EQ(at(1, 0), 'm');       // black XNOR green
    golden::check(s, std::string(L6_TEST_DATA) + "/movie_mode4.png", L6_BIN_DIR);
}

}  // namespace modes_test_t
