// The score block and the variables of text matching, in a running testkit
// piece: two interactions (one with judged responses, one without), the
// start-up step's hooks installed, and code run as a Calculation runs it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interact/exivar.h"
#include "interact/exscore.h"
#include "interact/exstart.h"
#include "interact/match.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/sfstr.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

// Opens a small piece for each test and checks the score counters, their saved block and the
// text-entry variables against it. SetUp builds the icon tree, turns it into store bytes, opens it
// and creates a script state. Tests feed responses in through take and read results in two ways:
// var asks for a system variable directly, while run compiles code and executes it at the Caller
// icon. Counters carry over from step to step within a test, so the expected numbers depend on the
// order of the calls.
constexpr uint8_t kInteraction = 4, kMap = 6;
constexpr uint16_t kCaller = 13, kQuestion = 7, kRight = 8, kWrong = 9, kUnjudged = 10, kOpen = 11, kTyped = 12;

// Joins the open piece's slot with an icon number, giving the full node id the modules expect.
NodeId id(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }

// Uses the value up: it is converted in place and freed, so the caller must not touch it
// afterwards. The text is copied before the unlock.
std::string text_of(ScriptValue* v) {
    ev_value_convert(v, EV_STRING);
    std::string s = exvar_lock_text(v);
    exvar_unlock_text(v);
    ev_value_free(v);
    return s;
}

class ExscoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk::tk_world_up({exbr_register});
        sfstr_install();
        ASSERT_EQ(exstart_init(), 1);
        tk::IconTree tree;
        tk::tk_add_map(tree, 1, 0);
        tk::tk_add_map(tree, kCaller, 1, "Caller");
        tree.add(kQuestion, kInteraction, 1, 2, "Question");
        // Status 1 counts as correct, 2 as wrong and 0 as not judged. Question mixes judged and
        // unjudged responses, while Unjudged has none that is judged.
        response(tree, kRight, kQuestion, "Right", 1, "2.5");
        response(tree, kWrong, kQuestion, "Wrong", 2, "-1");
        tree.add(kUnjudged, kInteraction, 1, 2, "Unjudged");
        response(tree, kOpen, kUnjudged, "Open", 0, "3");
        response(tree, kTyped, kQuestion, "yes|y* -- \\-\\- kept", 0, "");
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
        ASSERT_EQ(ex_new_state(nullptr), 0);
    }
    // Takes out the variable and function hooks before the world goes down, so the next test
    // starts without them.
    void TearDown() override {
        exivar_unregister();
        sysvar_set_setters(nullptr);
        evsf_set_services(nullptr);
        tk::tk_world_down();
    }
    // A text-entry response with a status and a score expression.
    static void response(tk::IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int status,
                         const std::string& score) {
        tk::TreeIcon& r = tree.add(number, kMap, parent, 2, title);
        r.response = 2;
        // The status sits above the two lowest bits of the first byte: status 1 is stored as 4,
        // status 2 as 8.
        r.response_part = {static_cast<uint8_t>(status << 2), 0, 0, 0};
        // The score is stored as compiled code. With an empty expression the response has no score
        // attribute at all.
        if (!score.empty()) r.attrs.push_back(tk::tk_attr_bytes(EXSCORE_EXPR_SCORE, tk::tk_compile(score, {}, 0)));
    }
    // Runs code at the caller icon as a Calculation does; the last value as text.
    std::string run(const std::string& code, int statement_mode = 0) {
        // Pass statement_mode 1 for assignments and 0 for expressions whose value is wanted. A
        // compile error fails the test, names the code and gives an empty string.
        ScriptValue out;
        ev_value_clear(&out);
        // The calculation context is set for the compile alone and put back before anything can
        // return early.
        int old = evp_set_calc_context(1);
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        int rc = evp_compile(id(kCaller), code.c_str(), &block, &size, statement_mode, '.', ',', &pos, &len);
        evp_set_calc_context(old);
        EXPECT_EQ(rc, 0) << code;
        if (rc) return "";
        // The block must stay locked while it runs, since p points into it; it is unlocked and
        // freed only afterwards.
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        ev_run_block(id(kCaller), p, static_cast<uint32_t>(size), &out, 1);
        mem_unlock(block);
        mem_free(block);
        return text_of(&out);
    }
    std::string var(int svid) {
        ScriptValue v;
        exvar_get_value(id(kCaller), svid, 0, &v);
        return text_of(&v);
    }
    void take(uint16_t response, int tries) {
        // The try counter has to be set before the response is reported, because it decides
        // whether the first-try counters move: 1 is a first try, 2 is not.
        exbr_set_counter(id(kQuestion), static_cast<int16_t>(tries));
        exscore_response_taken(id(kQuestion), id(response));
    }
};

TEST_F(ExscoreTest, CountersFollowTheResponsesTaken) {
    EXPECT_EQ(var(SVID_PercentCorrect), "0") << "nothing judged yet";
    EXPECT_EQ(exscore_interaction_entered(id(kQuestion)), 1);
    take(kRight, 1);
    take(kWrong, 1);
    take(kRight, 2);   // the second try counts only in the totals
    EXPECT_EQ(var(SVID_JudgedInteractions), "1");
    EXPECT_EQ(var(SVID_JudgedResponses), "3");
    EXPECT_EQ(var(SVID_TotalCorrect), "2");
    EXPECT_EQ(var(SVID_TotalWrong), "1");
    EXPECT_EQ(var(SVID_FirstTryCorrect), "1");
    EXPECT_EQ(var(SVID_FirstTryWrong), "1");
    // Two of three judged responses are correct, 66.67 percent, and the fraction is dropped. The
    // wrong share is cut the same way to 33, so the two add up to 99.
    EXPECT_EQ(var(SVID_PercentCorrect), "66");
    EXPECT_EQ(var(SVID_PercentWrong), "33");
    // 2.5 - 1 + 2.5 = 4: a second try still adds its score.
    EXPECT_EQ(run("TotalScore"), "4");

    // All responses unjudged: no counter moves, the score still adds up.
    EXPECT_EQ(exscore_interaction_entered(id(kUnjudged)), 0);
    exscore_response_taken(id(kUnjudged), id(kOpen));
    EXPECT_EQ(var(SVID_JudgedInteractions), "1");
    EXPECT_EQ(var(SVID_JudgedResponses), "3");
    // The unjudged response adds its 3 to the 4 from before.
    EXPECT_EQ(run("TotalScore"), "7");
}

TEST_F(ExscoreTest, AssignmentsWrapClampAndReset) {
    // 65535 is the largest 16-bit count, so one more response takes it to 0.
    run("JudgedResponses := 65535", 1);
    take(kRight, 1);
    EXPECT_EQ(var(SVID_JudgedResponses), "0") << "16 bits wrap";
    run("TotalCorrect := 3", 1);
    run("TotalWrong := 1", 1);
    // The percentage follows the assigned totals: 3 correct of 3 + 1 gives 75.
    EXPECT_EQ(var(SVID_PercentCorrect), "75");
    // A negative count is stored as 0 instead of wrapping. With 0 correct and 1 wrong left, the
    // percentages become 0 and 100.
    run("TotalCorrect := -5", 1);
    EXPECT_EQ(var(SVID_TotalCorrect), "0");
    EXPECT_EQ(var(SVID_PercentCorrect), "0");
    EXPECT_EQ(var(SVID_PercentWrong), "100");
    // Initialize's reset goes to the counter.
    run("FirstTryCorrect := 9", 1);
    sysvar_reset(SVID_FirstTryCorrect);
    EXPECT_EQ(var(SVID_FirstTryCorrect), "0");
    EXPECT_EQ(exscore_set_variable(SVID_PercentCorrect, nullptr), 0);
    EXPECT_EQ(exscore_set_variable(SVID_TotalScore, nullptr), 0);
}

TEST_F(ExscoreTest, TheBlockIsTwentyLittleEndianBytes) {
    // take does not enter the interaction, so only the response counters and the score move.
    take(kRight, 1);   // 1 response, 1 correct, 1 first try, score 2.5
    ModuleStateMessage save;
    uint8_t block[EXSCORE_STATE_SIZE] = {};
    save.operation = EXOP_SAVE;
    save.state_size = EXSCORE_STATE_SIZE;
    save.state = block;
    ASSERT_EQ(exscore_state(&save), 0);
    const uint8_t want[EXSCORE_STATE_SIZE] = {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
    EXPECT_EQ(std::memcmp(block, want, sizeof want), 0);

    // The initialising call reports the size it needs and clears the counters. The saved bytes
    // live in the local block, so they survive for the restore below.
    ModuleStateMessage init;
    init.operation = EXOP_INIT;
    ASSERT_EQ(exscore_state(&init), 0);
    EXPECT_EQ(init.state_size, EXSCORE_STATE_SIZE);
    EXPECT_EQ(var(SVID_JudgedResponses), "0");

    ModuleStateMessage restore;
    restore.operation = EXOP_RESTORE;
    // One byte too few must be refused with an error; the same block with its full size is then
    // accepted.
    restore.state_size = EXSCORE_STATE_SIZE - 1;
    restore.state = block;
    EXPECT_EQ(exscore_state(&restore), EX_ERR_STATE_SIZE);
    restore.state_size = EXSCORE_STATE_SIZE;
    ASSERT_EQ(exscore_state(&restore), 0);
    EXPECT_EQ(var(SVID_FirstTryCorrect), "1");
    EXPECT_EQ(run("TotalScore"), "2.5");
}

TEST_F(ExscoreTest, FunctionsAndEntryVariablesUseTheRealMatcher) {
    // The comma and the double space separate words without adding empty ones.
    EXPECT_EQ(run("WordCount(\"red, green  blue\")"), "3");
    // Positions count from 1: "red " takes four characters, so "green" starts at 5.
    EXPECT_EQ(run("Find(\"g*n\", \"red green\")"), "5");
    EXPECT_EQ(run("GetWord(2, \"red green\")"), "green");
    // Holds two numbers, 3 and -4.5, so asking for a third gives 0. Its four words are split at
    // the spaces, and its 20 characters include spaces and punctuation.
    exvar_set_entry_text(id(kQuestion), "x=3, y=-4.5 and more");
    EXPECT_EQ(run("NumEntry@\"Question\""), "3");
    EXPECT_EQ(run("NumEntry2@\"Question\""), "-4.5");
    EXPECT_EQ(run("NumEntry3@\"Question\""), "0");
    EXPECT_EQ(run("NumCount@\"Question\""), "2");
    EXPECT_EQ(run("WordCount@\"Question\""), "4");
    EXPECT_EQ(run("CharCount@\"Question\""), "20");
}

// EntryText reads the interaction's entry text, whether the field gave it
// or a calculation assigned it, and the counts read the same text.
TEST_F(ExscoreTest, EntryTextReadsWhatWasTypedAndWhatWasAssigned) {
    EXPECT_EQ(run("EntryText@\"Question\""), "");
    exvar_set_entry_text(id(kQuestion), "abc");
    EXPECT_EQ(run("EntryText@\"Question\""), "abc");
    EXPECT_EQ(run("WordCount@\"Question\""), "1");
    EXPECT_EQ(run("CharCount@\"Question\""), "3");
    // The assignment replaces the typed "abc" as a whole, and the word count moves from 1 to 2
    // with it.
    run("EntryText@\"Question\" := \"red green\"", 1);
    EXPECT_EQ(run("EntryText@\"Question\""), "red green");
    EXPECT_EQ(run("WordCount@\"Question\""), "2");
    EXPECT_EQ(run("EntryText@\"Unjudged\""), "") << "each interaction has its own";
}

TEST_F(ExscoreTest, ResponsesMatchByTheirTitles) {
    // The title's comment is cut; its escaped markers stay.
    EXPECT_EQ(match_text(id(kTyped), "y", 1, 0), 1);
    // Needed for the capital in "Yes"; "no" fits neither alternative whatever its case.
    nd_set_prop(id(kTyped), MATCH_PROP_IGNORE_CASE, 1);
    EXPECT_EQ(match_text(id(kTyped), "Yes", 1, 0), 1);
    EXPECT_EQ(match_text(id(kTyped), "no", 1, 0), 0);
    // A writable array, as the title is edited in place. The escaped dashes become plain ones, and
    // the text is cut at the first unescaped "--", which leaves the space before it.
    char title[64] = "y\\-\\- -- z";
    match_strip_comment(title);
    EXPECT_STREQ(title, "y-- ");
}

}  // namespace
