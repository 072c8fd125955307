// A running testkit piece with declared user variables and a user record
// file whose state directory holds the variable store (module 9).
#pragma once
#include <string>
#include <vector>

#include "../../store/records/records_fixture.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/exvint.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace l6test {

// A tagged-record list: {u16 tag, u16 length, data padded to even}, then a
// zero tag.
inline std::vector<uint8_t> taglist(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> out;
    for (const auto& [tag, data] : items) {
        out.push_back(static_cast<uint8_t>(tag));
        out.push_back(static_cast<uint8_t>(tag >> 8));
        out.push_back(static_cast<uint8_t>(data.size()));
        out.push_back(static_cast<uint8_t>(data.size() >> 8));
        out.insert(out.end(), data.begin(), data.end());
        if (data.size() % 2) out.push_back(0);
    }
    out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

inline std::vector<uint8_t> name_bytes(const std::string& name) {
    std::vector<uint8_t> v(name.begin(), name.end());
    v.push_back(0);
    return v;
}

inline std::vector<uint8_t> value_bytes(const ScriptValue& v) { return {v.bytes, v.bytes + 16}; }

inline std::vector<uint8_t> int_initial(int32_t i) {
    ScriptValue v;
    ev_value_set_int(i, &v);
    return value_bytes(v);
}

// An inline stored string of a type code (0 string, 19 expression, 20 symbol).
inline std::vector<uint8_t> text_initial(uint8_t type, const std::string& text) {
    ScriptValue v;
    ev_value_set_text(&v, text.c_str());
    v.bytes[1] = type;
    return value_bytes(v);
}

// A stored string in its own object of the piece (storage 2).
inline std::vector<uint8_t> object_initial(uint8_t type, uint16_t object, uint32_t length) {
    std::vector<uint8_t> v(16, 0);
    v[1] = type;
    v[2] = EV_TEXT_OBJECT;
    for (int k = 0; k < 4; ++k) v[4 + k] = static_cast<uint8_t>(length >> (8 * k));
    v[8] = static_cast<uint8_t>(object);
    v[9] = static_cast<uint8_t>(object >> 8);
    return v;
}

// Ids of the declared variables.
enum : int {
    kScore = 1, kRatio = 2, kGreeting = 3, kBlank = 4, kDeleted = 5, kSum = 6, kRnd = 7, kSym = 8,
    kNoInit = 9, kLongName = 10, kText = 11, kOther = 12, kLongExpr = 13,
};
inline const std::string kName41 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnO";

class VarsTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;

    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(exvar_register(), 0);
        tk::IconTree tree = var_tree();
        open_piece_tree(tree);
        ASSERT_EQ(var_load_name_index(1), 0);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }

    void TearDown() override {
        ex_close_state();
        exarray_free();
        var_drop_name_index(1);
        fsp_release(records);
        list_store_free();
        symd_free_global();
        evsf_free_table();
        sysvar_free_table();
        RecordsTest::TearDown();
    }

    // More names, initial values or index bytes replace the declared ones.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> names{
        {kScore, name_bytes("Score")},     {kRatio, name_bytes("Ratio")},   {kGreeting, name_bytes("Greeting")},
        {kBlank, name_bytes("Blank")},     {kDeleted, name_bytes("%")},     {kSum, name_bytes("Sum")},
        {kRnd, name_bytes("Rnd")},         {kSym, name_bytes("Sym")},       {kNoInit, name_bytes("NoInit")},
        {kLongName, name_bytes(kName41)},  {kText, name_bytes("Text")},     {kOther, name_bytes("Other")},
        {kLongExpr, name_bytes("LongExpr")},
    };
    std::vector<uint8_t> index_bytes;   // empty: the piece has no saved index
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> more_initials;   // after the declared ones

    tk::IconTree var_tree() {
        tk::IconTree t = piece_tree(true);
        ScriptValue real;
        ev_value_set_real(2.5, &real);
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> initials{
            {kScore, int_initial(42)},
            {kRatio, value_bytes(real)},
            {kGreeting, text_initial(EV_STRING, "hi")},
            {kBlank, std::vector<uint8_t>(16, 0)},
            {kDeleted, int_initial(7)},
            {kSum, text_initial(VAR_INIT_EXPRESSION, "1+2")},
            {kRnd, object_initial(VAR_INIT_EXPRESSION, 23, 12)},
            {kSym, text_initial(VAR_INIT_SYMBOL, "apple")},
            {kLongName, int_initial(5)},
            {kText, int_initial(0)},
            {kOther, int_initial(0)},
            {kLongExpr, object_initial(VAR_INIT_EXPRESSION, 24, 14)},
        };
        initials.insert(initials.end(), more_initials.begin(), more_initials.end());
        // Icon 7 declares Other again, with a value of its own.
        std::vector<uint8_t> icon_vars = taglist({{kOther, int_initial(99)}});
        t.find(7)->attrs.push_back({VAR_ATTR_ICON_VARS, [icon_vars](TkBytes& d) { d.raw(icon_vars.data(), icon_vars.size()); }});
        t.header_words = {{VAR_HEADER_NAMES, 20}, {VAR_HEADER_INITIALS, 21}};
        t.extra.push_back({20, 0xFFFF, taglist(names)});
        t.extra.push_back({21, 0xFFFF, taglist(initials)});
        t.extra.push_back({23, 0xFFFF, name_bytes("Random(1,2)")});
        t.extra.push_back({24, 0xFFFF, name_bytes("[3, 4] * 1 +1")});
        if (!index_bytes.empty()) {
            t.header_words.push_back({VAR_HEADER_INDEX, 22});
            t.extra.push_back({22, 0xFFFF, index_bytes});
        }
        return t;
    }

    static uint32_t file_scope() { return 1u << 16; }

    // The value read, as text whatever its type ("<empty>" for the empty value).
    static std::string read(int id, NodeId scope = 0, NodeId at = 0) {
        ScriptValue v;
        exvar_get_value(scope, id, at, &v);
        return describe(v);
    }

    static std::string describe(const ScriptValue& value) {
        if (ev_value_is_empty(&value)) return "<empty>";
        ScriptValue copy;
        if (ev_value_copy(&copy, &value)) return "<gone>";
        std::string prefix = ev_type(&copy) == EV_INT ? "i:" : ev_type(&copy) == EV_REAL ? "r:"
                             : ev_type(&copy) == EV_SYMBOL ? "" : ev_is_list_type(&copy) ? "l:" : "s:";
        ev_value_convert(&copy, EV_STRING);
        const char* text = exvar_lock_text(&copy);
        std::string s = prefix + text;
        exvar_unlock_text(&copy);
        ev_value_free(&copy);
        return s;
    }

    static bool set_text(int id, const std::string& text, NodeId scope = 0) {
        return exvar_set_text(scope, id, 0, text.c_str()) != 0;
    }

    // The record number a stored string lives in, 0 when it is inline.
    static uint16_t record_of(int id) {
        ScriptValue v;
        exvar_get_stored_value(file_scope(), id, &v);
        return ev_type(&v) == EV_STRING && ev_text_kind(&v) == EV_TEXT_RECORD ? ev_text_record(&v) : 0;
    }

    // Saves and closes the run state, then opens it again (a later session).
    void save_and_reopen() {
        ASSERT_EQ(ex_save_state(1), 0);
        ex_close_state();
        ASSERT_EQ(ex_open_state(records, 0), 0);
    }
};

}  // namespace l6test
