/*
 * Writes dictionaries to a file stream and reads them back, nested ones included. A dictionary is
 * its count, its capacity, one 12-byte record per entry and then, in the same order, the values
 * that do not fit in a record; a null dictionary is the single word 0xFFFFFFFF. Keys travel as
 * their index in the key table, so that table must be numbered before writing and available before
 * reading. The reader checks counts, sizes and text ends as it goes, and releases what it has
 * built when something fails.
 */
#include "plugin/veakdictio.h"

#include <cstring>
#include <vector>

#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"

namespace {

bool runtime_only(const VeaDictEntry& e) { return e.type == VEA_TYPE_OBJECT || veak_key_is_runtime(e.key); }

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    // The top byte is widened first: shifted left by 24 as an int, a value of 128 or more would
    // not fit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

VeaResult write32(VeaFileStream* s, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    return s->vt->Write(s, b, 4);
}

VeaResult write_dict(VeaDict* d, VeaFileStream* s);

VeaResult write_entry(const VeaDictEntry& e, VeaFileStream* s) {
    uintptr_t index = veak_sym_value(e.key);
    // An index of 0 means the key has not been numbered, and the record could not be resolved on
    // reading.
    if (index == 0 || index > 0x7FFFFFFF) return VEA_E_NOT_READY;
    uint8_t b[12];
    put32(b, static_cast<uint32_t>(index));
    bool in_word = e.type != VEA_TYPE_DICT && e.size <= 4;
    // Only small values are written here. For the rest the word holds an address, which is
    // replaced by 0 so that it does not reach the file.
    put32(b + 4, in_word ? e.value.word : 0);
    b[8] = static_cast<uint8_t>(e.size);
    b[9] = static_cast<uint8_t>(e.size >> 8);
    b[10] = e.type;
    b[11] = e.used;
    return s->vt->Write(s, b, 12);
}

// A failure returns at once and leaves what was already written in the stream.
VeaResult write_dict(VeaDict* d, VeaFileStream* s) {
    if (!d) return write32(s, 0xFFFFFFFFu);
    // The count has to match the records that follow, so this pass and both loops below must skip
    // by the same test.
    int32_t n = 0;
    for (int32_t i = 0; i < d->count; ++i)
        if (!runtime_only(d->entries[i])) ++n;
    if (VeaResult r = write32(s, static_cast<uint32_t>(n))) return r;
    if (VeaResult r = write32(s, static_cast<uint32_t>(d->capacity))) return r;
    for (int32_t i = 0; i < d->count; ++i)
        if (!runtime_only(d->entries[i]))
            if (VeaResult r = write_entry(d->entries[i], s)) return r;
    // The values come after all the records, in record order and without any marks between them;
    // the reader finds its way by the types and sizes alone.
    for (int32_t i = 0; i < d->count; ++i) {
        const VeaDictEntry& e = d->entries[i];
        if (runtime_only(e)) continue;
        VeaResult r = VEA_OK;
        if (e.type == VEA_TYPE_DICT)
            r = write_dict(static_cast<VeaDict*>(e.value.block), s);
        else if (e.size > 4)
            r = s->vt->Write(s, e.value.block, e.size);
        if (r) return r;
    }
    return VEA_OK;
}

// ---- reading ----------------------------------------------------------------------

struct Reader {
    VeaSymbolTable* keys;
    VeaFileStream* s;
    VeaAllocator* a;
};

VeaResult read32(Reader& rd, uint32_t* v) {
    uint8_t b[4];
    if (VeaResult r = rd.s->vt->Read(rd.s, b, 4)) return r;
    *v = get32(b);
    return VEA_OK;
}

// The size a stored entry must have by its type.
bool size_fits(uint8_t type, uint16_t size) {
    if (type == VEA_TYPE_BYTES) return size >= 1;
    if (type == VEA_TYPE_TEXT) return size >= 1;
    int32_t fixed = veak_type_size(type);
    return fixed > 0 && size == fixed;
}

VeaResult read_dict(Reader& rd, VeaDict** out, int depth);

// Reads what follows one entry and checks a text's end.
VeaResult read_value(Reader& rd, VeaDictEntry& e, int depth) {
    if (e.type == VEA_TYPE_DICT) {
        VeaDict* sub = nullptr;
        // A null result is valid: it is the stored form of an entry without a dictionary.
        if (VeaResult r = read_dict(rd, &sub, depth + 1)) return r;
        e.value.block = sub;
        return VEA_OK;
    }
    if (e.size <= 4) {
        // A short text held in the word must end where its size says.
        if (e.type != VEA_TYPE_TEXT) return VEA_OK;
        uint8_t w[4];
        put32(w, e.value.word);
        return strnlen(reinterpret_cast<const char*>(w), e.size) == static_cast<size_t>(e.size - 1) ? VEA_OK
                                                                                                    : VEA_E_DAMAGED;
    }
    void* block = veak_alloc(rd.a, e.size);
    if (!block) return VEA_E_OUT_OF_MEMORY;
    // Stored in the entry before the read, so the caller's clean-up frees the block if the read or
    // the text check fails.
    e.value.block = block;
    if (VeaResult r = rd.s->vt->Read(rd.s, block, e.size)) return r;
    if (e.type == VEA_TYPE_TEXT) {
        auto* t = static_cast<const char*>(block);
        // The first zero byte must be the last byte: "hello" has size 6 and must measure 5. This
        // rejects a missing terminator as well as an early one.
        if (strnlen(t, e.size) != static_cast<size_t>(e.size - 1)) return VEA_E_DAMAGED;
    }
    return VEA_OK;
}

void release_all(Reader& rd, std::vector<VeaDictEntry>& entries) {
    for (VeaDictEntry& e : entries) veak_dict_entry_release(rd.a, &e);
    entries.clear();
}

// All records are checked before the first value is read, so a bad record fails while nothing is
// owned yet. The caller has already bounded the count, which keeps these buffers small, and it
// releases the collected entries on failure.
VeaResult read_entries(Reader& rd, uint32_t n, std::vector<VeaDictEntry>& entries, int depth) {
    std::vector<uint8_t> raw(static_cast<size_t>(n) * 12);
    if (n)
        if (VeaResult r = rd.s->vt->Read(rd.s, raw.data(), n * 12)) return r;
    std::vector<VeaDictEntry> all(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        VeaDictEntry& e = all[i];
        e = VeaDictEntry{};
        e.type = p[10];
        e.size = static_cast<uint16_t>(p[8] | (p[9] << 8));
        // The stored use count is ignored, since a value just read has one owner.
        e.used = 1;
        if (!size_fits(e.type, e.size)) return VEA_E_DAMAGED;
        // Index 0 is that of every name the key table did not number.
        uint32_t index = get32(p);
        e.key = index ? veak_sym_by_index(rd.keys, index) : nullptr;
        if (!e.key) return VEA_E_NOT_READY;
        // Small values live in the word; anything else was an address.
        if (e.type != VEA_TYPE_DICT && e.type != VEA_TYPE_OBJECT && e.size <= 4) e.value.word = get32(p + 4);
    }
    for (VeaDictEntry& e : all) {
        // An object entry stood for another run's address: it is read past
        // and dropped, its word never taken for a pointer.
        if (e.type == VEA_TYPE_OBJECT) continue;
        // Taken into the list first, so a failure below releases it.
        VeaDictEntry value = e;
        if (e.type == VEA_TYPE_DICT || e.size > 4) value.value.block = nullptr;
        entries.push_back(value);
        if (VeaResult r = read_value(rd, entries.back(), depth)) return r;
        // The value was read even though it is dropped, because its bytes stand in the stream
        // ahead of the next value.
        if (veak_key_is_runtime(e.key)) {
            veak_dict_entry_release(rd.a, &entries.back());
            entries.pop_back();
        }
    }
    return VEA_OK;
}

// Nested dictionaries come back here through read_value with a greater depth, and the limit keeps
// a damaged file from exhausting the stack.
VeaResult read_dict(Reader& rd, VeaDict** out, int depth) {
    *out = nullptr;
    if (depth > VEAK_DICT_MAX_DEPTH) return VEA_E_DAMAGED;
    uint32_t n = 0, capacity = 0;
    if (VeaResult r = read32(rd, &n)) return r;
    if (n == 0xFFFFFFFFu) return VEA_OK;
    if (VeaResult r = read32(rd, &capacity)) return r;
    uint64_t left = 0;
    if (VeaResult r = veak_stream_bytes_left(rd.s, &left)) return r;
    // Each record takes 12 bytes, so with 100 bytes left at most 8 entries are believable. The
    // test comes before any memory is sized by the count.
    if (n > 32767 || capacity > 32767 || n > capacity || n > left / 12) return VEA_E_DAMAGED;
    // The capacity is a sizing hint; one far above the count is not kept.
    if (capacity > n + 16) capacity = n + 16;
    std::vector<VeaDictEntry> entries;
    VeaResult r = read_entries(rd, n, entries, depth);
    VeaDict* d = r == VEA_OK ? veak_dict_new(rd.a, rd.keys, static_cast<int32_t>(capacity)) : nullptr;
    if (r == VEA_OK && !d) r = VEA_E_OUT_OF_MEMORY;
    // From here the dictionary owns the values, and the vector's plain copies must not be
    // released. When adopting fails the dictionary is still empty, so the clean-up below releases
    // each value once.
    if (r == VEA_OK) r = veak_dict_adopt(d, entries.data(), static_cast<int32_t>(entries.size()));
    if (r != VEA_OK) {
        release_all(rd, entries);
        if (d) d->vt->Release(d);
        return r;
    }
    // Adopting sorted the entries by key, so two entries of one key now stand side by side.
    for (int32_t i = 1; i < d->count; ++i)
        if (d->entries[i].key == d->entries[i - 1].key) {
            d->vt->Release(d);
            return VEA_E_DAMAGED;   // two entries of one key
        }
    *out = d;
    return VEA_OK;
}

}  // namespace

VeaResult veak_dict_write(VeaDict* d, VeaFileStream* s) { return write_dict(d, s); }

// Success with a null result means that a null dictionary was stored. On success the caller owns
// the one reference.
VeaResult veak_dict_read(VeaDict** out, VeaSymbolTable* keys, VeaFileStream* s, VeaAllocator* a) {
    Reader rd{keys, s, a};
    return read_dict(rd, out, 1);
}
