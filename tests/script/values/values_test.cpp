// Script values: setters, conversions, truth, copy and release, and the
// storage kinds of string text.
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "env.h"
#include "script/evtext.h"

namespace scripttest {
namespace {

// A value's type and content as one comparable text.
std::string describe(const ScriptValue& v) {
    char buf[64];
    switch (ev_type(&v)) {
        case EV_INT: return "int:" + std::to_string(ev_get_int(&v));
        case EV_REAL:
            // Seventeen significant digits tell any two doubles apart, so a slightly wrong result
            // cannot pass: 2.9 is written as 2.8999999999999999.
            std::snprintf(buf, sizeof buf, "real:%.17g", ev_get_real(&v));
            return buf;
        case EV_SYMBOL: {
            // Starts out empty, so an id for which no name is written shows as "sym:" with nothing
            // after it.
            char name[300] = "";
            symd_symbol_to_string(ev_get_word(&v), name, sizeof name);
            return std::string("sym:") + name;
        }
        case EV_STRING: return "str:" + text_of(v);
        // Lists and variable references are told apart by type number only; their content is not
        // shown.
        default: return "type:" + std::to_string(ev_type(&v));
    }
}

// Takes over the value it is given: the conversion changes this copy, and whatever it then owns is
// freed here. The caller must not use or free its own copy afterwards.
std::string convert(ScriptValue v, uint8_t target) {
    ev_value_convert(&v, target);
    std::string s = describe(v);
    ev_value_free(&v);
    return s;
}

using Values = ScriptEnv;

TEST_F(Values, ConversionTable) {
    // Some rows worked out: 4294967297 is 2^32 + 1, so its low 32 bits are 1, and the real
    // -4294967297.0 gives -1 in the same way. From "1e5" the digits 1 and 5 are picked, which
    // makes 15 and not 100000. "1234567890" has ten characters, one over the nine that still give
    // an integer.
    struct Case {
        // A function rather than a value, so that nothing is made before the loop reaches the row;
        // the symbol entered ahead of the loop is then already in the dictionary.
        std::function<ScriptValue()> make;
        uint8_t target;
        const char* want;
    } cases[] = {
        // Truth words, then the number characters picked out of the text.
        {[] { return text_value("ON"); }, EV_INT, "int:1"},
        {[] { return text_value("Yes"); }, EV_INT, "int:1"},
        {[] { return text_value("t"); }, EV_INT, "int:1"},
        {[] { return text_value("off"); }, EV_INT, "int:0"},
        {[] { return text_value("FALSE"); }, EV_INT, "int:0"},
        {[] { return text_value("2 apples"); }, EV_INT, "int:2"},
        {[] { return text_value("a1b2"); }, EV_INT, "int:12"},
        {[] { return text_value("1e5"); }, EV_INT, "int:15"},
        {[] { return text_value("1,234"); }, EV_INT, "int:1234"},
        {[] { return text_value("-42.9"); }, EV_INT, "int:-42"},
        {[] { return text_value("+-5"); }, EV_INT, "int:0"},
        {[] { return text_value(""); }, EV_INT, "int:0"},
        {[] { return text_value("abc"); }, EV_INT, "int:0"},
        {[] { return text_value("4294967297"); }, EV_INT, "int:1"},
        {[] { return symbol_value("x12"); }, EV_INT, "int:12"},
        // Reals; the truth words mean nothing here.
        {[] { return text_value("3.25"); }, EV_REAL, "real:3.25"},
        {[] { return text_value("1e5"); }, EV_REAL, "real:15"},
        {[] { return text_value("-.5"); }, EV_REAL, "real:-0.5"},
        {[] { return text_value("yes"); }, EV_REAL, "real:0"},
        {[] { return text_value("."); }, EV_REAL, "real:0"},
        {[] { return int_value(-7); }, EV_REAL, "real:-7"},
        {[] { return text_value("12345678901234567890123456789012345678901234567890123"); }, EV_REAL,
         "real:1.2345678901234568e+48"},   // 49 digits read
        // Real to integer: toward zero, low 32 bits of the 64-bit integer.
        {[] { return real_value(2.9); }, EV_INT, "int:2"},
        {[] { return real_value(-2.9); }, EV_INT, "int:-2"},
        {[] { return real_value(4294967296.5); }, EV_INT, "int:0"},
        {[] { return real_value(2147483648.0); }, EV_INT, "int:-2147483648"},
        {[] { return real_value(-4294967297.0); }, EV_INT, "int:-1"},
        {[] { return real_value(std::nan("")); }, EV_INT, "int:0"},
        {[] { return real_value(INFINITY); }, EV_INT, "int:0"},
        {[] { return real_value(-INFINITY); }, EV_INT, "int:0"},
        {[] { return real_value(9.3e18); }, EV_INT, "int:0"},
        {[] { return real_value(-9223372036854775808.0); }, EV_INT, "int:0"},
        // Number: real when over nine characters or with a decimal point.
        {[] { return text_value("1234567890"); }, EV_NUMBER, "real:1234567890"},
        {[] { return text_value("123456789"); }, EV_NUMBER, "int:123456789"},
        {[] { return text_value("3.0"); }, EV_NUMBER, "real:3"},
        {[] { return text_value("yes"); }, EV_NUMBER, "int:1"},
        {[] { return int_value(5); }, EV_NUMBER, "int:5"},
        // Text of numbers and symbols.
        {[] { return int_value(-1234); }, EV_STRING, "str:-1234"},
        {[] { return real_value(2.5); }, EV_STRING, "str:2.5"},
        {[] { return real_value(1.0 / 3.0); }, EV_STRING, "str:.33333333333"},
        {[] { return real_value(123456789.123456789); }, EV_STRING, "str:123456789.123457"},
        {[] { return symbol_value("Apple"); }, EV_STRING, "str:#Apple"},
        // Symbols from text and numbers.
        {[] { return text_value("#Apple"); }, EV_SYMBOL, "sym:Apple"},
        {[] { return text_value("apple"); }, EV_SYMBOL, "sym:Apple"},
        {[] { return text_value(""); }, EV_SYMBOL, "sym:"},
        {[] { return int_value(987654); }, EV_SYMBOL, "sym:"},
        // A variable reference reads as nothing.
        {[] { ScriptValue r; ev_value_set_typed(EV_REF, 0x00050007, &r); return r; }, EV_STRING, "str:"},
        {[] { ScriptValue r; ev_value_set_typed(EV_REF, 0x00050007, &r); return r; }, EV_INT, "int:0"},
        {[] { ScriptValue r; ev_value_set_typed(EV_REF, 0x00050007, &r); return r; }, EV_REAL, "real:0"},
        {[] { ScriptValue r; ev_value_set_typed(EV_REF, 0x00050007, &r); return r; }, EV_SYMBOL, "sym:"},
        // Own type and "any" change nothing.
        {[] { return text_value("ab"); }, EV_STRING, "str:ab"},
        {[] { return real_value(2.9); }, EV_ANY, "real:2.8999999999999999"},
    };
    // Entered first so that its spelling is the one kept: symbols ignore case, and the row that
    // converts "apple" therefore reads back as "Apple".
    symd_string_to_symbol("Apple", 1);
    for (const Case& c : cases) {
        ScriptValue v = c.make();
        // Described before the conversion, because convert uses the value up.
        std::string before = describe(v);
        EXPECT_EQ(convert(v, c.target), c.want) << before << " -> " << int(c.target);
    }
}

TEST_F(Values, SymbolIdsAndLongNames) {
    SymbolId apple = symd_string_to_symbol("Apple", 1);
    ScriptValue v = int_value(static_cast<int32_t>(apple));
    // An integer is taken as a symbol id, not as a name, and it becomes a symbol only if the
    // dictionary has that id; otherwise the result is 0.
    ev_value_convert(&v, EV_SYMBOL);
    EXPECT_EQ(ev_get_word(&v), apple);
    v = int_value(static_cast<int32_t>(apple + 1));   // not held by the dictionary
    ev_value_convert(&v, EV_SYMBOL);
    EXPECT_EQ(ev_get_word(&v), 0u);
    // The fraction is cut off, not rounded: rounding up would give the next id, which has just
    // been shown to convert to 0.
    v = real_value(apple + 0.7);
    ev_value_convert(&v, EV_SYMBOL);
    EXPECT_EQ(ev_get_word(&v), apple);

    std::string name(200, 'n');
    ScriptValue s;
    ev_value_set_symbol(symd_string_to_symbol(name.c_str(), 1), &s);
    ev_value_convert(&s, EV_STRING);
    // Of the 200 characters the first 130 are kept, after the "#". That is far too long to be
    // stored inline, so the text owns a block and has to be freed.
    EXPECT_EQ(text_of(s), "#" + name.substr(0, 130));
    ev_value_free(&s);
}

TEST_F(Values, CommaDecimalSeparator) {
    // The settings must be in place before any conversion. With the comma as decimal separator
    // "1,5" gives the integer 1, while the default settings drop the comma as in "1,234". The
    // point still works as a decimal point although it is named here as the thousands separator.
    settings("sDecimal=,\nsThousand=.\n");
    struct Case {
        const char* text;
        uint8_t target;
        const char* want;
    } cases[] = {
        {"1,5", EV_REAL, "real:1.5"},
        {"1.5", EV_REAL, "real:1.5"},   // "." stays a decimal point
        {"1,5", EV_NUMBER, "real:1.5"},
        {"1,5", EV_INT, "int:1"},
        {"12", EV_NUMBER, "int:12"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(text_value(c.text), c.target), c.want) << c.text;
    // The separator is used in the other direction too, when a real is turned into text.
    EXPECT_EQ(convert(real_value(2.5), EV_STRING), "str:2,5");
}

TEST_F(Values, FullWidthDigitsInDoubleByteMode) {
    // Code page 932 is Shift-JIS, where a full-width digit takes two bytes, 0x82 0x4F for 0 up to
    // 0x82 0x58 for 9. The page is chosen before the two init calls.
    str_set_code_page(932);
    str_init(0, 7);
    intl_init();
    struct Case {
        // The katakana row splits its literal because a hex escape takes in all hex digits that
        // follow: written together, the 7 would become part of the second escape.
        const char* text;
        uint8_t target;
        const char* want;
    } cases[] = {
        {"\x82\x50\x82\x52", EV_INT, "int:13"},                   // full-width 1 3
        {"\x81\x7C\x82\x58", EV_INT, "int:9"},                    // a full-width minus is no sign
        {"\x81\x7B\x82\x57", EV_INT, "int:8"},                    // full-width plus, 8
        {"\x82\x50\x81\x44\x82\x54", EV_REAL, "real:1.5"},        // full-width point
        {"\x83\x41" "7", EV_INT, "int:7"},                        // katakana dropped
        {"\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54", EV_NUMBER, "int:12345"},   // five characters
    };
    // In the last row the nine-character limit counts characters, not bytes: five full-width
    // digits are ten bytes, which would give a real if bytes were counted.
    for (const Case& c : cases) EXPECT_EQ(convert(text_value(c.text), c.target), c.want) << c.text;
}

TEST_F(Values, TruthTable) {
    struct Case {
        // The rows show that truth is more than a conversion to integer: 0.001 is true although it
        // would be cut to 0, and NaN is true although it converts to 0. The truth words count in
        // strings only, so the symbol "yes" is false, while "a7" is true for its digit.
        std::function<ScriptValue()> make;
        int want;
    } cases[] = {
        {[] { return text_value("yes"); }, 1},   {[] { return text_value("On"); }, 1},
        {[] { return text_value("no"); }, 0},    {[] { return text_value("OFF"); }, 0},
        {[] { return text_value("12abc"); }, 1}, {[] { return text_value("0 apples"); }, 0},
        {[] { return text_value(""); }, 0},      {[] { return text_value("a long text 0"); }, 0},
        {[] { return real_value(0.0); }, 0},     {[] { return real_value(-0.0); }, 0},
        {[] { return real_value(0.001); }, 1},   {[] { return real_value(std::nan("")); }, 1},
        {[] { return int_value(0); }, 0},        {[] { return int_value(-1); }, 1},
        {[] { return symbol_value("yes"); }, 0}, {[] { return symbol_value("a7"); }, 1},
        {[] {
             // A reference is true here whatever it refers to, even with 0 as its content,
             // although the same type converts to the integer 0.
             ScriptValue r;
             ev_value_set_typed(EV_REF, 0, &r);
             return r;
         },
         1},
    };
    for (const Case& c : cases) {
        ScriptValue v = c.make();
        std::string before = describe(v);
        EXPECT_EQ(ev_value_truth(&v), c.want) << before;
        // The answer also replaces the value itself, as an integer 0 or 1. The text of a block
        // string is given up in the process, so the loop frees nothing.
        EXPECT_EQ(describe(v), "int:" + std::to_string(c.want));
    }
}

TEST_F(Values, TruthOfAListReleasesIt) {
    ScriptValue list = int_list({});   // even an empty list is true
    // A plain struct copy that takes no reference; it serves afterwards to ask whether the list
    // still exists.
    ScriptValue held = list;
    ASSERT_EQ(ev_value_truth(&list), 1);
    EXPECT_EQ(ev_type(&list), EV_INT);
    EXPECT_EQ(list_value_is_current(&held), 0);   // its one reference went
}

TEST_F(Values, InlineAndBlockText) {
    // The length counts the terminating NUL: seven characters make 8 bytes, the most that fits
    // inside the value. One character more makes 9 and needs a block.
    ScriptValue seven = text_value("1234567");
    EXPECT_EQ(ev_text_kind(&seven), EV_TEXT_INLINE);
    EXPECT_EQ(ev_text_length(&seven), 8u);
    ScriptValue eight = text_value("12345678");
    EXPECT_EQ(ev_text_kind(&eight), EV_TEXT_BLOCK);
    EXPECT_EQ(ev_text_length(&eight), 9u);
    EXPECT_EQ(text_of(eight), "12345678");
    ev_value_free(&eight);
    // Freeing also clears the handle in the value, so the value no longer names the released
    // block.
    EXPECT_EQ(ev_text_block(&eight), 0u);

    ScriptValue empty;
    ev_value_clear(&empty);
    EXPECT_TRUE(ev_value_is_empty(&empty));
    EXPECT_FALSE(ev_value_is_empty(&seven));
    // Empty means the empty text; the integer 0 is a value of its own and does not count as empty.
    ScriptValue zero = int_value(0);
    EXPECT_FALSE(ev_value_is_empty(&zero));
}

// A result other than 0 makes the allocation fail, so with this hook no new block can be had.
int fail_all(int32_t, void*) { return 1; }

TEST_F(Values, TextWithoutMemoryKeepsSevenCharacters) {
    mem_set_fail_hook(fail_all, nullptr);
    ScriptValue v;
    // The 0 reports that the text was not stored whole. The value is still valid: it holds the
    // first seven characters and a NUL inline, the seventh being the space after "text".
    EXPECT_EQ(ev_value_set_text(&v, "a text that needs a block"), 0);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(ev_text_kind(&v), EV_TEXT_INLINE);
    EXPECT_EQ(ev_text_length(&v), 8u);
    EXPECT_EQ(text_of(v), "a text ");

    // Made while memory is still to be had, since it needs a block; only the copy is meant to
    // fail.
    ScriptValue long_text = text_value("another long text");
    ScriptValue copy;
    mem_set_fail_hook(fail_all, nullptr);
    EXPECT_EQ(ev_value_copy(&copy, &long_text), EV_ERR_NO_MEMORY);
    ScriptValue n = int_value(3);
    EXPECT_EQ(ev_value_convert(&n, EV_STRING), EV_STRING);   // short: inline, no block needed
    // The failures so far have left the error at 0: the copy reports through its return value. It
    // is the conversion below, whose text is too long to fit inline, that sets it.
    EXPECT_EQ(ev_get_error(), 0);
    ScriptValue r = real_value(1.0 / 7.0);
    ev_value_convert(&r, EV_STRING);
    EXPECT_EQ(ev_get_error(), EV_ERR_OUT_OF_MEMORY);
    mem_set_fail_hook(nullptr, nullptr);
    // The digits of one seventh are cut to what fits inline, the point and six digits.
    EXPECT_EQ(text_of(r), ".142857");
    ev_value_free(&long_text);
}

TEST_F(Values, TakeText) {
    ScriptValue v;
    // The block passes to the value with the call, so the test does not free it, whether it is
    // kept or given up. The size of 6 includes the NUL.
    ev_value_take_text(&v, mem_alloc_copy("short", 6));   // fits inline: the block is freed
    EXPECT_EQ(ev_text_kind(&v), EV_TEXT_INLINE);
    EXPECT_EQ(text_of(v), "short");
    MemHandle block = mem_alloc_copy("a longer text", 14);
    ev_value_take_text(&v, block);
    EXPECT_EQ(ev_text_kind(&v), EV_TEXT_BLOCK);
    // Text too long for inline storage stays in the very block that was handed over; nothing is
    // copied.
    EXPECT_EQ(ev_text_block(&v), block);
    ev_value_free(&v);
    ev_value_take_text(&v, 0);
    EXPECT_TRUE(ev_value_is_empty(&v));
    // A block without its NUL is cut inside the block.
    ev_value_take_text(&v, mem_alloc_copy("0123456789", 10));
    // All ten bytes were digits, so the last one gives way to the NUL and nine characters remain.
    EXPECT_EQ(text_of(v), "012345678");
    ev_value_free(&v);
    // Blocks that hold only the empty text: the value is the empty text
    // and owns no block.
    const int32_t live = mem_live_blocks();
    for (bool zeroed : {true, false}) {
        ev_value_take_text(&v, zeroed ? mem_alloc(0, MEM_MOVEABLE) : mem_alloc_copy("", 1));
        EXPECT_TRUE(ev_value_is_empty(&v));
        EXPECT_EQ(text_of(v), "");
        EXPECT_EQ(mem_live_blocks(), live);
    }
}

// Store objects and records served from a table of the test's own, which
// counts the uses it hands out.
std::map<uint32_t, std::string> g_items;
// One block for each key, made at the first load and kept. Releasing a use does not free it; the
// test frees them all at its end.
std::map<uint32_t, MemHandle> g_loaded;
// Goes up with each load that finds its key and down with each release, so 0 means that every text
// lent out was given back.
int g_uses = 0;

MemHandle fake_load(uint32_t key) {
    auto it = g_items.find(key);
    if (it == g_items.end()) return 0;
    // The subscript adds a new key with handle 0, and the reference lets the new block be stored
    // in place. Later loads of that key get the same handle.
    MemHandle& h = g_loaded[key];
    if (!h) h = mem_alloc_copy(it->second.data(), static_cast<int32_t>(it->second.size()));
    ++g_uses;
    return h;
}
void fake_release(uint32_t) { --g_uses; }
const EvTextSource kFake = {fake_load, fake_release};

TEST_F(Values, CopyDuplicatesTextOfEveryStorageKind) {
    // The sizes are given so that the final NUL belongs to the string; a plain literal would stop
    // before it. Item 10 is such a literal, which leaves its block of 13 bytes without a
    // terminator.
    g_items = {{0x00020005u, std::string("object text\0", 12)}, {9, std::string("record text\0", 12)},
               {10, "no terminator"}};
    g_uses = 0;
    evtext_set_source(EV_TEXT_OBJECT, &kFake);
    evtext_set_source(EV_TEXT_RECORD, &kFake);
    // Static, so that the lambda can use it without a capture and the address stays good for as
    // long as a value points to it.
    static const char constant[] = "constant text";
    struct Case {
        std::function<ScriptValue()> make;
        const char* want;
    } cases[] = {
        {[] { return text_value("inline"); }, "inline"},
        {[] { return text_value("block text"); }, "block text"},
        {[] {
             ScriptValue v;
             ev_value_set_object_text(&v, 0x00020005u, 12);
             return v;
         },
         "object text"},
        {[] {
             ScriptValue v;
             ev_value_set_record_text(&v, 9, 12);
             return v;
         },
         "record text"},
        {[] {
             ScriptValue v;
             ev_value_set_record_text(&v, 10, 14);
             return v;
         },
         ""},   // text that does not end in its block reads as empty
        {[] {
             ScriptValue v;
             // The table has no item 77, so the load returns 0 and counts no use; the text must
             // read as empty without a release.
             ev_value_set_record_text(&v, 77, 5);
             return v;
         },
         ""},   // a record that is not there
        {[] {
             ScriptValue v;
             ev_value_set_pointer(&v, constant);
             return v;
         },
         "constant text"},
    };
    for (const Case& c : cases) {
        ScriptValue src = c.make();
        src.bytes[3] = 2;   // the character-set mark goes with the copy
        ScriptValue copy;
        ASSERT_EQ(ev_value_copy(&copy, &src), 0);
        EXPECT_EQ(text_of(copy), c.want);
        // Whatever the source, the copy has its text inline or in a block, so it no longer depends
        // on the store, the records or the constant's address.
        EXPECT_TRUE(ev_text_kind(&copy) == EV_TEXT_INLINE || ev_text_kind(&copy) == EV_TEXT_BLOCK);
        EXPECT_EQ(copy.bytes[3], 2);
        // A block must be duplicated and not shared, since copy and source are each freed below.
        if (ev_text_kind(&src) == EV_TEXT_BLOCK) {
            EXPECT_NE(ev_text_block(&copy), ev_text_block(&src));
        }
        ev_value_free(&copy);
        ev_value_free(&src);
        EXPECT_EQ(g_uses, 0) << c.want;   // every lock was undone
    }
    // Equal texts kept in the same record or object compare equal at once.
    ScriptValue a, b;
    ev_value_set_record_text(&a, 9, 12);
    ev_value_set_record_text(&b, 9, 12);
    EXPECT_EQ(ev_string_compare(&a, &b), 0);
    EXPECT_TRUE(ev_values_equal(&a, &b));
    // The sources are taken away before their blocks are freed, so no value can reach a freed
    // block through the table. The value a still names record 9 when it is read at the end.
    evtext_set_source(EV_TEXT_OBJECT, nullptr);
    evtext_set_source(EV_TEXT_RECORD, nullptr);
    for (auto& [key, h] : g_loaded) mem_free(h);
    g_loaded.clear();
    // Without a user record file, records are not available.
    EXPECT_EQ(text_of(a), "");
}

TEST_F(Values, EqualityAndStringOrder) {
    // Both sides are built separately, so the two equal-looking lists are different objects and
    // compare unequal: lists are equal by identity, not by content. Symbols ignore case where
    // strings do not.
    struct Case {
        std::function<ScriptValue()> a, b;
        int equal;
    } cases[] = {
        {[] { return int_value(10); }, [] { return int_value(10); }, 1},
        {[] { return int_value(10); }, [] { return text_value("10"); }, 0},   // types differ
        {[] { return real_value(0.5); }, [] { return real_value(0.5); }, 1},
        {[] { return text_value("abc"); }, [] { return text_value("abc"); }, 1},
        {[] { return text_value("abc"); }, [] { return text_value("ABC"); }, 0},   // case counts
        {[] { return symbol_value("s"); }, [] { return symbol_value("S"); }, 1},
        {[] { return int_list({1}); }, [] { return int_list({1}); }, 0},
    };
    for (const Case& c : cases) {
        ScriptValue a = c.a(), b = c.b();
        EXPECT_EQ(ev_values_equal(&a, &b), c.equal) << describe(a) << " " << describe(b);
        ev_value_free(&a);
        ev_value_free(&b);
    }
    // Lower-case letters come after all upper-case ones in byte order, "a" being 0x61 and "B"
    // 0x42, so a comparison by alphabet would give the opposite sign.
    ScriptValue a = text_value("a"), big_b = text_value("B"), n = int_value(1);
    EXPECT_GT(ev_string_compare(&a, &big_b), 0);   // byte order
    // A result of 0 therefore does not prove that two values are equal; it is also the answer when
    // one of them is no string.
    EXPECT_EQ(ev_string_compare(&a, &n), 0);       // not two strings
}

TEST_F(Values, ListCopiesShareTheList) {
    ScriptValue list = int_list({1, 2});
    ScriptValue copy;
    ASSERT_EQ(ev_value_copy(&copy, &list), 0);
    // The list's own reference and the copy's make two, and this one is the third. It is given
    // back at once, so that freeing both values below ends the list.
    EXPECT_EQ(list_value_add_ref(&list), 3u);
    list_value_release(&list);
    ev_value_free(&list);
    EXPECT_EQ(list_value_count(&copy), 2);
    // Keeps the slot of a list that is about to go. Copying such a value reports an error, and
    // adding a reference gives 0xFFFF, which is a mark of failure and not a count.
    ScriptValue gone = copy;
    ev_value_free(&copy);
    ScriptValue again;
    EXPECT_EQ(ev_value_copy(&again, &gone), EV_ERR_GONE);
    EXPECT_EQ(list_value_add_ref(&gone), 0xFFFFu);
}

TEST_F(Values, ListConversions) {
    ScriptValue list = int_list({1, 2, 3});
    ScriptValue copy;
    // A conversion replaces the value and gives up its reference, so each one is run on a fresh
    // copy and the list itself lives on to the end.
    ev_value_copy(&copy, &list);
    EXPECT_EQ(ev_value_convert(&copy, EV_STRING), EV_STRING);
    EXPECT_EQ(text_of(copy), "[1, 2, 3]");
    ev_value_free(&copy);
    ev_list_sep_set(';');
    ev_value_copy(&copy, &list);
    ev_value_convert(&copy, EV_STRING);
    EXPECT_EQ(text_of(copy), "[1; 2; 3]");
    ev_value_free(&copy);
    // Back to the default, because the list texts compared further down expect commas.
    ev_list_sep_set(0);
    for (uint8_t t : {EV_INT, EV_REAL, EV_SYMBOL, EV_NUMBER}) {
        ev_value_copy(&copy, &list);
        // The result is no list any more and owns nothing, so these copies are not freed.
        ev_value_convert(&copy, t);
        EXPECT_EQ(ev_get_word(&copy), 0u) << int(t);
        EXPECT_FALSE(ev_is_list_type(&copy));
    }
    // The source has three elements. A point takes the first two, a rect needs four and fills the
    // last with 0, and a property list takes the elements as its names, each with an empty value.
    struct Case {
        uint8_t target;
        const char* want;
    } cases[] = {
        {EV_POINT, "point(1, 2)"},
        {EV_RECT, "rect(1, 2, 3, 0)"},
        {EV_PROPLIST, "[1:\"\", 2:\"\", 3:\"\"]"},
        {EV_LIST, "[1, 2, 3]"},
    };
    for (const Case& c : cases) {
        ev_value_copy(&copy, &list);
        EXPECT_EQ(ev_value_convert(&copy, c.target), c.target);
        EXPECT_EQ(list_text(copy), c.want);
        ev_value_free(&copy);
    }
    ScriptValue n = int_value(5);
    ev_value_convert(&n, EV_LIST);
    // The number does not become an element: a value that is no list turns into an empty one,
    // which is new and has to be freed.
    EXPECT_EQ(list_text(n), "[]");
    ev_value_free(&n);
    EXPECT_EQ(list_value_count(&list), 3);   // the source is untouched
    ev_value_free(&list);
}

}  // namespace
}  // namespace scripttest
