// Bitmap-frame movies whose record, header or frames are damaged: opening
// refuses them, and a damaged frame stops its decode with 5000, leaving
// the last drawn frame as it was.
#include "movfix.h"

#include <functional>

namespace damaged_test_t {

using namespace movfix;

// Stores v low byte first and drops everything above bit 15. There is no bounds check, so at + 1
// must lie inside b; a patch that shrinks a vector must not write beyond its new size.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, so 0xFFFFFFF0 is stored as F0 FF FF FF.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Two 4 x 2 frames with masks: a key frame and an RLE frame.
tk::MovieImage good() {
    tk::MovieSpec s;
    s.width = 4;
    s.height = 2;
    // With a single table only index 0 is valid, which is why a frame entry naming table 1 counts
    // as damaged.
    s.tables = {table()};
    tk::MovieFrameSpec key;
    key.flags = FM_FRAME_KEY;
    key.bits = tk::tk_movie_rows(pixels({"rrgg", "bbww"}), 4, 2);
    key.mask = tk::tk_movie_rows(std::vector<uint8_t>(8, 255), 4, 2);
    tk::MovieFrameSpec step;
    step.flags = FM_FRAME_RLE;
    // Eight bytes, 0 2 1 0 1 5 0 1: move right 1 and up 0 from the bottom row, one pixel of index
    // 5 ('y'), end of bitmap.
    step.bits = rle_pixel(2, 1, 1, 'y');
    step.mask = key.mask;
    s.frames = {key, step};
    return tk::tk_movie_build(s);
}

using Patch = std::function<void(tk::MovieImage&)>;

// Byte offset in the header of a frame's 32-byte entry. The patches below add field offsets to it:
// 0 flags, 10 colour table, 12, 14 and 18 the chunk, start and size of the bits, 22 and 28 the
// chunk and size of the mask.
size_t entry(const tk::MovieImage& m, int frame) { return m.frame_table + 32 * static_cast<size_t>(frame); }

TEST_F(FrameMovie, DamagedHeadersAreRefusedAtOpening) {
    struct Case {
        const char* name;
        Patch patch;
    };
    // Each patch damages one aspect of a fresh good() image, so a refusal can be traced to that
    // aspect alone.
    const Case cases[] = {
        {"record cut short", [](tk::MovieImage& m) { m.record.resize(35); }},
        {"record of another kind", [](tk::MovieImage& m) { put16(m.record, 0, 0x2000); }},
        {"no width", [](tk::MovieImage& m) { put16(m.record, FM_REC_WIDTH, 0); }},
        {"header shorter than its fields", [](tk::MovieImage& m) { m.header.resize(20); }},
        {"frame table past chunk 1", [](tk::MovieImage& m) { put32(m.header, 8, static_cast<uint32_t>(m.header.size())); }},
        {"more frames than the table holds", [](tk::MovieImage& m) { put32(m.record, FM_REC_FRAMES, 3); }},
        {"a wrap frame the table lacks", [](tk::MovieImage& m) { put16(m.record, FM_REC_WRAP, 1); }},
        {"frame count near 2^32", [](tk::MovieImage& m) { put32(m.record, FM_REC_FRAMES, 0xFFFFFFFFu); }},
        {"bitmap header past chunk 1",
         [](tk::MovieImage& m) { put32(m.header, 16, static_cast<uint32_t>(m.header.size()) - 20); }},
        {"colour tables past chunk 1", [](tk::MovieImage& m) { put16(m.header, 4, 1000); }},
        {"colour tables start past chunk 1", [](tk::MovieImage& m) { put32(m.header, 20, 0xFFFFFFF0u); }},
        {"mapped tables past chunk 1",
         [](tk::MovieImage& m) {
             // The start set below is still inside the chunk, four bytes before its end, so this
             // case depends on the extent of the tables and not on their start alone.
             put32(m.header, 26, 5);
             put32(m.header, 30, static_cast<uint32_t>(m.header.size()) - 4);
         }},
        {"frames wider than the movie", [](tk::MovieImage& m) { put32(m.header, m.bitmap_header + 4, 5); }},
        {"frames taller than the movie", [](tk::MovieImage& m) { put32(m.header, m.bitmap_header + 8, 3); }},
        {"frames of 24 bits", [](tk::MovieImage& m) { put16(m.header, m.bitmap_header + 14, 24); }},
    };
    for (const Case& c : cases) {
        tk::MovieImage m = good();
        c.patch(m);
        // The patch has to come first, because the store is built from m here. This call also
        // closes the movie and piece of the previous case.
        open_piece(m, 1);
        // Starts at a value that is neither success nor an FM_ERR code, so an opening that leaves
        // it unset fails the check.
        int error = -1;
        EXPECT_EQ(open_record(m.record, &error), 0) << c.name;
        EXPECT_EQ(error, FM_ERR_DAMAGED) << c.name;
        EXPECT_EQ(movie, 0u) << c.name;
    }
}

TEST_F(FrameMovie, AMovieOfNoFramesMakesNothing) {
    tk::MovieImage m = good();
    // Only the count changes. Zero frames also gives no movie, but with error 0 rather than
    // FM_ERR_DAMAGED.
    put32(m.record, FM_REC_FRAMES, 0);
    open_piece(m);
    int error = -1;
    EXPECT_EQ(open_record(m.record, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(movie, 0u);
}

TEST_F(FrameMovie, ADamagedFrameStopsTheDecode) {
    struct Case {
        const char* name;
        Patch patch;
    };
    // All patches touch the entry of frame 1 only; frame 0 stays intact and can be drawn first.
    const Case cases[] = {
        {"colour table beyond the count", [](tk::MovieImage& m) { put16(m.header, entry(m, 1) + 10, 1); }},
        {"bits in a chunk that is not there", [](tk::MovieImage& m) { put16(m.header, entry(m, 1) + 12, 9); }},
        {"bits in no chunk", [](tk::MovieImage& m) { put16(m.header, entry(m, 1) + 12, 0); }},
        {"bits running past their chunk", [](tk::MovieImage& m) { put32(m.header, entry(m, 1) + 18, 0x7FFFFFFF); }},
        {"bits starting past their chunk", [](tk::MovieImage& m) { put32(m.header, entry(m, 1) + 14, 0xFFFFFFF0u); }},
        {"no bits", [](tk::MovieImage& m) { put32(m.header, entry(m, 1) + 18, 0); }},
        {"mask running past its chunk", [](tk::MovieImage& m) { put32(m.header, entry(m, 1) + 28, 100000); }},
        {"mask in a chunk that is not there", [](tk::MovieImage& m) { put16(m.header, entry(m, 1) + 22, 7); }},
        {"RLE without an end", [](tk::MovieImage& m) {
             // The frame's bits become one run and nothing after it.
             put32(m.header, entry(m, 1) + 18, 2);
         }},
        {"plain rows cut short",
         [](tk::MovieImage& m) {
             // Without the RLE flag the bits are taken as plain rows. The eight bytes of RLE data
             // would be just enough for two rows of four, so it is the shortened size below that
             // makes the frame damaged.
             put16(m.header, entry(m, 1), 0);
             put32(m.header, entry(m, 1) + 18, 4);   // one row of two
         }},
    };
    for (const Case& c : cases) {
        tk::MovieImage m = good();
        c.patch(m);
        // Draw mode 1 uses the separate mask, which the two mask cases need in order to fail.
        open_piece(m, 1);
        int error = -1;
        // Damage in a frame entry is not found at opening, only when that frame is decoded.
        // ASSERT, since the draws below need an open movie.
        ASSERT_EQ(open_record(m.record, &error), 1) << c.name;
        // Makes frame 0 the last drawn one, so the next draw has only frame 1 to apply, and a
        // count of 0 means that the damaged frame was not counted as applied.
        EXPECT_EQ(draw(0), 1u) << c.name;
        EXPECT_EQ(draw(1, FM_ERR_DAMAGED), 0u) << c.name;
        EXPECT_EQ(fm_get_last_drawn(movie), 0) << c.name;
        // The next draw starts again and fails the same way.
        EXPECT_EQ(draw(1, FM_ERR_DAMAGED), 0u) << c.name;
    }
}

// Memory that runs out while the tables are made: 8, nothing kept.
TEST_F(FrameMovie, OutOfMemoryIsReportedAsSuch) {
    const tk::MovieImage m = good();
    open_piece(m, 1);
    // The store keeps the chunks it loaded: count after a first opening.
    int error = -1;
    ASSERT_EQ(open_record(m.record, &error), 1);
    // The baseline below must not include the blocks of an open movie, or the final comparison
    // would be off by them.
    close_movie();
    const int32_t live = mem_live_blocks();
    // Fails only requests of exactly 1064 bytes, a 40-byte bitmap header and 256 colours of 4
    // bytes, and lets others through. If the size of that block changes, this must follow, or the
    // opening succeeds and the test fails.
    mem_set_fail_hook([](int32_t size, void*) { return size == 40 + 256 * 4 ? 1 : 0; }, nullptr);
    EXPECT_EQ(open_record(m.record, &error), 0);
    // Removed before the checks, so that later allocations and TearDown run normally; the EXPECT
    // above does not return early, so this line is reached even when it fails.
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(error, FM_ERR_MEMORY);
    EXPECT_EQ(movie, 0u);
    // Equal counts show that whatever the failed opening had allocated before the refusal was
    // freed again.
    EXPECT_EQ(mem_live_blocks(), live);
}

}  // namespace damaged_test_t
