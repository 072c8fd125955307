// Dictionaries, key names and lists: the Put and Get rules, references held
// by entries, ordering, and the list's iteration.
#include <cstring>
#include <vector>

#include "tests/plugin/plugfix.h"

namespace {

// Adds nothing to the shared fixture; it gives these tests their own suite name along with the
// allocator a and the key table keys.
class VeaDictTest : public plugtest::Containers {};
using plugtest::Counted;

TEST_F(VeaDictTest, InterningIsExactAndBounded) {
    VeaKey k1 = veak_sym_intern_text(keys, "DirSpec");
    // The same text gives the same pointer, so keys can be compared by address. Case counts:
    // "dirspec" is another key.
    EXPECT_EQ(veak_sym_intern_text(keys, "DirSpec"), k1);
    EXPECT_NE(veak_sym_intern_text(keys, "dirspec"), k1);
    std::string longest(259, 'k');   // 260 bytes with its NUL
    EXPECT_NE(veak_sym_intern_text(keys, longest.c_str()), nullptr);
    std::string too_long(260, 'k');
    // 260 letters need 261 bytes with the NUL, one more than a name may have, and interning
    // answers null.
    EXPECT_EQ(veak_sym_intern_text(keys, too_long.c_str()), nullptr);
    // Lookup by index ignores a value word beyond the number of names.
    veak_sym_set_key_value(keys, k1, 1);
    // The length of 4 counts the NUL of "far".
    VeaKey far = veak_sym_set_value(keys, "far", 4, 0x7FFFFFFF);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(veak_sym_by_index(keys, 1), k1);
    // "far" does hold this value, yet the lookup does not return it; trusting the value would mean
    // an index far past the names.
    EXPECT_EQ(veak_sym_by_index(keys, 0x7FFFFFFF), nullptr);
    // No key was given the value 2, so an index within reach can still find nothing.
    EXPECT_EQ(veak_sym_by_index(keys, 2), nullptr);
}

TEST_F(VeaDictTest, PutAndGetFollowTheTypeRules) {
    // Starts with no room for entries; the first Put has to make it.
    VeaDict* d = veak_dict_new(a, keys, 0);
    ASSERT_NE(d, nullptr);
    const char* text = "abc";
    int32_t i4 = 7, i8[2] = {1, 2};
    uint8_t raw5[5] = {1, 2, 3, 4, 5};
    // One byte more than a 16-bit size can express, for the case at the limit and the one just
    // past it.
    std::vector<uint8_t> big(65536, 9);
    // A length of 0 leaves the size to the type: the text is measured, and a fixed type takes its
    // own size.
    struct Case {
        int32_t type;
        const void* data;
        uint32_t length;
        VeaResult result;
        int32_t stored;   // size after a successful Put
    };
    // "abc" stores 4 bytes for a length of 0 and for 10 alike, as the string and not the length
    // decides. Fixed types take 0 or their exact size. Raw bytes have no size of their own, so 0
    // is refused there.
    const Case cases[] = {
        {VEA_TYPE_TEXT, text, 0, VEA_OK, 4},
        {VEA_TYPE_TEXT, text, 3, VEA_E_SIZE, 0},   // one short of strlen + 1
        {VEA_TYPE_TEXT, text, 10, VEA_OK, 4},
        {VEA_TYPE_INT32, &i4, 8, VEA_E_SIZE, 0},
        {VEA_TYPE_INT32, &i4, 0, VEA_OK, 4},
        {VEA_TYPE_INT32, &i4, 4, VEA_OK, 4},
        {0, &i4, 4, VEA_E_TYPE, 0},
        {13, &i4, 4, VEA_E_TYPE, 0},
        {VEA_TYPE_BYTES, raw5, 0, VEA_E_SIZE, 0},
        {VEA_TYPE_BYTES, raw5, 5, VEA_OK, 5},
        {VEA_TYPE_BYTES, big.data(), 65535, VEA_OK, 65535},
        {VEA_TYPE_BYTES, big.data(), 65536, VEA_E_SIZE, 0},   // the size field is 16 bits
        {VEA_TYPE_FILETIME, i8, 0, VEA_OK, 8},
        {VEA_TYPE_FLAG, &i4, 1, VEA_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " length " << c.length);
        // Clears what the case before stored; otherwise a failed Put would seem to have left an
        // entry. The result is ignored because the key may be absent.
        d->vt->Remove(d, "k");
        EXPECT_EQ(d->vt->Put(d, c.type, c.data, c.length, "k"), c.result);
        int32_t type = -1, size = -1;
        VeaResult info = d->vt->GetInfo(d, &type, &size, "k");
        if (c.result != VEA_OK) {
            EXPECT_EQ(info, VEA_E_KEY_ABSENT);   // a failed Put leaves nothing
            continue;
        }
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.stored);
    }
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_BYTES, raw5, 5, "raw"), VEA_OK);
    uint8_t out[5] = {};
    // The buffer must hold the whole value: 4 bytes for a value of 5 is an error and not a
    // shortened copy.
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_BYTES, out, 4, "raw"), VEA_E_SIZE);
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_BYTES, out, 5, "raw"), VEA_OK);
    EXPECT_EQ(std::memcmp(out, raw5, 5), 0);
    // Five bytes would be room enough; the type has to match as well, and nothing is converted.
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_INT32, out, 5, "raw"), VEA_E_TYPE);
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_BYTES, out, 5, "none"), VEA_E_KEY_ABSENT);
    char got[8] = {};
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_TEXT, "xy", 0, "t"), VEA_OK);
    // A buffer larger than the value is accepted: three bytes go into eight.
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_TEXT, got, sizeof got, "t"), VEA_OK);
    EXPECT_STREQ(got, "xy");
    d->vt->Release(d);
}

TEST_F(VeaDictTest, ReplacedAndRemovedValuesAreReleased) {
    VeaDict* d = veak_dict_new(a, keys, 0);
    // Both objects live on the stack and start with one reference, the test's own, so each further
    // count belongs to the dictionary.
    Counted first{&plugtest::kCountedTable, 1}, second{&plugtest::kCountedTable, 1};
    // Put takes the address of the value, so for an object it gets a pointer to the pointer.
    void* p = &first;
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_OBJECT, &p, 0, "obj"), VEA_OK);
    EXPECT_EQ(first.refs, 2u);
    p = &second;
    // The explicit size of a pointer is accepted just as the 0 above was.
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_OBJECT, &p, sizeof p, "obj"), VEA_OK);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    void* back = nullptr;
    EXPECT_EQ(d->vt->Get(d, VEA_TYPE_OBJECT, &back, sizeof back, "obj"), VEA_OK);
    EXPECT_EQ(back, &second);
    EXPECT_EQ(second.refs, 2u);   // Get adds no reference
    int32_t count = 0;
    d->vt->Count(d, &count);
    EXPECT_EQ(count, 1);
    // Raw blocks replaced and removed go back (the leak checker sees them).
    uint8_t raw[40] = {};
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_BYTES, raw, 40, "raw"), VEA_OK);
    // The new block is smaller, 30 bytes against 40, and the old one must be given back and not
    // only overwritten.
    ASSERT_EQ(d->vt->Put(d, VEA_TYPE_BYTES, raw, 30, "raw"), VEA_OK);
    EXPECT_EQ(d->vt->Remove(d, "raw"), VEA_OK);
    EXPECT_EQ(d->vt->Remove(d, "raw"), VEA_E_KEY_ABSENT);
    d->vt->Release(d);
    // Releasing the dictionary gives up the reference its remaining entry held.
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(VeaDictTest, EntriesStaySortedByKeyAndGrowByFour) {
    VeaDict* d = veak_dict_new(a, keys, 0);
    const char* names[] = {"e", "a", "d", "b", "c", "f"};
    // Interned from a to f before the first Put, while names[] puts them as e, a, d, b, c, f. The
    // order of the entries must follow the keys and not the Puts.
    for (const char* n : {"a", "b", "c", "d", "e", "f"}) veak_sym_intern_text(keys, n);   // interning order
    for (int i = 0; i < 6; ++i) ASSERT_EQ(d->vt->Put(d, VEA_TYPE_INT32, &i, 0, names[i]), VEA_OK);
    // Room grows from 0 to 4 at the first Put and to 8 at the fifth.
    EXPECT_EQ(d->capacity, 8);
    for (int i = 0; i < 6; ++i) {
        VeaKey k = nullptr;
        ASSERT_EQ(d->vt->GetAt(d, i, nullptr, nullptr, &k), VEA_OK);
        EXPECT_EQ(k[0], 'a' + i);
    }
    // Valid positions run from 0 to count - 1, here 5; both sides outside give the same answer as
    // a missing key. The out pointers may be null.
    EXPECT_EQ(d->vt->GetAt(d, 6, nullptr, nullptr, nullptr), VEA_E_KEY_ABSENT);
    EXPECT_EQ(d->vt->GetAt(d, -1, nullptr, nullptr, nullptr), VEA_E_KEY_ABSENT);
    // A dictionary interns into the table it was made with, so both ways give one pointer.
    EXPECT_EQ(d->vt->Intern(d, "a"), veak_sym_intern_text(keys, "a"));
    // The number is the total room wanted and not an addition: 20, not 28.
    EXPECT_EQ(d->vt->Reserve(d, 20), VEA_OK);
    EXPECT_EQ(d->capacity, 20);
    d->vt->Release(d);
}

TEST_F(VeaDictTest, SubDictionaryAndInterfaces) {
    VeaDict* d = veak_dict_new(a, keys, 0);
    VeaDict* sub = nullptr;
    // The new dictionary is stored and handed out in one step. The pointer carries no reference
    // for the caller, so the test never releases sub.
    ASSERT_EQ(d->vt->NewSubDict(d, &sub, "child"), VEA_OK);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->refs, 1u);   // the parent's
    int32_t seven = 7;
    EXPECT_EQ(sub->vt->Put(sub, VEA_TYPE_INT32, &seven, 0, "n"), VEA_OK);
    VeaGuid unk = VEA_IID_UNKNOWN, dict = VEA_IID_DICT, other = VEA_IID_ALLOCATOR;
    void* out = nullptr;
    EXPECT_EQ(d->vt->QueryInterface(d, &dict, &out), VEA_OK);
    EXPECT_EQ(out, d);
    // A successful QueryInterface adds a reference, which has to be given back.
    d->vt->Release(d);
    EXPECT_EQ(d->vt->QueryInterface(d, &unk, &out), VEA_OK);
    d->vt->Release(d);
    EXPECT_EQ(d->vt->QueryInterface(d, &other, &out), VEA_E_NO_INTERFACE);
    // out still held d from the query before, so a failing query clears it; there is no reference
    // to give back.
    EXPECT_EQ(out, nullptr);
    // The 0 shows that the two queries and their releases balanced.
    EXPECT_EQ(d->vt->Release(d), 0u);
    // The released dictionary answers from its dead table.
    EXPECT_EQ(d->vt->AddRef(d), static_cast<uint32_t>(VEA_E_DEAD));
    // The parent held the only reference to sub, so the release above ended both.
    EXPECT_EQ(sub->vt->Count(sub, &seven), VEA_E_DEAD);
}

TEST_F(VeaDictTest, CopyClearAndDropType) {
    VeaDict* d = veak_dict_new(a, keys, 0);
    Counted obj{&plugtest::kCountedTable, 1};
    void* p = &obj;
    d->vt->Put(d, VEA_TYPE_OBJECT, &p, 0, "_rt_Ref");
    d->vt->Put(d, VEA_TYPE_TEXT, "hello", 0, "Name");
    void* copy = nullptr;
    int32_t size = 0;
    // The copy is a block from the dictionary's allocator, owned by the caller and freed below.
    // Its size of 6 is "hello" with the NUL.
    ASSERT_EQ(veak_dict_get_copy(d, "Name", &copy, &size), VEA_OK);
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(static_cast<char*>(copy), "hello");
    veak_free(a, copy);
    EXPECT_EQ(veak_dict_get_copy(d, "None", &copy, &size), VEA_E_KEY_ABSENT);
    // Releases the object but keeps the entry: the key is still found afterwards, with a size of
    // 0. Only clearing removes the entry itself.
    veak_dict_drop_type(d, VEA_TYPE_OBJECT);
    EXPECT_EQ(obj.refs, 1u);
    int32_t type = 0;
    EXPECT_EQ(d->vt->GetInfo(d, &type, &size, "_rt_Ref"), VEA_OK);
    EXPECT_EQ(size, 0);
    veak_dict_clear(d);
    int32_t count = -1;
    d->vt->Count(d, &count);
    EXPECT_EQ(count, 0);
    d->vt->Release(d);
}

TEST_F(VeaDictTest, ListWalkSurvivesRemovingTheCurrentElement) {
    VeaList* l = veak_list_new(a);
    VeaDict* e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = veak_dict_new(a, keys, 0);
        ASSERT_EQ(l->vt->Push(l, e[i]), VEA_OK);
        // One reference is the test's and one the list's.
        EXPECT_EQ(e[i]->refs, 2u);
    }
    // A dictionary can be in a list only once, and a null one is refused too, so neither changes
    // the positions checked next.
    EXPECT_EQ(l->vt->Push(l, e[2]), VEA_E_INVALID_ARG);   // already a member
    EXPECT_EQ(l->vt->Push(l, nullptr), VEA_E_INVALID_ARG);
    int32_t at = -1;
    EXPECT_EQ(l->vt->IndexOf(l, e[3], &at), VEA_OK);
    EXPECT_EQ(at, 0);   // pushed last, first in the list
    EXPECT_EQ(l->vt->Reverse(l), VEA_OK);
    EXPECT_EQ(l->vt->IndexOf(l, e[3], &at), VEA_OK);
    EXPECT_EQ(at, 3);
    std::vector<VeaDict*> seen;
    VeaListIter it{};
    for (VeaResult r = l->vt->First(l, &it); r == VEA_OK; r = l->vt->Next(l, &it)) {
        seen.push_back(it.current);
        if (it.current == e[1]) {
            // The iterator stands on e[1] here. The next step must still reach e[2], so it cannot
            // depend on the removed element's place in the list.
            EXPECT_EQ(l->vt->Remove(l, e[1]), VEA_OK);
        }
    }
    EXPECT_EQ(seen, (std::vector<VeaDict*>{e[0], e[1], e[2], e[3]}));
    // Removal gave back the list's reference; the test's own keeps e[1] valid for the checks that
    // follow.
    EXPECT_EQ(e[1]->refs, 1u);
    // An element that is no longer a member gives the result with all bits set, while removing
    // null counts as done.
    EXPECT_EQ(l->vt->Remove(l, e[1]), static_cast<VeaResult>(0xFFFFFFFFu));
    EXPECT_EQ(l->vt->Remove(l, nullptr), VEA_OK);
    EXPECT_EQ(l->vt->IndexOf(l, e[1], &at), static_cast<VeaResult>(0xFFFFFFFFu));
    EXPECT_EQ(l->vt->Next(l, nullptr), static_cast<VeaResult>(0xFFFFFFFFu));
    // Points somewhere on purpose, so that the null after the failed query must come from the
    // call.
    void* out = &at;
    VeaGuid unk = VEA_IID_UNKNOWN;
    EXPECT_EQ(l->vt->QueryInterface(l, &unk, &out), VEA_E_NO_INTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(l->vt->Release(l), 0u);
    // Each element is down to the test's reference: e[1] lost the list's at its removal, the
    // others when the list was released.
    for (VeaDict* d : e) EXPECT_EQ(d->vt->Release(d), 0u);
    VeaList* empty = veak_list_new(a);
    // With nothing in the list, First fails and a null iterator is allowed.
    EXPECT_EQ(empty->vt->First(empty, nullptr), static_cast<VeaResult>(0xFFFFFFFFu));
    empty->vt->Release(empty);
}

}  // namespace
