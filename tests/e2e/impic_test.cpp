// An imported BMP picture embedded in a Display icon's graphic, played by
// the built player: the player's own media provider reads it and the
// presentation draws it where the graphic places it.  The snapshot
// matches its golden and holds the picture's colours; a resumed run
// restores the picture with the screen and shows the same.
#include <filesystem>

#include "e2efix.h"
#include "plugin/xfsp.h"
#include "session.h"
#include "testkit/bmp.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "tests/common/golden.h"

namespace e2e {
namespace impic_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kGraphic = 520;

// A 24-bit BMP file of 80 x 40 in four quadrants: red, green (top), blue,
// white (bottom).
std::vector<uint8_t> quadrants() {
    const int w = 80, h = 40, row = w * 3;
    std::vector<uint8_t> b(54 + static_cast<size_t>(row * h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2, left = x < w / 2;
            const uint32_t c = top ? (left ? 0xFF0000u : 0x00FF00u) : (left ? 0x0000FFu : 0xFFFFFFu);
            uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return b;
}

// An imported-media record named "quadrants" of the source type and its
// stored part.
std::vector<uint8_t> media_record(uint8_t type, const std::vector<uint8_t>& source) {
    std::vector<uint8_t> r(56, 0);
    r[0] = 2;
    const std::string name = "quadrants";
    std::copy(name.begin(), name.end(), r.begin() + 4);
    r[36] = type;
    const uint32_t s = static_cast<uint32_t>(source.size());
    for (int i = 0; i < 4; ++i) {
        r[38 + i] = static_cast<uint8_t>(s >> (8 * i));
        r[50 + i] = static_cast<uint8_t>((s + 56) >> (8 * i));
    }
    r[42] = 56;
    r.insert(r.end(), source.begin(), source.end());
    if (r.size() & 1) r.push_back(0);
    return r;
}

// A BMP file embedded (source type 6).
std::vector<uint8_t> embedded_record(const std::vector<uint8_t>& bmp) {
    const std::string format = "kVeaCfFormat_BMP";
    std::vector<uint8_t> source(6 + 264, 0);
    source[0] = 2;
    std::copy(format.begin(), format.end(), source.begin() + 10);
    const uint32_t n = static_cast<uint32_t>(bmp.size());
    for (int i = 0; i < 4; ++i) source[266 + i] = static_cast<uint8_t>(n >> (8 * i));
    source.insert(source.end(), bmp.begin(), bmp.end());
    return media_record(6, source);
}

// The picture embedded.
std::vector<uint8_t> picture_record() { return embedded_record(quadrants()); }

// The picture in the icon's external file (source type 1): the file
// reference names the icon's file expression.
std::vector<uint8_t> file_record() {
    std::vector<uint8_t> source(6, 0);
    source[0] = 2;
    source[4] = static_cast<uint8_t>(XFSP_FIRST_FILE_PROPERTY & 0xFF);
    source[5] = static_cast<uint8_t>(XFSP_FIRST_FILE_PROPERTY >> 8);
    return media_record(1, source);
}

class ImportedPictureRun : public SnapshotRun {
public:
    // The piece; with a URL the picture is the icon's file at that URL
    // instead of embedded.
    std::vector<uint8_t> piece(const std::string& url = "") {
        // The picture at (100, 60), beside a shape drawn by the graphic.
        return piece_of(tk::PigBuilder({40, 40, 260, 160})
                            .fill_on()
                            .fill_color(0x000000)
                            .rect({40, 40, 90, 90})
                            .picture({100, 60, 180, 100}, 0, {}, url.empty() ? picture_record() : file_record())
                            .bytes(),
                        url);
    }

    // A piece whose Display shows the graphic.
    std::vector<uint8_t> piece_of(const std::vector<uint8_t>& graphic, const std::string& url = "") {
        tk::PieceOptions o;
        o.title = "Pictures";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::StoreObject obj;
        obj.number = kGraphic;
        obj.data = graphic;
        t.extra.push_back(obj);
        tk::TreeIcon& shows = tk::tk_add_display(t, 20, 1, kGraphic, "Picture");
        if (!url.empty())
            shows.attrs.push_back(tk::tk_attr_bytes(XFSP_FIRST_FILE_PROPERTY, tk::tk_compile("\"" + url + "\"", vars, 0)));
        tk::tk_add_calc(t, 21, 1, "snap shown", tk::tk_compile("passes := 1", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }

    static void expect_picture(const Surface& s) {
        EXPECT_EQ(s.at(100, 60), rgb(0xFF0000)) << "top left quadrant";
        EXPECT_EQ(s.at(179, 60), rgb(0x00FF00)) << "top right";
        EXPECT_EQ(s.at(100, 99), rgb(0x0000FF)) << "bottom left";
        // Draw mode 0 draws with the matte ink: white reaching the
        // picture's edges lets the background through.
        EXPECT_EQ(s.at(179, 99), pixel_from_colorref(kBackground)) << "bottom right, white";
        EXPECT_EQ(s.at(99, 60), pixel_from_colorref(kBackground)) << "left of the picture";
        EXPECT_EQ(s.at(180, 99), pixel_from_colorref(kBackground)) << "right of it";
        EXPECT_EQ(s.at(140, 100), pixel_from_colorref(kBackground)) << "below it";
        EXPECT_EQ(s.at(60, 60), rgb(0x000000)) << "the graphic's own square";
    }
};

TEST_F(ImportedPictureRun, EmbeddedBmpShowsInTheDisplay) {
    const std::string trace = run_piece_to_end("pictures.l6r", "Pictures", piece());
    EXPECT_NE(trace.find("snap shown"), std::string::npos);
    const Surface shown = load("shown.png");
    ASSERT_FALSE(shown.empty());
    expect_picture(shown);
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/impic_shown.png", L6_BIN_DIR);
}

// The next session restores the presentation list, the picture with it,
// and shows the same screen without entering the Display icon again.
TEST_F(ImportedPictureRun, AResumedRunShowsTheSamePicture) {
    const std::vector<uint8_t> bytes = piece();
    const std::string ran = run_piece_to_end("pictures.l6r", "Pictures", bytes);
    ASSERT_NE(ran.find("msg 0 icon 00010014"), std::string::npos);
    const Surface first = load("end.png");
    ASSERT_FALSE(first.empty());
    expect_picture(first);
    std::filesystem::remove(shots + "/end.png");

    const std::string trace = root + "/resumed.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    int32_t reads_at_title = -1;
    HostedRun second = run_hosted_watching(served + "/pictures.l6r", "Pictures", [&](const HostServer& hs) {
        if (reads_at_title < 0) reads_at_title = hs.reads;
        return hs.reads >= reads_at_title + 1;
    });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(second.exit_code, 0);
    const std::string steps = read_text(trace);
    EXPECT_EQ(steps.find("msg 0 icon 00010014"), std::string::npos) << "the Display ran again";
    const Surface resumed = load("end.png");
    ASSERT_FALSE(resumed.empty());
    expect_picture(resumed);
    golden::check(resumed, std::string(L6_E2E_GOLDEN) + "/impic_shown.png", L6_BIN_DIR);
}

// The same picture named by a web URL: the host serves it from its
// folder, the player downloads it as the Display shows it, and the
// screen is the embedded picture's.  A resumed run fetches it again.
TEST_F(ImportedPictureRun, AnImportedBmpAtAUrlShowsTheSame) {
    const std::vector<uint8_t> bmp = quadrants();
    std::filesystem::create_directories(served + "/pics");
    write_bytes(served + "/pics/quadrants.bmp", bmp);
    const std::vector<uint8_t> bytes = piece("http://www.example.com/pics/quadrants.bmp");
    const std::string ran = run_piece_to_end("urlpic.l6r", "Pictures", bytes);
    EXPECT_NE(ran.find("snap shown"), std::string::npos);
    const Surface shown = load("shown.png");
    ASSERT_FALSE(shown.empty());
    expect_picture(shown);
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/impic_shown.png", L6_BIN_DIR);
    std::filesystem::remove(shots + "/end.png");

    const std::string trace = root + "/resumed.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    // The channel stays until the picture has been read to its end again.
    HostedRun second = run_hosted_watching(served + "/urlpic.l6r", "Pictures", [&](const HostServer& hs) {
        for (const HostFile& f : hs.served.files)
            if (f.size == static_cast<int64_t>(bmp.size()) && f.pos == f.size) return true;
        return false;
    });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(read_text(trace).find("msg 0 icon 00010014"), std::string::npos) << "the Display ran again";
    const Surface resumed = load("end.png");
    ASSERT_FALSE(resumed.empty());
    expect_picture(resumed);
    golden::check(resumed, std::string(L6_E2E_GOLDEN) + "/impic_shown.png", L6_BIN_DIR);
}

// Every form a BMP file takes (each header version, top-down rows, bit
// fields, RLE8 and RLE4 with their escapes) in one Display beside the
// plain 40-byte, 24-bit picture of the same raster: each shows exactly as
// that twin does, pixel for pixel, with no alert.  Drawn with the matte
// ink of draw mode 0, the white reaching the edges lets the background
// through; the pixels a stream skips show colour 0, as the twin's do.
TEST_F(ImportedPictureRun, EveryFormOfBmpShowsAsItsPlainTwin) {
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    const std::vector<tk::BmpForm> forms = tk::tk_bmp_forms();
    auto place = [](size_t i) {
        return tk::PigPoint{static_cast<int16_t>(20 + 30 * (i % 8)), static_cast<int16_t>(40 + 20 * (i / 8))};
    };
    auto picture = [&](tk::PigBuilder& g, tk::PigPoint at, const tk::BmpForm& form) {
        g.picture({at.x, at.y, static_cast<int16_t>(at.x + 13), static_cast<int16_t>(at.y + 9)}, 0, {},
                  embedded_record(tk::tk_bmp_file(raster, form)));
    };
    tk::PigBuilder g({0, 0, 280, 120});
    picture(g, {20, 10}, tk::tk_bmp_plain());
    for (size_t i = 0; i < forms.size(); ++i) picture(g, place(i), forms[i]);
    const std::string trace = run_piece_to_end("forms.l6r", "Pictures", piece_of(g.bytes()));
    EXPECT_NE(trace.find("snap shown"), std::string::npos);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
    const Surface shown = load("shown.png");
    ASSERT_FALSE(shown.empty());
    // The twin by the rules: its colours, the background where white
    // reaches its edges.
    const uint32_t background = pixel_from_colorref(kBackground);
    EXPECT_EQ(shown.at(20, 10), background) << "white at the top left edge";
    EXPECT_EQ(shown.at(23, 10), rgb(0xFF0000)) << "the top row's red run";
    EXPECT_EQ(shown.at(32, 10), rgb(0x000084)) << "colour 0 at the top right";
    EXPECT_EQ(shown.at(26, 11), rgb(0xFF0000)) << "the alternating pair";
    EXPECT_EQ(shown.at(32, 15), rgb(0x000000)) << "the mixed row's black";
    EXPECT_EQ(shown.at(32, 18), background) << "white at the bottom right edge";
    for (size_t i = 0; i < forms.size(); ++i) {
        const tk::PigPoint at = place(i);
        int wrong = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13 && wrong < 3; ++x)
                if (shown.at(at.x + x, at.y + y) != shown.at(20 + x, 10 + y)) {
                    ++wrong;
                    ADD_FAILURE() << forms[i].name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << shown.at(at.x + x, at.y + y) << ", its twin's " << shown.at(20 + x, 10 + y);
                }
    }
}

// A picture whose run-length stream jumps past its right edge cannot be
// shown: the run says so with the display error's alert (in the step
// trace), draws the rest of the graphic, and goes on to its end.
TEST_F(ImportedPictureRun, ADamagedRunLengthPictureReportsItsError) {
    tk::BmpForm rle = tk::tk_bmp_plain();
    rle.bpp = 8;
    rle.compression = 1;
    std::vector<uint8_t> bmp = tk::tk_bmp_file(tk::tk_bmp_sample(), rle);
    const size_t off = bmp[10] | (bmp[11] << 8);
    const uint8_t delta[] = {0, 2, 14, 0, 0, 1};
    std::copy(std::begin(delta), std::end(delta), bmp.begin() + static_cast<std::ptrdiff_t>(off));
    const std::vector<uint8_t> graphic = tk::PigBuilder({40, 40, 260, 160})
                                             .fill_on()
                                             .fill_color(0x000000)
                                             .rect({40, 40, 90, 90})
                                             .picture({100, 60, 113, 69}, 0, {}, embedded_record(bmp))
                                             .bytes();
    const std::string trace = run_piece_to_end("damaged.l6r", "Pictures", piece_of(graphic));
    const size_t alert = trace.find("alert 56 variant 3");
    ASSERT_NE(alert, std::string::npos) << trace;
    EXPECT_EQ(trace.find("alert", alert + 1), std::string::npos) << "once a run\n" << trace;
    EXPECT_NE(trace.find("snap shown"), std::string::npos);
    const Surface shown = load("shown.png");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.at(60, 60), rgb(0x000000)) << "the graphic's own square";
    EXPECT_EQ(shown.at(105, 65), pixel_from_colorref(kBackground)) << "no picture";
}

}  // namespace impic_t
}  // namespace e2e
