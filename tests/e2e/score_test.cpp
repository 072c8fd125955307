// The score end to end: calculations of the built player assign and read
// the score variables, whose values then come from the scoring module, and
// the score block it saves with the run state is found again when the
// piece and its record file are reopened.
#include "interact/exscore.h"
#include "script/svid.h"
#include "tests/e2e/calcrun.h"

namespace e2e {
namespace score_t {

const std::vector<CalcRow> kScore = {
    {"a", "TotalCorrect := 7\rTotalWrong := 1\ra := PercentCorrect", "87"},
    {"b", "FirstTryWrong := 70000\rb := FirstTryWrong", "4464"},
    {"c", "JudgedResponses := -5\rc := JudgedResponses", "0"},
    {"d", "d := TotalScore", "0"},
};

int32_t score_of(int id) {
    ScriptValue v;
    if (!exscore_get_variable(id, &v)) return -1;
    const int32_t n = ev_get_int(&v);
    ev_value_free(&v);
    return n;
}

TEST_F(EndToEndTest, TheScoreIsKeptWithTheRunState) {
    check_calculations(*this, "score", "Score", kScore);
    tk::tk_world_up({exscore_register});
    FileSpec* piece = spec_of("C:\\SCORE.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\score.rec");
    ASSERT_TRUE(piece && records);
    ASSERT_EQ(tk::tk_open_running(piece), 0);
    EXPECT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(score_of(SVID_TotalCorrect), 7);
    EXPECT_EQ(score_of(SVID_TotalWrong), 1);
    EXPECT_EQ(score_of(SVID_FirstTryWrong), 4464);
    EXPECT_EQ(score_of(SVID_PercentCorrect), 87);
    fsp_release(piece);
    fsp_release(records);
    tk::tk_world_down();
}

}  // namespace score_t
}  // namespace e2e
