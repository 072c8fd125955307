// Stored file references: the stored form and the older one, location
// items and their forms, making a spec, and damaged blocks.
#include "records_fixture.h"
#include "store/fref.h"

namespace l6test {
namespace {

using FrefTest = RecordsTest;

// Writes each word low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02
// 01.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return v;
}

// The NUL is counted in the stored sizes, so it is added by default and left out only to build a
// damaged text.
void append(std::vector<uint8_t>& v, const std::string& s, bool nul = true) {
    v.insert(v.end(), s.begin(), s.end());
    if (nul) v.push_back(0);
}

// Asks for the size first and writes into a buffer of just that length. The check is an EXPECT
// because the ASSERT macros return without a value and cannot stand in a function that returns
// one.
std::vector<uint8_t> stored(StoredFileRef* ref) {
    std::vector<uint8_t> out(xfsp_fileref_stored_size(ref, 0));
    EXPECT_EQ(xfsp_fileref_write(ref, out.data(), 0), 0);
    return out;
}

// The block is freed as soon as it has been read, so the reference must stand on its own. Null
// means the bytes were refused; otherwise the caller frees the reference.
StoredFileRef* from_bytes(const std::vector<uint8_t>& bytes) {
    MemHandle h = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    StoredFileRef* ref = fsp_new_fileref_from_block(h, static_cast<uint32_t>(bytes.size()));
    mem_free(h);
    return ref;
}

// A null spec gives an empty text, so a spec that was not made shows up as a failed comparison and
// not as a crash.
std::string spec_path(FileSpec* spec) {
    char path[FSP_PATH_BUFFER] = {};
    if (spec) fsp_get_path(spec, path, sizeof path);
    return path;
}

TEST_F(FrefTest, AReferenceToADiskFileStoresItsPathAtLocationOne) {
    FileSpec* s = spec("C:\\A\\B.X");
    StoredFileRef* ref = fsp_new_fileref();
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(fsp_fileref_set_from_spec(ref, s), 0);
    LocationItem* item = xfsp_fileref_get_location(ref, FREF_PATH);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->first_text(), "C:\\A\\B.X");
    std::vector<uint8_t> bytes = stored(ref);
    // Two words for form and count, one size word for the empty location 0, one for location 1,
    // then the item itself.
    EXPECT_EQ(bytes.size(), 8u + 4u + 4u + item->stored_size());
    std::vector<uint8_t> head = u32s({1, 2, 0, item->stored_size()});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), head) << "form 1, two locations, 0 empty";

    StoredFileRef* back = from_bytes(bytes);
    ASSERT_NE(back, nullptr);
    // Reading and writing again must give the same bytes, so nothing is lost or reordered on the
    // way.
    EXPECT_EQ(stored(back), bytes);
    // Starts at 9 so that the 0 checked below must have been written by the call.
    uint32_t old_form = 9;
    FileSpec* made = xfsp_fileref_make_spec(back, &old_form);
    EXPECT_EQ(old_form, 0u);
    EXPECT_EQ(spec_path(made), "C:\\A\\B.X");
    fsp_release(made);
    fsp_free_fileref(back);
    fsp_free_fileref(ref);
    fsp_release(s);
}

TEST_F(FrefTest, TheUrlLocationWinsOverThePath) {
    FileSpec* disk = spec("C:\\A\\B.X");
    FileSpec* url = nullptr;
    ASSERT_EQ(fsp_new_url_from_text("http://example.com/pieces/b.x", &url), 0);
    StoredFileRef* ref = fsp_new_fileref();
    ASSERT_EQ(fsp_fileref_set_from_spec(ref, disk), 0);
    // The kind of the spec picks the location, so the URL is set beside the path and does not take
    // its place.
    ASSERT_EQ(fsp_fileref_set_from_spec(ref, url), 0);
    EXPECT_NE(xfsp_fileref_get_location(ref, FREF_URL), nullptr);
    // The choice is made on a reference read back from its bytes, so both locations have to
    // survive being stored.
    StoredFileRef* back = from_bytes(stored(ref));
    ASSERT_NE(back, nullptr);
    FileSpec* made = xfsp_fileref_make_spec(back, nullptr);
    EXPECT_EQ(fsp_get_kind(made), FSP_KIND_URL);
    fsp_release(made);
    fsp_free_fileref(back);
    fsp_free_fileref(ref);
    fsp_release(url);
    fsp_release(disk);
}

TEST_F(FrefTest, AReferenceWithoutLocationsMakesNoSpec) {
    StoredFileRef* ref = fsp_new_fileref();
    EXPECT_EQ(xfsp_fileref_make_spec(ref, nullptr), nullptr);
    // Without locations just the two leading words remain: form 1 and a count of 0.
    EXPECT_EQ(stored(ref), u32s({1, 0}));
    fsp_free_fileref(ref);
}

TEST_F(FrefTest, TheOlderFormIsRecognisedAndReportedOnce) {
    // Sizes for locations 0, 1 and 2 first: location 0 holds a path text.
    std::vector<uint8_t> old = u32s({9});
    // "C:\OLD.X" has eight characters and its NUL makes nine, the size given in front. The size
    // words of the two empty locations follow the text. No form word leads the block, so the first
    // word is itself a size.
    append(old, "C:\\OLD.X");
    auto rest = u32s({0, 0});
    old.insert(old.end(), rest.begin(), rest.end());
    StoredFileRef* ref = from_bytes(old);
    ASSERT_NE(ref, nullptr);
    uint32_t old_form = 0;
    FileSpec* made = xfsp_fileref_make_spec(ref, &old_form);
    EXPECT_EQ(old_form, 1u);
    EXPECT_EQ(spec_path(made), "C:\\OLD.X");
    fsp_release(made);
    // The second call on the same reference must report 0, because the first one handed the mark
    // to its caller and cleared it.
    made = xfsp_fileref_make_spec(ref, &old_form);
    EXPECT_EQ(old_form, 0u) << "handed out and cleared";
    fsp_release(made);
    // Written again, it takes the current form.
    EXPECT_EQ(mem_get_u32(stored(ref).data()), 1u);
    fsp_free_fileref(ref);

    // A first word of 2 is the older form too.
    std::vector<uint8_t> two = u32s({2});
    // "Z" and its NUL are two bytes, which is the size a text of one character has. A first word
    // of 2 therefore has to be read as a size and not as a form number.
    append(two, "Z");
    two.insert(two.end(), rest.begin(), rest.end());
    ref = from_bytes(two);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->old_form, 1u);
    fsp_free_fileref(ref);
}

struct DamagedCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST_F(FrefTest, DamagedBlocksAreRefused) {
    // The item has the three bytes it claims, but the text in them does not end.
    std::vector<uint8_t> no_nul = u32s({1, 1, 3});
    append(no_nul, "abc", false);
    // The item's 8 bytes are an inner length of 50 and the four bytes of "abc" with its NUL. The
    // outer size fits the block, so only the inner length is wrong.
    std::vector<uint8_t> pair_too_long = u32s({1, 2, 0, 8, 50});
    append(pair_too_long, "abc");
    // The size promises 40 bytes and five follow.
    std::vector<uint8_t> cut = u32s({1, 2, 0, 40});
    append(cut, "C:\\A");
    // The count of 0xFFFFFFFF checks that the reader stops at the end of the block and does not
    // trust the number. In the older form cut short, a first size of 7 is followed by only four
    // bytes.
    const DamagedCase cases[] = {
        {"a location size past the block", u32s({1, 1, 100})},
        {"more locations than the block holds", u32s({1, 0xFFFFFFFF, 0})},
        {"a location size missing", u32s({1, 3, 0})},
        {"a text without its NUL", no_nul},
        {"a first text longer than the item", pair_too_long},
        {"an item cut short", cut},
        {"an older form cut short", u32s({7, 0})},
        {"an empty block", {}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_bytes(c.bytes), nullptr);
    }
    // The reader's own codes: past the block 8004, an inner length 5000.
    StoredFileRef* ref = fsp_new_fileref();
    // from_bytes turns a refusal into null, so the reader is called directly to see which code it
    // gives. 12 is the length of the three words.
    EXPECT_EQ(xfsp_fileref_read(ref, u32s({1, 1, 100}).data(), 12), FREF_ERR_TOO_LONG);
    EXPECT_EQ(xfsp_fileref_read(ref, pair_too_long.data(), static_cast<uint32_t>(pair_too_long.size())),
              FREF_ERR_DAMAGED);
    fsp_free_fileref(ref);
}

TEST_F(FrefTest, AColonPathIsBigEndianAndTurnsIntoAWindowsPath) {
    // Without a text: word, has-text 0, volume 1, folder, 64-byte name.
    std::vector<uint8_t> item = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0x00, 0x01, 0, 0, 0x01, 0x02};
    std::string name = "Lesson";
    item.insert(item.end(), name.begin(), name.end());
    item.resize(76, 0);
    // The sizes around the item stay little-endian; only its inside is big-endian. Locations 0 and
    // 1 are empty, so the reference has nothing it would prefer to the colon path.
    std::vector<uint8_t> bytes = u32s({1, 3, 0, 0, 76});
    bytes.insert(bytes.end(), item.begin(), item.end());
    StoredFileRef* ref = from_bytes(bytes);
    ASSERT_NE(ref, nullptr);
    LocationItem* colon = xfsp_fileref_get_location(ref, FREF_COLON);
    ASSERT_NE(colon, nullptr);
    EXPECT_EQ(colon->first_text(), "Lesson");
    // The item makes no spec of its own; the reference turns the text into a path, as the call
    // further down shows.
    EXPECT_EQ(colon->make_spec(), nullptr) << "a colon path makes no spec itself";
    EXPECT_EQ(stored(ref), bytes) << "the leading word is written back unchanged";
    FileSpec* made = xfsp_fileref_make_spec(ref, nullptr);
    EXPECT_EQ(spec_path(made), "Lesson");
    fsp_release(made);
    fsp_free_fileref(ref);

    // The has-text word is 1 here, so the full path follows the six leading bytes and no volume,
    // folder or name is stored. The colons become backslashes and "C:\" goes in front.
    std::vector<uint8_t> with_text = {0, 0, 0, 0, 0, 1};
    append(with_text, "Disk:Folder:File");
    bytes = u32s({1, 3, 0, 0, static_cast<uint32_t>(with_text.size())});
    bytes.insert(bytes.end(), with_text.begin(), with_text.end());
    ref = from_bytes(bytes);
    ASSERT_NE(ref, nullptr);
    made = xfsp_fileref_make_spec(ref, nullptr);
    EXPECT_EQ(spec_path(made), "C:\\Disk\\Folder\\File");
    fsp_release(made);
    fsp_free_fileref(ref);
}

TEST_F(FrefTest, ItemsOfUnknownKindsAreKeptAsTheyWere) {
    // Six locations, the first five empty and the last with three bytes. Count and empty sizes
    // must come back too, since the comparison covers the whole block.
    std::vector<uint8_t> bytes = u32s({1, 6, 0, 0, 0, 0, 0, 3});
    bytes.insert(bytes.end(), {7, 8, 9});
    StoredFileRef* ref = from_bytes(bytes);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(stored(ref), bytes);
    EXPECT_EQ(xfsp_fileref_make_spec(ref, nullptr), nullptr);
    fsp_free_fileref(ref);
}

TEST_F(FrefTest, ReplacingALocationDestroysTheItemThatWasThere) {
    StoredFileRef* ref = fsp_new_fileref();
    // Both specs are disk files and so go to the same location, where the second replaces the
    // first.
    for (const char* path : {"C:\\ONE.X", "C:\\TWO.X"}) {
        FileSpec* s = spec(path);
        ASSERT_EQ(fsp_fileref_set_from_spec(ref, s), 0);
        fsp_release(s);
    }
    FileSpec* made = xfsp_fileref_make_spec(ref, nullptr);
    EXPECT_EQ(spec_path(made), "C:\\TWO.X");
    fsp_release(made);
    // Resetting empties the locations but leaves the reference itself alive, so it still has to be
    // freed.
    EXPECT_EQ(xfsp_fileref_reset(ref), 0);
    EXPECT_EQ(xfsp_fileref_get_location(ref, FREF_PATH), nullptr);
    fsp_free_fileref(ref);
}

}  // namespace
}  // namespace l6test
