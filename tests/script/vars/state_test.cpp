// The variable store as module 9: a later session gets the same values back
// through the user record file, symbols by name and shared lists once; a
// damaged state is refused, never trusted.
#include <functional>

#include "script/evtext.h"
#include "vars_fixture.h"

namespace l6test {
namespace {

using VarSaved = VarsTest;

// Interns the name in the global dictionary as it stands now, so the value returned fits that
// dictionary alone. After symd_free_global a symbol made earlier must not be used again;
// SymbolsKeepTheirNamesUnderANewNumbering goes back to names for that reason.
ScriptValue symbol(const char* name) {
    ScriptValue v;
    ev_value_set_symbol(symd_intern(symd_global(), name), &v);
    return v;
}

// Puts one value into each of several places the module has to bring back: a number, a long and a
// short text, a variable made at run time, an entry text, an array slot and a system variable. All
// are read again after the state has been reopened.
TEST_F(VarSaved, ValuesSurviveASessionThroughTheRecordFile) {
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 77));
    ASSERT_TRUE(set_text(kText, "a text longer than eight bytes"));
    ASSERT_TRUE(set_text(kOther, "short"));
    int rt = exvar_new_variable(file_scope(), "Later");
    ASSERT_TRUE(exvar_set_int(0, rt, 0, 12));
    ASSERT_TRUE(exvar_set_entry_text(nd_make_id(1, 8), "typed"));
    ScriptValue args[2], result;
    ev_value_set_int(2500, &args[0]);
    ev_value_set_pointer(&args[1], "kept in the array slot");
    sf_array_set(&result, 2, args);
    ev_value_free(&result);
    exvar_set_text(0, SVID_UserName, 0, "smith, john");

    save_and_reopen();
    exarray_free();   // the array comes back from the record, not from memory
    // save_and_reopen has already restored once, so the state is closed and opened a second time
    // after the array is dropped. Otherwise the read of slot 2500 would not show that the restore
    // fills the array.
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 0), 0);

    EXPECT_EQ(read(kScore), "i:77");
    EXPECT_EQ(read(kText), "s:a text longer than eight bytes");
    EXPECT_EQ(read(kOther), "s:short");
    EXPECT_EQ(read(rt), "i:12");
    EXPECT_EQ(exvar_find_variable(file_scope(), "later"), rt);
    // The saved counter matters because Later already has the id rt. A counter that started over
    // could give Fresh an id in use, and the two names would then share one value.
    EXPECT_EQ(exvar_new_variable(file_scope(), "Fresh"), rt + 1) << "the next id is kept";
    const char* entry = exvar_lock_entry_text(nd_make_id(1, 8));
    EXPECT_STREQ(entry, "typed");
    exvar_unlock_entry_text(nd_make_id(1, 8), entry);
    ev_value_set_int(2500, &args[0]);
    sf_array_get(&result, 1, args);
    EXPECT_EQ(describe(result), "s:kept in the array slot");
    ev_value_free(&result);
    // Nothing was assigned to this variable. Its value is worked out from the restored user name:
    // "smith, john" gives the part after the comma, with a capital letter.
    EXPECT_EQ(read(SVID_FirstName), "s:John");
}

// The result belongs to the caller, who must free it. A list left unfreed would keep a reference
// and so outlive the slot that held it.
ScriptValue array_get(int index) {
    ScriptValue arg, result;
    ev_value_set_int(index, &arg);
    sf_array_get(&result, 1, &arg);
    return result;
}

// The value goes into args as a plain copy that adds no reference, so the caller still owns what
// it passed and frees it as usual. Only the call's result is freed here.
void array_set(int index, const ScriptValue& value) {
    ScriptValue args[2], result;
    ev_value_set_int(index, &args[0]);
    args[1] = value;
    sf_array_set(&result, 2, args);
    ev_value_free(&result);
}

// Lists kept in the array come back in a later session as lists kept in
// variables do: nested lists and long texts included, a list shared with a
// variable still one list; strings and numbers of the array as before.
TEST_F(VarSaved, ListsInArraySlotsSurviveASession) {
    // Frees the value once it is described, so that looking at a slot leaves no extra reference to
    // a list before the next save.
    auto slot_text = [](int index) {
        ScriptValue v = array_get(index);
        std::string text = describe(v);
        ev_value_free(&v);
        return text;
    };
    ScriptValue shared, inner, props, one, text, key = symbol("k");
    ASSERT_NE(list_value_new(EV_LIST, 0, &shared), nullptr);
    ASSERT_NE(list_value_new(EV_LIST, 0, &inner), nullptr);
    ASSERT_NE(list_value_new(EV_PROPLIST, 0, &props), nullptr);
    ev_value_set_int(1, &one);
    ev_value_set_pointer(&text, "an element of some length");
    // Builds shared as [text, [1]], with inner filled before it is appended. The same list then
    // goes into the variable Other and into slot 0, which is what the identity check after the
    // restore depends on.
    ASSERT_EQ(list_value_append(&inner, &one), 0);
    ASSERT_EQ(list_value_append(&shared, &text), 0);
    ASSERT_EQ(list_value_append(&shared, &inner), 0);
    ASSERT_EQ(list_value_add_prop(&props, &key, &text), 0);
    ASSERT_TRUE(exvar_set_value(0, kOther, 0, &shared));
    array_set(0, shared);
    array_set(2500, props);
    // The locals text and one are used again with new contents. The lists must not follow them:
    // slot 0 is still expected to show the first text and [1], while slots 7 and 8 show the new
    // string and 42.
    ev_value_set_pointer(&text, "a string slot of some length");
    array_set(7, text);
    ev_value_set_int(42, &one);
    array_set(8, one);
    // Gives up the test's own references. From here the lists live through the variable, the slots
    // and, for inner, the list around it.
    for (ScriptValue* v : {&shared, &inner, &props}) ev_value_free(v);

    save_and_reopen();
    exarray_free();   // the array comes back from the record, not from memory
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 0), 0);

    EXPECT_EQ(slot_text(0), "l:[\"an element of some length\", [1]]");
    EXPECT_EQ(slot_text(2500), "l:[#k:\"an element of some length\"]");
    EXPECT_EQ(slot_text(7), "s:a string slot of some length");
    EXPECT_EQ(slot_text(8), "i:42");
    EXPECT_EQ(slot_text(9), "<empty>");
    ScriptValue slot0 = array_get(0), held;
    exvar_get_value(0, kOther, 0, &held);
    ScriptValue held_copy = held;
    ASSERT_NE(list_value_object(&slot0), nullptr);
    // Compares the objects, because two separate lists with equal elements would give the same
    // description and hide a list that was restored twice.
    EXPECT_EQ(list_value_object(&slot0), list_value_object(&held_copy)) << "one list, in the slot and the variable";
    ev_value_free(&slot0);
    // A second save keeps them again (their texts now in records of their own).
    save_and_reopen();
    exarray_free();
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 0), 0);
    EXPECT_EQ(slot_text(0), "l:[\"an element of some length\", [1]]");
    EXPECT_EQ(slot_text(2500), "l:[#k:\"an element of some length\"]");
}

// A string's record key is 16 bits wide: a wider key (from a damaged
// value) names no record, never the record of its low half.
TEST_F(VarSaved, RecordTextKeysWiderThanSixteenBitsNameNoRecord) {
    // Key 1 is loaded first to prove that such a record exists. 0x10001 cut to 16 bits is also 1,
    // so a load that dropped the high half would return that same record here instead of 0.
    const EvTextSource* source = evtext_get_source(EV_TEXT_RECORD);
    ASSERT_NE(source, nullptr);
    MemHandle state_dir = source->load(1);
    EXPECT_NE(state_dir, 0u);
    if (state_dir) source->release(1);
    EXPECT_EQ(source->load(0x10001), 0u);
}

// This session interns pear before plum, and the later one does it the other way round. A save
// that stored symbol numbers would therefore bring back wrong names, both in plain variables and
// inside the list.
TEST_F(VarSaved, SymbolsKeepTheirNamesUnderANewNumbering) {
    ScriptValue pear = symbol("pear");
    ASSERT_TRUE(exvar_set_value(0, kOther, 0, &pear));
    ASSERT_TRUE(exvar_set_value(0, kScore, 0, &pear));
    ScriptValue list;
    ASSERT_NE(list_value_new(EV_LIST, 0, &list), nullptr);
    ScriptValue plum = symbol("plum"), text, one;
    ev_value_set_pointer(&text, "an element of some length");
    ev_value_set_int(1, &one);
    ASSERT_EQ(list_value_append(&list, &one), 0);
    ASSERT_EQ(list_value_append(&list, &text), 0);
    ASSERT_EQ(list_value_append(&list, &plum), 0);
    ASSERT_TRUE(exvar_set_value(0, kText, 0, &list));
    ASSERT_TRUE(exvar_set_value(0, kRatio, 0, &list));
    ev_value_free(&list);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();

    // A later run: the global dictionary numbers names differently.
    symd_free_global();
    // The new dictionary must exist and hold its names before the state is opened, because the
    // restore looks the saved names up in it. Here plum goes in third and pear fifth.
    ASSERT_EQ(symd_create_global(), 0);
    for (const char* n : {"zero", "one", "plum", "two", "pear"}) symd_intern(symd_global(), n);
    ASSERT_EQ(ex_open_state(records, 0), 0);

    EXPECT_EQ(read(kOther), "#pear");
    EXPECT_EQ(read(kScore), "#pear");
    ScriptValue a, b;
    exvar_get_value(0, kText, 0, &a);
    ScriptValue a_copy = a;
    exvar_get_value(0, kRatio, 0, &b);
    ASSERT_NE(list_value_object(&a_copy), nullptr);
    EXPECT_EQ(list_value_object(&a_copy), list_value_object(&b)) << "one list, held by both variables";
    EXPECT_EQ(describe(a_copy), "l:[1, \"an element of some length\", #plum]");
    ScriptValue two;
    ev_value_set_int(2, &two);
    // Appends through one variable's value and counts through the other's. Three elements were
    // restored, so a count of 4 shows that a change made by way of either variable reaches the
    // same list.
    ASSERT_EQ(list_value_append(&a_copy, &two), 0);
    EXPECT_EQ(list_value_count(&b), 4);
}

// Covers a list within a list and a property list, both with texts too long to sit in the value
// itself. The save in the middle runs while those texts still come from the records of the
// previous save, and the reads after it show they did not lose their contents.
TEST_F(VarSaved, NestedListsComeBackInsideTheirList) {
    ScriptValue outer, inner, sym = symbol("fig"), longer;
    ASSERT_NE(list_value_new(EV_LIST, 0, &outer), nullptr);
    ASSERT_NE(list_value_new(EV_LIST, 0, &inner), nullptr);
    ev_value_set_pointer(&longer, "nested text of some length");
    ASSERT_EQ(list_value_append(&inner, &sym), 0);
    ASSERT_EQ(list_value_append(&inner, &longer), 0);
    ASSERT_EQ(list_value_append(&outer, &inner), 0);
    ASSERT_TRUE(exvar_set_value(0, kOther, 0, &outer));
    ev_value_free(&inner);
    ev_value_free(&outer);
    ScriptValue props, key = symbol("k"), text;
    ASSERT_NE(list_value_new(EV_PROPLIST, 0, &props), nullptr);
    ev_value_set_pointer(&text, "a property text of some length");
    ASSERT_EQ(list_value_add_prop(&props, &key, &text), 0);
    ASSERT_TRUE(exvar_set_value(0, kScore, 0, &props));
    ev_value_free(&props);
    save_and_reopen();
    ASSERT_EQ(ex_save_state(1), 0);   // replaces the records of the texts restored
    EXPECT_EQ(read(kOther), "l:[[#fig, \"nested text of some length\"]]");
    save_and_reopen();
    EXPECT_EQ(read(kOther), "l:[[#fig, \"nested text of some length\"]]");
    EXPECT_EQ(read(kScore), "l:[#k:\"a property text of some length\"]");
}

// What a save leaves in a list's store record: its state, object, stamp
// and the reference count the list has at that moment, however the count
// got there (script reads, copies kept or let go, lists and variables that
// share it), also for a list no variable holds.
TEST_F(VarSaved, ASavedListRecordHoldsTheReferenceCountOfTheMoment) {
    // A case's mix changes who holds the list, and references is the count the save must then
    // record. Values that are still held go into kept, so the loop can free them once the record
    // has been checked.
    struct Case {
        const char* name;
        bool in_variable;
        std::function<void(const ScriptValue& list, std::vector<ScriptValue>* kept)> mix;
        uint32_t references;
    };
    // The result stays in kept, and with it any reference to the list that it contains. An ASSERT
    // in these lambdas ends the lambda and not the test, so the loop goes on to its own checks
    // after a failure.
    auto eval = [](const char* text, std::vector<ScriptValue>* kept) {
        ScriptValue out;
        ASSERT_EQ(var_eval_text(nd_get_root(1), text, 0, &out, '.', ','), 0) << text;
        kept->push_back(out);
    };
    // Each ev_value_copy adds one reference, unlike the plain assignment of a ScriptValue used
    // elsewhere in this test.
    auto copies = [](const ScriptValue& list, int n, std::vector<ScriptValue>* kept) {
        for (int k = 0; k < n; ++k) {
            kept->emplace_back();
            ASSERT_EQ(ev_value_copy(&kept->back(), &list), 0);
        }
    };
    auto let_go = [](int n, std::vector<ScriptValue>* kept) {
        for (int k = 0; k < n; ++k) {
            ev_value_free(&kept->back());
            kept->pop_back();
        }
    };
    const Case cases[] = {
        {"read by scripts", true,
         [&](const ScriptValue&, std::vector<ScriptValue>* kept) {
             // The results are numbers and hold no list, so whatever references the reads took
             // must be given back. The variable's own is left, which makes 1.
             for (int k = 0; k < 3; ++k) eval("ListCount(Other) + ListCount(Other)", kept);
         },
         1},
        {"copies kept", true, [&](const ScriptValue& l, std::vector<ScriptValue>* kept) { copies(l, 3, kept); }, 4},
        {"copies let go", true,
         [&](const ScriptValue& l, std::vector<ScriptValue>* kept) {
             // The variable holds one reference, five copies make 6, and letting four go leaves 2.
             copies(l, 5, kept);
             let_go(4, kept);
         },
         2},
        {"shared by a list a script made", true,
         [&](const ScriptValue&, std::vector<ScriptValue>* kept) { eval("[Other, Other]", kept); }, 3},
        {"a list made and let go", true,
         [&](const ScriptValue&, std::vector<ScriptValue>* kept) {
             // The script's list adds a reference to Other's list while it lives. Freeing it must
             // release its elements too, which brings the count from 2 back to 1.
             eval("[Other]", kept);
             let_go(1, kept);
         },
         1},
        {"a second variable", true,
         [&](const ScriptValue& l, std::vector<ScriptValue>*) { ASSERT_TRUE(exvar_set_value(0, kScore, 0, &l)); },
         2},
        {"held by no variable", false,
         [&](const ScriptValue& l, std::vector<ScriptValue>* kept) {
             // No variable takes part: the test's own reference plus four copies is 5, less two is
             // 3.
             copies(l, 4, kept);
             let_go(2, kept);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptValue own, element;
        ASSERT_NE(list_value_new(EV_LIST, 0, &own), nullptr);
        ev_value_set_int(7, &element);
        ASSERT_EQ(list_value_append(&own, &element), 0);
        std::vector<ScriptValue> kept;
        ScriptValue list = own;   // the variable's value, or the test's own
        if (c.in_variable) {
            // The variable takes its own reference and the test drops the one it had, so the count
            // starts at 1. Reading the value back with exvar_get_value adds none, which is why
            // list is never freed here.
            ASSERT_TRUE(exvar_set_value(0, kOther, 0, &own));
            ev_value_free(&own);
            exvar_get_value(0, kOther, 0, &list);
        }
        // The result serves as the list's slot number in the store, and 0 would mean the value no
        // longer names a live list. It is taken before the mix, and the record is read by it after
        // the save.
        const int32_t slot = list_value_is_current(&list);
        ASSERT_NE(slot, 0);
        c.mix(list, &kept);
        ASSERT_EQ(ex_save_state(1), 0);
        // The checks read the state at byte 0, the object at 2, the stamp at 6, the reference
        // count at 14 and the pass mark at 18, which ends the 20 bytes. Object and stamp must
        // equal those in the value itself, at its bytes 6 and 10.
        uint8_t record[20];
        ASSERT_EQ(list_store_read_record(slot, record), 1);
        EXPECT_EQ(mem_get_u16(record), 3);
        EXPECT_EQ(mem_get_u32(record + 2), mem_get_u32(list.bytes + 6));
        EXPECT_EQ(mem_get_u32(record + 6), mem_get_u32(list.bytes + 10));
        EXPECT_EQ(mem_get_u32(record + 14), c.references);
        EXPECT_EQ(mem_get_u16(record + 18), c.in_variable ? 4 : 0) << "the save's pass mark";
        // The size is passed by value before the vector shrinks, so all kept values are freed.
        // Both variables are then overwritten, since one case also stores the list in Score. A
        // reference left over would fail the live count below and carry into the next case.
        let_go(static_cast<int>(kept.size()), &kept);
        for (int id : {kOther, kScore}) ASSERT_TRUE(exvar_set_int(0, id, 0, 0));
        if (!c.in_variable) {
            // Its last reference goes here: the list goes at once.
            const int32_t live = list_store_live_count();
            ev_value_free(&own);
            EXPECT_EQ(list_store_live_count(), live - 1);
        }
        EXPECT_EQ(list_store_live_count(), 0);
    }
}

TEST_F(VarSaved, SavingAgainReplacesTheRecordsOfTheLastSave) {
    ASSERT_TRUE(set_text(kText, "a text longer than eight bytes"));
    ScriptValue list, text;
    ASSERT_NE(list_value_new(EV_LIST, 0, &list), nullptr);
    ev_value_set_pointer(&text, "element text, long");
    list_value_append(&list, &text);
    ASSERT_TRUE(exvar_set_value(0, kOther, 0, &list));
    ev_value_free(&list);
    ASSERT_EQ(ex_save_state(1), 0);
    int32_t after_first = rm_get_entry_count(exrec_slot());
    // The first save sets the baseline, with records for the variable's text and the list's
    // element text. If a save added new records without deleting the old ones, the count would
    // grow with each of these three rounds.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ex_save_state(1), 0);
    EXPECT_EQ(rm_get_entry_count(exrec_slot()), after_first) << "no record is left behind";
}

// One list is held both as an icon's event value and by a variable, so the save meets it by two
// routes and must still write it once. The preroll value has no list and checks its own route.
TEST_F(VarSaved, EventAndPrerollValuesSurviveWithTheirLists) {
    ScriptValue list, one;
    ASSERT_NE(list_value_new(EV_LIST, 0, &list), nullptr);
    ev_value_set_int(7, &one);
    ASSERT_EQ(list_value_append(&list, &one), 0);
    ASSERT_TRUE(exvar_set_event_value(nd_make_id(1, 8), &list));
    ASSERT_TRUE(exvar_set_value(0, kOther, 0, &list));
    ev_value_free(&list);
    ScriptValue ten;
    ev_value_set_int(10, &ten);
    ASSERT_TRUE(exvar_set_preroll(nd_make_id(1, 10), &ten));
    save_and_reopen();
    ScriptValue event, other;
    exvar_get_event_value(nd_make_id(1, 8), &event);
    ScriptValue kept = event;
    exvar_get_value(0, kOther, 0, &other);
    EXPECT_EQ(describe(kept), "l:[7]");
    EXPECT_EQ(list_value_object(&kept), list_value_object(&other)) << "saved once, shared again";
    ScriptValue preroll;
    exvar_get_preroll(nd_make_id(1, 10), &preroll);
    EXPECT_EQ(describe(preroll), "i:10");
}

// One way to spoil a good state, with the error the restore must answer. A word index is doubled
// to get its byte offset, so word 0 is bytes 0 and 1, where the number of the values record is
// kept.
struct DamageCase {
    const char* name;
    int word;          // u16 field of the state to change (-1: the u32 count)
    uint32_t value;
    int expected;
};

// Takes one good state and damages a fresh copy for each case, so no case inherits the damage of
// another. The untouched state is restored last, to show that the refusals do not stop a good
// restore.
TEST_F(VarSaved, ADamagedStateIsRefused) {
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 5));
    ModuleStateMessage save;
    uint8_t state[EXVAR_STATE_SIZE] = {};
    save.operation = EXOP_SAVE;
    save.state = state;
    save.state_size = EXVAR_STATE_SIZE - 1;
    EXPECT_EQ(exvar_module_state(&save), 8006) << "a short buffer";
    save.state_size = EXVAR_STATE_SIZE;
    ASSERT_EQ(exvar_module_state(&save), 0);
    // Only Score was assigned, so the state counts one entry. That makes 2 the smallest count that
    // reaches beyond the record in the cases below.
    EXPECT_EQ(mem_get_u32(state + 28), 1u);
    EXPECT_EQ(mem_get_u16(state + 12), 0) << "the reserved word";

    const DamageCase cases[] = {
        {"count beyond the record", -1, 2, EV_ERR_NO_MEMORY},
        {"huge count", -1, 0xFFFFFFFF, EV_ERR_NO_MEMORY},
        {"no values record", 0, 0, EV_ERR_NO_MEMORY},
        {"values record missing", 0, 999, EV_ERR_NO_MEMORY},
    };
    for (const auto& c : cases) {
        uint8_t damaged[EXVAR_STATE_SIZE];
        std::memcpy(damaged, state, sizeof damaged);
        if (c.word < 0) mem_put_u32(damaged + 28, c.value);
        else mem_put_u16(damaged + 2 * c.word, static_cast<uint16_t>(c.value));
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state = damaged;
        m.state_size = EXVAR_STATE_SIZE;
        EXPECT_EQ(exvar_module_state(&m), c.expected) << c.name;
    }
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state = state;
    // The count takes up bytes 28 to 31, so a state of 30 bytes ends in the middle of it and has
    // to be refused for its size.
    m.state_size = 30;
    EXPECT_EQ(exvar_module_state(&m), EX_ERR_STATE_SIZE);
    m.state_size = EXVAR_STATE_SIZE;
    ASSERT_EQ(exvar_module_state(&m), 0);
    EXPECT_EQ(read(kScore), "i:5");
}

// Stored values that no save writes: each reads as the empty value.
TEST_F(VarSaved, StoredValuesOfAForeignFormReadEmpty) {
    // A real save provides a valid state and a values record. The record's contents are then
    // replaced with five entries made by hand and the count is set to match, so the restore
    // accepts the state and meets the odd values one by one.
    ModuleStateMessage save;
    uint8_t state[EXVAR_STATE_SIZE] = {};
    save.operation = EXOP_SAVE;
    save.state = state;
    save.state_size = EXVAR_STATE_SIZE;
    ASSERT_EQ(exvar_module_state(&save), 0);
    // Lays out one stored entry: six bytes of header, the 16 bytes of the value, then zeros up to
    // EXV_STRIDE. The id is written as a single byte, so this helper serves ids below 256.
    auto element = [](uint16_t id, std::vector<uint8_t> value) {
        std::vector<uint8_t> e = {0, 0, 1, 0, static_cast<uint8_t>(id), 0};
        e.insert(e.end(), value.begin(), value.end());
        e.resize(EXV_STRIDE, 0);
        return e;
    };
    std::vector<uint8_t> handle(16, 0), unended(16, 'x'), object(16, 0), record(16, 0), odd(16, 0);
    handle[2] = EV_TEXT_BLOCK;
    handle[8] = 5;
    unended[0] = 0;
    // In these values byte 1 is the type, byte 2 the kind of text, and what the kind refers to
    // starts at byte 8. This one is an inline string filled with 'x' to its last byte. It has no
    // closing zero, so a reader looking for one would run past the value.
    unended[1] = EV_STRING;
    unended[2] = EV_TEXT_INLINE;
    object[2] = EV_TEXT_OBJECT;
    object[8] = 250;   // no such object in the piece
    record[2] = EV_TEXT_RECORD;
    record[8] = 0xF0;  // no such record
    odd[1] = 12;       // no such type
    std::vector<uint8_t> bytes;
    uint16_t ids[] = {kScore, kRatio, kGreeting, kText, kOther};
    std::vector<uint8_t>* values[] = {&handle, &unended, &object, &record, &odd};
    for (int k = 0; k < 5; ++k) {
        auto e = element(ids[k], *values[k]);
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    uint16_t values_rec = mem_get_u16(state);
    MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(exv_store_block(values_rec, block, static_cast<int32_t>(bytes.size())), 0);
    mem_put_u32(state + 28, 5);
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state = state;
    m.state_size = EXVAR_STATE_SIZE;
    ASSERT_EQ(exvar_module_state(&m), 0);
    // Score is declared with 42 and Greeting with a text, so "i:0" shows that the stored entry was
    // taken and read as empty, not dropped in favour of the declared initial value.
    for (uint16_t id : ids) EXPECT_EQ(read(id), "i:0") << "variable " << id;
}

TEST_F(VarSaved, InitializeReturnsEveryVariableToItsStart) {
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 1));
    int rt = exvar_new_variable(file_scope(), "Temp");
    ASSERT_NE(rt, 0);
    ScriptValue tempo;
    ev_value_set_real(30.0, &tempo);
    exvar_set_value(0, SVID_GlobalTempo, 0, &tempo);
    exvar_set_int(0, SVID_TotalCorrect, 0, 4);
    exvar_set_text(0, SVID_UserName, 0, "Ann");
    // Confirms that the assignment took hold; without this the value 15 after the reset could
    // simply be one that had never changed.
    EXPECT_EQ(read(SVID_GlobalTempo), "r:30");
    ASSERT_EQ(exvar_initialize_all(), 0);
    EXPECT_EQ(read(kScore), "i:42");
    // This lookup must come before exvar_new_variable, which creates Temp again and would make the
    // name findable. The new Temp then gets the first run-time id, since the reset forgot the old
    // one.
    EXPECT_EQ(exvar_find_variable(file_scope(), "Temp"), 0);
    EXPECT_EQ(exvar_new_variable(file_scope(), "Temp"), EXVAR_FIRST_RUNTIME) << "ids restart";
    EXPECT_EQ(read(SVID_GlobalTempo), "r:15");
    EXPECT_EQ(read(SVID_TotalCorrect), "i:0");
}

}  // namespace
}  // namespace l6test
