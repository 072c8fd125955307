// The tracking variables: each read calls its operation and gives the
// variable's type; assignments call the operation the table names, and
// the three stored flags keep the value assigned.
#include "cmifix.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/sysvar.h"

namespace cmitest {
namespace {

// The fixture gives each getter an answer, often of another type than the variable has, so that
// the tests can see the conversion. The answer keys leave out the "CMI" that the recorded method
// names carry.
class CmiVariables : public CmiTest {
protected:
    void SetUp() override {
        CmiTest::SetUp();
        tk::IconTree t = tree();
        start(t);
        bridge().answers["GetAttempt"] = gives_int(3);
        // Flags are brought to 0 or 1: this 5 is read as 1, the text "0" below as 0, and the real
        // 0.5 as 1.
        bridge().answers["IsCompleted"] = gives_int(5);
        bridge().answers["GetConfig"] = gives_int(77);         // a number read as text
        bridge().answers["GetCourseID"] = gives_text("C-101");
        bridge().answers["GetData"] = gives_text("suspend");
        bridge().answers["IsFailed"] = gives_text("0");
        bridge().answers["GetMasteryScore"] = gives_int(80);
        bridge().answers["GetObjCount"] = gives_int(0);
        bridge().answers["IsPassed"] = gives_real(0.5);
        bridge().answers["GetPath"] = gives_text("a/b");
        bridge().answers["GetScore"] = gives_int(-4);
        bridge().answers["IsStarted"] = gives_int(0);
        bridge().answers["GetStatus"] = gives_text("incomplete");
        bridge().answers["GetTime"] = gives_int(3600);
        bridge().answers["GetUserID"] = gives_text("u17");
        // This is longer than the getter's buffer, so that the cut is seen in the table of reads.
        bridge().answers["GetUserName"] = gives_text(std::string(2000, 'n'));
    }
    // The value passes to the caller, who hands it to take_text or frees it.
    static ScriptValue read(int id) {
        ScriptValue v;
        sysvar_get_value(0, id, 0, &v);
        return v;
    }
    // The value is freed after the assignment, so callers can pass a freshly made one and forget
    // it.
    static void assign(int id, ScriptValue v) {
        sysvar_set_value(0, id, 0, &v);
        ev_value_free(&v);
    }
};

struct ReadCase {
    int id;
    const char* method;   // "" when the read calls nothing
    uint8_t type;
    std::string text;
};

TEST_F(CmiVariables, EachReadCallsItsOperation) {
    const ReadCase cases[] = {
        {SVID_CMIAttemptCount, "CMIGetAttempt", EV_INT, "3"},
        {SVID_CMICompleted, "CMIIsCompleted", EV_INT, "1"},
        {SVID_CMIConfig, "CMIGetConfig", EV_STRING, "77"},
        {SVID_CMICourseID, "CMIGetCourseID", EV_STRING, "C-101"},
        {SVID_CMIData, "CMIGetData", EV_STRING, "suspend"},
        {SVID_CMIFailed, "CMIIsFailed", EV_INT, "0"},
        {SVID_CMIMasteryScore, "CMIGetMasteryScore", EV_INT, "80"},
        {SVID_CMIObjCount, "CMIGetObjCount", EV_INT, "0"},
        {SVID_CMIPassed, "CMIIsPassed", EV_INT, "1"},
        {SVID_CMIPath, "CMIGetPath", EV_STRING, "a/b"},
        {SVID_CMIScore, "CMIGetScore", EV_INT, "-4"},
        {SVID_CMIStarted, "CMIIsStarted", EV_INT, "0"},
        {SVID_CMIStatus, "CMIGetStatus", EV_STRING, "incomplete"},
        {SVID_CMITime, "CMIGetTime", EV_INT, "3600"},
        {SVID_CMIUserID, "CMIGetUserID", EV_STRING, "u17"},
        // Text getters fill 1024 bytes: 1023 characters and the NUL.
        {SVID_CMIUserName, "CMIGetUserName", EV_STRING, std::string(1023, 'n')},
        {SVID_CMILoggedOut, "", EV_INT, "0"},
        {SVID_CMIReadComplete, "", EV_INT, "0"},
        {SVID_CMITimedOut, "", EV_INT, "0"},
    };
    for (const ReadCase& c : cases) {
        ScriptValue v = read(c.id);
        // The type is checked first, while the value is still intact, because take_text uses it
        // up.
        EXPECT_EQ(ev_type(&v), c.type) << c.id;
        EXPECT_EQ(take_text(v), c.text) << c.id;
        // called() returns the names recorded so far and empties the record, so each case sees
        // only the calls of its own read.
        std::vector<std::string> names = called();
        // The flags with an empty method name come from the store, so a read of them must not
        // reach the plug-in.
        if (*c.method) {
            EXPECT_EQ(names, std::vector<std::string>{c.method}) << c.id;
            ASSERT_FALSE(names.empty());
        } else {
            EXPECT_TRUE(names.empty()) << c.id;
        }
    }
}

// Integer getters take the payload as it comes: a real's low word is not
// its value.
TEST_F(CmiVariables, IntegerGettersTakeThePayloadUnconverted) {
    // This replaces the fixture's answer for one test. The flag getters differ: IsPassed answers
    // 0.5, whose low word is also zero, and is still read as 1.
    bridge().answers["GetScore"] = gives_real(2.0);
    ScriptValue v = read(SVID_CMIScore);
    EXPECT_EQ(ev_get_int(&v), 0);   // 2.0 has a zero low word
    ev_value_free(&v);
}

struct WriteCase {
    int id;
    int32_t value;
    std::vector<std::string> calls;
    std::vector<std::string> args;   // the single argument's text, when there is one
};

TEST_F(CmiVariables, AssignmentsCallTheirOperation) {
    // Passed and Failed mirror each other, so setting either to 0 calls the other's operation.
    // Completed, Started and ReadComplete call nothing for 0. Time has no such rule: its 0 is a
    // value like others and is sent.
    const WriteCase cases[] = {
        {SVID_CMIPassed, 1, {"CMISetPassed"}, {}},
        {SVID_CMIPassed, 0, {"CMISetFailed"}, {}},
        {SVID_CMIFailed, 1, {"CMISetFailed"}, {}},
        {SVID_CMIFailed, 0, {"CMISetPassed"}, {}},
        {SVID_CMICompleted, 1, {"CMISetCompleted"}, {}},
        {SVID_CMICompleted, 0, {}, {}},
        {SVID_CMIStarted, 2, {"CMISetStarted"}, {}},
        {SVID_CMIStarted, 0, {}, {}},
        {SVID_CMIScore, 93, {"CMISetScore"}, {"93"}},
        {SVID_CMITime, 0, {"CMISetTime"}, {"0"}},
        {SVID_CMILoggedOut, 1, {"CMISetLoggedOut"}, {}},
        {SVID_CMIReadComplete, 1, {"CMIReadComplete"}, {}},
        {SVID_CMIReadComplete, 0, {}, {}},
    };
    for (const WriteCase& c : cases) {
        assign(c.id, int_value(c.value));
        EXPECT_EQ(bridge().calls.size(), c.calls.size()) << c.id << " := " << c.value;
        // The argument is compared before called() empties the record. The second condition keeps
        // a missing call from being indexed; the size check above has already reported it.
        if (!c.args.empty() && !bridge().calls.empty()) {
            EXPECT_EQ(bridge().calls[0].texts, c.args) << c.id;
        }
        EXPECT_EQ(called(), c.calls) << c.id << " := " << c.value;
    }
    // Both assignments are made before looking, so the record must hold two calls in the order of
    // assignment. It starts empty because the loop ended with called().
    assign(SVID_CMIData, text_value("bookmark 7"));
    assign(SVID_CMIStatus, text_value("passed"));
    ASSERT_EQ(bridge().calls.size(), 2u);
    EXPECT_EQ(bridge().calls[0].method, "CMISetData");
    EXPECT_EQ(bridge().calls[0].texts, std::vector<std::string>{"bookmark 7"});
    EXPECT_EQ(bridge().calls[1].method, "CMISetStatus");
    EXPECT_EQ(bridge().calls[1].texts, std::vector<std::string>{"passed"});
}

// CMITimedOut := 1 calls operation 43, and the store keeps the value.
TEST_F(CmiVariables, StoredFlagsKeepTheValueAssigned) {
    assign(SVID_CMITimedOut, int_value(1));
    EXPECT_EQ(called(), std::vector<std::string>{"CMISetTimedOut"});
    // The value comes back without a call to the plug-in, as the next check shows.
    EXPECT_EQ(take_text(read(SVID_CMITimedOut)), "1");
    EXPECT_TRUE(called().empty());
    // Clearing the flag calls no operation, but the store must still change, or the read below
    // would give the old 1.
    assign(SVID_CMITimedOut, int_value(0));
    EXPECT_TRUE(called().empty());
    EXPECT_EQ(take_text(read(SVID_CMITimedOut)), "0");
}

// Through the variable store, as an expression reads them.
TEST_F(CmiVariables, ReadThroughTheVariableStore) {
    ScriptValue v;
    // Reading through the store for icon 1 must end in the same single operation as the direct
    // reads above, with the same text.
    exvar_get_value(id(1), SVID_CMICourseID, 0, &v);
    EXPECT_EQ(text_of(&v), "C-101");
    EXPECT_EQ(called(), std::vector<std::string>{"CMIGetCourseID"});
}

}  // namespace
}  // namespace cmitest
