// A scripting environment for one test: pinned regional settings, the text
// layer, the symbol dictionary and the list store, with a leak check of
// memory blocks at the end and a record of variable-changed notices.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/profile.h"
#include "script/ev.h"
#include "script/extrig.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/intl.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace scripttest {

inline std::vector<std::pair<uint32_t, uint16_t>>& notices() {
    static std::vector<std::pair<uint32_t, uint16_t>> n;
    return n;
}

inline void record_notice(uint32_t scope, uint16_t id) { notices().emplace_back(scope, id); }

class ScriptEnv : public ::testing::Test {
protected:
    std::string ini_;
    int32_t blocks_ = 0;

    void SetUp() override {
        ini_ = ::testing::TempDir() + "l6_values_" + std::to_string(::getpid()) + ".ini";
        settings("");
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        extrig_set_mask(1u << EXTRIG_EVENT_VARIABLE);
        extrig_set_change_recorder(record_notice);
        notices().clear();
        ev_set_error(0);
        symd_string_to_symbol("baseline", 1);   // the dictionary's own blocks exist
        blocks_ = mem_live_blocks();
    }
    void TearDown() override {
        // Every test releases what it made: a block left over is a leak.
        EXPECT_EQ(mem_live_blocks(), blocks_);
        extrig_set_change_recorder(nullptr);
        extrig_set_mask(0);
        list_store_free();
        symd_free_global();
        str_set_code_page(1252);
        str_init(0, 7);
        pf::profile_set_file("");
        intl_init();
        std::remove(ini_.c_str());
    }
    // Regional settings of the test ("sDecimal=,\n" ...).
    void settings(const std::string& intl) {
        std::ofstream(ini_) << "[intl]\n" << intl;
        pf::profile_set_file(ini_);
        intl_init();
    }
};

inline ScriptValue int_value(int32_t i) {
    ScriptValue v;
    ev_value_set_int(i, &v);
    return v;
}
inline ScriptValue real_value(double d) {
    ScriptValue v;
    ev_value_set_real(d, &v);
    return v;
}
inline ScriptValue text_value(const char* s) {
    ScriptValue v;
    ev_value_set_text(&v, s);
    return v;
}
inline ScriptValue symbol_value(const char* name) {
    ScriptValue v;
    ev_value_set_symbol(symd_string_to_symbol(name, 1), &v);
    return v;
}

// The text of a string value.
inline std::string text_of(const ScriptValue& v) {
    std::string s = exvar_lock_text(&v);
    exvar_unlock_text(&v);
    return s;
}

// The default text form of a list (escapes on).
inline std::string list_text(const ScriptValue& list, int escape = 1, char sep = 0) {
    MemHandle h = list_value_to_text(&list, 1, 0, escape, sep);
    if (!h) return "<none>";
    std::string s = static_cast<const char*>(mem_lock(h));
    mem_unlock(h);
    mem_free(h);
    return s;
}

// A new linear list of integers.
inline ScriptValue int_list(std::initializer_list<int32_t> items) {
    ScriptValue l;
    list_value_new(EV_LIST, 0, &l);
    for (int32_t i : items) {
        ScriptValue v = int_value(i);
        list_value_append(&l, &v);
    }
    return l;
}

}  // namespace scripttest
