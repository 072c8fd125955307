// CMIAttempts and CMIObjectives: built once from the plug-in's answers,
// handed out as copies, and asked again after the final report.
#include "cmifix.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/symd.h"

namespace cmitest {
namespace {

// The row index the plug-in was asked about.
int32_t row_of(const BridgeCall& c) { return c.texts.empty() ? 0 : std::stoi(c.texts[0]); }

// This fixture plays the plug-in: each entry in the answers table supplies the reply for one
// operation. Tests read a list through sysvar_get_value, turn it into short texts with rows() and
// describe_row(), and compare those with the expected rows. The recorded calls show when the
// plug-in was really asked.
class CmiLists : public CmiTest {
protected:
    int objectives = 2;

    void SetUp() override {
        CmiTest::SetUp();
        tk::IconTree t = tree();
        start(t);
        auto& a = bridge().answers;
        // The lambda captures this, so the count is looked up when the call comes. A test can
        // change objectives later, and the next build of the list sees the new number.
        a["GetObjCount"] = [this](ScriptValue* r, const BridgeCall&) { ev_value_set_int(objectives, r); };
        a["GetObjID"] = [](ScriptValue* r, const BridgeCall& c) {
            ev_value_clear(r);
            // The first ID is 250 characters long on purpose: it comes back in the list cut to
            // 199, while the short ID of the other rows stays whole.
            ev_value_set_text(r, row_of(c) == 1 ? std::string(250, 'q').c_str() : "obj2");
        };
        a["GetObjScore"] = [](ScriptValue* r, const BridgeCall& c) { ev_value_set_int(10 * row_of(c), r); };
        a["GetObjStatus"] = gives_text("passed");
        a["IsObjCompleted"] = gives_int(1);
        a["IsObjFailed"] = gives_int(0);
        // The flags are answered as integers, a text and a real, yet the expected rows show each
        // as an integer, i1 or i0.
        a["IsObjPassed"] = gives_text("1");
        a["IsObjStarted"] = gives_real(0.0);
        a["GetAttempt"] = gives_int(1);
        a["GetAttemptScore"] = gives_real(2.0);   // the integer payload as returned
        a["GetAttemptStatus"] = gives_int(5);
        a["IsAttemptCompleted"] = gives_int(0);
        a["IsAttemptFailed"] = gives_int(1);
        a["IsAttemptPassed"] = gives_int(0);
        a["IsAttemptStarted"] = gives_int(1);
    }

    // "key=<type><text>" for each pair of a property list row.
    static std::string describe_row(const ScriptValue* row) {
        std::string out;
        // List positions count from 1, so the loop includes the count itself.
        for (int32_t i = 1; i <= list_value_count(row); ++i) {
            ScriptValue name, value;
            list_value_name_at(row, i, &name);
            char key[64] = "";
            EXPECT_EQ(ev_type(&name), EV_SYMBOL);
            symd_symbol_to_string(ev_get_word(&name), key, sizeof key);
            list_value_get_prop(row, &name, &value);
            std::string text = text_of(&value);
            // Long texts become their first three characters, a star and the length, so 199 times
            // q reads "qqq*199" and a wrong cut shows as a wrong number.
            if (text.size() > 20) text = text.substr(0, 3) + "*" + std::to_string(text.size());
            // Only EV_INT is marked i; a value of another type is marked s.
            out += std::string(i > 1 ? " " : "") + key + "=" + (ev_type(&value) == EV_INT ? "i" : "s") + text;
            ev_value_free(&name);
            ev_value_free(&value);
        }
        return out;
    }
    static std::vector<std::string> rows(const ScriptValue* list) {
        std::vector<std::string> out;
        EXPECT_EQ(ev_type(list), EV_LIST);
        for (int32_t i = 1; i <= list_value_count(list); ++i) {
            ScriptValue row;
            list_value_get_at(list, i, &row);
            EXPECT_EQ(ev_type(&row), EV_PROPLIST);
            out.push_back(describe_row(&row));
            ev_value_free(&row);
        }
        return out;
    }
    static std::vector<std::string> read_rows(int id) {
        ScriptValue v;
        sysvar_get_value(0, id, 0, &v);
        std::vector<std::string> r = rows(&v);
        ev_value_free(&v);
        return r;
    }
};

const std::vector<std::string> kObjectives = {
    "ID=sqqq*199 Score=i10 Status=spassed Completed=i1 Failed=i0 Passed=i1 Started=i0",
    "ID=sobj2 Score=i20 Status=spassed Completed=i1 Failed=i0 Passed=i1 Started=i0",
};

TEST_F(CmiLists, ObjectivesAreAskedOnceAndKeptUntilTheFinalReport) {
    EXPECT_EQ(read_rows(SVID_CMIObjectives), kObjectives);
    // One call asks for the count, then seven getters run for each of the two rows, 15 calls in
    // all.
    EXPECT_EQ(bridge().calls.size(), 1u + 2 * 7);
    std::vector<int32_t> asked;
    for (const BridgeCall& c : bridge().calls) asked.push_back(row_of(c));
    // The leading 0 is the count call, which has no argument. The rest shows that a row is
    // finished before the next one is begun.
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(bridge().calls[1].types, "1");   // the row as an integer
    bridge().calls.clear();

    // Five rows would show up here if the second read asked the plug-in again.
    objectives = 5;
    EXPECT_EQ(read_rows(SVID_CMIObjectives), kObjectives);
    EXPECT_TRUE(bridge().calls.empty());

    // The final report ends the life of the kept list, so the next read asks again and finds one
    // row.
    cmi_final_report();
    objectives = 1;
    EXPECT_EQ(read_rows(SVID_CMIObjectives), std::vector<std::string>{kObjectives[0]});
    EXPECT_FALSE(bridge().calls.empty());
}

TEST_F(CmiLists, AttemptsInTheirOrder) {
    // The real 2.0 has a zero low word, hence Score=i0, and the integer 5 becomes the text s5.
    // GetAttempt answered 1, so there is one row.
    EXPECT_EQ(read_rows(SVID_CMIAttempts),
              std::vector<std::string>{"Score=i0 Status=s5 Completed=i0 Failed=i1 Passed=i0 Started=i1"});
}

// A change to the list handed out stays out of the cache.
TEST_F(CmiLists, EachReadIsACopy) {
    ScriptValue first;
    cmi_get_objectives_list(&first);
    // Once row 1 is gone, the former second row sits at position 1 and is the one edited below.
    ASSERT_EQ(list_value_delete_at(&first, 1), 0);
    ScriptValue row;
    list_value_get_at(&first, 1, &row);
    ScriptValue key, value;
    ev_value_set_symbol(symd_string_to_symbol("Score", 1), &key);
    ev_value_set_int(-1, &value);
    EXPECT_EQ(list_value_set_prop(&row, &key, &value), 0);
    ev_value_free(&row);
    ev_value_free(&first);
    EXPECT_EQ(read_rows(SVID_CMIObjectives), kObjectives);
}

TEST_F(CmiLists, NoCountGivesAnEmptyList) {
    for (int32_t count : {0, -3}) {
        // Without this drop, the second pass would get the list kept from the first and never try
        // the count -3.
        cmi_drop_lists();
        objectives = count;
        EXPECT_TRUE(read_rows(SVID_CMIObjectives).empty()) << count;
    }
    // No plug-in at all: the alert, and an empty list.
    cmi_drop_lists();
    bridge().publish = Publish::kNone;
    EXPECT_TRUE(read_rows(SVID_CMIAttempts).empty());
    EXPECT_EQ(alerts(), 1u);
}

}  // namespace
}  // namespace cmitest
