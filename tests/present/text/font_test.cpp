// Font records: sizes in points and pixels, faces, stored records of the
// three versions in both byte orders, GDI fonts and the interface slots.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "present/font.h"
#include "shell/util.h"
#include "store/swap.h"
#include "testkit/styletab.h"
#include "textfix.h"

using namespace pf;

namespace {

// Checks font handling from the sizes in a record to the GDI fonts handed out. A record is
// initialised, given a face and then a size, after which it holds measured metrics and font_create
// can turn it into an entry whose font the caller releases. Stored records are built as bytes in
// either byte order, then swapped, asked for their size or turned into a record whose face comes
// from the name table. Interface slots instead keep their fonts between font_slots_create and
// font_slots_free. The swap direction and the slots are shared state, so the tests close them by
// scope or by call.
class FontRecordTest : public textfix::DisplayTest {};

// The numbers are those of 96 pixels and 72 points to the inch: 13 pixels are 9.75 points, so 10.
// The tie is 2 pixels, 1.5 points, which goes up to 2.
TEST_F(FontRecordTest, PointsAndPixelsRoundHalfUp) {
    struct Case {
        int pixels, points;
    } from_pixels[] = {{16, 12}, {13, 10}, {1, 1}, {2, 2}, {0, 0}};
    for (const Case& c : from_pixels) EXPECT_EQ(font_points_from_pixels(c.pixels), c.points) << c.pixels;
    EXPECT_EQ(font_pixels_from_points(12), 16);
    EXPECT_EQ(font_pixels_from_points(10), 13);   // 13.33
    EXPECT_EQ(font_pixels_from_points(9), 12);
}

// A positive size is in points and a negative one in pixels, while the height is kept negative in
// both cases. Each derived value stops at 16384 and the given one is kept: 20000 points would be
// 26667 pixels, and 30000 pixels would be 22500 points.
TEST_F(FontRecordTest, SizesSetTheHeightWithinItsClamp) {
    struct Case {
        int size;
        int16_t height, points;
    } cases[] = {
        {12, -16, 12},          // points
        {-16, -16, 12},         // pixels
        {-13, -13, 10},
        {20000, -16384, 20000}, // too tall: the height stops, the size stays
        {-30000, -30000, 16384},
        {0, -1, 0},             // unknown: refreshed to -1
    };
    for (const Case& c : cases) {
        FontRecord r;
        font_record_init(&r);
        font_record_set_face(&r, "Arial");
        font_record_set_size(&r, c.size);
        EXPECT_EQ(r.metrics.height, c.height) << c.size;
        EXPECT_EQ(r.points, c.points) << c.size;
        // The whole flag word is compared, so a size given in pixels may not leave a further flag
        // behind.
        EXPECT_EQ(r.flags, FONT_FLAG_CREATED);
    }
}

TEST_F(FontRecordTest, AFaceEndsWithinThirtyTwoBytes) {
    FontRecord r;
    font_record_init(&r);
    font_record_set_face(&r, std::string(40, 'x').c_str());
    EXPECT_EQ(std::strlen(r.face), 31u);
}

// The installed set the tests rely on: "Arial" through the alias table,
// and a face nobody has.  An uninstalled face takes the character set of
// the display's own font.
TEST_F(FontRecordTest, FacesFollowTheInstalledSet) {
    EXPECT_EQ(font_face_exists("Arial"), 1);
    EXPECT_EQ(font_face_exists("arial"), 1);
    EXPECT_EQ(font_face_exists("Nowhere Sans"), 0);
    // A new memory DC has the system font selected, so its metrics give the character set to
    // expect for the uninstalled face.
    HDC ic = CreateCompatibleDC(0);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetrics(ic, &tm));
    DeleteDC(ic);
    // The odd starting value shows whether the character set is written even though the call
    // returns 0.
    uint8_t charset = 0xAA, pitch = 0;
    EXPECT_EQ(font_face_charset("Nowhere Sans", &charset, &pitch), 0);
    EXPECT_EQ(charset, tm.tmCharSet);
}

TEST_F(FontRecordTest, MeasuringTakesOutlineMetrics) {
    FontRecord r;
    font_record_init(&r);
    font_record_set_face(&r, "Arial");
    font_record_set_size(&r, 12);
    EXPECT_EQ(r.metrics.measured, 1);
    EXPECT_EQ(r.metrics.truetype, 1);
    EXPECT_EQ(r.metrics.scalable, 1);
    EXPECT_EQ(r.metrics.height, -16);
    EXPECT_GT(r.metrics.ascent, 10);
    EXPECT_GT(r.metrics.descent, 0);
    EXPECT_EQ(r.metrics.tm_height, r.metrics.ascent + r.metrics.descent);
    EXPECT_NE(r.metrics.otm_size, 0);
    EXPECT_EQ(font_record_line_height(&r, 1), r.metrics.ascent + r.metrics.descent + r.metrics.external_leading);
    EXPECT_EQ(font_record_ascent(&r, 3), 0) << "no such metric set";
}

// Takes a record through face, size, style and font_create, then reads the weight back from the
// GDI font. GetObject gives the weight that was asked for, not that of the face GDI matched. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
LONG weight_of(const char* face, uint16_t style) {
    FontRecord r;
    font_record_init(&r);
    font_record_set_face(&r, face);
    font_record_set_size(&r, 12);
    font_record_set_style(&r, style);
    FontEntry e;
    EXPECT_EQ(font_create(&r, &e), 1);
    LOGFONTA lf;
    EXPECT_TRUE(GetObject(e.font, sizeof lf, &lf));
    EXPECT_EQ(e.owned, 1);
    font_release(&e);
    return lf.lfWeight;
}

// Only the bold System face gets 900: bold Arial stays at 700, and System with style 2 is not bold
// and has 400. The face is matched without regard to case or a leading @.
TEST_F(FontRecordTest, BoldSystemWeighsNineHundred) {
    EXPECT_EQ(weight_of("System", 1), 900);
    EXPECT_EQ(weight_of("@sYsTeM", 1), 900);
    EXPECT_EQ(weight_of("Arial", 1), 700);
    EXPECT_EQ(weight_of("System", 2), 400);
}

std::vector<uint8_t> stored(const tk::TkStoredFont& f, bool other = false) { return tk::tk_stored_font(f, other); }

TEST_F(FontRecordTest, StoredVersionsPlaceTheirMetrics) {
    for (uint16_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        tk::TkStoredFont f;
        f.version = version;
        f.measured = true;
        // The stored 14 points disagree on purpose with the metrics, where 19 - 3 = 16 pixels make
        // 12 points, so the answer tells which fields were used.
        f.tm_height = 19, f.internal_leading = 3, f.ascent = 15, f.descent = 4;
        f.points = 14;
        std::vector<uint8_t> b = stored(f);
        ASSERT_EQ(static_cast<int>(b.size()), font_stored_size(version));
        // Starts as the opposite of the expected value, so a call that never writes it fails.
        int pixels = 1;
        // Versions 1 and 2 compute the size from tmHeight - internal leading: 16 px.
        EXPECT_EQ(font_stored_points(b.data(), static_cast<int>(b.size()), &pixels), version == 3 ? 14 : 12);
        EXPECT_EQ(pixels, 0);
    }
    tk::TkStoredFont px;
    px.flags = FONT_FLAG_PIXELS;
    px.pixel_size = 22;
    std::vector<uint8_t> b = stored(px);
    int pixels = 0;
    EXPECT_EQ(font_stored_points(b.data(), static_cast<int>(b.size()), &pixels), 22);
    EXPECT_EQ(pixels, 1);
    EXPECT_EQ(font_stored_points(b.data(), 61, &pixels), 0) << "a cut record";
}

// The same record is built in both byte orders and each copy is swapped onto the other, so a field
// missed or swapped at the wrong width shows as a difference. The last argument is 1 when the
// bytes start in the other order and 0 when they start in the native one.
TEST_F(FontRecordTest, StoredRecordsSwapOntoTheirTwins) {
    for (uint16_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        tk::TkStoredFont f;
        f.version = version;
        f.style = 3, f.flags = 0x30, f.pixel_size = 21, f.px_ascent = 17, f.px_descent = 4, f.px_leading = 1;
        f.height = -21, f.measured = true, f.tm_height = 24, f.ascent = 19, f.descent = 5, f.internal_leading = 3;
        f.external_leading = 1, f.pitch_family = 0x22, f.charset = 0x80, f.points = 16;
        std::vector<uint8_t> native = stored(f), other = stored(f, true);
        {
            SwapScope s(SWAP_FROM_OTHER);
            EXPECT_EQ(font_swap_stored(other.data(), static_cast<int>(other.size()), 1), version);
        }
        EXPECT_EQ(other, native);
        {
            SwapScope s(SWAP_TO_OTHER);
            EXPECT_EQ(font_swap_stored(native.data(), static_cast<int>(native.size()), 0), version);
        }
        // The expected bytes are built again, since the earlier copy in the other order was itself
        // swapped to native above.
        EXPECT_EQ(native, stored(f, true));
    }
}

TEST_F(FontRecordTest, VersionFourIsRejectedAndLeftAlone) {
    tk::TkStoredFont f;
    f.version = 4;
    for (bool other : {false, true}) {
        // The copy is taken before the swap, so a record changed in part before the refusal is
        // caught as well.
        std::vector<uint8_t> b = stored(f, other), before = b;
        SwapScope s(other ? SWAP_FROM_OTHER : SWAP_TO_OTHER);
        EXPECT_EQ(font_swap_stored(b.data(), static_cast<int>(b.size()), other ? 1 : 0), 0);
        EXPECT_EQ(b, before);
    }
    EXPECT_EQ(font_stored_version_ok(stored(f).data()), 0);
}

// The face is not taken from the record's bytes: the caller passes the id that fname_add gave for
// the name.
TEST_F(FontRecordTest, AStoredRecordTakesItsFaceFromTheNameTable) {
    const uint16_t name = fname_add(FNAME_THIS, "Arial");
    tk::TkStoredFont f;
    f.style = 1;
    f.points = 12;
    f.height = -16;
    std::vector<uint8_t> b = stored(f);
    FontRecord r;
    ASSERT_EQ(font_record_from_stored(b.data(), static_cast<int>(b.size()), name, &r), 1);
    EXPECT_STREQ(r.face, "Arial");
    EXPECT_EQ(r.style, 1);
    EXPECT_EQ(r.points, 12);
    EXPECT_EQ(r.metrics.measured, 1) << "refreshed on the display";
    EXPECT_EQ(r.kept18, 0);
}

// Slots are made on first use and made anew after a settings change.
TEST_F(FontRecordTest, SlotsAreRemadeAfterASettingsChange) {
    ASSERT_EQ(font_slots_create(), 1);
    FontEntry a;
    font_get_slot(7, &a);
    ASSERT_NE(a.font, 0u);
    EXPECT_EQ(a.owned, 0);
    EXPECT_GT(a.ascent, 0);
    EXPECT_EQ(a.line_height, a.ascent + a.descent + a.leading);
    LOGFONTA lf;
    ASSERT_TRUE(GetObject(a.font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfWeight, 700);
    // A positive lfHeight asks for a cell height, unlike the negative character heights of the
    // records above.
    EXPECT_EQ(lf.lfHeight, 14);
    FontEntry again;
    font_get_slot(7, &again);
    EXPECT_EQ(again.font, a.font);
    LRESULT result = 0;
    EXPECT_EQ(font_window_message(0, WM_SETTINGCHANGE, 0, 0, &result), 0) << "the window still answers it";
    EXPECT_EQ(GetObjectType(a.font), 0u) << "the old slot font is deleted";
    FontEntry remade;
    font_get_slot(7, &remade);
    // The type is asked for instead of comparing handles, because GDI may give a new font the
    // value of a deleted one.
    EXPECT_NE(GetObjectType(remade.font), 0u);
    FontEntry none;
    font_get_slot(12, &none);   // no descriptor: the stock font
    EXPECT_EQ(none.font, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    font_slots_free();
}

// Slot 14 is the system's menu font on the newer interface, and the stock
// font (it has no descriptor) on the older one.
TEST_F(FontRecordTest, SlotFourteenIsTheMenuFontOnTheNewerInterface) {
    NONCLIENTMETRICS m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    std::strcpy(m.lfMenuFont.lfFaceName, "Arial");
    m.lfMenuFont.lfHeight = -13;
    m.lfMenuFont.lfWeight = 700;
    ASSERT_TRUE(SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, 0));
    for (int look : {1, 0}) {
        SCOPED_TRACE(look);
        util_set_win95_ui_for_test(look);
        ASSERT_EQ(font_slots_create(), 1);
        FontEntry e;
        font_get_slot(14, &e);
        LOGFONTA lf;
        ASSERT_TRUE(GetObject(e.font, sizeof lf, &lf));
        if (look) {
            EXPECT_STREQ(lf.lfFaceName, "Arial");
            EXPECT_EQ(lf.lfHeight, -13);
            EXPECT_EQ(lf.lfWeight, 700);
            EXPECT_NE(e.font, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        } else {
            EXPECT_EQ(e.font, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        }
        EXPECT_EQ(e.owned, 0) << "slot entries are never the caller's";
        // Freed in each pass, so the menu font made for the newer look cannot still be in the slot
        // when the older look is checked.
        font_slots_free();
    }
    util_set_win95_ui_for_test(-1);
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
}

}  // namespace

namespace {

// A slot's text is drawn and measured in the slot's font, which the DC
// gets back afterwards; without a slot block the font made for one use is
// deleted after it.
TEST_F(FontRecordTest, SlotTextUsesTheSlotFont) {
    const char text[] = "Lumora";
    HDC dc = CreateCompatibleDC(0);
    // A font other than the DC's default, so the later check tells the caller's own font put back
    // from the stock font merely selected.
    const HFONT before = CreateFont(-9, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, before);
    const int wide = font_slot_text_width(dc, 16, text, 6);   // 24-pixel "MS Sans Serif"
    const int narrow = font_slot_text_width(dc, 11, text, 6); // 12 pixels
    EXPECT_GT(wide, narrow);
    EXPECT_GT(narrow, 0);
    EXPECT_EQ(font_slot_text_width(0, 16, text, 6), wide) << "the screen's DC";
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
    EXPECT_EQ(font_slot_height(16), font_slot_ascent(16) + font_slot_descent(16));
    EXPECT_GT(font_slot_height(16), font_slot_height(11));
    // The DC goes first: the font is still selected into it, and a font should not be deleted
    // while selected.
    DeleteDC(dc);
    DeleteObject(before);
}

}  // namespace

namespace {

class FontTableFields : public textfix::DisplayTest {};

// Stored names fill their 32-byte fields without a NUL: each is cut to
// end within its field, and nothing past the entry is read.
TEST_F(FontTableFields, FullNameFieldsEndWithinTheirField) {
    // The table is 256 bytes: 128 at the front, then one entry with its names at 128 to 159 and
    // 160 to 191 and 0xFF up to the end. A name read past its field would run into the next one or
    // the 0xFF bytes.
    std::vector<uint8_t> t(128, 0);
    t[0] = t[1] = 0xFF, t[2] = 1, t[4] = 1, t[6] = 128;
    t.insert(t.end(), 32, 'A');
    t.insert(t.end(), 32, 'B');
    t.insert(t.end(), 64, 0xFF);   // flags and the rest: no NUL anywhere
    const int id = fname_map_stored(1, t.data(), static_cast<int32_t>(t.size()));
    ASSERT_GT(id, 0);
    // Twice the size of a stored field, so the cut to 31 characters comes from the field and not
    // from this buffer.
    char name[64];
    fname_get(static_cast<uint16_t>(id), FNAME_THIS, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(31, 'B'));
    fname_get(static_cast<uint16_t>(id), FNAME_OTHER, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(31, 'A'));
    EXPECT_EQ(fname_flags(static_cast<uint16_t>(id)), 0xFFFF) << "the stored flags";
    EXPECT_EQ(fname_map_stored(2, t.data(), static_cast<int32_t>(t.size())), FNAME_DAMAGED) << "past the count";
    // At 200 bytes both names still fit, as they end at 192, but the entry runs to 256, so it is
    // refused as a whole.
    EXPECT_EQ(fname_map_stored(1, t.data(), 200), FNAME_DAMAGED) << "past the table";
}

}  // namespace
