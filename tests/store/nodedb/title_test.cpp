// Icon titles: the stored hash, finding icons by title with and without
// the hash table, untitled icons, damaged pools and the one-time
// conversion of titles in the other character set.
#include <cstring>
#include <string>
#include <vector>

#include "nd_fixture.h"
#include "shell/keyset.h"

namespace l6test {
namespace {

// Icon titles are read, hashed, searched, walked and converted from another character set. The
// tree tests build an icon tree, change it where needed, open it as a file of the node world and
// ask for titles by icon or icons by title. Searches ignore letter case and can use the stored
// hash table or do without it. Callbacks for navigate titles and character maps are installed by
// hand and must be removed again. Where a test opens several trees in turn, the node file is
// closed before its store.
TEST(TitleHash, IsExactOverSigned16Bits) {
    struct Case {
        const char* title;
        int16_t hash;
    } cases[] = {
        {"", 1}, {"a", 97}, {"ab", 486}, {"AB", 486}, {"\xff", -1}, {"\xff\xff", -6},
        {"\xc9", -23}, {"zzzzz", -23934}, {"zzzzzz", -30080},
    };
    // The values fit h * 4 + (h >> 14) + c on signed 16-bit numbers with letters folded to lower
    // case. "ab" gives 97 * 4 + 98 = 486. Five z reach 41602, which wraps to -23934. The sixth
    // gives -95736 - 2 + 122 = -95616, which wraps to -30080. Characters are signed, so 0xFF
    // counts as -1.
    for (const Case& c : cases) EXPECT_EQ(nd_title_hash(c.title), c.hash) << c.title;
    for (const char* t : {"Page one", "A much longer title that wraps the hash", "Quiz 3"})
        EXPECT_EQ(nd_title_hash(t), tk::tk_title_hash(t)) << t;
}

TEST_F(NodeDbTest, FindByTitleWithAndWithoutTheHashTable) {
    for (bool hashed : {true, false}) {
        tk::IconTree t = sample_tree();
        t.with_hash = hashed;
        t.add(3, kCalc, 1, 2, "Low");
        ASSERT_EQ(open_tree(t), 0);
        struct Case {
            const char* title;
            uint16_t excluded;
            uint16_t found;
            int unique;
        } cases[] = {
            {"Intro", 0, 7, 1},     {"page one", 0, 12, 0}, {"PAGE ONE", 12, 13, 1}, {"Right", 9, 0, -1},
            {"far", 0, 300, 1},     {"Nothing", 0, 0, -1},  {"Low", 0, 0, -1},
            {"Loose", 0, static_cast<uint16_t>(hashed ? 18 : 0), hashed ? 1 : -1},
        };
        // "Loose" has no parent and is found only through the hash table. Icon 3 has a title in
        // the tree but is not found either way. An excluded icon does not count as a second
        // bearer, so "PAGE ONE" without 12 is unique.
        for (const Case& c : cases) {
            // After the search 1 means a single bearer, 0 means another icon has the same title,
            // and -1 remains when nothing was found.
            int unique = -1;
            NodeId found = nd_find_by_title(1, c.title, c.excluded, &unique);
            EXPECT_EQ(found, c.found ? id(c.found) : 0u) << c.title << " hashed " << hashed;
            EXPECT_EQ(unique, c.unique) << c.title << " hashed " << hashed;
        }
        EXPECT_EQ(nd_find_by_title(1, "page one", 0, nullptr), id(12));
        nd_close_file(1);
        rm_close_store(1);
    }
}

int g_navigate_calls = 0;
int navigate_title(NodeId, char* buffer, int size) {
    ++g_navigate_calls;
    std::strncpy(buffer, "Destination", static_cast<size_t>(size));
    return 11;
}

TEST_F(NodeDbTest, UntitledIconsAnswerTheirTypeOrTheirDestination) {
    tk::IconTree t = sample_tree();
    t.add(3, kCalc, 1, 2, "Low");
    t.add(19, kCalc, 1);
    t.add(20, kNavigate, 1).type_part = {0, 0, 0, 0x00};
    // This byte differs from that of icon 20, and the navigate callback is not asked for this
    // icon.
    t.add(21, kNavigate, 1).type_part = {0, 0, 0, 0x20};
    ASSERT_EQ(open_tree(t), 0);
    struct Case {
        uint16_t node;
        int result;
        std::string text;
    } cases[] = {
        {7, 5, "Intro"}, {3, kCalc, ""}, {19, kCalc, ""}, {1, kMap, ""}, {20, 11, "Destination"}, {21, 1, ""},
        {2, 0, ""},
    };
    nd_set_navigate_title(navigate_title);
    for (const Case& c : cases) {
        char buffer[64] = "junk";
        // For an untitled icon the result can be its type, such as 8 for a Calc, while the text is
        // empty. A positive result alone is therefore no proof of a title.
        EXPECT_EQ(nd_get_title(id(c.node), buffer, sizeof buffer), c.result) << c.node;
        EXPECT_EQ(std::string(buffer), c.text) << c.node;
    }
    EXPECT_EQ(g_navigate_calls, 1);
    nd_set_navigate_title(nullptr);
    char buffer[8];
    // With the callback removed, the same icon answers 0.
    EXPECT_EQ(nd_get_title(id(20), buffer, sizeof buffer), 0);
    EXPECT_EQ(nd_get_title(id(12), buffer, sizeof buffer), 7);   // cut to the buffer
    EXPECT_STREQ(buffer, "Page on");
}

int collect_titles(NodeId, const char* title, void* argument) {
    static_cast<std::vector<std::string>*>(argument)->push_back(title);
    // A nonzero result lets the walk go on to the next icon.
    return 1;
}

TEST_F(NodeDbTest, TitleWalkVisitsTitledIconsOnly) {
    tk::IconTree t = sample_tree();
    t.add(19, kCalc, 11, 2);
    ASSERT_EQ(open_tree(t), 0);
    std::vector<std::string> titles;
    nd_walk_titles(id(1), 1, collect_titles, &titles);
    // Children follow their parent before its next sibling. The untitled root and icon 19 are left
    // out, and icon 18 is not reached because it has no parent.
    EXPECT_EQ(titles, (std::vector<std::string>{"Intro", "Quiz", "Right", "Wrong", "Frame", "Page one", "page ONE",
                                                "Entry", "Exit", "Choose", "Pause", "Far"}));
}

TEST_F(NodeDbTest, DamagedTitlePoolsGiveEmptyTitles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> pool;
    } cases[] = {
        {"used size beyond the block", {0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'I', 'n', 't', 'r', 'o', 0}},
        {"shorter than its header", {0, 0, 0, 0}},
        {"text without its end", {0, 0, 0, 0, 13, 0, 0, 0, 'I', 'n', 't', 'r', 'o'}},
    };
    for (const Case& c : cases) {
        tk::IconTree t = sample_tree();
        tk::StoreImage image = tk::tk_tree_image(t, false);
        // The pool is replaced before the store is built, so the store itself stays well formed
        // and only the titles are damaged. The pool's used size is the u32 at byte 4.
        for (tk::StoreObject& o : image.objects)
            if (o.number == tk::TREE_TITLES) o.data = c.pool;
        ASSERT_EQ(open_store(tk::tk_store_build(image), 5), 0) << c.what;
        ASSERT_EQ(nd_open_file(5, 0), 0) << c.what;
        char buffer[64];
        nd_get_title(id(7, 5), buffer, sizeof buffer);
        // Depending on the damage the title may be empty or still "Intro", so only its length is
        // limited.
        EXPECT_LE(std::strlen(buffer), 5u) << c.what;
        nd_get_title(id(300, 5), buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "") << c.what;
        EXPECT_EQ(nd_find_by_title(5, "Far", 0, nullptr), 0u) << c.what;
        nd_close_file(5);
        rm_close_store(5);
    }
}

// A character map whose stored text writes 'e' as '~'; titles with a 'q'
// still need mapping after conversion.
int converts() { return 1; }
void tilde_to_e(char* text, int32_t length) {
    // Replaces characters in place, so the length of the text does not change.
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == '~') text[i] = 'e';
}
int has_q(const char* text) { return std::strchr(text, 'q') != nullptr; }

TEST_F(NodeDbTest, TitlesOfTheOtherCharacterSetAreConvertedOnce) {
    tk::IconTree t = sample_tree();
    t.find(7)->title = "Caf~";
    t.find(12)->title = "Pag~ q";
    t.find(13)->title = "Caf~";   // another icon of the same title
    t.keys_b = {13, 12, 7};
    t.keys_a = {1};
    for (bool with_map : {false, true}) {
        NdCharMap map;
        map.converts_stored = converts;
        map.translate = tilde_to_e;
        map.needs_mapping = has_q;
        // The map has to be in place before the tree is opened and its titles are read.
        nd_set_char_map(with_map ? &map : nullptr);
        tk::IconTree copy = t;
        ASSERT_EQ(open_tree(copy), 0);
        EXPECT_EQ(title(id(7)), with_map ? "Cafe" : "Caf~");
        EXPECT_EQ(title(id(12)), with_map ? "Page q" : "Pag~ q");
        // Word 39 names the key set of icons still to be converted. It becomes 0 afterwards, which
        // marks the work as done.
        EXPECT_EQ(nd_get_header_word(1, 39), with_map ? 0 : tk::TREE_KEYS_B);
        int unique = -1;
        EXPECT_EQ(nd_find_by_title(1, "cafe", 0, &unique), with_map ? id(7) : 0u);
        if (with_map) {
            // Icon 13 was converted to "Cafe" as well, so the title has two bearers.
            EXPECT_EQ(unique, 0);
            EXPECT_EQ(nd_get_title_hash(id(7)), nd_title_hash("Cafe"));
            MemHandle keys = rm_load_object(rm_make_id(1, tk::TREE_KEYS_A));
            // Icon 12 still contains a 'q' and joins the set of titles that need mapping, while
            // icon 7 does not.
            EXPECT_EQ(set_contains(keys, 12), 1);
            EXPECT_EQ(set_contains(keys, 7), 0);
            rm_unlock_object(rm_make_id(1, tk::TREE_KEYS_A), 0);
        }
        nd_close_file(1);
        rm_close_store(1);
    }
    // The map was set without naming a file, so closing the file does not take it away for later
    // tests.
    nd_set_char_map(nullptr);
}

}  // namespace
}  // namespace l6test
