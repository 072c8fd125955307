// Jumps and calls: the plan of operations a jump queues, call frames
// across jumps, and Framework panes run on the way.
#include "kernfix.h"
#include "flow/exkint.h"

namespace kerntest {
namespace {

// Brings the kernel to a known icon in a small tree, changes its course, and compares the traced
// operations, current icon, call frames and variables with fixed expectations. Tests that check a
// plan clear trace() just before the jump and read ops() before run(), because the trace keeps
// growing and ops() returns whatever it holds. The calculations are picked so that the final n
// (variable 1) and m (variable 2) tell which icons ran and in what order. Where a Framework or
// Interaction takes part, recording() stands in for its executor, and the answers set in rec()
// steer the kernel.
class Jump : public KernelTest {
protected:
    // Steps until `icon` has been entered and its work not yet started.
    void step_to(uint16_t icon) {
        // The check comes before the step, so an icon already entered costs no step. After 100
        // steps FAIL() returns from this helper only; the test itself goes on with the failure
        // recorded.
        for (int i = 0; i < 100; ++i) {
            if (exk_get_current_icon() == id(icon) && exk_get_state() == EXK_ST_ENTERED) return;
            exk_step();
        }
        FAIL() << "never reached " << icon;
    }
    std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (const std::string& l : lines("op ")) {
            // lines() has stripped leading blanks, so the operation number starts at offset 3, and
            // stoi stops at the first character after its digits.
            int op = std::stoi(l.substr(3));
            uint32_t icon = static_cast<uint32_t>(std::stoul(l.substr(l.find("icon ") + 5), nullptr, 16));
            // The low 16 bits are the icon number, so operation 10 on an id ending in hex 0003
            // becomes "10:3".
            out.push_back(std::to_string(op) + ":" + std::to_string(icon & 0xFFFF));
        }
        return out;
    }
};

TEST_F(Jump, ToTheNextSiblingLeavesOneAndEntersTheOther) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := n + 1");
    calc(t, 3, 1, "m := 5");
    calc(t, 4, 1, "n := n + 100");
    start(t);
    step_to(2);
    trace().clear();
    exk_jump_to_icon(id(3), 0);
    EXPECT_EQ(ops(), (std::vector<std::string>{"2:2", "1:1", "10:3"}));
    EXPECT_EQ(exk_get_current_icon(), id(3));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);
    EXPECT_EQ(exq_count(), 0);
    run();
    // 101 is 1 from icon 2 plus 100 from icon 4: icon 2's calculation counts once although the
    // jump leaves it.
    EXPECT_EQ(var(1), 101);
    EXPECT_EQ(var(2), 5);
}

TEST_F(Jump, OutOfACalledResponseDropsItsFrame) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    t.add(3, kInteraction, 1, 2, "Ask");
    tk::TreeIcon& response = calc(t, 4, 3, "m := 1");
    response.response = 1;
    response.response_part = {3};
    calc(t, 5, 1, "n := n + 20");
    start(t);
    exk_set_executor(kInteraction, recording);
    step_to(2);
    exk_call_icon(id(4), 1);
    EXPECT_EQ(exk_get_call_depth(), 1);
    EXPECT_EQ(exk_called_from(id(4)), id(2));
    EXPECT_EQ(exk_is_called(id(4)), 1);
    EXPECT_EQ(exk_get_current_icon(), id(4));
    exk_step();   // enter the response
    trace().clear();
    exk_jump_to_icon(id(5), EXK_GOTO_ERASE);
    // The called response 4 is dealt with first, then its caller 2 and the map, and icon 5 comes
    // last. A frame left behind would still point at icon 2.
    EXPECT_EQ(ops(), (std::vector<std::string>{"2:4", "9:3", "7:4", "2:2", "1:1", "10:5"}));
    EXPECT_EQ(exk_get_call_depth(), 0);
    // Starts nonzero so that the 0 checked below must have been written by exk_get_frame().
    NodeId called = 1;
    EXPECT_EQ(exk_get_frame(0, &called), 0u);
    EXPECT_EQ(called, 0u);
    run();
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 21);
}

TEST_F(Jump, FromPageToPageWhileCalledReplacesTheCalledIcon) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    t.add(3, kFramework, 1, 2, "Book");
    calc(t, 4, 3, "m := 4");
    calc(t, 5, 3, "m := 5");
    start(t);
    exk_set_executor(kFramework, recording);
    step_to(2);
    exk_call_icon(id(4), 1);
    exk_step();
    trace().clear();
    exk_jump_to_icon(id(5), 0);
    // No operation names icon 2: the caller stays in place, and only the called side of the frame
    // changes from 4 to 5.
    EXPECT_EQ(ops(), (std::vector<std::string>{"2:4", "8:4", "4:3", "1:3", "10:5"}));
    EXPECT_EQ(exk_get_call_depth(), 1);
    NodeId called = 0;
    EXPECT_EQ(exk_get_frame(0, &called), id(2));
    EXPECT_EQ(called, id(5));
    EXPECT_EQ(exk_called_from(id(5)), id(2));
    EXPECT_EQ(exk_get_current_icon(), id(5));
    // Returning from the replaced call goes back to where it was made.
    EXPECT_EQ(exk_return_from_call(id(4)), 0);
    EXPECT_EQ(exk_return_from_call(id(5)), 1);
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_call_depth(), 0);
}

// The entry pane of a Framework that is not running runs first; its last
// icon's code-13 answer 2 carries out the rest of the plan.
TEST_F(Jump, IntoAPageOfAFrameworkNotRunningRunsItsEntryPaneFirst) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    t.add(3, kFramework, 1, 2, "Book");
    calc(t, 4, 3, "n := n + 10", 3);   // entry pane
    calc(t, 5, 3, "m := n");
    calc(t, 6, 3, "m := n + 100");
    start(t);
    exk_set_executor(kFramework, recording);
    rec().answer_by_code[EXK_PANE_DONE] = 2;
    step_to(2);
    trace().clear();
    exk_jump_to_icon(id(6), 0);
    EXPECT_EQ(ops(), (std::vector<std::string>{"2:2", "1:1", "4:3", "6:0", "3:3"}));
    EXPECT_EQ(exk_get_current_icon(), id(4));
    EXPECT_EQ(exk_get_nav_to(), static_cast<int32_t>(id(6)));
    EXPECT_EQ(exk_get_navigating(), 1);
    EXPECT_EQ(exq_count(), 3);   // the rest waits for the pane
    run();
    EXPECT_EQ(var(1), 11);
    // The entry pane turns n from 1 into 11 before page 6 adds 100. Without the pane m would be
    // 101.
    EXPECT_EQ(var(2), 111);
    EXPECT_EQ(exk_get_nav_to(), 0);
    std::vector<std::string> fw(rec().seen.begin(), rec().seen.begin() + 3);
    EXPECT_EQ(fw, (std::vector<std::string>{"13 3 4", "5 3 0", "3 3 6"}));
    EXPECT_TRUE(exk_flow_ended());
}

TEST_F(Jump, UnknownOperationsAndVanishedIconsAreSkipped) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    start(t);
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    auto entry = [](int32_t op, uint32_t icon, int32_t value) {
        // An entry is 18 bytes: operation, icon and value as little-endian 32-bit numbers at
        // offsets 0, 4 and 8, with the rest left zero.
        std::vector<uint8_t> e(18, 0);
        for (int k = 0; k < 4; ++k) {
            e[k] = static_cast<uint8_t>(op >> (8 * k));
            e[4 + k] = static_cast<uint8_t>(icon >> (8 * k));
            e[8 + k] = static_cast<uint8_t>(value >> (8 * k));
        }
        return e;
    };
    ASSERT_EQ(exq_push(entry(99, id(2), 0).data()), 1);
    ASSERT_EQ(exq_push(entry(10, id(77), 0).data()), 1);
    // The low half is the existing icon number 2, but the high half differs from the ids that id()
    // makes, so the number alone must not be enough to match.
    ASSERT_EQ(exq_push(entry(13, 0x00990002, 0).data()), 1);
    ASSERT_EQ(exq_push(entry(10, id(2), 42).data()), 1);
    ASSERT_EQ(exq_push(entry(10, id(2), 1).data()), 1);
    exk_run_queue();
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_LEAVE);
}

TEST_F(Jump, ExitFrameworkRunsTheExitPaneThenLeaves) {
    tk::IconTree t = tree();
    t.add(2, kFramework, 1, 2, "Book");
    calc(t, 3, 2, "n := n + 1", 4);   // exit pane
    calc(t, 4, 2, "m := 4");
    calc(t, 5, 1, "n := n * 10");
    start(t);
    exk_set_executor(kFramework, recording);
    // An action takes precedence over the answer tables in recording(). It sends the Framework
    // straight to page 4 when it starts, and returns 0 itself.
    rec().action[{EXK_START, 2}] = [](KernelMessage* m) {
        exk_enter_child(static_cast<NodeId>(m->icon), id(4), EXK_GOTO_CALL);
        return 0;
    };
    rec().answer_by_code[EXK_BRANCH_DONE] = 3;   // a page stops the flow
    rec().answer_by_code[EXK_PANE_DONE] = 2;
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(var(2), 4);
    exk_exit_framework(id(2));
    run();
    EXPECT_TRUE(exk_flow_ended());
    // The exit pane makes n 1 and icon 5 multiplies it to 10. Skipping the pane would give 0, and
    // running it after icon 5 would give 1.
    EXPECT_EQ(var(1), 10);
}

// Calling a page runs its Framework's entry pane first, then calls the
// page from where the run was; returning comes back there.
TEST_F(Jump, CallingAPageRunsTheEntryPaneThenCallsThePage) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    t.add(3, kFramework, 1, 2, "Book");
    calc(t, 4, 3, "n := n + 10", 3);   // entry pane
    calc(t, 5, 3, "m := 5");
    calc(t, 6, 3, "m := n");
    start(t);
    exk_set_executor(kFramework, recording);
    rec().answer_by_code[EXK_PANE_DONE] = 2;
    rec().answer_by_code[EXK_BRANCH_DONE] = 3;
    step_to(2);
    exk_call_page(id(6));
    EXPECT_EQ(exk_get_current_icon(), id(4));
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    // Page 6 copies n after the entry pane has raised it from 1 to 11, so 11 shows that the pane
    // ran before the page.
    EXPECT_EQ(var(2), 11);
    EXPECT_EQ(exk_get_call_depth(), 1);
    EXPECT_EQ(exk_called_from(id(6)), id(2));
    EXPECT_EQ(exk_return_from_call(id(6)), 1);
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
    run();
    EXPECT_TRUE(exk_flow_ended());
}

}  // namespace
}  // namespace kerntest
