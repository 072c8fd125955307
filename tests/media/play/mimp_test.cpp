// Imported-media objects: the record's source factory and checks, its
// sizes, and placement of an asset in a display rectangle.
#include "media/imfilter.h"
#include "store/fsp.h"
#include "tests/media/play/mediafix.h"

namespace mimp_test_t {

using namespace mediatest;

class ImportedMediaTest : public MediaWorld {
protected:
    // Each test loads its records into this one object, which already has its icon.
    ImportedMedia* o = nullptr;
    void SetUp() override {
        MediaWorld::SetUp();
        o = media_imported_new();
        ASSERT_NE(o, nullptr);
        o->ops->set_icon(o, id(2));
    }
    void TearDown() override {
        // Destroyed before the base TearDown, which compares the count of live interface objects
        // with the count at start.
        if (o) o->ops->destroy(o, 1);
        MediaWorld::TearDown();
    }
    int load(const std::vector<uint8_t>& r) { return o->ops->load(o, r.data(), static_cast<uint32_t>(r.size())); }
};

// Type 0 loads with no source at all. Types 5, 7 and -1 are refused and leave none, while type 4
// reports that nothing was found yet keeps its source. All cases go through the same object, so a
// refused load must also drop the source of the load before it: type 5 follows type 1, which had
// one.
TEST_F(ImportedMediaTest, SourceTypesOfTheRecord) {
    struct Case {
        int type;
        std::vector<uint8_t> source;
        int result;
        bool has_source;
    };
    const Case cases[] = {
        {0, {}, 0, false},
        {1, base_part(3), 0, true},
        {5, base_part(), MOBJ_ERR_DAMAGED, false},
        {7, base_part(), MOBJ_ERR_DAMAGED, false},
        {-1, base_part(), MOBJ_ERR_DAMAGED, false},
        {4, base_part(), MOBJ_ERR_NOT_FOUND, true},
        {6, embedded_part("kVeaCfFormat_BMP", {1, 2, 3}), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(load(record(c.type, c.source)), c.result);
        EXPECT_EQ(o->source != nullptr, c.has_source);
    }
}

TEST_F(ImportedMediaTest, NoSourceHasNoBytesAndCannotAttach) {
    ASSERT_EQ(load(record(0, {}, {}, 2, 4, "empty")), 0);
    // Starts at 7 so that the zero below must have been written by data_size.
    uint32_t n = 7;
    EXPECT_EQ(o->ops->data_size(o, &n, 0), 0);
    EXPECT_EQ(n, 0u);
    uint8_t shown[MIMP_DISPLAY_SIZE] = {};
    EXPECT_EQ(o->ops->attach_to_display(o, 0, shown), MOBJ_ERR_FAILED);
    EXPECT_STREQ(o->name, "empty");
    EXPECT_EQ(o->mode, 2);
    EXPECT_EQ(o->align, 4);
}

// A record is a 56-byte header, the source part and the data. The 6-byte file reference alone
// gives 62, already even. The byte added to make 64 is padding and is not counted in data_length.
TEST_F(ImportedMediaTest, WriteSizeRoundsUpToEven) {
    ASSERT_EQ(load(record(1, base_part())), 0);
    EXPECT_EQ(o->ops->write_size(o, 0), 62u);
    ASSERT_EQ(load(record(1, base_part(), {9})), 0);
    EXPECT_EQ(o->ops->write_size(o, 0), 64u);   // 6 + 1 + 56 = 63
    EXPECT_EQ(o->data_length, 1u);
}

TEST_F(ImportedMediaTest, RecordRoundTripKeepsEveryField) {
    const std::vector<uint8_t> r = record(6, embedded_part("kVeaCfFormat_BMP", {1, 2, 3}), {4, 5}, 1, 8, "name31");
    ASSERT_EQ(load(r), 0);
    // The embedded part is 270 bytes of fields and 3 of picture, so the record is 56 + 273 + 2 =
    // 331 bytes, padded to 332. Filling with 0xCC shows up any byte that write leaves alone, the
    // zero pad included. stored_size gives 331, without the pad.
    std::vector<uint8_t> out(o->ops->write_size(o, 0), 0xCC);
    ASSERT_EQ(o->ops->write(o, out.data(), 0), 0);
    EXPECT_EQ(out, r);
    EXPECT_EQ(o->ops->stored_size(o, r.data(), static_cast<uint32_t>(r.size())), r.size() - 1);
}

// Header offsets 38 and 42 hold the source part's length and start, 46 and 50 those of the data. A
// refused record must leave neither source nor data behind.
TEST_F(ImportedMediaTest, PartsOutsideTheRecordAreRefused) {
    std::vector<uint8_t> moved = record(1, base_part());
    put32(moved, 42, 50);   // the source part must start at 56
    std::vector<uint8_t> long_source = record(1, base_part());
    put32(long_source, 38, 4000);
    std::vector<uint8_t> far_data = record(1, base_part(), {1, 2});
    // With the data length of 2 this start wraps to 0 in 32 bits, so a check on the plain sum
    // would let it through.
    put32(far_data, 50, 0xFFFFFFFEu);
    std::vector<uint8_t> long_data = record(1, base_part(), {1, 2});
    put32(long_data, 46, 0x7FFFFFFFu);
    std::vector<uint8_t> cut = record(1, base_part());
    // Shorter than the 56-byte header itself.
    cut.resize(40);
    for (const auto& r : {moved, long_source, far_data, long_data, cut}) {
        EXPECT_EQ(load(r), MOBJ_ERR_DAMAGED);
        EXPECT_EQ(o->source, nullptr);
        EXPECT_EQ(o->data, 0u);
    }
}

TEST(ImportedMediaPlacement, ModesByAlignments) {
    const Rect n{0, 0, 100, 50};        // the asset
    const Rect d{10, 20, 210, 120};     // 200 x 100
    const Rect small{10, 20, 60, 40};   // 50 x 20
    // Offsets of T's corner from D's corner in mode 2, by alignment.
    const int fit[9][2] = {{0, 0}, {50, 0}, {100, 0}, {0, 25}, {50, 25}, {100, 25}, {0, 50}, {50, 50}, {100, 50}};
    // Alignments run row by row from the top left: a % 3 picks left, centre or right and a / 3
    // picks top, middle or bottom. The space left over in D is 200 - 100 = 100 across and 100 - 50
    // = 50 down, so the offsets are 0, 50, 100 and 0, 25, 50.
    for (int a = 0; a < 9; ++a) {
        Rect s{}, t{};
        // Mode 0 maps the whole asset onto the whole rectangle, so the alignment makes no
        // difference.
        media_imported_place(0, a, n, d, &s, &t);
        EXPECT_TRUE(pf::EqualRect(&s, &n) && pf::EqualRect(&t, &d)) << "mode 0, alignment " << a;
        media_imported_place(2, a, n, d, &s, &t);
        EXPECT_TRUE(pf::EqualRect(&s, &n)) << a;
        const Rect want{10 + fit[a][0], 20 + fit[a][1], 110 + fit[a][0], 70 + fit[a][1]};
        EXPECT_TRUE(pf::EqualRect(&t, &want)) << "mode 2, alignment " << a;
        // Cropping into a larger rectangle moves T inside D as mode 2 does.
        media_imported_place(1, a, n, d, &s, &t);
        EXPECT_TRUE(pf::EqualRect(&s, &n)) << a;
        EXPECT_TRUE(pf::EqualRect(&t, &want)) << "mode 1 wide, alignment " << a;
        // Into a smaller one the cut part moves inside N instead.
        media_imported_place(1, a, n, small, &s, &t);
        // Here N exceeds the small rectangle by 100 - 50 = 50 across and 50 - 20 = 30 down, so the
        // table's offsets are scaled to 0, 25, 50 and 0, 15, 30. Alignment 4 cuts {25, 15, 75, 35}
        // out of the asset.
        const Rect cut{fit[a][0] / 2, fit[a][1] * 30 / 50, fit[a][0] / 2 + 50, fit[a][1] * 30 / 50 + 20};
        EXPECT_TRUE(pf::EqualRect(&s, &cut)) << "mode 1 narrow, alignment " << a << ": " << s.left << "," << s.top;
        EXPECT_TRUE(pf::EqualRect(&t, &small)) << a;
    }
}

TEST(ImportedMediaPlacement, HalfShiftsTruncateTowardZero) {
    Rect s{}, t{};
    // Centring an 11-pixel asset on an empty rectangle gives -11 / 2 = -5; an arithmetic right
    // shift would round down to -6.
    media_imported_place(2, 4, Rect{0, 0, 11, 11}, Rect{0, 0, 0, 0}, &s, &t);   // -11 / 2
    EXPECT_EQ(t.left, -5);
    EXPECT_EQ(t.top, -5);
}

// An extension counts only when a '|' or ';' closes it in the filter, so "*.mov" alone matches
// nothing. The whole extension must agree, letter case aside, and "*.|" takes a path without one.
TEST(ImportedMediaFilter, ExtensionPatterns) {
    struct Case {
        const char* path;
        const char* filter;
        int match;
    };
    const Case cases[] = {
        {"C:\\A\\CLIP.MOV", "Movies|*.mov|", 1}, {"C:\\A\\CLIP.MOV", "*.avi;*.mov;", 1},
        {"C:\\A\\CLIP.MOV", "*.mov", 0},         {"C:\\A\\CLIP.MO", "*.mov|", 0},
        {"C:\\A\\CLIP", "*.|", 1},               {"C:\\A\\CLIP.AVI", "*.mov|", 0},
    };
    for (const Case& c : cases) {
        FileSpec* spec = nullptr;
        ASSERT_EQ(fsp_new_from_path(c.path, &spec), 0);
        EXPECT_EQ(media_imported_filter_matches(spec, c.filter), c.match) << c.path << " " << c.filter;
        fsp_release(spec);
    }
}

}  // namespace mimp_test_t
