// Name lookups and the compiler's questions about system functions, and
// calls: argument conversion along the signature and result forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/evsf.h"
#include "script/exvar.h"
#include "shell/str.h"

namespace {

class SfCall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(evsf_init_table(), 1); }
    void TearDown() override {
        mem_set_fail_hook(nullptr, nullptr);
        evsf_free_table();
    }
};

struct ResolveCase {
    std::string name;
    int id;
    int error;
};

TEST_F(SfCall, ResolveNames) {
    const ResolveCase cases[] = {
        {"abs", 31000, 0},
        {"ABS", 31000, 0},
        {"Abs", 31000, 0},
        {"systemmessagebox", 31364, 0},
        {"NBF__", 31015, 0},                    // hidden: compiles
        {"SetMoov", 31125, SF_ERR_UNDEFINED},   // obsolete: as if undefined
        {"NetFileExists", 0, SF_ERR_UNDEFINED}, // the nameless entry's handler name
        {"", 0, SF_ERR_UNDEFINED},
        {"ABS ", 0, SF_ERR_UNDEFINED},
        {std::string(40, 'q'), 0, SF_ERR_UNDEFINED},
        {std::string(41, 'q'), 0, SF_ERR_TOO_LONG},
        {"ABS" + std::string(38, ' '), 0, SF_ERR_TOO_LONG},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        int id = -1;
        EXPECT_EQ(evsf_resolve_name(c.name.c_str(), &id), c.error);
        EXPECT_EQ(id, c.id);
    }
    EXPECT_EQ(evsf_find(""), 0);
    EXPECT_EQ(evsf_find("setmoov"), 31125);
}

TEST_F(SfCall, NoNameReachesTheNamelessEntry) {
    char name[41];
    ASSERT_EQ(evsf_get_name(name, 31190), 0);
    EXPECT_STREQ(name, "");
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        evsf_get_name(name, id);
        if (*name) {
            EXPECT_NE(evsf_find(name), 31190);
        }
    }
}

// The index is rebuilt after the memory manager discarded it, and without
// memory for it the names are compared one by one with the same answers.
TEST_F(SfCall, LookupsSurviveDiscardAndLowMemory) {
    ASSERT_EQ(evsf_find("Random"), 31042);
    EXPECT_GE(mem_discard_all(), 1);   // the index is discardable between lookups
    EXPECT_EQ(evsf_find("random"), 31042);
    evsf_discard_index();
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(evsf_find("RANDOM"), 31042);
    EXPECT_EQ(evsf_find("CallScriptString"), 31362);
    EXPECT_EQ(evsf_find("nosuch"), 0);
    int id = 0;
    EXPECT_EQ(evsf_resolve_name("SetMoov", &id), SF_ERR_UNDEFINED);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(evsf_find("URLDecode"), 31359);
}

// Odd names never reach past their text: high bytes, control bytes, very
// long names, and in a double-byte code page lead bytes at the cut.  The
// length limit counts characters, a double-byte character once.
TEST_F(SfCall, OddNames) {
    const std::string odd[] = {"\xC4\xC5\xD7\xDE", "\x01\x7F", std::string(10000, 'A'),
                               "ABS\xE0", std::string(39, 'x') + "\x81"};
    for (const std::string& name : odd) {
        int id = -1;
        EXPECT_EQ(evsf_find(name.c_str()), 0);
        evsf_resolve_name(name.c_str(), &id);
        EXPECT_EQ(id, 0);
    }
    str_set_code_page(932);
    str_init(0, 7);
    std::string dbcs40, dbcs41;
    for (int i = 0; i < 40; ++i) dbcs40 += "\x82\xA0";
    dbcs41 = dbcs40 + "\x82\xA0";
    int id = -1;
    EXPECT_EQ(evsf_resolve_name(dbcs40.c_str(), &id), SF_ERR_UNDEFINED);
    EXPECT_EQ(evsf_resolve_name(dbcs41.c_str(), &id), SF_ERR_TOO_LONG);
    EXPECT_EQ(evsf_find((std::string(39, 'x') + "\x82\xA0").c_str()), 0);
    EXPECT_EQ(evsf_find("MapChars"), 31196);
    str_set_code_page(1252);
    str_init(0, 7);
}

TEST_F(SfCall, InitFailsWithoutMemory) {
    evsf_free_table();
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(evsf_init_table(), 0);
    EXPECT_EQ(evsf_entry(SF_FIRST_ID), nullptr);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(evsf_init_table(), 1);
}

struct ArgCase {
    const char* name;
    int min, max;
    int position;
    uint8_t type;
};

TEST_F(SfCall, ArgumentQuestions) {
    const ArgCase cases[] = {
        {"Random", 3, 3, 0, EV_REAL},        {"Random", 3, 3, 2, EV_REAL},
        {"Random", 3, 3, 3, SF_NO_ARG},      {"BackDoor", 1, SF_MAX_ARGS, 0, EV_INT},
        {"BackDoor", 1, SF_MAX_ARGS, 1, EV_ANY}, {"BackDoor", 1, SF_MAX_ARGS, 5, EV_ANY},
        {"NBF__", 0, SF_MAX_ARGS, 0, EV_ANY}, {"NBF__", 0, SF_MAX_ARGS, 100, EV_ANY},
        {"Min", 1, 10, 0, EV_ANY},           {"Min", 1, 10, 9, EV_INT},
        {"Min", 1, 10, 10, SF_NO_ARG},       {"WaitMouseUp", 0, 0, 0, SF_NO_ARG},
        {"Eval", 1, 3, 2, EV_STRING},        {"Initialize", 0, 10, 4, EV_REF},
        {"GetLine", 2, 4, 3, EV_STRING},     {"SystemMessageBox", 3, 7, 6, EV_SYMBOL},
        {"CallObject", 2, SF_MAX_ARGS, 40, EV_ANY}, {"GetFunctionList", 1, SF_MAX_ARGS, 7, EV_SYMBOL},
        {"ABS", 1, 1, 0, EV_NUMBER},         {"SetFileProperty", 2, 2, 0, EV_SYMBOL},
        {"ArraySet", 2, 2, -1, SF_NO_ARG},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(c.position));
        int id = evsf_find(c.name);
        ASSERT_NE(id, 0);
        EXPECT_EQ(evsf_min_args(id), c.min);
        EXPECT_EQ(evsf_max_args(id), c.max);
        EXPECT_EQ(evsf_arg_type(id, c.position), c.type);
    }
    EXPECT_EQ(evsf_min_args(12), 0);
    EXPECT_EQ(evsf_max_args(12), 0);
    EXPECT_EQ(evsf_arg_type(12, 0), SF_NO_ARG);
}

ScriptValue int_value(int32_t i) {
    ScriptValue v;
    ev_value_set_int(i, &v);
    return v;
}

ScriptValue text_value(const char* t) {
    ScriptValue v;
    ev_value_set_text(&v, t);
    return v;
}

std::string text_of(const ScriptValue& v) {
    std::string s = exvar_lock_text(&v);
    exvar_unlock_text(&v);
    return s;
}

void free_all(ScriptValue* v, int n) {
    for (int i = 0; i < n; ++i) ev_value_free(&v[i]);
}

TEST_F(SfCall, ArgumentsConvertAlongTheSignature) {
    ScriptValue result;
    // Random (RRR): every integer becomes a real before the handler runs.
    ScriptValue r[3] = {int_value(1), int_value(6), int_value(1)};
    ev_value_clear(&result);
    evsf_call(7, 31042, 3, r, &result);
    for (const ScriptValue& v : r) EXPECT_EQ(ev_type(&v), EV_REAL);
    EXPECT_DOUBLE_EQ(ev_get_real(&r[1]), 6.0);

    // Min (Alllllllll): the first passes unchanged, the others to integer.
    ScriptValue m[3] = {text_value("9"), text_value("42"), text_value("5")};
    evsf_call(7, 31223, 3, m, &result);
    EXPECT_EQ(ev_type(&m[0]), EV_STRING);
    EXPECT_EQ(text_of(m[0]), "9");
    EXPECT_EQ(ev_type(&m[1]), EV_INT);
    EXPECT_EQ(ev_get_int(&m[1]), 42);
    EXPECT_EQ(ev_get_int(&m[2]), 5);
    free_all(m, 3);
    ev_value_free(&result);

    // SubStr (SLL) with surplus arguments: the last letter serves them.
    ScriptValue s[5] = {int_value(5), text_value("3"), text_value("4"), text_value("17"), text_value("8")};
    ev_value_clear(&result);
    evsf_call(7, 31012, 5, s, &result);
    EXPECT_EQ(ev_type(&s[0]), EV_STRING);
    EXPECT_EQ(text_of(s[0]), "5");
    for (int i = 1; i < 5; ++i) EXPECT_EQ(ev_type(&s[i]), EV_INT) << i;
    EXPECT_EQ(ev_get_int(&s[3]), 17);
    free_all(s, 5);
    ev_value_free(&result);

    // BackDoor (La.): the letter before the dot repeats unchanged.
    ScriptValue b[4] = {text_value("3"), text_value("x"), int_value(2), text_value("y")};
    ev_value_clear(&result);
    evsf_call(7, 31126, 4, b, &result);
    EXPECT_EQ(ev_type(&b[0]), EV_INT);
    EXPECT_EQ(ev_type(&b[1]), EV_STRING);
    EXPECT_EQ(ev_type(&b[2]), EV_INT);
    EXPECT_EQ(ev_type(&b[3]), EV_STRING);
    free_all(b, 4);
    ev_value_free(&result);

    // An empty signature converts nothing (code compiled elsewhere).
    ScriptValue w[1] = {text_value("12")};
    ev_value_clear(&result);
    evsf_call(7, 31017, 1, w, &result);
    EXPECT_EQ(ev_type(&w[0]), EV_STRING);
    free_all(w, 1);
    EXPECT_EQ(evsf_calling_icon(), 0u);
}

struct ResultCase {
    int id;
    uint8_t type;
};

// Handlers not built yet answer as the stub, in their result's form; an
// obsolete function already compiled still runs and yields 0.
TEST_F(SfCall, StubAnswersInTheResultForm) {
    const ResultCase cases[] = {
        {31019, EV_STRING},   // UpperCase
        {31004, EV_REAL},     // SIN
        {31239, EV_SYMBOL},   // TypeOf
        {31000, EV_INT},      // ABS (number)
        {31044, EV_INT},      // Test
        {31125, EV_INT},      // SetMoov
        {31190, EV_INT},      // the nameless entry
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.id);
        ScriptValue arg = text_value("abc");
        ScriptValue result;
        ev_value_clear(&result);
        result.bytes[1] = 99;
        EXPECT_EQ(evsf_call_if_system(0x10001, c.id, 1, &arg, &result), 0);
        EXPECT_EQ(ev_type(&result), c.type);
        EXPECT_EQ(ev_get_word(&result), 0u);
        if (c.type == EV_STRING) {
            EXPECT_EQ(ev_value_is_empty(&result), 1);
        }
        if (c.type == EV_REAL) {
            EXPECT_EQ(ev_get_real(&result), 0.0);
        }
        ev_value_free(&arg);
    }
    // Ids that are not system functions are left alone.
    ScriptValue result;
    ev_value_set_int(5, &result);
    EXPECT_EQ(evsf_call_if_system(1, 4000, 0, nullptr, &result), 0);
    EXPECT_EQ(ev_get_int(&result), 5);
}

}  // namespace
