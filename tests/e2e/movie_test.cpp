// A Movie icon played by the built player on the virtual clock: a stored
// movie of ten solid frames at 20 frames a second holds the flow for half
// a second, showing its frames one after another, then the Calculation
// after it runs.  The step trace and the last frame on screen match their
// golden files.
#include <filesystem>
#include <fstream>

#include "e2efix.h"
#include "flow/xmo.h"
#include "media/fm.h"
#include "shapes.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/movie.h"
#include "testkit/piece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace movie_t {

constexpr uint32_t kBackground = 0x00303030;   // COLORREF: a dark grey
// Frame i is all colour i of the movie's table.
const std::vector<uint32_t> kColours = {0x800000, 0x008000, 0x000080, 0x808000, 0x800080,
                                        0x008080, 0xC0C0C0, 0xFF8000, 0x0080FF, 0x20E040};
constexpr int16_t kX = 200, kY = 150, kW = 80, kH = 60;

tk::MovieImage ten_frames() {
    tk::MovieSpec s;
    s.width = kW;
    s.height = kH;
    s.rate = 20;
    s.tables = {kColours};
    for (size_t i = 0; i < kColours.size(); ++i) {
        tk::MovieFrameSpec f;
        f.flags = FM_FRAME_KEY | FM_FRAME_RLE;
        f.bits = tk::tk_rle8(std::vector<uint8_t>(size_t(kW) * kH, static_cast<uint8_t>(i)), kW, kH);
        s.frames.push_back(f);
    }
    return tk::tk_movie_build(s);
}

class MovieIconRun : public SnapshotRun {
public:
    // A snapshot half way through the movie marks in the trace where the
    // flow waited.
    MovieIconRun() {
        fake_clock = "100000";
        snapshot_times = "250";
    }
};

TEST_F(MovieIconRun, AWaitingMovieShowsItsFramesThenTheFlowGoesOn) {
    tk::PieceOptions o;
    o.title = "Frames";
    o.background = kBackground;
    tk::PieceFlow flow;
    flow.variables = {{"After", 0}};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    tk::tk_add_movie_icon(tree, 8, 1, ten_frames(), 600, {.x = kX, .y = kY}, "Frames");
    tk::tk_add_calc(tree, 9, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace =
        run_piece_to_end("frames.l6r", "Frames", tk::tk_store_build(tk::tk_tree_image(tree, false)));
    // Entered, waited past the snapshot, then the Calculation.
    const size_t movie = trace_at(trace, "msg 0 icon 00010008");
    const size_t mid = trace_at(trace, "snap t250");
    const size_t after = trace_at(trace, "msg 0 icon 00010009");
    EXPECT_LT(movie, mid);
    EXPECT_LT(mid, after) << "the flow waited for the movie";
    expect_golden(trace, "movie_wait.trace");

    // Half way: a frame from the middle of the movie.
    const Surface half = load("t250");
    ASSERT_FALSE(half.empty());
    const uint32_t shown = half.at(kX + kW / 2, kY + kH / 2);
    bool middle = false;
    for (size_t i = 3; i <= 6; ++i) middle = middle || shown == rgb(kColours[i]);
    EXPECT_TRUE(middle) << std::hex << shown;

    // At the end: the last frame, exactly where the icon put it.
    const Surface end = load("end");
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.at(kX, kY), rgb(kColours[9]));
    EXPECT_EQ(end.at(kX + kW - 1, kY + kH - 1), rgb(kColours[9]));
    EXPECT_EQ(end.at(kX + kW / 2, kY + kH / 2), rgb(kColours[9]));
    EXPECT_EQ(end.at(kX - 1, kY), pixel_from_colorref(kBackground));
    EXPECT_EQ(end.at(kX + kW, kY + kH - 1), pixel_from_colorref(kBackground));
    EXPECT_EQ(end.at(kX, kY + kH), pixel_from_colorref(kBackground));
    golden::check(end, std::string(L6_E2E_GOLDEN) + "/movie_last_frame.png", L6_BIN_DIR);
}


// An external movie played by the test driver beside the player: the
// driver paints frame i in red i * 25, green 255 - i * 25, blue 64; the
// flow waits for the movie, and the driver's commands, one line each,
// match their golden log.
TEST_F(MovieIconRun, AnExternalMovieEndsOnItsLastFrameThroughItsDriver) {
    constexpr int16_t x = 120, y = 90, w = 64, h = 48;
    const std::string dir = use_player_folder({});
    std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/testxmo.xmo", dir + "/testxmo.xmo",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(root + "/data/drive_c/CLIP.TMV") << "frames 10\nrate 20\nsize 64 48\n";
    const std::string log = root + "/xmo.log";
    ::setenv("L6_XMO_LOG", log.c_str(), 1);

    tk::PieceOptions o;
    o.title = "Driven";
    o.background = kBackground;
    tk::PieceFlow flow;
    flow.variables = {{"After", 0}};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    tk::TreeIcon& icon = tree.add(8, 9, 1, 2, "Driven");
    icon.type_part.assign(8, 0);
    icon.type_part[4] = 1;   // played once; the flow waits
    std::vector<uint8_t> reference(14, 0);
    mem_put_u16(reference.data(), MOVIE_KIND_EXTERNAL);
    mem_put_u32(reference.data() + 2, 10);
    mem_put_u16(reference.data() + 6, 20);
    mem_put_u16(reference.data() + 8, w);
    mem_put_u16(reference.data() + 10, h);
    icon.attrs.push_back(tk::tk_attr_bytes(33, reference));
    icon.attrs.push_back(tk::tk_attr_bytes(1700, tk::tk_compile("\"C:\\\\CLIP.TMV\"", {}, 0)));
    icon.attrs.push_back(tk::tk_attr_bytes(5, {static_cast<uint8_t>(x), 0, static_cast<uint8_t>(y), 0}));
    tk::tk_add_calc(tree, 9, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace =
        run_piece_to_end("driven.l6r", "Driven", tk::tk_store_build(tk::tk_tree_image(tree, false)));
    ::unsetenv("L6_XMO_LOG");
    const size_t movie = trace_at(trace, "msg 0 icon 00010008");
    const size_t after = trace_at(trace, "msg 0 icon 00010009");
    EXPECT_LT(movie, after);

    const Surface end = load("end");
    ASSERT_FALSE(end.empty());
    const uint32_t last = rgb(0xE11E40);   // frame 9
    EXPECT_EQ(end.at(x, y), last);
    EXPECT_EQ(end.at(x + w - 1, y + h - 1), last);
    EXPECT_EQ(end.at(x - 1, y), pixel_from_colorref(kBackground));
    EXPECT_EQ(end.at(x + w, y), pixel_from_colorref(kBackground));
    expect_golden(text_of(log), "xmovie_commands.log");
}

}  // namespace movie_t
}  // namespace e2e
