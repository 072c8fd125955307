// Reading system variables: constants and the modules that answer now,
// the icon each kind of variable is read for (with and without an at-sign
// icon), and the location variables under both trust words.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "../../store/nodedb/nd_fixture.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "script/exbr.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "shell/intl.h"
#include "shell/msg.h"
#include "shell/wnd.h"
#include "store/experm.h"
#include "store/exrec.h"

namespace {

using l6test::NodeDbTest;

// Gives each test its own runtime directory, a headless 640 by 480 screen, a freshly built
// variable table and the sample tree open as file 1.
class SvRead : public NodeDbTest {
protected:
    // The runtime directory goes into the environment before the base class sets up its node
    // database. The table and the tree come last, because the tests read variables about icons in
    // that tree.
    void SetUp() override {
        char tmpl[] = "/tmp/l6svreadXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        wnd_registry_init();
        NodeDbTest::SetUp();
        ASSERT_EQ(sysvar_init_table(), 1);
        tree_ = l6test::sample_tree();
        ASSERT_EQ(open_tree(tree_), 0);
    }
    // The clock goes back to real time here because tests that switch to a fake clock leave it
    // running. Without this, later tests in the same process would see frozen time.
    void TearDown() override {
        sysvar_free_table();
        NodeDbTest::TearDown();
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        pf::clock_use_real();
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // The value read, as text for strings and numbers alike.
    static std::string read(int id, NodeId scope = 0, NodeId at = 0) {
        ScriptValue v;
        // The argument order differs from this helper's: scope comes first, then the variable id,
        // then the at-sign icon. Both icons default to 0, meaning none.
        sysvar_get_value(scope, id, at, &v);
        // The text is copied out before the value is freed, so the result does not depend on the
        // value's storage.
        std::string s = describe(v);
        ev_value_free(&v);
        return s;
    }
    // Puts a type letter before the value, so an integer 0 ("i0"), a real 0 ("r0.000000") and an
    // empty string ("s") can't be taken for one another. Reals show six decimals, as
    // std::to_string prints them.
    static std::string describe(const ScriptValue& v) {
        switch (ev_type(&v)) {
            case EV_INT: return "i" + std::to_string(ev_get_int(&v));
            case EV_REAL: return "r" + std::to_string(ev_get_real(&v));
            case EV_STRING: {
                // The locked text is copied into the std::string first, since the pointer must not
                // be used after the unlock.
                std::string s = "s" + std::string(exvar_lock_text(&v));
                exvar_unlock_text(&v);
                return s;
            }
            default: return "t" + std::to_string(ev_type(&v)) + (ev_value_is_empty(&v) ? " empty" : "");
        }
    }
    std::string dir_;
    tk::IconTree tree_;
};

// The expected value is written in the form describe() gives, type letter included.
struct ReadCase {
    int id;
    const char* value;
};

TEST_F(SvRead, ConstantsAndPreShapedValues) {
    // All are read without scope or at-sign icon. The last two ids lie just below and just above
    // the table's range, 8193 to 8446, and read as integer 0 like the nameless 8263.
    const ReadCase cases[] = {
        {SVID_e, "r2.718282"},
        {SVID_Tab, "s\t"},
        {SVID_Return, "s\r"},
        {SVID_Machine, "i3"},
        {SVID_OSNumber, "i3"},
        {SVID_MachineName, "sIBM-PC or compatible"},
        {SVID_OSName, "sMicrosoft Windows"},
        {SVID_AppType, "i2"},
        {SVID_AppTypeName, "s32-bit"},
        {SVID_NetConnected, "i1"},
        {SVID_GlobalTempo, "r15.000000"},    // nothing assigned
        {SVID_JudgeString, "s"},             // stored string, nothing stored
        {SVID_TotalScore, "r0.000000"},
        {SVID_IOStatus, "i0"},
        {SVID_EventQueue, "s"},
        {8263, "i0"},
        {8192, "i0"},
        {8447, "i0"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(read(c.id), c.value);
    }
    // Pi is read without the helper, whose six decimals would hide most of its digits. The
    // comparison is exact, so the value must be the very double of this ten-decimal literal, and
    // its text form must show all ten decimals.
    ScriptValue pi;
    sysvar_get_value(0, SVID_Pi, 0, &pi);
    EXPECT_EQ(ev_get_real(&pi), 3.1415926536);
    ev_value_convert(&pi, EV_STRING);
    EXPECT_EQ(describe(pi), "s3.1415926536");
    ev_value_free(&pi);
}

TEST_F(SvRead, ClockScreenAndCursor) {
    // The fake clock counts milliseconds, so 123456 reads as 123.456 seconds. Advancing by 1544
    // makes 125000, which reads as 125 seconds.
    pf::clock_use_fake(123456);
    EXPECT_EQ(read(SVID_SystemSeconds), "r123.456000");
    pf::clock_advance(1544);
    EXPECT_EQ(read(SVID_SystemSeconds), "r125.000000");
    ASSERT_TRUE(pf::SetCursorPos(17, 23));
    EXPECT_EQ(read(SVID_CursorX), "i17");
    EXPECT_EQ(read(SVID_CursorY), "i23");
    // The expected width comes from the same metric the platform reports, so the check holds for
    // whatever size the backend was given.
    EXPECT_EQ(read(SVID_ScreenWidth), "i" + std::to_string(pf::GetSystemMetrics(pf::SM_CXSCREEN)));
    EXPECT_EQ(read(SVID_ShiftDown), "i0");
    EXPECT_EQ(read(SVID_MouseDown), "i0");
    std::string year = read(SVID_Year);
    // substr(1) drops the type letter before the number is parsed. A lower bound keeps the check
    // independent of the day the test runs.
    EXPECT_GE(std::stoi(year.substr(1)), 2000);
    std::string month = read(SVID_MonthName);
    // An empty month name would come back as the letter "s" alone, with size 1.
    EXPECT_GT(month.size(), 1u);
}

// A fresh session started at tick 1000, read 2 h 5 min 30 s later.
TEST_F(SvRead, SessionTimes) {
    // Starting at 1000 instead of 0 tells elapsed time from the raw tick: a variable that used the
    // tick itself would read 7531 seconds, not 7530.
    pf::clock_use_fake(1000);
    ModuleStateMessage m;
    m.operation = EXOP_INIT;
    m.fresh_start = 1;
    ASSERT_EQ(experm_state(&m), 0);
    pf::clock_advance((2 * 3600 + 5 * 60 + 30) * 1000);
    // The advance is 7200 + 300 + 30 = 7530 seconds. As hours that is 7530 / 3600 = 2.091667, and
    // the h:mm text drops the 30 seconds. Totals equal the session's values because a fresh start
    // makes this the first session.
    const ReadCase cases[] = {
        {SVID_Sessions, "i1"},
        {SVID_SessionTime, "s2:05"},
        {SVID_TotalTime, "s2:05"},
        {SVID_SessionHours, "r2.091667"},
        {SVID_TotalHours, "r2.091667"},
        {SVID_ClickSeconds, "r7530.000000"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(read(c.id), c.value);
    }
    ScriptValue v;
    sysvar_get_value(0, SVID_ElapsedDays, 0, &v);
    // Only the range is checked: after a fresh start, less than one day can have gone by.
    EXPECT_GE(ev_get_real(&v), 0.0);
    EXPECT_LT(ev_get_real(&v), 1.0);
    char date[64];
    // The expected text goes through the shell's own short-date formatter, so neither the regional
    // settings nor today's date matters.
    intl_format_short_date(date, sizeof date, experm_get_record().first_date);
    EXPECT_EQ(read(SVID_FirstDate), std::string("s") + date);
}

// Several rows read the same variable with different icons, so the text in what, not the id,
// identifies a failing row.
struct IconCase {
    const char* what;
    int id;
    uint16_t scope, at;   // icon numbers in file 1; 0 = none
    const char* value;
};

// Tree: 1 Map; 7 Display "Intro"; 8 Interaction "Quiz" with responses 9
// "Right" (type 3) and 10 "Wrong" (type 1); 11 Framework "Frame" with two
// pages; 16 Decision "Choose" with path 17 "Pause"; 300 Sound "Far".
TEST_F(SvRead, IconKindsWithAndWithoutAtSign) {
    // Icon numbers read back with the file in the upper 16 bits: icon 7 of file 1 is 65536 + 7 =
    // 65543. Many refusals also read as "i0", so a row expecting 0 tells something only beside its
    // neighbour that expects another value.
    const IconCase cases[] = {
        {"any icon: the scope", SVID_IconID, 7, 0, "i65543"},
        {"any icon: the at-sign icon", SVID_IconID, 7, 8, "i65544"},
        {"any icon: invalid at-sign icon", SVID_IconID, 7, 999, "i0"},
        {"any icon: no scope", SVID_IconID, 0, 0, "i0"},
        {"any icon: title", SVID_IconTitle, 11, 0, "sFrame"},
        {"any icon: other chunk", SVID_IconTitle, 7, 300, "sFar"},
        {"any icon: unresolved string", SVID_IconTitle, 0, 0, "s"},
        {"unnamed any-icon variable", 8374, 16, 0, "i65552"},
        {"interaction: at an interaction", SVID_ChoiceCount, 0, 8, "i2"},
        {"interaction: at a display", SVID_ChoiceCount, 0, 7, "i0"},
        {"interaction: needs the current one", SVID_ChoiceCount, 8, 0, "i0"},
        {"response: scope is a response", SVID_ResponseType, 9, 0, "i2"},
        {"response: scope is another response", SVID_ResponseType, 10, 0, "i0"},
        {"response: scope is no response", SVID_ResponseType, 7, 0, "i0"},
        {"response: at a response", SVID_ChoiceNumber, 0, 10, "i2"},
        {"response: ChoiceNumber ignores the scope", SVID_ChoiceNumber, 10, 0, "i0"},
        {"response: at an interaction needs its current one", SVID_ChoiceNumber, 0, 8, "i0"},
        {"response: MatchedIconTitle at a response", SVID_MatchedIconTitle, 0, 9, "sRight"},
        {"response: MatchedIconTitle ignores the scope", SVID_MatchedIconTitle, 9, 0, "s"},
        {"path: at a path", SVID_PathSelected, 0, 17, "i1"},
        {"path: at the decision needs its current one", SVID_PathSelected, 0, 16, "i0"},
        {"framework: at a framework", SVID_PageCount, 0, 11, "i2"},
        {"framework: at an interaction", SVID_PageCount, 0, 8, "i0"},
        {"executing icon: needs the kernel", SVID_ExecutingIconID, 7, 0, "i0"},
        {"executing icon: at-sign", SVID_ExecutingIconID, 7, 8, "i65544"},
        {"knowledge object: not one", SVID_KnowledgeObjectID, 7, 7, "s"},
        {"optional icon: reads on without one", SVID_EventLastMatched, 0, 0, "s"},
        {"no icon taken: at-sign ignored", SVID_Machine, 7, 999, "i3"},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A 0 is passed on as it is, because id() would add the file number and turn "no icon"
        // into an icon id.
        EXPECT_EQ(read(c.id, c.scope ? id(c.scope) : 0, c.at ? id(c.at) : 0), c.value);
    }
}

// Modules that keep a variable answer before the stored value, resolve
// the kinds they know from the scope and take assignments.
TEST_F(SvRead, OwnersAnswerFirst) {
    // These are static so that the lambdas below can reach them without captures.
    static NodeId executing = 0;
    static int written = 0;
    executing = id(8);
    SysvarOwner owner;
    // Returning 1 claims the read and uses the value put in out. Returning 0 passes it on, so
    // variables other than PageCount keep their usual answer.
    owner.read = [](int vid, NodeId, ScriptValue* out) {
        if (vid != SVID_PageCount) return 0;
        ev_value_set_int(42, out);
        return 1;
    };
    // The sign of written records whether the assigned value arrived as an integer.
    owner.write = [](int vid, NodeId, const ScriptValue* v) {
        if (vid != SVID_Resume) return 0;
        written = ev_type(v) == EV_INT ? 1 : -1;
        return 1;
    };
    // Only the executing kind is resolved. For other kinds the 0 leaves the normal choice of icon
    // in place, which is why IconID below still gives its scope, icon 7.
    owner.resolve = [](int kind, int, NodeId) { return kind == SVK_EXECUTING ? executing : NodeId{0}; };
    ASSERT_EQ(sysvar_add_owner(&owner), 0);
    // Adding the same owner twice succeeds and must not register it twice: the single removal
    // below is enough to bring the old answers back.
    ASSERT_EQ(sysvar_add_owner(&owner), 0);
    // Icon 11 has two pages, so 42 can only come from the owner.
    EXPECT_EQ(read(SVID_PageCount, 0, id(11)), "i42");
    EXPECT_EQ(read(SVID_ExecutingIconID, id(7)), "i65544");
    EXPECT_EQ(read(SVID_IconID, id(7)), "i65543");
    ScriptValue v;
    ev_value_set_int(1, &v);
    sysvar_set_value(0, SVID_Resume, 0, &v);
    EXPECT_EQ(written, 1);
    sysvar_remove_owner(&owner);
    // With the owner gone, PageCount counts the framework's pages again and the executing icon can
    // no longer be resolved.
    EXPECT_EQ(read(SVID_PageCount, 0, id(11)), "i2");
    EXPECT_EQ(read(SVID_ExecutingIconID, id(7)), "i0");
}

// An at-sign interaction gives its current response and an at-sign
// decision its current path, as the runtime records keep them.
TEST_F(SvRead, AtSignContainersGiveTheirCurrentChild) {
    ASSERT_EQ(exrec_open(nullptr, 0), 0);   // a record file in memory
    uint8_t state[EXBR_STATE_SIZE] = {};
    ModuleStateMessage m;
    m.operation = EXOP_INIT;
    m.state = state;
    m.fresh_start = 1;
    ASSERT_EQ(exbr_state(&m), 0);
    SysvarOwner records;
    // Only this hook is filled in, so the records supply current children and nothing else.
    records.current_child = exbr_get_current_child;
    ASSERT_EQ(sysvar_add_owner(&records), 0);
    EXPECT_EQ(read(SVID_ChoiceNumber, 0, id(8)), "i0") << "no response taken yet";
    // Icon 10 is the second response of interaction 8, so ChoiceNumber becomes 2. Icon 17 is the
    // first path of decision 16, so PathSelected becomes 1.
    exbr_set_current_child(id(8), id(10));
    exbr_set_current_child(id(16), id(17));
    EXPECT_EQ(read(SVID_ChoiceNumber, 0, id(8)), "i2");
    EXPECT_EQ(read(SVID_MatchedIconTitle, 0, id(8)), "sWrong");
    EXPECT_EQ(read(SVID_PathSelected, 0, id(16)), "i1");
    // Interaction 8 does have a current child by now, so the 0 shows that the container's kind is
    // checked too.
    EXPECT_EQ(read(SVID_PathSelected, 0, id(8)), "i0") << "an interaction has no path";
    // Teardown runs in the reverse order of setup: the owner goes first, so no read can ask the
    // runtime records once they are closed.
    sysvar_remove_owner(&records);
    m.operation = EXOP_CLOSE;
    exbr_state(&m);
    exrec_close();
}

// While a binding icon is set, an icon under icon 2 of its file (a
// library's icons) stands for it, with an at-sign icon and as the scope.
TEST_F(SvRead, LibraryIconsStandForTheBindingIcon) {
    // Icon 20 hangs under icon 2 and icon 21 beside it under icon 1, so only "Inside" is affected
    // by the binding icon.
    tk::IconTree lib;
    lib.add(1, l6test::kMap);
    lib.add(2, l6test::kMap, 1, 2, "Library");
    lib.add(20, l6test::kCalc, 2, 2, "Inside");
    lib.add(21, l6test::kCalc, 1, 2, "Beside");
    ASSERT_EQ(open_tree(lib, false, 2), 0);
    // With no binding icon set, the library icon answers for itself.
    EXPECT_EQ(read(SVID_IconTitle, 0, id(20, 2)), "sInside");
    exvar_set_binding_icon(id(8));
    EXPECT_EQ(read(SVID_IconTitle, 0, id(20, 2)), "sQuiz");
    // Here the library icon is the scope instead of the at-sign icon, and binding icon 8 answers
    // all the same: 65536 + 8 = 65544.
    EXPECT_EQ(read(SVID_IconID, id(20, 2)), "i65544");
    EXPECT_EQ(read(SVID_IconTitle, 0, id(21, 2)), "sBeside") << "not under icon 2";
    EXPECT_EQ(read(SVID_IconTitle, 0, id(7)), "sIntro");
    // The binding icon is not reset by TearDown, so it is cleared here to keep it from reaching
    // later tests.
    exvar_set_binding_icon(0);
    nd_close_file_and_store(2);
}

// The expected value and alert apply to trust mode 1 only. In mode 0 just the absence of an alert
// is checked.
struct TrustCase {
    int id;
    const char* value;
    const char* alerted;   // the variable the alert names, or null
};

TEST_F(SvRead, LocationVariablesInNonTrustingMode) {
    const TrustCase cases[] = {
        {SVID_DiskBytes, "i-1", "DiskBytes"},
        {SVID_RecordsLocation, "s", "RecordsLocation"},
        {SVID_OrigWorkingDirectory, "s", "OrigWorkingDirectory"},
        {SVID_SearchPath, "s", "SearchPath"},
        {SVID_FileLocation, "s", nullptr},
        {SVID_UserApplicationData, "s", nullptr},
    };
    // Mode 1 is the non-trusting one. Running 0 last also leaves that mode set for the tests that
    // follow.
    for (int trust : {1, 0}) {
        inet_test_set_trust_mode(trust);
        for (const TrustCase& c : cases) {
            SCOPED_TRACE(std::to_string(trust) + " " + std::to_string(c.id));
            // Alerts pile up across reads, so clearing them makes the count below belong to this
            // variable alone.
            pf::ui_clear_shown();
            std::string value = read(c.id);
            // In this mode the values depend on the machine, such as free disk space and paths, so
            // they are not compared.
            if (trust == 0) {
                EXPECT_TRUE(pf::ui_shown().empty());
                continue;
            }
            EXPECT_EQ(value, c.value);
            // These variables are withheld silently: the text is empty and no alert appears.
            if (!c.alerted) {
                EXPECT_TRUE(pf::ui_shown().empty());
                continue;
            }
            // This must be a fatal check, since the next line indexes the first alert.
            ASSERT_EQ(pf::ui_shown().size(), 1u);
            EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
                      std::string("Access to variable ") + c.alerted +
                          " not allowed in non-trusting mode.  To change security settings, hold down the "
                          "control key while opening this Lumora file.");
        }
    }
}

}  // namespace
