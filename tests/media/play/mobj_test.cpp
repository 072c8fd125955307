// Media objects: stored forms read and written byte for byte, the edge
// cases of their loading, streams over their bytes, and the whole-word
// extension lookup.
#include <cstring>

#include "tests/media/play/mediafix.h"

namespace mobj_test_t {

using namespace mediatest;

// Adds nothing to MediaWorld; it groups the tests that need the fixture's world. Each of them
// drives an object through its ops table and hands it back with mobj_free.
class MediaObjectTest : public MediaWorld {};

// Lays the type 2 fields over a base part whose word is 7: the format name takes 256 bytes from
// offset 6, so the object number lands at 6 + 256 = 262.
std::vector<uint8_t> store_part(const std::string& format, uint32_t object) {
    std::vector<uint8_t> b = base_part(7);
    put_text(b, 6, format, 256);
    put32(b, 262, object);
    return b;
}

std::vector<uint8_t> icon_part(const std::string& format) {
    std::vector<uint8_t> b = base_part(7);
    put_text(b, 6, format, 256);
    return b;
}

// The buffer is larger than the 256-byte name field of the stored form, so a name that fills the
// field still fits with its terminator.
std::string format_of(MediaObject* m) {
    char buf[300] = {};
    m->ops->format_name(m, buf, sizeof buf);
    return buf;
}

std::vector<uint8_t> written(MediaObject* m) {
    // The buffer is sized by write_size and filled with 0xCC rather than zero, so a byte that
    // write skips differs from the zero padding of a stored form and shows up in the comparison.
    std::vector<uint8_t> out(m->ops->write_size(m, 0), 0xCC);
    EXPECT_EQ(m->ops->write(m, out.data(), 0), 0);
    return out;
}

TEST_F(MediaObjectTest, EveryStoredTypeLoadsAndWritesTheSameBytes) {
    struct Case {
        int type;
        std::vector<uint8_t> form;
        const char* format;
    };
    const Case cases[] = {
        {MOBJ_FILE, base_part(9), ""},
        {MOBJ_STORE, store_part("kVeaCfFormat_BMP", kBmpObject), "kVeaCfFormat_BMP"},
        {MOBJ_ICON_DATA, icon_part("kVeaCfFormat_L3Snd"), "kVeaCfFormat_L3Snd"},
        {MOBJ_EMBEDDED, embedded_part("kVeaCfFormat_BMP", {1, 2, 3, 4, 5}), "kVeaCfFormat_BMP"},
        {MOBJ_EMBEDDED, embedded_part("x", {}), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MediaObject* m = made(c.type);
        const uint32_t n = static_cast<uint32_t>(c.form.size());
        // With exactly one record in the buffer, the size read from the record must equal the
        // number of bytes offered.
        EXPECT_EQ(m->ops->stored_size(m, c.form.data(), n), n);
        ASSERT_EQ(m->ops->load(m, c.form.data(), n), 0);
        EXPECT_EQ(m->ops->type_code(m), c.type);
        // The word passed to base_part has to come back: 9 for the file form, 7 for the store and
        // icon forms. The embedded forms are expected to give 0.
        EXPECT_EQ(m->ops->stored_word(m), c.type == MOBJ_EMBEDDED ? 0 : c.type == MOBJ_FILE ? 9 : 7);
        if (c.type != MOBJ_FILE) {
            EXPECT_EQ(format_of(m), c.format);
        }
        // Writing after loading closes the round trip, so a field that load drops or write moves
        // breaks the equality.
        EXPECT_EQ(written(m), c.form);
        mobj_free(m);
    }
}

TEST_F(MediaObjectTest, LoadingEdgeCases) {
    std::vector<uint8_t> short_store = store_part("F", 40);
    short_store.pop_back();   // s + 259 bytes
    std::vector<uint8_t> long_embed = embedded_part("F", {1, 2});
    long_embed.push_back(0);  // a byte past the announced data
    std::vector<uint8_t> short_embed = embedded_part("F", {1, 2});
    // The data count sits at offset 266 and the data starts at 270. The record holds two bytes but
    // now claims three, the opposite of long_embed, which carries one byte too many.
    put32(short_embed, 266, 3);  // announces more than it holds
    std::vector<uint8_t> sized_base = store_part("F", 40);
    put32(sized_base, 0, 3);
    put32(sized_base, 4, 0x7FFFFFF0u);  // the base part's own size past the record
    struct Case {
        const char* what;
        int type;
        std::vector<uint8_t> form;
        int result;
        const char* format;   // afterwards (the object held "before" first)
    };
    const Case cases[] = {
        {"type 2 of s + 259 bytes", MOBJ_STORE, short_store, MOBJ_ERR_DAMAGED, "before"},
        {"base size past the record", MOBJ_STORE, sized_base, MOBJ_ERR_DAMAGED, "before"},
        {"type 6 longer than its data", MOBJ_EMBEDDED, long_embed, MOBJ_ERR_DAMAGED, "before"},
        {"type 6 shorter than its data", MOBJ_EMBEDDED, short_embed, MOBJ_ERR_DAMAGED, "before"},
        {"type 3 VOX", MOBJ_ICON_DATA, icon_part("VOX"), 0, "kVeaCfFormat_VOX"},
        {"type 3 vox (exact match only)", MOBJ_ICON_DATA, icon_part("vox"), 0, "vox"},
        {"type 3 name without its end", MOBJ_ICON_DATA, icon_part(std::string(256, 'A')), 0, nullptr},
        {"type 4 is never stored", MOBJ_MEMORY, icon_part("F"), MOBJ_ERR_NOT_FOUND, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaObject* m = made(c.type);
        // The earlier name shows whether a load touched the object: a refused load must leave
        // "before" in place, and an accepted one must replace it.
        m->ops->set_format_name(m, "before");
        EXPECT_EQ(m->ops->load(m, c.form.data(), static_cast<uint32_t>(c.form.size())), c.result);
        // A null format stands for the name without a terminator. Its 256 letters fill the whole
        // field, and the object must keep just MOBJ_FORMAT_MAX of them instead of reading on into
        // later bytes.
        EXPECT_EQ(format_of(m), c.format ? std::string(c.format) : std::string(MOBJ_FORMAT_MAX, 'A'));
        mobj_free(m);
    }
}

TEST_F(MediaObjectTest, MemoryObjectsAreNeverStored) {
    MediaObject* m = made(MOBJ_MEMORY);
    const std::vector<uint8_t> form = icon_part("F");
    // Zero is the answer in both directions for this type: no bytes of a record belong to it, and
    // none are needed to write it.
    EXPECT_EQ(m->ops->stored_size(m, form.data(), static_cast<uint32_t>(form.size())), 0u);
    EXPECT_EQ(m->ops->write_size(m, 0), 0u);
    // The test does not free the block itself once attach has taken it; the data size then equals
    // the six bytes copied in.
    MemHandle block = mem_alloc_copy("abcdef", 6);
    EXPECT_EQ(m->ops->attach(m, block), 0);
    uint32_t n = 0;
    EXPECT_EQ(m->ops->data_size(m, &n, 0), 0);
    EXPECT_EQ(n, 6u);
    mobj_free(m);
}

TEST_F(MediaObjectTest, EmptyEmbeddedDataLoadsAnEmptyStream) {
    MediaObject* m = made(MOBJ_EMBEDDED);
    const std::vector<uint8_t> form = embedded_part("kVeaCfFormat_BMP", {});
    ASSERT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
    // Starting from 99 proves that data_size stores the zero, since an untouched variable would
    // fail the next check.
    uint32_t n = 99;
    EXPECT_EQ(m->ops->data_size(m, &n, 0), 0);
    EXPECT_EQ(n, 0u);
    // The six bytes of the base part and 264 more make 270, which is where the data would begin,
    // so an empty object still writes its whole header.
    EXPECT_EQ(m->ops->write_size(m, 0), 264u + 6u);
    mobj_free(m);
}

TEST_F(MediaObjectTest, IconDataWithoutAnIconHasNoBytes) {
    // The object is made by hand with icon 0 and property 0, because this case needs one with no
    // icon behind it.
    MediaObject* m = mobj_new(MOBJ_ICON_DATA);
    ASSERT_EQ(m->ops->init(m, 0, 0), 0);
    uint32_t n = 99;
    // The call reports failure and still clears the size, so a caller that ignores the result does
    // not go on with a stale count.
    EXPECT_EQ(m->ops->data_size(m, &n, 0), MOBJ_ERR_FAILED);
    EXPECT_EQ(n, 0u);
    IVeaStream* s = nullptr;
    EXPECT_EQ(m->ops->open_stream(m, &s), MOBJ_ERR_FAILED);
    EXPECT_EQ(s, nullptr);
    mobj_free(m);
}

TEST_F(MediaObjectTest, StoreObjectStreamReadsTheObjectsBytes) {
    MediaObject* m = made(MOBJ_STORE);
    // The format name says BMP while the object is the text one. Size and stream follow the object
    // number, so the three bytes of "abc" come back whatever the name claims.
    const std::vector<uint8_t> form = store_part("kVeaCfFormat_BMP", kTextObject);
    ASSERT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
    uint32_t n = 0;
    EXPECT_EQ(m->ops->data_size(m, &n, 0), 0);
    EXPECT_EQ(n, 3u);
    IVeaStream* s = nullptr;
    ASSERT_EQ(m->ops->open_stream(m, &s), 0);
    ASSERT_EQ(s->vt->Open(s, 0, 1), VEA_OK);
    char buf[8] = {};
    uint32_t done = 0;
    EXPECT_EQ(s->vt->Read(s, buf, 3, &done), VEA_OK);
    // Building the string from the reported count checks the count and the bytes together.
    EXPECT_EQ(std::string(buf, done), "abc");
    s->vt->Close(s);
    s->vt->Release(s);
    mobj_free(m);
}

TEST_F(MediaObjectTest, DescribeNamesEachSource) {
    MediaObject* store = made(MOBJ_STORE);
    const std::vector<uint8_t> sf = store_part("F2", 41);
    ASSERT_EQ(store->ops->load(store, sf.data(), static_cast<uint32_t>(sf.size())), 0);
    MediaObject* embed = made(MOBJ_EMBEDDED);
    const std::vector<uint8_t> ef = embedded_part("F6", {7});
    ASSERT_EQ(embed->ops->load(embed, ef.data(), static_cast<uint32_t>(ef.size())), 0);
    MediaObject* icon = made(MOBJ_ICON_DATA);
    char buf[256];
    ASSERT_EQ(store->ops->describe(store, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "41 [F2]");
    // The embedded object is named by its id, never by its address.
    ASSERT_EQ(embed->ops->describe(embed, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), std::to_string(embed->id) + " [F6]");
    EXPECT_NE(embed->id, store->id);
    ASSERT_EQ(icon->ops->describe(icon, buf, sizeof buf), 0);
    // An icon source is described by its icon number without a format in brackets, unlike the two
    // loaded objects above.
    EXPECT_EQ(std::string(buf), "NODE_CHUNKS: " + std::to_string(id(2)));
    mobj_free(store);
    mobj_free(embed);
    mobj_free(icon);
}

// The rows fix the rules of the lookup: case is ignored, and space, comma, semicolon and tab all
// separate words. A part of a word does not count, so "if" is not found in "aiff" nor "mp" in
// "dibmp". An extension containing a separator cannot match, and an empty one or an empty list
// gives 0.
TEST(MediaObjectExtensions, MatchWholeWordsOnly) {
    struct Case {
        const char* ext;
        const char* list;
        int match;
    };
    const Case cases[] = {
        {"wav", "aiff wav", 1},   {"if", "aiff wav", 0},     {"WAV", "aiff wav", 1},  {"wav", "AIFF,WAV", 1},
        {"bmp", "bmp;dib", 1},    {"dib", "bmp, dib", 1},    {"bm", "bmp dib", 0},    {"", "bmp dib", 0},
        {"bmp", "", 0},           {"mp", "bmp dibmp", 0},    {"dib", "\tdib\t", 1},   {"a b", "a b", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mobj_ext_in_list(c.ext, c.list), c.match) << c.ext << " in " << c.list;
}

TEST(MediaObjectFactory, OnlyStoredTypesAndMemoryHaveClasses) {
    for (int type : {-1, 0, 5, 7, 256}) EXPECT_EQ(mobj_new(type), nullptr) << type;
    for (int type : {1, 2, 3, 4, 6}) {
        // No init is called here, so type_code and mobj_free both have to work on an object fresh
        // from the factory.
        MediaObject* m = mobj_new(type);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->ops->type_code(m), type);
        mobj_free(m);
    }
}

}  // namespace mobj_test_t
