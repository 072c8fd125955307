// Missing and damaged font files: the next candidate serves, and with none
// left the built-in metric set, which measures but draws nothing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pinned.h"

using namespace pf;

namespace {

// Gives each test its own temporary folder and a copy of the pinned font's bytes to damage. Files
// written through make are remembered in made_, because rmdir removes only an empty folder and
// TearDown has to unlink them first.
class Fallback : public ftt::PinnedFont {
protected:
    void SetUp() override {
        ftt::PinnedFont::SetUp();
        // mkdtemp replaces the six X in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/l6ft-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        pinned_ = ftt::read_file(ftt::kPinnedFont);
    }
    void TearDown() override {
        // The base class releases the held fonts before the files they were asked for are
        // unlinked.
        ftt::PinnedFont::TearDown();
        for (const std::string& f : made_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string make(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(ftt::write_file(path, bytes));
        made_.push_back(path);
        return path;
    }
    static FaceFile file(const std::string& path) {
        FaceFile f;
        f.path = path;
        return f;
    }
    // Everything a DC would ask of a font, over every byte: none of it may fail or crash.
    void exercise(FontId id) {
        TEXTMETRICA tm;
        ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
        std::vector<int32_t> w(256);
        ASSERT_EQ(ft_get_char_widths(id, 0, 255, w.data()), 0);
        std::vector<ABC> abc(256);
        ASSERT_EQ(ft_get_char_abc(id, 0, 255, abc.data()), 0);
        std::string all;
        // Byte 0 is left out, so the string holds the 255 other byte values once each.
        for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
        SIZE s;
        ASSERT_EQ(ft_text_extent(id, all.data(), int(all.size()), 0, &s), 0);
        std::vector<uint8_t> buf(64 * 32, 0);
        FtCoverage t{buf.data(), 64, 32, 64};
        // The text runs far past the 64 by 32 buffer, so most of it is clipped, yet the returned
        // advance must still equal the measured extent.
        EXPECT_EQ(ft_text_draw(id, all.data(), int(all.size()), 0, t, 0, 20), s.cx);
    }
    std::string dir_;
    std::vector<std::string> made_;
    std::vector<uint8_t> pinned_;
};

}  // namespace

TEST_F(Fallback, BadFilesFallToTheNextCandidate) {
    std::vector<uint8_t> garbage(4096);
    // 131 is odd, so each run of 256 bytes holds every byte value once. The file begins 7, 138,
    // 13, which is no font signature.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // The cut files get further each time: 12 bytes are just the sfnt header, and 300 bytes add
    // room for 18 directory records of 16 bytes, but the table data is gone.
    const std::vector<std::string> bad = {
        dir_ + "/missing.ttf",
        make("empty.ttf", {}),
        make("garbage.ttf", garbage),
        make("header-only.ttf", std::vector<uint8_t>(pinned_.begin(), pinned_.begin() + 12)),
        make("directory-only.ttf", std::vector<uint8_t>(pinned_.begin(), pinned_.begin() + 300)),
        dir_,   // a folder, not a file
    };
    for (const std::string& path : bad) {
        FontId id = acquire_files(ftt::make_lf(-16), {file(path), file(ftt::kPinnedFont)});
        EXPECT_FALSE(ft_font_is_fallback(id)) << path;
        EXPECT_EQ(ft_font_path(id), ftt::kPinnedFont) << path;
        // 12 is the pinned font's own width for 'H' at this size, so real glyphs answer and not
        // the built-in set, where a character is 7 wide.
        EXPECT_EQ(ft_char_width(id, 'H'), 12) << path;
    }
}

TEST_F(Fallback, DamagedTablesNeverCrash) {
    // Files that may open but whose glyphs or tables are cut or scrambled.
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t(2000), size_t(30000), pinned_.size() / 2, pinned_.size() - 1000})
        damaged.emplace_back(pinned_.begin(), pinned_.begin() + static_cast<ptrdiff_t>(cut));
    for (int seed : {1, 2, 3}) {
        std::vector<uint8_t> scrambled = pinned_;
        // XOR with a nonzero value changes each byte it touches. Seed 1 starts at byte 201, steps
        // by 98 and flips with 0x5B, which leaves the start of the file intact.
        for (size_t i = 200 + seed; i < scrambled.size(); i += 97 + seed) scrambled[i] ^= static_cast<uint8_t>(0x5A + seed);
        damaged.push_back(std::move(scrambled));
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
        std::string path = make("damaged" + std::to_string(k) + ".ttf", damaged[k]);
        for (int h : {-16, 20}) {
            FontId id = acquire_files(ftt::make_lf(h), {file(path), file(ftt::kPinnedFont)});
            SCOPED_TRACE(path);
            // Which candidate serves is left open here; whichever it is, measuring and drawing
            // have to succeed and agree.
            exercise(id);
        }
    }
}

TEST_F(Fallback, NoUsableFileGivesTheBuiltInMetrics) {
    LOGFONTA lf = ftt::make_lf(-16, "Nowhere");
    FontId id = acquire_files(lf, {file(dir_ + "/missing.ttf"), file(make("bad.ttf", {1, 2, 3}))});
    ASSERT_TRUE(ft_font_is_fallback(id));
    // The built-in set keeps the requested face name, while the empty path shows that no file
    // stands behind it.
    EXPECT_EQ(ft_font_face(id), "Nowhere");
    EXPECT_EQ(ft_font_path(id), "");
    TEXTMETRICA tm;
    ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
    EXPECT_EQ(tm.tmHeight, 17);
    EXPECT_EQ(tm.tmAscent, 14);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmInternalLeading, 1);
    EXPECT_EQ(tm.tmAveCharWidth, 7);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0) << "no TrueType face behind it";
    OUTLINETEXTMETRICA otm;
    EXPECT_NE(ft_get_outline_metrics(id, &otm), 0);
    EXPECT_EQ(ft_char_width(id, 'W'), 7);
    EXPECT_EQ(ft_char_width(id, 'i'), 7);
    SIZE s;
    ASSERT_EQ(ft_text_extent(id, "abc", 3, 1, &s), 0);
    // Each of the three characters takes its 7 pixels plus 1 extra, so 24 in all.
    EXPECT_EQ(s.cx, 3 * 8);
    EXPECT_EQ(s.cy, 17);
    const FtGlyph* g = ft_glyph(id, 'A');
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->coverage.empty());
    exercise(id);

    LOGFONTA jp = ftt::make_lf(16, "Nowhere");
    jp.lfCharSet = SHIFTJIS_CHARSET;
    // An empty candidate list ends in the built-in set just as a list of unusable files does.
    FontId jid = acquire_files(jp, {});
    ASSERT_TRUE(ft_font_is_fallback(jid));
    ASSERT_EQ(ft_get_text_metrics(jid, &tm), 0);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(ft_char_width(jid, 0x82A0), 2 * tm.tmAveCharWidth) << "a double-byte character takes two cells";
}
