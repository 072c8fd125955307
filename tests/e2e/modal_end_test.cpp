// A session ended while the player waits in a modal loop of its own -- a
// pull-down menu open, an alert up, a message box up -- ends at once and
// saves like every other ending: the window closed (WM_CLOSE, Alt+F4),
// the signals that end a process, the host ending the channel and the
// host killed.  The next session resumes with exactly the work the flow
// had done before the loop began.  The harness's counts are printed.
#include <cstdio>

#include "flow/exdecis.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/waitpiece.h"
#include "tests/common/killrun.h"
#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace modal_end_t {

enum class Modal { Menu, Alert, Box };

const char* modal_name(Modal m) { return m == Modal::Menu ? "menu" : m == Modal::Alert ? "alert" : "message box"; }

const std::vector<tk::PieceVariable> kVars = {{"n", 0}, {"b", 0}};

// A Decision adds 1 to n forty times (icon 8), then icon 9 holds the run
// in its loop: a Wait icon that only a click ends (the script opens the
// File menu over it), an alert (tracking without its plug-in: alert 274)
// or a message box of the piece's own.  A last Wait follows.
std::vector<uint8_t> held_piece(Modal m) {
    tk::PieceOptions o;
    o.title = "Held";
    o.menu_bar = true;
    tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
    tk::tk_add_decision(t, 7, 1, {.repeat = 5, .branch = 0}, "Loop")
        .attrs.push_back(tk::tk_attr_bytes(EXDECIS_EXPR_UNTIL, tk::tk_compile("n >= 40", kVars, 0)));
    tk::tk_add_calc(t, 8, 7, "Add", tk::tk_compile("n := n + 1", kVars));
    tk::WaitSettings click_only;
    click_only.click = true;
    if (m == Modal::Menu) tk::tk_add_wait(t, 9, 1, click_only, "Idle");
    if (m == Modal::Alert) tk::tk_add_calc(t, 9, 1, "Alert", tk::tk_compile("b := CMIGetScore()", kVars));
    if (m == Modal::Box)
        tk::tk_add_calc(t, 9, 1, "Box", tk::tk_compile("b := SystemMessageBox(0, \"Hold on\", \"Note\", 0)", kVars));
    tk::tk_add_wait(t, 10, 1, click_only, "After");
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

// The player's input: the File menu opened from the keys when the run
// waits, then "snap up" in the trace once the loop holds the run (the
// harness waits for it), then the learner's close when the plan is one,
// and a long wait that keeps an alert or a box up for the script.
std::string held_script(Modal m, const char* close_line) {
    std::string s = m == Modal::Menu ? "key Alt\nkey Down\n" : "";
    s += "snap up\n";
    if (close_line) s += std::string(close_line) + "\n";
    return s + "wait 600000\n";
}

struct Counts {
    int runs = 0, saved = 0, lost = 0;
};

class ModalEnd : public EndToEndTest {
public:
    std::string shots;
    Counts counts;

    void SetUp() override {
        EndToEndTest::SetUp();
        shots = root + "/shots";
        std::filesystem::create_directories(shots);
        ::setenv("L6_SNAPSHOT_DIR", shots.c_str(), 1);
    }
    void TearDown() override {
        std::printf("modal ends: %d runs, %d saved, %d lost\n", counts.runs, counts.saved, counts.lost);
        ::unsetenv("L6_SNAPSHOT_DIR");
        ::unsetenv("L6_INPUT_SCRIPT");
        EndToEndTest::TearDown();
    }

    // One session held in `m` and ended the plan's way; then what the next
    // session finds.  `close_line` is the script's close, for a close.
    void end_held(Modal m, killrun::EndWay way, const char* close_line = nullptr) {
        SCOPED_TRACE(std::string(killrun::way_name(way)) + (close_line ? std::string(" (") + close_line + ")" : "") +
                     " during a " + modal_name(m));
        std::vector<uint8_t> bytes = held_piece(m);
        const std::string piece = served + "/held.l6r", trace = root + "/held.trace";
        write_bytes(piece, bytes);
        write_bytes(root + "/data/drive_c/HELD.L6R", bytes);
        std::filesystem::remove(saves("held.rec"));
        const std::string script = root + "/held.script";
        std::ofstream(script, std::ios::trunc) << held_script(m, close_line);
        ::setenv("L6_INPUT_SCRIPT", script.c_str(), 1);
        killrun::Plan plan{way, 0};
        plan.mark = "snap up";
        ++counts.runs;
        killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace, plan);
        ::unsetenv("L6_INPUT_SCRIPT");
        const std::string text = read_text(trace);
        bool held = m != Modal::Alert || text.find("alert 274") != std::string::npos;
        EXPECT_TRUE(out.started);
        EXPECT_TRUE(out.reached && held) << "the loop never held the run:\n" << text;
        EXPECT_TRUE(out.exited) << "the player was still in its loop 30 s after the end";
        EXPECT_EQ(out.exit_code, 0);
        const int added = killrun::count_lines(text, "state 0 icon 00010008");
        Resumed later = resume_in_process("C:\\HELD.L6R", "C:\\SAVES\\held.rec", 2);
        EXPECT_EQ(later.rc, 0) << "a record was saved";
        EXPECT_EQ(added, 40);
        bool saved = out.exited && out.exit_code == 0 && later.rc == 0 && !later.values.empty() &&
                     later.values[0] == added;
        EXPECT_TRUE(saved) << "the work done before the loop was kept";
        ++(saved ? counts.saved : counts.lost);
    }
};

TEST_F(ModalEnd, EveryEndingDuringAMenuAnAlertOrABoxEndsTheRunSaved) {
    using W = killrun::EndWay;
    for (Modal m : {Modal::Menu, Modal::Alert, Modal::Box}) {
        end_held(m, W::Closes, "close");
        end_held(m, W::SigTerm);
        end_held(m, W::HostCloses);
        end_held(m, W::HostKilled);
    }
    // Alt+F4 over the open menu closes the window as anywhere else.
    end_held(Modal::Menu, W::Closes, "key Alt+F4");
    EXPECT_EQ(counts.lost, 0);
}

}  // namespace modal_end_t
}  // namespace e2e
