// Stores that open although one entry is damaged: the damaged object is
// refused when it is loaded and every other object is served.  Older
// stores keep object numbers 32768..65535 as they are, through a save.
#include <map>

#include "store_fixture.h"

namespace l6test {
namespace {

using tk::StoreBreak;
using tk::StoreImage;
using tk::StoreObject;
using tk::tk_bytes;
using tk::tk_filler;

// Five objects, deflated ones among them where the version has deflate.
std::vector<StoreObject> five_objects(bool compact, int version) {
    const uint32_t numbers[] = {1, 2, 3, 7, 300};
    std::vector<StoreObject> v;
    for (int i = 0; i < 5; ++i) {
        StoreObject o;
        o.number = compact ? static_cast<uint32_t>(i + 1) : numbers[i];
        o.type = 0xFFFE;
        o.data = tk_filler(static_cast<size_t>(60 + 41 * i), static_cast<uint32_t>(i + 11), i % 2 == 0);
        o.deflate = version >= 5 && i % 2 == 0;
        v.push_back(o);
    }
    return v;
}

struct Damage {
    const char* name;
    bool compact;
    StoreBreak breakage;
    int object;              // index of the object whose entry is changed (-1 none)
    int64_t expanded_claim;  // what that entry says of the expanded size (-1 = true)
    bool nothing_stored;     // that entry says 0 bytes stored
    bool deflate;            // that entry says deflate
    int damaged;             // index of the object that answers `code`
    int code;                // 0: it loads as the empty block
    int spared;              // index of an object whose bytes the damage moves (-1 none)
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class StoreConformanceDamagedEntry : public StoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(StoreConformanceDamagedEntry, OpensAndServesEveryOtherObject) {
    const Damage& d = GetParam();
    StoreImage im;
    im.compact = d.compact;
    im.breakage = d.breakage;
    im.objects = five_objects(d.compact, im.version);
    if (d.object >= 0) {
        StoreObject& o = im.objects[static_cast<size_t>(d.object)];
        o.expanded_claim = d.expanded_claim;
        o.nothing_stored = d.nothing_stored;
        o.deflate = d.deflate;
    }
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 4, 0), 0) << "one damaged entry does not close the piece";
    ASSERT_EQ(rm_get_entry_count(4), 5);

    const uint32_t bad = rm_make_id(4, im.objects[static_cast<size_t>(d.damaged)].number);
    const int32_t before = rm_get_memory_used();
    MemHandle h = rm_load_object(bad);
    EXPECT_EQ(rm_last_error(), d.code);
    if (d.code) {
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(rm_get_memory_used(), before);
        EXPECT_EQ(rm_get_users(bad), -1) << "nothing of it stays in the table";
    } else {
        ASSERT_NE(h, 0u);
        EXPECT_EQ(rm_get_memory_used(), before) << "an empty block counts no bytes";
        rm_unlock_object(bad, 0);
    }
    for (size_t i = 0; i < im.objects.size(); ++i) {
        if (static_cast<int>(i) == d.damaged || static_cast<int>(i) == d.spared) continue;
        const StoreObject& o = im.objects[i];
        EXPECT_EQ(load(rm_make_id(4, o.number)), o.data) << "object " << o.number;
        EXPECT_EQ(rm_last_error(), 0) << "object " << o.number;
    }
    EXPECT_EQ(rm_close_store(4), 0);
}

constexpr int64_t kNegative = 0xFFFFFFF0;       // -16 as the signed size
constexpr int64_t kLarge = 0x40000000;          // 1 GB

INSTANTIATE_TEST_SUITE_P(
    All, StoreConformanceDamagedEntry,
    ::testing::Values(
        Damage{"compact_end_record_past_end", true, StoreBreak::LastRecordPastEnd, -1, -1, false, false, 4, 5000, -1},
        Damage{"compact_end_record_falls", true, StoreBreak::EndRecordFalls, -1, -1, false, false, 4, 5000, -1},
        // Record 1 below record 0: object 1 has a negative size, object 2
        // starts a byte early (its entry is sound, its bytes are not).
        Damage{"compact_middle_offset_falls", true, StoreBreak::FallingOffsets, -1, -1, false, false, 0, 5000, 1},
        Damage{"full_negative_expanded", false, StoreBreak::None, 1, kNegative, false, false, 1, 5000, -1},
        Damage{"full_negative_expanded_deflated", false, StoreBreak::None, 2, kNegative, false, true, 2, 5000, -1},
        Damage{"compact_last_negative_expanded", true, StoreBreak::None, 4, kNegative, false, true, 4, 5000, -1},
        Damage{"full_empty_claims_deflate", false, StoreBreak::None, 1, kLarge, true, true, 1, 0, -1},
        Damage{"full_empty_claims_negative", false, StoreBreak::None, 3, kNegative, true, false, 3, 0, -1},
        Damage{"compact_empty_claims_deflate", true, StoreBreak::None, 2, kLarge, true, true, 2, 0, -1},
        Damage{"compact_last_empty_claims_deflate", true, StoreBreak::None, 4, kLarge, true, true, 4, 0, -1}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

struct Refused {
    const char* name;
    int version;
    bool compact;
    uint32_t prefix;
    StoreBreak breakage;
    int object;              // index whose expanded size is made negative (-1 none)
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class StoreConformanceOpenRefusal : public StoreTest, public ::testing::WithParamInterface<Refused> {};

// What still closes the whole file: a full entry outside the store, a
// compact record before the last two with a negative expanded size, a
// version 2 offset that wraps.
TEST_P(StoreConformanceOpenRefusal, GivesDamagedAndLeavesTheSlotFree) {
    const Refused& r = GetParam();
    StoreImage im;
    im.version = r.version;
    im.compact = r.compact;
    im.exe_prefix = r.prefix;
    im.breakage = r.breakage;
    im.objects = five_objects(r.compact, r.version);
    if (r.object >= 0) im.objects[static_cast<size_t>(r.object)].expanded_claim = kNegative;
    write_file("P.L6R", tk_store_build(im));
    EXPECT_EQ(open("P.L6R", 4, 0), 5000);
    EXPECT_EQ(rm_get_end(4), -1);
}

INSTANTIATE_TEST_SUITE_P(
    All, StoreConformanceOpenRefusal,
    ::testing::Values(Refused{"v2_offset_wraps", 2, false, 128, StoreBreak::V2OffsetWraps, -1},
                      Refused{"v6_entry_past_end", 6, false, 0, StoreBreak::EntryPastEnd, -1},
                      Refused{"compact_first_negative_expanded", 6, true, 0, StoreBreak::None, 0},
                      Refused{"compact_fourth_of_five_negative_expanded", 6, true, 0, StoreBreak::None, 3}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

class StoreConformanceDirectoryOrder : public StoreTest {};

// A full directory is searched by halves: its numbers must rise, within
// 16 bits.  One number flipped out of that (any object could
// be the one no lookup finds) closes the file as damaged; a number that
// stays in order is only another object's number.
TEST_F(StoreConformanceDirectoryOrder, ANumberOutOfOrderClosesTheFile) {
    struct Case {
        const char* name;
        int entry;        // of 1, 2, 3, 7, 300
        uint32_t number;  // written over its number
        int code;
    } cases[] = {{"raised past the next", 1, 0x8002, 5000},
                 {"lowered below the one before", 4, 6, 5000},
                 {"zero", 0, 0, 5000},
                 {"beyond 16 bits", 4, 0x1012C, 5000},
                 {"still in order", 3, 5, 0}};
    for (const Case& c : cases) {
        StoreImage im;
        im.objects = five_objects(false, 6);
        std::vector<uint8_t> bytes = tk_store_build(im);
        const uint32_t dir = bytes[52] | bytes[53] << 8 | bytes[54] << 16 | static_cast<uint32_t>(bytes[55]) << 24;
        for (int k = 0; k < 4; ++k) bytes[dir + 30 * c.entry + k] = static_cast<uint8_t>(c.number >> (8 * k));
        write_file("P.L6R", bytes);
        EXPECT_EQ(open("P.L6R", 4, 0), c.code) << c.name;
        if (c.code) {
            EXPECT_EQ(rm_get_end(4), -1) << c.name;
            continue;
        }
        EXPECT_EQ(load(rm_make_id(4, c.number)), im.objects[static_cast<size_t>(c.entry)].data) << c.name;
        EXPECT_EQ(rm_close_store(4), 0);
    }
}

class StoreConformance : public StoreTest {};

// A damaged entry's bytes are neither asked of the file layer ahead nor
// copied by a save-as; intact ones are.
TEST_F(StoreConformance, DamagedPlaceIsNeverRead) {
    StoreImage im;
    im.compact = true;
    im.breakage = StoreBreak::LastRecordPastEnd;
    im.objects = five_objects(true, 6);
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 4, 0), 0);
    EXPECT_EQ(rm_prefetch_object(rm_make_id(4, 2)), 1);
    EXPECT_EQ(rm_prefetch_object(rm_make_id(4, 5)), 0);
    EXPECT_EQ(rm_last_error(), 5000);
    FileSpec* spec = nullptr;
    ASSERT_EQ(fsp_new_from_path("C:\\COPY.L6R", &spec), 0);
    ASSERT_EQ(fs_create_file(spec), 0);
    FsHandle target = fs_open(spec, FS_MODE_READ_WRITE);
    fsp_release(spec);
    ASSERT_NE(target, 0u);
    EXPECT_EQ(rm_save_store_as(4, target, 0), 5000);
    fs_close(target);
}

struct OldStore {
    const char* name;
    int version;
    bool signed_order;
};

void PrintTo(const OldStore& s, std::ostream* os) { *os << s.name; }

class StoreConformanceOldNumbers : public StoreTest, public ::testing::WithParamInterface<OldStore> {};

// Numbers 32768..65535 of a version 2-4 store are its objects' own
// numbers: each loads by (slot << 16) | number, and a save writes them
// unchanged into the version 6 directory.
TEST_P(StoreConformanceOldNumbers, LoadByNumberAndSurviveASave) {
    const OldStore& s = GetParam();
    StoreImage im;
    im.version = s.version;
    im.signed_number_order = s.signed_order;
    const uint32_t numbers[] = {1, 32767, 32768, 65535};
    std::map<uint32_t, std::vector<uint8_t>> want;
    for (uint32_t n : numbers) {
        im.objects.push_back(StoreObject{n, 0xFFFF, tk_filler(50 + n % 97, n, false), false, true});
        want[n] = im.objects.back().data;
    }
    write_file("OLD.L6R", tk_store_build(im));
    ASSERT_EQ(open("OLD.L6R", 4, RM_OPEN_WRITABLE), 0);
    for (uint32_t n : numbers) EXPECT_EQ(load(rm_make_id(4, n)), want[n]) << n;

    want[32768] = tk_bytes("rewritten");
    ASSERT_EQ(rm_store_object(rm_make_id(4, 32768), 0xFFFF, block_of(want[32768]), 9), 0);
    rm_unlock_object(rm_make_id(4, 32768), 0);
    ASSERT_EQ(rm_save_store(4, 0), 0);
    ASSERT_EQ(rm_close_store(4), 0);

    tk::ParsedStore p;
    ASSERT_EQ(tk::tk_store_parse(read_file("OLD.L6R"), &p), "");
    EXPECT_EQ(p.version, 6u);
    std::map<uint32_t, std::vector<uint8_t>> saved;
    for (const tk::ParsedEntry& e : p.entries) saved[e.number] = e.data;
    EXPECT_EQ(saved, want) << "the same numbers with the same bytes";

    ASSERT_EQ(open("OLD.L6R", 4, 0), 0);
    for (uint32_t n : numbers) EXPECT_EQ(load(rm_make_id(4, n)), want[n]) << n;
}

INSTANTIATE_TEST_SUITE_P(All, StoreConformanceOldNumbers,
                         ::testing::Values(OldStore{"v3", 3, false}, OldStore{"v3_signed_order", 3, true},
                                           OldStore{"v2", 2, false}, OldStore{"v4_signed_order", 4, true}),
                         [](const ::testing::TestParamInfo<OldStore>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace l6test
