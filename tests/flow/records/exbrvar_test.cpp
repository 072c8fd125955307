// System variables answered from the runtime records, read and assigned
// with an at-sign icon as an expression would.
#include "recfix.h"

#include "platform/sys/clock.h"
#include "script/exvar.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/svset.h"
#include "script/sysvar.h"

namespace l6test {
namespace {

class RecordVariables : public RunTest {
protected:
    // The variable table has to exist before a variable is read or assigned, and it is freed
    // before the base fixture goes down.
    void SetUp() override {
        RunTest::SetUp();
        ASSERT_EQ(sysvar_init_table(), 1);
    }
    void TearDown() override {
        sysvar_free_table();
        RunTest::TearDown();
    }

    static ScriptValue read(int id, uint16_t at) {
        ScriptValue v;
        sysvar_get_value(0, id, icon(at), &v);
        return v;
    }
    // A wrong type is reported as a failure but does not stop the test, so the value is still
    // fetched.
    static int32_t read_int(int id, uint16_t at) {
        ScriptValue v = read(id, at);
        EXPECT_EQ(ev_type(&v), EV_INT);
        return ev_get_int(&v);
    }
    static double read_real(int id, uint16_t at) {
        ScriptValue v = read(id, at);
        // The type is checked before the conversion, since converting would turn an integer into a
        // real and hide the wrong type.
        EXPECT_EQ(ev_type(&v), EV_REAL);
        ev_value_convert(&v, EV_REAL);
        return ev_get_real(&v);
    }
    static std::string read_text(int id, uint16_t at) {
        ScriptValue v = read(id, at);
        const char* t = exvar_lock_text(&v);
        // The text is copied while it is locked, because the pointer must not be used once the
        // value is unlocked and freed. A null pointer gives an empty string.
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
};

TEST_F(RecordVariables, ReadingBeforeAnythingRanCreatesNoRecord) {
    struct Case {
        int id;
        uint16_t at;
    };
    const Case cases[] = {
        {SVID_Tries, kQuiz}, {SVID_RepCount, kPick}, {SVID_ResponseStatus, kQuiz}, {SVID_ForceCaps, kQuiz},
        {SVID_TimeExpired, kPick}, {SVID_ObjectMatchedID, kQuiz}, {SVID_PreviousMatch, kRight},
        {SVID_CurrentPageID, kBook}, {SVID_CurrentPageNum, kBook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(read_int(c.id, c.at), 0);
    }
    EXPECT_EQ(read_real(SVID_TimeInInteraction, kQuiz), 0.0);
    EXPECT_EQ(read_real(SVID_ResponseTime, kQuiz), 0.0);
    EXPECT_EQ(read_text(SVID_ObjectMatched, kQuiz), "");
    // Checked after all the reads above, so one reader that made a record would be noticed here.
    EXPECT_EQ(exbr_record_count(), 0);
    // PathCount is the one reader that makes the record, counting paths.
    EXPECT_EQ(read_int(SVID_PathCount, kPick), 3);
    EXPECT_EQ(exbr_record_count(), 1);
}

TEST_F(RecordVariables, ValuesComeFromTheIconsRecord) {
    const NodeId q = icon(kQuiz), d = icon(kPick), f = icon(kBook);
    exbr_set_counter(q, 3);
    exbr_set_counter(d, 5);
    exbr_set_response_status(q, 2);
    exbr_set_time_expired(d, 1);
    exbr_set_matched_object(q, icon(kShowB));
    exbr_set_current_child(q, icon(kWrong));
    exbr_set_current_child(f, icon(kPage2));
    exbr_reset_response_time(q);
    // The clock counts milliseconds and the variables answer in seconds. The capture at 2500 gives
    // a response time of 2.5, and the further 500 bring the time in the interaction to 3.0.
    pf::clock_advance(2500);
    exbr_capture_response_time(q);
    pf::clock_advance(500);

    EXPECT_EQ(read_int(SVID_Tries, kQuiz), 3);
    EXPECT_EQ(read_int(SVID_RepCount, kPick), 5);
    EXPECT_EQ(read_int(SVID_ResponseStatus, kQuiz), 2);
    EXPECT_EQ(read_int(SVID_TimeExpired, kPick), 1);
    EXPECT_EQ(read_int(SVID_ObjectMatchedID, kQuiz), static_cast<int32_t>(icon(kShowB)));
    EXPECT_EQ(read_text(SVID_ObjectMatched, kQuiz), "Show B");
    EXPECT_EQ(read_real(SVID_ResponseTime, kQuiz), 2.5);
    EXPECT_EQ(read_real(SVID_TimeInInteraction, kQuiz), 3.0);
    // The variable is asked of a path, but the answer comes from the interaction's record: 1 for
    // the path stored as its current child, 0 for its neighbour.
    EXPECT_EQ(read_int(SVID_PreviousMatch, kWrong), 1);
    EXPECT_EQ(read_int(SVID_PreviousMatch, kRight), 0);
    EXPECT_EQ(read_int(SVID_CurrentPageID, kBook), static_cast<int32_t>(icon(kPage2)));
    // Page numbers count from 1, so the second page is 2, and 0 is left for a framework without a
    // current page.
    EXPECT_EQ(read_int(SVID_CurrentPageNum, kBook), 2);
    // A variable of an interaction asked of a decision resolves to nothing.
    EXPECT_EQ(read_int(SVID_Tries, kPick), 0);
}

TEST_F(RecordVariables, ForceCapsIsAssignedIntoTheRecord) {
    ScriptValue one, zero;
    ev_value_set_int(1, &one);
    ev_value_set_int(0, &zero);
    // The variable is assigned with the icon as its at-sign argument, then read back both from the
    // record and through the variable, so the two ways must agree.
    sysvar_set_value(0, SVID_ForceCaps, icon(kQuiz), &one);
    EXPECT_EQ(exbr_get_force_caps(icon(kQuiz)), 1);
    EXPECT_EQ(read_int(SVID_ForceCaps, kQuiz), 1);
    sysvar_set_value(0, SVID_ForceCaps, icon(kQuiz), &zero);
    EXPECT_EQ(read_int(SVID_ForceCaps, kQuiz), 0);
    // An assignment that resolves to no interaction changes nothing.
    sysvar_set_value(0, SVID_ForceCaps, icon(kPick), &one);
    EXPECT_EQ(exbr_get_force_caps(icon(kPick)), 0);
    // The one record belongs to the interaction. Neither the refused assignment nor the reader
    // made one for the decision.
    EXPECT_EQ(exbr_record_count(), 1);
}

}  // namespace
}  // namespace l6test
