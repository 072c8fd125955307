// Bitmap-frame movies: which frames a decode applies (key frames, the
// frame after the last drawn one, the wrap), and RLE8 frames that change
// only part of the picture.
#include "movfix.h"

namespace frames_test_t {

using namespace movfix;

constexpr int W = 5, H = 2;

// Picture k of the sequence: the first k pixels coloured, the rest black.
char colour_of(int k) { return "rgby"[k % 4]; }
std::vector<std::string> picture_at(int k) {
    std::vector<std::string> rows(H, std::string(W, 'k'));
    for (int i = 0; i < k && i < W * H; ++i) rows[i / W][i % W] = colour_of(i + 1);
    return rows;
}

// Frame 0 and the key frames hold their whole picture; frame k otherwise
// sets pixel k - 1.  A wrapping movie's extra frame blackens the pixels
// the others set.
tk::MovieSpec sequence(int frames, std::vector<int> keys, bool wrap = false) {
    tk::MovieSpec s;
    s.width = W;
    s.height = H;
    s.tables = {table()};
    for (int k = 0; k < frames; ++k) {
        tk::MovieFrameSpec f;
        if (k == 0 || std::find(keys.begin(), keys.end(), k) != keys.end()) {
            f.flags = FM_FRAME_KEY;
            f.bits = tk::tk_movie_rows(pixels(picture_at(k)), W, H);
        } else {
            f.flags = FM_FRAME_RLE;
            const int at = k - 1;
            f.bits = rle_pixel(H, at % W, at / W, colour_of(k));
            f.rect[0] = static_cast<int16_t>(at % W);
            f.rect[1] = static_cast<int16_t>(at / W);
            f.rect[2] = static_cast<int16_t>(at % W + 1);
            f.rect[3] = static_cast<int16_t>(at / W + 1);
        }
        s.frames.push_back(f);
    }
    if (wrap) {
        s.wrap = 1;
        tk::MovieFrameSpec back;
        back.flags = FM_FRAME_RLE;
        std::vector<std::string> rows = picture_at(frames - 1);
        // Blacken what the last picture coloured: one run on each row.
        for (int y = H - 1; y >= 0; --y) {
            back.bits.push_back(static_cast<uint8_t>(W));
            back.bits.push_back(index_of('k'));
            back.bits.push_back(0);
            back.bits.push_back(y ? 0 : 1);
        }
        s.frames.push_back(back);
    }
    return s;
}



TEST_F(FrameMovie, AKeyFrameDecodesAlone) {
    open(sequence(8, {5}));
    EXPECT_EQ(draw(5), 1u);
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(5));
    EXPECT_EQ(fm_get_last_drawn(movie), 5);
    // Drawing the same frame again writes nothing.
    EXPECT_EQ(draw(5), 0u);
}

TEST_F(FrameMovie, StepsForwardOneFrameAtATime) {
    open(sequence(8, {}));
    EXPECT_EQ(draw(5), 6u);   // from the first frame, the only key
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(5));
    EXPECT_EQ(draw(6), 1u);   // only frame 6
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(6));
    Rect r;
    EXPECT_TRUE(fm_frame_rect(movie, 7, &r));
    EXPECT_EQ(r, (Rect{1, 1, 2, 2}));   // pixel 6 alone
}

TEST_F(FrameMovie, GoingBackStartsAtTheNearestKeyFrame) {
    open(sequence(10, {2}));
    EXPECT_EQ(draw(9), 8u);   // 2 .. 9
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(9));
    FmRange range;
    Rect r;
    ASSERT_TRUE(fm_frame_rect(movie, 3, &r));
    ASSERT_TRUE(fm_decode_range(movie, &range));
    EXPECT_EQ(range.start, 2);
    EXPECT_EQ(range.target, 3);
    EXPECT_EQ(r, (Rect{0, 0, W, H}));   // the key frame covers the movie
    EXPECT_EQ(draw(3), 2u);   // 2 and 3
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(3));
}

TEST_F(FrameMovie, AWrappingMovieGoesOnAroundItsEnd) {
    open(sequence(4, {}, true));
    EXPECT_EQ(draw(3), 4u);
    // Back to the first frame: only the step from the last to the first.
    FmRange range;
    Rect r;
    ASSERT_TRUE(fm_frame_rect(movie, 0, &r));
    ASSERT_TRUE(fm_decode_range(movie, &range));
    EXPECT_EQ(range.start, 4);
    EXPECT_EQ(range.target, 4);
    EXPECT_EQ(draw(0), 1u);
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(0));
    EXPECT_EQ(draw(2), 2u);   // 1 and 2
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(2));
    // Frame 1 after frame 2, with no key but the first: on around the end,
    // 3, the step back, then 1.
    ASSERT_TRUE(fm_frame_rect(movie, 1, &r));
    ASSERT_TRUE(fm_decode_range(movie, &range));
    EXPECT_EQ(range.start, 3);
    EXPECT_EQ(range.target, 1);
    EXPECT_EQ(draw(1), 3u);
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(1));
}

TEST_F(FrameMovie, WithoutTheWrapTheFirstFrameIsDecodedAgain) {
    open(sequence(4, {}));
    EXPECT_EQ(draw(3), 4u);
    EXPECT_EQ(draw(0), 1u);
    EXPECT_EQ(picture(dc, 0, 0, W, H), picture_at(0));
}

TEST_F(FrameMovie, NothingIsDrawnBeforeTheFirstFrame) {
    open(sequence(4, {}));
    EXPECT_EQ(draw(-1), 0u);
    EXPECT_EQ(picture(dc, 0, 0, 2, 1), (std::vector<std::string>{"cc"}));
    EXPECT_EQ(fm_get_last_drawn(movie), -1);
}

// RLE8 escapes: what a frame skips keeps the picture before it.
TEST_F(FrameMovie, Rle8FramesChangeOnlyWhatTheyReach) {
    tk::MovieSpec s;
    s.width = 6;
    s.height = 3;
    s.tables = {table()};
    tk::MovieFrameSpec key;
    key.flags = FM_FRAME_KEY | FM_FRAME_RLE;
    key.bits = tk::tk_rle8(pixels({"wwwwww", "wwwwww", "wwwwww"}), 6, 3);
    s.frames.push_back(key);
    struct Case {
        const char* name;
        std::vector<uint8_t> bits;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"end of line", {2, index_of('r'), 0, 0, 3, index_of('g'), 0, 0, 1, index_of('b'), 0, 1},
         {"bwwwww", "gggwww", "rrwwww"}},
        {"end of bitmap early", {6, index_of('y'), 0, 1}, {"wwwwww", "wwwwww", "yyyyyy"}},
        {"delta", {0, 2, 3, 1, 2, index_of('m'), 0, 0, 0, 2, 5, 0, 1, index_of('c'), 0, 1},
         {"wwwwwc", "wwwmmw", "wwwwww"}},
        {"absolute runs, odd one padded",
         {0, 3, index_of('r'), index_of('g'), index_of('b'), 0, 0, 4, index_of('k'), index_of('y'), index_of('k'),
          index_of('y'), 0, 0, 0, 0, 0, 1},
         {"wwwwww", "wwwwww", "rgbkyk"}},
    };
    for (const Case& c : cases) {
        tk::MovieFrameSpec f;
        f.flags = FM_FRAME_RLE;
        f.bits = c.bits;
        s.frames = {key, f};
        open(s);
        EXPECT_EQ(draw(1), 2u) << c.name;
        EXPECT_EQ(picture(dc, 0, 0, 6, 3), c.want) << c.name;
    }
    // The encoder's own output gives the picture back.
    const std::vector<std::string> art = {"rrrgbk", "kkkkkk", "ybybyb"};
    const std::vector<uint8_t> rle = tk::tk_rle8(pixels(art), 6, 3);
    s.frames = {key};
    s.frames[0].bits = rle;
    open(s);
    EXPECT_EQ(draw(0), 1u);
    EXPECT_EQ(picture(dc, 0, 0, 6, 3), art);
}

}  // namespace frames_test_t
