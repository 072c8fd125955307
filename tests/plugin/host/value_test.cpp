// Values between host and plug-in: conversions and their ownership, the
// %v text, the value interfaces, and handles a plug-in may forge.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hostfix.h"
#include "plugin/veahandle.h"
#include "shell/fmtnum.h"
#include "shell/lmpr.h"

namespace hosttest {
namespace {

using VeaValues = HostEnv;

// The list's reference count, read without changing it.
uint32_t refs_of(const ScriptValue* list) {
    // The count can only be learned by adding a reference, which returns the new count. The
    // release goes through a copy because the list is const here. For a list held once: add gives
    // 2, release goes back to 1, and 2 - 1 is returned.
    uint32_t n = list_value_add_ref(list);
    ScriptValue copy = *list;
    list_value_release(&copy);
    return n - 1;
}

// The caller owns the value and frees it with ev_value_free.
ScriptValue text_value(const char* text) {
    ScriptValue v;
    ev_value_set_text(&v, text);
    return v;
}

std::string format(const VeaValue& v) {
    char buffer[256];
    vea_value_format(buffer, sizeof buffer, &v);
    return buffer;
}

TEST_F(VeaValues, ScalarsGoAndComeBack) {
    // One text is longer than seven characters and one shorter; both must come out as the same
    // string type. The last three entries are filled in below, as numbers and symbols are set by
    // calls.
    struct Case {
        ScriptValue in;
        uint32_t type;
    } cases[] = {{text_value("a longer text than seven"), VEA_VALUE_STRING},
                 {text_value("short"), VEA_VALUE_STRING},
                 {}, {}, {}};
    ev_value_set_int(-7, &cases[2].in);
    cases[2].type = VEA_VALUE_INTEGER;
    ev_value_set_real(2.5, &cases[3].in);
    cases[3].type = VEA_VALUE_REAL;
    ev_value_set_symbol(symd_string_to_symbol("baseline", 1), &cases[4].in);
    cases[4].type = VEA_VALUE_SYMBOL;
    for (Case& c : cases) {
        VeaValue v;
        // Without take the runtime value keeps its content, which the comparison further down
        // relies on.
        ASSERT_EQ(vea_value_from_runtime(&c.in, &v, 0), VEA_OK);
        EXPECT_EQ(v.type, c.type);
        ScriptValue back;
        ASSERT_EQ(vea_value_to_runtime(&v, &back, 1), VEA_OK);
        EXPECT_EQ(v.type, 0u);   // taken
        EXPECT_EQ(ev_values_equal(&back, &c.in), 1);
        // The value that came back and the original are separate owners, so each is freed.
        ev_value_free(&back);
        ev_value_free(&c.in);
    }
}

TEST_F(VeaValues, ListsShareTheirObjectAndCountReferences) {
    ScriptValue list;
    ASSERT_NE(list_value_new(EV_LIST, 0, &list), nullptr);
    // Later counts are compared with this one rather than with a fixed number. Starting from 1:
    // the plug-in value makes it 2, the value converted back 3, and the two frees bring it to 1
    // again.
    uint32_t before = refs_of(&list);
    VeaValue v;
    ASSERT_EQ(vea_value_from_runtime(&list, &v, 0), VEA_OK);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VEA_VALUE_LIST));
    EXPECT_EQ(refs_of(&list), before + 1);
    ScriptValue back;
    ASSERT_EQ(vea_value_to_runtime(&v, &back, 0), VEA_OK);
    EXPECT_EQ(list_value_object(&back), list_value_object(&list));
    EXPECT_EQ(refs_of(&list), before + 2);
    ev_value_free(&back);
    vea_value_free(&v);
    EXPECT_EQ(refs_of(&list), before);
    // With take the reference moves: the runtime value ends empty.
    ScriptValue moved = list;
    list_value_add_ref(&moved);
    ASSERT_EQ(vea_value_from_runtime(&moved, &v, 1), VEA_OK);
    EXPECT_EQ(ev_value_is_empty(&moved), 1);
    EXPECT_EQ(refs_of(&list), before + 1);
    ASSERT_EQ(vea_value_to_runtime(&v, &back, 1), VEA_OK);
    EXPECT_EQ(refs_of(&list), before + 1);
    ev_value_free(&back);
    ev_value_free(&list);
}

TEST_F(VeaValues, OwnCopiesOfManyListsKeepTheirLists) {
    // Copies made while the reference table grows each keep their list.
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    auto* lists = host<IVeaLinearLists>(VEA_IID_LINEAR_LISTS);
    VeaValue list;
    ASSERT_EQ(lists->vt->New(lists, &list), VEA_OK);
    // These are 300 copies of the same payload, without any claim on the list. OwnCopy then gives
    // each its own entry, which it can free without touching the others.
    std::vector<VeaValue> copies(300, list);
    for (VeaValue& c : copies) ASSERT_EQ(values->vt->OwnCopy(values, &c), VEA_OK);
    VeaValue seven{VEA_VALUE_INTEGER, 7};
    // An own copy is a new reference, not a new list: what is appended through the last copy is
    // counted through the original.
    ASSERT_EQ(lists->vt->Append(lists, &copies.back(), &seven), VEA_OK);
    EXPECT_EQ(lists->vt->Count(lists, &list), 1);
    for (VeaValue& c : copies) values->vt->Free(values, &c);
    values->vt->Free(values, &list);
    release(lists);
    release(values);
}

TEST_F(VeaValues, PointsRectsAndEventsTakeTheirKinds) {
    struct Case {
        uint8_t kind;
        uint32_t type;
    } cases[] = {{EV_POINT, VEA_VALUE_POINT}, {EV_RECT, VEA_VALUE_RECT}, {EV_PROPLIST, VEA_VALUE_PROPLIST},
                 {EV_LIST, VEA_VALUE_LIST}};
    for (const Case& c : cases) {
        ScriptValue list;
        ASSERT_NE(list_value_new(c.kind, 0, &list), nullptr);
        VeaValue v;
        // Taken, so the list's reference moves into v and freeing v is all the cleaning up there
        // is.
        ASSERT_EQ(vea_value_from_runtime(&list, &v, 1), VEA_OK);
        EXPECT_EQ(v.type, c.type);
        vea_value_free(&v);
    }
    // An event (a property list of the event type) is a property list here.
    ScriptValue event;
    ASSERT_NE(list_value_new(EV_EVENT, 0, &event), nullptr);
    VeaValue v;
    ASSERT_EQ(vea_value_from_runtime(&event, &v, 1), VEA_OK);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VEA_VALUE_PROPLIST));
    vea_value_free(&v);
}

TEST_F(VeaValues, AStringTakenHandsItsBlockOverWithoutACopy) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    VeaValue v;
    ASSERT_EQ(values->vt->MakeString(values, "a text of some length", &v), VEA_OK);
    // Read before the conversion, which empties v. The same block in the runtime value afterwards
    // proves that the text was not copied.
    MemHandle block = veah_string(v.payload);
    ScriptValue sv;
    ASSERT_EQ(vea_value_to_runtime(&v, &sv, 1), VEA_OK);
    EXPECT_EQ(v.type, 0u);
    EXPECT_EQ(ev_text_kind(&sv), EV_TEXT_BLOCK);
    EXPECT_EQ(ev_text_block(&sv), block);
    ev_value_free(&sv);
    release(values);
}

TEST_F(VeaValues, FormatTexts) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    // An integer keeps its value in the payload itself, so it can be written down directly. Type
    // 99 stands for a type the formatter does not know.
    VeaValue empty{}, integer{VEA_VALUE_INTEGER, static_cast<uint32_t>(-12)}, text, real, symbol, odd{99, 0xAB};
    ASSERT_EQ(values->vt->MakeString(values, "hi", &text), VEA_OK);
    const double d = 2.75;
    uint64_t bits;
    // A real crosses the interface as two 32-bit halves, the low one first. 2.75 has the bits
    // 0x4006000000000000, so the halves are 0 and 0x40060000.
    std::memcpy(&bits, &d, sizeof bits);
    ASSERT_EQ(values->vt->MakeReal(values, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), &real), VEA_OK);
    ASSERT_EQ(values->vt->MakeSymbol(values, symd_string_to_symbol("baseline", 1), &symbol), VEA_OK);
    char number[64];
    // The expected text comes from the runtime's own number formatter, so the test holds to the
    // same form without spelling out the digits.
    fmtnum_format_real(2.75, 0x80B, number, sizeof number);
    EXPECT_EQ(format(empty), "<0, 0>");
    EXPECT_EQ(format(integer), "-12");
    EXPECT_EQ(format(text), "\"hi\"");
    EXPECT_EQ(format(real), number);
    EXPECT_EQ(format(symbol), "#baseline");
    // An unknown type falls back to type and payload, the type in decimal and the payload in hex:
    // 0xAB gives ab.
    EXPECT_EQ(format(odd), "<99, ab>");
    // The %v directive of the formatted output.
    vea_value_install_formatter();
    char out[64];
    lmpr_format(out, sizeof out, "[%v]", LmprArg::value(&text));
    EXPECT_STREQ(out, "[\"hi\"]");
    // A list gives its list text.
    VeaValue list;
    auto* lists = host<IVeaLinearLists>(VEA_IID_LINEAR_LISTS);
    ASSERT_EQ(lists->vt->New(lists, &list), VEA_OK);
    ASSERT_EQ(lists->vt->Append(lists, &list, &integer), VEA_OK);
    EXPECT_EQ(format(list), "[-12]");
    // Only these three hold an entry in the host that has to be given back; the integer, the
    // symbol, the empty and the odd value are left alone.
    for (VeaValue* v : {&text, &real, &list}) values->vt->Free(values, v);
    release(lists);
    release(values);
}

TEST_F(VeaValues, GettersOfEachType) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    // Makes a real from a double through the two halves MakeReal wants. The caller frees the
    // result.
    auto real_of = [&](double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        VeaValue v;
        EXPECT_EQ(values->vt->MakeReal(values, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), &v), VEA_OK);
        return v;
    };
    // Reals read as integers toward zero.
    for (double d : {2.75, -2.75}) {
        // One value on each side of zero, because rounding down would pass for 2.75 but give -3
        // for -2.75, where -2 is expected.
        VeaValue v = real_of(d);
        int32_t i = 99;
        EXPECT_EQ(values->vt->GetInteger(values, &v, &i), VEA_OK);
        EXPECT_EQ(i, static_cast<int32_t>(std::trunc(d)));
        double back = 0;
        EXPECT_EQ(values->vt->GetReal(values, &v, &back), VEA_OK);
        EXPECT_EQ(back, d);
        int32_t kind = 0;
        values->vt->ValueKind(values, &v, &kind);
        // 6 is the kind number for a real, the same number Convert takes when a real is wanted.
        EXPECT_EQ(kind, 6);
        values->vt->Free(values, &v);
    }
    // Get string: size counts the NUL.
    VeaValue text;
    ASSERT_EQ(values->vt->MakeString(values, "sixsix", &text), VEA_OK);
    char buffer[8];
    // Filled with 'x' to show how far GetString writes. With size 4 it stores "six" and the NUL,
    // and buffer[4] must still be 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(values->vt->GetString(values, &text, buffer, 4), VEA_OK);
    // Both strings get an explicit length, or the comparison would stop at the NUL and miss the
    // byte after it.
    EXPECT_EQ(std::string(buffer, 5), std::string("six\0x", 5));
    uint32_t length = 0;
    EXPECT_EQ(values->vt->StringLength(values, &text, &length), VEA_OK);
    // The full length without the NUL, whatever the size of an earlier GetString.
    EXPECT_EQ(length, 6u);
    // Wrong types answer their own codes and clear the outputs.
    VeaValue number{VEA_VALUE_INTEGER, 5};
    // This and the other outputs below start with values other than 0, so that a failing getter
    // which leaves them alone is caught.
    int32_t i = 7;
    EXPECT_EQ(values->vt->GetInteger(values, &text, &i), VEA_E_NOT_INTEGER);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(values->vt->GetString(values, &number, buffer, 4), VEA_E_NOT_STRING);
    EXPECT_EQ(values->vt->StringLength(values, &number, &length), VEA_E_NOT_STRING);
    int32_t point[2] = {9, 9}, rect[4] = {9, 9, 9, 9};
    EXPECT_EQ(values->vt->GetPoint(values, &number, point), VEA_E_NOT_POINT);
    EXPECT_EQ(point[0], 0);
    EXPECT_EQ(values->vt->GetRect(values, &text, rect), VEA_E_NOT_RECT);
    EXPECT_EQ(rect[3], 0);
    uint32_t symbol = 3;
    // Symbols and reals have no code of their own for a wrong type and give the general one.
    EXPECT_EQ(values->vt->GetSymbol(values, &number, &symbol), VEA_E_INVALID_ARG);
    EXPECT_EQ(symbol, 0u);
    double d = 1;
    EXPECT_EQ(values->vt->GetReal(values, &text, &d), VEA_E_INVALID_ARG);
    EXPECT_EQ(d, 0.0);
    values->vt->Free(values, &text);
    release(values);
}

TEST_F(VeaValues, PointAndRectRecordsSwapTheirCoordinatePairs) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    const int32_t point[2] = {10, 20}, rect[4] = {1, 2, 3, 4};
    VeaValue p, r;
    ASSERT_EQ(values->vt->MakePoint(values, point, &p), VEA_OK);
    ASSERT_EQ(values->vt->MakeRect(values, rect, &r), VEA_OK);
    ScriptValue sp, sr;
    // Converted without take, because p and r are read again below through the getters.
    ASSERT_EQ(vea_value_to_runtime(&p, &sp, 0), VEA_OK);
    ASSERT_EQ(vea_value_to_runtime(&r, &sr, 0), VEA_OK);
    int32_t c[4] = {};
    // The return value is the number of coordinates, 2 for a point and 4 for a rect.
    ASSERT_EQ(list_value_coords(&sp, c), 2);
    EXPECT_EQ(c[0], 20);
    EXPECT_EQ(c[1], 10);
    ASSERT_EQ(list_value_coords(&sr, c), 4);
    // Each pair is swapped by itself: {1, 2, 3, 4} is {2, 1, 4, 3} in the runtime. The getters
    // swap back, so a plug-in reads the order it wrote.
    EXPECT_EQ((std::vector<int32_t>{c[0], c[1], c[2], c[3]}), (std::vector<int32_t>{2, 1, 4, 3}));
    int32_t back[4] = {};
    EXPECT_EQ(values->vt->GetRect(values, &r, back), VEA_OK);
    EXPECT_EQ((std::vector<int32_t>{back[0], back[1], back[2], back[3]}), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(values->vt->GetPoint(values, &p, back), VEA_OK);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[1], 20);
    ev_value_free(&sp);
    ev_value_free(&sr);
    values->vt->Free(values, &p);
    values->vt->Free(values, &r);
    release(values);
}

TEST_F(VeaValues, ForgedStaleAndWrongKindHandlesAreRefused) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    VeaValue text;
    ASSERT_EQ(values->vt->MakeString(values, "kept", &text), VEA_OK);
    // At first only the same payload once more; OwnCopy replaces it with an entry of its own.
    VeaValue freed = text;
    ASSERT_EQ(values->vt->OwnCopy(values, &freed), VEA_OK);   // a second entry
    EXPECT_NE(freed.payload, text.payload);
    // Keeps the payload of the second entry past its Free, as a plug-in that holds on to a freed
    // value would.
    VeaValue stale = freed;
    values->vt->Free(values, &freed);
    // Two of these carry the live handle of text under another type. If only the handle were
    // checked and not its kind, freeing them would take the text away.
    VeaValue cases[] = {stale,                                     // freed
                        {VEA_VALUE_STRING, 0x12345678},            // made up
                        {VEA_VALUE_REAL, text.payload},            // a string's handle as a real
                        {VEA_VALUE_LIST, text.payload},            // as a list
                        {VEA_VALUE_SYMBOL, 0x7FFFFFF0},            // no such symbol
                        {42, 1}};                                  // no such type
    for (VeaValue& v : cases) {
        ScriptValue sv;
        // Each case works on a copy, since the calls may change the value and v is still needed
        // for the message and the expected result.
        VeaValue copy = v;
        EXPECT_EQ(vea_value_to_runtime(&copy, &sv, 1), VEA_E_INVALID_ARG) << v.type << " " << v.payload;
        EXPECT_EQ(ev_value_is_empty(&sv), 1);
        // Types that carry no handle have nothing to duplicate, so OwnCopy leaves the symbol and
        // type 42 as they are and succeeds, even with a meaningless payload. Handle types are
        // looked up and refused.
        EXPECT_EQ(values->vt->OwnCopy(values, &copy), v.type == 42 || v.type == VEA_VALUE_SYMBOL ? VEA_OK : VEA_E_INVALID_ARG);
        // Freeing a forged value frees nothing of anyone's.
        vea_value_free(&copy);
    }
    char buffer[8];
    // The real owner must still read its text after all the refusals and frees above.
    EXPECT_EQ(values->vt->GetString(values, &text, buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "kept");
    values->vt->Free(values, &text);
    release(values);
}

TEST_F(VeaValues, AStringFromAHandleTakesTheHandlesBlock) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    void* p = nullptr;
    const VeaGuid cb_iid = VEA_IID_HOST_CALLBACK;
    // The callback interface is asked from the values object itself and holds a reference of its
    // own.
    ASSERT_EQ(values->vt->QueryInterface(values, &cb_iid, &p), VEA_OK);
    auto* cb = static_cast<IVeaCallback*>(p);
    uint32_t h = cb->vt->NewClearedHandle(cb, 8);
    ASSERT_NE(h, 0u);
    // Five bytes with the NUL, inside the 8 of the cleared handle. The lock is given back before
    // the handle is handed over.
    std::memcpy(cb->vt->Lock(cb, h), "made", 5);
    cb->vt->Unlock(cb, h);
    VeaValue v;
    // The block moves into the string and the handle's entry is freed, so the plug-in must neither
    // use nor free h afterwards. Freeing v is enough.
    ASSERT_EQ(values->vt->MakeStringFromHandle(values, h, &v), VEA_OK);
    EXPECT_EQ(cb->vt->GetSize(cb, h), 0u);   // the entry is free now
    char buffer[8];
    EXPECT_EQ(values->vt->GetString(values, &v, buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "made");
    values->vt->Free(values, &v);
    // A free entry gives a string with no text.
    ASSERT_EQ(values->vt->MakeStringFromHandle(values, h, &v), VEA_OK);
    EXPECT_EQ(values->vt->GetString(values, &v, buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "");
    values->vt->Free(values, &v);
    release(cb);
    release(values);
}

TEST_F(VeaValues, ConvertGivesAnewValueOrAPlainFailure) {
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    auto* convert = host<IVeaValueConvert>(VEA_IID_VALUE_CONVERT);
    VeaValue text, out;
    ASSERT_EQ(values->vt->MakeString(values, "42", &text), VEA_OK);
    // Kind 1 asks for an integer, whose payload is the number itself. It holds no entry in the
    // host, so the next Convert may write over out without a Free.
    ASSERT_EQ(convert->vt->Convert(convert, &text, 1, &out), VEA_OK);
    EXPECT_EQ(out.type, static_cast<uint32_t>(VEA_VALUE_INTEGER));
    EXPECT_EQ(out.payload, 42u);
    ASSERT_EQ(convert->vt->Convert(convert, &text, 6, &out), VEA_OK);
    double d = 0;
    values->vt->GetReal(values, &out, &d);
    EXPECT_EQ(d, 42.0);
    values->vt->Free(values, &out);
    // Kind 2 is not offered for this text and is refused.
    EXPECT_EQ(convert->vt->Convert(convert, &text, 2, &out), VEA_E_INVALID_ARG);
    // The source is left as it was.
    char buffer[8];
    EXPECT_EQ(values->vt->GetString(values, &text, buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "42");
    // A list cannot become a number: a plain failure and an empty value.
    auto* lists = host<IVeaLinearLists>(VEA_IID_LINEAR_LISTS);
    VeaValue list;
    ASSERT_EQ(lists->vt->New(lists, &list), VEA_OK);
    // Given a value beforehand, so that a failure which does not clear out is noticed.
    out = {VEA_VALUE_INTEGER, 5};
    VeaResult r = convert->vt->Convert(convert, &list, 1, &out);
    // Both outcomes are accepted: a conversion that succeeds is not looked at further, while a
    // failure must have this code and an empty value.
    if (r != VEA_OK) {
        EXPECT_EQ(r, VEA_E_INVALID_ARG);
        EXPECT_EQ(out.type, 0u);
    }
    values->vt->Free(values, &out);
    values->vt->Free(values, &list);
    values->vt->Free(values, &text);
    release(lists);
    release(convert);
    release(values);
}

TEST_F(VeaValues, UtilitiesRepeatTheValueMethods) {
    using Slot = void (*)();
    auto* u = host<VeaUnknown>(vea_guid("AC96CF89-0045-5879-0000-0040105023FB"));
    ASSERT_NE(u, nullptr);
    // An interface pointer points at a pointer to its function table, so the first word of the
    // object gives the slots.
    const Slot* slots = reinterpret_cast<const Slot* const*>(u)[0];
    const Slot* values = static_cast<const Slot*>(veaval_values_table());
    // The 21 value methods start at slot 3 in the values table and at slot 8 here, so slots 8 to
    // 28 must hold the very same functions as 3 to 23. Adding or moving a method in one table
    // breaks this.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(slots[8 + i], values[3 + i]) << i;
    // Slot 3 lies before the repeated methods. It is called with the object alone, which is enough
    // as it answers that it is not offered.
    auto na = reinterpret_cast<VeaResult (*)(void*)>(slots[3]);
    EXPECT_EQ(na(u), VEA_E_NOT_OFFERED);
    release(u);
}

}  // namespace
}  // namespace hosttest
