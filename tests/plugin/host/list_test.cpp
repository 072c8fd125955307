// The list interfaces: each method's errors, and the plug-in's list record
// left as it came in after every call.
#include <cstring>
#include <string>

#include "hostfix.h"

namespace hosttest {
namespace {

// The four interfaces come from four separate instances, since each host() call makes a new one.
// Strings and lists made through one are used through the others, so a value is not tied to the
// instance that made it.
class VeaLists : public HostEnv {
protected:
    IVeaValues* values = nullptr;
    IVeaListServices* services = nullptr;
    IVeaLinearLists* linear = nullptr;
    IVeaPropertyLists* props = nullptr;
    void SetUp() override {
        HostEnv::SetUp();
        values = host<IVeaValues>(VEA_IID_VALUES);
        services = host<IVeaListServices>(VEA_IID_LIST_SERVICES);
        linear = host<IVeaLinearLists>(VEA_IID_LINEAR_LISTS);
        props = host<IVeaPropertyLists>(VEA_IID_PROPERTY_LISTS);
        // Counted again with the four objects alive. The counts of values and blocks stay those of
        // the base, so a test that forgets to free a string or a list fails in TearDown.
        ifaces_ = vea_iface_live_count();
    }
    void TearDown() override {
        release(values);
        release(services);
        release(linear);
        release(props);
        ifaces_ = vea_iface_live_count();
        HostEnv::TearDown();
    }
    // The caller owns the string and must give it back with Free, also after putting it into a
    // list.
    VeaValue text(const char* t) {
        VeaValue v;
        EXPECT_EQ(values->vt->MakeString(values, t, &v), VEA_OK);
        return v;
    }
    // An integer sits in the payload itself and refers to nothing, so it needs no Free. The cast
    // keeps the bits of a negative number.
    static VeaValue number(int32_t n) { return {VEA_VALUE_INTEGER, static_cast<uint32_t>(n)}; }
    std::string string_of(VeaValue* v) {
        char buffer[64] = {};
        values->vt->GetString(values, v, buffer, sizeof buffer);
        return buffer;
    }
    // Reads the count by changing it for a moment. With one reference, the add returns 2, the
    // release brings it back to 1, and n - 1 gives 1. The release works on a copy, so the stored
    // value is not the one passed to it.
    uint32_t refs_of(const VeaValue& list) {
        const ScriptValue* sv = veah_list(list.payload);
        uint32_t n = list_value_add_ref(sv);
        ScriptValue copy = *sv;
        list_value_release(&copy);
        return n - 1;
    }
};

TEST_F(VeaLists, LinearListsGrowAndKeepTheRecord) {
    VeaValue list;
    ASSERT_EQ(linear->vt->New(linear, &list), VEA_OK);
    // A copy of the record as the plug-in got it, to compare with after the list has changed.
    const VeaValue record = list;
    uint32_t refs = refs_of(list);
    VeaValue a = text("alpha"), b = number(7);
    EXPECT_EQ(linear->vt->Append(linear, &list, &a), VEA_OK);
    EXPECT_EQ(services->vt->Append(services, &list, &b), VEA_OK);
    // The list goes from (alpha) to (alpha, 7) and then, with 7 put in front, to (7, alpha, 7).
    // That is why alpha is found at 2.
    EXPECT_EQ(linear->vt->InsertAt(linear, &list, 1, &b), VEA_OK);
    EXPECT_EQ(list.type, record.type);
    EXPECT_EQ(list.payload, record.payload);
    // The calls that changed the list must not leave a reference behind, or the list would outlive
    // the Free at the end.
    EXPECT_EQ(refs_of(list), refs);
    EXPECT_EQ(linear->vt->Count(linear, &list), 3);
    VeaValue got;
    ASSERT_EQ(linear->vt->GetAt(linear, &list, 2, &got), VEA_OK);
    EXPECT_EQ(string_of(&got), "alpha");
    // GetAt hands out a reference of its own, which is freed apart from the list's.
    values->vt->Free(values, &got);
    int32_t at = 0;
    EXPECT_EQ(linear->vt->Find(linear, &list, &a, &at), VEA_OK);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(linear->vt->SetAt(linear, &list, 2, &b), VEA_OK);
    // The only alpha was just overwritten, so the search fails, and the position is set to 0
    // instead of keeping the old 2.
    EXPECT_EQ(linear->vt->Find(linear, &list, &a, &at), VEA_E_INVALID_ARG);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(linear->vt->DeleteAt(linear, &list, 1), VEA_OK);
    EXPECT_EQ(linear->vt->Count(linear, &list), 2);
    // The argument records are copies: the plug-in still owns them.
    EXPECT_EQ(string_of(&a), "alpha");
    values->vt->Free(values, &a);
    values->vt->Free(values, &list);
}

TEST_F(VeaLists, PositionsKindsAndValuesAreChecked) {
    VeaValue list, plist, five = number(5);
    ASSERT_EQ(services->vt->NewLinear(services, &list), VEA_OK);
    ASSERT_EQ(services->vt->NewProperty(services, &plist), VEA_OK);
    ASSERT_EQ(linear->vt->Append(linear, &list, &five), VEA_OK);
    // Serves twice: as the content of got that failing calls must not change, and as an argument
    // that names no live string.
    VeaValue untouched{77, 77};
    VeaValue got = untouched;
    // The calls run one after another while the array is filled, all on the same two lists. As
    // each is refused, the linear list keeps its one item and the property list stays empty for
    // the next case.
    struct Case {
        const char* what;
        VeaResult r;
    } cases[] = {
        {"get at 0", linear->vt->GetAt(linear, &list, 0, &got)},
        {"get at 2 of 1", linear->vt->GetAt(linear, &list, 2, &got)},
        {"get at on a property list", services->vt->GetAt(services, &plist, 1, &got)},
        {"set at 0", linear->vt->SetAt(linear, &list, 0, &five)},
        {"insert at 3 of 1", linear->vt->InsertAt(linear, &list, 3, &five)},
        {"delete at 9", linear->vt->DeleteAt(linear, &list, 9)},
        {"append to an integer", linear->vt->Append(linear, &five, &five)},
        {"append a stale string", linear->vt->Append(linear, &list, &untouched)},
        {"append to a property list", linear->vt->Append(linear, &plist, &five)},
        {"add property to a linear list", props->vt->AddProp(props, &list, &five, &five)},
        {"pair at on a linear list", props->vt->GetPairAt(props, &list, 1, &got, &got)},
        {"pair at 1 of an empty list", props->vt->GetPairAt(props, &plist, 1, &got, &got)},
        {"set pair at 1 of an empty list", props->vt->SetPairAt(props, &plist, 1, &five, &five)},
        {"delete an absent property", props->vt->DeleteProp(props, &plist, &five)},
        {"get an absent property", props->vt->GetProp(props, &plist, &five, &got)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.r, VEA_E_INVALID_ARG) << c.what;
    EXPECT_EQ(got.type, untouched.type);
    EXPECT_EQ(got.payload, untouched.payload);
    // Count has no way to report an error, so a value that is not a list counts as 0, just like an
    // empty one.
    EXPECT_EQ(linear->vt->Count(linear, &five), 0);
    EXPECT_EQ(linear->vt->Count(linear, &list), 1);
    EXPECT_EQ(props->vt->Count(props, &plist), 0);
    // A list cannot hold itself.
    EXPECT_EQ(linear->vt->Append(linear, &list, &list), VEA_E_INVALID_ARG);
    values->vt->Free(values, &list);
    values->vt->Free(values, &plist);
}

TEST_F(VeaLists, PropertyListsByNameAndPosition) {
    VeaValue plist;
    ASSERT_EQ(props->vt->New(props, &plist), VEA_OK);
    const VeaValue record = plist;
    // Property names are symbols, which are numbers in the symbol table, so they are not freed at
    // the end.
    VeaValue name = {VEA_VALUE_SYMBOL, symd_string_to_symbol("colour", 1)};
    VeaValue size = {VEA_VALUE_SYMBOL, symd_string_to_symbol("size", 1)};
    VeaValue red = text("red"), ten = number(10), blue = text("blue");
    EXPECT_EQ(props->vt->AddProp(props, &plist, &name, &red), VEA_OK);
    EXPECT_EQ(services->vt->SetProp(services, &plist, &size, &ten), VEA_OK);   // absent: added
    EXPECT_EQ(props->vt->Count(props, &plist), 2);
    VeaValue got, got_name;
    ASSERT_EQ(props->vt->GetProp(props, &plist, &name, &got), VEA_OK);
    EXPECT_EQ(string_of(&got), "red");
    values->vt->Free(values, &got);
    // Get pair at gives the value and its name.
    ASSERT_EQ(props->vt->GetPairAt(props, &plist, 2, &got, &got_name), VEA_OK);
    // The new property was added at the end, so position 2 is size with the value 10.
    EXPECT_EQ(got.payload, 10u);
    EXPECT_EQ(got_name.type, static_cast<uint32_t>(VEA_VALUE_SYMBOL));
    EXPECT_EQ(got_name.payload, size.payload);
    // Set pair at takes the value before the name; insert pair at the name first.
    EXPECT_EQ(props->vt->SetPairAt(props, &plist, 1, &blue, &name), VEA_OK);
    ASSERT_EQ(services->vt->GetValueAt(services, &plist, 1, &got), VEA_OK);
    EXPECT_EQ(string_of(&got), "blue");
    values->vt->Free(values, &got);
    VeaValue first = {VEA_VALUE_SYMBOL, symd_string_to_symbol("first", 1)};
    // The list is now (first: 10, colour: blue, size: 10), so blue has moved from position 1 to 2.
    EXPECT_EQ(props->vt->InsertPairAt(props, &plist, 1, &first, &ten), VEA_OK);
    int32_t at = 0;
    EXPECT_EQ(props->vt->FindValue(props, &plist, &blue, &at), VEA_OK);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(props->vt->DeleteProp(props, &plist, &name), VEA_OK);
    // Colour went by name, leaving first and size; deleting position 1 takes first, and size is
    // the one left.
    EXPECT_EQ(props->vt->DeleteAt(props, &plist, 1), VEA_OK);
    EXPECT_EQ(props->vt->Count(props, &plist), 1);
    EXPECT_EQ(plist.payload, record.payload);
    // The list held its own references, so red, though replaced in it, and blue are still the
    // test's to free.
    for (VeaValue* v : {&red, &blue, &plist}) values->vt->Free(values, v);
}

}  // namespace
}  // namespace hosttest
