// A running testkit piece for the eval and list functions: declared user
// variables, a caller icon (7) and script-function Calculation icons (8 on),
// with every handler of the string, math, list and eval functions joined
// to the table.  Code runs at the caller icon as a Calculation does.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sfeval.h"
#include "script/sflist.h"
#include "script/sfstr.h"
#include "script/svid.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace evalfn {

constexpr uint16_t kCaller = 7;
constexpr uint16_t kFirstScript = 8;
// Bit 7 of byte 2 of a Calculation icon's type part: a script function.
constexpr uint8_t kScriptFunctionBit = 0x80;

inline NodeId icon_id(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }

inline std::string text_of(const ScriptValue* v) {
    ScriptValue copy;
    ev_value_copy(&copy, v);
    ev_value_convert(&copy, EV_STRING);
    std::string s = exvar_lock_text(&copy);
    exvar_unlock_text(&copy);
    ev_value_free(&copy);
    return s;
}

class EvalFnTest : public ::testing::Test {
protected:
    void SetUp() override {
        tk::tk_world_up();
        sfstr_install();
        sfmath_install();
        sflist_install();
        sfeval_install();
    }
    void TearDown() override {
        sflist_set_value_cap(0);
        EXPECT_EQ(ev_stack_depth(), 0);
        EXPECT_EQ(sfeval_depth(), 0);
        EXPECT_EQ(sfeval_icon_calls(), 10);
        EXPECT_EQ(sfeval_text_calls(), 10);
        tk::tk_world_down();
    }

public:
    // Opens a piece with these variables and script-function icons 8, 9 ...
    // running the given Calculation code.
    void open(const std::vector<std::string>& names, const std::vector<std::string>& scripts = {}) {
        vars_.clear();
        for (const std::string& n : names) vars_.push_back({n, 0});
        tk::IconTree tree;
        tk::tk_add_map(tree, 1, 0);
        tk::tk_add_variables(tree, vars_);
        tk::tk_add_map(tree, kCaller, 1, "Caller");
        for (size_t i = 0; i < scripts.size(); ++i) {
            std::vector<uint8_t> code = tk::tk_compile(scripts[i], vars_);
            ASSERT_FALSE(code.empty()) << scripts[i];
            tk::TreeIcon& icon = tk::tk_add_calc(tree, static_cast<uint16_t>(kFirstScript + i), 1,
                                                 "Script " + std::to_string(i + 1), code);
            icon.type_part = {0, 0, kScriptFunctionBit, 0, 0, 0, 0, 0};
        }
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
        ASSERT_EQ(ex_new_state(nullptr), 0);
    }

    // Runs Calculation code at the caller icon; the last value, owned.
    ScriptValue run(const std::string& code, int statement_mode = 1) {
        ScriptValue out;
        ev_value_clear(&out);
        int old = evp_set_calc_context(1);
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        int rc = evp_compile(icon_id(kCaller), code.c_str(), &block, &size, statement_mode, '.', ',', &pos, &len);
        evp_set_calc_context(old);
        EXPECT_EQ(rc, 0) << code;
        if (rc) return out;
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        ev_run_block(icon_id(kCaller), p, static_cast<uint32_t>(size), &out, 1);
        mem_unlock(block);
        mem_free(block);
        return out;
    }
    // The value of an expression as text.
    std::string value(const std::string& expr) {
        ScriptValue v = run(expr, 0);
        std::string s = text_of(&v);
        ev_value_free(&v);
        return s;
    }
    uint8_t type(const std::string& expr) {
        ScriptValue v = run(expr, 0);
        uint8_t t = ev_type(&v);
        ev_value_free(&v);
        return t;
    }
    void exec(const std::string& code) {
        ScriptValue v = run(code, 1);
        ev_value_free(&v);
    }
    // Sets user variable `id` (declared order, from 1) to a text.
    void set_text(int id, const std::string& text) { exvar_set_text(icon_id(kCaller), id, 0, text.c_str()); }
    int32_t status() {
        ScriptValue v;
        exvar_get_value(icon_id(kCaller), SVID_EvalStatus, 0, &v);
        return ev_type(&v) == EV_INT ? ev_get_int(&v) : -999;
    }
    std::string message() {
        ScriptValue v;
        exvar_get_value(icon_id(kCaller), SVID_EvalMessage, 0, &v);
        return text_of(&v);
    }
    void clear_status() {
        exvar_set_int(icon_id(kCaller), SVID_EvalStatus, 0, -1);
        exvar_set_text(icon_id(kCaller), SVID_EvalMessage, 0, "unset");
    }

    std::vector<tk::PieceVariable> vars_;
};

}  // namespace evalfn
