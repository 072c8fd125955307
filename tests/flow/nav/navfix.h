// A running testkit piece for the Decision, Framework and Navigate tests:
// declared user variables, a user record file whose state directory holds
// the per-icon flag block and the variable store, and icon expressions
// compiled against the open piece and put into its icons.
#pragma once
#include <string>
#include <vector>

#include "../../script/vars/vars_fixture.h"
#include "script/evp.h"
#include "script/exrand.h"
#include "testkit/flowpiece.h"

namespace navtest {

using l6test::int_initial;
using l6test::name_bytes;
using l6test::taglist;

constexpr int kFile = 1;
inline NodeId icon(uint16_t number) { return nd_make_id(kFile, number); }

// A scripted generator: the numbers it hands out, in order, then 0.
inline std::vector<int>& scripted() {
    static std::vector<int> numbers;
    return numbers;
}
inline int next_scripted() {
    auto& n = scripted();
    if (n.empty()) return 0;
    int v = n.front();
    n.erase(n.begin());
    return v;
}

class FlowPiece : public l6test::RecordsTest {
protected:
    FileSpec* records = nullptr;
    // User variables the piece declares, numbered from 1, all starting at 0
    // (none when the tree declares its own).
    std::vector<std::string> variables{"n", "seen", "limit"};

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(exvar_register(), 0);
        exrand_set_source(next_scripted);
        scripted().clear();
    }

    void TearDown() override {
        exrand_set_source(nullptr);
        ex_close_state();
        exarray_free();
        if (opened_) var_drop_name_index(kFile);
        if (records) fsp_release(records);
        list_store_free();
        symd_free_global();
        evsf_free_table();
        sysvar_free_table();
        RecordsTest::TearDown();
    }

    // Declares the variables in the tree, opens it as the running piece and
    // starts a fresh run state.
    void open(tk::IconTree& tree) {
        if (variables.empty()) return open_declared(tree);
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> names, initials;
        for (size_t i = 0; i < variables.size(); ++i) {
            names.push_back({static_cast<uint16_t>(i + 1), name_bytes(variables[i])});
            initials.push_back({static_cast<uint16_t>(i + 1), int_initial(0)});
        }
        tree.header_words = {{VAR_HEADER_NAMES, 20}, {VAR_HEADER_INITIALS, 21}};
        tree.extra.push_back({20, 0xFFFF, taglist(names)});
        tree.extra.push_back({21, 0xFFFF, taglist(initials)});
        open_declared(tree);
    }

    void open_declared(tk::IconTree& tree) {
        open_piece_tree(tree);
        ASSERT_EQ(var_load_name_index(kFile), 0);
        opened_ = true;
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }

    // Compiles the text for the icon and stores it under the tag.
    void expr(NodeId id, uint16_t tag, const std::string& text, int statements = 0) {
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        ASSERT_EQ(evp_compile(id, text.c_str(), &block, &size, statements, '.', ',', &pos, &len), 0) << text;
        const void* p = mem_lock(block);
        ASSERT_EQ(nd_set_attr(id, tag, p, static_cast<uint32_t>(size)), 0) << text;
        mem_unlock(block);
        mem_free(block);
    }

    int32_t var(const std::string& name) const {
        int id = 0;
        for (size_t i = 0; i < variables.size(); ++i)
            if (variables[i] == name) id = static_cast<int>(i + 1);
        return var(id);
    }
    static int32_t var(int id) {
        ScriptValue v;
        exvar_get_value(0, id, 0, &v);
        int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }

private:
    bool opened_ = false;
};

}  // namespace navtest

#include "../kernel/kernfix.h"
#include "flow/exdvar.h"
#include "flow/exhist.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exseq.h"
#include "script/exbr.h"
#include "script/extrig.h"

namespace navtest {

// Alert boxes for a test that expects one are the kernel tests' own:
// each is answered "Continue", so the run is not quit.
using kerntest::alerts_down;
using kerntest::alerts_up;

// The piece runs on the flow kernel with the runtime records, the
// history, the triggers and the Decision, Framework and Navigate support.
class FlowRun : public FlowPiece {
protected:
    std::vector<uint16_t> entered;   // icons made current to be entered, in order

    void SetUp() override {
        FlowPiece::SetUp();
        exk_reset_executors();
        exk_register();
        ASSERT_EQ(exbr_register(), 0);
        ASSERT_EQ(exseq_register(), 0);
        ASSERT_EQ(exhist_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(exdvar_register(), 0);
    }
    void TearDown() override {
        exdvar_unregister();
        exk_set_services(nullptr);
        exk_reset_executors();
        FlowPiece::TearDown();
    }

    void start(tk::IconTree& tree) {
        open(tree);
        exk_set_suspended_flag(0);
    }

    // Steps until the kernel has nothing to do (at most `limit` steps):
    // the number of steps taken.
    int run(int limit = 2000) {
        int steps = 0;
        for (; steps < limit; ++steps) {
            if (exk_get_state() == EXK_ST_ENTER) entered.push_back(nd_number_of(exk_get_current_icon()));
            if (exk_step()) break;
        }
        return steps;
    }

    // A Calculation icon with an attached calculation.
    static tk::TreeIcon& calc(tk::IconTree& t, uint16_t number, uint16_t parent, int list = 2) {
        tk::TreeIcon& c = t.add(number, ICON_CALC, parent, list);
        c.flag20 = true;
        return c;
    }

    static int32_t read(int id, NodeId at) {
        ScriptValue v;
        ev_value_set_int(0, &v);
        exdvar_read(id, at, &v);
        return ev_get_int(&v);
    }
};

}  // namespace navtest
