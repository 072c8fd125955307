// Location items as the user and the other kinds see them: display texts,
// conversions between kinds checked against hand-made stored forms, the
// colon path of a text, setting an item from a text, and damaged forms.
#include <memory>

#include "records_fixture.h"
#include "shell/str.h"
#include "store/fref.h"

namespace l6test {
namespace {

using Bytes = std::vector<uint8_t>;
using Item = std::unique_ptr<LocationItem>;

// Lowest byte first: le32(9) gives 09 00 00 00. Path pairs use this order for their lengths, while
// the colon forms are big-endian.
Bytes le32(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

// The closing zero is part of the form and is counted in stored lengths: "C:\A\B" has 6 characters
// but takes 7 bytes.
Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// An empty part adds nothing, which pair_form relies on to leave out a missing second text.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A colon-path form: word 0, has-text, then the text or volume, folder
// and the 64-byte name, all big-endian.
Bytes colon_text_form(const std::string& s) { return cat({{0, 0, 0, 0, 0, 1}, text(s)}); }
// With has-text at 0, the volume sits at bytes 6-7, the folder at 8-11 and the name from byte 12,
// so the form is 76 bytes long.
Bytes colon_name_form(uint16_t volume, uint32_t folder, const std::string& name, uint32_t word = 0) {
    Bytes b = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0, 0,
               uint8_t(volume >> 8), uint8_t(volume), uint8_t(folder >> 24), uint8_t(folder >> 16),
               uint8_t(folder >> 8), uint8_t(folder)};
    // The name must fit in 64 bytes, as the copy below has no bound of its own. Shorter names are
    // padded with zeros.
    Bytes field(64, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return cat({b, field});
}
// An empty second text is written as length 0 with no bytes after it, not as length 1 with a lone
// zero. An empty first text would still get length 1 and its zero.
Bytes pair_form(const std::string& first, const std::string& second) {
    return cat({le32(uint32_t(first.size() + 1)), text(first), le32(second.empty() ? 0 : uint32_t(second.size() + 1)),
                second.empty() ? Bytes{} : text(second)});
}

// The item is handed back even when the read reports an error, so that a test can go on using what
// a failed read left behind.
Item read_item(uint32_t kind, const Bytes& form, int expect = 0) {
    Item item(xfsp_fileref_new_item(nullptr, kind));
    EXPECT_EQ(item->read(form.data(), uint32_t(form.size())), expect) << "kind " << kind;
    return item;
}

// The 0xEE fill exposes bytes that write() skips: a gap or an oversized stored_size_for() shows up
// as EE in the comparison instead of passing for a stored zero.
Bytes written(LocationItem* item) {
    Bytes out(item->stored_size_for(0), 0xEE);
    EXPECT_EQ(item->write(out.data(), 0), 0);
    return out;
}

// The buffer starts full of 'x', so an empty result proves that display_text wrote a terminator.
// The size must be at least 1, and the text must end within it, because the string is built up to
// the first zero.
std::string shown(LocationItem* item, int size = 600) {
    std::vector<char> buffer(size_t(size), 'x');
    item->display_text(buffer.data(), size);
    return buffer.data();
}

using LocationItemTest = RecordsTest;

// A single character before the first backslash is dropped like a drive, so "A\B" gives "B", while
// the two-letter "AB\C" keeps its first name. Leading separators and colons vanish too.
TEST_F(LocationItemTest, ColonPathOfATextDropsTheDriveOrRootAndJoinsNamesByColons) {
    const struct {
        const char* text;
        const char* colon;
    } cases[] = {
        {"C:\\A\\B", "A:B"},
        {"C:/A/B.TXT", "A:B.TXT"},
        {"\\\\SERVER\\SHARE\\F", "SERVER:SHARE:F"},
        {"\\A", "A"},
        {"A\\B", "B"},
        {"AB\\C", "AB:C"},
        {"C:", ""},
        {"", ""},
        {":::A", "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(fref_colon_path_of(c.text), c.colon) << c.text;
    // Only the first 260 bytes count.
    std::string longer = "C:\\" + std::string(300, 'N');
    // The cut comes before the drive is dropped: 260 bytes less the 3 of "C:\" leave 257.
    EXPECT_EQ(fref_colon_path_of(longer.c_str()), std::string(257, 'N'));
}

// Taken byte by byte, 0x5C in second place would look like the separator after a one-letter root,
// and the first character would be lost.
TEST_F(LocationItemTest, ColonPathKeepsDoubleByteCharactersWhole) {
    str_set_code_page(932);
    str_init(7, 0);
    // 0x835C is one character whose trail byte is a backslash.
    EXPECT_EQ(fref_colon_path_of("C:\\\x83\x5C\\B"), "\x83\x5C:B");
    // The trail byte of a first character is not a second character.
    EXPECT_EQ(fref_colon_path_of("\x83\x5C" "B\\C"), "\x83\x5C" "B:C");
    // Back to a single-byte code page, so the double-byte setting does not leak into later tests.
    // The EXPECT checks above do not return early, so this is reached even when they fail.
    str_set_code_page(1252);
    str_init(7, 0);
}

// A pair that was read shows its parentheses even around an empty second text, but a pair read
// from an empty form shows nothing. A colon item shows its text if it has one, otherwise its name.
TEST_F(LocationItemTest, DisplayTextsOfEachKind) {
    const struct {
        uint32_t kind;
        Bytes form;
        const char* shown;
    } cases[] = {
        {FREF_OLD_PATH, text("C:\\OLD.L6R"), "C:\\OLD.L6R"},
        {FREF_PATH, pair_form("C:\\A\\B.L6R", "C:\\A~1\\B.L6R"), "C:\\A\\B.L6R (C:\\A~1\\B.L6R)"},
        {FREF_PATH, pair_form("C:\\A.L6R", ""), "C:\\A.L6R ()"},
        {FREF_PATH, Bytes{}, ""},
        {FREF_COLON, colon_text_form("Disk:F:G"), "Disk:F:G"},
        {FREF_COLON, colon_name_form(1, 77, "Name"), "Name"},
        {FREF_URL, text("http://a.example/x.l6r"), "http://a.example/x.l6r"},
        {4, Bytes{1, 2, 3}, "Unknown"},
    };
    for (const auto& c : cases) {
        Item item = read_item(c.kind, c.form);
        EXPECT_EQ(shown(item.get()), c.shown) << "kind " << c.kind;
    }
}

TEST_F(LocationItemTest, DisplayTextIsCutToTheBuffer) {
    Item item = read_item(FREF_PATH, pair_form("C:\\ABCDEF", "X"));
    // Size 5 leaves room for four characters and the terminator.
    EXPECT_EQ(shown(item.get(), 5), "C:\\A");
    char one[1] = {'x'};
    EXPECT_EQ(item->display_text(one, 1), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(item->display_text(nullptr, 10), 0);
}

TEST_F(LocationItemTest, APathPairWithAnEmptySecondTextStoresLengthZero) {
    Item item = read_item(FREF_PATH, pair_form("C:\\A.L6R", ""));
    // Length 9 is the 8 characters of the path plus its zero.
    EXPECT_EQ(written(item.get()), cat({le32(9), text("C:\\A.L6R"), le32(0)}));
    EXPECT_EQ(shown(item.get()), "C:\\A.L6R ()");
}

// Which text of a pair is used depends on the target: a plain path takes the second if there is
// one, a colon path takes the first. Going from colons to a path, the first name becomes a folder
// under C:\, so "Disk:F:G" gives "C:\Disk\F\G", 11 characters and a stored length of 12.
TEST_F(LocationItemTest, ConversionsGiveTheStoredFormsOfTheOtherKind) {
    const struct {
        const char* what;
        uint32_t from;
        Bytes form;
        uint32_t to;
        Bytes expected;   // empty: no conversion
    } cases[] = {
        {"a path to a pair", FREF_OLD_PATH, text("C:\\A\\B"), FREF_PATH, cat({le32(7), text("C:\\A\\B"), le32(0)})},
        {"a path to a colon path", FREF_OLD_PATH, text("C:\\A\\B"), FREF_COLON, colon_text_form("A:B")},
        {"a pair to a path takes its second text", FREF_PATH, pair_form("C:\\LONG\\F", "C:\\L~1\\F"), FREF_OLD_PATH,
         text("C:\\L~1\\F")},
        {"a pair without a second text to a path", FREF_PATH, pair_form("C:\\LONG\\F", ""), FREF_OLD_PATH,
         text("C:\\LONG\\F")},
        {"a pair to a colon path takes its first text", FREF_PATH, pair_form("C:\\LONG\\F", "C:\\L~1\\F"),
         FREF_COLON, colon_text_form("LONG:F")},
        {"a colon path to a pair", FREF_COLON, colon_text_form("Disk:F:G"), FREF_PATH,
         cat({le32(12), text("C:\\Disk\\F\\G"), le32(0)})},
        {"a colon path without colons stays", FREF_COLON, colon_text_form("G.TXT"), FREF_OLD_PATH, text("G.TXT")},
        {"a colon path without text gives its name", FREF_COLON, colon_name_form(1, 9, "Name"), FREF_OLD_PATH,
         text("Name")},
        {"a URL converts to nothing", FREF_URL, text("http://a.example/"), FREF_PATH, {}},
        {"a pair does not convert to itself", FREF_PATH, pair_form("C:\\A", ""), FREF_PATH, {}},
        {"an unknown kind converts to nothing", 4, Bytes{9}, FREF_OLD_PATH, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Item item = read_item(c.from, c.form);
        // convert() returns a new item that the caller owns, or null when there is no conversion.
        Item made(item->convert(c.to));
        if (c.expected.empty()) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        // The checks below dereference the item, so a null must end the test here.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(written(made.get()), c.expected);
        // The made item reads back as an item of its kind.
        Item back = read_item(c.to, c.expected);
        EXPECT_EQ(shown(back.get()), shown(made.get()));
    }
}

TEST_F(LocationItemTest, ColonFormsAreBigEndianAndKeepTheirWord) {
    const Bytes form = colon_name_form(1, 0x01020304, "Vol", 0xA1B2C3D4);
    EXPECT_EQ(form[6], 0x00);
    EXPECT_EQ(form[7], 0x01) << "volume 1 is stored as 00 01";
    Item item = read_item(FREF_COLON, form);
    // 4 bytes of word, 2 of has-text, 2 of volume, 4 of folder and 64 of name make 76.
    EXPECT_EQ(item->stored_size(), 76u);
    EXPECT_EQ(written(item.get()), form);
    // Set from a text, the item holds it as its text.
    ASSERT_EQ(item->set_text("A:B"), 0);
    // The expected form starts with word 0, so setting a text also discards the earlier A1B2C3D4,
    // along with volume, folder and name.
    EXPECT_EQ(written(item.get()), colon_text_form("A:B"));
}

// The text is stored as given: a colon item keeps "C:\T" unchanged, whereas convert() would
// rewrite it to colon form.
TEST_F(LocationItemTest, SettingFromATextAndResetting) {
    const struct {
        uint32_t kind;
        Bytes after;
    } cases[] = {
        {FREF_OLD_PATH, text("C:\\T")},
        {FREF_PATH, cat({le32(5), text("C:\\T"), le32(0)})},
        {FREF_COLON, colon_text_form("C:\\T")},
        {FREF_URL, text("C:\\T")},
    };
    for (const auto& c : cases) {
        Item item(fref_new_text_item(c.kind, "C:\\T"));
        ASSERT_NE(item, nullptr) << c.kind;
        EXPECT_EQ(written(item.get()), c.after) << c.kind;
        EXPECT_EQ(item->init(), 0);
        // After init() even a pair shows nothing, not the "()" of a pair with empty texts.
        EXPECT_EQ(shown(item.get()), "") << c.kind;
    }
    EXPECT_EQ(fref_new_text_item(4, "C:\\T"), nullptr) << "an unknown kind holds no text";
}

// A length that runs past the form, or a form that ends inside a fixed field, is damaged. A text
// with no zero inside its bytes is too long instead, as with length 3 over "C:\".
TEST_F(LocationItemTest, DamagedFormsAreRefused) {
    const struct {
        uint32_t kind;
        Bytes form;
        int error;
    } cases[] = {
        {FREF_PATH, cat({le32(50), text("C:\\A")}), FREF_ERR_DAMAGED},
        {FREF_PATH, cat({le32(5), text("C:\\A"), Bytes{1, 0}}), FREF_ERR_DAMAGED},
        {FREF_PATH, cat({le32(3), Bytes{'C', ':', '\\'}}), FREF_ERR_TOO_LONG},
        {FREF_OLD_PATH, Bytes{'A', 'B'}, FREF_ERR_TOO_LONG},
        {FREF_COLON, Bytes{0, 0, 0, 0, 0}, FREF_ERR_DAMAGED},
        {FREF_COLON, Bytes{0, 0, 0, 0, 0, 0, 0, 1}, FREF_ERR_DAMAGED},
        {FREF_COLON, cat({Bytes{0, 0, 0, 0, 0, 1}, Bytes{'A'}}), FREF_ERR_TOO_LONG},
    };
    for (const auto& c : cases) {
        Item item = read_item(c.kind, c.form, c.error);
        // Whatever a damaged read left, showing and converting stay safe.
        shown(item.get());
        // Kinds 0 to 4 include the unknown kind 4. Deleting the null of a refused conversion does
        // nothing.
        for (uint32_t to = 0; to < 5; ++to) delete item->convert(to);
    }
}

}  // namespace
}  // namespace l6test
