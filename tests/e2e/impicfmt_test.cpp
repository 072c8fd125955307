// Imported pictures of every format the player reads, embedded in one
// Display icon's graphic and played by the built player: each shows its
// known colours where the graphic places it; the transparent pixels of a
// PNG, GIF or TGA let the background through under the matte ink that
// imported pictures are drawn with, though they lie in the middle of the
// picture where the matte ink's own mask (white reaching the edges) would
// not reach.
#include <filesystem>

#include "e2efix.h"
#include "plugin/xfsp.h"
#include "session.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/picture.h"
#include "testkit/pig.h"
#include "tests/common/golden.h"

namespace e2e {
namespace impicfmt_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kGraphic = 520;
const tk::Rgba kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{20, 40, 210}, kYellow{240, 220, 20};

struct Shown {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* format;
    int tolerance;   // JPEG is lossy
};

tk::TestPicture sample(bool hole) { return tk::tk_quadrants(40, 24, kRed, kGreen, kBlue, kYellow, hole); }

// The opaque pictures, one of each format, on the first row.
std::vector<Shown> opaque_row() {
    return {{"PNG", tk::tk_png(sample(false)), "kVeaCfFormat_PNG", 0},
            {"JPEG", tk::tk_jpeg(sample(false), 95), "kVeaCfFormat_JPEG", 24},
            {"GIF", tk::tk_gif(sample(false)), "kVeaCfFormat_GIF", 0},
            {"TIFF", tk::tk_tiff(sample(false)), "kVeaCfFormat_TIFF", 0},
            {"TGA", tk::tk_tga(sample(false)), "kVeaCfFormat_TGA", 0},
            {"PCX", tk::tk_pcx(sample(false)), "kVeaCfFormat_PCX", 0}};
}

// The pictures with a transparent hole in their middle.
std::vector<Shown> holed() {
    return {{"PNG", tk::tk_png(sample(true)), "kVeaCfFormat_PNG", 0},
            {"GIF", tk::tk_gif(sample(true)), "kVeaCfFormat_GIF", 0},
            {"TGA", tk::tk_tga(sample(true)), "kVeaCfFormat_TGA", 0}};
}

// Picture i of a row at y.
tk::PigRect place(int i, int y) {
    return {static_cast<int16_t>(20 + 60 * i), static_cast<int16_t>(y), static_cast<int16_t>(60 + 60 * i),
            static_cast<int16_t>(y + 24)};
}

constexpr int kRowOpaque = 40, kRowHoled = 100;

class PictureFormatsRun : public SnapshotRun {
public:
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Formats";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::PigBuilder g({10, 30, 400, 260});
        g.mode(0);
        std::vector<Shown> row = opaque_row();
        for (size_t i = 0; i < row.size(); ++i)
            g.picture(place(static_cast<int>(i), kRowOpaque), 0, {}, tk::tk_embedded_picture(row[i].bytes, row[i].format));
        std::vector<Shown> h = holed();
        for (size_t i = 0; i < h.size(); ++i)
            g.picture(place(static_cast<int>(i), kRowHoled), 0, {}, tk::tk_embedded_picture(h[i].bytes, h[i].format));
        tk::StoreObject obj;
        obj.number = kGraphic;
        obj.data = g.bytes();
        t.extra.push_back(obj);
        tk::tk_add_display(t, 20, 1, kGraphic, "Pictures");
        tk::tk_add_calc(t, 21, 1, "snap shown", tk::tk_compile("passes := 1", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

void expect_colour(const pf::Surface& s, int x, int y, uint32_t want, int tolerance, const std::string& what) {
    const uint32_t got = s.at(x, y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), tolerance)
            << what << " at " << x << "," << y;
}

uint32_t pixel(const tk::Rgba& c) { return rgb((uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b); }

// The quadrants of picture i of the row at y, sampled away from their
// borders, where JPEG blurs them.
void expect_quadrants(const pf::Surface& s, int i, int y, int tolerance, const std::string& what) {
    const int x = 20 + 60 * i;
    expect_colour(s, x + 4, y + 3, pixel(kRed), tolerance, what + " top left");
    expect_colour(s, x + 35, y + 3, pixel(kGreen), tolerance, what + " top right");
    expect_colour(s, x + 4, y + 20, pixel(kBlue), tolerance, what + " bottom left");
    expect_colour(s, x + 35, y + 20, pixel(kYellow), tolerance, what + " bottom right");
}

TEST_F(PictureFormatsRun, EachFormatShowsItsPixelsAndItsTransparency) {
    const std::string trace = run_piece_to_end("formats.l6r", "Formats", piece());
    EXPECT_NE(trace.find("snap shown"), std::string::npos);
    const pf::Surface shown = load("shown");
    ASSERT_FALSE(shown.empty());
    const uint32_t background = pf::pixel_from_colorref(kBackground);
    const std::vector<Shown> row = opaque_row();
    for (size_t i = 0; i < row.size(); ++i) {
        expect_quadrants(shown, static_cast<int>(i), kRowOpaque, row[i].tolerance, row[i].name);
        expect_colour(shown, 20 + 60 * static_cast<int>(i) + 40, kRowOpaque + 10, background, 0,
                      std::string(row[i].name) + " right of it");
    }
    const std::vector<Shown> h = holed();
    const int y = kRowHoled;
    for (size_t i = 0; i < h.size(); ++i) {
        const std::string what = std::string(h[i].name) + " with a hole";
        const int x = 20 + 60 * static_cast<int>(i);
        expect_quadrants(shown, static_cast<int>(i), y, 0, what);
        // The hole: columns 15..24, rows 9..14 of the picture.
        expect_colour(shown, x + 19, y + 11, background, 0, what + ": inside");
        expect_colour(shown, x + 15, y + 9, background, 0, what + ": its corner");
        expect_colour(shown, x + 24, y + 14, background, 0, what + ": its other corner");
        expect_colour(shown, x + 14, y + 9, pixel(kRed), 0, what + ": left of it");
        expect_colour(shown, x + 25, y + 14, pixel(kYellow), 0, what + ": right of it");
    }
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/impicfmt_shown.png", L6_BIN_DIR);
}

// A picture named by the icon's file expression (the record's source is
// the icon's external file).
std::vector<uint8_t> file_record() {
    std::vector<uint8_t> source(6, 0);
    source[0] = 2;
    source[4] = static_cast<uint8_t>(XFSP_FIRST_FILE_PROPERTY & 0xFF);
    source[5] = static_cast<uint8_t>(XFSP_FIRST_FILE_PROPERTY >> 8);
    std::vector<uint8_t> r(56, 0);
    r[0] = 2;
    r[4] = 'p';
    r[36] = 1;
    r[38] = 6;
    r[42] = 56;
    r[50] = 62;
    r.insert(r.end(), source.begin(), source.end());
    return r;
}

// The PNG with a hole and a JPEG named by web URLs: the host serves them
// from its folder, the player downloads them as the Displays show them,
// reads each by its name's format, and shows them as the embedded ones.
TEST_F(PictureFormatsRun, PicturesAtUrlsShowTheSame) {
    std::filesystem::create_directories(served + "/pics");
    write_bytes(served + "/pics/holed.png", tk::tk_png(sample(true)));
    write_bytes(served + "/pics/photo.jpeg", tk::tk_jpeg(sample(false), 95));
    tk::PieceOptions o;
    o.title = "Formats";
    o.background = kBackground;
    const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    const std::pair<int, std::string> shown[] = {{0, "http://www.example.com/pics/holed.png"},
                                                 {1, "http://www.example.com/pics/photo.jpeg"}};
    for (const auto& [i, url] : shown) {
        tk::StoreObject obj;
        obj.number = kGraphic + static_cast<uint32_t>(i);
        obj.data = tk::PigBuilder({10, 30, 400, 260}).picture(place(i, kRowHoled), 0, {}, file_record()).bytes();
        t.extra.push_back(obj);
        tk::TreeIcon& d = tk::tk_add_display(t, static_cast<uint16_t>(20 + i), 1,
                                             static_cast<uint16_t>(kGraphic + static_cast<uint32_t>(i)), "Picture");
        d.attrs.push_back(tk::tk_attr_bytes(XFSP_FIRST_FILE_PROPERTY, tk::tk_compile("\"" + url + "\"", vars, 0)));
    }
    tk::tk_add_calc(t, 22, 1, "snap shown", tk::tk_compile("passes := 1", vars));
    const std::string trace = run_piece_to_end("urlpics.l6r", "Formats", tk::tk_store_build(tk::tk_tree_image(t, false)));
    EXPECT_NE(trace.find("snap shown"), std::string::npos);
    const pf::Surface s = load("shown");
    ASSERT_FALSE(s.empty());
    const uint32_t background = pf::pixel_from_colorref(kBackground);
    expect_quadrants(s, 0, kRowHoled, 0, "PNG at a URL");
    expect_colour(s, 20 + 19, kRowHoled + 11, background, 0, "PNG at a URL: its hole");
    expect_quadrants(s, 1, kRowHoled, 24, "JPEG at a URL");
}

}  // namespace impicfmt_t
}  // namespace e2e
