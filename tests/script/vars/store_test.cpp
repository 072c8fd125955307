// Reading and assigning variables: initial values on first use, the
// storable form of strings (inline or a record of their own), run-time
// variables, the per-icon stores and the changed-variable sets.
#include <map>
#include <random>

#include "vars_fixture.h"

namespace l6test {
namespace {

using VarStore = VarsTest;

// The expected text is a type letter, a colon and the value, so "i:42" is an integer, "r:2.5" a
// real and "s:hi" a string.
struct InitialCase {
    int id;
    const char* expected;
};

// A variable whose initial value is absent, blank or refused reads as the integer 0 and not as an
// error, so "i:0" in the table covers several different reasons.
TEST_F(VarStore, UserVariablesReadTheirInitialValueOnFirstUse) {
    const InitialCase cases[] = {
        {kScore, "i:42"},      {kRatio, "r:2.5"},  {kGreeting, "s:hi"},
        {kBlank, "i:0"},       // a string of length 0: never set
        {kSum, "i:3"},         // an expression evaluated at first use
        {kRnd, "i:0"},         // calls a function: refused, the empty value, never set
        {kNoInit, "i:0"},      // no initial value
        {kLongName, "i:5"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.id), c.expected) << "variable " << c.id;
    ScriptValue sym;
    // A symbol is checked apart from the table because the value carries only a word, which
    // symd_symbol_to_string has to turn into the name. In these calls the first argument is the
    // icon whose code runs and the third the icon of an at sign; 0 leaves both out.
    exvar_get_value(0, kSym, 0, &sym);
    ASSERT_EQ(ev_type(&sym), EV_SYMBOL);
    char name[32];
    symd_symbol_to_string(ev_get_word(&sym), name, sizeof name);
    EXPECT_STREQ(name, "apple");
}

TEST_F(VarStore, AListInitialValueIsHeldByItsVariable) {
    ScriptValue v;
    exvar_get_value(0, kLongExpr, 0, &v);
    ASSERT_EQ(ev_type(&v), EV_LIST) << describe(v);
    EXPECT_EQ(describe(v), "l:[4, 5]");
    ScriptValue other;
    ev_value_set_int(1, &other);
    ASSERT_TRUE(exvar_set_value(0, kLongExpr, 0, &other));
    // Reading the list into v added no reference, so storing the integer 1 released the list and
    // left v stale. A caller that needs the list beyond the next assignment can't rely on such a
    // copy.
    EXPECT_EQ(list_value_is_current(&v), 0) << "the store's reference was the only one";
}

// Each assignment has to clear away the record of the value before it, whatever type the new value
// has. The test goes from inline to record, from record to record, and from record to integer.
TEST_F(VarStore, LongStringsLiveInARecordOfTheirOwnAndReassigningDeletesIt) {
    ASSERT_TRUE(set_text(kText, "1234567"));   // 8 bytes with the NUL: inline
    EXPECT_EQ(record_of(kText), 0);
    EXPECT_EQ(read(kText), "s:1234567");
    ASSERT_TRUE(set_text(kText, "12345678"));  // 9 bytes: a record
    // The record number is noted before the next assignment, because record_of afterwards tells
    // only about the new value.
    uint16_t first = record_of(kText);
    ASSERT_NE(first, 0);
    EXPECT_GT(exrec_record_size(first), 0);
    EXPECT_EQ(read(kText), "s:12345678");
    ASSERT_TRUE(set_text(kText, "another long text"));
    uint16_t second = record_of(kText);
    ASSERT_NE(second, 0);
    // This also requires the new text to get a different record number: if first were used again
    // at once, its size would be above 0.
    EXPECT_EQ(exrec_record_size(first), 0) << "the old record is deleted";
    // An integer needs no record, so here the deletion can't be a side effect of writing a new
    // one.
    ASSERT_TRUE(exvar_set_int(0, kText, 0, 9));
    EXPECT_EQ(exrec_record_size(second), 0);
    EXPECT_EQ(read(kText), "i:9");
}

TEST_F(VarStore, ABlockPassedToTheStoreIsTakenAndCopiedOnce) {
    MemHandle block = str_dup_block("a text in a block of its own");
    // The store takes over the block, so the test must not free it afterwards. The text has 28
    // characters, well over the 7 that fit inline, and therefore ends up in a record.
    ASSERT_TRUE(exvar_set_block(0, kText, 0, block));
    EXPECT_EQ(read(kText), "s:a text in a block of its own");
    EXPECT_NE(record_of(kText), 0);
}

TEST_F(VarStore, ScopesAreIconsOrFilesAndAnAtSignIconMustBeValid) {
    ASSERT_TRUE(exvar_set_int(nd_make_id(1, 7), kOther, 0, 11));
    EXPECT_EQ(read(kOther), "i:11") << "an icon's code reads its file's variables";
    // Without an at sign, an icon's code resolves to the scope of its file; with one, the named
    // icon itself is the scope, as the next line shows.
    EXPECT_EQ(exvar_resolve_scope(nd_make_id(1, 7), 0), file_scope());
    EXPECT_EQ(exvar_resolve_scope(0, nd_make_id(1, 8)), nd_make_id(1, 8));
    EXPECT_EQ(exvar_resolve_scope(0, nd_make_id(1, 250)), 0u) << "no such icon";
    // A bad icon gives the empty value, which differs from the "i:0" of a variable that was merely
    // never set.
    EXPECT_EQ(read(kOther, 0, nd_make_id(1, 250)), "<empty>");
    EXPECT_FALSE(exvar_set_int(0, kOther, nd_make_id(1, 250), 3));
    // The refused assignment must not fall back to the file's variable, which still holds 11 and
    // not 3.
    EXPECT_EQ(read(kOther), "i:11");
}

TEST_F(VarStore, AnIconsOwnVariablesHaveValuesOfTheirOwn) {
    const NodeId intro = nd_make_id(1, 7);
    // The icon and the file use the same id for this name, yet one reads 99 and the other 0. An id
    // alone therefore doesn't identify a value; it takes the scope and the id together.
    EXPECT_EQ(var_find_user(intro, "other"), kOther);
    EXPECT_EQ(var_find_user(intro, "Score"), 0) << "not declared at the icon";
    EXPECT_EQ(read(kOther, 0, intro), "i:99");
    ASSERT_TRUE(exvar_set_int(0, kOther, intro, 5));
    EXPECT_EQ(read(kOther, 0, intro), "i:5");
    EXPECT_EQ(read(kOther), "i:0") << "the file's variable of that name is another";
}

// A library declares Score (as id 3) and Extra; its code reads and assigns
// the running piece's Score, and Extra becomes a run-time variable of the
// piece that starts from the library's initial value.
TEST_F(VarStore, LibraryVariablesBindToThePiecesVariablesOfTheSameName) {
    tk::IconTree lib;
    lib.add(1, ICON_MAP);
    lib.add(2, ICON_MAP, 1, 2, "Library");
    lib.add(7, ICON_CALC, 2, 2, "Code");
    // The two header words point to the records added below: 20 holds the names and 21 the initial
    // values, both tagged by the library's own variable ids.
    lib.header_words = {{VAR_HEADER_NAMES, 20}, {VAR_HEADER_INITIALS, 21}};
    lib.extra.push_back({20, 0xFFFF, taglist({{3, name_bytes("score")}, {4, name_bytes("Extra")}})});
    lib.extra.push_back({21, 0xFFFF, taglist({{3, int_initial(1)}, {4, int_initial(64)}})});
    write_file("LIB.L6L", tk::tk_store_build(tk::tk_tree_image(lib, false)));
    FileSpec* s = spec("C:\\LIB.L6L");
    ASSERT_EQ(rm_open_store(s, 2, 0, ver_store_header, ver_code("PCRS"), 0), 0);
    fsp_release(s);
    ASSERT_EQ(nd_open_file(2, 0), 0);
    nd_set_file_is_library(2, 1);
    const NodeId code = nd_make_id(2, 7);
    // Id 3 is looked up by its name in the library, "score", which matches the piece's Score
    // without regard to case. The piece's 42 wins over the library's initial value of 1.
    EXPECT_EQ(read(3, code), "i:42") << "the piece's Score";
    ASSERT_TRUE(exvar_set_int(code, 3, 0, 8));
    EXPECT_EQ(read(kScore), "i:8");
    EXPECT_EQ(read(4, code), "i:64");
    // The piece declares no Extra, so the read above created one in the piece's file scope, with
    // an id from the run-time range instead of the library's 4.
    int extra = exvar_find_variable(file_scope(), "extra");
    ASSERT_GE(extra, EXVAR_FIRST_RUNTIME);
    ASSERT_TRUE(exvar_set_int(code, 4, 0, 65));
    // The library assigned through its id 4 and the piece reads through the run-time id; both
    // reach the same value.
    EXPECT_EQ(read(extra), "i:65");
    nd_close_file_and_store(2);
}

// In the first case the low halves 0 and 1 decide, so 0x00020000 comes before 0x00010001 although
// its high half and its id are larger.
TEST_F(VarStore, TheValuesTableStaysInKeyOrder) {
    // Scope low half first, then high half, then id.
    EXPECT_TRUE(exv_key_less(0x00020000, 9, 0x00010001, 1));
    // Both low halves are 0, so the high halves 1 and 2 decide, and the ids 9 and 1 play no part.
    EXPECT_TRUE(exv_key_less(0x00010000, 9, 0x00020000, 1));
    EXPECT_TRUE(exv_key_less(0x00010000, 1, 0x00010000, 2));
    for (int id : {kOther, kScore, kText, kRatio}) exvar_set_int(0, id, 0, id);
    int rt = exvar_new_variable(nd_make_id(1, 8), "Late");
    ASSERT_NE(rt, 0);
    // Comparing neighbours is enough to prove the whole order, and since the comparison is strict
    // it also rules out two entries with the same key.
    for (size_t k = 1; k < g_values.size(); ++k)
        EXPECT_TRUE(exv_key_less(g_values[k - 1].scope, g_values[k - 1].id, g_values[k].scope, g_values[k].id));
}

// Seeded runs of inserts in any order, look-ups and erases over several
// scopes, against a plain ordered map: every look-up finds what the map
// holds, the count follows, and settled the table holds the map's entries
// in key order (the order it is saved in).
TEST_F(VarStore, EntriesInsertedInAnyOrderAreFoundAndSettleInKeyOrder) {
    for (unsigned seed : {3u, 77u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // g_values is read directly below, and only a settled table is sure to hold its entries
        // there in key order.
        exv_settle();
        std::map<std::pair<uint32_t, uint16_t>, int32_t> model;
        // Swapping the halves of the scope makes the map's plain comparison agree with
        // exv_key_less: 0x00010007 becomes 0x00070001, so the low half counts first.
        auto key = [](uint32_t scope, uint16_t id) {
            return std::make_pair((scope & 0xFFFF) << 16 | scope >> 16, id);   // the table's order
        };
        // The model starts from what the table already holds, because the second seed runs on the
        // entries that the first one left behind.
        for (const VarEntry& e : g_values) model[key(e.scope, e.id)] = ev_get_int(const_cast<ScriptValue*>(&e.value));
        std::mt19937 rng(seed);
        // The last scope has a low half of 0 and so sorts before both icon scopes, which mixes the
        // files in the table's order.
        const uint32_t scopes[] = {file_scope(), file_scope() | 7, file_scope() | 8, 2u << 16};
        // Swapping the halves a second time restores the scope: 0x00070001 turns back into
        // 0x00010007.
        auto scope_of = [](const std::pair<uint32_t, uint16_t>& k) { return (k.first & 0xFFFF) << 16 | k.first >> 16; };
        for (int step = 0; step < 1500; ++step) {
            const uint32_t scope = scopes[rng() % 4];
            const auto id = static_cast<uint16_t>(1 + rng() % 2000);
            // Of the ten values, 0 to 5 insert, 6 and 7 look up, and 8 and 9 erase, so the table
            // tends to grow while entries keep leaving it.
            const unsigned op = rng() % 10;
            const bool known = model.count(key(scope, id)) != 0;
            if (op < 6) {
                ScriptValue v;
                ev_value_set_int(step, &v);
                VarEntry* e = exv_insert(scope, id, &v);
                // Inserting a key that exists must return null and leave the old value alone. The
                // model isn't updated then, so a later look-up would expose an overwrite.
                ASSERT_EQ(e == nullptr, known) << "step " << step;
                if (e) {
                    EXPECT_EQ(e->scope, scope);
                    EXPECT_EQ(e->id, id);
                    model[key(scope, id)] = step;
                }
            } else if (op < 8) {
                VarEntry* e = exv_find(scope, id);
                ASSERT_EQ(e != nullptr, known) << "step " << step;
                if (e) {
                    EXPECT_EQ(ev_get_int(&e->value), model[key(scope, id)]) << "step " << step;
                }
            } else {
                // Absent keys are erased as well, which has to change nothing; the count check
                // below would notice an entry lost by mistake.
                exv_erase(scope, id);
                model.erase(key(scope, id));
            }
            // The count has to be right after every step, without settling first.
            ASSERT_EQ(exvar_value_count(), static_cast<int>(model.size())) << "step " << step;
        }
        // These look-ups run before the table is settled, so they also cover entries that have not
        // yet reached their final place.
        for (const auto& [k, value] : model) {
            VarEntry* e = exv_find(scope_of(k), k.second);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(ev_get_int(&e->value), value);
        }
        exv_settle();
        ASSERT_EQ(g_values.size(), model.size());
        size_t k = 0;
        // Walking the map and the table side by side works only because both use the same order.
        // Values were compared above, so keys are enough here.
        for (const auto& [mk, value] : model) {
            EXPECT_EQ(key(g_values[k].scope, g_values[k].id), mk) << "entry " << k;
            ++k;
        }
    }
}

TEST_F(VarStore, RunTimeVariablesCountTheirReferences) {
    const uint32_t scope = file_scope();
    int id = exvar_new_variable(scope, "Counter");
    ASSERT_EQ(id, EXVAR_FIRST_RUNTIME);
    // Asking for an existing name makes no new variable but adds a reference, so two releases are
    // needed below.
    EXPECT_EQ(exvar_new_variable(scope, "COUNTER"), id) << "names compare without case";
    EXPECT_EQ(exvar_find_variable(scope, "counter"), id);
    // The search stays in the scope given and doesn't move on from an icon to its file.
    EXPECT_EQ(exvar_find_variable(nd_make_id(1, 7), "counter"), 0) << "no entry in that scope";
    ASSERT_TRUE(exvar_set_int(0, id, 0, 5));
    EXPECT_EQ(read(id), "i:5");
    exvar_release_variable(scope, id);
    char name[64];
    // The first release removes the scope's entry but keeps the name, whose length, 7 without the
    // NUL, is returned. After the second release the result is 0.
    EXPECT_EQ(exvar_runtime_name(id, name, sizeof name), 7) << "one reference is left";
    EXPECT_EQ(exvar_find_variable(scope, "Counter"), 0) << "the scope's entry is gone";
    exvar_release_variable(scope, id);
    EXPECT_EQ(exvar_runtime_name(id, name, sizeof name), 0) << "the name is deleted";
    EXPECT_EQ(exvar_new_variable(scope, "Counter"), id + 1) << "ids are not reused";
}

TEST_F(VarStore, RunTimeNamesAreCutToFortyCharacters) {
    std::string long_name(45, 'x');
    int id = exvar_new_variable(file_scope(), long_name.c_str());
    char name[64];
    EXPECT_EQ(exvar_runtime_name(id, name, sizeof name), 40);
    // Forty capital letters find the variable made from 45 small ones, so the cut is applied
    // before names are compared.
    EXPECT_EQ(exvar_new_variable(file_scope(), std::string(40, 'X').c_str()), id);
}

TEST_F(VarStore, ResponsesChosenAreListedByPosition) {
    const NodeId quiz = nd_make_id(1, 8);
    // Responses 9 and more are the interaction's children; 9 is the only one
    // of the piece, so positions beyond come from a second interaction icon.
    EXPECT_TRUE(exvar_append_response(quiz, nd_make_id(1, 9)));
    EXPECT_FALSE(exvar_append_response(quiz, nd_make_id(1, 7))) << "not a child";
    EXPECT_TRUE(exvar_append_response(quiz, nd_make_id(1, 9)));
    const char* list = exvar_lock_response_list(quiz);
    // Icon 9 is the first child and is listed as position 1. The repeat is kept, and the refused
    // icon 7 leaves no trace.
    EXPECT_STREQ(list, "1,1");
    exvar_unlock_response_list(quiz, list);
    exvar_clear_response_list(quiz);
    list = exvar_lock_response_list(quiz);
    // A cleared list locks as an empty string and not as a null pointer, and it still has to be
    // unlocked.
    EXPECT_STREQ(list, "");
    exvar_unlock_response_list(quiz, list);
}

TEST_F(VarStore, EntryTextsAreBoundByOneItem) {
    const NodeId quiz = nd_make_id(1, 8);
    ASSERT_TRUE(exvar_set_entry_text(quiz, "yes"));
    // This text has EXVAR_ITEM_MAX characters, so its NUL would make it one byte too long.
    std::string big(EXVAR_ITEM_MAX, 'a');
    EXPECT_FALSE(exvar_set_entry_text(quiz, big.c_str())) << "no room for the NUL";
    const char* text = exvar_lock_entry_text(quiz);
    // A refused text leaves the earlier one in place; nothing is cut to fit.
    EXPECT_STREQ(text, "yes");
    exvar_unlock_entry_text(quiz, text);
    ASSERT_TRUE(exvar_set_entry_text(quiz, big.substr(1).c_str()));
    // A response is added while the entry text of the same icon is at its full length, which shows
    // that the two don't share one item's room.
    EXPECT_TRUE(exvar_append_response(quiz, nd_make_id(1, 9)));
    text = exvar_lock_entry_text(quiz);
    EXPECT_EQ(std::strlen(text), EXVAR_ITEM_MAX - 1);
    exvar_unlock_entry_text(quiz, text);
}

TEST_F(VarStore, ChangedSetsRecordAssignmentsWhileTriggersListen) {
    exvar_clear_changed();
    EXPECT_FALSE(exvar_variables_changed());
    // The mask is state outside this test, so it is put back right after the two assignments. The
    // marks stay readable once it is restored.
    uint32_t saved = extrig_get_mask();
    extrig_set_mask(1u << EXTRIG_EVENT_VARIABLE);
    exvar_set_int(0, kScore, 0, 1);
    exvar_set_int(0, SVID_LastX, 0, 1);
    extrig_set_mask(saved);
    EXPECT_TRUE(exvar_variables_changed());
    EXPECT_TRUE(exvar_is_marked_changed(kScore));
    EXPECT_TRUE(exvar_is_marked_changed(SVID_LastX));
    EXPECT_FALSE(exvar_is_marked_changed(kRatio));
    exvar_mark_changed(9000);   // beyond the user set of this file: ignored
    EXPECT_FALSE(exvar_is_marked_changed(9000));
    exvar_clear_changed();
    EXPECT_FALSE(exvar_is_marked_changed(kScore));
}

TEST_F(VarStore, TranslationFindsTheSameNameInAnotherFile) {
    int out = -1;
    EXPECT_EQ(exvar_translate_variable(1, kScore, 1, &out), 0);
    EXPECT_EQ(out, kScore);
    // Id 300 has no name to search for, so the result is an error code, whereas 0 means success.
    EXPECT_EQ(exvar_translate_variable(1, 300, 1, &out), VAR_ERR_NO_NAME);
    EXPECT_EQ(exvar_translate_variable(1, SVID_Pi, 1, &out), 0);
    EXPECT_EQ(out, SVID_Pi) << "other kinds pass unchanged";
}

}  // namespace
}  // namespace l6test
