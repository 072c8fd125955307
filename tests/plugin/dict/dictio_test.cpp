// The stored form of dictionaries: round trips of nested trees, what is
// never written, and damaged input answered as damaged.
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/plugfix.h"
#include "plugin/veakdictio.h"
#include "plugin/veakstream.h"

namespace {

class VeaDictIo : public plugtest::Containers {
protected:
    // Numbers every key, as the key table's writer does.
    void number_keys() {
        // Numbering starts at 1. The counter travels through the data pointer because a lambda
        // with captures could not be passed as a plain function.
        struct N { VeaSymbolTable* t; uintptr_t next; } n{keys, 1};
        veak_sym_enumerate(keys, [](VeaKey k, void* data) {
            auto* n = static_cast<N*>(data);
            veak_sym_set_key_value(n->t, k, n->next++);
            // 0 asks the enumeration to go on.
            return 0;
        }, &n);
    }

    VeaResult write_file(VeaDict* d, const std::string& name) {
        // The empty file is made first, so the stream opens one that exists.
        l6test::tt_make_file(root, name, "");
        VeaFileStream* s = veak_stream_new(a, win(name).c_str(), 64);
        EXPECT_EQ(s->vt->Open(s, 2), VEA_OK);
        // The result is kept until the stream is closed and released, so a write that fails still
        // leaves no open file behind.
        VeaResult r = veak_dict_write(d, s);
        EXPECT_EQ(s->vt->Close(s), VEA_OK);
        s->vt->Release(s);
        return r;
    }

    VeaResult read_file(VeaDict** out, const std::string& name) {
        VeaFileStream* s = veak_stream_new(a, win(name).c_str(), 64);
        EXPECT_EQ(s->vt->Open(s, 0), VEA_OK);
        // Only opening is checked here; the reader's result goes to the caller, since many tests
        // expect it to fail.
        VeaResult r = veak_dict_read(out, keys, s, a);
        s->vt->Release(s);
        return r;
    }

    VeaResult read_bytes(VeaDict** out, const std::vector<uint8_t>& bytes) {
        // Built from a range and not a C string, so zero bytes in the input reach the file.
        l6test::tt_make_file(root, "raw.bin", std::string(bytes.begin(), bytes.end()));
        return read_file(out, "raw.bin");
    }
};

// A dictionary as text: keys, types and values, nested ones inline.
std::string dump(VeaDict* d) {
    // A null dictionary is a legal value and must look different from an empty one, which gives
    // "{}".
    if (!d) return "null";
    std::string out = "{";
    for (int32_t i = 0; i < d->count; ++i) {
        const VeaDictEntry& e = d->entries[i];
        out += std::string(e.key) + ":" + std::to_string(e.type) + "=";
        if (e.type == VEA_TYPE_DICT) {
            out += dump(static_cast<VeaDict*>(e.value.block));
        } else {
            // Values of up to 4 bytes lie in the entry's own word, longer ones in a separate
            // block. "ab" with its NUL takes 3 bytes and is read from the word.
            const uint8_t* p = e.size > 4 ? static_cast<const uint8_t*>(e.value.block)
                                          : reinterpret_cast<const uint8_t*>(&e.value.word);
            // Bytes are printed as decimal numbers: the integer 77 gives "77.0.0.0.".
            for (int j = 0; j < e.size; ++j) out += std::to_string(p[j]) + ".";
        }
        out += ";";
    }
    return out + "}";
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    // Low byte first, so 5 becomes 05 00 00 00.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void entry(std::vector<uint8_t>& v, uint32_t key, uint32_t word, uint16_t size, uint8_t type) {
    // A stored entry takes 12 bytes: key index, value word, size in 16 bits, type, and a last byte
    // that is 1 throughout these tests. Longer values follow separately.
    put32(v, key);
    put32(v, word);
    v.push_back(static_cast<uint8_t>(size));
    v.push_back(static_cast<uint8_t>(size >> 8));
    v.push_back(type);
    v.push_back(1);
}

TEST_F(VeaDictIo, NestedTreesRoundTrip) {
    // Seven entries go into a dictionary made for 6, so the capacity compared below is one that
    // has grown.
    VeaDict* d = veak_dict_new(a, keys, 6);
    int32_t n = -5;
    uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    d->vt->Put(d, VEA_TYPE_INT32, &n, 0, "Count");
    d->vt->Put(d, VEA_TYPE_TEXT, "C:\\PLUX\\", 0, "DirSpec");
    d->vt->Put(d, VEA_TYPE_GUID, guid, 0, "ClassID");
    // Three bytes with the NUL, short enough for the entry's word, while DirSpec needs a block.
    // The tree has both forms of text.
    d->vt->Put(d, VEA_TYPE_TEXT, "ab", 0, "Short");
    VeaDict* sub = nullptr;
    d->vt->NewSubDict(d, &sub, "Child");
    sub->vt->Put(sub, VEA_TYPE_BYTES, guid, 7, "Raw");
    VeaDict* inner = nullptr;
    sub->vt->NewSubDict(sub, &inner, "Inner");
    inner->vt->Put(inner, VEA_TYPE_FLAG, guid, 0, "Flag");
    // The dump writes Inner out at both places, so the comparison covers its content and not
    // whether the reader shares one dictionary.
    d->vt->Put(d, VEA_TYPE_DICT, &inner, 0, "Shared");   // a second path to one dictionary
    void* none = nullptr;
    d->vt->Put(d, VEA_TYPE_DICT, &none, 0, "Nothing");
    // After the last Put, because a key interned later would have no index and the write would
    // fail.
    number_keys();
    ASSERT_EQ(write_file(d, "tree.bin"), VEA_OK);
    VeaDict* back = nullptr;
    ASSERT_EQ(read_file(&back, "tree.bin"), VEA_OK);
    EXPECT_EQ(dump(back), dump(d));
    EXPECT_EQ(back->capacity, d->capacity);
    d->vt->Release(d);
    back->vt->Release(back);
    // A null dictionary is the single word -1 and reads back as none.
    ASSERT_EQ(write_file(nullptr, "null.bin"), VEA_OK);
    EXPECT_EQ(l6test::tt_read_file(host("null.bin")), std::string(4, '\xFF'));
    // A marker that is not null, so the null checked below must have been stored by the reader.
    VeaDict* none_back = reinterpret_cast<VeaDict*>(1);
    EXPECT_EQ(read_file(&none_back, "null.bin"), VEA_OK);
    EXPECT_EQ(none_back, nullptr);
}

TEST_F(VeaDictIo, RunTimeEntriesAreNeverWritten) {
    VeaDict* d = veak_dict_new(a, keys, 5);
    plugtest::Counted obj{&plugtest::kCountedTable, 1};
    void* p = &obj;
    int32_t one = 1;
    d->vt->Put(d, VEA_TYPE_OBJECT, &p, 0, "Object");
    // Left out because of its "_rt_" name although its type can be stored; the entry above is left
    // out because of its type.
    d->vt->Put(d, VEA_TYPE_INT32, &one, 0, "_rt_KeepInCache");
    number_keys();
    ASSERT_EQ(write_file(d, "rt.bin"), VEA_OK);
    std::vector<uint8_t> expect;
    // The count is that of the entries written, 0, and not the 2 held. The capacity of 5 is kept,
    // and these 8 bytes are the whole file.
    put32(expect, 0);
    put32(expect, 5);
    std::string got = l6test::tt_read_file(host("rt.bin"));
    EXPECT_EQ(got, std::string(expect.begin(), expect.end()));
    d->vt->Release(d);
    EXPECT_EQ(obj.refs, 1u);
}

TEST_F(VeaDictIo, KeyWithoutIndexFailsTheWrite) {
    VeaDict* d = veak_dict_new(a, keys, 0);
    int32_t one = 1;
    // number_keys() is not called, so this key has no index that could be stored in place of its
    // name.
    d->vt->Put(d, VEA_TYPE_INT32, &one, 0, "Unnumbered");
    EXPECT_EQ(write_file(d, "bad.bin"), VEA_E_NOT_READY);
    d->vt->Release(d);
}

TEST_F(VeaDictIo, DamagedInputIsRefused) {
    // Gives the keys fixed indices, 1 to 3, that the handmade entries can name. The lengths count
    // the NUL, so "_rt_X" has 6.
    veak_sym_set_value(keys, "A", 2, 1);
    veak_sym_set_value(keys, "B", 2, 2);
    veak_sym_set_value(keys, "_rt_X", 6, 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        VeaResult result;
    };
    std::vector<Case> cases;
    // A dictionary of one entry: count 1, capacity, then the entry. The default capacity of 4 is
    // valid, so only the entry is at fault.
    auto one = [](uint32_t key, uint32_t word, uint16_t size, uint8_t type, uint32_t cap = 4) {
        std::vector<uint8_t> v;
        put32(v, 1);
        put32(v, cap);
        entry(v, key, word, size, type);
        return v;
    };
    {
        std::vector<uint8_t> v;
        put32(v, 3);
        put32(v, 2);   // more entries than room
        // All three entries are present and valid, which leaves the count of 3 against a capacity
        // of 2 as the fault.
        for (int i = 0; i < 3; ++i) entry(v, 1, 0, 4, VEA_TYPE_INT32);
        cases.push_back({"count above capacity", v, VEA_E_DAMAGED});
    }
    {
        std::vector<uint8_t> v;
        put32(v, 1000);
        put32(v, 1000);   // no room in the file for 1000 entries
        entry(v, 1, 0, 4, VEA_TYPE_INT32);
        cases.push_back({"count above the bytes left", v, VEA_E_DAMAGED});
    }
    {
        std::vector<uint8_t> v;
        // Each round adds a dictionary whose single entry is again a dictionary; the word -1 after
        // the loop ends the chain with a null one.
        for (int depth = 0; depth < 33; ++depth) {
            put32(v, 1);
            put32(v, 4);
            entry(v, 1, 0, 4, VEA_TYPE_DICT);
        }
        put32(v, 0xFFFFFFFFu);
        cases.push_back({"nested 33 deep", v, VEA_E_DAMAGED});
    }
    cases.push_back({"type 3 of 5 bytes", one(1, 0, 5, VEA_TYPE_INT32), VEA_E_DAMAGED});
    cases.push_back({"a stored object of 8 bytes", one(1, 0x1234, 8, VEA_TYPE_OBJECT), VEA_E_DAMAGED});
    cases.push_back({"type 13", one(1, 0, 4, 13), VEA_E_DAMAGED});
    cases.push_back({"raw bytes of size 0", one(1, 0, 0, VEA_TYPE_BYTES), VEA_E_DAMAGED});
    // No key holds index 9. This gives the same result as writing a key without an index, not the
    // one for damage.
    cases.push_back({"key index with no name", one(9, 0, 4, VEA_TYPE_INT32), VEA_E_NOT_READY});
    // The word holds 61 62 63 00 in memory, but a size of 2 covers only "ab"; the zero beyond the
    // size does not count as an end.
    cases.push_back({"short text without its end", one(1, 0x00636261, 2, VEA_TYPE_TEXT), VEA_E_DAMAGED});
    {
        std::vector<uint8_t> v = one(1, 0, 6, VEA_TYPE_TEXT);
        // Six bytes do not fit the word, so they follow the entry. They fill the announced size
        // completely and leave no NUL.
        for (char c : std::string("abcdef")) v.push_back(static_cast<uint8_t>(c));
        cases.push_back({"text without its NUL", v, VEA_E_DAMAGED});
    }
    {
        std::vector<uint8_t> v = one(1, 0, 10, VEA_TYPE_BYTES);
        // One byte of the ten promised: the stream runs out, and that result is passed on as it
        // is.
        v.push_back(1);
        cases.push_back({"value cut short", v, VEA_E_END_OF_FILE});
    }
    {
        std::vector<uint8_t> v;
        put32(v, 2);
        put32(v, 4);
        entry(v, 1, 1, 4, VEA_TYPE_INT32);
        // Both entries are sound alone; the second is refused because its key is already there.
        entry(v, 1, 2, 4, VEA_TYPE_INT32);
        cases.push_back({"one key twice", v, VEA_E_DAMAGED});
    }
    {
        std::vector<uint8_t> v;
        // No entries are announced, so the capacity alone has to be refused.
        put32(v, 0);
        put32(v, 0x7FFFFFFF);
        cases.push_back({"capacity out of range", v, VEA_E_DAMAGED});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Not null at the start, so a failed read must clear the result itself and the caller
        // never holds a partly built dictionary.
        VeaDict* d = reinterpret_cast<VeaDict*>(1);
        EXPECT_EQ(read_bytes(&d, c.bytes), c.result);
        EXPECT_EQ(d, nullptr);
    }
    // Run-time keys met in a file are read past and dropped.
    std::vector<uint8_t> v;
    put32(v, 2);
    put32(v, 4);
    // The two entries stand together and the long value comes after both: the eight 0xEE bytes
    // below belong to this one.
    entry(v, 3, 0, 8, VEA_TYPE_BYTES);
    entry(v, 2, 77, 4, VEA_TYPE_INT32);
    for (int i = 0; i < 8; ++i) v.push_back(0xEE);
    VeaDict* d = nullptr;
    ASSERT_EQ(read_bytes(&d, v), VEA_OK);
    // Only B is left, with the type and value of its own entry.
    EXPECT_EQ(dump(d), "{B:3=77.0.0.0.;}");
    d->vt->Release(d);
    // So are object entries: their word was an address in another run.
    v.clear();
    put32(v, 2);
    put32(v, 4);
    // Four bytes, so nothing follows the entries. An object of this size is dropped without an
    // error, while the 8-byte one above was damage.
    entry(v, 1, 0x1234, 4, VEA_TYPE_OBJECT);
    entry(v, 2, 77, 4, VEA_TYPE_INT32);
    d = nullptr;
    ASSERT_EQ(read_bytes(&d, v), VEA_OK);
    EXPECT_EQ(dump(d), "{B:3=77.0.0.0.;}");
    d->vt->Release(d);
}

}  // namespace
