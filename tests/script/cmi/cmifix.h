// A running testkit piece with the tracking functions installed and a fake
// scripting bridge: it publishes the CMI names, the RZ names or none,
// records every call (method, argument count, each argument's type and
// text) and answers from a table of results by operation.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "script/cmi.h"
#include "script/cmiint.h"
#include "script/exbr.h"
#include "script/sfsvc.h"
#include "shell/msg.h"
#include "testkit/flowpiece.h"

namespace cmitest {

using namespace kerntest;

enum class Publish { kNone, kCmi, kRz };

struct BridgeCall {
    std::string method;
    int argc;
    std::string types;                // one digit per argument: its ValueType
    std::vector<std::string> texts;   // each argument converted to text
};

struct FakeBridge {
    Publish publish = Publish::kCmi;
    std::vector<BridgeCall> calls;
    // Results by the name without its prefix ("GetUserName").
    std::map<std::string, std::function<void(ScriptValue*, const BridgeCall&)>> answers;
    int live_descriptors = 0;
};

inline FakeBridge& bridge() {
    static FakeBridge b;
    return b;
}

// The descriptor is only counted: the tracking calls never look inside.
struct FakeDesc {
    int unused = 0;
};

inline QpluxMethodDesc* fake_desc_init() {
    ++bridge().live_descriptors;
    return reinterpret_cast<QpluxMethodDesc*>(new FakeDesc);
}
inline void fake_desc_done(QpluxMethodDesc* d) {
    --bridge().live_descriptors;
    delete reinterpret_cast<FakeDesc*>(d);
}

inline std::string suffix_of(const std::string& name) {
    if (name.rfind("CMI", 0) == 0) return name.substr(3);
    if (name.rfind("RZ", 0) == 0) return name.substr(2);
    return name;
}

inline int fake_find(const char* name, QpluxMethodDesc*, void** plugin) {
    if (plugin) *plugin = nullptr;
    std::string n = name;
    bool ok = (bridge().publish == Publish::kCmi && n.rfind("CMI", 0) == 0) ||
              (bridge().publish == Publish::kRz && n.rfind("RZ", 0) == 0);
    return ok ? 0 : static_cast<int>(0x80040008u);
}

inline std::string text_of(const ScriptValue* v) {
    ScriptValue c;
    ev_value_copy(&c, v);
    ev_value_convert(&c, EV_STRING);
    std::string s = exvar_lock_text(&c);
    exvar_unlock_text(&c);
    ev_value_free(&c);
    return s;
}

inline int fake_call(ScriptValue* result, int argc, int kind, const char* plugin, const char* method, int32_t object,
                     ScriptValue* argv) {
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_EQ(object, 0);
    BridgeCall c{method, argc, "", {}};
    for (int i = 0; i < argc; ++i) {
        c.types += std::to_string(ev_type(&argv[i]));
        c.texts.push_back(text_of(&argv[i]));
    }
    bridge().calls.push_back(c);
    ev_value_set_int(0, result);
    auto a = bridge().answers.find(suffix_of(method));
    if (a != bridge().answers.end()) {
        ev_value_free(result);
        a->second(result, c);
    }
    return 0;
}

inline void install_bridge() {
    SfServices s;
    s.qplux_method_desc_init = fake_desc_init;
    s.qplux_method_desc_done = fake_desc_done;
    s.qplux_find_global_method = fake_find;
    s.qplux_call_method = fake_call;
    evsf_set_services(&s);
}

// Answers for the table of results.
inline std::function<void(ScriptValue*, const BridgeCall&)> gives_int(int32_t n) {
    return [n](ScriptValue* r, const BridgeCall&) { ev_value_set_int(n, r); };
}
inline std::function<void(ScriptValue*, const BridgeCall&)> gives_real(double d) {
    return [d](ScriptValue* r, const BridgeCall&) { ev_value_set_real(d, r); };
}
inline std::function<void(ScriptValue*, const BridgeCall&)> gives_text(std::string s) {
    return [s](ScriptValue* r, const BridgeCall&) {
        ev_value_clear(r);
        ev_value_set_text(r, s.c_str());
    };
}

// Each alert is answered with this button (1 "Continue", 2 "Don't Show").
inline int& alert_answer() {
    static int answer = 1;
    return answer;
}
inline void answer_alert(pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, alert_answer()); }

class CmiTest : public kerntest::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_TRUE(kerntest::alerts_up());
        pf::ui_set_modal_hook(answer_alert, nullptr);
        alert_answer() = 1;
        ASSERT_EQ(exbr_register(), 0);
        bridge() = FakeBridge{};
        evsf_set_services(nullptr);
        install_bridge();
        cmi_set_show_errors(1);
        cmi_install();
    }
    void TearDown() override {
        cmi_drop_lists();
        evsf_set_services(nullptr);
        EXPECT_EQ(bridge().live_descriptors, 0);
        bridge() = FakeBridge{};
        kerntest::alerts_down();
        KernelTest::TearDown();
    }

    // The alerts shown so far.
    static size_t alerts() { return pf::ui_shown().size(); }

    // The names called so far, and forgets them.
    static std::vector<std::string> called() {
        std::vector<std::string> names;
        for (const BridgeCall& c : bridge().calls) names.push_back(c.method);
        bridge().calls.clear();
        return names;
    }

    // A system function called by name with values made by the caller.
    static ScriptValue run(const char* name, std::vector<ScriptValue> args) {
        ScriptValue result;
        ev_value_clear(&result);
        evsf_call(0, evsf_find(name), static_cast<int>(args.size()), args.data(), &result);
        for (ScriptValue& v : args) ev_value_free(&v);
        return result;
    }
    static ScriptValue int_value(int32_t n) {
        ScriptValue v;
        ev_value_set_int(n, &v);
        return v;
    }
    static ScriptValue text_value(const char* s) {
        ScriptValue v;
        ev_value_clear(&v);
        ev_value_set_text(&v, s);
        return v;
    }
    // The value as text, freed.
    static std::string take_text(ScriptValue v) {
        std::string s = text_of(&v);
        ev_value_free(&v);
        return s;
    }
};

}  // namespace cmitest
