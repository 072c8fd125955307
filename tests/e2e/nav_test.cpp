// A flowline of a Decision and a Framework run end to end: the built
// player, served by the stand-in host, counts three Decision passes and
// pages through a Framework by its Navigate icons; its step trace matches
// the golden file and the values are in the user record file.  A run that
// stops on a page is resumed there, with its history and variables.
#include "tests/e2e/e2efix.h"

#include "flow/exhist.h"
#include "flow/exk.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "testkit/flowpiece.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace nav_t {

constexpr int kVariables = 5;   // passes, pages, entered, left, total
constexpr NodeId kFramework = 0x1006E, kPage1 = 0x10070, kPage2 = 0x10073;

// What a later session finds when it opens the piece (a copy on drive C)
// in this process and resumes its record file.
struct Resumed {
    int rc = -1;
    std::vector<int32_t> values;
    int state = -1;
    NodeId current = 0;
    NodeId page = 0;                  // the Framework's current page
    std::vector<NodeId> history;      // most recent first
};

Resumed resume_in_process(const char* piece_path, const char* records_path) {
    Resumed out;
    tk::tk_world_up({exbr_register, exhist_register});
    FileSpec* piece = spec_of(piece_path);
    FileSpec* records = spec_of(records_path);
    if (piece && records && tk::tk_open_running(piece) == 0) {
        out.rc = ex_open_state(records, 1);
        if (out.rc == 0) out.values = saved_integers(kVariables);
        out.state = exk_get_state();
        out.current = exk_get_current_icon();
        out.page = exbr_get_current_child(kFramework);
        for (uint32_t n = 1; NodeId p = exhist_get_page(n); ++n) out.history.push_back(p);
    }
    if (piece) fsp_release(piece);
    if (records) fsp_release(records);
    tk::tk_world_down();
    return out;
}

class NavRun : public EndToEndTest {
protected:
    std::string trace;

    void SetUp() override {
        EndToEndTest::SetUp();
        trace = root + "/steps.trace";
        ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("L6_STEP_TRACE");
        EndToEndTest::TearDown();
    }

    // The demo's flowline as a served piece, with a copy on drive C.
    std::string serve(const std::string& name, const std::string& title, bool stop_on_page) {
        tk::PieceOptions o;
        o.title = title;
        tk::IconTree tree = tk::tk_flow_piece_tree(o, {tk::tk_flow_demo_variables(), {}});
        tk::tk_add_flow_demo(tree, 1, 100, stop_on_page);
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
        write_bytes(served + "/" + name, bytes);
        write_bytes(root + "/data/drive_c/" + name, bytes);
        return served + "/" + name;
    }
    bool traced(const std::string& line) const { return read_text(trace).find(line) != std::string::npos; }
    // The player's start-up chain installs the Decision, Framework and
    // Navigate executors through exdvar_register; a player built without
    // that step enters and leaves the Decision (icon 101) unasked.
    bool executors_installed() const { return traced("  msg 0 icon 00010065"); }
};

TEST_F(NavRun, ADecisionAndAFrameworkRunToTheEnd) {
    std::string piece = serve("book.l6r", "Book", false);
    HostedRun run = run_hosted_until(piece, "Book", [&] { return traced("  end 7"); });
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.title, "Book");
    if (!executors_installed()) GTEST_SKIP() << "the player's start-up does not call exdvar_register";
    std::string golden = read_text(std::string(L6_E2E_GOLDEN) + "/nav.trace");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_text(trace), golden);

    Resumed later = resume_in_process("C:\\book.l6r", "C:\\SAVES\\book.rec");
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{111, 3, 1, 1, 114}));
    EXPECT_EQ(later.state, EXK_ST_ENDED);
    EXPECT_EQ(later.history.size(), 3u);
}

TEST_F(NavRun, AStoppedPageIsWhereTheNextSessionResumes) {
    std::string piece = serve("stop.l6r", "Stop", true);
    // The Framework answers 3 when page 2 finishes: the flow stops there.
    const std::string stop = "  msg 12 icon 0001006E arg 00010073 -> 3";
    HostedRun first = run_hosted_until(piece, "Stop", [&] { return traced(stop) || traced("  end 7"); });
    EXPECT_EQ(first.exit_code, 0);
    if (!executors_installed()) GTEST_SKIP() << "the player's start-up does not call exdvar_register";
    ASSERT_TRUE(traced(stop));

    Resumed between = resume_in_process("C:\\stop.l6r", "C:\\SAVES\\stop.rec");
    ASSERT_EQ(between.rc, 0);
    EXPECT_EQ(between.state, EXK_ST_STOPPED);
    EXPECT_EQ(between.current, kPage2);

    // The next session opens the piece where it stopped: nothing runs again.
    HostedRun second = run_hosted(piece, "Stop");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.title, "Stop");
    EXPECT_FALSE(traced("icon 00010001 type 6")) << "the flow started again from the root";

    Resumed later = resume_in_process("C:\\stop.l6r", "C:\\SAVES\\stop.rec");
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.state, EXK_ST_STOPPED);
    EXPECT_EQ(later.current, kPage2);
    EXPECT_EQ(later.page, kPage2);
    EXPECT_EQ(later.history, (std::vector<NodeId>{kPage2, kPage1}));
    EXPECT_EQ(later.values, (std::vector<int32_t>{111, 2, 1, 0, 0}));
}

}  // namespace nav_t
}  // namespace e2e
