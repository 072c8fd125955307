// Store files as they lie on disk: every directory form and version, both
// byte orders, executable prefixes, the open checks with their codes, the
// version header, and the directory lookup.
#include "store_fixture.h"
#include "store/rmint.h"

namespace l6test {
namespace {

using tk::StoreBreak;
using tk::StoreImage;
using tk::StoreObject;
using tk::tk_bytes;
using tk::tk_filler;

// Builds five objects of 20, 117, 214, 311 and 408 bytes, then empties the fourth. Compact stores
// get the numbers 1 to 5. The others get 1, 2, 3, 7 and 300, whose gaps keep a number from
// doubling as a directory index. Callers must pass the same compact value they set on the image.
std::vector<StoreObject> sample_objects(bool compact, bool deflate) {
    std::vector<StoreObject> v;
    uint32_t numbers[] = {1, 2, 3, 7, 300};
    for (int i = 0; i < 5; ++i) {
        StoreObject o;
        o.number = compact ? static_cast<uint32_t>(i + 1) : numbers[i];
        // The first object gets type 0xFFFF and the second 0xFFFE. The other three get 5 + i,
        // which is 7, 8 and 9.
        o.type = i == 0 ? 0xFFFF : static_cast<uint16_t>(i == 1 ? 0xFFFE : 5 + i);
        o.data = tk_filler(static_cast<size_t>(20 + 97 * i), static_cast<uint32_t>(i), i % 2 == 0);
        // Only the last three objects can be deflated, so a store built with deflate holds plain
        // and packed objects side by side.
        o.deflate = deflate && i >= 2;
        v.push_back(o);
    }
    // This object is number 7, or number 4 in a compact store. It keeps its deflate flag, so the
    // empty case is also built with packing asked for.
    v[3].data.clear();   // an empty object
    return v;
}

// One way to lay out the same five objects on disk. The name becomes the test's suffix, so it must
// be unique and hold only letters, digits and underscores. The prefix is the number of bytes put
// before the store, 0 for none.
struct Layout {
    const char* name;
    int version;
    bool compact;
    bool other_order;
    uint32_t prefix;
};

class StoreLayouts : public StoreTest, public ::testing::WithParamInterface<Layout> {};

// Builds the layout, opens it in slot 3 and compares each object with the bytes it was built from.
// The expectations are the same for every layout, so a layout needs nothing but a new row in the
// list below.
TEST_P(StoreLayouts, EveryObjectLoadsAsWritten) {
    const Layout& l = GetParam();
    StoreImage im;
    im.version = l.version;
    im.compact = l.compact;
    im.other_order = l.other_order;
    im.exe_prefix = l.prefix;
    // Packed objects are asked for from version 5 on. Rows for versions 2 to 4 hold plain data
    // only.
    im.objects = sample_objects(l.compact, l.version >= 5);
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 3, 0), 0);
    EXPECT_EQ(rm_get_entry_count(3), 5);
    EXPECT_EQ(rm_is_read_only(3), 1);
    for (const StoreObject& o : im.objects) {
        uint32_t id = rm_make_id(3, o.number);
        // The size is asked for before the load and must be the unpacked one. For a deflated
        // object of 408 bytes the answer is 408, whatever its packed length.
        EXPECT_EQ(rm_get_object_size(id, 1), static_cast<int32_t>(o.data.size())) << o.number;
        EXPECT_EQ(load(id), o.data) << "object " << o.number;
        EXPECT_EQ(rm_last_error(), 0);
    }
    // In the numbered form 299 falls in the gap between 7 and 300, and in the compact form it lies
    // past the count of 5. Both must give handle 0 and leave the last error at 0.
    EXPECT_EQ(rm_load_object(rm_make_id(3, 299)), 0u);
    EXPECT_EQ(rm_last_error(), 0) << "a number without an entry is not an error";
    EXPECT_EQ(rm_close_store(3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    All, StoreLayouts,
    ::testing::Values(Layout{"v2", 2, false, false, 0}, Layout{"v2_prefix", 2, false, false, 4096},
                      Layout{"v3", 3, false, false, 0}, Layout{"v3_other_order", 3, false, true, 0},
                      Layout{"v4", 4, false, false, 0}, Layout{"v4_prefix", 4, false, false, 200},
                      Layout{"v5", 5, false, false, 0}, Layout{"v5_other_order", 5, false, true, 0},
                      Layout{"v6", 6, false, false, 0}, Layout{"v6_other_order", 6, false, true, 0},
                      Layout{"v6_prefix", 6, false, false, 1000}, Layout{"v5_compact", 5, true, false, 0},
                      Layout{"v6_compact", 6, true, false, 0}, Layout{"v6_compact_other_order", 6, true, true, 0},
                      Layout{"v6_compact_prefix", 6, true, false, 512}),
    [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

// One kind of damage, the version and directory form it is applied to, and the code that opening
// must return.
struct Broken {
    const char* name;
    StoreBreak breakage;
    int version;
    bool compact;
    int expected;
};

class StoreOpenChecks : public StoreTest, public ::testing::WithParamInterface<Broken> {};

// Opens a store damaged in one way and expects the same code twice, from the open itself and from
// rm_last_error. An end of -1 shows that slot 5 holds no store after the refusal.
TEST_P(StoreOpenChecks, GiveTheirCodeAndLeaveNothingOpen) {
    const Broken& b = GetParam();
    StoreImage im;
    im.version = b.version;
    im.compact = b.compact;
    im.objects = sample_objects(b.compact, false);
    im.breakage = b.breakage;
    write_file("P.L6R", tk_store_build(im));
    EXPECT_EQ(open("P.L6R", 5, 0), b.expected);
    EXPECT_EQ(rm_get_end(5), -1) << "the slot stays free";
    EXPECT_EQ(rm_last_error(), b.expected);
}

// Damage shares the code 5000, while a short header, a version out of range and a text file have
// codes of their own. Some kinds of damage appear twice because the outcome is checked for more
// than one version or directory form.
INSTANTIATE_TEST_SUITE_P(
    All, StoreOpenChecks,
    ::testing::Values(Broken{"short_header", StoreBreak::ShortHeader, 6, false, 5006},
                      Broken{"too_old", StoreBreak::TooOld, 6, false, 5001},
                      Broken{"too_new", StoreBreak::TooNew, 6, false, 5009},
                      Broken{"v3_end_mismatch", StoreBreak::EndMismatch, 3, false, 5000},
                      Broken{"v6_end_before_directory", StoreBreak::EndMismatch, 6, false, 5000},
                      Broken{"nonzero_word", StoreBreak::NonzeroWord, 6, false, 5000},
                      Broken{"v4_end_past_file", StoreBreak::EndPastFile, 4, false, 5000},
                      Broken{"v4_end_inside_header", StoreBreak::EndInsideHeader, 4, false, 5000},
                      Broken{"v6_end_inside_header", StoreBreak::EndInsideHeader, 6, false, 5000},
                      Broken{"bad_check_word", StoreBreak::BadCheckWord, 6, false, 5000},
                      Broken{"text_file", StoreBreak::TextFile, 6, false, 5013},
                      Broken{"entry_past_end", StoreBreak::EntryPastEnd, 6, false, 5000},
                      Broken{"v2_entry_past_end", StoreBreak::EntryPastEnd, 2, false, 5000},
                      Broken{"count_beyond_directory", StoreBreak::CountTooLarge, 6, false, 5000},
                      Broken{"compact_count_beyond_directory", StoreBreak::CountTooLarge, 6, true, 5000}),
    [](const ::testing::TestParamInfo<Broken>& i) { return std::string(i.param.name); });

// A store whose end lies inside its own header was once opened writable and
// then cut at that end when it was closed, header and all: it is damage,
// and the file stays as it was.
TEST_F(StoreTest, AnEndInsideTheHeaderIsDamageAndTheFileIsKept) {
    StoreImage im;
    im.version = 4;
    im.breakage = StoreBreak::EndInsideHeader;
    const std::vector<uint8_t> bytes = tk_store_build(im);
    write_file("P.L6R", bytes);
    // Opening writable matters here, since a read-only store would give the close no reason to
    // change the file.
    EXPECT_EQ(open("P.L6R", 5, RM_OPEN_WRITABLE), 5000);
    // Closing a slot whose open was refused returns 0 and must not write. The byte comparison that
    // follows checks the second part.
    EXPECT_EQ(rm_close_store(5), 0);
    EXPECT_EQ(read_file("P.L6R"), bytes);
}

// The type code and level written to the file, the type code the caller asks for, and the result
// expected from the open.
struct HeaderCase {
    const char* name;
    const char* stored_type;
    const char* requested;
    int32_t level;
    int expected;
};

class VersionHeaders : public StoreTest, public ::testing::WithParamInterface<HeaderCase> {};

// Varies only the stored type, the stored level and the requested type. The objects are the same
// in each case, so a differing result comes from the header checks.
TEST_P(VersionHeaders, TypeAndLevelChecks) {
    const HeaderCase& c = GetParam();
    StoreImage im;
    im.type_code = c.stored_type;
    im.level = c.level;
    im.objects = sample_objects(false, false);
    write_file("P.L6R", tk_store_build(im));
    EXPECT_EQ(open("P.L6R", 2, 0, c.requested), c.expected);
    // The result is not checked because the refused cases have no store open in slot 2.
    rm_close_store(2);
}

// Reverses the four bytes of a level, as a machine of the other byte order would have stored it.
// The work is done unsigned so that the right shift brings in zeros instead of copies of the sign
// bit. For example -10 is 0xFFFFFFF6 and becomes 0xF6FFFFFF.
constexpr int32_t reversed(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
}

// Levels count downwards, so for PCRS -10 is accepted, -9 is older (5001) and -11 is newer (5009).
// Zero and positive levels count as older. The accepted level depends on the type: WSTU opens at
// -8 and finds -10 too new. A request of four spaces accepts another type, even at level 5.
INSTANTIATE_TEST_SUITE_P(
    All, VersionHeaders,
    ::testing::Values(HeaderCase{"piece", "PCRS", "PCRS", -10, 0}, HeaderCase{"wrong_type", "PLIB", "PCRS", -10, 5004},
                      HeaderCase{"any_type_any_level", "LMOD", "    ", 5, 0},
                      HeaderCase{"older_level", "PCRS", "PCRS", -9, 5001},
                      HeaderCase{"newer_level", "PCRS", "PCRS", -11, 5009},
                      HeaderCase{"level_zero", "PCRS", "PCRS", 0, 5001},
                      HeaderCase{"positive_level", "PCRS", "PCRS", 3, 5001},
                      HeaderCase{"other_order_level", "PCRS", "PCRS", reversed(-10), 0},
                      HeaderCase{"other_order_newer", "PCRS", "PCRS", reversed(-11), 5009},
                      HeaderCase{"user_records", "WSTU", "WSTU", -8, 0},
                      HeaderCase{"user_records_at_piece_level", "WSTU", "WSTU", -10, 5009}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST_F(StoreTest, CheckWordDependsOnlyOnTheTypeCode) {
    // Asking twice for one code shows that the word does not change from call to call.
    EXPECT_EQ(ver_check_word(ver_code("PCRS")), ver_check_word(ver_code("PCRS")));
    EXPECT_NE(ver_check_word(ver_code("PCRS")), ver_check_word(ver_code("PLIB")));
    EXPECT_NE(ver_check_word(ver_code("WSTU")), ver_check_word(ver_code("LCRS")));
}

// All three files carry 0x10 at byte 32, so an answer of 0 comes from the failed check and not
// from a missing offset. The first is 40 bytes long, the second passes with exactly 64, and the
// third differs from the second only in its first letter.
TEST_F(StoreTest, ExecutablePrefixNeedsSixtyFourBytesAndMZ) {
    std::vector<uint8_t> short_mz(40, 0);
    short_mz[0] = 'M';
    short_mz[1] = 'Z';
    short_mz[32] = 0x10;
    write_file("A.EXE", short_mz);
    std::vector<uint8_t> long_mz(64, 0);
    long_mz[0] = 'M';
    long_mz[1] = 'Z';
    long_mz[32] = 0x10;
    write_file("B.EXE", long_mz);
    std::vector<uint8_t> no_mz = long_mz;
    no_mz[0] = 'X';
    write_file("C.EXE", no_mz);
    const std::pair<const char*, uint32_t> cases[] = {{"C:\\A.EXE", 0}, {"C:\\B.EXE", 0x10}, {"C:\\C.EXE", 0}};
    for (auto& [path, want] : cases) {
        FileSpec* s = nullptr;
        ASSERT_EQ(fsp_new_from_path(path, &s), 0);
        EXPECT_EQ(ver_get_exe_piece_offset(s, 0), want) << path;
        // Each pass makes its own FileSpec and must release it before the next one overwrites the
        // pointer.
        fsp_release(s);
    }
}

// Opens the store through the executable's name with 8192 bytes in front of it. Number 3 is the
// 214-byte object built with deflate, so the load must count its offset from the store's start and
// unpack it too.
TEST_F(StoreTest, PieceBoundToAnExecutableOpens) {
    StoreImage im;
    im.exe_prefix = 8192;
    im.objects = sample_objects(true, true);
    im.compact = true;
    write_file("RUN.EXE", tk_store_build(im));
    ASSERT_EQ(open("RUN.EXE", 1, 0), 0);
    EXPECT_EQ(load(rm_make_id(1, 3)), im.objects[2].data);
}

TEST_F(StoreTest, ByteOrderMarkZeroIsNative) {
    StoreImage im;
    im.version = 5;
    im.byte_order_mark = 0;
    im.objects = sample_objects(false, true);
    std::vector<uint8_t> bytes = tk_store_build(im);
    // The built image is patched at byte 88 before it is written. The load of number 300 then
    // shows that directory and data are still read correctly.
    bytes[32 + 56] = 0;
    write_file("P.L6R", bytes);
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    EXPECT_EQ(load(rm_make_id(1, 300)), im.objects[4].data);
}

// Number 5 is the last one served, and 0 and 6 lie just outside. A size of 0 does not prove
// absence, since the empty object number 4 has that size too, so number 6 is also loaded and must
// give handle 0.
TEST_F(StoreTest, CompactStoreServesOneToCount) {
    StoreImage im;
    im.compact = true;
    im.objects = sample_objects(true, true);
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    EXPECT_EQ(rm_get_object_size(rm_make_id(1, 5), 1), static_cast<int32_t>(im.objects[4].data.size()));
    EXPECT_EQ(rm_get_object_size(rm_make_id(1, 6), 1), 0);
    EXPECT_EQ(rm_load_object(rm_make_id(1, 6)), 0u);
    EXPECT_EQ(rm_load_object(rm_make_id(1, 0)), 0u);
}

TEST_F(StoreTest, OtherOrderObjectsLoadOnlyWhenConvertible) {
    StoreImage im;
    StoreObject raw{1, 0xFFFF, tk_bytes("untyped"), false, false};
    StoreObject blob{2, 0xFFFE, tk_bytes("raw data"), false, false};
    StoreObject typed{3, 12, tk_bytes("\x01\x02\x03\x04"), false, false};
    im.objects = {raw, blob, typed};
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    EXPECT_EQ(rm_load_object(rm_make_id(1, 1)), 0u);
    EXPECT_EQ(rm_last_error(), 8006) << "untyped data of the other order cannot be used";
    EXPECT_EQ(load(rm_make_id(1, 2)), blob.data) << "raw types load unchanged";
    EXPECT_EQ(rm_load_object(rm_make_id(1, 3)), 0u);
    EXPECT_EQ(rm_last_error(), 8006);
    // Accepts only type 12 with exactly four bytes and refuses anything else with 5000. Swapping
    // the outer pair and then the inner pair turns 01 02 03 04 into 04 03 02 01.
    rm_set_record_swapper([](uint16_t type, uint8_t* d, int32_t n) {
        if (type != 12 || n != 4) return 5000;
        std::swap(d[0], d[3]);
        std::swap(d[1], d[2]);
        return 0;
    });
    EXPECT_EQ(load(rm_make_id(1, 3)), tk_bytes("\x04\x03\x02\x01"));
    // The swapper is set without naming a store, so closing this one would not be a reason for it
    // to go away. It is cleared here to keep it out of later tests.
    rm_set_record_swapper(nullptr);
}

// A hit returns the entry's index. A miss returns -(position + 1), where position is the place the
// number would take. Number 6 belongs before 9 at index 4, which gives -5. The added one keeps a
// miss at position 0 apart from a hit at index 0.
TEST_F(StoreTest, DirectoryLookupFindsEveryNumberAndInsertionPoints) {
    StoreImage im;
    const uint32_t numbers[] = {2, 3, 4, 5, 9, 10, 40, 41, 42, 1000, 1001, 65535};
    for (uint32_t n : numbers) im.objects.push_back(StoreObject{n, 0xFFFF, tk_bytes("x"), false, true});
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(rmdir_find(1, numbers[i]), i) << numbers[i];
        EXPECT_EQ(rmdir_find(1, numbers[i]), i) << "a repeated lookup";
    }
    const std::pair<uint32_t, int32_t> misses[] = {{1, -1}, {6, -5}, {11, -7}, {999, -10}, {65534, -12}};
    for (auto& [n, want] : misses) EXPECT_EQ(rmdir_find(1, n), want) << n;
}

TEST_F(StoreTest, EntryPresenceAnswersAsTheEntryRead) {
    // A loaded object is looked up in the directory without its entry being
    // read: the answer must be the entry read's, in both directory forms,
    // for numbers present, absent, repeated and out of range.
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "numbered");
        StoreImage im;
        im.compact = compact;
        im.objects = sample_objects(compact, false);
        write_file("P.L6R", tk_store_build(im));
        ASSERT_EQ(open("P.L6R", 1, 0), 0);
        StoreFile* sf = rm_open_slot(1);
        ASSERT_NE(sf, nullptr);
        // The list covers both ends of each directory, the gaps and a repeat. The last value,
        // 0x10003, has 3 in its low 16 bits and must not be taken for number 3.
        for (uint32_t n : {0u, 1u, 2u, 3u, 3u, 4u, 5u, 6u, 7u, 8u, 299u, 300u, 301u, 65535u, 65536u, 0x10003u}) {
            StoreDirEntry e;
            // Only the two answers are compared. The contents of the entry that was read are not
            // looked at.
            EXPECT_EQ(rmdir_has(sf, n), rmdir_entry(sf, n, &e, nullptr)) << n;
        }
        // Loaded, then answered again from the loaded copy.
        const uint32_t id = rm_make_id(1, compact ? 2 : 7);
        // In the numbered form this is the empty object 7, so a nonzero handle is expected even
        // for an object of no bytes.
        const MemHandle first = rm_load_object(id);
        ASSERT_NE(first, 0u);
        rm_unlock_object(id, 0);
        // The same handle after the unlock shows that the loaded copy was kept and found again.
        // Each load here is matched by one unlock.
        EXPECT_EQ(rm_load_object(id), first);
        rm_unlock_object(id, 0);
        EXPECT_EQ(rm_close_store(1), 0);
    }
}

TEST_F(StoreTest, ALoadedObjectLoadsOnlyWhileItsNumberIsInTheDirectory) {
    // A loaded object found in the directory is not searched for again
    // until the directory changes; every kind of change counts.
    StoreImage im;
    // Numbers 2, 5 and 9 take the entries 0, 1 and 2, which the index-based calls below rely on.
    for (uint32_t n : {2u, 5u, 9u}) im.objects.push_back(StoreObject{n, 0xFFFF, tk_bytes("x"), false, true});
    write_file("P.L6R", tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    const uint32_t five = rm_make_id(1, 5), nine = rm_make_id(1, 9);
    const MemHandle a = rm_load_object(five);
    const MemHandle b = rm_load_object(nine);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(rm_load_object(five), a) << "again, the directory unchanged";
    EXPECT_EQ(rmdir_find(1, 5), 1);
    // Entry 1 now holds number 7: 5 is gone, from the search's memory too.
    StoreDirEntry e;
    // The whole entry is read first so that putting it back changes nothing but its number. The
    // new number 7 still lies between 2 and 9, which keeps the directory in the order the search
    // needs.
    ASSERT_EQ(rmdir_get(1, 1, &e), RM_OK);
    e.number = 7;
    ASSERT_EQ(rmdir_put(1, 1, &e), RM_OK);
    EXPECT_LT(rmdir_find(1, 5), 0);
    EXPECT_EQ(rmdir_find(1, 7), 1);
    EXPECT_EQ(rm_load_object(five), 0u) << "its number was put over";
    EXPECT_EQ(rm_load_object(nine), b) << "still there";
    // The second argument is an index, not a number: entry 2 holds 9, while number 2 sits in entry
    // 0.
    ASSERT_EQ(rmdir_remove(1, 2), RM_OK);
    EXPECT_EQ(rm_load_object(nine), 0u) << "its entry was removed";
}

// Damages three copies of one 4000-byte object in different ways and expects each load to fail
// with 5000. The store itself must still open, so these faults are found only when an object is
// loaded.
TEST_F(StoreTest, DamagedDeflateStreamsAndSizeClaimsFailToLoad) {
    StoreImage im;
    std::vector<uint8_t> data = tk_filler(4000, 9, true);
    im.objects = {StoreObject{1, 5, data, true, true}, StoreObject{2, 5, data, true, true},
                  StoreObject{3, 5, data, true, true}};
    std::vector<uint8_t> bytes = tk_store_build(im);
    tk::ParsedStore p;
    ASSERT_EQ(tk_store_parse(bytes, &p), "");
    const uint32_t dir = p.dir_offset;
    // 1: expanded size one byte too small; 2: a bomb-sized claim; 3: garbage stream.
    uint32_t small = static_cast<uint32_t>(data.size() - 1);
    // Writes 3999 over the first entry's expanded size, lowest byte first: 9F 0F 00 00. The field
    // starts 12 bytes into the entry.
    for (int i = 0; i < 4; ++i) bytes[dir + 12 + i] = static_cast<uint8_t>(small >> (8 * i));
    uint32_t huge = 0x70000000u;
    // Entries are 30 bytes long, so this reaches the same field in the second entry. The claim of
    // 0x70000000 is still positive as a signed 32-bit size, so a test for negative sizes would not
    // catch it.
    for (int i = 0; i < 4; ++i) bytes[dir + 30 + 12 + i] = static_cast<uint8_t>(huge >> (8 * i));
    // The data offset comes from the parsed directory, since packed lengths are not known
    // beforehand. Flipping all eight bits guarantees that the byte changes.
    bytes[p.entries[2].offset + 5] ^= 0xFF;
    write_file("P.L6R", bytes);
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    for (uint32_t n = 1; n <= 3; ++n) {
        int32_t before = rm_get_memory_used();
        EXPECT_EQ(rm_load_object(rm_make_id(1, n)), 0u) << n;
        EXPECT_EQ(rm_last_error(), 5000) << n;
        // A failed load must give back whatever memory it took, so the count has to match the one
        // from before the call.
        EXPECT_EQ(rm_get_memory_used(), before);
    }
}

}  // namespace
}  // namespace l6test

namespace l6test {
namespace {

TEST_F(StoreTest, OpenPassesOnMemoryAndFileLayerFailures) {
    tk::StoreImage im;
    // One hundred entries of 30 bytes make the directory exactly 3000 bytes, the size the hook
    // below looks for. Changing the count means changing the hook as well.
    for (uint32_t i = 1; i <= 100; ++i) im.objects.push_back(tk::StoreObject{i, 0xFFFF, tk::tk_bytes("o"), false, true});
    write_file("P.L6R", tk::tk_store_build(im));
    // No room for the 3000-byte directory.
    mem_set_fail_hook([](int32_t size, void*) { return size == 3000 ? 1 : 0; }, nullptr);
    EXPECT_EQ(open("P.L6R", 1, 0), 8);
    // The hook must go before the last open of this test, which reads the same 3000-byte directory
    // and would be refused again.
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(rm_get_end(1), -1);
    EXPECT_EQ(open("MISSING.L6R", 1, 0), 2) << "the file layer's code";
    // Reusing slot 1 for the same file shows that neither failed open left the slot or the file
    // unusable.
    EXPECT_EQ(open("P.L6R", 1, 0), 0);
}

}  // namespace
}  // namespace l6test
