#include "platform/backend/surface.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using pf::RECT;
using pf::Surface;

// A pattern where every pixel differs from its neighbours in all channels.
Surface pattern(int w, int h) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.set(x, y, 0xFF000000u | static_cast<uint32_t>((x * 37 + 11) & 0xFF) << 16 |
                            static_cast<uint32_t>((y * 73 + 5) & 0xFF) << 8 |
                            static_cast<uint32_t>((x * y + 199) & 0xFF));
    return s;
}

// A PNG chunk with its length and checksum.
std::string png_chunk(const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return be(static_cast<uint32_t>(data.size())) + body + be(static_cast<uint32_t>(crc));
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "l6backend_" + name; }

TEST(SurfacePng, RoundTripKeepsEveryColourAtOddSizes) {
    const struct { int w, h; } sizes[] = {{1, 1}, {3, 5}, {17, 9}, {1, 31}, {255, 2}};
    for (auto sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        Surface s = pattern(sz.w, sz.h);
        std::string path = temp_path("round.png");
        ASSERT_TRUE(pf::surface_save_png(s, path));
        Surface back;
        ASSERT_TRUE(pf::surface_load_png(back, path));
        EXPECT_EQ(back.width, sz.w);
        EXPECT_EQ(back.height, sz.h);
        EXPECT_EQ(back.pixels, s.pixels);
        std::remove(path.c_str());
    }
}

TEST(SurfacePng, SavingMakesPixelsOpaqueButKeepsTheirColour) {
    Surface s(2, 1);
    s.set(0, 0, 0x00123456u);
    s.set(1, 0, 0x80FEDCBAu);
    std::string path = temp_path("alpha.png");
    ASSERT_TRUE(pf::surface_save_png(s, path));
    Surface back;
    ASSERT_TRUE(pf::surface_load_png(back, path));
    EXPECT_EQ(back.at(0, 0), 0xFF123456u);
    EXPECT_EQ(back.at(1, 0), 0xFFFEDCBAu);
    std::remove(path.c_str());
}

TEST(SurfacePng, EmptySurfaceIsNotSavedAndLeavesNoFile) {
    std::string path = temp_path("empty.png");
    std::remove(path.c_str());
    EXPECT_FALSE(pf::surface_save_png(Surface(), path));
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

TEST(SurfacePng, DamagedFilesAreRefusedAndLeaveTheSurfaceAlone) {
    std::string good = temp_path("good.png");
    ASSERT_TRUE(pf::surface_save_png(pattern(40, 30), good));
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    // 16000 x 16000 RGBA (a gigabyte) from 18 bytes of image data.
    std::string header("\0\0\x3E\x80\0\0\x3E\x80\x08\x06\0\0\0", 13);
    std::string bomb = bytes.substr(0, 8) + png_chunk("IHDR", header) + png_chunk("IDAT", std::string(18, 'x')) +
                       png_chunk("IEND", "");
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x5A);
    const struct { const char* what; std::string data; } cases[] = {
        {"empty file", ""},
        {"not a png", "hello, this is not a picture at all"},
        {"signature only", bytes.substr(0, 8)},
        {"header only", bytes.substr(0, 33)},
        {"cut in the image data", bytes.substr(0, bytes.size() / 2)},
        {"damaged image data", flipped},
        // A chunk claiming 1.6 GB in a file of a few bytes.
        {"chunk longer than the file", bytes.substr(0, 33) + std::string("\x61\x05\x00\x00tEXtAT", 10)},
        {"chunk cut after its name", bytes.substr(0, 33) + std::string("IEND" "eXIf", 8)},
        {"picture larger than deflate can make of its data", bomb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = temp_path("bad.png");
        std::ofstream(path, std::ios::binary) << c.data;
        Surface s(2, 2, 0xFF010203u);
        EXPECT_FALSE(pf::surface_load_png(s, path));
        EXPECT_EQ(s.width, 2);
        EXPECT_EQ(s.at(1, 1), 0xFF010203u);
        std::remove(path.c_str());
    }
    Surface s;
    EXPECT_FALSE(pf::surface_load_png(s, temp_path("missing.png")));
    std::remove(good.c_str());
}

// Which pixels of an 8x6 destination a copy or fill changed, as a picture:
// '#' changed, '.' untouched.
std::string changed(const Surface& s, uint32_t untouched) {
    std::string out;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) out += s.at(x, y) == untouched ? '.' : '#';
        out += '/';
    }
    return out;
}

TEST(SurfaceClip, FillIsClippedToTheSurface) {
    const struct { RECT r; const char* expect; } cases[] = {
        {{1, 1, 3, 2}, "......../.##...../......../......../......../......../"},
        {{-5, -5, 2, 1}, "##....../......../......../......../......../......../"},
        {{6, 4, 100, 100}, "......../......../......../......../......##/......##/"},
        {{8, 0, 12, 6}, "......../......../......../......../......../......../"},
        {{3, 3, 3, 5}, "......../......../......../......../......../......../"},
        {{5, 5, 2, 2}, "......../......../......../......../......../......../"},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         "########/########/########/########/########/########/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
        Surface s(8, 6, 0xFF000000u);
        pf::surface_fill(s, c.r, 0xFFFFFFFFu);
        EXPECT_EQ(changed(s, 0xFF000000u), c.expect);
    }
}

TEST(SurfaceClip, CopyIsClippedToSourceAndDestination) {
    // The source is 4x3 with pixel value 1 + x + 10*y, so the destination
    // shows exactly which source pixel landed where.
    Surface src(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.set(x, y, 1 + x + 10 * y);
    const struct {
        int dx, dy, sx, sy, w, h;
        std::vector<std::tuple<int, int, uint32_t>> expect;   // (x, y, value) in dst
        int changed;
    } cases[] = {
        {0, 0, 0, 0, 4, 3, {{0, 0, 1}, {3, 2, 24}}, 12},
        {2, 1, 1, 1, 2, 2, {{2, 1, 12}, {3, 2, 23}}, 4},
        {-1, -1, 0, 0, 4, 3, {{0, 0, 12}, {2, 1, 24}}, 6},     // negative destination
        {0, 0, -2, -1, 4, 3, {{2, 1, 1}, {3, 2, 12}}, 4},      // negative source
        {3, 2, 0, 0, 4, 3, {{3, 2, 1}, {4, 3, 12}}, 4},        // partly off the 5x4 destination
        {0, 0, 3, 2, 5, 5, {{0, 0, 24}}, 1},                   // partly off the source
        {5, 0, 0, 0, 4, 3, {}, 0},                             // right of the destination
        {0, 0, 4, 0, 4, 3, {}, 0},                             // right of the source
        {0, 0, 0, 0, -3, 3, {}, 0},                            // negative size
        {INT32_MIN, 0, INT32_MAX, 0, INT32_MAX, 3, {}, 0},     // offsets that overflow int
        {0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " <- " << c.sx << "," << c.sy << " "
                                          << c.w << "x" << c.h);
        Surface dst(5, 4, 0);
        pf::surface_copy(dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
        for (auto [x, y, v] : c.expect) EXPECT_EQ(dst.at(x, y), v) << x << "," << y;
        int n = 0;
        for (uint32_t p : dst.pixels) n += p != 0;
        EXPECT_EQ(n, c.changed);
    }
}

TEST(SurfaceClip, CopyWithinOneSurfaceHandlesOverlapInEveryDirection) {
    const struct { int dx, dy; } moves[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {2, 2}, {-2, -1}, {1, -2}};
    for (auto m : moves) {
        SCOPED_TRACE(::testing::Message() << m.dx << "," << m.dy);
        Surface s = pattern(9, 7);
        const Surface before = s;
        pf::surface_copy(s, 2 + m.dx, 2 + m.dy, s, 2, 2, 5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(s.at(2 + m.dx + x, 2 + m.dy + y), before.at(2 + x, 2 + y)) << x << "," << y;
    }
}


// Reshaping keeps the drawn top-left block and fills the rest, exactly as a
// fresh surface with the old one copied in, whether it works in place
// (growing within the memory held, shrinking) or moves to new memory.
TEST(SurfaceReshape, KeepsTheTopLeftAndFillsTheRestInPlaceOrNot) {
    struct Case {
        int w, h, nw, nh;
    };
    const Case cases[] = {
        {646, 506, 646, 525},   // a menu bar added: same width, in place
        {646, 506, 700, 520},   // wider and taller, in place
        {646, 506, 600, 500},   // narrower and shorter
        {646, 506, 700, 300},   // wider, shorter
        {646, 506, 0, 40},      // nothing left
        {50, 50, 646, 506},     // beyond the memory held: new memory
        {30, 20, 31, 20},       // small, one column more
        {0, 0, 12, 7},          // from empty
    };
    const uint32_t fill = 0xFFC0C0C0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
        pf::Surface s(c.w, c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) s.set(x, y, 0xFF000000u | static_cast<uint32_t>(y * 4096 + x));
        pf::Surface want(c.nw, c.nh, fill);
        pf::surface_copy(want, 0, 0, s, 0, 0, s.width, s.height);
        pf::surface_reshape(s, c.nw, c.nh, fill);
        ASSERT_EQ(s.width, c.nw);
        ASSERT_EQ(s.height, c.nh);
        ASSERT_EQ(s.pixels.size(), want.pixels.size());
        EXPECT_TRUE(s.pixels == want.pixels);
    }
}

}  // namespace
