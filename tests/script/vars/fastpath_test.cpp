// The interpreter's direct ways into the store, against the general path:
// numbers written straight into a variable's place (which entries moved by
// a new variable, a reopened store or a nested run must not fool), and a
// long text grown in its own record (which the next save must write whole).
#include <cstring>

#include "vars_fixture.h"
#include "script/evname.h"
#include "script/evdec.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace l6test {
namespace {

// Loaded code: Nest runs the block g_nested in the running icon's scope.
std::vector<uint8_t> g_nested;
int find_function(const char* name) { return std::string(name) == "Nest" ? 104 : 0; }
int exists(int id) { return id == 104; }
void arg_count(int, int* min, int* max) { *min = *max = 0; }
uint8_t arg_kind(int, int) { return EV_ANY; }
int accepts_any(int) { return 0; }
void call(NodeId icon, int, int, ScriptValue*, ScriptValue* result) {
    ScriptValue r;
    ev_run_block(icon, g_nested.data(), static_cast<uint32_t>(g_nested.size()), &r, 1);
    ev_value_free(&r);
    ev_value_clear(result);
}
const EvUserCode kCode = {find_function, nullptr, exists, arg_count, arg_kind, accepts_any, call};

constexpr NodeId kIcon = (1u << 16) | 1;

class VarFastPath : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        ev_set_user_code(&kCode);
        saved_mask_ = extrig_get_mask();
        extrig_set_mask(1u << EXTRIG_EVENT_VARIABLE);
    }
    void TearDown() override {
        extrig_set_mask(saved_mask_);
        ev_set_user_code(nullptr);
        evd_set_reference(0);
        VarsTest::TearDown();
    }

    static std::vector<uint8_t> compile(const std::string& text) {
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        EXPECT_EQ(evp_compile(kIcon, text.c_str(), &block, &size, 1, '.', ',', &pos, &len), 0) << text;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (block) {
            std::memcpy(bytes.data(), mem_lock(block), bytes.size());
            mem_unlock(block);
            mem_free(block);
        }
        return bytes;
    }

    static int run(const std::vector<uint8_t>& block, int allow = 1) {
        ScriptValue r;
        int e = ev_run_block(kIcon, block.data(), static_cast<uint32_t>(block.size()), &r, allow);
        ev_value_free(&r);
        EXPECT_EQ(ev_stack_depth(), 0);
        return e;
    }

    // Runs the text on the reference path and on the decoded form, each
    // time from the same start (`prepare`), and gives both outcomes: the
    // error and the named variables.
    template <typename Prepare>
    void expect_same(const std::string& text, Prepare prepare, const std::vector<int>& ids,
                     const std::string& expected) {
        std::vector<uint8_t> block = compile(text);
        for (int reference : {1, 0}) {
            evd_set_reference(reference);
            prepare();
            std::string got = "error " + std::to_string(run(block));
            for (int id : ids) got += " " + read(id);
            EXPECT_EQ(got, expected) << text << (reference ? " (reference path)" : " (decoded)");
        }
    }

private:
    uint32_t saved_mask_ = 0;
};

TEST_F(VarFastPath, ACachedBlockSeesEntriesMovedBetweenRuns) {
    std::vector<uint8_t> block = compile("Text := Text + 1\rOther := Other * 2");
    ASSERT_TRUE(exvar_set_int(0, kOther, 0, 3));
    EXPECT_EQ(run(block), 0);
    EXPECT_EQ(read(kText), "i:1");
    // First uses of Greeting and Score insert entries before Text and Other.
    ASSERT_TRUE(set_text(kGreeting, "moved"));
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 5));
    EXPECT_EQ(run(block), 0);
    EXPECT_EQ(read(kText), "i:2");
    EXPECT_EQ(read(kOther), "i:12");
    EXPECT_EQ(read(kGreeting), "s:moved");
    EXPECT_EQ(read(kScore), "i:5");
    // A later session: every entry is made again from the saved store.
    save_and_reopen();
    EXPECT_EQ(run(block), 0);
    EXPECT_EQ(read(kText), "i:3");
    EXPECT_EQ(read(kOther), "i:24");
    EXPECT_EQ(read(kScore), "i:5");
}

TEST_F(VarFastPath, EntriesMovedInsideARunAreFollowed) {
    // Each first use inside the loop inserts an entry and moves the ones
    // whose places the run already holds.
    expect_same(
        "Text := 1\rrepeat with Other := 1 to 3\r Text := Text * 10\r if Other = 1 then Score := 7\r"
        " if Other = 2 then Ratio := 0.5\r Text := Text + Other\rend repeat",
        [] {}, {kText, kOther, kScore, kRatio}, "error 0 i:1123 i:4 i:7 r:.5");
}

TEST_F(VarFastPath, NumbersWrittenInPlaceAreNotedAndNeverOverwriteTexts) {
    std::vector<uint8_t> block = compile("Text := 5\rText := Text + 1");
    ASSERT_EQ(run(block), 0);
    exvar_clear_changed();
    EXPECT_EQ(run(block), 0);
    EXPECT_TRUE(exvar_is_marked_changed(kText)) << "an assignment in place still tells the triggers";
    EXPECT_FALSE(exvar_is_marked_changed(kOther));
    // A number assigned over a long text releases the text's record.
    expect_same(
        "Text := \"a text of some length\"\rText := 2\rOther := [1]\rOther := 3\rScore := #s\rScore := 1.5",
        [] {}, {kText, kOther, kScore}, "error 0 i:2 i:3 r:1.5");
    EXPECT_EQ(record_of(kText), 0);
    EXPECT_EQ(run(compile("Text := 1\rText := 2")), 0);
    EXPECT_EQ(run(compile("Text := 3"), 0), EVR_ERR_ASSIGNMENT) << "no place is written while assignments are locked";
    EXPECT_EQ(read(kText), "i:2");
}

TEST_F(VarFastPath, ALoopsAssignmentsAndElementSetsReachTheStoreAndItsNotices) {
    // The decoded form keeps numbers a loop assigns on every pass, and the
    // notices of a list whose elements it sets, until something else can
    // look: each path must leave the same values and the same notices.
    const std::vector<uint8_t> block = compile(
        "repeat with Score := 1 to 50\r Text := Text + Score * 2\r Other[Score] := Score - 1\rend repeat");
    for (int reference : {1, 0}) {
        evd_set_reference(reference);
        ASSERT_EQ(run(compile("Text := 0\rOther := []")), 0);
        exvar_clear_changed();
        ASSERT_EQ(run(block), 0);
        const char* path = reference ? " (reference path)" : " (decoded)";
        EXPECT_EQ(read(kText), "i:2550") << path;
        EXPECT_EQ(read(kScore), "i:51") << path;
        for (int id : {kText, kScore, kOther}) EXPECT_TRUE(exvar_is_marked_changed(id)) << id << path;
        EXPECT_FALSE(exvar_is_marked_changed(kRatio)) << path;
        ASSERT_EQ(run(compile("Other := 0")), 0);
    }
}

TEST_F(VarFastPath, NestedRunsChangeVariablesTheOuterRunHolds) {
    g_nested = compile("Text := Text * 10\rOther := 1");
    expect_same("Text := 1\rrepeat with Score := 1 to 3\r Text := Text + 1\r Nest()\rend repeat",
                [] {}, {kText, kOther, kScore}, "error 0 i:2110 i:1 i:4");
}

TEST_F(VarFastPath, ALongTextGrowsInItsRecordAndIsSavedWhole) {
    const std::string loop = "repeat with Other := 1 to 40\r Text := Text ^ \"ab\"\rend repeat";
    ASSERT_TRUE(set_text(kText, "start of it"));
    const uint16_t record = record_of(kText);
    ASSERT_NE(record, 0);
    exvar_clear_changed();
    ASSERT_EQ(run(compile(loop)), 0);
    std::string expected = "s:start of it";
    for (int i = 0; i < 40; ++i) expected += "ab";
    EXPECT_EQ(read(kText), expected);
    EXPECT_EQ(record_of(kText), record) << "the text grew where it was";
    EXPECT_TRUE(exvar_is_marked_changed(kText));
    // The next save writes the grown text; after it the record is no
    // longer the save's to write, and joining takes the general path.
    save_and_reopen();
    EXPECT_EQ(read(kText), expected);
    ASSERT_EQ(run(compile(loop)), 0);
    for (int i = 0; i < 40; ++i) expected += "ab";
    EXPECT_EQ(read(kText), expected);
    save_and_reopen();
    EXPECT_EQ(read(kText), expected);
}

TEST_F(VarFastPath, JoiningInPlaceGivesWhatTheGeneralPathGives) {
    const std::string chunk(999, 'z');
    // Short texts becoming long, empty pieces, the 30000-character cap, a
    // variable that holds no text, a locked run and an abandoned nested run.
    expect_same("Text := \"1234\"\rrepeat with Other := 1 to 3\r Text := Text ^ \"56\"\r Text := Text ^ \"\"\rend repeat",
                [] {}, {kText}, "error 0 s:1234565656");
    std::string capped(30000, 'z');
    capped.replace(0, 5, "start");
    expect_same("Text := \"start\"\rrepeat with Other := 1 to 31\r Text := Text ^ \"" + chunk + "z\"\rend repeat",
                [] {}, {kOther}, "error 0 i:32");
    EXPECT_EQ(read(kText), "s:" + capped);
    expect_same("Text := 12.5\rText := Text ^ \"abcdefgh\"\rOther := [1]\rOther := Other ^ \"x\"", [] {},
                {kText, kOther}, "error 0 s:12.5abcdefgh l:[\"1x\"]");
    expect_same("Text := Text ^ \"abcdefgh\"", [] { set_text(kText, "long enough"); }, {kText},
                "error 0 s:long enoughabcdefgh");
    std::vector<uint8_t> locked = compile("Text := Text ^ \"abcdefgh\"");
    ASSERT_TRUE(set_text(kText, "long enough"));
    EXPECT_EQ(run(locked, 0), EVR_ERR_ASSIGNMENT);
    EXPECT_EQ(read(kText), "s:long enough");
}

struct CapCase {
    size_t start;       // characters the variable holds before the join
    const char* add;
    bool saved;         // the session saved and ended since the text was set
};

// Joins at and past the 30000-character cap, on the reference path and on
// the decoded one: the value, and what the next session reads, are the
// text cut at the cap; a join that changes nothing leaves the saved record
// untouched.
TEST_F(VarFastPath, JoinsAtAndPastTheCapMatchTheReferencePath) {
    const CapCase cases[] = {
        {29990, "0123456789", false}, {29990, "0123456789abc", false}, {29999, "xy", true},
        {30000, "more", false},       {30000, "more", true},           {30000, "", false},
        {30005, "more", false},       {12, "", true},                  {29000, "tail", true},
    };
    for (const CapCase& c : cases) {
        std::string start(c.start, 'q');
        start.replace(0, 5, "begin");
        const std::string expected = "s:" + (start + c.add).substr(0, 30000);
        const std::string label = std::to_string(c.start) + " + \"" + c.add + "\"" + (c.saved ? " saved" : "");
        for (int reference : {1, 0}) {
            evd_set_reference(reference);
            ASSERT_TRUE(set_text(kText, start));
            if (c.saved) save_and_reopen();
            const uint16_t record = record_of(kText);
            ASSERT_NE(record, 0) << label;
            const bool same = start.size() <= 30000 && (start + c.add).substr(0, 30000) == start;
            exvar_clear_changed();
            EXPECT_EQ(run(compile(std::string("Text := Text ^ \"") + c.add + "\"")), 0) << label;
            const char* path = reference ? " (reference path)" : " (decoded)";
            EXPECT_EQ(read(kText), expected) << label << path;
            EXPECT_TRUE(exvar_is_marked_changed(kText)) << label << path << ": an assignment, even of the same text";
            if (same && c.saved && !reference) {
                EXPECT_EQ(record_of(kText), record) << label;
                EXPECT_FALSE(rm_is_changed(exrec_key(record_of(kText)))) << label << ": nothing was stored";
            }
            save_and_reopen();
            EXPECT_EQ(read(kText), expected) << label << path << " after a save";
        }
    }
}

}  // namespace
}  // namespace l6test
