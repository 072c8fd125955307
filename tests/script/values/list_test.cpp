// List values: operations of every kind at the edges of their ranges,
// shared lists and change notices, cycles, sorting, search and text forms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "env.h"
#include "shell/sort.h"

namespace scripttest {
namespace {

using Lists = ScriptEnv;

// Returns a new list that the caller frees. EV_LIST gets [10, 20, 30], property lists and events
// get #a:1, #b:2, #c:3, and the other kinds are filled through their coordinates. Each kind thus
// starts with values other than 99, so a 99 read back later can only come from the operation under
// test.
ScriptValue make_kind(uint8_t kind) {
    ScriptValue l;
    list_value_new(kind, 0, &l);
    if (kind == EV_LIST) {
        for (int32_t i : {10, 20, 30}) {
            ScriptValue v = int_value(i);
            list_value_append(&l, &v);
        }
    } else if (kind == EV_PROPLIST || kind == EV_EVENT) {
        const char* names[] = {"a", "b", "c"};
        for (int k = 0; k < 3; ++k) {
            ScriptValue n = symbol_value(names[k]), v = int_value(k + 1);
            list_value_add_prop(&l, &n, &v);
        }
    } else {
        // Rects and points have their coordinates from the moment they are made, so the count here
        // is already 4 or 2 and the loop overwrites the zeros with 1, 2 and so on. Appending would
        // not do, as the count of these kinds is fixed.
        for (int32_t i = 1; i <= list_value_count(&l); ++i) {
            ScriptValue v = int_value(i);
            list_value_set_at(&l, i, &v);
        }
    }
    return l;
}

// The order matters: op_name uses the enumerator as an index into its table of names, so a new
// operation needs its name at the same place there.
enum Op { kGet, kSet, kInsert, kDelete, kPut };
const char* op_name(Op op) {
    static const char* names[] = {"get", "set", "insert", "delete", "put"};
    return names[op];
}

// Runs one operation and returns its code. The list comes in as a const reference, yet the caller
// sees the change, because a ScriptValue only refers to the list in the store. Operations that
// write put in 99, the number the caller reads back.
int run_op(Op op, const ScriptValue& l, int32_t pos) {
    ScriptValue v = int_value(99), out;
    int replaced = 0, code = 0;
    switch (op) {
        case kGet:
            code = list_value_get_at(&l, pos, &out);
            // Freed whether or not the read worked, so the code has to be kept in a variable until
            // after the free.
            ev_value_free(&out);
            return code;
        case kSet: return list_value_set_at(&l, pos, &v);
        case kInsert: return list_value_insert_at(&l, pos, &v);
        case kDelete: return list_value_delete_at(&l, pos);
        case kPut: return list_value_put_at(&l, pos, &v, &replaced);
    }
    // Reached only with a value outside the enum; -1 equals none of the expected codes, so such a
    // row would fail.
    return -1;
}

TEST_F(Lists, OperationsAtTheEdgesOfEveryKind) {
    // Positions 0, 1, count, count+1, 32767 and 32768: expected code and
    // count afterwards.
    struct Row {
        // One operation with its results: codes[k] and counts[k] belong to positions[k] in the
        // loop below.
        Op op;
        int codes[6];
        int32_t counts[6];   // -1: the count before
    };
    // For kinds that can grow. With three elements the positions are 0, 1, 3, 4, 32767 and 32768.
    // Setting at 4 extends the list to 4, inserting at 1 or 3 also gives 4, deleting gives 2, and
    // a write at 32767 stretches the list to that count. One position further is refused and
    // leaves the count alone.
    const Row elements[] = {
        {kGet, {8004, 0, 0, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
        {kSet, {8004, 0, 0, 0, 0, 8004}, {-1, -1, -1, 4, 32767, -1}},
        {kInsert, {8004, 0, 0, 0, 0, 8004}, {-1, 4, 4, 4, 32767, -1}},
        {kDelete, {8004, 0, 0, 8004, 8004, 8004}, {-1, 2, 2, -1, -1, -1}},
        {kPut, {8004, 0, 0, 0, 0, 8004}, {-1, -1, -1, 4, 32767, -1}},
    };
    // For rects and points. Reading and writing work inside the fixed count only, so count + 1 is
    // refused here although it extends an ordinary list, and insert and delete are refused at
    // every position because either would change the count.
    const Row coordinates[] = {
        {kGet, {8004, 0, 0, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
        {kSet, {8004, 0, 0, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
        {kInsert, {8004, 8004, 8004, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
        {kDelete, {8004, 8004, 8004, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
        {kPut, {8004, 0, 0, 8004, 8004, 8004}, {-1, -1, -1, -1, -1, -1}},
    };
    for (uint8_t kind : {EV_RECT, EV_POINT, EV_LIST, EV_PROPLIST, EV_EVENT}) {
        bool coords = kind == EV_RECT || kind == EV_POINT;
        for (const Row& row : coords ? std::vector<Row>(std::begin(coordinates), std::end(coordinates))
                                     : std::vector<Row>(std::begin(elements), std::end(elements))) {
            // The positions depend on the count of the kind, so a throwaway list supplies it
            // before the loop starts.
            ScriptValue probe = make_kind(kind);
            const int32_t count = list_value_count(&probe);
            ev_value_free(&probe);
            const int32_t positions[6] = {0, 1, count, count + 1, 32767, 32768};
            for (int k = 0; k < 6; ++k) {
                // Each position gets a new list. Reusing one would let an insert or delete at one
                // position shift the count that the next expectation is based on.
                ScriptValue l = make_kind(kind);
                int32_t pos = positions[k];
                SCOPED_TRACE(std::string(op_name(row.op)) + " kind " + std::to_string(kind) + " at " +
                             std::to_string(pos));
                EXPECT_EQ(run_op(row.op, l, pos), row.codes[k]);
                EXPECT_EQ(list_value_count(&l), row.counts[k] < 0 ? count : row.counts[k]);
                // Only a successful write has something to read back. The check goes through get
                // at the same position, so it also catches a write that reported success but
                // landed elsewhere.
                if (row.codes[k] == 0 && (row.op == kSet || row.op == kInsert || row.op == kPut)) {
                    ScriptValue got;
                    EXPECT_EQ(list_value_get_at(&l, pos, &got), 0);
                    EXPECT_EQ(ev_get_int(&got), 99);
                    ev_value_free(&got);
                    if (!coords && pos > count + 1) {   // the gap is filled with integer 0
                        // Only position 32767 gets here with three elements to start from; the
                        // element before it, 32766, lies in the filled gap.
                        list_value_get_at(&l, pos - 1, &got);
                        EXPECT_EQ(ev_type(&got), EV_INT);
                        EXPECT_EQ(ev_get_int(&got), 0);
                        ev_value_free(&got);
                    }
                    if (kind == EV_PROPLIST || kind == EV_EVENT) {   // a name always has its value
                        // The lookup uses 99 as the name: after a write by position the list must
                        // have an entry named 99, and that entry must have a value to hand out,
                        // even when the write went past the old end.
                        ScriptValue name = int_value(99), value;
                        EXPECT_EQ(list_value_get_prop(&l, &name, &value), 0);
                        ev_value_free(&value);
                    }
                }
                ev_value_free(&l);
            }
        }
    }
}

TEST_F(Lists, AValueOfAFreedListNeverPassesForItsSuccessor) {
    ScriptValue old = int_list({1});
    // Plain assignment copies the bytes of the value and takes no reference, so the free on the
    // next line drops the only reference and the list goes while stale still describes it.
    ScriptValue stale = old;
    ev_value_free(&old);
    ScriptValue next = int_list({2});   // takes the freed slot at once
    // The four bytes at offset 2 are the same in both values when the slot was reused. This is
    // asserted because the checks below would prove nothing if the new list had gone to another
    // slot.
    ASSERT_EQ(mem_get_u32(next.bytes + 2), mem_get_u32(stale.bytes + 2));
    EXPECT_EQ(list_value_is_current(&stale), 0);
    EXPECT_EQ(list_value_count(&stale), 0);
    ScriptValue v = int_value(5);
    // Using the stale value must fail without touching the new list in the same slot: the append
    // is refused, the release reports 0 references, and the text of next stays [2].
    EXPECT_EQ(list_value_append(&stale, &v), EV_ERR_BAD);
    EXPECT_EQ(list_value_release(&stale), 0u);
    EXPECT_EQ(list_text(next), "[2]");
    ev_value_free(&next);
}

TEST_F(Lists, SetPastTheEndFillsWithZeros) {
    ScriptValue l = int_list({1, 2});
    ScriptValue x = symbol_value("x");
    // The list has two elements, so writing at 5 has to create 3 and 4 as well; they become
    // integer 0 and the symbol goes last.
    ASSERT_EQ(list_value_set_at(&l, 5, &x), 0);
    EXPECT_EQ(list_text(l), "[1, 2, 0, 0, #x]");
    ev_value_free(&l);
}

// put differs from set in who owns the value afterwards. The replaced flag tells the caller: 1
// means the list took the text over and the caller must not free it, 0 means the list made its own
// copy and the caller's value is unchanged.
TEST_F(Lists, PutTakesTheValueOver) {
    ScriptValue l = int_list({1, 2});
    ScriptValue text = text_value("a block of text");
    int replaced = 0;
    ASSERT_EQ(list_value_put_at(&l, 1, &text, &replaced), 0);
    EXPECT_EQ(replaced, 1);   // the list owns the block now: no free here
    static const char constant[] = "constant";
    ScriptValue pointer;
    // This value refers to the characters where they are instead of owning a block, which is why
    // the array is static.
    ev_value_set_pointer(&pointer, constant);
    ASSERT_EQ(list_value_put_at(&l, 2, &pointer, &replaced), 0);
    EXPECT_EQ(replaced, 0);   // constant text is copied, never stored as an address
    ScriptValue got;
    list_value_get_at(&l, 2, &got);
    EXPECT_NE(ev_text_kind(&got), EV_TEXT_POINTER);
    ev_value_free(&got);
    EXPECT_EQ(list_text(l), "[\"a block of text\", \"constant\"]");
    ev_value_free(&l);
}

// Turns the recorded notices into a set of (scope, variable) pairs, so neither their order nor
// repeated posts matter to a comparison. A test that cares about the exact number of posts has to
// look at notices() itself.
std::set<std::pair<uint32_t, uint16_t>> noticed() {
    return {notices().begin(), notices().end()};
}

TEST_F(Lists, ChangesNotifyEveryHoldingVariable) {
    const uint32_t scope = 0x00010001;
    // x := [1, 2]; y := x
    ScriptValue x = int_list({1, 2});
    ASSERT_EQ(list_value_hold_by_variable(scope, 1, &x), 0);
    ScriptValue y;
    // ev_value_copy adds a reference to the same list instead of copying the elements, so a write
    // through y shows through x and concerns both variables.
    ev_value_copy(&y, &x);
    list_value_hold_by_variable(scope, 2, &y);
    // z := [0, x], a list holding x, held by variable 3
    ScriptValue z = int_list({0});
    // A notice must also climb from a list to the lists that hold it: a change to x reaches
    // variable 3 only by way of z.
    list_value_append(&z, &x);
    list_value_hold_by_variable(scope, 3, &z);
    // Building the lists may itself have posted notices; they are dropped so that the comparison
    // below sees only the write through y.
    notices().clear();
    // y[1] := 5
    ScriptValue five = int_value(5);
    ASSERT_EQ(list_value_set_at(&y, 1, &five), 0);
    ScriptValue got;
    list_value_get_at(&x, 1, &got);
    EXPECT_EQ(ev_get_int(&got), 5);
    EXPECT_EQ(noticed(), (std::set<std::pair<uint32_t, uint16_t>>{{scope, 1}, {scope, 2}, {scope, 3}}));

    // Every element change posts; one that changes nothing does not.
    notices().clear();
    // Element 1 is already 5, so this write succeeds but changes nothing and must not post.
    EXPECT_EQ(list_value_set_at(&y, 1, &five), 0);
    EXPECT_TRUE(notices().empty());
    // The steps run in this order on x = [5, 2]: append gives [5, 2, 5], insert [5, 5, 2, 5],
    // delete [5, 2, 5], and the descending sort [5, 5, 2], so each one really changes the list.
    // add_sorted returns a position instead of a code, with 0 for failure, and is mapped to 0 or
    // -1 to fit the others.
    std::function<int()> changes[] = {
        [&] { return list_value_append(&x, &five); },
        [&] { return list_value_insert_at(&x, 1, &five); },
        [&] { return list_value_delete_at(&x, 1); },
        [&] { return list_value_sort(&x, 2); },
        [&] { return list_value_add_sorted(&x, &five) ? 0 : -1; },
    };
    for (auto& change : changes) {
        notices().clear();
        EXPECT_EQ(change(), 0);
        EXPECT_EQ(noticed().size(), 3u);
    }

    // A variable that lets go hears no more; nor does anyone while no
    // trigger listens to assigned variables.
    list_value_unhold_by_variable(scope, 2, &y);
    notices().clear();
    list_value_append(&x, &five);
    EXPECT_EQ(noticed(), (std::set<std::pair<uint32_t, uint16_t>>{{scope, 1}, {scope, 3}}));
    // With an empty mask no trigger listens, so the append still works but posts nothing. The mask
    // has to be set again below, or the last check would pass or fail for the wrong reason.
    extrig_set_mask(0);
    notices().clear();
    list_value_append(&x, &five);
    EXPECT_TRUE(notices().empty());

    // Once z lets go of x, z's variable hears nothing of x.
    extrig_set_mask(1u << EXTRIG_EVENT_VARIABLE);
    // Element 2 of z is x, and deleting it cuts the path to variable 3. Variable 2 let go earlier,
    // so only variable 1 is left to hear of x.
    list_value_delete_at(&z, 2);
    notices().clear();
    list_value_append(&x, &five);
    EXPECT_EQ(noticed(), (std::set<std::pair<uint32_t, uint16_t>>{{scope, 1}}));
    for (ScriptValue* v : {&x, &y, &z}) ev_value_free(v);
}

TEST_F(Lists, RectAndPointChangesNotify) {
    ScriptValue r;
    list_value_new(EV_RECT, 0, &r);
    list_value_hold_by_variable(7, 9, &r);
    notices().clear();
    ScriptValue v = int_value(3);
    // Coordinates are stored differently from list elements in what they allow, but a write to one
    // must post just the same. A new rect is all zeros, so position 2 gives rect(0, 3, 0, 0).
    ASSERT_EQ(list_value_set_at(&r, 2, &v), 0);
    EXPECT_EQ(noticed(), (std::set<std::pair<uint32_t, uint16_t>>{{7, 9}}));
    EXPECT_EQ(list_text(r), "rect(0, 3, 0, 0)");
    ev_value_free(&r);
}

TEST_F(Lists, CyclesAreRefusedAndChangeNothing) {
    // Sets up the ways a list can hold l: directly in m, through m in outer, as a property value
    // in p and as a property name in q. Putting any of these into l would close a loop, and a loop
    // would leave climbing notices and the text writer without an end.
    ScriptValue l = int_list({1});
    ScriptValue m = int_list({});
    list_value_append(&m, &l);   // m holds l
    ScriptValue outer = int_list({});
    list_value_append(&outer, &m);   // outer holds m holds l
    ScriptValue p;
    list_value_new(EV_PROPLIST, 0, &p);
    ScriptValue key = symbol_value("k");
    list_value_add_prop(&p, &key, &l);   // p holds l
    ScriptValue q;
    list_value_new(EV_PROPLIST, 0, &q);
    list_value_add_prop(&q, &l, &key);   // q holds l by name

    int replaced = 0;
    // A label for the failure message and the call to try. Calls that return a position are mapped
    // so that a refusal gives EV_ERR_BAD like the rest.
    struct Case {
        const char* what;
        std::function<int()> run;
    } cases[] = {
        {"append itself", [&] { return list_value_append(&l, &l); }},
        {"append a holder", [&] { return list_value_append(&l, &m); }},
        {"append a holder's holder", [&] { return list_value_append(&l, &outer); }},
        {"insert a holder", [&] { return list_value_insert_at(&l, 1, &m); }},
        {"set a holder", [&] { return list_value_set_at(&l, 1, &m); }},
        {"set itself past the end", [&] { return list_value_set_at(&l, 5, &l); }},
        {"put a holder", [&] { return list_value_put_at(&l, 1, &outer, &replaced); }},
        {"add_sorted a holder", [&] { return list_value_add_sorted(&l, &m) ? 0 : EV_ERR_BAD; }},
        {"a property holding it", [&] { return list_value_append(&l, &p); }},
        {"a name holding it", [&] { return list_value_append(&l, &q); }},
        {"a property list into itself", [&] { return list_value_set_prop(&p, &key, &p); }},
        {"a name into its own list", [&] { return list_value_add_prop(&p, &p, &key); }},
    };
    // The text of all five lists together. Comparing it after every refused call shows that the
    // refusal came before any change, such as the zeros that setting at 5 would have filled in.
    auto state = [&] { return list_text(l) + list_text(m) + list_text(outer) + list_text(p) + list_text(q); };
    const std::string before = state();
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), EV_ERR_BAD) << c.what;
        EXPECT_EQ(state(), before) << c.what;
    }
    EXPECT_EQ(replaced, 0);
    ScriptValue other = int_list({2});
    // Sharing alone is no cycle: m now reaches l both directly and through other, and this is
    // allowed. Only the step from l back to other would close a loop.
    EXPECT_EQ(list_value_append(&m, &other), 0);   // no cycle: accepted
    EXPECT_EQ(list_value_append(&other, &l), 0);
    EXPECT_EQ(list_value_append(&l, &other), EV_ERR_BAD);   // now other holds l
    for (ScriptValue* v : {&l, &m, &outer, &p, &q, &other}) ev_value_free(v);
}

TEST_F(Lists, ElementOrder) {
    struct Case {
        // The operands are made by functions, so each pair is created when its case runs and freed
        // right after it.
        std::function<ScriptValue()> a, b;
        int sign;
    } cases[] = {
        {[] { return int_value(10); }, [] { return text_value("10"); }, 0},
        {[] { return real_value(1.5); }, [] { return int_value(2); }, -1},
        {[] { return int_value(3); }, [] { return real_value(2.5); }, 1},
        {[] { return symbol_value("a"); }, [] { return text_value("#a"); }, 0},
        {[] { return text_value("a"); }, [] { return text_value("B"); }, 1},
        {[] { return text_value("10"); }, [] { return text_value("9"); }, -1},
        {[] { return int_value(1000000); }, [] { return int_list({}); }, -1},
        {[] { return int_list({1, 2}); }, [] { return int_list({9}); }, 1},
        {[] { return int_list({1}); }, [] { return int_list({9}); }, 0},
    };
    // What the cases fix: numbers and texts of the same digits are equal, two texts compare as
    // text, so "10" is below "9", and a symbol equals the text of its name with the # in front. A
    // list ranks above a number however large, and two lists compare by count only, so [1] equals
    // [9] and [1, 2] is above [9].
    for (const Case& c : cases) {
        ScriptValue a = c.a(), b = c.b();
        int got = list_element_compare(&a, &b);
        // Only the sign of the result is compared, so the compare may return any size of positive
        // or negative number.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << list_text(a) << " " << list_text(b);
        ev_value_free(&a);
        ev_value_free(&b);
    }
}

// The order the record sort gives the same elements, for comparison.
std::vector<int> record_sort_order(const std::vector<ScriptValue>& items, int sign) {
    // Carries the starting index along with the value. Without it the order of elements that
    // compare equal could not be told after the sort.
    struct Rec {
        ScriptValue v;
        int index;
    };
    std::vector<Rec> recs;
    // The values are copied byte for byte without taking references; they stay owned by the caller
    // and must not be freed here.
    for (size_t k = 0; k < items.size(); ++k) recs.push_back({items[k], static_cast<int>(k)});
    // The sign reaches the compare as the context pointer. With -1 each result is turned round for
    // a descending sort, while a tie stays 0, so a descending order is not simply the ascending
    // one read backwards: tied elements are placed by the sort itself.
    sort_records_ctx(
        recs.data(), static_cast<uint32_t>(recs.size()), sizeof(Rec),
        [](const void* a, const void* b, void* s) {
            return *static_cast<int*>(s) *
                   list_element_compare(&static_cast<const Rec*>(a)->v, &static_cast<const Rec*>(b)->v);
        },
        &sign);
    std::vector<int> order;
    for (const Rec& r : recs) order.push_back(r.index);
    return order;
}

// Hundreds of equal numbers, integers and reals of the same value, twos
// before ones: each element lands where the record sort puts it.
TEST_F(Lists, ManyEqualKeysSortInTheRecordSortOrder) {
    std::vector<ScriptValue> items;
    // The first 300 elements are worth 2 and the rest 1. Within each half every third is a real
    // and the others are integers, so tied elements can still be told apart by their type.
    for (int k = 0; k < 600; ++k) {
        const int key = k < 300 ? 2 : 1;
        items.push_back(k % 3 ? int_value(key) : real_value(key));
    }
    for (int order : {1, 2}) {
        ScriptValue l;
        list_value_new(EV_LIST, 0, &l);
        for (const ScriptValue& v : items) list_value_append(&l, &v);
        ASSERT_EQ(list_value_sort(&l, order), 0);
        const std::vector<int> want = record_sort_order(items, order == 2 ? -1 : 1);
        // Misplaced elements are counted and checked once, so a failure gives one number instead
        // of hundreds of messages.
        int wrong = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            ScriptValue got;
            list_value_get_at(&l, static_cast<int32_t>(k + 1), &got);
            // want[k] is the starting index of the element that belongs at position k + 1.
            // Comparing types is enough to notice an integer standing where a real should be.
            if (ev_type(&got) != ev_type(&items[static_cast<size_t>(want[k])])) ++wrong;
            ev_value_free(&got);
        }
        EXPECT_EQ(wrong, 0) << "order " << order;
        ev_value_free(&l);
    }
    for (ScriptValue& v : items) ev_value_free(&v);
}

TEST_F(Lists, SortKeepsTheRecordSortOrderOfEqualKeys) {
    // Equal keys in different forms, so their order shows in the text.
    std::vector<ScriptValue> items = {int_value(2), text_value("2"),  int_value(1), real_value(2.0),
                                      text_value("1"), int_value(3), text_value("02"), real_value(1.0)};
    for (int order : {1, 2}) {
        ScriptValue l;
        list_value_new(EV_LIST, 0, &l);
        for (const ScriptValue& v : items) list_value_append(&l, &v);
        ASSERT_EQ(list_value_sort(&l, order), 0);
        std::vector<int> want = record_sort_order(items, order == 2 ? -1 : 1);
        for (size_t k = 0; k < want.size(); ++k) {
            ScriptValue got;
            list_value_get_at(&l, static_cast<int32_t>(k + 1), &got);
            // Type and value are both needed: the text "2" and the integer 2 compare as equal, so
            // a value check alone would miss the two changing places.
            EXPECT_EQ(ev_type(&got), ev_type(&items[static_cast<size_t>(want[k])])) << "order " << order << " at " << k;
            EXPECT_TRUE(ev_values_equal(&got, &items[static_cast<size_t>(want[k])])) << "order " << order << " at " << k;
            ev_value_free(&got);
        }
        ev_value_free(&l);
    }
    // The list has its own copies of the texts, so the originals are still intact for the second
    // order and are freed only here.
    for (ScriptValue& v : items) ev_value_free(&v);

    // A property list sorts its values along with the names.
    ScriptValue p;
    list_value_new(EV_PROPLIST, 0, &p);
    const char* names[] = {"b", "a", "b", "a", "c", "a"};
    std::vector<ScriptValue> keys;
    // Names may repeat: each call adds a new pair, even for a name already present. The values 1
    // to 6 number the pairs, so the text shows which of the equal names came first.
    for (int k = 0; k < 6; ++k) {
        ScriptValue n = symbol_value(names[k]), v = int_value(k + 1);
        list_value_add_prop(&p, &n, &v);
        keys.push_back(n);
    }
    list_value_sort(&p, 1);
    std::vector<int> want = record_sort_order(keys, 1);
    std::string expect = "[";
    for (size_t k = 0; k < want.size(); ++k)
        expect += std::string(k ? ", " : "") + "#" + names[want[k]] + ":" + std::to_string(want[k] + 1);
    EXPECT_EQ(list_text(p), expect + "]");
    ev_value_free(&p);
    ScriptValue bad = int_list({2, 1});
    EXPECT_EQ(list_value_sort(&bad, 3), 0);   // no such order: unchanged
    EXPECT_EQ(list_text(bad), "[2, 1]");
    ev_value_free(&bad);
}

// Elements from a short spec: 3 an integer, 2.5 a real, nan, 'abc a text,
// #a a symbol, [2] a list of two integers.
std::vector<ScriptValue> elements(const std::string& spec) {
    std::vector<ScriptValue> items;
    size_t at = 0;
    while (at < spec.size()) {
        // Takes one word up to the next space, or to the end of the spec for the last one. After
        // the last word, at lies past the end and the loop stops; two spaces in a row give an
        // empty word, which is skipped.
        size_t end = spec.find(' ', at);
        if (end == std::string::npos) end = spec.size();
        const std::string t = spec.substr(at, end - at);
        at = end + 1;
        if (t.empty()) continue;
        // Everything after the quote is the text, so a quote alone makes the empty text. The first
        // character is tested before the number forms, which is what makes '10 a text and 10 an
        // integer.
        if (t[0] == '\'') {
            items.push_back(text_value(t.c_str() + 1));
        } else if (t[0] == '#') {
            items.push_back(symbol_value(t.c_str() + 1));
        } else if (t[0] == '[') {
            ScriptValue l = int_list({});
            // stoi stops at the closing bracket, so [2] gives 2 and the loop appends 2, then 1.
            // The contents hardly matter, as lists compare by count; [0] makes an empty list.
            for (int k = std::stoi(t.substr(1)); k > 0; --k) {
                ScriptValue v = int_value(k);
                list_value_append(&l, &v);
            }
            items.push_back(l);
        } else if (t == "nan") {
            items.push_back(real_value(std::nan("")));
        } else if (t.find('.') != std::string::npos) {
            // A dot anywhere makes a real, so 2.0 and 2 give elements that compare equal but
            // differ in type.
            items.push_back(real_value(std::stod(t)));
        } else {
            items.push_back(int_value(std::stoi(t)));
        }
    }
    return items;
}

// A list's sort order, of a linear list and of a property list's values,
// both ways, is the order the record sort gives the element compare.
void expect_record_sort_order(const std::vector<ScriptValue>& items, const std::string& what) {
    // One name serves for every pair. The names then say nothing about the order, and the result
    // for the property list can come only from its values.
    ScriptValue lin, prop, name = symbol_value("k");
    list_value_new(EV_LIST, 0, &lin);
    list_value_new(EV_PROPLIST, 0, &prop);
    for (const ScriptValue& v : items) {
        list_value_append(&lin, &v);
        // Inserting the pair at count + 1 puts it at the end, which keeps both lists in the order
        // of items; the expected positions depend on that.
        list_value_insert_pair_at(&prop, list_value_count(&prop) + 1, &name, &v);
    }
    for (int order : {1, 2}) {
        std::vector<uint32_t> want;
        // The record sort gives indexes from 0, while list positions start at 1.
        for (int k : record_sort_order(items, order == 2 ? -1 : 1)) want.push_back(static_cast<uint32_t>(k + 1));
        for (const ScriptValue* l : {&lin, &prop}) {
            std::vector<uint32_t> got;
            // This call reports the order as positions and must leave the list itself alone: the
            // same two lists are used again for the second order, and the expected positions refer
            // to the order in items.
            ASSERT_EQ(list_value_sort_order(l, 0, order, &got), 1);
            EXPECT_EQ(got, want) << what << " order " << order << (l == &prop ? " (values)" : "");
        }
    }
    ev_value_free(&lin);
    ev_value_free(&prop);
}

// Small lists of every kind of element: ties between integers, reals, texts
// and symbols; numbers against texts ("10" is below "9", 9 below 10); NaN;
// lists by count; texts with bytes of 0x80 and above, whose compare mixes
// byte and locale order and is not transitive.
TEST_F(Lists, SortOrderOfMixedElementsIsTheRecordSortOrder) {
    // A literal is split after an escape when the next letter is also a hex digit: "\xE0" "b" is
    // two characters, while \xE0b would be read as a single escape. The empty spec and the single
    // element cover a sort with nothing to do.
    const char* const cases[] = {
        "",
        "5",
        "2 1",
        "1 1",
        "1 '1",
        "2 '2 1 2.0 '1 3 '02 1.0",
        "9 '10 10 '9 8 '80 100 '100",
        "'b #a 'a #b 'a",
        "nan 1 '1 nan 0 'a nan",
        "[2] 1 [0] 'x [2] [1] 'y 0",
        "' 'a 0 ' 'A",
        "'a 'B '\xE1 'a 'B '\xE1 'A 'b",
        "'\xE9 '\xC9 ' '\xE0" "b '\xE9",
        "3 3 3 '3 3.0 '3 #3 3",
        "'10 10 '9 9 '10 10 '9 9 [1] '9",
    };
    for (const char* spec : cases) {
        std::vector<ScriptValue> items = elements(spec);
        expect_record_sort_order(items, spec);
        for (ScriptValue& v : items) ev_value_free(&v);
    }
}

// Letters beyond ASCII sort with their base letters, as every text
// comparison has them: S and Z with their marks after S and Z, before the
// next letter, the two cases together.
TEST_F(Lists, TextsSortLettersBeyondAsciiWithTheirBaseLetters) {
    // order holds the positions, counted from 1, that the sorted list takes its elements from. In
    // the first case these are 3, 2, 4, 1, 6, 5: the words beginning with any form of S come
    // first, then the one with T, then those with Z. Within each group the letters that follow
    // decide, so 6 precedes 5 because e comes before o.
    struct Case {
        const char* spec;
        std::vector<uint32_t> order;
    } cases[] = {
        {"'Tom '\x8A" "arka 'Sam '\x9A" "imon 'Zoe '\x8E" "elva", {3, 2, 4, 1, 6, 5}},
        {"'\x9F" "va 'Yves 'Zed '\xFF" "vb 'Xia", {5, 1, 4, 2, 3}},
        {"'\x9C" "uf 'Ouf 'Pa '\x8C" "ug", {2, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptValue> items = elements(c.spec);
        ScriptValue l;
        list_value_new(EV_LIST, 0, &l);
        for (const ScriptValue& v : items) list_value_append(&l, &v);
        std::vector<uint32_t> got;
        ASSERT_EQ(list_value_sort_order(&l, 0, 1, &got), 1);
        EXPECT_EQ(got, c.order) << c.spec;
        ev_value_free(&l);
        for (ScriptValue& v : items) ev_value_free(&v);
    }
}

// Long mixed lists whose ranges split badly (many equal elements, numbers
// and texts of equal value, descending runs, the cycle of texts above):
// the same order as the record sort, element for element.
TEST_F(Lists, SortOrderOfLongMixedListsIsTheRecordSortOrder) {
    // Indexed by the same number as the switch below, so a new kind needs its name at the matching
    // place and a higher loop bound.
    const char* const kinds[] = {"twos then ones", "all equal", "descending", "numbers against texts",
                                 "texts in a cycle", "lists among them", "texts of the cycle at random",
                                 "NaN among numbers and texts", "texts of the cycle and lists"};
    const char* const cycle[] = {"a", "B", "\xE1", "A"};
    // The fixed seed gives the same random texts on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int kind = 0; kind < 9; ++kind) {
        // Random texts of the cycle split badly often enough in 100.
        const int n = kind == 6 ? 100 : 1000;
        std::vector<ScriptValue> items;
        for (int k = 0; k < n; ++k) {
            // The first half gets 2 and the second half 1, which sets long runs of equal elements
            // in the wrong order for an ascending sort.
            const int key = k < n / 2 ? 2 : 1;
            switch (kind) {
            case 0: items.push_back(k % 3 == 0 ? text_value(key == 2 ? "2" : "1") : int_value(key)); break;
            case 1: items.push_back(k % 2 ? real_value(5) : text_value("5")); break;
            // Falls from 1000 to 1 with the forms alternating: the text "1000", the integer 999,
            // the text "998". Neighbouring numbers and texts are therefore compared with each
            // other throughout.
            case 2: items.push_back(k % 2 ? int_value(n - k) : text_value(std::to_string(n - k).c_str())); break;
            case 3: items.push_back(k % 2 ? int_value(k % 11) : text_value(std::to_string(k % 13).c_str())); break;
            case 4: items.push_back(text_value(k % 3 == 0 ? "a" : k % 3 == 1 ? "B" : "\xE1")); break;
            // Every fifth element is a list of one element. These tie with each other and rank
            // above the numbers 0 and 1 between them.
            case 5: items.push_back(k % 5 ? int_value(k % 2) : int_list({1})); break;
            case 6: items.push_back(text_value(cycle[rng() % 4])); break;
            case 7:
                items.push_back(k % 4 == 0   ? real_value(std::nan(""))
                                : k % 4 == 1 ? text_value(std::to_string(k % 7).c_str())
                                             : int_value(key + k % 3));
                break;
            // Uses the first three texts of the cycle. The lists hold [1, 2] or [1, 1], which tie
            // because both have two elements.
            default: items.push_back(k % 5 ? text_value(cycle[k % 3]) : int_list({1, key})); break;
            }
        }
        expect_record_sort_order(items, kinds[kind]);
        for (ScriptValue& v : items) ev_value_free(&v);
    }
}

TEST_F(Lists, FindGivesTheFirstEqualElement) {
    struct Case {
        // The order is passed to list_value_sort, where 0 leaves the list as it is. Ascending, the
        // list becomes [1, 1, 1, 2, 3, 3], so 2 is found at 4 and 3 at 5; descending it is [3, 3,
        // 2, 1, 1, 1], so 1 is found at 4. A value that is absent, such as 7, gives 0.
        int order;   // 0: unsorted
        int32_t sought;
        int32_t want;
    } cases[] = {
        {0, 1, 2}, {0, 3, 1}, {0, 7, 0},
        {1, 1, 1}, {1, 2, 4}, {1, 3, 5}, {1, 7, 0},
        {2, 1, 4}, {2, 3, 1}, {2, 2, 3},
    };
    for (const Case& c : cases) {
        ScriptValue l = int_list({3, 1, 2, 1, 3, 1});
        list_value_sort(&l, c.order);
        ScriptValue v = int_value(c.sought);
        EXPECT_EQ(list_value_find(&l, &v, 0), c.want) << c.order << " " << c.sought;
        ScriptValue s = text_value(std::to_string(c.sought).c_str());   // "1" equals 1
        EXPECT_EQ(list_value_find(&l, &s, 0), c.want) << c.order << " " << c.sought;
        ev_value_free(&l);
    }
    // Property lists search their names, or their values when asked.
    ScriptValue p;
    list_value_new(EV_PROPLIST, 0, &p);
    ScriptValue a = symbol_value("a"), b = symbol_value("b"), one = int_value(1), two = int_value(2);
    list_value_add_prop(&p, &a, &two);
    list_value_add_prop(&p, &b, &one);
    // The list is [#a:2, #b:1]. With a last argument of 0 the search looks at names and finds #b
    // at 2; with 1 it looks at values and finds 1 at 2. The number 1 is no name, so the same
    // search among names gives 0.
    EXPECT_EQ(list_value_find(&p, &b, 0), 2);
    EXPECT_EQ(list_value_find(&p, &one, 1), 2);
    EXPECT_EQ(list_value_find(&p, &one, 0), 0);
    ScriptValue got;
    EXPECT_EQ(list_value_get_prop(&p, &b, &got), 0);
    EXPECT_EQ(ev_get_int(&got), 1);
    // A property is looked up by name only. The value 1 in the list does not count, and the failed
    // call leaves the result empty instead of keeping the 1 from the call before.
    EXPECT_EQ(list_value_get_prop(&p, &one, &got), EV_ERR_BAD);
    EXPECT_TRUE(ev_value_is_empty(&got));
    ev_value_free(&p);
}

TEST_F(Lists, AddSortedKeepsTheOrder) {
    // Starts from [1, 3, 5] in the given order. A value equal to one already there goes in front
    // of it: adding 3 returns position 2. In an unsorted list the value goes to the end, so adding
    // 2 returns 4.
    struct Case {
        int order;
        int32_t value;
        int32_t at;
        const char* want;
    } cases[] = {
        {1, 4, 3, "[1, 3, 4, 5]"}, {1, 3, 2, "[1, 3, 3, 5]"}, {1, 9, 4, "[1, 3, 5, 9]"},
        {2, 4, 2, "[5, 4, 3, 1]"}, {2, 0, 4, "[5, 3, 1, 0]"}, {0, 2, 4, "[1, 3, 5, 2]"},
    };
    for (const Case& c : cases) {
        ScriptValue l = int_list({1, 3, 5});
        list_value_sort(&l, c.order);
        ScriptValue v = int_value(c.value);
        EXPECT_EQ(list_value_add_sorted(&l, &v), c.at) << c.want;
        EXPECT_EQ(list_text(l), c.want);
        if (c.order) {
            // The search returns the first equal element, so it must agree with the position that
            // add_sorted reported, also when the value was there before.
            EXPECT_EQ(list_value_find(&l, &v, 0), c.at) << "still sorted: " << c.want;
        }
        ev_value_free(&l);
    }
}

TEST_F(Lists, TextForms) {
    // Builds a property list and frees each value once it is added, because the list keeps its own
    // reference or copy. Nested calls can therefore be passed as values without being held
    // anywhere else.
    auto prop = [](std::initializer_list<std::pair<const char*, ScriptValue>> pairs, uint8_t kind = EV_PROPLIST) {
        ScriptValue p;
        list_value_new(kind, 0, &p);
        for (auto [name, value] : pairs) {
            ScriptValue n = symbol_value(name);
            list_value_add_prop(&p, &n, &value);
            ev_value_free(&value);
        }
        return p;
    };
    auto linear = [](std::initializer_list<ScriptValue> items) {
        ScriptValue l;
        list_value_new(EV_LIST, 0, &l);
        // The elements of an initializer_list are const, so each is taken by value to have
        // something that can be passed to the free; the bytes still refer to the same text or
        // list.
        for (ScriptValue v : items) {
            list_value_append(&l, &v);
            ev_value_free(&v);
        }
        return l;
    };
    struct Case {
        std::function<ScriptValue()> make;
        // escape selects whether quotes, backslashes, returns and tabs inside texts are written
        // with a backslash; a line feed is written as it is either way. A sep of 0 means the
        // standard comma, and another character replaces the comma but keeps the space after it,
        // also in nested lists.
        int escape;
        char sep;
        const char* want;
    } cases[] = {
        {[&] { return linear({}); }, 1, 0, "[]"},
        {[&] { return prop({}); }, 1, 0, "[:]"},
        {[&] { return prop({}, EV_EVENT); }, 1, ';', "[:]"},
        {[&] { return linear({int_value(1), text_value("a"), symbol_value("b")}); }, 1, 0, "[1, \"a\", #b]"},
        {[&] { return linear({real_value(2.5), real_value(-0.25)}); }, 1, 0, "[2.5, -.25]"},
        {[&] { return prop({{"a", int_value(1)}, {"b", text_value("x")}}); }, 1, 0, "[#a:1, #b:\"x\"]"},
        {[&] { return linear({text_value("a\"b\\c\rd\te\nf")}); }, 1, 0, "[\"a\\\"b\\\\c\\rd\\te\nf\"]"},
        {[&] { return linear({text_value("a\"b\\c\rd\te")}); }, 0, 0, "[\"a\"b\\c\rd\te\"]"},
        {[&] { return linear({int_value(1), int_value(2)}); }, 1, ';', "[1; 2]"},
        {[&] { return prop({{"a", int_value(1)}, {"b", int_value(2)}}); }, 1, ';', "[#a:1; #b:2]"},
        {[&] { return linear({int_list({1}), int_list({2, 3}), linear({})}); }, 1, 0, "[[1], [2, 3], []]"},
        {[&] { return linear({int_list({1, 2}), int_list({3})}); }, 1, ';', "[[1; 2]; [3]]"},
        {[&] { return prop({{"p", prop({{"q", int_list({4, 5})}})}}); }, 1, ';', "[#p:[#q:[4; 5]]]"},
    };
    for (const Case& c : cases) {
        ScriptValue l = c.make();
        EXPECT_EQ(list_text(l, c.escape, c.sep), c.want);
        ev_value_free(&l);
    }
    // Rects, points, and a list as a property name, which keeps the
    // standard separator whatever the character given.
    ScriptValue r, pt, p;
    list_value_new(EV_RECT, 0, &r);
    list_value_new(EV_POINT, 0, &pt);
    for (int32_t i = 1; i <= 4; ++i) {
        ScriptValue v = int_value(i * 10);
        list_value_set_at(&r, i, &v);
        // A point has two coordinates, so the writes at 3 and 4 are refused and their codes are
        // ignored; the point ends as (10, 20) while the rect takes all four.
        list_value_set_at(&pt, i, &v);
    }
    EXPECT_EQ(list_text(r), "rect(10, 20, 30, 40)");
    EXPECT_EQ(list_text(pt), "point(10, 20)");
    EXPECT_EQ(list_text(r, 1, ';'), "rect(10; 20; 30; 40)");
    list_value_new(EV_PROPLIST, 0, &p);
    ScriptValue name = int_list({1, 2}), v = int_value(3);
    // The same list is used once as a name and once as a value, so one text shows both separators
    // side by side.
    list_value_add_prop(&p, &name, &v);
    list_value_add_prop(&p, &v, &name);
    EXPECT_EQ(list_text(p, 1, ';'), "[[1, 2]:3; 3:[1; 2]]");
    for (ScriptValue* x : {&r, &pt, &p, &name}) ev_value_free(x);
}

TEST_F(Lists, AFullStoreRefusesNewListsUntilOneGoes) {
    std::vector<ScriptValue> all;
    for (;;) {
        ScriptValue l;
        // Fills the store until it refuses. The refusal must return null and also leave an empty
        // value behind.
        if (!list_value_new(EV_LIST, 0, &l)) {
            EXPECT_TRUE(ev_value_is_empty(&l));
            break;
        }
        all.push_back(l);
        // Ends the loop if the store should fail to refuse at its limit; without this bound it
        // would go on taking memory.
        ASSERT_LE(all.size(), 32767u);
    }
    ASSERT_GT(all.size(), 32000u);
    // One in the middle goes: its slot is the only one, and a stale copy of
    // the old value does not pass for the list that takes it.
    ScriptValue stale = all[all.size() / 2];
    ev_value_free(&all[all.size() / 2]);
    ScriptValue next;
    ASSERT_NE(list_value_new(EV_LIST, 0, &next), nullptr);
    EXPECT_EQ(mem_get_u32(next.bytes + 2), mem_get_u32(stale.bytes + 2));
    EXPECT_EQ(list_value_is_current(&stale), 0);
    ScriptValue more;
    // Only one slot was free and next has it, so the store must be full again.
    EXPECT_EQ(list_value_new(EV_LIST, 0, &more), nullptr);
    // Takes the place of the freed value, so that the clean-up below frees the new list and not
    // the stale value.
    all[all.size() / 2] = next;
    // Every other list is still there, with the one reference it began with.
    for (size_t k = 0; k < all.size(); k += 997) {
        // Samples every 997th list. Adding a reference must give 2, which shows that there was
        // exactly one, and the release puts it back to 1 for the clean-up.
        EXPECT_EQ(list_value_add_ref(&all[k]), 2u) << k;
        EXPECT_EQ(list_value_release(&all[k]), 1u) << k;
    }
    for (ScriptValue& v : all) ev_value_free(&v);
    // Once the lists are freed, the store must hand out slots again after having been full.
    ASSERT_NE(list_value_new(EV_LIST, 0, &more), nullptr);
    ev_value_free(&more);
}

TEST_F(Lists, EveryOneOfManyHoldersHearsOfAChange) {
    // More holders than the holder records a first growth of the store makes.
    const uint32_t scope = 0x00010000;
    ScriptValue x = int_list({1});
    // The ids run from 1 to 300 in one scope, so the size of the set of notices is the number of
    // variables that heard.
    for (uint16_t id = 1; id <= 300; ++id) ASSERT_EQ(list_value_hold_by_variable(scope, id, &x), 0);
    // 200 lists hold `inner`, each held by a variable of its own.
    ScriptValue inner = int_list({2});
    std::vector<ScriptValue> outers(200);
    for (uint16_t k = 0; k < 200; ++k) {
        outers[k] = int_list({});
        ASSERT_EQ(list_value_append(&outers[k], &inner), 0);
        // Ids 1000 to 1199, apart from those holding x. A change to inner reaches each of them
        // through a different outer list, and the first and last id are checked by name below.
        ASSERT_EQ(list_value_hold_by_variable(scope, static_cast<uint16_t>(1000 + k), &outers[k]), 0);
    }
    ScriptValue v = int_value(3);
    notices().clear();
    ASSERT_EQ(list_value_append(&x, &v), 0);
    EXPECT_EQ(noticed().size(), 300u);
    notices().clear();
    ASSERT_EQ(list_value_append(&inner, &v), 0);
    EXPECT_EQ(noticed().size(), 200u);
    EXPECT_EQ(noticed().count({scope, 1000}), 1u);
    EXPECT_EQ(noticed().count({scope, 1199}), 1u);
    // Half the variables let go of x; the rest still hear.
    for (uint16_t id = 1; id <= 300; id += 2) ASSERT_EQ(list_value_unhold_by_variable(scope, id, &x), 0);
    EXPECT_EQ(list_value_unhold_by_variable(scope, 1, &x), EV_ERR_BAD) << "already let go";
    notices().clear();
    ASSERT_EQ(list_value_delete_at(&x, 1), 0);
    EXPECT_EQ(noticed().size(), 150u);
    EXPECT_EQ(noticed().count({scope, 1}), 0u);
    EXPECT_EQ(noticed().count({scope, 2}), 1u);
    // The variables have not let go of these lists, yets freeing the values is expected to end
    // them: a hold by a variable directs notices and does not keep a list alive.
    for (ScriptValue& o : outers) ev_value_free(&o);
    notices().clear();
    ASSERT_EQ(list_value_append(&inner, &v), 0);
    EXPECT_TRUE(notices().empty()) << "no list holds inner any more";
    ev_value_free(&inner);
    ev_value_free(&x);
}

TEST_F(Lists, HoldersLetGoInAnyOrderOneRecordAtATime) {
    // 100 lists each hold `inner` twice; the first-made let go first, as
    // the rows of an Array do when it goes.
    const uint32_t scope = 0x00010000;
    ScriptValue inner = int_list({2});
    std::vector<ScriptValue> outers(100);
    for (uint16_t k = 0; k < 100; ++k) {
        outers[k] = int_list({});
        // Two appends make two holdings of inner by the same outer list. Each must be undone
        // separately, which the deletions further down check.
        ASSERT_EQ(list_value_append(&outers[k], &inner), 0);
        ASSERT_EQ(list_value_append(&outers[k], &inner), 0);
        ASSERT_EQ(list_value_hold_by_variable(scope, static_cast<uint16_t>(1000 + k), &outers[k]), 0);
    }
    // The even lists go, in the order they were made, leaving the 50 odd ones with ids 1001 to
    // 1099.
    for (uint16_t k = 0; k < 100; k += 2) {
        ASSERT_EQ(list_value_unhold_by_variable(scope, static_cast<uint16_t>(1000 + k), &outers[k]), 0);
        ev_value_free(&outers[k]);
    }
    // Outer 1 lets go of one of its two elements: it still holds inner.
    ASSERT_EQ(list_value_delete_at(&outers[1], 1), 0);
    ScriptValue v = int_value(3);
    notices().clear();
    ASSERT_EQ(list_value_append(&inner, &v), 0);
    EXPECT_EQ(noticed().size(), 50u);
    EXPECT_EQ(noticed().count({scope, 1000}), 0u);
    EXPECT_EQ(noticed().count({scope, 1001}), 1u);
    EXPECT_EQ(noticed().count({scope, 1099}), 1u);
    // And then of the other.
    ASSERT_EQ(list_value_delete_at(&outers[1], 1), 0);
    notices().clear();
    ASSERT_EQ(list_value_append(&inner, &v), 0);
    EXPECT_EQ(noticed().size(), 49u);
    EXPECT_EQ(noticed().count({scope, 1001}), 0u);
    // Starts at 1 although that list no longer holds inner: it still exists, is still held by
    // variable 1001 and has to be released like the others.
    for (uint16_t k = 1; k < 100; k += 2) {
        ASSERT_EQ(list_value_unhold_by_variable(scope, static_cast<uint16_t>(1000 + k), &outers[k]), 0);
        ev_value_free(&outers[k]);
    }
    notices().clear();
    ASSERT_EQ(list_value_append(&inner, &v), 0);
    EXPECT_TRUE(notices().empty()) << "no list holds inner any more";
    ev_value_free(&inner);
}

TEST_F(Lists, DeepNestingNeedsNoDeepStack) {
    // x := [x], over and over.
    constexpr int kDepth = 30000;   // the store holds at most 32767 lists
    ScriptValue innermost = int_list({7});
    ScriptValue x;
    // x begins as a second reference to innermost. The loop frees x after each level, so the
    // separate value innermost keeps the bottom list within reach for the checks below.
    ev_value_copy(&x, &innermost);
    for (int k = 0; k < kDepth; ++k) {
        ScriptValue outer = int_list({});
        ASSERT_EQ(list_value_append(&outer, &x), 0);
        // outer has its own reference to the list, so dropping x leaves the chain whole. After the
        // loop each level is kept alive only by the one around it.
        ev_value_free(&x);
        x = outer;
    }
    list_value_hold_by_variable(1, 1, &x);
    std::string text = list_text(x, 0, 0);
    // Each of the 30000 levels adds two brackets around [7], which has three characters: 60003 in
    // all. No list occurs twice here, so the text is written in full even at this length.
    EXPECT_EQ(text.size(), static_cast<size_t>(2 * kDepth + 3));
    // There are 30001 opening brackets, at 0 to 30000, and the 7 stands at 30001. Eight characters
    // from 29998 therefore show three opening brackets, the 7 and four closing ones.
    EXPECT_EQ(text.substr(kDepth - 2, 8), "[[[7]]]]");
    // The cycle test and the notices climb all the way up.
    EXPECT_EQ(list_value_append(&innermost, &x), EV_ERR_BAD);
    notices().clear();
    ScriptValue v = int_value(8);
    list_value_append(&innermost, &v);
    // Counts the raw notices and not the set: the one variable at the top must be told exactly
    // once, after a climb through 30000 lists.
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(list_element_compare(&x, &innermost), -1);   // by count: 1 against 2
    ScriptValue copy;
    ev_value_copy(&copy, &x);
    // Drops one of two references to the outermost list, so the chain must survive this free.
    ev_value_free(&copy);
    ev_value_free(&innermost);
    ev_value_free(&x);   // the whole chain goes, without recursion
}

TEST_F(Lists, TheStoresGenerationChangesWhenAListGoes) {
    // A run keeps a resolved list while the generation holds.
    ScriptValue a = int_list({1}), b = int_list({2});
    const uint32_t g = list_store_generation();
    // 0 is what the store reports while a restore runs, so an ordinary generation must differ from
    // it.
    EXPECT_NE(g, 0u);
    ScriptValue copy;
    ev_value_copy(&copy, &a);
    ev_value_free(&copy);   // a lives on
    EXPECT_EQ(list_store_generation(), g);
    // This was the only reference to b, so the list goes and its slot may be taken by another.
    // Anything resolved under the old generation can no longer be relied on, which is why the
    // number must change.
    ev_value_free(&b);
    const uint32_t after = list_store_generation();
    EXPECT_NE(after, g);
    ASSERT_EQ(list_restore_begin(), 0);
    EXPECT_EQ(list_store_generation(), 0u) << "slots are mapped while a restore runs";
    list_restore_end();
    EXPECT_NE(list_store_generation(), 0u);
    ev_value_free(&a);
}

TEST_F(Lists, TextOfSharedSublistsStopsAtItsBound) {
    // a := [1, 2]: a list holding it three times is written in full.
    ScriptValue a = int_list({1, 2});
    ScriptValue three = int_list({});
    for (int k = 0; k < 3; ++k) ASSERT_EQ(list_value_append(&three, &a), 0);
    EXPECT_EQ(list_text(three), "[[1, 2], [1, 2], [1, 2]]");
    // x := [x, x], over and over: the text doubles with each level.  It
    // is cut at 30000 bytes (all its lists written once come to less).
    auto doubled = [](int levels) {
        // Returns a list nested to the given depth in which each level holds the one below twice.
        // Both elements are the same list, so 13 levels need only 14 lists while the text about
        // doubles each time.
        ScriptValue x = int_list({});
        ScriptValue s = text_value("abc");
        list_value_append(&x, &s);
        for (int k = 0; k < levels; ++k) {
            ScriptValue outer = int_list({});
            list_value_append(&outer, &x);
            list_value_append(&outer, &x);
            ev_value_free(&x);
            x = outer;
        }
        return x;
    };
    // Builds the complete text by the same doubling, to compare the cut text with its beginning.
    // The length starts at 7 and each level makes it twice as long plus 4, which gives 90108 for
    // 13 levels. It is far too long to build for 60, where only the size is checked.
    std::function<std::string(int)> full = [&](int levels) -> std::string {
        if (levels == 0) return "[\"abc\"]";
        std::string inner = full(levels - 1);
        return "[" + inner + ", " + inner + "]";
    };
    ScriptValue x13 = doubled(13);
    std::string want = full(13);
    // Makes sure the text really is longer than the bound; otherwise the comparison below would
    // pass without any cut.
    ASSERT_GT(want.size(), 30000u);
    EXPECT_EQ(list_text(x13), want.substr(0, 30000));
    ScriptValue x60 = doubled(60);   // 2^60 items: this never ended before
    EXPECT_EQ(list_text(x60).size(), 30000u);
    for (ScriptValue* v : {&a, &three, &x13, &x60}) ev_value_free(v);
}

TEST_F(Lists, AFreedListReleasesWhatEachElementHolds) {
    // Element layouts, one letter each: n number, r real, s symbol,
    // t text, l the inner list.  Freeing the outer list lets go of the
    // inner list wherever it lies and frees every text it held (a block
    // left over fails the test's tear-down).
    const std::string many(1000, 'n');
    // The inner list stands alone, last, first, between other kinds and twice. The two long
    // layouts put it next to or far from a text after a thousand numbers, so a release that stops
    // early or looks only at one end would miss something.
    const std::vector<std::string> layouts = {"l", "nnnl", "lnnn", "ntlrs", "tlt", "ll", many + "l" + "t", "t" + many + "l"};
    const uint32_t scope = 0x00010000;
    for (const std::string& layout : layouts) {
        // The long layouts are shortened to their first four and last two letters, such as
        // nnnn...lt, to keep failure messages readable.
        SCOPED_TRACE(layout.size() > 8 ? layout.substr(0, 4) + "..." + layout.substr(layout.size() - 2) : layout);
        ScriptValue inner = int_list({5});
        ScriptValue outer = int_list({});
        for (char kind : layout) {
            ScriptValue e = kind == 'n' ? int_value(7)
                            : kind == 'r' ? real_value(2.5)
                            : kind == 's' ? symbol_value("abc")
                            : kind == 't' ? text_value("a text long enough for a block of its own")
                                          : inner;
            ASSERT_EQ(list_value_append(&outer, &e), 0);
            // The list made its own copy of the text, so the original is freed here. The value for
            // l is only a byte copy of inner, without a reference of its own, and freeing it would
            // take away the one that inner still needs.
            if (kind == 't') ev_value_free(&e);
        }
        ASSERT_EQ(list_value_hold_by_variable(scope, 7, &outer), 0);
        ScriptValue v = int_value(6);
        notices().clear();
        ASSERT_EQ(list_value_append(&inner, &v), 0);
        // Shows that the path from inner to variable 7 works before the outer list goes. Without
        // this, the silence checked below could mean that there had been no path at all.
        EXPECT_EQ(noticed().count({scope, 7}), 1u) << "the outer list holds the inner one";
        ASSERT_EQ(list_value_unhold_by_variable(scope, 7, &outer), 0);
        ev_value_free(&outer);
        EXPECT_EQ(list_value_is_current(&outer), 0);
        notices().clear();
        ASSERT_EQ(list_value_append(&inner, &v), 0);
        EXPECT_TRUE(notices().empty()) << "no list holds inner any more";
        ASSERT_NE(list_value_is_current(&inner), 0) << "its own reference keeps it";
        // It started as [5] and was appended to once before and once after the outer list went, so
        // three elements show that both writes reached the same living list.
        EXPECT_EQ(list_value_count(&inner), 3);
        ev_value_free(&inner);
        EXPECT_EQ(list_value_is_current(&inner), 0);
    }
}

}  // namespace
}  // namespace scripttest
