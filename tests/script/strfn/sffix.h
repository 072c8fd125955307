// Calls of the string and math functions through the function table, with
// arguments written as texts, integers or reals, in a chosen code page.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sfstr.h"
#include "script/sfsvc.h"
#include "shell/intl.h"
#include "shell/str.h"

using SfArg = std::variant<std::string, int32_t, double>;

// The result of a call: its type and its text as the interpreter prints it.
struct SfResult {
    uint8_t type;
    std::string text;
};

inline void sf_use_code_page(unsigned cp) {
    str_set_code_page(cp);
    str_init(0, 7);
    intl_init();
}

inline std::string sf_text_of(ScriptValue* v) {
    std::string s = exvar_lock_text(v);
    exvar_unlock_text(v);
    return s;
}

// A call with arguments already made as values (a text lent in place, as
// the interpreter lends a variable's); the caller frees them.
inline SfResult sf_call_values(int id, std::vector<ScriptValue>& argv) {
    ScriptValue result;
    ev_value_clear(&result);
    evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &result);
    SfResult r{ev_type(&result), ""};
    ev_value_convert(&result, EV_STRING);
    r.text = sf_text_of(&result);
    ev_value_free(&result);
    return r;
}

inline SfResult sf_run(int id, const std::vector<SfArg>& args) {
    std::vector<ScriptValue> argv(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        ev_value_clear(&argv[i]);
        if (auto* s = std::get_if<std::string>(&args[i])) ev_value_set_text(&argv[i], s->c_str());
        if (auto* n = std::get_if<int32_t>(&args[i])) ev_value_set_int(*n, &argv[i]);
        if (auto* d = std::get_if<double>(&args[i])) ev_value_set_real(*d, &argv[i]);
    }
    SfResult r = sf_call_values(id, argv);
    for (ScriptValue& v : argv) ev_value_free(&v);
    return r;
}

// The table with the string and math handlers, in 1252 or 932.
class SfFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(evsf_init_table(), 1);
        sfstr_install();
        sfmath_install();
        sf_use_code_page(1252);
    }
    void TearDown() override {
        evsf_set_services(nullptr);
        evsf_free_table();
        sf_use_code_page(1252);
    }
    static std::string call(const char* name, const std::vector<SfArg>& args) {
        return sf_run(evsf_find(name), args).text;
    }
};
