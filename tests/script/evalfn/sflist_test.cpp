// The list, rect, point and conversion functions, called from code as a
// piece calls them.
#include <cmath>
#include <cstring>

#include "shell/sort.h"
#include "tests/script/evalfn/evalfix.h"

namespace evalfn {
namespace {

const std::vector<std::string> kVars = {"a", "b", "c", "x", "y", "r", "p", "n", "s"};

class SfListTest : public EvalFnTest {
protected:
    void SetUp() override {
        EvalFnTest::SetUp();
        open(kVars);
    }
};

struct Case {
    const char* setup;   // statements run first ("" none)
    const char* expr;    // the expression whose text is checked
    const char* text;
};

void check(SfListTest* t, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.setup) + " | " + c.expr);
        if (*c.setup) t->exec(c.setup);
        EXPECT_EQ(t->value(c.expr), c.text);
    }
}

TEST_F(SfListTest, ElementFunctions) {
    const Case cases[] = {
        {"a := [3, 1, 2]", "AddLinear(a, 5, 2)", "0"},
        {"", "a", "[3, 5, 1, 2]"},
        {"", "AddLinear(a, 1, 0)", "8004"},
        {"", "AddLinear([a: 1], 1)", "-1"},
        {"a := []\rSortByValue(a)", "AddLinear(a, 2) ^ AddLinear(a, 1) ^ AddLinear(a, 3)", "000"},
        {"", "a", "[2, 1, 3]"},
        {"p := [:]", "AddProperty(p, #b, 2) ^ AddProperty(p, #a, 1)", "00"},
        {"", "p", "[#b:2, #a:1]"},
        {"", "AddProperty(p, #z, 26, 99)", "0"},
        {"", "p", "[#b:2, #a:1, #z:26]"},
        {"", "AddProperty(p, #y, 25, 1)", "0"},
        {"", "p", "[#y:25, #b:2, #a:1, #z:26]"},
        {"", "AddProperty([1], #a, 1)", "-1"},
        {"", "ListCount(p) ^ ListCount(Rect(1, 2, 3, 4)) ^ ListCount(Point(1, 2)) ^ ListCount(7)", "442-1"},
        {"", "DeleteAtProperty(p, #b) ^ DeleteAtProperty(p, #q)", "0-1"},
        {"", "p", "[#y:25, #a:1, #z:26]"},
        {"", "DeleteAtIndex(p, 3) ^ DeleteAtIndex(p, 9) ^ DeleteAtIndex(5, 1)", "08004-1"},
        {"", "PropertyAtIndex(p, 2) ^ \"|\" ^ PropertyAtIndex(p, 3) ^ \"|\" ^ PropertyAtIndex([1], 1)", "#a||"},
        {"", "ValueAtIndex(p, 1) ^ \"|\" ^ ValueAtIndex([7, 8], 2) ^ \"|\" ^ ValueAtIndex([7], 2)", "25|8|"},
        {"", "SetAtIndex(p, 99, 2) ^ SetAtIndex(p, 1, 5) ^ SetAtIndex(3, 1, 1)", "08004-1"},
        {"", "p", "[#y:25, #a:99]"},
        {"a := [4, 5, 4, 6]", "FindValue(a, 4) ^ FindValue(a, 4, 2) ^ FindValue(a, 7) ^ FindValue(3, 3)", "130-1"},
        {"p := [#a:5, #b:6, #a:7]", "FindValue(p, 6) ^ FindProperty(p, #a, 2) ^ FindProperty(a, 4)", "23-1"},
        {"", "FindValue(Rect(1, 2, 3, 4), 3)", "3"},
    };
    check(this, cases, std::size(cases));
}

TEST_F(SfListTest, Sorting) {
    const Case cases[] = {
        // The Part's example: scores descending, names alike.
        {"a := [3, 9, 5]\rb := [\"c\", \"i\", \"e\"]", "SortByValue(a, b, 0)", "0"},
        {"", "a", "[9, 5, 3]"},
        {"", "b", "[\"i\", \"e\", \"c\"]"},
        {"", "SortByValue(a, b)", "0"},
        {"", "a", "[3, 5, 9]"},
        {"", "b", "[\"c\", \"e\", \"i\"]"},
        // A property list sorts by its values or its names, with both parts.
        {"p := [#z:1, #a:3, #m:2]\ra := [10, 20, 30]", "SortByValue(p, a)", "0"},
        {"", "p", "[#z:1, #m:2, #a:3]"},
        {"", "a", "[10, 30, 20]"},
        {"", "SortByProperty(p, [:])", "-1"},
        {"", "SortByProperty(p)", "0"},
        {"", "p", "[#a:3, #m:2, #z:1]"},
        {"", "SortByProperty(p, a)", "-1"},
        // Unequal counts, a non-list before the last argument.
        {"", "SortByValue([1, 2], [1])", "-1"},
        {"", "SortByValue([1, 2], 1, [1, 2])", "-1"},
        {"", "SortByValue(5)", "-1"},
        // One list passed twice is permuted once.
        {"a := [3, 1, 2]", "SortByValue(a, a)", "0"},
        {"", "a", "[1, 2, 3]"},
        {"a := [30, 10, 20]\rb := a\rc := [\"x\", \"y\", \"z\"]", "SortByValue(a, c, b, 0)", "0"},
        {"", "b", "[30, 20, 10]"},
        {"", "c", "[\"x\", \"z\", \"y\"]"},
    };
    check(this, cases, std::size(cases));
}

// A list kept sorted by its own order stops being searched as sorted once
// a sort in step has put it out of that order.
TEST_F(SfListTest, SortInStepKeepsSearchesRight) {
    exec("a := [5, 1, 3]");
    ScriptValue a = run("a", 0);
    ASSERT_EQ(list_value_sort(&a, 1), 0);   // kept sorted: searched by halving
    list_value_release(&a);
    exec("b := [1, 2, 3]\rSortByValue(b, a, 0)");
    EXPECT_EQ(value("a"), "[5, 3, 1]");
    EXPECT_EQ(value("FindValue(a, 5) ^ FindValue(a, 1) ^ FindValue(a, 3)"), "132");
    EXPECT_EQ(value("AddLinear(a, 4)"), "0");
    EXPECT_EQ(value("a"), "[5, 3, 1, 4]");
}

// Three lists of 16,384 elements sorted in step by the first, whose
// numbers and texts of three values are mixed ("1" equals 1): the first
// comes out in the record sort's order (the elements order totally here),
// and the linear and the property list follow it.
int by_value_descending(const void* a, const void* b, void* keys) {
    uint32_t pa, pb;
    std::memcpy(&pa, a, 4);
    std::memcpy(&pb, b, 4);
    const auto& k = *static_cast<const std::vector<int>*>(keys);
    return k[pb - 1] - k[pa - 1];
}

TEST_F(SfListTest, SortInStepOverLongMixedLists) {
    const int n = 16384;
    exec("a := []\rb := []\rp := [:]\r"
         "repeat with y := 1 to 16384\r"
         " x := MOD(y * 7919, 3)\r"
         " if MOD(y, 2) = 0 then x := \"\" ^ x\r"
         " AddLinear(a, x, y)\r AddLinear(b, y, y)\r AddProperty(p, #k, y, y)\r"
         "end repeat");
    ASSERT_EQ(value("ListCount(a) ^ ListCount(b) ^ ListCount(p)"), "163841638416384");
    EXPECT_EQ(value("SortByValue(a, b, p, 0)"), "0");

    std::vector<int> keys;
    std::vector<uint32_t> want;
    for (int y = 1; y <= n; ++y) keys.push_back(y * 7919 % 3), want.push_back(static_cast<uint32_t>(y));
    sort_records_total(want.data(), n, 4, by_value_descending, &keys);
    ScriptValue a = run("a", 0), b = run("b", 0), p = run("p", 0);
    int32_t first_wrong = 0;   // the first position that is not as expected
    for (int32_t i = 1; i <= n && !first_wrong; ++i) {
        const int from = static_cast<int>(want[static_cast<size_t>(i - 1)]);
        ScriptValue ea, eb, ep;
        list_value_get_at(&a, i, &ea);
        list_value_get_at(&b, i, &eb);
        list_value_value_at(&p, i, &ep);
        const uint8_t type = from % 2 ? EV_INT : EV_STRING;
        if (ev_type(&ea) != type || text_of(&ea) != std::to_string(keys[static_cast<size_t>(from - 1)]) ||
            ev_get_int(&eb) != from || ev_get_int(&ep) != from)
            first_wrong = i;
        ev_value_free(&ea);
    }
    EXPECT_EQ(first_wrong, 0);
    list_value_release(&a);
    list_value_release(&b);
    list_value_release(&p);
}

// Sorting numbers in step, both ways: distinct numbers come out in their
// one order; where numbers are equal, the list sorted in step keeps the
// order the record sort gives them.
int by_number(const void* a, const void* b, void* ctx) {
    uint32_t pa, pb;
    std::memcpy(&pa, a, 4);
    std::memcpy(&pb, b, 4);
    const auto& [keys, sign] = *static_cast<const std::pair<std::vector<double>, int>*>(ctx);
    const double x = keys[pa - 1], y = keys[pb - 1];
    return sign * (x < y ? -1 : x > y ? 1 : 0);
}

TEST_F(SfListTest, SortNumbersInStep) {
    struct Row {
        const char* key;   // the key of element y (1..300)
        int order;         // 1 ascending, 0 descending
    };
    const Row rows[] = {
        {"MOD(y * 7919, 1000) + y / 1000", 1},   // distinct
        {"MOD(y * 7919, 1000) + y / 1000", 0},
        {"MOD(y * 7919, 7)", 1},                 // many equal
        {"MOD(y * 7919, 7)", 0},
        {"y - 150", 1},                          // distinct, in order already but for a shift
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key + std::string(" order ") + std::to_string(row.order));
        exec(std::string("a := []\rb := []\rrepeat with y := 1 to 300\r AddLinear(a, ") + row.key +
             ", y)\r AddLinear(b, y, y)\rend repeat\r" + (row.key[0] == 'y' ? "SetAtIndex(a, 1000, 1)\r" : ""));
        std::pair<std::vector<double>, int> keys{{}, row.order ? 1 : -1};
        std::vector<uint32_t> want;
        ScriptValue a = run("a", 0);
        for (int32_t i = 1; i <= 300; ++i) {
            ScriptValue e;
            list_value_get_at(&a, i, &e);
            keys.first.push_back(ev_type(&e) == EV_REAL ? ev_get_real(&e) : ev_get_int(&e));
            want.push_back(static_cast<uint32_t>(i));
        }
        list_value_release(&a);
        sort_records_ctx(want.data(), 300, 4, by_number, &keys);
        EXPECT_EQ(value("SortByValue(a, b, " + std::to_string(row.order) + ")"), "0");
        ScriptValue b = run("b", 0);
        int32_t first_wrong = 0;
        for (int32_t i = 1; i <= 300 && !first_wrong; ++i) {
            ScriptValue e;
            list_value_get_at(&b, i, &e);
            if (ev_get_int(&e) != static_cast<int32_t>(want[static_cast<size_t>(i - 1)])) first_wrong = i;
        }
        list_value_release(&b);
        EXPECT_EQ(first_wrong, 0);
    }
}

TEST_F(SfListTest, RectsAndPoints) {
    const Case cases[] = {
        {"", "Rect(Point(10, 20), Point(0, 5))", "rect(0, 5, 10, 20)"},
        {"", "Rect(10, 20, 0, 5)", "rect(10, 20, 0, 5)"},
        {"", "Rect(1, 2, 3) ^ \"|\" ^ Rect(Point(1, 2), 3)", "|"},
        {"", "Point(\"7\", 8)", "point(7, 8)"},
        {"", "PointInRect(Rect(0, 0, 10, 10), Point(10, 10))", "1"},
        {"", "PointInRect(Rect(0, 0, 10, 10), Point(11, 10)) ^ PointInRect(Point(1, 1), Rect(0, 0, 9, 9))", "00"},
        {"", "Intersect(Rect(0, 0, 10, 10), Rect(20, 20, 30, 30))", "rect(20, 20, 10, 10)"},
        {"", "UnionRect(Rect(0, 5, 10, 10), Rect(2, 0, 30, 8))", "rect(0, 0, 30, 10)"},
        {"", "Intersect(Rect(0, 0, 1, 1), Point(0, 0)) ^ \"|\"", "|"},
        // A rect is shared: the second holder sees the change.
        {"r := Rect(0, 0, 10, 10)\rx := r", "InflateRect(r, 2, 3) ^ OffsetRect(x, 1, -1)", "00"},
        {"", "x", "rect(-1, -4, 13, 12)"},
        {"", "InflateRect(Point(1, 1), 1, 1) ^ OffsetRect(5, 1, 1)", "-1-1"},
        // Edges past the 32-bit range wrap.
        {"r := Rect(-2147483648, 0, 2147483647, 0)", "InflateRect(r, 1, 0)", "0"},
        {"", "r", "rect(2147483647, 0, -2147483648, 0)"},
    };
    check(this, cases, std::size(cases));
}

TEST_F(SfListTest, Aggregates) {
    const Case cases[] = {
        {"", "Average(7, 2) ^ \"|\" ^ Average([]) ^ \"|\" ^ Sum(1.9, 1.9)", "4|0|2"},
        {"", "Min(1.5, 3) ^ \"|\" ^ Max([]) ^ \"|\" ^ Max([2, 9, 4]) ^ \"|\" ^ Min([#a:5, #b:-1])", "1.5|0|9|-1"},
        {"", "Sum([1, 2, \"3\"]) ^ \"|\" ^ Average([#a:4, #b:8])", "6|6"},
        // Mends: the start of Min and Max, 64-bit averages; Sum wraps.
        {"", "Min(5000000000.0) ^ \"|\" ^ Max(-5000000000.0)", "5000000000|-5000000000"},
        {"", "Average(2147483647, 2147483647)", "2147483647"},
        {"", "Sum(2147483647, 1)", "-2147483648"},
        {"", "Fraction(-2.75) ^ \"|\" ^ Fraction(4294967296.5)", "-.75|.5"},
    };
    check(this, cases, std::size(cases));
    EXPECT_EQ(type("Min(3, 1)"), EV_REAL);
}

// Only NaN operands leave nothing in the place of the start value.
TEST_F(SfListTest, MinOfNothingUsable) {
    ScriptValue nan, result;
    ev_value_set_real(std::nan(""), &nan);
    evsf_call(icon_id(kCaller), evsf_find("Min"), 1, &nan, &result);
    ASSERT_EQ(ev_type(&result), EV_REAL);
    EXPECT_EQ(ev_get_real(&result), 2147483647.0);
    ScriptValue inf;
    ev_value_set_real(INFINITY, &inf);
    EXPECT_EQ(ev_get_real(&result), 2147483647.0);
    evsf_call(icon_id(kCaller), evsf_find("Fraction"), 1, &inf, &result);
    EXPECT_EQ(ev_get_real(&result), 0.0);
}

TEST_F(SfListTest, Conversions) {
    const Case cases[] = {
        {"", "TypeOf([:]) ^ \"|\" ^ TypeOf([]) ^ \"|\" ^ TypeOf(1.5) ^ \"|\" ^ TypeOf(Rect(0, 0, 1, 1))",
         "#propList|#linearList|#real|#rect"},
        {"", "TypeOf(\"a\") ^ TypeOf(2) ^ TypeOf(#q) ^ TypeOf(Point(1, 1))", "#string#integer#symbol#point"},
        {"", "Symbol(\"#abc\") ^ \"|\" ^ Symbol(\"abc def\") ^ \"|\" ^ Symbol(#xyz)", "#abc|#abc|#xyz"},
        {"", "String([1, 2]) ^ \"|\" ^ String(2.5)", "[1, 2]|2.5"},
        {"", "Real(\"2.5\") + Number(\"3\") ^ \"|\" ^ Number(\"1.5\")", "5.5|1.5"},
    };
    check(this, cases, std::size(cases));
    EXPECT_EQ(type("Number(\"3\")"), EV_INT);
    EXPECT_EQ(type("Symbol(\"#abc\")"), EV_SYMBOL);
    // A symbol the dictionary has no name for, and a reference, give symbol 0.
    ScriptValue unnamed, result;
    ev_value_set_symbol(0x7FFFFF, &unnamed);
    evsf_call(icon_id(kCaller), evsf_find("Symbol"), 1, &unnamed, &result);
    EXPECT_EQ(ev_get_word(&result), 0u);
    ScriptValue ref;
    ev_value_set_typed(EV_REF, 1, &ref);
    evsf_call(icon_id(kCaller), evsf_find("Symbol"), 1, &ref, &result);
    EXPECT_EQ(ev_get_word(&result), 0u);
    evsf_call(icon_id(kCaller), evsf_find("TypeOf"), 1, &ref, &result);
    EXPECT_EQ(ev_get_word(&result), 0u);
}

TEST_F(SfListTest, Arrays) {
    const Case cases[] = {
        {"", "Array(0, 2, 3)", "[[0, 0, 0], [0, 0, 0]]"},
        {"", "Array(\"x\", 2)", "[\"x\", \"x\"]"},
        {"", "Array(0, 0)", "[]"},
        {"", "Array(0, -5)", "[]"},
        {"", "Array(0, 2, 0)", "[[], []]"},
        // A list value is shared by every element.
        {"a := [1]\rb := Array(a, 2)\rAddLinear(a, 2, 2)", "b", "[[1, 2], [1, 2]]"},
        // 32767 × 32767 values are never asked for.
        {"", "Array(0, 32767, 32767) ^ \"|\" ^ Array(0, 99999, 99999)", "|"},
    };
    check(this, cases, std::size(cases));
}

// The cap counts every element made: at the cap the array is made, one
// value past it the answer is empty and nothing is left behind.
TEST_F(SfListTest, ArrayAtAndOverTheCap) {
    int32_t lists = list_store_live_count();
    sflist_set_value_cap(2 + 2 * 3);
    EXPECT_EQ(value("Array(0, 2, 3)"), "[[0, 0, 0], [0, 0, 0]]");
    EXPECT_EQ(value("Array(0, 4, 1)"), "[[0], [0], [0], [0]]");
    EXPECT_EQ(value("Array(0, 2, 4) ^ \"|\""), "|");
    EXPECT_EQ(list_store_live_count(), lists);
}

TEST_F(SfListTest, CopyListSharesNothing) {
    exec("a := [1, [2, [3]], [#k:[4]], Rect(1, 2, 3, 4)]\rb := CopyList(a)");
    EXPECT_EQ(value("b"), "[1, [2, [3]], [#k:[4]], rect(1, 2, 3, 4)]");
    exec("AddLinear(ValueAtIndex(ValueAtIndex(b, 2), 2), 9, 1)\rSetAtIndex(ValueAtIndex(b, 3), 0, 1)\r"
         "OffsetRect(ValueAtIndex(b, 4), 1, 1)");
    EXPECT_EQ(value("a"), "[1, [2, [3]], [#k:[4]], rect(1, 2, 3, 4)]");
    EXPECT_EQ(value("b"), "[1, [2, [9, 3]], [#k:0], rect(2, 3, 4, 5)]");
    EXPECT_EQ(value("CopyList(5) ^ \"|\""), "|");
    EXPECT_EQ(value("CopyList(Point(1, 2))"), "point(1, 2)");
}

// x := [x] ten thousand times: the copy walks with its own stack.
TEST_F(SfListTest, DeepNestingCopies) {
    int32_t lists = list_store_live_count();
    ScriptValue x;
    ASSERT_TRUE(list_value_new(EV_LIST, 0, &x));
    for (int i = 0; i < 10000; ++i) {
        ScriptValue outer;
        ASSERT_TRUE(list_value_new(EV_LIST, 0, &outer));
        ASSERT_EQ(list_value_append(&outer, &x), 0);
        list_value_release(&x);
        x = outer;
    }
    ScriptValue copy;
    ASSERT_EQ(sflist_copy_list(&x, &copy), 0);
    EXPECT_EQ(list_store_live_count(), lists + 2 * 10001);
    ScriptValue inner = copy;
    int depth = 0;
    while (list_value_count(&inner) == 1) {
        ScriptValue next;
        list_value_get_at(&inner, 1, &next);
        if (depth) list_value_release(&inner);
        inner = next;
        ++depth;
    }
    if (depth) list_value_release(&inner);
    EXPECT_EQ(depth, 10000);
    list_value_release(&copy);
    list_value_release(&x);
    EXPECT_EQ(list_store_live_count(), lists);
}

// A sublist shared at every level doubles the copy per level: past the cap
// the copy is released whole.
TEST_F(SfListTest, CopyPastTheCapIsEmpty) {
    int32_t lists = list_store_live_count();
    exec("a := [1]\rrepeat with n := 1 to 30\ra := [a, a]\rend repeat");
    int32_t held = list_store_live_count();
    EXPECT_EQ(held, lists + 31);
    EXPECT_EQ(value("CopyList(a) ^ \"|\""), "|");
    EXPECT_EQ(list_store_live_count(), held);
    sflist_set_value_cap(3 + 1 + 1);
    EXPECT_EQ(value("CopyList([[1], [2], 3])"), "[[1], [2], 3]");
    EXPECT_EQ(value("CopyList([[1], [2, 3], 4]) ^ \"|\""), "|");
    EXPECT_EQ(list_store_live_count(), held);
}

TEST_F(SfListTest, ListFromValues) {
    const Case cases[] = {
        {"", "List(\"[1, 2]\")", "[1, 2]"},
        {"", "List(\"abc\")", "[\"abc\"]"},
        {"", "List(5)", "[5]"},
        {"", "List(Rect(0, 0, 1, 1))", "[rect(0, 0, 1, 1)]"},
        {"", "List(\" [1;2]\", \".\", \";\")", "[1, 2]"},
        {"a := [7]\rb := List(a)\rAddLinear(b, 8, 2)", "a", "[7, 8]"},
    };
    check(this, cases, std::size(cases));
    clear_status();
    EXPECT_EQ(value("List(5)"), "[5]");
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(value("List(\"[1, \") ^ \"|\""), "|");
    EXPECT_NE(status(), 0);
    EXPECT_NE(message(), "");
}

}  // namespace
}  // namespace evalfn
