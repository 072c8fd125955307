// User variables: names (with the saved or rebuilt index), kinds, the text
// of a variable reference, expression initial values, and the
// offset-indexed item blocks.
#include "vars_fixture.h"

#include <algorithm>

#include "script/evname.h"

namespace l6test {
namespace {

using UserVars = VarsTest;

// Both ends of each range are tested: 1 to 8192 is kind 1, 8193 to 12288 kind 2 and 12289 to 16383
// kind 3, with kind 0 for the rest. The result keeps the file in its high half and drops the icon,
// so 0x00050007 with id 1 gives 0x00050001.
TEST_F(UserVars, KindsComeFromTheIdRangeAlone) {
    const std::pair<int, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {8192, 1}, {8193, 2}, {12288, 2}, {12289, 3}, {16383, 3}, {16384, 0}, {-1, 0}, {-8193, 0},
    };
    for (const auto& [id, kind] : cases) EXPECT_EQ(var_kind(0x00050007, id), 0x00050000u | kind) << id;
}

TEST_F(UserVars, NamesAreFoundWithoutCaseAndDeletedOnesNever) {
    const std::pair<const char*, int> cases[] = {
        {"score", kScore}, {"SCORE", kScore}, {"%", 0}, {"NoInit", 0} /* no initial value here */,
        {"Pi", 0}, {"", 0},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(var_find_user(file_scope(), name), id) << name;
    // var_find_user knows nothing of Pi, while var_find_in_file goes on to the system variables
    // and finds it.
    EXPECT_EQ(var_find_in_file(file_scope(), "pi"), SVID_Pi);
    EXPECT_EQ(var_find_in_file_list(1, "noinit"), kNoInit) << "existence is not checked";
    // The enumeration takes a plain function pointer, so a lambda that captures the vector
    // wouldn't do. The vector travels through the data pointer instead.
    struct Seen {
        static int visit(void* data, int id, const char*) {
            static_cast<std::vector<int>*>(data)->push_back(id);
            return 1;
        }
    };
    std::vector<int> seen;
    EXPECT_EQ(var_enumerate_names(file_scope(), Seen::visit, &seen), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kDeleted), 0);
    EXPECT_EQ(var_count_names(file_scope()), 12);
    EXPECT_EQ(var_max_id(file_scope()), kLongExpr);
    char name[64];
    EXPECT_EQ(var_name(file_scope(), kDeleted, name, sizeof name), 0);
    // For the same deleted id var_name returns 0 and this function an error code, so callers can't
    // test the two results in the same way.
    EXPECT_EQ(var_name_in_file(1, kDeleted, name, sizeof name), VAR_ERR_NO_NAME);
}

TEST_F(UserVars, LongNamesCompareOnTheirFirstFortyCharacters) {
    std::string shorter = kName41.substr(0, 40);
    // This makes sure that the index is loaded, since the look-up below would also succeed by
    // enumeration and prove nothing about it.
    EXPECT_EQ(var_loaded_index_file(), 1);
    EXPECT_EQ(var_find_user(file_scope(), shorter.c_str()), kLongName) << "through the index";
    // The 41st character is Z here, and the variable is found all the same because only the first
    // 40 are compared.
    EXPECT_EQ(var_find_user(file_scope(), (shorter + "Z").c_str()), kLongName);
    // Dropping the index forces the other way of searching, which has to give the same answer.
    var_drop_name_index(1);
    EXPECT_EQ(var_find_user(file_scope(), (shorter + "Z").c_str()), kLongName) << "by enumeration";
}

// A saved index comes from the piece: one that cannot find every name is
// replaced by an index built from the names.
TEST_F(UserVars, ADamagedSavedIndexIsRebuilt) {
    const std::vector<std::vector<uint8_t>> indexes = {
        std::vector<uint8_t>(22, 0),                 // finds nothing
        std::vector<uint8_t>(22, 0xFF),              // every bucket names id 65535
        {1, 0, 2},                                   // too short, odd
    };
    for (const auto& bytes : indexes) {
        // The state is closed before the piece it belongs to, and a new one is made only after the
        // next piece is open.
        ex_close_state();
        close_piece();
        // The bytes have to be in place before var_tree builds the piece that carries them.
        index_bytes = bytes;
        tk::IconTree tree = var_tree();
        open_piece_tree(tree);
        // Replacing a damaged index counts as success, so the result alone doesn't reveal that it
        // was rebuilt.
        EXPECT_EQ(var_load_name_index(1), 0);
        EXPECT_EQ(var_find_user(file_scope(), "Greeting"), kGreeting);
        // The next round begins by closing a state, so each round has to leave one open.
        ASSERT_EQ(ex_new_state(records), 0);
    }
}

TEST_F(UserVars, ExpressionInitialValuesRefuseFunctionsAndVariables) {
    ScriptValue out;
    // The third argument turns the check on. A function is refused with 21 and a variable with 22,
    // and a refusal leaves the output empty, with nothing to free.
    EXPECT_EQ(var_eval_text(nd_get_root(1), "ABS(-2)", 1, &out, '.', ','), 21);
    EXPECT_TRUE(ev_value_is_empty(&out));
    ASSERT_EQ(var_eval_text(nd_get_root(1), "ABS(-2)", 0, &out, '.', ','), 0) << "allowed without the check";
    ev_value_free(&out);
    EXPECT_EQ(var_eval_text(nd_get_root(1), "Score + 1", 1, &out, '.', ','), 22);
    ASSERT_EQ(var_eval_text(nd_get_root(1), "Score + 1", 0, &out, '.', ','), 0);
    // Score still has its initial value of 42, so the sum is 43.
    EXPECT_EQ(describe(out), "i:43");
    ev_value_free(&out);
}

TEST_F(UserVars, ReferenceTextsNameTheVariableAndItsIcon) {
    char text[128];
    struct Case {
        int id;
        NodeId icon;
        const char* expected;
    };
    // An icon adds an at sign and its quoted title, and icon 0 adds nothing. An icon or variable
    // that can't be found gets a fixed word in place of its name, so a text is produced in each
    // case.
    const Case cases[] = {
        {kScore, 0, "Score"},
        {kScore, nd_make_id(1, 7), "Score@\"Intro\""},
        {kScore, nd_make_id(1, 250), "Score@\"DeletedIcon\""},
        {kDeleted, 0, "DeletedVariable"},
        {SVID_ExecutingIconTitle, nd_make_id(1, 8), "IconTitle@\"Quiz\""},
        {EVN_UNNAMED_VARIABLE, nd_make_id(1, 8), "@\"Quiz\""},
    };
    for (const auto& c : cases) {
        var_reference_text(file_scope(), c.id, c.icon, 0, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.id;
    }
}

// Builds a block of 4-byte offsets followed by the items, with one extra offset for the end. For
// "ab", "cdef" and "g" the table takes 16 bytes and the offsets are 16, 18, 22 and 24.
MemHandle offblk(const std::vector<std::string>& items) {
    std::vector<uint8_t> data(4 * (items.size() + 1), 0);
    uint32_t at = static_cast<uint32_t>(data.size());
    for (size_t k = 0; k <= items.size(); ++k) {
        mem_put_u32(data.data() + 4 * k, at);
        // Sizes are rounded up to even, so "g" takes 2 bytes. The padding added below has to
        // match, or the later offsets would be wrong.
        if (k < items.size()) at += static_cast<uint32_t>((items[k].size() + 1) & ~size_t{1});
    }
    for (const auto& s : items) {
        data.insert(data.end(), s.begin(), s.end());
        if (s.size() % 2) data.push_back(0);
    }
    return mem_alloc_copy(data.data(), static_cast<int32_t>(data.size()));
}

// The item comes back as a block of its own, which is freed here. Its size includes the padding,
// so zeros at the end are stripped, and an item that really ended in zeros would lose them too.
std::string item_text(MemHandle block, int index) {
    MemHandle item = var_copy_item(block, index);
    if (!item) return "<none>";
    auto* p = static_cast<const char*>(mem_lock(item));
    std::string s(p, p + mem_get_size(item));
    mem_unlock(item);
    mem_free(item);
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

TEST(OffsetBlocks, ItemsGrowAndShrinkInPlace) {
    MemHandle block = offblk({"ab", "cdef", "g"});
    ASSERT_EQ(offblk_count(block), 3);
    MemHandle longer = mem_alloc_copy("LONGER", 6);
    // Item 1 grows from 4 to 6 bytes, so item 2 has to move and its offset has to follow. The
    // source block stays with the test, which uses it again.
    ASSERT_EQ(offblk_set_item(block, 1, longer, 6), 0);
    EXPECT_EQ(item_text(block, 0), "ab");
    EXPECT_EQ(item_text(block, 1), "LONGER");
    EXPECT_EQ(item_text(block, 2), "g");
    ASSERT_EQ(offblk_set_item(block, 0, longer, 1), 0);
    EXPECT_EQ(item_text(block, 0), "L");
    EXPECT_EQ(item_text(block, 2), "g");
    // With three items the last index is 2; index 3 must be refused and not append an item.
    EXPECT_EQ(offblk_set_item(block, 3, longer, 1), EV_ERR_BAD);
    EXPECT_EQ(offblk_set_item(block, 0, longer, 7), EV_ERR_BAD) << "more than the source holds";
    mem_free(longer);
    mem_free(block);
}

TEST(OffsetBlocks, OffsetsMustRiseInsideTheBlock) {
    // The offsets here are 12, 14 and 16 in a block of 16 bytes. The first one also gives the size
    // of the table: 12 / 4 = 3 offsets, so two items.
    MemHandle good = offblk({"ab", "cd"});
    auto* p = static_cast<uint8_t*>(mem_lock(good));
    std::vector<uint8_t> bytes(p, p + mem_get_size(good));
    mem_unlock(good);
    mem_free(good);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"first offset past the end", 0, 4000}, {"first offset not a multiple of 4", 0, 6},
        {"falling offset", 4, 2},               {"last offset past the end", 8, 4000},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy in one offset only, so a refusal can be put down to that
        // offset.
        std::vector<uint8_t> damaged = bytes;
        mem_put_u32(damaged.data() + c.at, c.value);
        MemHandle b = mem_alloc_copy(damaged.data(), static_cast<int32_t>(damaged.size()));
        EXPECT_EQ(offblk_check(b), 0) << c.name;
        EXPECT_EQ(var_copy_item(b, 0), 0u) << c.name;
        MemHandle src = mem_alloc_copy("x", 1);
        EXPECT_EQ(offblk_set_item(b, 0, src, 1), EV_ERR_BAD) << c.name;
        mem_free(src);
        mem_free(b);
    }
    EXPECT_EQ(text_block_length(0), 0);
    // The block holds 8 bytes, but the text ends at the first NUL, after 3.
    MemHandle t = mem_alloc_copy("abc\0def", 8);
    EXPECT_EQ(text_block_length(t), 3);
    mem_free(t);
}

}  // namespace
}  // namespace l6test
