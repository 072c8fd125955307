// A movie display object whose frames are a bitmap-frame movie, through
// the hooks the media layer's start-up fills: the changed rectangle of a
// new frame, drawing it, and freeing the movie with the object.
#include "movfix.h"

#include "playback/mpframes.h"
#include "present/movieobj.h"

namespace objhooks_test_t {

using namespace movfix;

TEST_F(FrameMovie, MovieObjectsDrawTheirFramesThroughTheHooks) {
    mpframes_install();
    tk::MovieSpec s;
    s.width = 4;
    s.height = 2;
    s.tables = {table()};
    tk::MovieFrameSpec key;
    key.flags = FM_FRAME_KEY;
    key.bits = tk::tk_movie_rows(pixels({"rrgg", "bbrr"}), 4, 2);
    tk::MovieFrameSpec step;
    step.flags = FM_FRAME_RLE;
    step.bits = rle_pixel(2, 2, 1, 'y');
    step.rect[0] = 2;
    step.rect[1] = 1;
    step.rect[2] = 3;
    step.rect[3] = 2;
    s.frames = {key, step};
    open(s);
    std::vector<uint8_t> rec(MOVIE_RECORD_SIZE);
    MovieSetup setup;
    setup.block = movie;
    setup.end = setup.last = 1;
    setup.display_mode = 3;
    movieobj_init(rec.data(), Rect{4, 4, 8, 6}, setup, DOBJ_DRAWS | DOBJ_LEVEL8);
    movie = 0;   // the object owns it now
    // Nothing drawn yet: frame 0's whole rectangle, at the object's place.
    dobj_movie_set_frame(rec.data(), 0);
    Rect b{};
    ASSERT_TRUE(rl_bounds(mem_get_u16(rec.data() + DOBJ_OFF_DRAW), &b));
    EXPECT_EQ(b, (Rect{4, 4, 8, 6}));
    DisplayMessage m;
    m.word = 8;
    m.dc = dc;
    movieobj_proc(rec.data(), 0, &m);
    EXPECT_EQ(picture(dc, 4, 4, 4, 2), (std::vector<std::string>{"rrgg", "bbrr"}));
    // The next frame marks and draws only what it changes.
    fill(RGB(0, 255, 255));
    dobj_movie_set_frame(rec.data(), 1);
    ASSERT_TRUE(rl_bounds(mem_get_u16(rec.data() + DOBJ_OFF_DRAW), &b));
    EXPECT_EQ(b, (Rect{6, 5, 7, 6}));
    movieobj_proc(rec.data(), 0, &m);
    EXPECT_EQ(picture(dc, 4, 4, 4, 2), (std::vector<std::string>{"cccc", "ccyc"}));
    // Freeing the object closes the movie and frees its block.
    const int32_t live = mem_live_blocks();
    movieobj_proc(rec.data(), 12, nullptr);
    EXPECT_LT(mem_live_blocks(), live);
    movieobj_set_frame_hooks(nullptr);
    rl_free_pool();
}

}  // namespace objhooks_test_t

namespace objhooks_test_t {

// The probe always lets start-up go on; on a system of the NT family it
// keeps masks as colour bitmaps.
TEST_F(FrameMovie, TheStartUpProbeKeepsColourMasksOnThisSystem) {
    fm_set_mono_masks(1);
    EXPECT_EQ(fm_probe_rle(), 1);
    EXPECT_EQ(fm_mono_masks(), 0);
}

}  // namespace objhooks_test_t
