// User code beside a running testkit piece: the piece's four function
// tables, the test libraries copied onto drive C, alerts recorded with
// their texts and answered with a chosen button.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "playback/ucd.h"
#include "platform/ui/uihook.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/exvar.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "uctables.h"

namespace ucdtest {

using namespace kerntest;

// One alert as the player raised it: number and variant come from the shown callback, and the text
// is filled in later by the modal hook, so it stays empty if no dialog follows.
struct Shown {
    int number, variant;
    std::string text;
};

// A function-local static, so the callback, the hook and the test bodies work on the same list; it
// outlives a test, which is why SetUp clears it.
inline std::vector<Shown>& shown() {
    static std::vector<Shown> list;
    return list;
}
// The button code that ends each alert. A test that changes it affects every later alert until it
// is set again or the next SetUp restores 1.
inline int& answer() {
    static int a = 1;
    return a;
}

class UserCodeTest : public KernelTest {
protected:
    std::vector<Fn> functions;

    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(dlg_register_classes(), 1);
        shown().clear();
        answer() = 1;
        msg_set_shown_fn([](int number, int variant) { shown().push_back({number, variant, {}}); });
        // Depends on the shown callback having already pushed the entry for this dialog, since the
        // text goes to the last one in the list. Ending the dialog here keeps a test from waiting
        // for a click.
        pf::ui_set_modal_hook(
            [](pf::HWND dlg, const pf::UiShown& s, void*) {
                if (!shown().empty()) shown().back().text = s.item_text(MSG_ITEM_TEXT);
                pf::EndDialog(dlg, answer());
            },
            nullptr);
        ucd_reset_reports();
        namespace fs = std::filesystem;
        // copy_file without options fails if the target exists, so drive C must not already hold
        // these names.
        fs::copy_file(built("uctest.ucd"), host("UCTEST.UCD"));
        fs::copy_file(built("ucother.ucd"), host("UCOTHER.UCD"));
        // Only the .U32 name is put in place; with a TWIN.UCD beside it the fallback would not be
        // exercised.
        fs::copy_file(built("ucother.ucd"), host("TWIN.U32"));
    }
    void TearDown() override {
        ucd_unload_all();
        ev_set_user_code(nullptr);
        msg_set_shown_fn(nullptr);
        alerts_down();
        KernelTest::TearDown();
    }

    // Opens a piece whose root holds the tables.
    void open_with(const std::vector<Fn>& fns) {
        // Kept so that id_of can turn names into the ids the tables were built with.
        functions = fns;
        tk::IconTree t = tree();
        calc(t, 7, 1, "n := 1");
        // Must come before start, because it adds the table objects and header words to the tree.
        tables_into(t, functions);
        start(t);
    }

    int id_of(const std::string& name) const {
        // The match is exact and case-sensitive. An unknown name gives 0, which no entry may use
        // because a zero tag ends a TagList.
        for (const Fn& f : functions)
            if (f.name == name) return f.id;
        return 0;
    }

    // Calls the function by name; the result as given back.
    ScriptValue call(const std::string& name, std::vector<ScriptValue> args) {
        ScriptValue r;
        // A marker value: a result still at -12345 shows that the call stored nothing.
        ev_value_set_int(-12345, &r);
        ucd_call_function(id(7), id_of(name), static_cast<int>(args.size()), args.data(), &r);
        // Arguments are freed here, so callers do not free them; a string result is the caller's,
        // usually released through take_text.
        for (ScriptValue& a : args) ev_value_free(&a);
        return r;
    }

    // Keeps the order of showing and skips alerts with another number, so an empty result does not
    // prove that nothing was shown.
    static std::vector<int> variants(int number = UCD_ALERT) {
        std::vector<int> out;
        for (const Shown& s : shown())
            if (s.number == number) out.push_back(s.variant);
        return out;
    }

    static ScriptValue integer(int32_t v) {
        ScriptValue s;
        ev_value_set_int(v, &s);
        return s;
    }
    static ScriptValue real(double d) {
        ScriptValue s;
        ev_value_set_real(d, &s);
        return s;
    }
    static ScriptValue text(const std::string& t) {
        ScriptValue s;
        ev_value_set_text(&s, t.c_str());
        return s;
    }
    // The text of a string value (freed).
    static std::string take_text(ScriptValue* v) {
        std::string out;
        // A value that is not a string also gives "", and is freed all the same.
        if (ev_type(v) == EV_STRING) {
            const char* t = exvar_lock_text(v);
            out = t ? t : "";
            exvar_unlock_text(v);
        }
        ev_value_free(v);
        return out;
    }
};

// Every function of the test libraries, by name.
inline std::vector<Fn> all_functions() {
    // Tests use some of these ids as plain numbers, such as 18 for addup, so renumbering breaks
    // them. A prototype starts with the result letter: "LLS" for ls returns L and takes L and S,
    // so 7 and "abc" give 7 * 100 + 3 = 703.
    const std::string lib = "C:\\UCTEST.UCD";
    return {
        {1, "rb", "uc_echo", "BL", lib},        {2, "rc", "uc_echo", "CL", lib},
        {3, "ri", "uc_echo", "IL", lib},        {4, "rw", "uc_echo", "WL", lib},
        {5, "rl", "uc_echo", "LL", lib},        {6, "ru", "uc_echo", "UL", lib},
        {7, "ab", "uc_echo", "LB", lib},        {8, "ac", "uc_echo", "LC", lib},
        {9, "dd", "uc_half", "DD", lib},        {10, "ff", "uc_fhalf", "FF", lib},
        {11, "ps", "uc_strlen", "LP", lib},     {12, "pi", "uc_upper", "LP", lib},
        {13, "pr", "uc_address", "PV", lib},    {14, "greet", "uc_greet", "SS", lib},
        {15, "vv", "uc_touch", "VV", lib},      {16, "touched", "uc_touched", "LV", lib},
        {17, "aa", "uc_runtime", "LAL", lib},   {18, "addup", "uc_sum", "LLL", lib},
        {19, "ls", "uc_ls", "LLS", lib},        {20, "unended", "uc_unended", "SL", lib},
        {21, "handle", "uc_handle", "SL", lib}, {22, "sizeof", "uc_size_of", "LL", lib},
        {23, "ord", "@5", "LV", lib},           {24, "mapped", "", "LL", lib},
        {25, "hdrfn", "", "", lib},             {26, "elsewhere", "", "", lib},
        {27, "nowhere", "uc_nothing", "LV", lib},
        {28, "broken", "", "", lib},
        {29, "lost", "x", "LV", "C:\\NONE.UCD"},
        {30, "twin", "twin_fn", "LV", "C:\\TWIN.UCD"},
        {31, "foreign", "x", "LV", "C:\\FOREIGN.UCD"},
        {32, "url", "uc_touched", "LV", "http://example.com/remote.ucd"},
        {33, "nolib", "uc_sum", "LLL", ""},
        {34, "badresult", "uc_touch", "ZV", lib},
    };
}

}  // namespace ucdtest
