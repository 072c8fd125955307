// SetPalette: RIFF palettes and bitmap colour tables installed as the
// presentation palette; counts kept to the file's bytes; its results for a
// missing window, name or file; the piece's palette asked back without a
// name.
#include <filesystem>
#include <fstream>

#include "flow/sfpal.h"
#include "platform/sys/path.h"
#include "sffix.h"
#include "testkit/pig.h"

namespace kerntest {
namespace {

constexpr int kSetPalette = 31197;

// A bitmap file; `header` 124 writes the newer header (the 40 bytes and
// zeros for its colour-space fields), 12 the core header with triples.
std::vector<uint8_t> bmp_file(int bpp, const std::vector<uint32_t>& table, uint32_t colours_used = 0,
                              uint32_t header = 40) {
    std::vector<uint8_t> dib = tk::tk_dib_packed(4, 2, bpp, table, std::vector<uint32_t>(8, 0));
    // Offset 32 is the header's count of colours in use. It is written apart from the table, so a
    // test can claim more colours than the file holds.
    if (colours_used) mem_put_u32(dib.data() + 32, colours_used);
    if (header > 40) {
        // The zeros go between the first 40 bytes and the colour table, 84 of them for a 124-byte
        // header, and the size field is then changed to match.
        dib.insert(dib.begin() + 40, header - 40, 0);
        mem_put_u32(dib.data(), header);
    } else if (header == 12) {
        // The core header has 16-bit fields for width, height, planes and depth, and no count of
        // colours. The new bytes replace the whole bitmap, so this form ends after its table.
        std::vector<uint8_t> core(12, 0);
        mem_put_u32(core.data(), 12);
        mem_put_u16(core.data() + 4, 4);
        mem_put_u16(core.data() + 6, 2);
        mem_put_u16(core.data() + 8, 1);
        mem_put_u16(core.data() + 10, static_cast<uint16_t>(bpp));
        for (uint32_t c : table) core.insert(core.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        dib = core;
    }
    std::vector<uint8_t> f(14 + dib.size(), 0);
    f[0] = 'B';
    f[1] = 'M';
    mem_put_u32(f.data() + 2, static_cast<uint32_t>(f.size()));
    // The pixel offset counts the file header, the bitmap header and the table: 14 + 40 + 64 = 118
    // for 16 quads, and 14 + 12 + 48 = 74 for 16 triples.
    mem_put_u32(f.data() + 10, static_cast<uint32_t>(14 + header + table.size() * (header == 12 ? 3 : 4)));
    std::copy(dib.begin(), dib.end(), f.begin() + 14);
    return f;
}

// A RIFF palette of the colours (0xRRGGBB), claiming `claim` entries.
std::vector<uint8_t> riff_file(const std::vector<uint32_t>& colours, int claim = -1) {
    // A negative claim means the true count; another value goes into the file while the data stays
    // as it is, which makes the damaged cases.
    const uint16_t count = static_cast<uint16_t>(claim < 0 ? colours.size() : claim);
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The outer length covers the form name and the data chunk with its 8-byte head. Five colours
    // give 12 + 4 + 20 = 36 here and 24 for the chunk.
    mem_put_u32(f.data() + 4, static_cast<uint32_t>(12 + 4 + colours.size() * 4));
    mem_put_u32(f.data() + 16, static_cast<uint32_t>(4 + colours.size() * 4));
    f.insert(f.end(), {0x00, 0x03, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)});
    // Red comes first here, the reverse of the bitmap tables, and the fourth byte is the entry's
    // flags.
    for (uint32_t c : colours) f.insert(f.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});
    return f;
}

// Entry 5 is 0x500F07: the three bytes differ, so a swapped order shows. From entry 16 on the red
// byte starts again at 0, but green goes on rising and keeps the entries apart.
std::vector<uint32_t> ramp(int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(0x100000 * i + 0x000300 * i + 7));
    return v;
}

TEST(SfPaletteRead, FormsCountsAndDamage) {
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
        int count;
    } cases[] = {
        {"16-colour bitmap", bmp_file(4, ramp(16)), 0, 16},
        {"16-colour bitmap, 124-byte header", bmp_file(4, ramp(16), 0, 124), 0, 16},
        {"16-colour bitmap, core header", bmp_file(4, ramp(16), 0, 12), 0, 16},
        {"8-bit bitmap using 20", bmp_file(8, ramp(20), 20), 0, 20},
        {"RIFF palette", riff_file(ramp(5)), 0, 5},
        {"24-bit bitmap: no table", bmp_file(24, {}), SFPAL_NO_PALETTE, 0},
        {"bitmap claiming 1000 colours", bmp_file(8, ramp(16), 1000), SFPAL_NO_PALETTE, 0},
        {"RIFF claiming 300 entries", riff_file(ramp(16), 300), SFPAL_NO_PALETTE, 0},
        {"RIFF of no entries", riff_file({}), SFPAL_NO_PALETTE, 0},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, SFPAL_NO_PALETTE, 0},
        {"nothing", {}, SFPAL_NO_PALETTE, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> log;
        EXPECT_EQ(sfpal_read_palette(c.bytes.data(), c.bytes.size(), &log), c.result) << c.what;
        // A refused file is checked for its result only; what the log holds then is not tested.
        if (c.result) continue;
        // The result is a logical palette: two 16-bit fields for version and count, then 4 bytes
        // an entry, so 16 colours take 68 bytes.
        ASSERT_EQ(log.size(), 4u + 4u * c.count) << c.what;
        EXPECT_EQ(mem_get_u16(log.data()), 0x300);
        EXPECT_EQ(mem_get_u16(log.data() + 2), c.count) << c.what;
    }
    // Truncated: every cut inside the colour table is no palette.
    const std::vector<uint8_t> whole = bmp_file(4, ramp(16));
    // The table fills bytes 54 to 117. The cuts start right after the header, with no entry at
    // all, and go on to 114, where only the last entry is incomplete.
    for (size_t cut = 14 + 40; cut < 14 + 40 + 64; cut += 5) {
        std::vector<uint8_t> log;
        EXPECT_EQ(sfpal_read_palette(whole.data(), cut, &log), SFPAL_NO_PALETTE) << cut;
    }
    // A bitmap's quads (or a core header's triples) are blue, green, red,
    // after a header of any size: the palette is red, green, blue.
    for (uint32_t header : {40u, 124u, 12u}) {
        const std::vector<uint8_t> file = bmp_file(4, ramp(16), 0, header);
        std::vector<uint8_t> log;
        ASSERT_EQ(sfpal_read_palette(file.data(), file.size(), &log), 0) << header;
        // Entry 3 of the ramp is 0x300907, so bytes 16, 17 and 18 of the log must be 0x30, 0x09
        // and 0x07 whichever header the file had.
        for (int i : {0, 3, 15}) {
            const uint32_t c = ramp(16)[i];
            EXPECT_EQ(log[4 + 4 * i], uint8_t(c >> 16)) << header << " entry " << i;
            EXPECT_EQ(log[4 + 4 * i + 1], uint8_t(c >> 8)) << header << " entry " << i;
            EXPECT_EQ(log[4 + 4 * i + 2], uint8_t(c)) << header << " entry " << i;
        }
    }
}

// Each test writes its files into a folder seen by scripts as drive D, calls SetPalette on them,
// and looks at the palette then installed by the colour module.
class SfPalette : public SfWorld {
protected:
    std::string dir;

    // The base set-up comes first because dir is built from root. The colour module is shut down
    // before the depth changes and started again after it, so that it sets itself up for a palette
    // display.
    void SetUp() override {
        SfWorld::SetUp();
        dir = root + "/palettes";
        std::filesystem::create_directories(dir);
        pf::sys_map_drive('D', dir);
        color_shutdown();
        pf::gdi_set_display_depth(8);
        ASSERT_EQ(color_init(), 1);
    }
    // The depth goes back to 32 before the base class cleans up, so the next test starts on a
    // true-colour display.
    void TearDown() override {
        pf::gdi_set_display_depth(32);
        SfWorld::TearDown();
    }

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before SetPalette reads it.
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    }
    // The flags are the fourth argument: 2 has the file's colours adopted as they are, 0 has them
    // merged.
    static int32_t set_palette(const std::string& name, int32_t flags) {
        ScriptValue r = call(kSetPalette, {text_value(name), int_value(0), int_value(0), int_value(flags)});
        const int32_t out = ev_get_int(&r);
        ev_value_free(&r);
        return out;
    }
    // With no buffer, GetPaletteEntries only returns how many entries the palette has.
    static int installed_count() {
        return static_cast<int>(pf::GetPaletteEntries(color_get_palette(), 0, 0, nullptr));
    }
};

TEST_F(SfPalette, ABitmapsSixteenColoursAreAdopted) {
    put("SIXTEEN.BMP", bmp_file(4, ramp(16)));
    // The name differs in case from the file written above, so it must be found without regard to
    // case.
    EXPECT_EQ(set_palette("D:\\sixteen.bmp", 2), 0);
    EXPECT_EQ(installed_count(), 16);
    pf::PALETTEENTRY e[16];
    ASSERT_EQ(pf::GetPaletteEntries(color_get_palette(), 0, 16, e), 16u);
    // Entry 5 is 0x500F07, so red must be 0x50 and blue 0x07; both would fail if the bitmap's
    // blue-first order were kept.
    EXPECT_EQ(e[5].peRed, uint8_t(ramp(16)[5] >> 16));
    EXPECT_EQ(e[5].peBlue, uint8_t(ramp(16)[5]));
}

TEST_F(SfPalette, ARiffPaletteIsMergedWithoutTheAdoptBit) {
    put("RAMP.PAL", riff_file(ramp(30)));
    const uint32_t before = color_get_palette_id();
    EXPECT_EQ(set_palette("D:\\ramp.pal", 0), 0);
    EXPECT_NE(color_get_palette_id(), before);
    // A lower bound, since a merged palette may hold other colours besides the file's 30.
    EXPECT_GE(installed_count(), 30);
}

TEST_F(SfPalette, Results) {
    put("SHORT.BMP", bmp_file(8, ramp(16), 200));
    put("BIG.PAL", riff_file(ramp(16), 300));
    put("NOTES.TXT", {'n', 'o', 't', 'e', 's'});
    EXPECT_EQ(set_palette("D:\\short.bmp", 0), SFPAL_NO_PALETTE) << "a table past the end";
    EXPECT_EQ(set_palette("D:\\big.pal", 0), SFPAL_NO_PALETTE) << "more entries claimed than held";
    EXPECT_EQ(set_palette("D:\\notes.txt", 0), SFPAL_NO_PALETTE);
    EXPECT_EQ(set_palette("D:\\missing.pal", 0), SFPAL_MISSING);
    // The calls with a name, failed ones included, have not asked for the piece's palette. Only
    // the call without arguments below does.
    EXPECT_TRUE(hooks().calls.empty());
    EXPECT_EQ(call_int(kSetPalette, {}), 0);
    EXPECT_EQ(hooks().calls, (std::vector<std::string>{"message 24582"})) << "0x6006, the piece's palette";
    scr_set_window(0);
    // The same missing file gave SFPAL_MISSING above, so the window is checked before the file.
    // The window is put back afterwards for the clean-up.
    EXPECT_EQ(set_palette("D:\\missing.pal", 0), SFPAL_NO_WINDOW);
    scr_set_window(window);
}

}  // namespace
}  // namespace kerntest
