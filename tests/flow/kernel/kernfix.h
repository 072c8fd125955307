// A running testkit piece for the flow kernel: the function and variable
// tables, the variable store, a user record file whose state directory
// holds the kernel (module 1) and its deferred operations (module 20), a
// recording executor table and the step trace collected in memory.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "../../store/records/records_fixture.h"
#include "flow/exidle.h"
#include "platform/backend/backend.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/messages.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exq.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/symd.h"
#include "shell/wnd.h"
#include "testkit/calc.h"

namespace kerntest {

constexpr uint8_t kDisplay = 1, kInteraction = 4, kDecision = 5, kMap = 6, kWait = 7, kCalc = 8, kFramework = 12;

inline std::vector<std::string>& trace() {
    static std::vector<std::string> lines;
    return lines;
}
inline void collect(const char* line) { trace().push_back(line); }

// What the recording executors saw, "code icon-number arg-number", and
// what they answer: by code, or by (code, icon number).
struct Recorder {
    std::vector<std::string> seen;
    std::map<int, int> answer_by_code;
    std::map<std::pair<int, int>, int> answer_by_icon;
    std::map<std::pair<int, int>, int (*)(KernelMessage*)> action;
};
inline Recorder& rec() {
    static Recorder r;
    return r;
}

inline int recording(KernelMessage* m) {
    int n = m->icon & 0xFFFF, a = m->argument & 0xFFFF;
    rec().seen.push_back(std::to_string(m->code) + " " + std::to_string(n) + " " + std::to_string(a));
    auto act = rec().action.find({m->code, n});
    if (act != rec().action.end()) return act->second(m);
    auto by_icon = rec().answer_by_icon.find({m->code, n});
    if (by_icon != rec().answer_by_icon.end()) return by_icon->second;
    auto by_code = rec().answer_by_code.find(m->code);
    return by_code != rec().answer_by_code.end() ? by_code->second : 0;
}

inline NodeId id(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }

// Escape answers every alert with its second button ("Continue"), so a
// test sees the box without the run being quit.
inline void continue_alert(pf::HWND, const pf::UiShown&, void*) {
    pf::InputEvent e;
    e.kind = pf::InputKind::KeyDown;
    e.vk = pf::VK_ESCAPE;
    pf::backend_headless()->push_input(e);
    e.kind = pf::InputKind::KeyUp;
    pf::backend_headless()->push_input(e);
}

// Windows for alert boxes, each answered "Continue"; false when the
// window registry cannot start.
inline bool alerts_up() {
    pf::win_reset();
    pf::ui_reset();
    pf::backend_install(pf::backend_create_headless(640, 480));
    if (wnd_registry_init() != 1) return false;
    pf::ui_clear_shown();
    pf::ui_set_modal_hook(continue_alert, nullptr);
    return true;
}

inline void alerts_down() {
    pf::ui_set_modal_hook(nullptr, nullptr);
    wnd_registry_free();
    pf::win_reset();
}

class KernelTest : public l6test::RecordsTest {
protected:
    FileSpec* records = nullptr;
    std::vector<tk::PieceVariable> vars{{"n", 0}, {"m", 0}};

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(exvar_register(), 0);
        exk_register();
        exk_reset_executors();
        exk_set_services(nullptr);
        trace().clear();
        rec() = Recorder{};
        exk_trace_set_sink(collect);
    }

    void TearDown() override {
        exk_trace_set_sink(nullptr);
        ex_close_state();
        exk_reset_executors();
        exk_set_services(nullptr);
        ex_set_idle_host(nullptr);
        exarray_free();
        var_drop_name_index(OPEN_PIECE_SLOT);
        if (records) fsp_release(records);
        list_store_free();
        symd_free_global();
        evsf_free_table();
        sysvar_free_table();
        RecordsTest::TearDown();
    }

    // A tree whose root is a Map, with the fixture's variables declared.
    tk::IconTree tree() {
        tk::IconTree t;
        tk::TreeIcon& root = tk::tk_add_map(t, 1, 0);
        root.type_part = {0x08, 0x00};   // the root resumes its run
        tk::tk_add_variables(t, vars);
        return t;
    }

    tk::TreeIcon& calc(tk::IconTree& t, uint16_t number, uint16_t parent, const std::string& code, int list = 2) {
        std::vector<uint8_t> block = tk::tk_compile(code, vars);
        EXPECT_FALSE(block.empty()) << code;
        std::string title = "C";
        title += std::to_string(number);
        return tk::tk_add_calc(t, number, parent, title, block, list);
    }

    void start(tk::IconTree& t) {
        open_piece_tree(t);
        nd_load_titles(OPEN_PIECE_SLOT);
        ASSERT_EQ(var_load_name_index(OPEN_PIECE_SLOT), 0);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }

    // Steps until the kernel reports nothing to do (at most `limit` steps).
    int run(int limit = 1000) {
        int n = 0;
        while (n < limit && !exk_step()) ++n;
        return n;
    }

    int32_t var(int variable) {
        ScriptValue v;
        exvar_get_value(1u << 16, variable, 0, &v);
        int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }

    // The trace lines that start with `prefix` (leading blanks ignored).
    static std::vector<std::string> lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : trace()) {
            std::string s = l.substr(l.find_first_not_of(' '));
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        }
        return out;
    }
};

}  // namespace kerntest
