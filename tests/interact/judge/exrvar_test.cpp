// The response-state variables before and after responses are matched:
// times matched, matched ever, the choice counts by status, the correct
// choice, the branch and CMI tracking (read and assigned), and the
// response's area.
#include <gtest/gtest.h>

#include "interact/exques.h"
#include "judgefix.h"
#include "script/svset.h"

namespace judgetest {
namespace exrvar_t {

constexpr uint16_t kAsk = 2, kBlue = 7, kRed = 8, kGreen = 9, kOpen = 10;   // titled icons start at 7
constexpr uint16_t kFlagMatched = 0x200;

class Exrvar : public JudgeWorld {
protected:
    // Interaction 2: "Blue" (correct, continues), "Red" (wrong, an area),
    // "Green" (correct, exits), an unjudged button.
    void build() {
        tk::IconTree t = tree();
        interaction(t, kAsk);
        response(t, kBlue, kAsk, RESP_TEXT, kStatusCorrect | kBranchContinue, 0, "Blue|b");
        response(t, kRed, kAsk, RESP_CLICK_AREA, kStatusWrong, 0, "Red");
        response(t, kGreen, kAsk, RESP_TEXT, kStatusCorrect | kBranchExit, 0, "Green");
        response(t, kOpen, kAsk, RESP_BUTTON, kBranchReturn, 0, "Go");
        fakes().areas = {{kRed, {10, 20, 110, 60}}};
        wait_in(t, kAsk);
    }
    static int32_t at(int variable, uint16_t icon) {
        ScriptValue v;
        sysvar_get_value(id(1), variable, id(icon), &v);
        const int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }
    static std::string text_at(int variable, uint16_t icon) {
        ScriptValue v;
        sysvar_get_value(id(1), variable, id(icon), &v);
        const char* t = exvar_lock_text(&v);
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
    static void assign(int variable, uint16_t icon, int32_t value) {
        ScriptValue v;
        ev_value_set_int(value, &v);
        sysvar_set_value(id(1), variable, id(icon), &v);
    }
    // What the executor and the kernel note when a response is matched
    // and its flow left.
    static void matched(uint16_t response) {
        exdata_set_word2(id(response), static_cast<uint16_t>(exdata_get_word2(id(response)) + 1));
        exdata_set_flags(id(response), static_cast<uint16_t>(exdata_get_flags(id(response)) | kFlagMatched));
    }
    struct Counts {
        int32_t matched, correct, wrong, all_correct;
    };
    static Counts counts() {
        return Counts{at(SVID_ChoicesMatched, kAsk), at(SVID_CorrectChoicesMatched, kAsk),
                      at(SVID_WrongChoicesMatched, kAsk), at(SVID_AllCorrectMatched, kAsk)};
    }
};

TEST_F(Exrvar, BeforeAndAfterMatches) {
    build();
    EXPECT_EQ(at(SVID_TimesMatched, kBlue), 0);
    EXPECT_EQ(at(SVID_MatchedEver, kBlue), 0);
    Counts c = counts();
    EXPECT_EQ(c.matched, 0);
    EXPECT_EQ(c.correct, 0);
    EXPECT_EQ(c.wrong, 0);
    EXPECT_EQ(c.all_correct, 0);
    EXPECT_EQ(at(SVID_CorrectChoice, kAsk), 1);
    EXPECT_EQ(text_at(SVID_Correct, kAsk), "Blue") << "the title before its first bar";

    matched(kRed);
    matched(kBlue);
    matched(kBlue);
    EXPECT_EQ(at(SVID_TimesMatched, kBlue), 2);
    EXPECT_EQ(at(SVID_MatchedEver, kBlue), 1);
    EXPECT_EQ(at(SVID_MatchedEver, kGreen), 0);
    c = counts();
    EXPECT_EQ(c.matched, 2);
    EXPECT_EQ(c.correct, 1);
    EXPECT_EQ(c.wrong, 1);
    EXPECT_EQ(c.all_correct, 0) << "Green is correct and not matched";
    matched(kGreen);
    c = counts();
    EXPECT_EQ(c.matched, 3);
    EXPECT_EQ(c.correct, 2);
    EXPECT_EQ(c.all_correct, 1);
    // At an interaction: its current response.
    exbr_set_current_child(id(kAsk), id(kGreen));
    EXPECT_EQ(at(SVID_TimesMatched, kAsk), 1);
}

// BranchPath reads the branch codes try again 2, exit 1, continue 0,
// return 3; an assignment changes the branch judging follows, a value
// outside the table changes nothing.
TEST_F(Exrvar, BranchPathAndTracking) {
    build();
    EXPECT_EQ(at(SVID_BranchPath, kRed), 2);
    EXPECT_EQ(at(SVID_BranchPath, kGreen), 1);
    EXPECT_EQ(at(SVID_BranchPath, kBlue), 0);
    EXPECT_EQ(at(SVID_BranchPath, kOpen), 3);
    assign(SVID_BranchPath, kRed, 0);
    EXPECT_EQ(at(SVID_BranchPath, kRed), 0);
    EXPECT_EQ(exques_branch_kind(id(kRed)), EXQUES_CONTINUE) << "now it continues";
    assign(SVID_BranchPath, kRed, 7);
    EXPECT_EQ(at(SVID_BranchPath, kRed), 0);
    EXPECT_EQ(at(SVID_CMITrackInteraction, kAsk), 0);
    assign(SVID_CMITrackInteraction, kAsk, 1);
    EXPECT_EQ(at(SVID_CMITrackInteraction, kAsk), 1);
    EXPECT_EQ(exdata_get_word2(id(kAsk)) & 0x800, 0x800);
    assign(SVID_CMITrackInteraction, kAsk, 0);
    EXPECT_EQ(at(SVID_CMITrackInteraction, kAsk), 0);
}

TEST_F(Exrvar, TheResponseArea) {
    build();
    EXPECT_EQ(at(SVID_ResponseTop, kRed), 20);
    EXPECT_EQ(at(SVID_ResponseLeft, kRed), 10);
    EXPECT_EQ(at(SVID_ResponseHeight, kRed), 40);
    EXPECT_EQ(at(SVID_ResponseWidth, kRed), 100);
    for (int v : {SVID_ResponseTop, SVID_ResponseLeft, SVID_ResponseHeight, SVID_ResponseWidth})
        EXPECT_EQ(at(v, kBlue), 0) << "no area";
}

}  // namespace exrvar_t
}  // namespace judgetest
