// The icon, context and authoring functions in the display world: a
// running testkit piece with the registry and the Display executor, the
// function table with these groups installed, and calls by function id.
#pragma once
#include <string>
#include <vector>

#include "../display/dispfix.h"
#include "flow/sficon.h"
#include "script/sfconst.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "shell/symd.h"

namespace kerntest {

// An argument: an integer, a text or a symbol by name.
struct Arg {
    enum Kind { kInt, kText, kSymbol } kind;
    int32_t i = 0;
    std::string s;
    Arg(int32_t v) : kind(kInt), i(v) {}                    // NOLINT: arguments read as written
    Arg(const char* t) : kind(kText), s(t) {}               // NOLINT
    static Arg symbol(const std::string& name) {
        Arg a(0);
        a.kind = kSymbol;
        a.s = name;
        return a;
    }
};

// A result that frees itself.
struct Result {
    ScriptValue v;
    Result() { ev_value_clear(&v); }
    ~Result() { ev_value_free(&v); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int32_t integer() const { return ev_get_int(&v); }
    uint8_t type() const { return ev_type(&v); }
    std::string text() const {
        if (ev_type(&v) != EV_STRING) return "<not text>";
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        return s;
    }
    std::vector<int32_t> coords() const {
        int32_t c[4];
        int n = list_value_coords(&v, c);
        return std::vector<int32_t>(c, c + (n > 0 ? n : 0));
    }
};

class SfWorld : public DisplayWorld {
public:
    // Calls a function from the root icon's scope.
    static void call(int fn, const std::vector<Arg>& args, Result* out, NodeId caller = 0) {
        std::vector<ScriptValue> argv(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            ev_value_clear(&argv[i]);
            switch (args[i].kind) {
            case Arg::kInt: ev_value_set_int(args[i].i, &argv[i]); break;
            case Arg::kText: ev_value_set_text(&argv[i], args[i].s.c_str()); break;
            case Arg::kSymbol: ev_value_set_symbol(sym(args[i].s), &argv[i]); break;
            }
        }
        evsf_call(caller ? caller : id(1), fn, static_cast<int>(argv.size()), argv.data(), &out->v);
        for (ScriptValue& v : argv) ev_value_free(&v);
    }
    static uint32_t sym(const std::string& name) { return symd_string_to_symbol(name.c_str(), 1); }

protected:
    void SetUp() override {
        DisplayWorld::SetUp();
        sfconst_init_symbols();   // the dictionary exists only now
        sficon_install_all();
        evsf_set_services(nullptr);
    }
    void TearDown() override {
        evsf_set_services(nullptr);
        DisplayWorld::TearDown();
    }

    static int32_t num(int fn, const std::vector<Arg>& args = {}) {
        Result r;
        call(fn, args, &r);
        return r.integer();
    }
    static std::string text(int fn, const std::vector<Arg>& args = {}) {
        Result r;
        call(fn, args, &r);
        return r.text();
    }
};

}  // namespace kerntest
