// The world of the Interaction executor and response tests: the click
// world (buttons, the kernel, the virtual clock) with the executor, the
// response types, the perpetual list (module 5), the runtime tasks and the
// response cursors joined, and builders for Interactions and their responses.
#pragma once
#include <string>
#include <vector>

#include "../click/clickfix.h"
#include "interact/exans.h"
#include "interact/excurs.h"
#include "interact/exques.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "shell/task.h"
#include "testkit/quizpiece.h"
#include "testkit/textpiece.h"

namespace questest {

using namespace clicktest;

class QuesWorld : public ClickWorld {
protected:
    void SetUp() override {
        ClickWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(excurs_register(), 0);
        exans_install();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        ex_close_state();   // module 5 frees its list while still registered
        exans_uninstall();
        excurs_unregister();
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        task_free_all();
        ClickWorld::TearDown();
    }

    // A response of the type under the interaction: a Calculation running
    // `code` when taken (a Map when the code is empty).
    tk::TreeIcon& response(tk::IconTree& t, uint16_t number, uint16_t interaction, uint8_t type,
                           const tk::ResponseSettings& settings, const std::string& code = "") {
        if (code.empty()) return tk::tk_add_response(t, number, interaction, type, settings, "R" + std::to_string(number));
        tk::TreeIcon& r = calc(t, number, interaction, code);
        tk::tk_make_response(r, type, settings);
        return r;
    }

    // A compiled expression as the icon's attribute.
    void expression(tk::TreeIcon& icon, uint16_t tag, const std::string& code) {
        std::vector<uint8_t> block = tk::tk_compile(code, vars, 0);
        ASSERT_FALSE(block.empty()) << code;
        icon.attrs.push_back(tk::tk_attr_bytes(tag, block));
    }

    // An expression re-evaluated whenever variable n (id 1) changes.
    void live_expression(tk::TreeIcon& icon, uint16_t tag, const std::string& code) {
        std::vector<uint8_t> block = tk::tk_compile(code, vars, 0);
        ASSERT_FALSE(block.empty()) << code;
        tk::tk_add_live_value(icon, tag, block, 1);
    }

    static void set_var(int variable, int32_t value) { exvar_set_int(1u << 16, variable, 0, value); }
    static bool waiting_in(uint16_t icon) {
        return exk_get_current_icon() == id(icon) && exk_get_state() == EXK_ST_WAIT;
    }
    // A text variable read in the icon's scope.
    static std::string text_in(uint16_t icon, int variable) {
        ScriptValue v;
        exvar_get_value(id(icon), variable, 0, &v);
        const char* t = exvar_lock_text(&v);
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        return s;
    }
    static int tries(uint16_t interaction) { return exbr_get_counter(id(interaction)); }
    static std::vector<int> perpetual_list() {
        std::vector<int> out;
        for (int n = 1; n <= exans_perpetual_count(); ++n) out.push_back(exans_perpetual_at(n));
        return out;
    }
};

}  // namespace questest
